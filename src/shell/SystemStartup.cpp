/*
 * Runs the checks and steps that come before the main window. A lock file keeps one copy per
 * computer. A write check reports first when the program folder or the SQLite database cannot be
 * written. SystemStartup runs the caller's steps in a fixed order, and RunProgramStart puts the
 * lock and the database check in front of it. A separate check counts the days to the earliest
 * ending backup card.
 */
#include "shell/SystemStartup.h"

#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TSingleInstance::TSingleInstance()
    : m_lock(std::make_unique<QLockFile>(lockFileName()))
{
    // Staleness is decided by the owner's process alone, never by age: a copy
    // that runs for weeks keeps its lock.
    m_lock->setStaleLockTime(0);
}

QString TSingleInstance::lockFileName()
{
    return ProgramPaths::path(QStringLiteral("lockdesk.lock"));
}

bool TSingleInstance::tryAcquire()
{
    // tryLock(0) returns at once; once the lock is held, later calls keep it, and m_held is never
    // set back.
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

namespace {

// What the operators of a desk cannot write: the reason, or empty. Decided by
// the kernel for the process's own (effective) user and groups.
QString cannotWrite(const QString &path)
{
    // AT_EACCESS makes the kernel check the effective user and groups; the reason is errno's text,
    // such as "Permission denied".
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString writeProblem(const QString &path, const QString &reason)
{
    // The language file may be the only thing that is fine: English otherwise.
    QString text = Language().GetValue(MsgCannotWrite);
    if (text.isEmpty())
        text = QStringLiteral(
            "%s cannot be written, so LockDesk cannot work with it. An administrator gives the operators of this "
            "desk write access to it (owner, group and mode as docs/install.md describes), or makes room on its "
            "disk; then start LockDesk again.");
    // The path fills %s and the system's reason follows in brackets.
    return TxLanguage::FormatMessage(text, path) + QStringLiteral(" (%1)").arg(reason);
}

}  // namespace

QString StartupWriteProblem()
{
    // A folder problem is returned as given, before the language is set.
    const QString folder = ProgramPaths::checkWritable();
    if (!folder.isEmpty())
        return folder;
    // Sets the configured language so writeProblem finds its message in the operator's language.
    Language().SetLanguageID(ReadSystemInfo().LanguageID);
    const TClientConfig cfg = ReadClientConfig();
    // Only an SQLite database is a local file to check; any other connection type reports no
    // problem.
    if (cfg.ConnType != Dialect::SQLite)
        return {};
    const QFileInfo db(cfg.DbPath);
    // A database still to be made needs only its folder.
    if (db.exists()) {
        if (const QString why = cannotWrite(db.absoluteFilePath()); !why.isEmpty())
            return writeProblem(db.absoluteFilePath(), why);
    }
    // Checked even when the file exists, since SQLite keeps its journal there; a missing folder is
    // not reported.
    if (QFileInfo(db.absolutePath()).isDir()) {
        if (const QString why = cannotWrite(db.absolutePath()); !why.isEmpty())
            return writeProblem(db.absolutePath(), why);
    }
    return {};
}

int CheckStartupWritable(Prompt &prompt, const QString &caption)
{
    const QString problem = StartupWriteProblem();
    if (problem.isEmpty())
        return 0;
    prompt.error(caption, problem);
    return 1;
}

bool SystemStartup(const TStartupSteps &s)
{
    // These two steps must be set: they are called without the check the optional steps get.
    if (!s.LoadConfiguration() || !s.ConnectDatabase())
        return false;
    if (s.NetworkMode && s.NetworkMode()) {
        // StartLocalServer's own result is not used.
        if (s.PrepareLocalServer && s.PrepareLocalServer() && s.StartLocalServer)
            s.StartLocalServer();
        // False when the operator closed the device-server address window:
        // the program ends there.
        if (s.ConnectRmtServer && !s.ConnectRmtServer())
            return false;
    }
    if (s.ShowWelcome)
        s.ShowWelcome();
    return s.ShowLogon && s.ShowLogon();
}

TStartupResult RunProgramStart(TSingleInstance &instance, const TStartupSteps &steps, Prompt &prompt)
{
    // Locking first stops a second copy before it touches the database.
    if (!instance.tryAcquire()) {
        prompt.message(QStringLiteral("Hotel lock system"), AlreadyRunningText, Prompt::Warning, Prompt::Ok,
                       Prompt::Ok);
        return TStartupResult::AlreadyRunning;
    }
    if (!steps.CheckDatabase())
        return TStartupResult::Ended;
    return SystemStartup(steps) ? TStartupResult::LoggedOn : TStartupResult::Ended;
}

int BackupCardExpiry(const QSqlDatabase &db, const QDateTime &now)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select endtime from makecardrecord where cardtype=? and cardstatus=0 "
                             "and endtime is not null"));
    q.addBindValue(BackupCardType);
    if (!q.exec())
        return -2;
    // Compared to the minute, as the cards' validity is kept.
    const qint64 nowMinute = now.toSecsSinceEpoch() / 60;
    QDateTime first;
    while (q.next()) {
        const QDateTime end = Dialect::toDateTime(q.value(0));
        if (!end.isValid())
            continue;
        // Any expired card ends the search with -1, whatever the other cards hold.
        if (end.toSecsSinceEpoch() / 60 - nowMinute <= 0)
            return -1;
        if (!first.isValid() || end < first)
            first = end;
    }
    if (!first.isValid() || first >= now.addDays(BackupCardWarningDays))
        return -2;
    // Whole days rounded down, plus one: ending in 36 hours gives 2 and ending in 5 minutes gives
    // 1. Because the end is under 60 days away, the result stays within 1..60.
    return int(now.secsTo(first) / (24 * 60 * 60)) + 1;
}

void CheckBackupCardExpiry(const QSqlDatabase &db, Prompt &prompt)
{
    const int days = BackupCardExpiry(db, Clock::now());
    const QString caption = Language().GetValue(BackupCardMsg::Caption);
    // -2 shows nothing; the day count replaces %d in message 149.
    if (days == -1)
        prompt.message(caption, Language().GetValue(BackupCardMsg::Expired), Prompt::Information, Prompt::Ok,
                       Prompt::Ok);
    else if (days >= 1 && days <= BackupCardWarningDays)
        prompt.message(
            caption,
            Language().GetValue(BackupCardMsg::ExpiresInDays).replace(QStringLiteral("%d"), QString::number(days)),
            Prompt::Information, Prompt::Ok, Prompt::Ok);
}
