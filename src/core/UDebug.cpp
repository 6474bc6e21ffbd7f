#include "core/UDebug.h"

#include "core/Clock.h"
#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

QString TDebugLog::logFileFor(const QString &folder, const QDateTime &when, QString *error)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder) && error)
        *error = QStringLiteral("The debug log folder %1 cannot be created.").arg(folder);
    return folder + QStringLiteral("/Debug") + when.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString TDebugLog::GetLogFileName()
{
    QString error;
    const QString name = logFileFor(FilePath(), Clock::now(), &error);
    if (!error.isEmpty()) {
        QMutexLocker lock(&CS_SaveLog);
        m_lastError = error;
    }
    return name;
}

QString TDebugLog::LastError() const
{
    QMutexLocker lock(&CS_SaveLog);
    return m_lastError;
}

bool TDebugLog::SaveLog(const QString &text, const QString &fileName) noexcept
{
    if (!Switch())
        return true;
    return writeLine(QStringLiteral("("), text, fileName);
}

bool TDebugLog::SaveError(const QString &text, const QString &fileName) noexcept
{
    return writeLine(QStringLiteral("Error=("), text, fileName);
}

bool TDebugLog::writeLine(const QString &prefix, const QString &text, const QString &fileName) noexcept
{
    try {
        QMutexLocker lock(&CS_SaveLog);
        QString error;
        const bool ok = tryWriteLine(prefix, text, fileName, &error);
        if (ok) {
            m_lastError.clear();
            m_failureReported = false;
            return true;
        }
        m_lastError = error;
        if (!m_failureReported) {
            m_failureReported = true;
            std::fprintf(stderr, "lockdesk: %s\n", qPrintable(error));
        }
        return false;
    } catch (...) {
        // Out of memory while building the line: nothing sensible is left to report.
        return false;
    }
}

bool TDebugLog::tryWriteLine(const QString &prefix, const QString &text, const QString &fileName, QString *error)
{
    // One moment stamps the line and names the file, so a line written at
    // midnight lands whole in the file of the day it carries.
    const QDateTime when = Clock::now();
    const QString name = fileName.isEmpty() ? logFileFor(Fpath, when, error) : fileName;
    if (!error->isEmpty())
        return false;
    // The log names guests and rooms: created for the owner only (and the
    // group of a program folder that a group of operators shares). open()
    // with O_CREAT sets the mode only for a new file, so an existing file keeps
    // whatever its owner gave it.
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          ProgramPaths::privateFileMode(QFileInfo(name).absolutePath()));
    if (fd < 0) {
        *error = QStringLiteral("The debug log %1 cannot be opened: %2")
                     .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray bytes =
        (prefix + when.toString(QStringLiteral("HH:mm:ss:zzz")) + QStringLiteral(")=:") + text + QStringLiteral("\r\n"))
            .toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QStringLiteral("The debug log %1 cannot be written: %2")
                         .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        done += n;
    }
    ::close(fd);
    return true;
}

TDebugLog &DebugLog()
{
    static TDebugLog log;
    return log;
}
