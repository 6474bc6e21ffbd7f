// lockdeskctl's hid, handset, reader and breakfast commands and the handset
// tool, as real processes on a program folder of the test's own.

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "support/TestHome.h"
#include "support/TestPg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestHandsetCtl : public QObject
{
    Q_OBJECT
    struct Run
    {
        // Stays -1 when the process did not finish within the wait; -2 marks an abnormal exit such
        // as a crash.
        int code = -1;
        QString out;
        QString err;
    };

    static Run run(const QString &program, const TestHome &home, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program folder reaches the child only through the --home argument added below.
        env.remove(QStringLiteral("LOCKDESK_HOME"));
        env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
        p.setProcessEnvironment(env);
        // Any read from standard input gets end of file at once instead of blocking until the
        // timeout.
        p.setStandardInputFile(QProcess::nullDevice());
        // Programs are looked up in LOCKDESK_APP_DIR; --home and the folder always come before the
        // test's own arguments.
        p.start(qEnvironmentVariable("LOCKDESK_APP_DIR") + QLatin1Char('/') + program,
                QStringList{QStringLiteral("--home"), home.path()} + args);
        Run r;
        // Waits up to 120 000 ms; on timeout the empty Run with code -1 is returned and no output
        // is read.
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    // endToEnd runs once per row; the postgresql row is skipped unless LOCKDESK_TEST_PG is set.
    void endToEnd_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    void endToEnd();
};

// The command's exit code and a text it printed (on either stream).
#define EXPECT(run_, code_, text)                                                                                      \
    do {                                                                                                               \
        const Run r_ = (run_);                                                                                         \
        QVERIFY2(r_.code == (code_) && (r_.out + r_.err).contains(text),                                               \
                 qPrintable(QStringLiteral("exit %1\n%2%3").arg(r_.code).arg(r_.out, r_.err)));                        \
    } while (false)

void TestHandsetCtl::endToEnd()
{
    QFETCH(QString, engine);
    if (engine == "postgresql" && qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"))
        QSKIP("LOCKDESK_TEST_PG is not set");
    TestHome home;
    home.copyLanguageFiles();
    // Sets the language ID in the program's ini file before any command runs, since the texts
    // matched below depend on it.
    IniFile ini(ProgramPaths::iniFile(), true);
    ini.writeString(IniSection::SystemInfo, QStringLiteral("LanguageID"), QStringLiteral("1033"));
    if (engine == "postgresql")
        usePgTestServer();
    // Fills the program folder first; every later command works on that same folder.
    EXPECT(run("lockdeskctl", home, {"demo"}), 0, "rooms");

    // Nothing attached: the device's "no answer" text, exit 1.
    EXPECT(run("lockdeskctl", home, {"handset", "time"}), 1, "The handset is not connected or does not answer.");

    // The handset tool creates the simulated devices the lockdeskctl processes then find: a
    // handset named desk and a reader named breakfast.
    EXPECT(run("handset", home, {"plug", "lma", "desk"}), 0, "plugged in");
    EXPECT(run("handset", home, {"plug", "reader", "breakfast"}), 0, "plugged in");
    Run r = run("lockdeskctl", home, {"hid", "list", "--json"});
    QCOMPARE(r.code, 0);
    const QJsonArray devices = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(devices.size(), 2);
    QStringList products;
    for (const QJsonValue &d : devices)
        products << d.toObject().value("product").toString() + " " + d.toObject().value("product_id").toString();
    // Sorted so the comparison does not depend on the order the devices are listed in.
    products.sort();
    QCOMPARE(products, QStringList({"LMA Handset 114a", "ZI168 Reader 0001"}));

    EXPECT(run("lockdeskctl", home, {"handset", "time", "--time", "2024-03-07 14:05"}), 0, "Done.");
    EXPECT(run("lockdeskctl", home, {"handset", "rooms"}), 0, "60 rooms sent");
    EXPECT(run("lockdeskctl", home, {"handset", "password", "12x4"}), 1, "exactly 4 characters");
    // The clock is read back from the simulated device, so the earlier time command really reached
    // it.
    EXPECT(run("handset", home, {"show", "desk"}), 0, "clock: 2024-03-07 14:05:00 (weekday 4)");
    EXPECT(run("handset", home, {"show", "desk"}), 0, "guest-room table: marker valid, 60 entries");

    // A scripted refusal: the device's text and exit 1.
    EXPECT(run("handset", home, {"fault", "desk", "status", "F1"}), 0, "status F1");
    EXPECT(run("lockdeskctl", home, {"handset", "time"}), 1, "The handset refused the password.");

    EXPECT(run("handset", home, {"add-log", "desk", "1201", "--records", "3", "--time", "2024-05-01 08:00"}), 0,
           "log slot 0");
    r = run("lockdeskctl", home, {"handset", "logs", "--json"});
    QCOMPARE(r.code, 0);
    // The three records written to log slot 0 come back as three JSON records.
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("records").toArray().size(), 3);
    EXPECT(run("lockdeskctl", home, {"handset", "clear-logs"}), 0, "Done.");
    // After clear-logs the logs command exits 1 with the no-records text.
    EXPECT(run("lockdeskctl", home, {"handset", "logs"}), 1, "The handset holds no records.");

    // The reader: records collected, the reader cleared, listed by room.
    EXPECT(run("handset", home,
               {"reader-add", "breakfast", "1201", "0A0B0C0D", "--count", "3", "--time", "2024-05-02 07:00:00"}),
           0, "3 records");
    EXPECT(run("lockdeskctl", home, {"reader", "set-id", "9"}), 0, "Done.");
    // Equal sectors are refused with exit 1.
    EXPECT(run("lockdeskctl", home, {"reader", "set-sectors", "3", "3"}), 1, "must differ");
    // Collect stores the three reader records and clears the reader; the breakfast list below then
    // finds them under room 1201.
    EXPECT(run("lockdeskctl", home, {"reader", "collect"}), 0, "3 records read, 3 new stored, reader cleared");
    EXPECT(run("lockdeskctl", home, {"reader", "status"}), 0, "reader ID 9");
    r = run("lockdeskctl", home, {"breakfast", "list", "--room", "1201", "--json"});
    QCOMPARE(r.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    // The first row carries the time and card given to reader-add.
    QCOMPARE(rows.at(0).toObject().value("time").toString(), QStringLiteral("2024-05-02 07:00:00"));
    QCOMPARE(rows.at(0).toObject().value("card").toString(), QStringLiteral("0A0B0C0D"));

    EXPECT(run("handset", home, {"unplug", "breakfast"}), 0, "unplugged");
    // With the reader's file removed, the status command exits 1.
    EXPECT(run("lockdeskctl", home, {"reader", "status"}), 1, "not connected");
}

QTEST_GUILESS_MAIN(TestHandsetCtl)
#include "tst_handsetctl.moc"
