/*
 * Resolves the program folder and the paths below it, and prepares that folder on first use.
 * programFolder takes the folder set by setProgramFolder, else LOCKDESK_HOME, else a default that
 * depends on whether the executable sits in an installed layout. Each resolved folder passes once
 * through ensureReady, which sets the umask for group-shared folders and, for an installed copy,
 * copies the shipped files into it. checkWritable reports a preparation error later. The other
 * functions choose file modes, the encoder library and program files by the same
 * installed-or-build-tree test.
 */
#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// Where an installed copy's files lie relative to its executables; the build
// passes the values of the installation it configures.
#ifndef LOCKDESK_DATA_FROM_BIN
#define LOCKDESK_DATA_FROM_BIN "../share/lockdesk"
#endif
#ifndef LOCKDESK_LIB_FROM_BIN
#define LOCKDESK_LIB_FROM_BIN "../lib/lockdesk"
#endif
#ifndef LOCKDESK_SYSTEM_FOLDER
#define LOCKDESK_SYSTEM_FOLDER "/var/lib/lockdesk"
#endif
#ifndef LOCKDESK_SITE_LIB_FOLDER
#define LOCKDESK_SITE_LIB_FOLDER "/usr/local/lib/lockdesk"
#endif

namespace {
// g_mutex guards only g_override; the preparation state has its own recursive mutex.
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
    // Only a first segment followed by more is rewritten; for example ".\DB\hotel.db" becomes
    // "db/hotel.db", while a bare "Db" stays as it is.
    if (first.compare(QLatin1String("db"), Qt::CaseInsensitive) == 0 && slash >= 0)
        p.replace(0, first.size(), QStringLiteral("db"));
    return p;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    // Without an application object (early start, some tools) fall back to /proc.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(exe.symLinkTarget()).absolutePath());
}

struct Installation
{
    QString programs, data, libraries;  // all empty in a build tree
};

const Installation &installation()
{
    // Computed once per process from the /proc link rather than applicationDirPath, so it works
    // without an application object. An executable with no Language folder at the data location
    // counts as a build tree and leaves every field empty.
    static const Installation inst = [] {
        Installation i;
        const QString bin =
            QDir::cleanPath(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath());
        i.data = ProgramPaths::installedDataFolder(bin);
        if (!i.data.isEmpty()) {
            i.programs = bin;
            i.libraries = ProgramPaths::installedLibraryFolder(bin);
        }
        return i;
    }();
    return inst;
}

// g_prepared records the folders already handled and g_prepareError the last preparation failure;
// g_prepareMutex guards both.
QRecursiveMutex g_prepareMutex;
QSet<QString> g_prepared;
QString g_prepareError;

// Once per folder and process: an installed copy fills the folder, and a
// folder shared by a group gets everything made below it shared with the
// group (and with nobody else).
void ensureReady(const QString &folder)
{
    QMutexLocker lock(&g_prepareMutex);
    if (g_prepared.contains(folder))
        return;
    // The folder is marked before it is prepared, so a failed preparation is not retried in this
    // process; its error stays in g_prepareError.
    g_prepared.insert(folder);
    if (ProgramPaths::isSharedFolder(folder))
        ::umask(007);
    const Installation &inst = installation();
    if (inst.data.isEmpty())
        return;
    QString error;
    if (!ProgramPaths::prepareFolder(folder, inst.data, inst.libraries, inst.programs, &error))
        g_prepareError = error;
}

bool sameVersion(const struct stat &a, const struct stat &b)
{
    // Size and modification time to the nanosecond identify a version; copyShipped gives the copy
    // the source's times, so an unchanged file compares equal.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies one shipped file unless the copy is already the same version. The
// copy carries the shipped file's time, which is how the next start tells
// that a newer package brought another version. Written aside and renamed,
// so an operator starting at the same moment never reads half a file.
bool copyShipped(const QString &from, const QString &to, QString *error)
{
    struct stat src = {};
    struct stat dst = {};
    // A shipped file that does not exist is skipped without error.
    if (::stat(QFile::encodeName(from).constData(), &src) != 0)
        return true;
    if (::stat(QFile::encodeName(to).constData(), &dst) == 0 && sameVersion(src, dst))
        return true;
    QFile in(from);
    QSaveFile out(to);
    // A short write or a failed commit is reported with the save file's error text, or the
    // source's when the save file has none.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() ||
        !out.commit()) {
        *error = QStringLiteral("%1 cannot be copied to %2: %3")
                     .arg(from, to, out.errorString().isEmpty() ? in.errorString() : out.errorString());
        return false;
    }
    // If utimensat fails, the copy still stands; the next start sees different times and copies it
    // again.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0);
    return true;
}

bool copyShippedTree(const QString &from, const QString &to, QString *error)
{
    if (!QFileInfo(from).isDir())
        return true;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps the subfolder layout: from/a/b.txt goes to to/a/b.txt, and missing folders are
        // created first.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            *error = QStringLiteral("The folder %1 cannot be created.").arg(QFileInfo(target).absolutePath());
            return false;
        }
        if (!copyShipped(file, target, error))
            return false;
    }
    return true;
}

// Takes away a link an earlier version made to an installed file (or one left
// dangling by an earlier installation); anything else of that name stays.
void removeOldLink(const QString &target, const QString &link)
{
    const QFileInfo existing(link);
    if (!existing.isSymLink())
        return;
    const QString to = existing.symLinkTarget();
    // The link is removed when it dangles (an empty target, or nothing at its end) or when it
    // points exactly at the installed file.
    if (to.isEmpty() || !existing.exists() || QDir::cleanPath(to) == QDir::cleanPath(target))
        QFile::remove(link);
}

const QString LibraryName = QStringLiteral("libkeywright.so");

bool removeOldLinks(const QString &folder, const QString &libraryFolder, const QString &programsFolder)
{
    if (!libraryFolder.isEmpty())
        removeOldLink(libraryFolder + QLatin1Char('/') + LibraryName, folder + QLatin1Char('/') + LibraryName);
    if (!programsFolder.isEmpty())
        removeOldLink(programsFolder + QStringLiteral("/dorvask"), folder + QStringLiteral("/dorvask"));
    return true;
}
}  // namespace

namespace ProgramPaths {

QString programFolder()
{
    QString folder;
    {
        QMutexLocker lock(&g_mutex);
        folder = g_override;
    }
    if (folder.isEmpty()) {
        const QByteArray home = qgetenv("LOCKDESK_HOME");
        // While no override is set, LOCKDESK_HOME is read on every call and made absolute against
        // the current directory.
        folder = home.isEmpty() ? defaultFolderFor(executableFolder())
                                : QDir::cleanPath(QDir(QString::fromLocal8Bit(home)).absolutePath());
    }
    // Every call passes through ensureReady, so the first lookup of a folder also prepares it.
    ensureReady(folder);
    return folder;
}

QString path(const QString &relative)
{
    // A path that QDir treats as absolute is only cleaned; one that begins with a backslash goes
    // below the program folder after normaliseFirstSegment.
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
    // Creating a real file tests the account's actual rights rather than reading mode bits.
    QTemporaryFile probe(folder + QStringLiteral("/.lockdesk-write-check-XXXXXX"));
    if (!probe.open()) {
        QString text = QStringLiteral("The program folder %1 cannot be written: %2. Settings, the database and "
                                      "the debug log cannot be saved until its permissions are corrected.")
                           .arg(folder, probe.errorString());
        // The usual cause at a shared desk: an operator not yet in its group.
        struct stat st = {};
        // The message names the folder's owning group, which is the group the account has to join.
        if (isSharedFolder(folder) && ::stat(QFile::encodeName(folder).constData(), &st) == 0) {
            if (const struct group *g = ::getgrgid(st.st_gid))
                text += QStringLiteral(" The operators of this desk are the members of the group \"%1\": an "
                                       "administrator adds an account with \"usermod -aG %1 NAME\", and it logs "
                                       "in again.")
                            .arg(QString::fromLocal8Bit(g->gr_name));
        }
        return text;
    }
    // Reached only when the folder can be written; a failure that ensureReady recorded is then the
    // remaining fault.
    QMutexLocker lock(&g_prepareMutex);
    if (!g_prepareError.isEmpty())
        return QStringLiteral("The program folder %1 lacks installed files: %2").arg(folder, g_prepareError);
    return {};
}

QString systemFolder()
{
    return QStringLiteral(LOCKDESK_SYSTEM_FOLDER);
}

QString installedDataFolder(const QString &executableFolder)
{
    const QString data = QDir::cleanPath(executableFolder + QStringLiteral("/" LOCKDESK_DATA_FROM_BIN));
    // The Language folder marks an installed layout; without it the executable counts as a build
    // tree and the result is empty.
    return QFileInfo(data + QStringLiteral("/Language")).isDir() ? data : QString();
}

QString installedLibraryFolder(const QString &executableFolder)
{
    if (installedDataFolder(executableFolder).isEmpty())
        return {};
    return QDir::cleanPath(executableFolder + QStringLiteral("/" LOCKDESK_LIB_FROM_BIN));
}

QString defaultFolderFor(const QString &executableFolder)
{
    // An installed copy keeps its data in the system folder; a build tree keeps it beside its
    // executables.
    if (!installedDataFolder(executableFolder).isEmpty())
        return systemFolder();
    return QDir::cleanPath(executableFolder);
}

bool prepareFolder(const QString &folder, const QString &dataFolder, const QString &libraryFolder,
                   const QString &programsFolder, QString *error)
{
    QString ignored;
    // err lets the copy helpers write an error even when the caller passed null.
    QString &err = error ? *error : ignored;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        err = QStringLiteral("The program folder %1 cannot be created.").arg(folder);
        return false;
    }
    const QString from = dataFolder + QLatin1Char('/');
    const QString to = folder + QLatin1Char('/');
    // The steps run in order and stop at the first failure, leaving its text in err; old links are
    // removed only after every copy has succeeded.
    return copyShippedTree(from + QStringLiteral("Language"), to + QStringLiteral("Language"), &err) &&
           copyShippedTree(from + QStringLiteral("pic"), to + QStringLiteral("pic"), &err) &&
           copyShippedTree(from + QStringLiteral("Doc"), to + QStringLiteral("Doc"), &err) &&
           copyShipped(from + QStringLiteral("demo-devices.ini"), to + QStringLiteral("demo-devices.ini"), &err) &&
           removeOldLinks(folder, libraryFolder, programsFolder);
}

QString siteLibraryFolder()
{
    return QStringLiteral(LOCKDESK_SITE_LIB_FOLDER);
}

QString encoderLibraryFor(const QString &executableFolder, const QString &programFolder)
{
    const QString package = installedLibraryFolder(executableFolder);
    if (package.isEmpty())
        return QDir::cleanPath(programFolder + QLatin1Char('/') + LibraryName);
    // A library placed in the site folder takes precedence over the packaged one; a build tree
    // uses the one in the program folder.
    const QString site = siteLibraryFolder() + QLatin1Char('/') + LibraryName;
    if (QFileInfo(site).isFile())
        return site;
    return package + QLatin1Char('/') + LibraryName;
}

QString programFileFor(const QString &executableFolder, const QString &programFolder, const QString &name)
{
    // In an installed copy, program files sit beside the executable; in a build tree they sit in
    // the program folder.
    const QString folder = installedDataFolder(executableFolder).isEmpty() ? programFolder : executableFolder;
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString encoderLibrary()
{
    const Installation &inst = installation();
    // The installed case uses inst.programs, taken from the /proc link, rather than
    // applicationDirPath.
    return inst.data.isEmpty() ? path(LibraryName) : encoderLibraryFor(inst.programs, programFolder());
}

QString programFile(const QString &name)
{
    const Installation &inst = installation();
    return inst.data.isEmpty() ? path(name) : programFileFor(inst.programs, programFolder(), name);
}

bool isSharedFolder(const QString &folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A shared folder is a directory with the set-group-ID bit and full group access; for example
    // 2770 qualifies, while 0770 and 2750 do not.
    return (st.st_mode & S_ISGID) && (st.st_mode & S_IRWXG) == S_IRWXG;
}

unsigned privateFileMode(const QString &folder)
{
    // In a shared folder the group members get read and write; otherwise only the owner does.
    return isSharedFolder(folder) ? 0660 : 0600;
}

unsigned plainFileMode(const QString &folder)
{
    return isSharedFolder(folder) ? 0660 : 0644;
}

bool makePrivate(const QString &fileName, int fd, QString *error)
{
    const mode_t mode = privateFileMode(QFileInfo(fileName).absolutePath());
    // An open descriptor is changed through fchmod, otherwise the file is changed by name; the
    // mode follows the folder that holds the file.
    const int rc = fd >= 0 ? ::fchmod(fd, mode) : ::chmod(QFile::encodeName(fileName).constData(), mode);
    if (rc == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

}  // namespace ProgramPaths
