#include "support/TestHome.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/DbMaintenance.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "gui/WidgetPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

// The second program on the same database: this test executable started
// with --write-rows <database> <first room> <count> opens the file the way
// lockdeskctl does, adds one room per statement and ends.
static int writeRows(const QString &database, int first, int count)
{
    const QString name = QStringLiteral("writer");
    {
        QString error;
        if (!DbConnection::openSqlite(name, database, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        QSqlQuery q(QSqlDatabase::database(name, false));
        for (int room = first; room < first + count; ++room) {
            q.prepare(QStringLiteral("INSERT INTO roominfo (room) VALUES (?)"));
            q.addBindValue(room);
            if (!q.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return 3;
            }
        }
    }
    DbConnection::remove(name);
    return 0;
}

class TestBackupDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cancelledBackupDialogKeepsTheDatabaseShared();

private:
    void runWriter(int first, int count);
    void insertRoom(int room);

    std::unique_ptr<TestHome> m_home;
};

void TestBackupDialog::init()
{
    m_home = std::make_unique<TestHome>();
    m_home->copyLanguageFiles();
    Language().Reset();
    Language().SetLanguageID(1033);
    LockSystemInfo.ConnType = 0;
}

void TestBackupDialog::cleanup()
{
    dm().CloseDatabase();
    m_home.reset();
}

void TestBackupDialog::runWriter(int first, int count)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--write-rows"), m_home->file(QStringLiteral("db/lock.db")), QString::number(first),
             QString::number(count)});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestBackupDialog::insertRoom(int room)
{
    QSqlQuery q(dm().conn());
    q.prepare(QStringLiteral("INSERT INTO roominfo (room) VALUES (?)"));
    q.addBindValue(room);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// The program has its database open while the operator opens the backup
// chooser on db/ (lock.db, its -wal and -shm are listed there) and cancels
// it. Another program then works on the same file and ends; the program goes
// on writing and ends too. Every row of both is in the database afterwards.
void TestBackupDialog::cancelledBackupDialogKeepsTheDatabaseShared()
{
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
    insertRoom(1001);
    QVERIFY(QFileInfo::exists(m_home->file(QStringLiteral("db/lock.db-wal"))));
    QVERIFY(QFileInfo::exists(m_home->file(QStringLiteral("db/lock.db-shm"))));

    // The chooser is cancelled once it shows db/ with the database file
    // and has had time to look at every entry the way it shows them.
    const QString dbFolder = m_home->file(QStringLiteral("db"));
    QStringList listed;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [dbFolder, &listed] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("FileChooser") || dialog->property("closing").toBool())
            return;
        // Never left open, whatever happens.
        if (!dialog->property("seen").toBool()) {
            dialog->setProperty("seen", true);
            QTimer::singleShot(30000, dialog, &QDialog::reject);
        }
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!model ||
            QFileInfo(dialog->directory().path()).canonicalFilePath() != QFileInfo(dbFolder).canonicalFilePath())
            return;
        const QModelIndex folder = model->index(dialog->directory().path());
        QStringList names;
        for (int row = 0; row < model->rowCount(folder); ++row)
            names << model->index(row, 0, folder).data().toString();
        if (!names.contains(QLatin1String("lock.db")))
            return;
        listed = names;
        dialog->setProperty("closing", true);
        QTimer::singleShot(1500, dialog, &QDialog::reject);
    });
    watch.start();
    {
        // Twice: the second chooser starts from the folder the first one
        // remembered, db/ itself.
        ScopedPrompt widgets(std::make_shared<WidgetPrompt>());
        QVERIFY(!DataBackUp(Prompt::instance()));
        listed.clear();
        QVERIFY(!DataBackUp(Prompt::instance()));
    }
    watch.stop();
    QVERIFY2(listed.contains(QLatin1String("lock.db")), qPrintable(listed.join(QLatin1Char(' '))));
    QCOMPARE(QDir(m_home->file(QStringLiteral("db"))).entryList({QStringLiteral("*_BackUp.db")}, QDir::Files),
             QStringList());

    runWriter(2001, 40);
    insertRoom(1002);
    runWriter(3001, 40);
    insertRoom(1003);
    dm().CloseDatabase();

    DbConnection::ScopedConnection check(QStringLiteral("check"));
    QString error;
    QVERIFY2(DbConnection::openSqlite(check.name(), m_home->file(QStringLiteral("db/lock.db")), &error, true),
             qPrintable(error));
    QSqlQuery q(check.db());
    QVERIFY(q.exec(QStringLiteral("SELECT room FROM roominfo ORDER BY room")));
    QList<int> rooms;
    while (q.next())
        rooms << q.value(0).toInt();
    QList<int> expected{1001, 1002, 1003};
    for (int i = 0; i < 40; ++i)
        expected << 2001 + i;
    for (int i = 0; i < 40; ++i)
        expected << 3001 + i;
    QCOMPARE(rooms, expected);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--write-rows") == 0) {
        QCoreApplication app(argc, argv);
        return writeRows(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    }
    // Qt's file dialog remembers its last folder in the user's settings;
    // the test keeps its own.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    TestBackupDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupdialog.moc"
