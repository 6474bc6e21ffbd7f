/*
 * Writes timestamped trace and error lines to one log file per day, under one mutex shared by the
 * folder setter, its getter and every write. SaveLog and SaveError differ only in their line
 * prefix and in SaveLog's check of the process-wide atomic switch; both go through writeLine.
 * writeLine opens the file for unbuffered append, writes a single line and closes it again when
 * the QFile leaves scope. The folder is taken from the program paths at construction and can be
 * replaced later with SetFilePath.
 */
#include "shell/UDebug.h"

#include "core/Clock.h"
#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::atomic<bool> TDebugLog::s_switch{false};

TDebugLog::TDebugLog()
{
    SetFilePath(ProgramPaths::path(QStringLiteral("Debug")));
}

void TDebugLog::SetFilePath(const QString &path)
{
    QMutexLocker lock(&CS_SaveLog);
    QString p = path;
    if (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    Fpath = p;
}

QString TDebugLog::FilePath() const
{
    QMutexLocker lock(&CS_SaveLog);
    return Fpath;
}

QString TDebugLog::logFileFor(const QString &folder, const QDateTime &when)
{
    // isDir is tested first, so an existing folder needs no mkpath call; mkpath also creates any
    // missing parent folders.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw DebugLogError(QStringLiteral("The debug log folder %1 cannot be created.").arg(folder).toStdString());
    return folder + QStringLiteral("/Debug") + when.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString TDebugLog::GetLogFileName()
{
    // FilePath holds the lock only while it copies the folder, so logFileFor, which may create the
    // folder, runs without holding the mutex.
    return logFileFor(FilePath(), Clock::now());
}

void TDebugLog::SaveLog(const QString &text, const QString &fileName)
{
    if (!Switch())
        return;
    writeLine(QStringLiteral("("), text, fileName);
}

void TDebugLog::SaveError(const QString &text, const QString &fileName)
{
    writeLine(QStringLiteral("Error=("), text, fileName);
}

void TDebugLog::writeLine(const QString &prefix, const QString &text, const QString &fileName)
{
    QMutexLocker lock(&CS_SaveLog);
    // One moment stamps the line and names the file, so a line written at
    // midnight lands whole in the file of the day it carries.
    const QDateTime when = Clock::now();
    // Fpath is read directly because the lock is already held here; calling FilePath would lock
    // the non-recursive mutex a second time.
    const QString name = fileName.isEmpty() ? logFileFor(Fpath, when) : fileName;
    QFile f(name);
    // Append with Unbuffered sends each line to the file in one write call, and the file is closed
    // again when f goes out of scope.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw DebugLogError(
            QStringLiteral("The debug log %1 cannot be opened: %2").arg(name, f.errorString()).toStdString());
    const QByteArray bytes
        = (prefix + when.toString(QStringLiteral("HH:mm:ss:zzz")) + QStringLiteral(")=:") + text + QStringLiteral("\r\n"))
              .toUtf8();
    // A short write counts as a failure, so a partly written line raises DebugLogError like a
    // failed open does.
    if (f.write(bytes) != bytes.size())
        throw DebugLogError(
            QStringLiteral("The debug log %1 cannot be written: %2").arg(name, f.errorString()).toStdString());
}

TDebugLog &DebugLog()
{
    // Built on the first call; its folder is fixed from ProgramPaths at that moment.
    static TDebugLog log;
    return log;
}
