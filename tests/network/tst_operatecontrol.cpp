// The device command thread against a real dorvask process on 127.0.0.1 and
// a real hotel database on both engines: what the locks learn, the progress
// the windows get, and the pending card list when the device server fails.

#include "cards/CardTestDb.h"
#include "core/WindowMessages.h"
#include "network/PendingCards.h"
#include "network/RmtClient.h"
#include "network/unt_controls.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Loopback address where the dorvask started by startServer listens; every TOperateControl and
// RmtClient in this file is pointed at it, except the fake servers in the last two tests.
const QString Host = QStringLiteral("127.0.0.1");
// One token serves both ends: startServer writes it to the DeviceServer section of the ini before
// launching dorvask, and control() and client() present the same value, so the server accepts
// their calls.
const QString Token = QStringLiteral("0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e");
// Begin is an hour ago and End two days ahead, so every card built by cardUser is already valid
// when a swipe is injected. Both are computed once, when the program starts.
const QDateTime Begin = QDateTime::currentDateTime().addSecs(-3600);
const QDateTime End = QDateTime::currentDateTime().addDays(2);

constexpr int Guest = 3943194;  // 003C2B1A
// Event codes that swipe() returns when a lock opens for a card or refuses it; the tests compare
// against them directly.
constexpr int CardOpened = 0x32;
constexpr int CardRefused = 0x30;

// Room 1103 gives "0A0B1103". The MACs the tests pass to addRoom, ConfigureDevice and InjectSwipe
// all come from here, so they match.
QString macOf(int room)
{
    return QStringLiteral("0A0B%1").arg(room);
}
QString ipOf(int room)
{
    return QStringLiteral("192.168.1.%1").arg(room - 1000);
}

// Builds one add-user entry for the room's lock. The card goes in as a decimal string, and its
// validity runs from Begin to End.
TNetworkLockInfo cardUser(int room, int card = Guest)
{
    TNetworkLockInfo e;
    e.DeviceType = 1;
    e.Room = room;
    e.Mac = macOf(room);
    e.IpAdder = ipOf(room);
    e.CardNumber = QString::number(card);
    e.CardType = NetworkLockUserCardType;
    e.UserCardType = 4;
    e.DoorNumber = NetworkLockUserDoor;
    e.BegDateTime = Begin;
    e.EndDateTime = End;
    return e;
}

// Entry for door and open commands: the room's lock entry with no card number and the given door
// number. In LongOpenDoor, door 0 puts the door back to normal.
TNetworkLockInfo door(int room, int doorNumber)
{
    TNetworkLockInfo e = cardUser(room);
    e.CardNumber.clear();
    e.DoorNumber = doorNumber;
    return e;
}

// A window that keeps every progress message it is sent and may act on one.
class Receiver : public QObject
{
public:
    struct Got
    {
        int number;
        QVariant w;
        QVariant l;
        // -1 when the message is not a TDeviceProgressEvent, because only those carry a room.
        int room;
    };
    QVector<Got> got;
    // Called after the message is stored, so the handler sees it as got.last(). It may call doIt
    // again while the outer call is still waiting; nestedCallersGetTheirOwnResults relies on this.
    std::function<void(const Got &)> onMessage;

    // Only window-message events are recorded; any other event goes to QObject so normal object
    // handling is kept.
    bool event(QEvent *e) override
    {
        if (e->type() != TWindowMessageEvent::eventType())
            return QObject::event(e);
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        // dynamic_cast, not static_cast, because only some window messages are device progress
        // events.
        const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
        got.append({m->number(), m->wParam(), m->lParam(), p ? p->room() : -1});
        if (onMessage)
            onMessage(got.last());
        // Returning true marks the message as handled.
        return true;
    }
    // "number:w:l" of every message except 9051 and 9052, in order.
    QStringList steps() const
    {
        QStringList out;
        for (const Got &g : got)
            if (g.number != WindowMessage::CardUserListEnd && g.number != WindowMessage::ShowMessage)
                out << QStringLiteral("%1:%2:%3").arg(g.number).arg(g.w.toString(), g.l.toString());
        return out;
    }
    int count(int number) const
    {
        int n = 0;
        for (const Got &g : got)
            n += g.number == number ? 1 : 0;
        return n;
    }
    // Returns the list carried in wParam of the first CardUserListEnd message, or an empty list
    // when none has arrived yet, as when doIt returns before the thread has finished.
    TWaitMakeCardList resultList() const
    {
        for (const Got &g : got)
            if (g.number == WindowMessage::CardUserListEnd)
                return g.w.value<TWaitMakeCardList>();
        return {};
    }
};

}  // namespace

class TestOperateControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each _data slot that calls engines() makes its test run once per database engine that
    // cardTestEngines lists.
    void addBatchReachesEveryLock_data() { engines(); }
    void addBatchReachesEveryLock();
    void serverDownMidBatchKeepsTheRestPending_data() { engines(); }
    void serverDownMidBatchKeepsTheRestPending();
    void nestedCallersGetTheirOwnResults();
    void doorAndPowerCommandsChangeTheDevices_data() { engines(); }
    void doorAndPowerCommandsChangeTheDevices();
    void brokenServersFailWithoutHanging_data();
    void brokenServersFailWithoutHanging();
    void slowCommandReturnsTimedOutAndGoesOn();

private:
    static void engines();
    void startServer(quint16 port = 0);
    void stopServer();
    std::unique_ptr<TOperateControl> control(const QString &host, quint16 port, int callTimeoutMs = 3000);
    // A new client for each call, so after a restart it uses whatever m_port is at that moment.
    RmtClient client() const { return RmtClient(Host, m_port, Token); }
    // Returns the lock's event code, or the negated call error.
    int swipe(int room, int card = Guest);
    QString deviceStatus(const QString &mac);
    int pendingRows(CardTestDb &db, int room, int status);

    QString m_home;
    QProcess m_server;
    // Stays 0 until startServer reads the real port from the server's banner.
    quint16 m_port = 0;
};

// One row per engine: the row name is the pair's second member and the value is its first.
void TestOperateControl::engines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

// Resets the port so a test that starts no server cannot pick up the previous test's port.
void TestOperateControl::init()
{
    m_port = 0;
}

void TestOperateControl::cleanup()
{
    // cleanup runs even after a failed check, so no dorvask is left running into the next test.
    stopServer();
}

void TestOperateControl::startServer(quint16 port)
{
    // The dorvask binary is looked for in the directory that LOCKDESK_APP_DIR names; if it is
    // missing or not executable the test fails here with its path.
    const QString program = QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")) + QStringLiteral("/dorvask");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    // The token must be in the ini before the process starts.
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(QStringLiteral("DeviceServer"), {{QStringLiteral("Token"), Token}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LOCKDESK_HOME points the server at the same program folder whose ini was just written.
    env.insert(QStringLiteral("LOCKDESK_HOME"), ProgramPaths::programFolder());
    m_server.setProcessEnvironment(env);
    // Status datagrams go to a port nobody listens on.
    m_server.start(program, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--status-port"),
                             QStringLiteral("9")});
    QVERIFY(m_server.waitForStarted());
    // Reads standard output until a whole line has arrived, or until 5 s pass with no output.
    QByteArray banner;
    while (!banner.contains('\n') && m_server.waitForReadyRead(5000))
        banner += m_server.readAllStandardOutput();
    // The port is taken from the banner, so startServer() with port 0 still learns where the
    // server listens. startServer(port) restarts it on the port an already running thread was
    // given.
    const auto match =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(banner));
    QVERIFY2(match.hasMatch(), banner.constData());
    m_port = quint16(match.captured(1).toUInt());
}

// Asks the process to end, kills it if it has not finished after 5 s, then waits again so the
// process has exited before the next test starts.
void TestOperateControl::stopServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

// The thread is started before it is returned, and the unique_ptr owns it. callTimeoutMs limits
// each call to the device server, not a whole doIt.
std::unique_ptr<TOperateControl> TestOperateControl::control(const QString &host, quint16 port, int callTimeoutMs)
{
    TOperateSettings s;
    s.ServerAddress = host;
    s.ServerPort = port;
    s.Token = Token;
    s.CallTimeoutMs = callTimeoutMs;
    s.Database = dm().Config();
    auto c = std::make_unique<TOperateControl>(s);
    c->start();
    return c;
}

// A successful call returns the event; a failed call returning 5 gives -5, which cannot be
// mistaken for an event code.
int TestOperateControl::swipe(int room, int card)
{
    RmtClient c = client();
    int32_t event = 0;
    const int32_t r = c.InjectSwipe(macOf(room), card, QDateTime(), event);
    return r == 0 ? event : -r;
}

// An empty string on failure makes every contains() check on the status fail.
QString TestOperateControl::deviceStatus(const QString &mac)
{
    RmtClient c = client();
    QString s;
    return c.DeviceStatus(mac, s) == 0 ? s : QString();
}

// Counts rows in waitmakecard for one room and card status. It is used to see which adds or
// deletes are still pending.
int TestOperateControl::pendingRows(CardTestDb &db, int room, int status)
{
    return db
        .value(QStringLiteral("select count(*) from waitmakecard where room = ? and cardstatus = ?"), {room, status})
        .toInt();
}

void TestOperateControl::addBatchReachesEveryLock()
{
    CARD_TEST_DB(db);
    startServer();
    for (int room = 1101; room <= 1105; ++room)
        db.addRoom(room, 1, 1, 1, 1, macOf(room));
    // An old pending add of the same card and lock is settled by the success.
    QVERIFY(AddPendingCard(db.db(),
                           {0, 1102, QString::number(Guest), 4, Begin, End, false, 0, ipOf(1102), macOf(1102), 0}));

    auto thread = control(Host, m_port);
    Receiver window;
    TTCPIPLockInfos list;
    // The list holds six entries: 1101, 1102, then 1199 with no MAC, then 1103 to 1105.
    for (int room = 1101; room <= 1105; ++room) {
        list << cardUser(room);
        if (room == 1102) {
            // A room without a MAC reaches no lock; the rest still go out.
            TNetworkLockInfo noMac = cardUser(1199);
            noMac.Mac.clear();
            list << noMac;
        }
    }
    QCOMPARE(thread->doIt(LockControlMessage::AdderUser, list, TOperateControl::DoItTimeoutMs, true, {&window}), 1);

    // Each of the five locks that have a MAC sends 9026:0:1 and then 9026:1:0, and the batch ends
    // with 9026:3:0. The entry without a MAC adds no step and no result.
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("9026:0:1") << QStringLiteral("9026:1:0");
    expected << QStringLiteral("9026:3:0");
    QCOMPARE(window.steps(), expected);
    QCOMPARE(window.got.first().room, 1101);
    const TWaitMakeCardList results = window.resultList();
    QCOMPARE(results.size(), 5);
    for (const TWaitMakeCard &r : results)
        QCOMPARE(r.IssusStaus, 1);
    // Every lock in the batch now opens for the guest's card.
    for (int room = 1101; room <= 1105; ++room)
        QCOMPARE(swipe(room), CardOpened);
    QCOMPARE(pendingRows(db, 1102, PendingStatus::Add), 0);
    QCOMPARE(thread->status().state, 1);
}

void TestOperateControl::serverDownMidBatchKeepsTheRestPending()
{
    CARD_TEST_DB(db);
    startServer();
    const quint16 port = m_port;
    for (int room = 1101; room <= 1105; ++room)
        db.addRoom(room, 1, 1, 1, 1, macOf(room));
    {
        RmtClient c = client();
        // As the checks below show, the server stops on its way through 1103, so 1101 and 1102
        // learn the card and 1103 to 1105 do not.
        QCOMPARE(c.ConfigureDevice(macOf(1103), QStringLiteral("StopOnCardUser"), 1), 0);
    }

    // With a 1 s call timeout, the calls to the stopped server fail quickly.
    auto thread = control(Host, port, 1000);
    Receiver window;
    TTCPIPLockInfos list;
    for (int room = 1101; room <= 1105; ++room)
        list << cardUser(room);
    QElapsedTimer t;
    t.start();
    const int result =
        thread->doIt(LockControlMessage::AdderUser, list, TOperateControl::DoItTimeoutMs, true, {&window});
    QCOMPARE(result, 1);  // two locks learnt the card
    // The server must already have exited, or exit within 5 s.
    QVERIFY(m_server.state() == QProcess::NotRunning || m_server.waitForFinished(5000));

    QCOMPARE(window.count(WindowMessage::ShowMessage), 1);
    const TWaitMakeCardList results = window.resultList();
    QCOMPARE(results.size(), 5);
    // Results keep the list's order: only the first two entries (1101 and 1102) show success.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(results.at(i).IssusStaus, i < 2 ? 1 : 0);
    for (int room = 1101; room <= 1105; ++room)
        QCOMPARE(pendingRows(db, room, PendingStatus::Add), room < 1103 ? 0 : 1);

    // While the server is down another card goes pending at once.
    Receiver second;
    // With no server, the command fails and returns 0, and the new card for 1101 is kept as one
    // pending add.
    QCOMPARE(thread->doIt(LockControlMessage::AdderUser, {cardUser(1101, Guest + 1)}, TOperateControl::DoItTimeoutMs,
                          true, {&second}),
             0);
    QCOMPARE(pendingRows(db, 1101, PendingStatus::Add), 1);

    // Back up: the pending entries of room 1103 go out and the card opens it.
    startServer(port);
    TTCPIPLockInfos pending;
    QList<int> ids;
    QVERIFY(PendingCardLocks(db.db(), 1103, PendingStatus::Add, &pending, &ids));
    QCOMPARE(pending.size(), 1);
    // Before the pending entry is sent again, lock 1103 still refuses the card.
    QCOMPARE(swipe(1103), CardRefused);
    QCOMPARE(thread->doIt(LockControlMessage::AdderUser, pending, TOperateControl::DoItTimeoutMs, true, {&window}), 1);
    QCOMPARE(swipe(1103), CardOpened);
    QCOMPARE(pendingRows(db, 1103, PendingStatus::Add), 0);
    // The server kept 1101's card across the restart.
    QCOMPARE(swipe(1101), CardOpened);  // kept through the restart

    // The guest leaves before 1104 ever learnt the card: the delete finds no
    // card user there, which is what it wants, and the pending add is retired.
    Receiver leave;
    QCOMPARE(
        thread->doIt(LockControlMessage::DeleteUser, {cardUser(1104)}, TOperateControl::DoItTimeoutMs, true, {&leave}),
        1);
    QCOMPARE(leave.steps(), QStringList({"9025:0:0", "9025:0:1", "9025:1:0", "9025:3:20"}));
    QCOMPARE(pendingRows(db, 1104, PendingStatus::Add), 0);
    QCOMPARE(pendingRows(db, 1104, PendingStatus::Delete), 0);
    QCOMPARE(pendingRows(db, 1105, PendingStatus::Add), 1);
}

void TestOperateControl::nestedCallersGetTheirOwnResults()
{
    // Runs on SQLite only, since the reentrant call is what this test checks.
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    startServer();
    {
        RmtClient c = client();
        // Lock 1102 is taken off line, so the outer open fails.
        QCOMPARE(c.ConfigureDevice(macOf(1102), QStringLiteral("Online"), 0), 0);
    }
    auto thread = control(Host, m_port);
    Receiver outer, inner;
    int innerResult = 0;
    bool nested = false;
    // The first message to the outer window issues the inner command. The flag keeps the outer
    // window's later messages from issuing more commands.
    outer.onMessage = [&](const Receiver::Got &) {
        if (nested)
            return;
        nested = true;
        innerResult = thread->doIt(LockControlMessage::RmtOpenDoor, {door(1101, 1)}, TOperateControl::DoItTimeoutMs,
                                   true, {&inner});
    };
    // The outer command opens an offline lock and fails; the inner one,
    // handed while the outer caller waits, opens an online lock.
    const int outerResult =
        thread->doIt(LockControlMessage::RmtOpenDoor, {door(1102, 1)}, TOperateControl::DoItTimeoutMs, true, {&outer});
    QVERIFY(nested);
    QCOMPARE(outerResult, 0);
    QCOMPARE(innerResult, 1);
    // The outer call reports 9031:2:2 for the failed open; the inner call runs its own full
    // sequence.
    QCOMPARE(outer.steps(), QStringList({"9031:0:0", "9031:2:2", "9031:3:0"}));
    QCOMPARE(inner.steps(), QStringList({"9031:0:0", "9031:0:1", "9031:1:0", "9031:3:0"}));
    // Lock 1101 was opened remotely exactly once.
    QVERIFY(deviceStatus(macOf(1101)).contains(QStringLiteral("remoteopens=1")));
}

void TestOperateControl::doorAndPowerCommandsChangeTheDevices()
{
    CARD_TEST_DB(db);
    startServer();
    // The second MAC is the one the power command below is sent to.
    db.addRoom(1104, 1, 1, 1, 1, macOf(1104), QStringLiteral("0C0D1104"));
    db.exec(QStringLiteral("update roominfo set ipadder = ? where room = ?"), {ipOf(1104), 1104});
    auto thread = control(Host, m_port);
    Receiver board;

    QCOMPARE(
        thread->doIt(LockControlMessage::LongOpenDoor, {door(1104, 1)}, TOperateControl::DoItTimeoutMs, true, {&board}),
        1);
    // Door 1 holds the lock open, and roominfo.Longopendoor for the room becomes 1.
    QCOMPARE(board.steps(), QStringList({"9035:0:0", "9035:0:1", "9035:1:1", "9035:3:0"}));
    QVERIFY(deviceStatus(macOf(1104)).contains(QStringLiteral("mode=held-open")));
    QCOMPARE(db.value(QStringLiteral("select Longopendoor from roominfo where room = 1104")).toInt(), 1);

    // Door 0 gives the door back to normal, and the room shows it.
    board.got.clear();
    QCOMPARE(
        thread->doIt(LockControlMessage::LongOpenDoor, {door(1104, 0)}, TOperateControl::DoItTimeoutMs, true, {&board}),
        1);
    QCOMPARE(board.steps(), QStringList({"9035:0:0", "9035:0:2", "9035:1:0", "9035:3:0"}));
    QVERIFY(deviceStatus(macOf(1104)).contains(QStringLiteral("mode=normal")));
    QCOMPARE(db.value(QStringLiteral("select Longopendoor from roominfo where room = 1104")).toInt(), 0);

    // Only Room, Mac and Circuitry1 are set. With SwitchAutoControl left false the device reports
    // auto=0, and with it true, auto=1.
    TNetworkLockInfo power;
    power.Room = 1104;
    power.Mac = QStringLiteral("0C0D1104");
    power.Circuitry1 = 1;
    board.got.clear();
    QCOMPARE(thread->doIt(LockControlMessage::SwitchOperator, {power}, TOperateControl::DoItTimeoutMs, true, {&board}),
             1);
    QCOMPARE(board.steps(), QStringList({"9047:0:0", "9047:0:1", "9047:1:0", "9047:3:0"}));
    QVERIFY(deviceStatus(power.Mac).contains(QStringLiteral("circuitry1=1")));
    QVERIFY(deviceStatus(power.Mac).contains(QStringLiteral("auto=0")));
    power.SwitchAutoControl = true;
    QCOMPARE(thread->doIt(LockControlMessage::SwitchOperator, {power}, TOperateControl::DoItTimeoutMs, true, {&board}),
             1);
    QVERIFY(deviceStatus(power.Mac).contains(QStringLiteral("auto=1")));
}

void TestOperateControl::brokenServersFailWithoutHanging_data()
{
    // Rows: a closed port, a server that accepts and never answers, and two servers that answer a
    // request with the given bytes.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("listening");
    QTest::newRow("down") << QByteArray() << false;
    QTest::newRow("stalls") << QByteArray() << true;
    QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x03\x07\x07\x07", 7) << true;
    QTest::newRow("refuses the token") << QByteArray("\x00\x00\x00\x0D\x03\x00\x00\x00\x3D\x00\x00\x00\x04nope", 17)
                                       << true;
}

void TestOperateControl::brokenServersFailWithoutHanging()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, listening);
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101));

    // The fake server runs on the test thread; the checks depend on doIt's wait letting this
    // thread keep serving it.
    QTcpServer fake;
    QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
    const quint16 port = fake.serverPort();
    QList<QTcpSocket *> peers;
    connect(&fake, &QTcpServer::newConnection, &fake, [&] {
        while (QTcpSocket *s = fake.nextPendingConnection()) {
            peers << s;
            if (!answer.isEmpty())
                connect(s, &QTcpSocket::readyRead, s, [s, answer] {
                    s->readAll();
                    s->write(answer);
                });
        }
    });
    // Closing it before the thread connects leaves the port refusing connections.
    if (!listening)
        fake.close();

    // The fake server lives on this thread, so the wait keeps serving it.
    // doIt gives up with TimedOut when its own wait ends first: a result of 0
    // is the proof that the broken server held nothing up (each call fails
    // or times out after 300 ms, and the wait is many times that).
    auto thread = control(Host, port, 300);
    Receiver window;
    // Waits up to 10 s, many times the 300 ms call limit.
    const int result = thread->doIt(LockControlMessage::AdderUser, {cardUser(1101)}, 10000, true, {&window});
    QCOMPARE(result, 0);
    QCOMPARE(window.count(WindowMessage::ShowMessage), 1);
    QVERIFY(window.got.last().number == WindowMessage::CardUserListEnd);
    // The failed add is left as one pending row for room 1101.
    QCOMPARE(pendingRows(db, 1101, PendingStatus::Add), 1);
}

void TestOperateControl::slowCommandReturnsTimedOutAndGoesOn()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101));
    // Accepts connections but never answers, so each call waits for the full call timeout.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Every call waits its full time (far longer than doIt's wait) for an
    // answer that never comes.
    auto thread = control(Host, silent.serverPort(), 3000);
    Receiver window;
    // A 500 ms wait against a 3000 ms call makes doIt return TimedOut.
    QCOMPARE(thread->doIt(LockControlMessage::AdderUser, {cardUser(1101)}, 500, true, {&window}),
             TOperateControl::TimedOut);
    // doIt came back while the command was still under way, not after it.
    QCOMPARE(thread->queued(), 1);
    QVERIFY(window.got.isEmpty() || window.got.last().number != int(WindowMessage::CardUserListEnd));
    // The thread still finishes the list and reports it.
    QTRY_COMPARE_WITH_TIMEOUT(thread->queued(), 0, 60000);
    QCOMPARE(window.got.last().number, int(WindowMessage::CardUserListEnd));
    QCOMPARE(pendingRows(db, 1101, PendingStatus::Add), 1);
}

QTEST_MAIN(TestOperateControl)
#include "tst_operatecontrol.moc"
