/*
 * Tests the program's start: RunProgramStart with steps that log their names, to check order,
 * early stops and the one-copy refusal; the TSingleInstance lock file; StartProgram with the real
 * ProgramStartupSteps on a SQLite ShellTestDb, with only the welcome and logon replaced; the
 * settling of an unfinished card write; TWelcomeForm; the backup card warning against a fixed
 * clock; and CheckStartupWritable on a read-only installation. ScriptedPrompt records messages
 * instead of showing them, and most tests assert it stayed empty. m_log collects step names and
 * init clears it before every test.
 */
#include "ShellTestDb.h"
#include "cards/CardIntent.h"
#include "core/Clock.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/Logon.h"
#include "shell/SystemStartup.h"
#include "shell/ui/Main.h"
#include "shell/ui/ProgramEntry.h"
#include "shell/ui/WelcomeForm.h"
#include "support/PromptLog.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The program's start: its order of steps, the one-copy rule, the main window
// after a logon, and the warning about backup cards at start.
class TestStartup : public QObject
{
    Q_OBJECT

    QStringList m_log;

    // Steps that record themselves; `failing` returns false.
    TStartupSteps recordingSteps(const QString &failing, bool network, bool localServer, bool logonOk)
    {
        // Makes a step that appends its name to m_log and fails only when that name equals
        // failing; an empty failing lets every step succeed.
        auto step = [this, failing](const QString &name) {
            return [this, failing, name] {
                m_log << name;
                return name != failing;
            };
        };
        TStartupSteps s;
        s.CheckDatabase = step("CheckDatabase");
        s.LoadConfiguration = step("LoadConfiguration");
        s.ConnectDatabase = step("ConnectDatabase");
        // NetworkMode logs nothing, so it never appears in the expected lists.
        s.NetworkMode = [network] { return network; };
        // Logs itself and returns localServer; in the data, false leaves StartLocalServer out of
        // the log.
        s.PrepareLocalServer = [this, localServer] {
            m_log << "PrepareLocalServer";
            return localServer;
        };
        s.StartLocalServer = step("StartLocalServer");
        s.ConnectRmtServer = step("ConnectRmtServer");
        // ShowWelcome returns nothing, so it cannot stop the start.
        s.ShowWelcome = [this] { m_log << "Welcome"; };
        s.ShowLogon = [this, logonOk] {
            m_log << "Logon";
            return logonOk;
        };
        return s;
    }

private slots:
    // The board's status listener takes a free port: a LockDesk running on
    // this machine holds the real one.
    void initTestCase() { TRoomBoardPanel::SetListenerPort(0); }

    // init runs before every test function and again before each of its data rows.
    void init() { m_log.clear(); }

    void stepsRunInOrder_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("localServer");
        QTest::addColumn<bool>("logonOk");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("result");
        // The three steps that run first in every row.
        const QStringList head = {"CheckDatabase", "LoadConfiguration", "ConnectDatabase"};
        QTest::newRow("standalone, logged on")
            << false << false << true << (head + QStringList{"Welcome", "Logon"}) << int(TStartupResult::LoggedOn);
        // A cancelled logon runs the same steps as a successful one and only changes the result to
        // Ended.
        QTest::newRow("standalone, logon cancelled")
            << false << false << false << (head + QStringList{"Welcome", "Logon"}) << int(TStartupResult::Ended);
        // With a local server, StartLocalServer runs between PrepareLocalServer and
        // ConnectRmtServer.
        QTest::newRow("network, server on this computer")
            << true << true << true
            << (head + QStringList{"PrepareLocalServer", "StartLocalServer", "ConnectRmtServer", "Welcome", "Logon"})
            << int(TStartupResult::LoggedOn);
        QTest::newRow("network, server elsewhere")
            << true << false << true
            << (head + QStringList{"PrepareLocalServer", "ConnectRmtServer", "Welcome", "Logon"})
            << int(TStartupResult::LoggedOn);
    }

    void stepsRunInOrder()
    {
        QFETCH(bool, network);
        QFETCH(bool, localServer);
        QFETCH(bool, logonOk);
        QFETCH(QStringList, expected);
        QFETCH(int, result);
        TestHome home;
        TSingleInstance instance;
        ScriptedPrompt prompt;
        // Compared as int because the data column holds the result as int.
        QCOMPARE(int(RunProgramStart(instance, recordingSteps({}, network, localServer, logonOk), prompt)), result);
        QCOMPARE(m_log, expected);
        // A start where every step succeeds shows no message.
        QVERIFY2(prompt.shown().isEmpty(), shownLog(prompt));
    }

    void falseStepEndsQuietly_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        // The failing step is the last one logged, so no later step runs.
        QTest::newRow("database check") << "CheckDatabase" << QStringList{"CheckDatabase"};
        QTest::newRow("configuration") << "LoadConfiguration" << QStringList{"CheckDatabase", "LoadConfiguration"};
        QTest::newRow("connection") << "ConnectDatabase"
                                    << QStringList{"CheckDatabase", "LoadConfiguration", "ConnectDatabase"};
    }

    void falseStepEndsQuietly()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        TestHome home;
        TSingleInstance instance;
        ScriptedPrompt prompt;
        // A step that returns false ends the start with Ended and no message from RunProgramStart.
        QCOMPARE(RunProgramStart(instance, recordingSteps(failing, false, false, true), prompt), TStartupResult::Ended);
        QCOMPARE(m_log, expected);
        QVERIFY2(prompt.shown().isEmpty(), shownLog(prompt));
    }

    void secondCopyRefused()
    {
        TestHome home;
        TSingleInstance running;
        // The first copy takes the lock; the second lives in an inner scope so that its
        // destruction can be checked not to free the first copy's lock.
        QVERIFY(running.tryAcquire());
        {
            TSingleInstance second;
            ScriptedPrompt prompt;
            QCOMPARE(RunProgramStart(second, recordingSteps({}, false, false, true), prompt),
                     TStartupResult::AlreadyRunning);
            // Exactly one message is shown, AlreadyRunningText.
            QVERIFY2(prompt.shownTexts() == QStringList{AlreadyRunningText}, shownLog(prompt));
            QVERIFY(m_log.isEmpty());  // nothing of the start-up ran
        }
        // After the refused copy is destroyed, the first still holds the lock.
        QVERIFY(running.isHeld());
        QVERIFY(QFile::exists(TSingleInstance::lockFileName()));  // the running copy's lock is untouched
    }

    void lockOfACrashedCopyIsTakenOver()
    {
        TestHome home;
        // A process that has ended: its lock is stale.
        QProcess gone;
        // Runs a process to its end, to get the ID of a process that no longer runs.
        gone.start("true");
        QVERIFY(gone.waitForFinished());
        // Falls back to 999999 when processId gives 0.
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        QFile lock(TSingleInstance::lockFileName());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Process ID, application name and host name, one per line, in the layout TSingleInstance
        // is expected to read; tryAcquire must then take the lock over.
        lock.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();
        TSingleInstance next;
        QVERIFY(next.tryAcquire());
    }

    void logonGivesTheMainWindow_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("window");
        // An empty password below means the logon was cancelled.
        QTest::newRow("SYSTEM logs on") << ShellTestDb::systemPassword() << true;
        QTest::newRow("logon cancelled") << QString() << false;
    }

    void logonGivesTheMainWindow()
    {
        QFETCH(QString, password);
        QFETCH(bool, window);
        ShellTestDb db(ShellTestDb::SQLite);
        QVERIFY(db.ok());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        TStartupSteps steps = ProgramStartupSteps();
        steps.ShowWelcome = [] {};
        // An empty password returns nullopt without calling CheckLogon; otherwise a successful
        // CheckLogon is applied before returning true.
        steps.ShowLogon = [password] {
            const auto r = password.isEmpty() ? std::nullopt : CheckLogon(dm().conn(), "SYSTEM", password);
            if (r)
                ApplyLogon(*r);
            return bool(r);
        };
        TSingleInstance instance;
        // The main window comes back only after a logon; otherwise the pointer is null.
        std::unique_ptr<TMainForm> form = StartProgram(instance, steps, *prompt);
        QCOMPARE(bool(form), window);
        if (form) {
            form->show();
            // Status panel 3 shows the user's name after a space.
            QCOMPARE(form->statusPanel(3)->text(), QString(" SYSTEM"));
            // SYSTEM's rights enable A_SetSys.
            QVERIFY(form->action("A_SetSys")->isEnabled());
        }
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
        // Closed here because StartProgram's steps opened dm()'s connection, and the next test
        // opens its own database.
        dm().CloseDatabase();
    }

    // A check-in cut off between its records and the end of the card write
    // leaves a journal row; the next start settles it and says which card,
    // also when a power cut made its process ID that of a running process.
    void unfinishedCardWriteIsToldAtStart_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("bootId");
        // A process ID that is not running, and no boot ID.
        QTest::newRow("process gone") << qint64(999999) << QString();
        // Process 1 is always running, so only the recorded boot ID, differing from the current
        // one, lets the row count as unfinished.
        QTest::newRow("earlier boot, its ID in use again") << qint64(1) << "00000000-0000-0000-0000-000000000000";
    }

    void unfinishedCardWriteIsToldAtStart()
    {
        QFETCH(qint64, pid);
        QFETCH(QString, bootId);
        ShellTestDb db(ShellTestDb::SQLite);
        QVERIFY(db.ok());
        {
            // Connects only to create the journal table and add one row, then closes so that
            // StartProgram opens its own connection.
            QVERIFY(dm().ConnectDatabase());
            QString error;
            QVERIFY2(EnsureCardIntentTable(&error), qPrintable(error));
            QSqlQuery q(dm().conn());
            q.prepare("insert into cardintent (rom, cardtype, rooms, operation, makeuser, station, pid, inputtime, "
                      "bootid) values ('0A1B2C3D', 4, '101', 'checkin', 'SYSTEM', ?, ?, '2026-01-01 10:00:00', ?)");
            q.addBindValue(QSysInfo::machineHostName());
            q.addBindValue(pid);
            // An empty boot ID is stored as NULL.
            q.addBindValue(bootId.isEmpty() ? QVariant() : QVariant(bootId));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            dm().CloseDatabase();
        }
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        TStartupSteps steps = ProgramStartupSteps();
        steps.ShowWelcome = [] {};
        // The logon is refused, so StartProgram never builds the main window; the journal is
        // settled before that.
        steps.ShowLogon = [] { return false; };
        TSingleInstance instance;
        StartProgram(instance, steps, *prompt);
        // Exactly one message, and it names the card's ROM.
        QVERIFY2(prompt->shown().size() == 1 && prompt->shownTexts().first().contains("0A1B2C3D"), shownLog(*prompt));
        QVERIFY(dm().ConnectDatabase());
        QSqlQuery left(dm().conn());
        QVERIFY(left.exec("select count(*) from cardintent") && left.next());
        // The journal row is removed once it has been reported.
        QCOMPARE(left.value(0).toInt(), 0);
        dm().CloseDatabase();
    }

    void welcomeWindow_data()
    {
        QTest::addColumn<int>("networkLock");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("clickCloses");
        // Standalone shows welcome.bmp and ignores a click; network mode shows the other picture
        // and closes on a click.
        QTest::newRow("standalone") << 0 << "pic/welcome.bmp" << false;
        QTest::newRow("network mode") << 1 << "pic/NetWorkWelCome.bmp" << true;
    }

    void welcomeWindow()
    {
        QFETCH(int, networkLock);
        QFETCH(QString, picture);
        QFETCH(bool, clickCloses);
        TestHome home;
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QDir().mkpath(home.file("pic"));
        // Saved at the path the form reads for this mode, at 320×200, so the window size can be
        // compared.
        QVERIFY(image.save(home.file(picture), "BMP"));
        // LockSystemInfo is global; it is set back to 0 at the end of the test.
        LockSystemInfo.NetWorkLock = networkLock;
        {
            TWelcomeForm welcome;
            QCOMPARE(welcome.size(), QSize(320, 200));  // the window takes the picture's size
            welcome.show();
            QTest::mouseClick(&welcome, Qt::LeftButton);
            QCOMPARE(welcome.isVisible(), !clickCloses);
            // Shown again because the click may have closed it.
            welcome.show();
            QTest::keyClick(&welcome, Qt::Key_Escape);
            QVERIFY(!welcome.isVisible());
        }
        {
            // The timer closes it in any case, and not before its time: a
            // check armed before the window, to fire a millisecond ahead of
            // the window's timer, still finds it open. Timers fire in the
            // order they fall due, so a loaded machine delays both alike; a
            // window that closed early would be caught all the same.
            QTimer check;
            check.setSingleShot(true);
            check.setTimerType(Qt::PreciseTimer);
            check.setInterval(TWelcomeForm::ShowMs - 1);
            // Set after the check timer starts but before exec; the lambda reads it by reference
            // when it fires.
            const TWelcomeForm *shown = nullptr;
            bool openAtCheck = false;
            connect(&check, &QTimer::timeout, this, [&] { openAtCheck = shown && shown->isVisible(); });
            check.start();
            TWelcomeForm welcome;
            shown = &welcome;
            // exec blocks until the form's own timer accepts it.
            QCOMPARE(welcome.exec(), int(QDialog::Accepted));
            QVERIFY(openAtCheck);
        }
        LockSystemInfo.NetWorkLock = 0;
    }

    void backupCardExpiry_data()
    {
        QTest::addColumn<QString>("ends");  // "" = no backup card
        QTest::addColumn<int>("status");    // cardstatus of the card
        QTest::addColumn<QStringList>("shown");
        // The same moment that Clock::ScopedNow returns in backupCardExpiry.
        const QDateTime now(QDate(2026, 3, 1), QTime(15, 0));
        const QString fmt = "yyyy-MM-dd HH:mm:ss";
        // Each entry is a language text ID, optionally followed by ':' and a number that replaces
        // %d.
        QTest::newRow("expired") << now.addSecs(-60).toString(fmt) << 0 << QStringList{"141"};
        QTest::newRow("ends this minute") << now.toString(fmt) << 0 << QStringList{"141"};
        // 4.5 days left shows 5 and exactly 59 days shows 60: the count is one more than the whole
        // days left.
        QTest::newRow("4.5 days ahead") << now.addSecs(4 * 86400 + 43200).toString(fmt) << 0 << QStringList{"149:5"};
        QTest::newRow("59 days ahead") << now.addDays(59).toString(fmt) << 0 << QStringList{"149:60"};
        // At 61 days no warning is shown; at 59 days one is.
        QTest::newRow("61 days ahead") << now.addDays(61).toString(fmt) << 0 << QStringList{};
        QTest::newRow("no backup card") << QString() << 0 << QStringList{};
        // cardstatus 1 keeps even an expired card silent.
        QTest::newRow("expired but cancelled") << now.addDays(-3).toString(fmt) << 1 << QStringList{};
    }

    void backupCardExpiry()
    {
        QFETCH(QString, ends);
        QFETCH(int, status);
        QFETCH(QStringList, shown);
        ShellTestDb db(ShellTestDb::SQLite);
        QVERIFY(db.ok());
        // A guest card that expired long ago never counts.
        QVERIFY(db.exec("insert into makecardrecord(rom, cardtype, endtime, inputtime, cardstatus) values(?,?,?,?,?)",
                        {"00000001", 4, "2026-01-01 00:00:00", "2026-01-01 00:00:00", 0}));
        if (!ends.isEmpty())
            QVERIFY(db.exec("insert into makecardrecord(rom, cardtype, endtime, inputtime, cardstatus) "
                            "values(?,?,?,?,?)",
                            {"0000ABCD", BackupCardType, ends, "2026-01-01 00:00:00", status}));
        // Fixes the clock for this test's scope, so the end times above are measured from 15:00.
        Clock::ScopedNow now([] { return QDateTime(QDate(2026, 3, 1), QTime(15, 0)); });
        ScriptedPrompt prompt;
        CheckBackupCardExpiry(db.db(), prompt);
        QStringList expected;
        for (const QString &s : shown) {
            const QStringList parts = s.split(':');
            // The expected text comes from the same language table, so the test follows the
            // language file's wording.
            QString text = Language().GetValue(parts.at(0).toInt());
            if (parts.size() > 1)
                text.replace("%d", parts.at(1));
            expected << text;
        }
        QVERIFY2(prompt.shownTexts() == expected, shownLog(prompt));
    }

    // A program folder, database or database folder the operator cannot
    // write: one message that names it, exit status 1, and nothing changed.
    // The suite runs as root, whom no mode stops: the check then runs as the
    // user nobody (the kernel's own permission checks, as for an operator),
    // over files that belong to nobody except the read-only one.
    void readOnlyInstallationEndsWithOneMessage_data()
    {
        QTest::addColumn<QString>("readOnly");  // below the program folder, "." = the folder
        QTest::addColumn<QString>("named");     // what the message names, "" = nothing shown
        QTest::newRow("program folder") << "."
                                        << ".";
        QTest::newRow("database file") << "db/lock.db"
                                       << "db/lock.db";
        QTest::newRow("database folder") << "db"
                                         << "db";
        QTest::newRow("all writable") << QString() << QString();
    }
    void readOnlyInstallationEndsWithOneMessage()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, named);
        QTemporaryDir tmp;
        // The program folder is a subfolder of the temporary one, so the temporary folder's own
        // mode stays apart from the one under test.
        const QString home = QDir::cleanPath(tmp.filePath(QStringLiteral("lockdesk")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/db")) && QDir().mkpath(home + QStringLiteral("/Language")));
        // The language file is copied from LOCKDESK_APP_DIR, so the message has its text.
        const QString langs = qEnvironmentVariable("LOCKDESK_APP_DIR") + QStringLiteral("/Language/");
        QVERIFY(QFile::copy(langs + QStringLiteral("ENU.ini"), home + QStringLiteral("/Language/ENU.ini")));
        QFile db(home + QStringLiteral("/db/lock.db"));
        // Only a few bytes at the database path, enough for the snapshot to record a size and a
        // time.
        QVERIFY(db.open(QIODevice::WriteOnly) && db.write("SQLite format 3") > 0);
        db.close();
        // Only root switches to nobody, since root ignores file modes.
        const bool asNobody = ::geteuid() == 0;
        constexpr uid_t Nobody = 65534;
        const QStringList all = {QString(), QStringLiteral("db"), QStringLiteral("db/lock.db"),
                                 QStringLiteral("Language"), QStringLiteral("Language/ENU.ini")};
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
        for (const QString &rel : all) {
            const QByteArray path = QFile::encodeName(QDir::cleanPath(home + QLatin1Char('/') + rel));
            const bool dir = QFileInfo(QString::fromLocal8Bit(path)).isDir();
            // An entry is locked when its cleaned path equals the cleaned readOnly path; "."
            // cleans to the folder itself, which matches the empty entry, and a null readOnly
            // locks nothing.
            const bool locked = !readOnly.isNull() && QDir::cleanPath(home + QLatin1Char('/') + rel) ==
                                                          QDir::cleanPath(home + QLatin1Char('/') + readOnly);
            if (asNobody)
                QVERIFY(::chown(path.constData(), locked ? 0 : Nobody, locked ? 0 : Nobody) == 0);
            // The locked entry gets no write bit; everything else is writable by its owner.
            QVERIFY(::chmod(path.constData(), locked ? (dir ? 0555 : 0444) : (dir ? 0755 : 0644)) == 0);
        }
        // Path, size and modification time of every entry, sorted, to prove the check changed
        // nothing.
        const auto snapshot = [&] {
            QStringList files;
            QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                files << QStringLiteral("%1 %2 %3")
                             .arg(f.filePath())
                             .arg(f.size())
                             .arg(f.lastModified().toMSecsSinceEpoch());
            }
            files.sort();
            return files;
        };
        const QStringList before = snapshot();

        ProgramPaths::setProgramFolder(home);
        Language().Reset();
        ScriptedPrompt prompt;
        int status = -1;
        if (asNobody) {
            // The group ID changes first, because once the effective user is nobody, setegid would
            // be refused.
            QVERIFY(::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0);
            status = CheckStartupWritable(prompt, QStringLiteral("Hotel lock system"));
            // The user goes back to root first, because as nobody setegid(0) would be refused.
            QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
        } else {
            status = CheckStartupWritable(prompt, QStringLiteral("Hotel lock system"));
        }
        // Program folder and language are reset so later tests do not read this folder.
        ProgramPaths::setProgramFolder(QString());
        Language().Reset();
        ::chmod(QFile::encodeName(home).constData(), 0755);
        ::chmod(QFile::encodeName(home + QStringLiteral("/db")).constData(), 0755);

        // Nothing may change, whether the check passes or fails.
        QCOMPARE(snapshot(), before);
        if (named.isNull()) {
            QCOMPARE(status, 0);
            QVERIFY2(prompt.shown().isEmpty(), shownLog(prompt));
            return;
        }
        // Exit status 1 and exactly one critical message, which names the cleaned full path and
        // says it cannot be written.
        QCOMPARE(status, 1);
        QCOMPARE(prompt.shown().size(), 1);
        QCOMPARE(prompt.shown().first().icon, Prompt::Critical);
        const QString text = prompt.shown().first().text;
        QVERIFY2(text.contains(QDir::cleanPath(home + QLatin1Char('/') + named)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("cannot be written")), qPrintable(text));
    }
};

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
