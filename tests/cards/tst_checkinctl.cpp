/*
 * Drives lockdeskctl as a separate process against a fresh test home, with a simulated encoder
 * that holds the card each run reads or writes. Each test first runs create-db and adds room 101,
 * because checkin refuses rooms it does not know. The first test follows one stay: checkin,
 * reading the card back as JSON, a checkin and a checkout refused without --yes, then a confirmed
 * checkout. The second test checks the exit code and error text of each refusal or usage error,
 * one data row at a time.
 */
#include "SimulatedEncoder.h"
#include "support/CtlRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// lockdeskctl checkin / checkout / card as a process, on a program folder
// with the simulated encoder and cards laid on it by the card tool.
class TestCheckInCtl : public QObject
{
    Q_OBJECT

private:
    using Run = CtlRun;
    // Every call starts a new process on the same home, so the only state shared between runs is
    // the database and the card on the encoder.
    static Run ctl(const TestHome &home, const QStringList &args) { return runCtl(home, args); }

private slots:
    void wholeStayFromTheCommandLine()
    {
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101")}).code, 0);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));

        const Run in = ctl(home, {QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("--name"),
                                  QStringLiteral("O'Brien"), QStringLiteral("--in"), QStringLiteral("2024-05-01 14:00"),
                                  QStringLiteral("--out"), QStringLiteral("2024-05-03 12:00")});
        QVERIFY2(in.code == 0, qPrintable(in.err));

        // --json goes before the subcommand; card reads whatever card currently sits on the
        // encoder.
        const Run card = ctl(home, {QStringLiteral("--json"), QStringLiteral("card")});
        QCOMPARE(card.code, 0);
        const QJsonObject json = QJsonDocument::fromJson(card.out.toUtf8()).object();
        QCOMPARE(json.value("rom").toString(), QStringLiteral("4D3C2B1A"));
        QCOMPARE(json.value("rooms").toString(), QStringLiteral("101"));
        QCOMPARE(json.value("start").toString(), QStringLiteral("2024-05-01 14:00:00"));
        QCOMPARE(json.value("end").toString(), QStringLiteral("2024-05-03 12:00:00"));
        QCOMPARE(json.value("holder").toString(), QStringLiteral("O'Brien"));
        QVERIFY(enc.show().contains(QStringLiteral("101")));

        // The questions of the windows refuse without --yes and change nothing.
        const Run again = ctl(home, {QStringLiteral("checkin"), QStringLiteral("101")});
        // The encoder still holds the guest card just made, so a second checkin asks whether to
        // reuse it and, with no --yes to answer, exits 1.
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Use it again?")), qPrintable(again.err));
        const Run refused = ctl(home, {QStringLiteral("checkout")});
        QCOMPARE(refused.code, 1);
        // The refused checkout must leave the card untouched, so it still reads as a guest card.
        QVERIFY(enc.show().contains(QStringLiteral("guest card")));

        const Run out = ctl(home, {QStringLiteral("checkout"), QStringLiteral("--yes")});
        QVERIFY2(out.code == 0, qPrintable(out.err));
        // The checkout output names the ROM of the card it erased, and the encoder then reads a
        // blank card.
        QVERIFY(out.out.contains(QStringLiteral("4D3C2B1A")));
        QVERIFY(enc.show().contains(QStringLiteral("Type: blank")));
        const Run show = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("room"), QStringLiteral("show"), QStringLiteral("101")});
        // Room 101's JSON must no longer list a record with cardstatus 0, the status its check-in
        // record carried.
        QVERIFY2(!show.out.contains(QStringLiteral("\"cardstatus\": 0")), qPrintable(show.out));
    }

    void refusalsAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Exit code 2 marks arguments the tool cannot accept, such as a missing room or an
        // unreadable date; code 1 marks refusals of the stay itself.
        QTest::newRow("no room") << QStringList{"checkin"} << 2 << "room number";
        QTest::newRow("unknown room") << QStringList{"checkin", "999"} << 1 << "Invalid room :999";
        QTest::newRow("bad date") << QStringList{"checkin", "101", "--in", "tomorrow"} << 2 << "YYYY-MM-DD HH:MM";
        QTest::newRow("out before in") << QStringList{"checkin",          "101",   "--in",
                                                      "2024-05-03 14:00", "--out", "2024-05-01 12:00"}
                                       << 1 << "later than the check-in";
        QTest::newRow("no card on the encoder") << QStringList{"checkin", "101", "--yes"} << 1 << "";
        QTest::newRow("card not in force")
            << QStringList{"checkout", "--no-card", "0BADC0DE", "--yes"} << 1 << "No guest card 0BADC0DE";
    }
    void refusalsAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, text);
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101")}).code, 0);
        // Only the row that tests an empty encoder skips laying a card; the null check covers a
        // call made without a data tag.
        if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "no card on the encoder")
            enc.newCardOnEncoder(QStringLiteral("g"));
        const Run r = ctl(home, args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
        // Every row must print a non-blank error, whatever text the row expects.
        QVERIFY(!r.err.trimmed().isEmpty());
    }
};

// Only QCoreApplication is needed, because all the work happens in the child processes.
QTEST_GUILESS_MAIN(TestCheckInCtl)
#include "tst_checkinctl.moc"
