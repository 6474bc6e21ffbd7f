// Watching the networked locks: the online poller against a real dorvask,
// the probe by address, and the store of lock events on both engines.

#include "DorvaskProcess.h"
#include "cards/CardTestDb.h"
#include "network/LockEventLog.h"
#include "network/RmtClient.h"
#include "network/unt_checkcontrolonline.h"
#include "network/unt_ping.h"

#include <QSignalSpy>
#include <QtTest>

class TestMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void eventsAreStoredOnceNewestFirst_data();
    void eventsAreStoredOnceNewestFirst();
    void offlineLockIsSeenWithinOneCycle();
    void pingTellsAddressesApart_data();
    void pingTellsAddressesApart();
};

void TestMonitoring::eventsAreStoredOnceNewestFirst_data()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

void TestMonitoring::eventsAreStoredOnceNewestFirst()
{
    CARD_TEST_DB(db);
    TLockEventRow swipe{QStringLiteral("2026-12-12 10:30:00"),
                        1101,
                        QStringLiteral("003C2B1A"),
                        QStringLiteral("0A0B1101"),
                        QStringLiteral("Card opened"),
                        QStringLiteral("Guest card"),
                        QStringLiteral("O'Brien; drop table brushcardlog --")};
    bool stored = false;
    QVERIFY(LogLockEvent(db.db(), swipe, &stored));
    QVERIFY(stored);
    // The same event reported again is kept once.
    QVERIFY(LogLockEvent(db.db(), swipe, &stored));
    QVERIFY(!stored);
    TLockEventRow later = swipe;
    later.BrushCardTime = QStringLiteral("2026-12-12 10:31:00");
    later.Room = 1102;
    later.Mac = QStringLiteral("0A0B1102");
    QVERIFY(LogLockEvent(db.db(), later, &stored));
    QVERIFY(stored);

    QVector<TLockEventRow> rows;
    QVERIFY(LoadLockEvents(db.db(), {}, {}, 0, LockEventListRows, &rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).Room, 1102);
    QCOMPARE(rows.at(1).CardHolder, swipe.CardHolder);
    QVERIFY(LoadLockEvents(db.db(), {}, {}, 1101, LockEventListRows, &rows));
    QCOMPARE(rows.size(), 1);
    QVERIFY(LoadLockEvents(db.db(), QDateTime(QDate(2026, 12, 12), QTime(10, 30, 30)), {}, 0, 1, &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).BrushCardTime, later.BrushCardTime);

    // The window's writer: a repeat is refused at once; after a restart of
    // the program (a new writer) the table still keeps an event once.
    TLockEventWriter writer(db.db().connectionName());
    TLockEventRow third = swipe;
    third.BrushCardTime = QStringLiteral("2026-12-12 10:32:00");
    QVERIFY(writer.add(third));
    QVERIFY(!writer.add(third));
    int written = -1;
    QVERIFY(writer.flush(nullptr, &written));
    QCOMPARE(written, 1);
    TLockEventWriter restarted(db.db().connectionName());
    QVERIFY(restarted.add(third));
    QVERIFY(restarted.add(later));
    QVERIFY(restarted.flush(nullptr, &written));
    QCOMPARE(written, 0);
    QCOMPARE(db.value(QStringLiteral("select count(*) from brushcardlog")).toInt(), 3);
}

void TestMonitoring::offlineLockIsSeenWithinOneCycle()
{
    TestHome home;
    DorvaskProcess server;
    QVERIFY(server.start());
    QVector<TProbeTarget> targets;
    for (int room = 1101; room <= 1105; ++room)
        targets.append({room, QStringLiteral("192.168.1.%1").arg(room - 1000), QStringLiteral("0A0B%1").arg(room), 1});
    TCheckControlOnLine::TSettings s;
    s.Server.ServerAddress = QStringLiteral("127.0.0.1");
    s.Server.ServerPort = server.port();
    s.Server.Token = DorvaskProcess::Token;
    // A lock that answers late on a loaded machine is still on line.
    s.TimeoutMs = 5000;
    TCheckControlOnLine poller(targets, s);
    QHash<int, bool> state;
    QVector<int> cycles;
    // The answers about room 1103 once it is taken off line, in order.
    bool watching = false;
    QVector<bool> answers1103;
    connect(&poller, &TCheckControlOnLine::probed, this, [&](int room, bool online) {
        state[room] = online;
        if (watching && room == 1103)
            answers1103 << online;
    });
    connect(&poller, &TCheckControlOnLine::cycleStarted, this, [&](int c) { cycles << c; });
    poller.start();
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 5, 30000);
    for (bool online : std::as_const(state))
        QVERIFY(online);

    // Seen within one cycle: every cycle probes every lock once, so the first
    // probe of 1103 that starts after the change reports it off line. Only
    // the probes already under way when the change was made may still answer
    // "on line": one, or two where a loaded machine lets a probe outlast a
    // cycle (each lock is probed once a cycle, 5 x 50 ms). Counted in probes,
    // not in milliseconds.
    RmtClient c(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
    QCoreApplication::processEvents();  // answers that arrived before the change
    watching = true;
    QCOMPARE(c.ConfigureDevice(QStringLiteral("0A0B1103"), QStringLiteral("Online"), 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(answers1103.contains(false), 30000);
    const qsizetype onlineBefore = answers1103.indexOf(false);
    QVERIFY2(onlineBefore <= 2, qPrintable(QStringLiteral("%1 probes still said on line").arg(onlineBefore)));
    // And it stays off line: no later probe says otherwise.
    QTRY_VERIFY_WITH_TIMEOUT(answers1103.size() >= onlineBefore + 3, 30000);
    QVERIFY(!answers1103.mid(onlineBefore).contains(true));
    QVERIFY(state.value(1102) && state.value(1104));

    // Paused (the record collection window is open): the loop parks and
    // starts nothing more until resumed.
    poller.suspend();
    QTRY_VERIFY_WITH_TIMEOUT(poller.parked(), 30000);
    QCoreApplication::processEvents();  // cycles reported before it parked
    QVERIFY(poller.parked());
    const int before = int(cycles.size());
    poller.resume();
    QTRY_VERIFY_WITH_TIMEOUT(cycles.size() > before, 30000);

    // The device server gone: nothing vouches for the locks any more.
    server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!state.value(1101) && !state.value(1105), 30000);
    poller.stop();
    QVERIFY(!poller.running());
}

void TestMonitoring::pingTellsAddressesApart_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("result");
    // Only the loopback is ever probed here.
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << int(TNetPing::Reachable);
    QTest::newRow("a name") << QStringLiteral("lock-1101") << int(TNetPing::NotAnAddress);
    QTest::newRow("three parts") << QStringLiteral("127.0.1") << int(TNetPing::NotAnAddress);
    QTest::newRow("out of range") << QStringLiteral("127.0.0.256") << int(TNetPing::NotAnAddress);
    QTest::newRow("empty") << QString() << int(TNetPing::NotAnAddress);
}

void TestMonitoring::pingTellsAddressesApart()
{
    QFETCH(QString, ip);
    QFETCH(int, result);
    QCOMPARE(TNetPing().Ping(ip, 1000), result);
}

QTEST_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
