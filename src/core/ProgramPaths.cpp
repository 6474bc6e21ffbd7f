#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

namespace {
QMutex g_mutex;
QString g_override;

// Folder names that the older installations spell in several cases.
QString normaliseFirstSegment(const QString &rel)
{
    QString p = rel;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.startsWith(QLatin1String("./")))
        p.remove(0, 2);
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    const int slash = p.indexOf(QLatin1Char('/'));
    const QString first = slash < 0 ? p : p.left(slash);
    if (first.compare(QLatin1String("db"), Qt::CaseInsensitive) == 0 && slash >= 0)
        p.replace(0, first.size(), QStringLiteral("db"));
    return p;
}
}  // namespace

namespace ProgramPaths {

QString programFolder()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    const QByteArray home = qgetenv("LOCKDESK_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(QString::fromLocal8Bit(home)).absolutePath());
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    // Without an application object (early start, some tools) fall back to /proc.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(exe.symLinkTarget()).absolutePath());
}

QString path(const QString &relative)
{
    if (QDir::isAbsolutePath(relative) && !relative.startsWith(QLatin1Char('\\')))
        return QDir::cleanPath(relative);
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + normaliseFirstSegment(relative));
}

QString iniFile()
{
    return path(QStringLiteral("Tamberlyn.ini"));
}

void setProgramFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_override = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString checkWritable()
{
    const QString folder = programFolder();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The program folder %1 does not exist.").arg(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.lockdesk-write-check-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("The program folder %1 cannot be written: %2. Settings, the database and "
                              "the debug log cannot be saved until its permissions are corrected.")
            .arg(folder, probe.errorString());
    return {};
}

}  // namespace ProgramPaths
