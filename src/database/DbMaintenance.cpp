/*
 * Backs up, restores and clears the hotel database, and runs the daily automatic copy of the
 * embedded SQLite file. The menu commands DataBackUp and BackUpToData ask the operator through
 * Prompt. They then call SqliteOnlineBackup or PgDumpBackup, or RestoreSqliteDatabase, which first
 * takes an online backup of the database it is about to overwrite. ClearOldData works on the data
 * module's own connection, while backup and restore open short-lived named connections of their
 * own. TDatabaseAutoBackup keeps only the day it last failed; everything else is read again from
 * the settings and Clock on each tick that TDatabaseBackupTimer drives.
 */
#include "database/DbMaintenance.h"

#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/Schema.h"
#include "database/dm_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

namespace DbMaintenance {

namespace {

// pg_dump of a large hotel database may take a while; it is still bounded.
constexpr int PgDumpTimeoutMs = 30 * 60 * 1000;

QString msg(int n)
{
    return Language().GetValue(n);
}

QString caption()
{
    return msg(DbMsg::Caption);
}

// The engine's own message is preferred; QSqlError::text() is used only when the engine gave none.
QString sqlError(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text() : db;
}

// The settings of the database in use: those the data module connected with,
// or the station's settings before it has connected.
TClientConfig configInUse()
{
    // Once connected, the data module's settings are used, so a backup copies the database
    // actually open even if the settings file changed since.
    if (dm().Connected())
        return dm().Config();
    TClientConfig cfg = ReadClientConfig();
    // Before connecting, the connection type comes from LockSystemInfo rather than from the
    // settings file just read.
    cfg.ConnType = LockSystemInfo.ConnType;
    return cfg;
}

void showFailure(Prompt &prompt, const QString &reason)
{
    QString text = msg(DbMsg::BackupFailed);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    prompt.error(caption(), text);
}

QString backupFilter(int connType)
{
    return connType == Dialect::PostgreSQL ? QStringLiteral("PostgreSQL dump (*.dump)")
                                           : QStringLiteral("SQLite Data (*.db)");
}

}  // namespace

QString ManualBackupName(const QDateTime &now, int connType)
{
    // The stamp has two digits each for year, month, day, hour, minute and second. Two manual
    // backups in the same second therefore get the same name, and the later one is refused as
    // existing.
    return now.toString(QStringLiteral("yyMMddHHmmss")) +
           (connType == Dialect::PostgreSQL ? QStringLiteral("_BackUp.dump") : QStringLiteral("_BackUp.db"));
}

QString DailyBackupName(const QDate &day)
{
    // Only the date goes in, so all automatic copies of one day share a name; tick relies on this
    // to tell whether today's copy already exists.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_Backup.db");
}

bool SqliteOnlineBackup(const QString &source, const QString &target, QString *error)
{
    // Checked before anything is opened or created, so an existing file is never touched.
    if (QFileInfo::exists(target)) {
        *error = QStringLiteral("%1 already exists.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (!QFileInfo::exists(source)) {
        *error = QStringLiteral("The database %1 does not exist.").arg(QDir::toNativeSeparators(source));
        return false;
    }
    DbConnection::ScopedConnection c(QStringLiteral("backup"));
    if (!DbConnection::openSqlite(c.name(), source, error, true))
        return false;
    // The copy holds the same guest data: it is made private before the
    // engine writes into it (VACUUM INTO accepts an empty file).
    if (!DbConnection::createPrivateFile(target, error))
        return false;
    QSqlQuery q(c.db());
    // VACUUM INTO writes the whole database as one consistent copy in a single statement, with the
    // target given as a bound value.
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(target);
    if (!q.exec()) {
        *error = sqlError(q.lastError());
        // Nothing half-written stays behind, e.g. when the disk fills up.
        QFile::remove(target);
        return false;
    }
    return true;
}

QString PgDumpProgram()
{
    // Searched for on the executable search path; an empty result makes PgDumpBackup stop before
    // creating any file.
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

bool PgDumpBackup(const TClientConfig &cfg, const QString &target, QString *error)
{
    const QString program = PgDumpProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("pg_dump was not found on this computer, so the server database cannot be backed up "
                                "here. Install the PostgreSQL client programs or back it up on the server.");
        return false;
    }
    if (QFileInfo::exists(target)) {
        *error = QStringLiteral("%1 already exists.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    // Host and port are split out of ServerName; a name that does not parse stops here, before the
    // target file exists.
    const DbConnection::ServerAddress addr = DbConnection::parseServerName(cfg.ServerName);
    if (!addr.valid) {
        *error = QStringLiteral("The server name \"%1\" is not a host or host:port.").arg(cfg.ServerName);
        return false;
    }
    // pg_dump truncates and fills the file it is given, keeping its mode.
    if (!DbConnection::createPrivateFile(target, error))
        return false;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password never appears on a command line other users can read.
    env.insert(QStringLiteral("PGPASSWORD"), cfg.Pass);
    // The connection attempt is bounded like the program's own connections; the dump as a whole is
    // bounded by PgDumpTimeoutMs.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(DbConnection::ConnectTimeoutSeconds));
    p.setProcessEnvironment(env);
    // Separate channels keep pg_dump's error output on its own, so it can be read below when the
    // dump fails.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The custom format is the one pg_restore reads. --no-password makes pg_dump fail instead of
    // waiting for a typed password when PGPASSWORD is refused.
    p.start(program,
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--host=") + addr.host,
             QStringLiteral("--port=") + QString::number(addr.port), QStringLiteral("--username=") + cfg.UserName,
             QStringLiteral("--file=") + target, QStringLiteral("--dbname=") + DbConnection::DatabaseName});
    // When the program cannot be started, waitForStarted is false, so finished is false and the
    // wait for completion is skipped.
    const bool finished = p.waitForStarted() && p.waitForFinished(PgDumpTimeoutMs);
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // A dump still running after the timeout is killed, so it stops writing into the file
        // removed below.
        if (!finished)
            p.kill();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = err.isEmpty() ? QStringLiteral("pg_dump failed: %1").arg(p.errorString()) : err;
        // Removing the file on every failure path leaves no partial dump that could later be taken
        // for a backup.
        QFile::remove(target);
        return false;
    }
    return true;
}

bool IsLockDatabase(const QString &file, QString *error)
{
    DbConnection::ScopedConnection c(QStringLiteral("probe"));
    QString why;
    if (!DbConnection::openSqlite(c.name(), file, &why, true)) {
        *error = QStringLiteral("%1 is not a LockDesk database (%2).").arg(QDir::toNativeSeparators(file), why);
        return false;
    }
    const QStringList tables = DbConnection::tableNames(c.db(), &why);
    // The only test is that an operator table exists, in any letter case; no other table is
    // checked.
    if (!tables.contains(QStringLiteral("operator"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("%1 is not a LockDesk database: it has no operator table.")
                     .arg(QDir::toNativeSeparators(file));
        return false;
    }
    return true;
}

bool RestoreSqliteDatabase(const QString &source, const QString &target, QString *error)
{
    if (!IsLockDatabase(source, error))
        return false;
    if (!QFileInfo::exists(target)) {
        *error = QStringLiteral("The database %1 does not exist.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    // Canonical paths resolve links and relative parts, so the same file reached through two
    // different spellings is still caught.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
        *error = QStringLiteral("%1 is the database in use.").arg(QDir::toNativeSeparators(source));
        return false;
    }
    // Only the latest replaced database is kept beside it.
    const QString before = target + BeforeRestoreSuffix;
    if (QFileInfo::exists(before) && !QFile::remove(before)) {
        *error = QStringLiteral("%1 cannot be replaced.").arg(QDir::toNativeSeparators(before));
        return false;
    }
    // SqliteOnlineBackup refuses an existing target, which is why the old copy had to be removed
    // first.
    if (!SqliteOnlineBackup(target, before, error))
        return false;

    // Data is copied into the existing file through ATTACH rather than by replacing the file, so
    // connections already open to the target keep working.
    DbConnection::ScopedConnection c(QStringLiteral("restore"));
    if (!DbConnection::openSqlite(c.name(), target, error))
        return false;
    QSqlDatabase db = c.db();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS restore_src"));
    q.addBindValue(source);
    if (!q.exec()) {
        *error = sqlError(q.lastError());
        return false;
    }
    bool ok = db.transaction();
    if (!ok)
        *error = sqlError(db.lastError());
    // The rows reference each other; they are checked once all are in.
    if (ok && !q.exec(QStringLiteral("PRAGMA defer_foreign_keys=ON"))) {
        *error = sqlError(q.lastError());
        ok = false;
    }
    // The table list comes from our schema. A table the backup lacks is still emptied, and a table
    // that exists only in the backup is ignored.
    for (const Schema::Table &t : Schema::tables()) {
        if (!ok)
            break;
        const QString table = QLatin1String(t.name);
        // Copy the columns both files have; identifiers come from our own
        // schema, never from the file.
        QStringList sourceColumns;
        QSqlQuery info(db);
        info.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?, 'restore_src')"));
        info.addBindValue(table);
        // If reading the backup's columns fails, sourceColumns stays empty and the table is only
        // emptied.
        if (info.exec())
            while (info.next())
                sourceColumns << info.value(0).toString();
        QStringList cols;
        for (const Schema::Column &col : t.columns) {
            const QString name = QLatin1String(col.name);
            if (sourceColumns.contains(name, Qt::CaseInsensitive))
                cols << (name.compare(QLatin1String("Limit"), Qt::CaseInsensitive) == 0
                             ? Dialect::sqlite().quoteIdentifier(name)
                             : name);
        }
        // The delete runs even when no columns match, so the table ends up empty rather than
        // keeping its current rows.
        if (!q.exec(QStringLiteral("DELETE FROM main.") + table)) {
            *error = sqlError(q.lastError());
            ok = false;
            break;
        }
        if (cols.isEmpty())
            continue;
        const QString list = cols.join(QStringLiteral(", "));
        // %2 appears twice, so one list names both the target columns and the selected columns.
        // Columns the backup lacks get their defaults.
        if (!q.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM restore_src.%1").arg(table, list))) {
            *error = sqlError(q.lastError());
            ok = false;
        }
    }
    if (ok && !db.commit()) {
        *error = sqlError(db.lastError());
        ok = false;
    }
    // After a failure the rollback restores the target's former contents; the before-restore copy
    // stays in place as well.
    if (!ok)
        db.rollback();
    // DETACH runs whether the restore succeeded or failed, and its result is not checked.
    q.exec(QStringLiteral("DETACH DATABASE restore_src"));
    return ok;
}

bool DataBackUp(Prompt &prompt)
{
    const TClientConfig cfg = configInUse();
    // A connection type without a dialect ends the command before anything is asked or shown.
    if (!Dialect::forConnType(cfg.ConnType))
        return false;
    const QString folder = ProgramPaths::path(QStringLiteral("db"));
    // A server station may have no db/ folder yet; the chooser starts there.
    QDir().mkpath(folder);
    const QString proposed = folder + QLatin1Char('/') + ManualBackupName(Clock::now(), cfg.ConnType);
    const QString target = prompt.saveFileName(msg(DbMsg::BackupChooser), proposed, backupFilter(cfg.ConnType));
    if (target.isEmpty())
        return false;
    // The chooser may allow confirming an existing file. The operator then gets the plain failure
    // message with no reason added, and no backup routine is called.
    if (QFileInfo::exists(target)) {
        prompt.error(caption(), msg(DbMsg::BackupFailed));
        return false;
    }
    QString error;
    // A server database is dumped with pg_dump; every other type that passed the dialect check
    // copies the SQLite file at DbPath.
    const bool ok = cfg.ConnType == Dialect::PostgreSQL ? PgDumpBackup(cfg, target, &error)
                                                        : SqliteOnlineBackup(cfg.DbPath, target, &error);
    if (!ok) {
        showFailure(prompt, error);
        return false;
    }
    prompt.inform(caption(), msg(DbMsg::BackupDone));
    return true;
}

bool BackUpToData(Prompt &prompt)
{
    const TClientConfig cfg = configInUse();
    if (cfg.ConnType == Dialect::PostgreSQL) {
        prompt.error(caption(), QStringLiteral("The database is kept on the server %1. It is restored on the server "
                                               "with pg_restore, not from this station.")
                                    .arg(cfg.ServerName));
        return false;
    }
    // Any connection type other than the two known ones ends the command silently.
    if (cfg.ConnType != Dialect::SQLite)
        return false;
    // The question comes before the file choice; any answer but Ok ends the restore with nothing
    // changed.
    if (prompt.message(caption(), msg(DbMsg::RestoreConfirm), Prompt::Warning, Prompt::Ok | Prompt::Cancel,
                       Prompt::Ok) != Prompt::Ok)
        return false;
    const QString source = prompt.openFileName(msg(DbMsg::RestoreChooser), ProgramPaths::path(QStringLiteral("db")),
                                               backupFilter(Dialect::SQLite));
    if (source.isEmpty())
        return false;
    // The chooser may return a name typed by hand that does not exist.
    if (!QFileInfo::exists(source)) {
        prompt.error(caption(), msg(DbMsg::FileMissing));
        return false;
    }
    // The database in use is no backup: restoring it onto itself would only
    // empty it.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(cfg.DbPath).canonicalFilePath()) {
        prompt.error(caption(), msg(DbMsg::RestoreFromLive));
        return false;
    }
    QString error;
    if (!RestoreSqliteDatabase(source, cfg.DbPath, &error)) {
        showFailure(prompt, error);
        return false;
    }
    prompt.inform(caption(), msg(DbMsg::RestoreDone));
    return true;
}

bool ClearOldData(const QDate &day, bool stays, bool cards, bool openDoors, Prompt &prompt)
{
    if (prompt.message(caption(), msg(DbMsg::ClearConfirm), Prompt::Critical, Prompt::Ok | Prompt::Cancel,
                       Prompt::Ok) != Prompt::Ok)
        return false;
    // Example: with a leave time of 12:00 and day D, the cut-off is D at 12:00. Without a valid
    // leave time the cut-off is midnight at the start of D.
    const QDateTime cutOff(day, LockSystemInfo.LeaveTime.isValid() ? LockSystemInfo.LeaveTime : QTime(0, 0));
    const Dialect &d = dm().dialect();
    // The condition compares by whole days through the dialect's date difference, with the cut-off
    // bound as a parameter.
    const auto olderThanCutOff = [&](const char *column) {
        return QStringLiteral("(%1<=0)").arg(d.dateDiff(Dialect::Day, d.dateParam(), QLatin1String(column)));
    };
    struct Statement
    {
        bool wanted;
        QString sql;
        int values;
    };
    // values counts the placeholders in sql. The stays statement tests both leave columns joined
    // by or, so it binds the cut-off twice and deletes a stay when either leave time qualifies.
    const Statement statements[] = {
        {stays,
         QStringLiteral("Delete From GuestInRecord\r\nWhere %1\r\nor\r\n%2")
             .arg(olderThanCutOff("GuestLeaveTime"), olderThanCutOff("LeaveTime")),
         2},
        {cards, QStringLiteral("Delete From MakeCardRecord\r\nWhere %1").arg(olderThanCutOff("InputTime")), 1},
        {openDoors, QStringLiteral("Delete From OpenDoorRecord\r\nWhere %1").arg(olderThanCutOff("OpenTime")), 1},
    };
    QSqlDatabase db = dm().conn();
    // All ticked tables are cleared together or not at all.
    bool ok = db.transaction();
    QString error = ok ? QString() : sqlError(db.lastError());
    for (const Statement &s : statements) {
        // After a failure the remaining statements are skipped; unticked tables are never touched.
        if (!ok || !s.wanted)
            continue;
        QSqlQuery q(db);
        q.prepare(s.sql);
        for (int i = 0; i < s.values; ++i)
            q.addBindValue(Dialect::dateValue(cutOff));
        if (!q.exec()) {
            error = sqlError(q.lastError());
            ok = false;
        }
    }
    if (ok && !db.commit()) {
        error = sqlError(db.lastError());
        ok = false;
    }
    // On failure every deletion made so far is rolled back and the engine's text is shown instead
    // of the done message.
    if (!ok) {
        db.rollback();
        prompt.error(caption(), error);
        return false;
    }
    prompt.inform(caption(), msg(DbMsg::ClearDone));
    return true;
}

}  // namespace DbMaintenance

TDatabaseAutoBackup::Result TDatabaseAutoBackup::tick()
{
    // Settings are read again at each tick, so a change of path, time or engine takes effect
    // without a restart.
    const TClientConfig cfg = ReadClientConfig();
    if (cfg.ConnType != Dialect::SQLite)
        return NotEmbedded;
    const QDateTime now = Clock::now();
    // Later than the configured time of day; equal to the millisecond is not later.
    if (now.time().msecsSinceStartOfDay() <= cfg.TimeDatabaseBackup.msecsSinceStartOfDay())
        return NotDue;
    const QString backupName = cfg.PathDatabaseBackup + DbMaintenance::DailyBackupName(now.date());
    // The database in use, wherever DbPath puts it.
    const QString database = cfg.DbPath;
    if (!QFileInfo::exists(database)) {
        Prompt::instance().message(Language().GetValue(DbMsg::Caption),
                                   Language().GetValue(DbMsg::AutoBackupNoDatabase), Prompt::Information, Prompt::Ok,
                                   Prompt::Ok);
        return NoDatabase;
    }
    // OldFileDatabaseBackup holds the last copy made; a relative entry is resolved against the
    // program's paths.
    QString old = cfg.OldFileDatabaseBackup;
    if (!old.isEmpty() && QFileInfo(old).isRelative())
        old = ProgramPaths::path(old);
    // Today's copy is already recorded and present, so there is nothing more to do until the date
    // changes.
    if (backupName.compare(old, Qt::CaseInsensitive) == 0 && QFileInfo::exists(old))
        return AlreadyDone;
    // After a failure there is no retry until the next day, so the ticks every
    // AutoBackupIntervalMs do not repeat the error in the log.
    if (m_failedDay == now.date())
        return Failed;

    // A file that already has today's name is kept rather than copied over, and it still becomes
    // the recorded copy below.
    if (!QFileInfo::exists(backupName)) {
        QDir().mkpath(cfg.PathDatabaseBackup);
        QString error;
        if (!DbMaintenance::SqliteOnlineBackup(database, backupName, &error)) {
            // Told once a day in the log; yesterday's copy stays until a new one exists.
            m_failedDay = now.date();
            DebugLog().SaveError(QStringLiteral("Automatic database backup to %1 failed: %2").arg(backupName, error));
            return Failed;
        }
    }
    // The previous copy goes only once today's is safely there.
    if (!old.isEmpty() && old.compare(backupName, Qt::CaseInsensitive) != 0 && QFileInfo::exists(old))
        QFile::remove(old);
    // Recording backupName makes the rest of today's ticks return AlreadyDone, and marks the file
    // for removal once tomorrow's copy exists.
    IniFile ini(ProgramPaths::iniFile(), true);
    ini.writeString(IniSection::ClientConfig, QStringLiteral("OldFileDatabaseBackup"), backupName);
    return Made;
}

// The timer is not started here; start() begins it. Each timeout calls tick and discards its
// Result.
TDatabaseBackupTimer::TDatabaseBackupTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(DbMaintenance::AutoBackupIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_backup.tick(); });
}
