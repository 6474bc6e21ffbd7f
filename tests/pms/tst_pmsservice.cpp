// The link service as the PMS meets it: lockdesk-pms runs as its own process
// on 127.0.0.1 over a new hotel database (both engines) and the simulated
// encoder, and pms-sim (or a plain socket) plays the PMS.

#include "PmsProcess.h"
#include "cards/CardTestDb.h"
#include "cards/CardTypes.h"
#include "cards/SimulatedEncoder.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "pms/PmsKeys.h"
#include "pms/PmsLink.h"
#include "pms/PmsSettings.h"
#include "pms/PmsStation.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace Pms;

namespace {

// Counts the issued cards of a room whose cardstatus is still InForce, which shows how many keys
// of the room remain valid after each link request.
int inForce(const CardTestDb &db, int room)
{
    return db
        .value(QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = ?"),
               {room, CardStatus::InForce})
        .toInt();
}

// Counts the stays of a room whose enoverride column holds StayOpen: 1 after a new key, 0 after a
// deletion.
int openStays(const CardTestDb &db, int room)
{
    return db
        .value(QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = ?"), {room, StayOpen})
        .toInt();
}

int roomState(const CardTestDb &db, int room)
{
    return db.value(QStringLiteral("select roomstate from roominfo where room = ?"), {room}).toInt();
}

// Everything that arrives on the socket until a record of that type came.
QList<Record> readUntil(QTcpSocket &s, Framer &f, const QString &type, int ms = 10000)
{
    QList<Record> got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // With nothing buffered, this waits at most 100 ms and then rechecks the deadline, so a
        // silent socket ends the loop after ms milliseconds instead of blocking.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(100))
            continue;
        // The framer keeps incomplete bytes between feeds. Only cleanly parsed records are kept,
        // and the return happens at the first record of the wanted type, so later items from the
        // same chunk are dropped.
        for (const Framer::Item &i : f.feed(s.readAll())) {
            if (i.Ok)
                got << i.Rec;
            if (i.Ok && i.Rec.Type == type)
                return got;
        }
    }
    // On timeout, whatever arrived is returned, so callers check both that the list is not empty
    // and the type of its last record.
    return got;
}

}  // namespace

// Each test starts its own lockdesk-pms through PmsProcess against a fresh database and simulated
// encoder, all local to the test function.
class TestPmsService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // All tests need the service binary in the app directory; without it the whole case is
        // skipped, not failed.
        if (!QFileInfo(PmsProcess::appDir() + QStringLiteral("/lockdesk-pms")).isExecutable())
            QSKIP("lockdesk-pms is not built");
    }

    // One row per database engine from cardTestEngines; refusalsKeepTheLinkUp reuses these rows.
    void keysOfAStay_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &[engine, tag] : cardTestEngines())
            QTest::newRow(qPrintable(tag)) << engine;
    }
    // A new key (two cards, the card changed at the station between them),
    // a duplicate key, and the deletion of them all.
    void keysOfAStay()
    {
        CARD_TEST_DB(db);
        // The simulated encoder works on the same home as the test database.
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        // Card g1 with ROM 11111111 lies on the encoder before the request, ready for key 1 of 2.
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("11111111"));
        PmsProcess pms;
        QVERIFY2(pms.start(), qPrintable(pms.output()));

        QProcess sim;
        sim.setProcessChannelMode(QProcess::MergedChannels);
        // pms-sim requests two keys for room 101 for two nights under reservation R-77, and
        // finishes only when both are issued.
        sim.start(PmsProcess::appDir() + QStringLiteral("/pms-sim"),
                  {QStringLiteral("--port"), QString::number(pms.port()), QStringLiteral("key"), QStringLiteral("101"),
                   QStringLiteral("--name"), QStringLiteral("Jane Doe"), QStringLiteral("--reservation"),
                   QStringLiteral("R-77"), QStringLiteral("--nights"), QStringLiteral("2"), QStringLiteral("--keys"),
                   QStringLiteral("2")});
        // The second card is placed only after the service asks for it, so g1 is already written
        // as key 1.
        QVERIFY2(pms.waitFor(QStringLiteral("place the card for key 2 of 2")).hasMatch(), qPrintable(pms.output()));
        enc.newCardOnEncoder(QStringLiteral("g2"), QStringLiteral("22222222"));
        QVERIFY(sim.waitForFinished(30000));
        const QString out = QString::fromUtf8(sim.readAll());
        QCOMPARE(sim.exitCode(), 0);
        // The answer is a KA for room 101, type N, reservation R-77, status OK, with both ROMs as
        // KI fields in the order they were written.
        QVERIFY2(out.contains(QStringLiteral("<< KA|RN101|KTN|G#R-77|ASOK|")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("KI11111111|KI22222222")), qPrintable(out));

        // Both cards are guest cards of room 101 and carry the stay.
        const QString shown = enc.show(QStringLiteral("g1"));
        QVERIFY2(shown.contains(QStringLiteral("guest card")) && shown.contains(QStringLiteral("Rooms: 101")),
                 qPrintable(shown));
        QVERIFY(enc.show(QStringLiteral("g2")).contains(QStringLiteral("Rooms: 101")));
        // After the new key: two cards in force, one open stay, and the room in state Engross.
        QCOMPARE(inForce(db, 101), 2);
        QCOMPARE(openStays(db, 101), 1);
        QCOMPARE(roomState(db, 101), int(Engross));
        // The card's explain column holds "PMS G#" plus the reservation, and its holder is the
        // name given with --name.
        QCOMPARE(db.value(QStringLiteral("select explain from makecardrecord where rom = ?"), {"11111111"}).toString(),
                 QStringLiteral("PMS G#R-77"));
        QCOMPARE(db.value(QStringLiteral("select holder from makecardrecord where rom = ?"), {"22222222"}).toString(),
                 QStringLiteral("Jane Doe"));

        // A duplicate adds g3 to the same stay: cards in force rise from 2 to 3 while the open
        // stays stay at 1.
        enc.newCardOnEncoder(QStringLiteral("g3"), QStringLiteral("33333333"));
        int code = -1;
        QString dup = pms.sim({QStringLiteral("duplicate"), QStringLiteral("101")}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(dup.contains(QStringLiteral("|ASOK|")) && dup.contains(QStringLiteral("KI33333333")), qPrintable(dup));
        QCOMPARE(inForce(db, 101), 3);
        QCOMPARE(openStays(db, 101), 1);

        // Another new key for the room is an override check-in: the card
        // carries override, the earlier stay is closed and a new one opened,
        // and the earlier keys are no longer in force.
        QVERIFY(enc.show(QStringLiteral("g1")).contains(QStringLiteral("override")));
        // Worked through: after this key, open stays are 1, closed stays 1, and cards in force
        // fall from 3 to 1, the new 44444444 alone.
        enc.newCardOnEncoder(QStringLiteral("g4"), QStringLiteral("44444444"));
        QVERIFY(pms.sim({QStringLiteral("key"), QStringLiteral("101")}, &code).contains(QStringLiteral("KI44444444")));
        QCOMPARE(code, 0);
        QCOMPARE(openStays(db, 101), 1);
        QCOMPARE(db.value(QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = ?"),
                          {101, StayClosed})
                     .toInt(),
                 1);
        QCOMPARE(inForce(db, 101), 1);

        // The deletion answer lists only the card still in force; none of the three cards voided
        // by the override appears.
        const QString del = pms.sim({QStringLiteral("delete"), QStringLiteral("101")}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(del.contains(QStringLiteral("KI44444444")), qPrintable(del));
        for (const char *rom : {"11111111", "22222222", "33333333"})
            QVERIFY2(!del.contains(QStringLiteral("KI") + QLatin1String(rom)), qPrintable(del));
        QCOMPARE(inForce(db, 101), 0);
        QCOMPARE(openStays(db, 101), 0);
        // With the last stay closed, the room has left the Engross state.
        QVERIFY(roomState(db, 101) != int(Engross));
        // A second deletion finds nothing to delete.
        QVERIFY(pms.sim({QStringLiteral("delete"), QStringLiteral("101")}, &code).contains(QStringLiteral("ASNG")));
        // A delete that finds nothing is answered with ASNG, and pms-sim then exits with 1.
        QCOMPARE(code, 1);
    }

    // Runs on the same engine rows as keysOfAStay.
    void refusalsKeepTheLinkUp_data() { keysOfAStay_data(); }
    // What the link refuses is answered with a clear text, writes nothing,
    // and the next record on the same link is still served.
    void refusalsKeepTheLinkUp()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        PmsProcess pms;
        QVERIFY2(pms.start(), qPrintable(pms.output()));
        // Dates are sent as yyMMdd: arrival today, departure tomorrow; the fourth record swaps
        // them.
        const QString in = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        const QString out = QDate::currentDate().addDays(1).toString(QStringLiteral("yyMMdd"));

        int code = -1;
        // Eight records on one link, each request with one fault: no card on the encoder, a
        // newline inside GN, room 999 absent, departure before arrival, an empty RN, the unknown
        // type QQ, a KTD deletion with no stay, and finally LA.
        const QString text = pms.sim(
            {QStringLiteral("send"), QStringLiteral("KR|RN101|KTN|GA%1|GD%2|").arg(in, out),
             QStringLiteral("KR|RN101|KTN|GNJane\nDoe|GD%1|").arg(out), QStringLiteral("KR|RN999|KTN|GD%1|").arg(out),
             QStringLiteral("KR|RN101|KTN|GA%1|GD%2|").arg(out, in), QStringLiteral("KR|RN|KTN|"),
             QStringLiteral("QQ|RN101|"), QStringLiteral("KR|RN101|KTD|"), QStringLiteral("LA|")},
            &code);
        // With refusals among the answers, pms-sim exits with 1.
        QCOMPARE(code, 1);
        // Only the KA lines count: seven answers, one per request, matched in order and
        // case-insensitively against the expected texts.
        const QStringList answers = text.split(QLatin1Char('\n')).filter(QStringLiteral("<< KA|"));
        QCOMPARE(answers.size(), 7);
        const QStringList expected{QStringLiteral("no card"),
                                   QStringLiteral("GN holds a control character"),
                                   QStringLiteral("Room 999 does not exist"),
                                   QStringLiteral("departure date is before"),
                                   QStringLiteral("RN has no value"),
                                   QStringLiteral("QQ is not supported"),
                                   QStringLiteral("no stay")};
        for (int i = 0; i < answers.size(); ++i) {
            QVERIFY2(!answers.at(i).contains(QStringLiteral("|ASOK|")), qPrintable(answers.at(i)));
            QVERIFY2(answers.at(i).contains(expected.at(i), Qt::CaseInsensitive), qPrintable(answers.at(i)));
        }
        // LA still gets its reply after all seven refusals, which shows the link stayed up; an LE
        // record appears too.
        QVERIFY2(text.contains(QStringLiteral("<< LA|")) && text.contains(QStringLiteral("<< LE|")), qPrintable(text));
        // None of the refusals wrote a card or a stay.
        QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(), 0);
        QCOMPARE(db.value(QStringLiteral("select count(*) from guestinrecord")).toInt(), 0);
        // Every line of the link's log is one event of its own, with its time.
        QFile log(Pms::EventFile());
        // Each non-empty line of the event file must begin with 19 characters such as "2024-05-01
        // 12:00:00" that parse in that format; the empty line after the final newline is allowed.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        for (const QByteArray &line : lines)
            QVERIFY2(line.isEmpty() ||
                         QDateTime::fromString(QString::fromUtf8(line.left(19)), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             .isValid(),
                     line.constData());
    }

    // One PMS at a time: a second connection is told why and closed, the
    // first keeps its link.
    void secondConnectionRefused()
    {
        // SQLite only, since this test concerns the sockets, not the engine.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        PmsProcess pms;
        QVERIFY2(pms.start(), qPrintable(pms.output()));
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, pms.port());
        QVERIFY(first.waitForConnected(5000));
        Framer f1;
        // LS opens the link on the first socket, and the LA reply confirms it is held before the
        // second client connects.
        first.write(Record{Type::LinkStart, {}}.encode());
        QVERIFY(!readUntil(first, f1, Type::LinkAlive).isEmpty());

        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, pms.port());
        QVERIFY(second.waitForConnected(5000));
        Framer f2;
        // The second socket receives a KA with AS Busy and a CT giving the reason, and is then
        // closed by the service.
        const QList<Record> refused = readUntil(second, f2, Type::KeyAnswer);
        QVERIFY(!refused.isEmpty());
        QCOMPARE(refused.last().value(QStringLiteral("AS")), Status::Busy);
        QVERIFY(refused.last().value(QStringLiteral("CT")).contains(QStringLiteral("one link at a time")));
        // The socket is either already closed or closes within five seconds.
        QVERIFY(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(5000));

        // An LA on the first socket is still answered with LA, so the first link survived the
        // refusal.
        first.write(Record{Type::LinkAlive, {}}.encode());
        QCOMPARE(readUntil(first, f1, Type::LinkAlive).last().Type, Type::LinkAlive);
    }

    // Connecting to the PMS: the link starts itself with LS, and when the
    // PMS goes silent it is dropped and opened again.
    void connectsAndReopensASilentLink()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        // Probe and reconnect intervals of one second are written to the ini file before the
        // service starts.
        IniFile(ProgramPaths::iniFile(), true)
            .writeStrings(SettingsSection, {{QStringLiteral("AliveSeconds"), QStringLiteral("1")},
                                            {QStringLiteral("ReconnectSeconds"), QStringLiteral("1")}});
        // The test plays the PMS as the listening side; --connect with this server's port makes
        // the service dial out to it.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        PmsProcess pms;
        QVERIFY2(pms.start(QStringLiteral("8"),
                           {QStringLiteral("--connect"), QStringLiteral("--port"), QString::number(peer.serverPort())}),
                 qPrintable(pms.output()));
        // Two rounds: the first connection and the reconnection after the drop must each begin
        // with LS from the service.
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(peer.waitForNewConnection(10000), qPrintable(pms.output()));
            std::unique_ptr<QTcpSocket> link(peer.nextPendingConnection());
            Framer f;
            QList<Record> got = readUntil(*link, f, Type::LinkStart);
            QVERIFY(!got.isEmpty());
            QCOMPARE(got.last().Type, Type::LinkStart);
            // Answering LS with LA makes the service log "link started"; the pattern counts the
            // matches, so round 2 needs two of them.
            link->write(Record{Type::LinkAlive, {}}.encode());
            QVERIFY(link->waitForBytesWritten(5000));
            QVERIFY2(pms.waitFor(QStringLiteral("(link started[\\s\\S]*){%1}").arg(round + 1)).hasMatch(),
                     qPrintable(pms.output()));
            // Silence: after one second a probe, after two the link is dropped.
            got = readUntil(*link, f, Type::LinkAlive, 5000);
            QVERIFY(!got.isEmpty());
            QVERIFY(link->state() == QAbstractSocket::UnconnectedState || link->waitForDisconnected(5000));
        }
        // "link lost" in the service's output shows that the service, not the test, dropped the
        // link.
        QVERIFY(pms.output().contains(QStringLiteral("link lost")));
    }

    // The station's program sees the service's state while it runs, and
    // each key request and answer once.
    void stationSeesTheLink()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        PmsProcess pms;
        QVERIFY2(pms.start(), qPrintable(pms.output()));
        StationWatcher watcher(nullptr, 60000);
        QList<StationEvent> events;
        connect(&watcher, &StationWatcher::stationEvent, this, [&events](const StationEvent &e) { events << e; });
        // While lockdesk-pms runs with no PMS connected, poll reports the state "waiting".
        watcher.poll();
        QCOMPARE(watcher.state(), QStringLiteral("waiting"));
        QVERIFY(StationStateText(watcher.state()).startsWith(QStringLiteral("PMS link:")));

        int code = -1;
        // Room 101 with no card on the encoder, so the request is refused.
        pms.sim({QStringLiteral("key"), QStringLiteral("101"), QStringLiteral("--name"), QStringLiteral("Doe")}, &code);
        QCOMPARE(code, 1);  // no card on the encoder
        // Two polls, yet exactly two events: the request and its answer are each reported once,
        // not repeated by the second poll.
        watcher.poll();
        watcher.poll();
        QCOMPARE(events.size(), 2);
        QVERIFY(!events.at(0).Answer);
        QCOMPARE(events.at(0).Room, QStringLiteral("101"));
        QCOMPARE(events.at(0).Holder, QStringLiteral("Doe"));
        QVERIFY(events.at(1).Answer);
        QCOMPARE(events.at(1).Status, Status::Refused);

        // Once the service has stopped, the watcher's state is empty.
        pms.stop();
        watcher.poll();
        QCOMPARE(watcher.state(), QString());
    }

    // The link's operator is the one whose rights count: without the
    // check-in and check-out rights the requests are refused, nothing is
    // written and the encoder is not touched.
    void operatorRightsApply()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("11111111"));
        // KeyDesk is used in this process, without the service, with both AQ_GuestIn and
        // AQ_GuestLeave set to false.
        KeyDesk desk({{QStringLiteral("AQ_GuestIn"), false}, {QStringLiteral("AQ_GuestLeave"), false}}, {});
        const QString out = QDate::currentDate().addDays(1).toString(QStringLiteral("yyMMdd"));
        // A new key departing tomorrow, a KTD deletion and a KD record each parse cleanly, and
        // each is answered with AS Unprocessable and a CT containing "may not".
        for (const QByteArray &body :
             {QByteArray("KR|RN101|KTN|GD") + out.toLatin1(), QByteArray("KR|RN101|KTD|"), QByteArray("KD|RN101|")}) {
            Record r;
            QString error;
            QVERIFY(ParseRecord(body, &r, &error));
            const Record a = desk.serve(r);
            QCOMPARE(a.value(QStringLiteral("AS")), Status::Unprocessable);
            QVERIFY2(a.value(QStringLiteral("CT")).contains(QStringLiteral("may not")),
                     qPrintable(a.value(QStringLiteral("CT"))));
        }
        // No card record was written, and g1 still shows as blank on the encoder.
        QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(), 0);
        QVERIFY(enc.show(QStringLiteral("g1")).contains(QStringLiteral("blank")));
    }
};

QTEST_GUILESS_MAIN(TestPmsService)
#include "tst_pmsservice.moc"
