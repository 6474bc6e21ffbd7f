/*
 * Runs lockdeskctl as a child process through runCtl against a test home shared with the simulated
 * encoder, then checks exit codes, error text, JSON output and what the encoder shows on its
 * cards. One slot walks the commands in order: it creates the database and rooms, reads and lists
 * a data card's openings, then clears and erases, sends the room table to the programming unit,
 * writes an installation card, and writes and reads back a task card. Later steps rely on the
 * rooms and cards that earlier steps leave behind.
 */
#include "SimulatedEncoder.h"
#include "support/CtlRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// lockdeskctl records, unit, install-card and task as processes, on a
// program folder with the simulated encoder.
class TestRecordsCtl : public QObject
{
    Q_OBJECT

private:
    static CtlRun ctl(const TestHome &home, const QStringList &args) { return runCtl(home, args); }

private slots:
    void fromTheCommandLine()
    {
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        // The three rooms are created first, because the unit table is later expected to send
        // exactly these three.
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        for (const char *room : {"101", "102", "780"})
            QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QLatin1String(room)}).code, 0);

        // A data card's openings, read once and listed by whole days.
        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        enc.keycard({QStringLiteral("data"), QStringLiteral("d"), QStringLiteral("--record"),
                     QStringLiteral("780,4,2024-05-01T08:30,4D3C2B1A"), QStringLiteral("--record"),
                     QStringLiteral("101,2,2024-05-02T23:59,FFFFFFFF")});
        CtlRun r = ctl(home, {QStringLiteral("records"), QStringLiteral("read")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Only the 23:59 opening falls on 2 May. It has kind 2, so the FFFFFFFF given on the card
        // lists as 00000000.
        r = ctl(home,
                {QStringLiteral("--json"), QStringLiteral("records"), QStringLiteral("list"), QStringLiteral("--from"),
                 QStringLiteral("2024-05-02"), QStringLiteral("--to"), QStringLiteral("2024-05-02")});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject().value("card").toString(), QStringLiteral("00000000"));
        // The networked locks' records keep their command.
        QCOMPARE(ctl(home, {QStringLiteral("records"), QStringLiteral("--from"), QStringLiteral("2024-05-01")}).code,
                 0);
        // Clearing without "--yes" exits 1 and names the flag in its error, whereas erase-card
        // with "--yes" runs without asking.
        r = ctl(home, {QStringLiteral("records"), QStringLiteral("clear")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("--yes")), qPrintable(r.err));
        QCOMPARE(ctl(home, {QStringLiteral("records"), QStringLiteral("erase-card"), QStringLiteral("--yes")}).code, 0);
        QVERIFY(enc.show().contains(QStringLiteral("Records: 0")));

        // The room table to the programming unit, and an installation card.
        r = ctl(home, {QStringLiteral("unit"), QStringLiteral("rooms")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(enc.keycard({QStringLiteral("unit")}).contains(QStringLiteral("Entries: 3")));
        // Filtered by room type, as the window's list.
        QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("change"), QStringLiteral("780"),
                            QStringLiteral("--type"), QStringLiteral("2")})
                     .code,
                 0);
        r = ctl(home, {QStringLiteral("--json"), QStringLiteral("unit"), QStringLiteral("rooms"),
                       QStringLiteral("--type"), QStringLiteral("2")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("sent").toInt(), 1);
        QVERIFY(enc.keycard({QStringLiteral("unit")}).contains(QStringLiteral("Entries: 1")));
        enc.newCardOnEncoder(QStringLiteral("i"), QStringLiteral("01020304"));
        // A door number with no room exits 1, while naming room 780 writes the installation card.
        r = ctl(home, {QStringLiteral("install-card"), QStringLiteral("--door"), QStringLiteral("33")});
        QCOMPARE(r.code, 1);
        r = ctl(home, {QStringLiteral("install-card"), QStringLiteral("780")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(enc.show().contains(QStringLiteral("installation card")));

        // A task card written and read back.
        enc.newCardOnEncoder(QStringLiteral("t"), QStringLiteral("11223344"), true);
        // A time task for rooms 101 and 102 reads back with kind 2 and both rooms.
        r = ctl(home,
                {QStringLiteral("task"), QStringLiteral("new"), QStringLiteral("--kind"), QStringLiteral("time"),
                 QStringLiteral("--rooms"), QStringLiteral("101,102"), QStringLiteral("--days"), QStringLiteral("3")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = ctl(home, {QStringLiteral("--json"), QStringLiteral("task"), QStringLiteral("read")});
        const QJsonObject task = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(task.value("kind").toInt(), 2);
        QCOMPARE(task.value("rooms").toArray().size(), 2);
    }
};

QTEST_MAIN(TestRecordsCtl)
#include "tst_recordsctl.moc"
