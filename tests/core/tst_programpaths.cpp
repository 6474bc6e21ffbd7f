#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "database/DbConnection.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// The installed layout: where the program folder is, how an installed copy
// fills it, and the modes of what is written into a folder that a group of
// operators shares.
class TestProgramPaths : public QObject
{
    Q_OBJECT
private slots:
    void filesInSharedFolders_data();
    void filesInSharedFolders();
    void defaultFolder_data();
    void defaultFolder();
    void prepareFillsAndRefreshes();
    void prepareReportsAFolderItCannotMake();
    void codeComesFromThePackage_data();
    void codeComesFromThePackage();
};

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

quint64 inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

void TestProgramPaths::filesInSharedFolders_data()
{
    QTest::addColumn<unsigned>("folderMode");
    QTest::addColumn<unsigned>("privateMode");
    QTest::addColumn<unsigned>("plainMode");
    QTest::newRow("own folder") << 0700u << 0600u << 0644u;
    QTest::newRow("group folder without setgid") << 0770u << 0600u << 0644u;
    QTest::newRow("setgid, group may only read") << 02750u << 0600u << 0644u;
    QTest::newRow("shared by the desk's group") << 02770u << 0660u << 0660u;
}

// Settings, the database and its journals must be readable and writable by
// every operator of a shared folder, and by nobody outside the group.
void TestProgramPaths::filesInSharedFolders()
{
    QFETCH(unsigned, folderMode);
    QFETCH(unsigned, privateMode);
    QFETCH(unsigned, plainMode);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/db")));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);
    // A subfolder of a setgid folder inherits the bit, as mkdir does there.
    QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/db")).constData(), folderMode) == 0);

    QCOMPARE(ProgramPaths::privateFileMode(folder), privateMode);
    QCOMPARE(ProgramPaths::plainFileMode(folder), plainMode);

    IniFile settings(folder + QStringLiteral("/Tamberlyn.ini"), /*privateFile=*/true);
    QVERIFY(settings.writeString(QStringLiteral("Client Config"), QStringLiteral("Pass"), QStringLiteral("x")));
    QCOMPARE(modeOf(settings.fileName()), privateMode);
    IniFile layout(folder + QStringLiteral("/db/frmMain.ini"));
    QVERIFY(layout.writeInteger(QStringLiteral("TreeViewWidth"), QStringLiteral("w"), 3));
    QCOMPARE(modeOf(layout.fileName()), plainMode);

    // A database file left world-readable by an older version is narrowed to
    // what the folder allows, the group keeping its access where it is shared.
    const QString db = folder + QStringLiteral("/db/lock.db");
    writeFile(db, QByteArray());
    QVERIFY(::chmod(QFile::encodeName(db).constData(), 0666) == 0);
    QString error;
    QVERIFY2(DbConnection::openSqlite(QStringLiteral("modes"), db, &error), qPrintable(error));
    DbConnection::remove(QStringLiteral("modes"));
    QCOMPARE(modeOf(db), privateMode);
    QVERIFY(QFile::remove(db));
    QVERIFY(DbConnection::createPrivateFile(db, &error));
    QCOMPARE(modeOf(db), privateMode);
}

void TestProgramPaths::defaultFolder_data()
{
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree") << QStringList{QStringLiteral("build/app/Language")} << QStringLiteral("build/app")
                                << false;
    QTest::newRow("installed") << QStringList{QStringLiteral("usr/bin"), QStringLiteral("usr/share/lockdesk/Language")}
                               << QStringLiteral("usr/bin") << true;
    QTest::newRow("data folder without languages")
        << QStringList{QStringLiteral("usr/bin"), QStringLiteral("usr/share/lockdesk/pic")} << QStringLiteral("usr/bin")
        << false;
}

void TestProgramPaths::defaultFolder()
{
    QFETCH(QStringList, dirs);
    QFETCH(QString, exe);
    QFETCH(bool, installed);
    QTemporaryDir tmp;
    for (const QString &d : dirs)
        QVERIFY(QDir().mkpath(tmp.filePath(d)));
    const QString exeFolder = tmp.filePath(exe);
    QCOMPARE(ProgramPaths::defaultFolderFor(exeFolder), installed ? ProgramPaths::systemFolder() : exeFolder);
    QCOMPARE(ProgramPaths::installedDataFolder(exeFolder).isEmpty(), !installed);
    QCOMPARE(ProgramPaths::installedLibraryFolder(exeFolder).isEmpty(), !installed);
    // The test itself runs from the build tree and keeps its own folder.
    QCOMPARE(ProgramPaths::defaultFolderFor(QCoreApplication::applicationDirPath()),
             QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

void TestProgramPaths::prepareFillsAndRefreshes()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("share"));
    const QString lib = tmp.filePath(QStringLiteral("lib"));
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    const QString home = tmp.filePath(QStringLiteral("var/lockdesk"));
    writeFile(data + QStringLiteral("/Language/ENU.ini"), "[Messages]\n1=one\n");
    writeFile(data + QStringLiteral("/pic/welcome.bmp"), "BM-welcome");
    writeFile(data + QStringLiteral("/pic/build/CheckIn.ico"), "ico");
    writeFile(data + QStringLiteral("/Doc/1033/index.html"), "<html>guide</html>");
    writeFile(data + QStringLiteral("/demo-devices.ini"), "[Devices]\n");
    writeFile(lib + QStringLiteral("/libkeywright.so"), "ELF-sim");
    writeFile(bin + QStringLiteral("/dorvask"), "ELF-dorvask");

    QString error;
    QVERIFY2(ProgramPaths::prepareFolder(home, data, lib, bin, &error), qPrintable(error));
    for (const char *rel :
         {"Language/ENU.ini", "pic/welcome.bmp", "pic/build/CheckIn.ico", "Doc/1033/index.html", "demo-devices.ini"})
        QCOMPARE(readFile(home + QLatin1Char('/') + QLatin1String(rel)),
                 readFile(data + QLatin1Char('/') + QLatin1String(rel)));
    // No code lands in the folder every operator writes.
    QVERIFY(!QFileInfo(home + QStringLiteral("/libkeywright.so")).exists());
    QVERIFY(!QFileInfo(home + QStringLiteral("/dorvask")).isSymLink());

    // A later package brings another ENU.ini; the site's own language file
    // and an unchanged picture stay as they are; the links an earlier version
    // made to the code (and one left dangling) go, a file of the site's own
    // of that name stays (and is not loaded).
    writeFile(home + QStringLiteral("/Language/THA.ini"), "[Messages]\n1=site\n");
    writeFile(home + QStringLiteral("/libkeywright.so"), "ELF-vendor");
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("old/dorvask")), home + QStringLiteral("/dorvask")));
    QFile shipped(data + QStringLiteral("/Language/ENU.ini"));
    writeFile(shipped.fileName(), "[Messages]\n1=one\n2=two\n");
    QVERIFY(shipped.open(QIODevice::ReadWrite));
    QVERIFY(shipped.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    shipped.close();
    const quint64 picture = inodeOf(home + QStringLiteral("/pic/welcome.bmp"));

    QVERIFY2(ProgramPaths::prepareFolder(home, data, lib, bin, &error), qPrintable(error));
    QCOMPARE(readFile(home + QStringLiteral("/Language/ENU.ini")), QByteArray("[Messages]\n1=one\n2=two\n"));
    QCOMPARE(readFile(home + QStringLiteral("/Language/THA.ini")), QByteArray("[Messages]\n1=site\n"));
    QCOMPARE(readFile(home + QStringLiteral("/libkeywright.so")), QByteArray("ELF-vendor"));
    QVERIFY(!QFileInfo(home + QStringLiteral("/dorvask")).isSymLink());
    QCOMPARE(inodeOf(home + QStringLiteral("/pic/welcome.bmp")), picture);
    QVERIFY(QFile::link(bin + QStringLiteral("/dorvask"), home + QStringLiteral("/dorvask")));
    QVERIFY2(ProgramPaths::prepareFolder(home, data, lib, bin, &error), qPrintable(error));
    QVERIFY(!QFileInfo(home + QStringLiteral("/dorvask")).isSymLink());
}

// Where the encoder library is loaded from and dorvask started: a build tree
// keeps its program folder; an installed copy takes only the package's
// folders (a maker's library from the site folder, when root put one there),
// whatever the writable program folder holds.
void TestProgramPaths::codeComesFromThePackage_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree") << false;
    QTest::newRow("installed") << true;
}

void TestProgramPaths::codeComesFromThePackage()
{
    QFETCH(bool, installed);
    QTemporaryDir tmp;
    const QString prefix = tmp.filePath(QStringLiteral("usr"));
    const QString bin = prefix + QStringLiteral("/bin");
    const QString home = tmp.filePath(QStringLiteral("var/lib/lockdesk"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(home));
    if (installed)
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/lockdesk/Language")));
    // An operator's own code in the shared folder.
    writeFile(home + QStringLiteral("/libkeywright.so"), "ELF-planted");
    writeFile(home + QStringLiteral("/dorvask"), "ELF-planted");

    const QString library = ProgramPaths::encoderLibraryFor(bin, home);
    const QString dorvask = ProgramPaths::programFileFor(bin, home, QStringLiteral("dorvask"));
    if (!installed) {
        QCOMPARE(library, home + QStringLiteral("/libkeywright.so"));
        QCOMPARE(dorvask, home + QStringLiteral("/dorvask"));
        return;
    }
    QCOMPARE(dorvask, bin + QStringLiteral("/dorvask"));
    const QString site = ProgramPaths::siteLibraryFolder() + QStringLiteral("/libkeywright.so");
    QCOMPARE(library, QFileInfo(site).isFile()
                          ? site
                          : ProgramPaths::installedLibraryFolder(bin) + QStringLiteral("/libkeywright.so"));
    QVERIFY(library.startsWith(prefix + QLatin1Char('/')) || library == site);
    QVERIFY(!library.startsWith(home) && !dorvask.startsWith(home));
}

void TestProgramPaths::prepareReportsAFolderItCannotMake()
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("file")), "x");
    const QString home = tmp.filePath(QStringLiteral("file/lockdesk"));
    QString error;
    QVERIFY(!ProgramPaths::prepareFolder(home, tmp.path(), {}, {}, &error));
    QVERIFY2(error.contains(home), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestProgramPaths)
#include "tst_programpaths.moc"
