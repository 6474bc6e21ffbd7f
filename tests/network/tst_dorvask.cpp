// The device server end to end: a real dorvask process on a free port of
// 127.0.0.1, the workstation's client library, raw sockets for what a well
// behaved client never sends, and a real UDP socket for the status datagrams.

#include "core/IniFile.h"
#include "network/ControlRecord.h"
#include "network/RmtClient.h"
#include "network/RmtProtocol.h"
#include "network/StatusDatagram.h"
#include "support/TestHome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Rmt;

using Step = std::function<int32_t(RmtClient &)>;
// Registers the step type so QTest data columns can hold it; without this, addColumn<Step> and
// QFETCH(Step, ...) in results and datagrams would not compile.
Q_DECLARE_METATYPE(Step)

namespace {

// The server is expected to bind this address; startServer's banner regex looks for the same one.
const QString Host = QStringLiteral("127.0.0.1");
// initTestCase writes this into the server's ini, raw() sends it to authenticate, and m_seal
// derives its key from it, so all three must agree.
const QString Token = QStringLiteral("5a1c0ffee0ddba11feedfacecafebeef5a1c0ffee0ddba11feedfacecafebeef");
// The default stamp for injected swipes; validity windows are built as offsets from it, so the
// outcomes and report bytes do not depend on the machine's clock.
const QDateTime T0(QDate(2026, 12, 12), QTime(10, 30, 0));

// Locks and switches of the demo hotel, each used by one test so that the
// tests do not see each other's records.
const QString LockUsers = QStringLiteral("0A0B1101");
const QString LockEvents = QStringLiteral("0A0B1102");
const QString LockRecords = QStringLiteral("0A0B1103");
const QString LockHeld = QStringLiteral("0A0B1104");
const QString LockAlarm = QStringLiteral("0A0B1105");
// The device that deviceListIsRebuiltAndSaved keeps listed after clearing the list;
// devicesKeepTheirMemoryThroughARestart relies on it still being there after the restart.
const QString CommonDoor = QStringLiteral("0A0B0001");
const QString Switch2 = QStringLiteral("0C0D1102");
const QString Switch3 = QStringLiteral("0C0D1103");

constexpr int32_t Guest = 3943194;     // 003C2B1A
constexpr int32_t Stranger = 1193046;  // 00123456
constexpr int32_t Expired = 1234567;   // 0012D687
// The card type that addUser passes to UDPAddCardUser for every card user the tests add.
constexpr int32_t GuestCardType = 4;

// Adds a card user with the guest card type on door 1, zeros for the two fields after the door and
// for the one after the end time, and the given deadbolt flag. It returns the server's result code
// unchanged, so a row can compare it directly with the expected number.
int32_t addUser(RmtClient &c, const QString &mac, int32_t card, QDateTime begin, QDateTime end, int32_t deadbolt = 0)
{
    int32_t type = GuestCardType, door = 1;
    return c.UDPAddCardUser(mac, card, type, door, 0, 0, begin, end, 0, deadbolt);
}

// Folds two kinds of answer into one number: the event the lock reports on success, or the result
// code negated on failure. For example, a swipe on a lock missing from the device list compares
// equal to -int32_t(DeviceNotInList).
int32_t swipe(RmtClient &c, const QString &mac, int32_t card, const QDateTime &when = T0)
{
    int32_t event = 0;
    const int32_t r = c.InjectSwipe(mac, card, when, event);
    return r == Done ? event : -r;
}

// An empty string on failure, so a following contains() check fails instead of passing on stale
// text.
QString status(RmtClient &c, const QString &mac)
{
    QString s;
    return c.DeviceStatus(mac, s) == Done ? s : QString();
}

// Lets the data rows pass the device type as a literal.
int32_t openCon(RmtClient &c, int32_t type, const QString &mac, const QString &ip)
{
    return c.OpenCon(type, mac, ip);
}

}  // namespace

// One dorvask process serves every slot, and the slots run in declaration order against it. Each
// test uses its own lock or switch so records do not mix, but device state such as the list,
// parameters and online flags carries over. deviceListIsRebuiltAndSaved shrinks the list to three
// devices, devicesKeepTheirMemoryThroughARestart restarts the process, and
// secondServerOnThePortExits needs the restarted one still running.
class TestDorvask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sessionOperations();
    void results_data();
    void results();
    void addedCardUserOpensDeletedDoesNot();
    void datagrams_data();
    void datagrams();
    void recordsComeBackAsTexts();
    void clientWithoutTokenIsRefused();
    void badFramesAreAnsweredOthersServed_data();
    void badFramesAreAnsweredOthersServed();
    void vanishedClientLeavesOthersServed();
    void sessionsAreKeptPerConnection();
    void deviceListIsRebuiltAndSaved();
    void devicesKeepTheirMemoryThroughARestart();
    void secondServerOnThePortExits();

private:
    void startServer();
    // Each call opens a separate connection, and the server keeps a separate session for each (see
    // sessionsAreKeptPerConnection).
    std::unique_ptr<RmtClient> client() const { return std::make_unique<RmtClient>(Host, m_port); }
    // A plain socket for frames RmtClient never sends; null when the connection or the
    // authentication fails.
    std::unique_ptr<QTcpSocket> raw(bool authenticate) const;
    static std::optional<Message> readMessage(QTcpSocket &s, int ms = 3000);
    QStringList takeDatagrams(int expected);

    // The temporary home that holds Tamberlyn.ini and the saved DeviceList.ini; every server
    // process is pointed at it through LOCKDESK_HOME.
    std::unique_ptr<TestHome> m_home;
    QProcess m_server;
    // Learned from the server's banner; it changes on every start because the server is started
    // with --port 0.
    quint16 m_port = 0;
    // Bound once for the whole run, so the status port handed to the server stays the same across
    // the restart.
    QUdpSocket m_status;
    // Every datagram must come sealed with the token, each newer than the last.
    StatusDatagram::SealCheck m_seal{StatusDatagram::sealKey(Token)};
    QString unsealed(const QByteArray &d);
};

// The token file and the status socket must exist before the server starts: startServer passes the
// socket's port on the command line.
void TestDorvask::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    m_home->writeFile(QStringLiteral("Tamberlyn.ini"),
                      QStringLiteral("[DeviceServer]\r\nToken=%1\r\n").arg(Token).toUtf8());
    // Port 0 lets the system pick a free port; startServer reads it back with localPort().
    QVERIFY(m_status.bind(QHostAddress::LocalHost, 0));

    startServer();
}

void TestDorvask::startServer()
{
    const QString program = QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")) + QStringLiteral("/dorvask");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKDESK_HOME"), m_home->path());
    m_server.setProcessEnvironment(env);
    m_server.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--status-port"),
                             QString::number(m_status.localPort())});
    QVERIFY(m_server.waitForStarted());
    QByteArray banner;
    // Output can arrive in pieces, so the loop keeps reading until a newline is seen.
    while (!banner.contains('\n') && m_server.waitForReadyRead(5000))
        banner += m_server.readAllStandardOutput();
    const auto match =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(banner));
    QVERIFY2(match.hasMatch(), banner.constData());
    m_port = quint16(match.captured(1).toUInt());
}

// Asks the server to stop and kills it if it has not finished after 3 s; the second wait collects
// a killed process. The home is removed only afterwards, so the directory is not deleted under a
// running server.
void TestDorvask::cleanupTestCase()
{
    m_server.terminate();
    if (!m_server.waitForFinished(3000))
        m_server.kill();
    m_server.waitForFinished(3000);
    m_home.reset();
}

// With authenticate set, it sends the token and requires an Answer back. An ErrorAnswer or no
// reply yields nullptr, which the callers' QVERIFY(s) turns into a failure.
std::unique_ptr<QTcpSocket> TestDorvask::raw(bool authenticate) const
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(Host, m_port);
    if (!s->waitForConnected(3000))
        return nullptr;
    if (authenticate) {
        s->write(encodeFrame(Request{AuthenticateOperation, {Token}}));
        const auto m = readMessage(*s);
        if (!m || !std::holds_alternative<Answer>(*m))
            return nullptr;
    }
    return s;
}

// Feeds in whatever bytes have already arrived, then waits for more until FrameReader yields a
// complete frame. A single deadline covers all the waits, so the total wait stays within ms. A
// timeout or a closed socket gives nullopt; the decoder's reason text is not used.
std::optional<Message> TestDorvask::readMessage(QTcpSocket &s, int ms)
{
    FrameReader reader;
    QByteArray payload;
    QDeadlineTimer deadline(ms);
    reader.feed(s.readAll());
    while (!reader.next(&payload)) {
        if (deadline.hasExpired() || !s.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
        reader.feed(s.readAll());
    }
    QString why;
    return decodePayload(payload, &why);
}

// A datagram's bytes without the seal as hex; "not sealed: ..." when the
// seal is wrong or old.
QString TestDorvask::unsealed(const QByteArray &d)
{
    QByteArray bytes;
    // A rejected datagram is still returned, in hex with a prefix, so a comparison shows it as a
    // mismatch instead of silently losing it.
    if (m_seal.check(d, &bytes) != StatusDatagram::SealCheck::Accepted)
        return QStringLiteral("not sealed: ") + QString::fromLatin1(d.toHex().toUpper());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The datagrams that arrive for one step, as hex without the seal; waits for
// the expected number and a little longer for any that should not be there.
QStringList TestDorvask::takeDatagrams(int expected)
{
    // Waits up to 3 s for the expected count, draining every pending datagram on each pass, so
    // more than expected can be collected. A final 100 ms wait catches late extras. With expected
    // 0 it only clears leftovers, which is how tests start or end a step clean.
    QStringList got;
    QDeadlineTimer deadline(3000);
    while (got.size() < expected && !deadline.hasExpired()) {
        // Nothing arrived within the remaining time: stop and return what has been collected.
        if (!m_status.hasPendingDatagrams() && !m_status.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_status.hasPendingDatagrams()) {
            // The buffer is sized to the exact pending datagram, so readDatagram neither truncates
            // it nor pads it.
            QByteArray d(int(m_status.pendingDatagramSize()), '\0');
            m_status.readDatagram(d.data(), d.size());
            got << unsealed(d);
        }
    }
    // This extra wait runs even when the count is already met, so a surplus datagram makes the
    // comparison fail.
    if (m_status.waitForReadyRead(100)) {
        while (m_status.hasPendingDatagrams()) {
            QByteArray d(int(m_status.pendingDatagramSize()), '\0');
            m_status.readDatagram(d.data(), d.size());
            got << unsealed(d);
        }
    }
    return got;
}

// OpenCon starts a session on one device, and the door and parameter commands that follow act on
// it until CloseCon. After CloseCon, TestLink reports NotConnected. The door argument picks the
// mode: 1 holds the lock open or closed, 0 returns it to normal, as the status text shows after
// each call.
void TestDorvask::sessionOperations()
{
    auto c = client();
    QCOMPARE(c->DeviceSuspend(), int32_t(Done));
    int32_t type = 1;
    QCOMPARE(c->OpenCon(type, LockEvents, QStringLiteral("192.168.1.102")), int32_t(Done));
    QCOMPARE(type, 1);
    QCOMPARE(c->TestLink(), int32_t(Done));
    QCOMPARE(c->LoadControlsTime(), int32_t(Done));
    int32_t door = 1;
    QCOMPARE(c->RmtOpenDoor(door), int32_t(Done));
    QCOMPARE(door, 1);
    QCOMPARE(c->ExigLongOpenDoor(door), int32_t(Done));
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("mode=held-open")));
    int32_t none = 0;
    QCOMPARE(c->ExigLongOpenDoor(none), int32_t(Done));
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("mode=normal")));
    QCOMPARE(c->ExigLongCloseDoor(QString(), door), int32_t(Done));
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("mode=held-closed")));
    QCOMPARE(c->ExigLongCloseDoor(QString(), none), int32_t(Done));
    int32_t delay = 8, mode = 1, swipes = 20;
    QCOMPARE(c->OpenDoorDelayTime(1, delay), int32_t(Done));
    QCOMPARE(c->DataSaveMode(mode), int32_t(Done));
    QCOMPARE(c->HostilityBrushCard(swipes), int32_t(Done));
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("delay=8 savemode=1 hostility=20")));
    int32_t parameters = 0;
    QCOMPARE(c->InitializeControl(parameters), int32_t(Done));
    // InitializeControl with option 0 puts the parameters back from 8/1/20 to 5/0/10.
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("delay=5 savemode=0 hostility=10")));
    QCOMPARE(c->CloseCon(), int32_t(Done));
    // The session ended with CloseCon, so there is no device to test.
    QCOMPARE(c->TestLink(), int32_t(NotConnected));

    type = 3;
    const QString switch1 = QStringLiteral("0C0D1101");
    QCOMPARE(c->OpenCon(type, switch1, QString()), int32_t(Done));
    int32_t c1 = 1, c2 = 0;
    QCOMPARE(c->RmtOperatorPower(c1, c2), int32_t(Done));
    // Switching power by hand leaves the switch out of automatic control until AutoContol(1).
    QVERIFY(status(*c, switch1).contains(QLatin1String("circuitry1=1 circuitry2=0 auto=0")));
    QCOMPARE(c->AutoContol(1), int32_t(Done));
    QVERIFY(status(*c, switch1).contains(QLatin1String("auto=1")));
    QCOMPARE(c->CloseCon(), int32_t(Done));
    QCOMPARE(c->DeviceResume(), int32_t(Done));
    QCOMPARE(c->StopScanControl(), int32_t(Done));

    QCOMPARE(c->UDPLoadLinkInfo(LockEvents, QString(), QStringLiteral("192.168.2.102"), QStringLiteral("255.255.0.0"),
                                QString()),
             int32_t(Done));
    QVERIFY(status(*c, LockEvents).contains(QLatin1String("ip=192.168.2.102 mask=255.255.0.0")));
    type = 1;
    // The lock now answers only at its new address, so opening it at the old one gets
    // DeviceNoAnswer.
    QCOMPARE(c->OpenCon(type, LockEvents, QStringLiteral("192.168.1.102")), int32_t(DeviceNoAnswer));
    QCOMPARE(c->UDPLoadLinkInfo(LockEvents, QString(), QStringLiteral("192.168.1.102"), QStringLiteral("255.255.255.0"),
                                QString()),
             int32_t(Done));
    // Collects the report from the switch step so that results starts from an empty socket.
    takeDatagrams(1);  // the power switch's report
}

// Each row pairs a step, run on a fresh client, with the result code it must return. Rows that
// change a device put it back inside the step (Online 1, LateConfirm 0, card 11 deleted), so later
// rows and tests find it as before. The same code appears for different causes: 36 for a lock
// opened as a switch, a card user on a switch and a door command on a switch; 5 for a bad
// parameter or address.
void TestDorvask::results_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("expected");
    const QDateTime from = T0.addDays(-1), to = T0.addDays(1);

    QTest::newRow("open a device that is not listed")
        << Step([](RmtClient &c) { return openCon(c, 1, QStringLiteral("0A0B9999"), QString()); }) << 1;
    QTest::newRow("open a lock as a switch")
        << Step([](RmtClient &c) { return openCon(c, 3, LockUsers, QString()); }) << 36;
    QTest::newRow("open a lock at another address")
        << Step([](RmtClient &c) { return openCon(c, 1, LockUsers, QStringLiteral("192.168.1.99")); }) << 2;
    // CommonDoor is taken offline only for this one OpenCon and set back online before the step
    // returns.
    QTest::newRow("lock that does not answer") << Step([](RmtClient &c) {
        c.ConfigureDevice(CommonDoor, QStringLiteral("Online"), 0);
        const int32_t r = openCon(c, 1, CommonDoor, QStringLiteral("192.168.1.201"));
        c.ConfigureDevice(CommonDoor, QStringLiteral("Online"), 1);
        return r;
    }) << 2;
    // The switch is opened while still online, so the failure shows up at the power command and
    // not at OpenCon.
    QTest::newRow("switch offline") << Step([](RmtClient &c) {
        openCon(c, 3, QStringLiteral("0C0D1104"), QString());
        c.ConfigureDevice(QStringLiteral("0C0D1104"), QStringLiteral("Online"), 0);
        int32_t c1 = 1, c2 = 0;
        const int32_t r = c.RmtOperatorPower(c1, c2);
        c.ConfigureDevice(QStringLiteral("0C0D1104"), QStringLiteral("Online"), 1);
        return r;
    }) << 41;
    QTest::newRow("late confirmation") << Step([](RmtClient &c) {
        c.ConfigureDevice(CommonDoor, QStringLiteral("LateConfirm"), 1);
        openCon(c, 1, CommonDoor, QString());
        int32_t door = 1;
        const int32_t r = c.RmtOpenDoor(door);
        c.ConfigureDevice(CommonDoor, QStringLiteral("LateConfirm"), 0);
        return r;
    }) << 37;
    // 0x1000000 is the smallest number that needs seven hex digits; it gets the same code, 21, as
    // card 0.
    QTest::newRow("card number 0") << Step([=](RmtClient &c) { return addUser(c, LockUsers, 0, from, to); }) << 21;
    QTest::newRow("card number of seven hex digits")
        << Step([=](RmtClient &c) { return addUser(c, LockUsers, 0x1000000, from, to); }) << 21;
    // Swapped bounds and a missing end both give 22.
    QTest::newRow("validity ends before it begins")
        << Step([=](RmtClient &c) { return addUser(c, LockUsers, Guest, to, from); }) << 22;
    QTest::newRow("no end date") << Step([=](RmtClient &c) { return addUser(c, LockUsers, Guest, from, {}); }) << 22;
    QTest::newRow("card user on a switch")
        << Step([=](RmtClient &c) { return addUser(c, Switch2, Guest, from, to); }) << 36;
    // With capacity 1, card 11 fills the memory and adding card 12 gets 15; card 11 is deleted
    // again afterwards.
    QTest::newRow("card memory full") << Step([=](RmtClient &c) {
        c.ConfigureDevice(CommonDoor, QStringLiteral("CardCapacity"), 1);
        addUser(c, CommonDoor, 11, from, to);
        const int32_t r = addUser(c, CommonDoor, 12, from, to);
        c.UDPDeleteCardUser(CommonDoor, 11);
        return r;
    }) << 15;
    QTest::newRow("delete a card user the lock does not have")
        << Step([](RmtClient &c) { return c.UDPDeleteCardUser(LockUsers, 777); }) << 20;
    // 26 seconds of door time is refused with 5, the same code as three invalid swipes and option
    // 3 below.
    QTest::newRow("door time 26") << Step([](RmtClient &c) {
        openCon(c, 1, CommonDoor, QString());
        int32_t delay = 26;
        return c.OpenDoorDelayTime(1, delay);
    }) << 5;
    QTest::newRow("invalid swipes 3") << Step([](RmtClient &c) {
        openCon(c, 1, CommonDoor, QString());
        int32_t n = 3;
        return c.HostilityBrushCard(n);
    }) << 5;
    QTest::newRow("initialisation option 3") << Step([](RmtClient &c) {
        openCon(c, 1, CommonDoor, QString());
        int32_t option = 3;
        return c.InitializeControl(option);
    }) << 5;
    // 2 is refused with 40; other tests switch circuits with 0 and 1.
    QTest::newRow("circuit value 2") << Step([](RmtClient &c) {
        openCon(c, 3, QStringLiteral("0C0D1105"), QString());
        int32_t c1 = 2, c2 = 0;
        return c.RmtOperatorPower(c1, c2);
    }) << 40;
    QTest::newRow("door command on a switch") << Step([](RmtClient &c) {
        openCon(c, 3, QStringLiteral("0C0D1105"), QString());
        int32_t door = 1;
        return c.RmtOpenDoor(door);
    }) << 36;
    QTest::newRow("IP with three parts") << Step([](RmtClient &c) {
        return c.UDPLoadLinkInfo(LockUsers, {}, QStringLiteral("192.168.1"), QStringLiteral("255.255.255.0"), {});
    }) << 5;
    QTest::newRow("records of an unlisted lock") << Step([](RmtClient &c) {
        int32_t type = 1, count = 0;
        // Counting records on an unlisted lock fails with 1, the same code as opening it.
        return c.GetControlRecordCount(type, QStringLiteral("0A0B9999"), QString(), count, false);
    }) << 1;
}

// Any status reports the step caused are drained, so they do not reach the datagrams rows.
void TestDorvask::results()
{
    QFETCH(Step, step);
    QFETCH(int, expected);
    auto c = client();
    QCOMPARE(step(*c), int32_t(expected));
    takeDatagrams(0);
}

// A card user opens only while the lock has it and only inside its validity window (one day either
// side of T0). It is refused again after deletion or after initialising the card users.
void TestDorvask::addedCardUserOpensDeletedDoesNot()
{
    auto c = client();
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventCardUnknown));
    QCOMPARE(addUser(*c, LockUsers, Guest, T0.addDays(-1), T0.addDays(1)), int32_t(Done));
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventCardOpened));
    // Outside its validity the same card user is refused.
    QCOMPARE(swipe(*c, LockUsers, Guest, T0.addDays(2)), int32_t(StatusDatagram::EventCardNotValid));
    // The door is bolted from inside: only a card allowed through the deadbolt opens it.
    QCOMPARE(c->ConfigureDevice(LockUsers, QStringLiteral("Deadbolt"), 1), int32_t(Done));
    // With the deadbolt set, even a valid card user is refused.
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventDoorHeldClosed));
    // Adding the same card again with deadbolt 1 is accepted, and the next swipe opens.
    QCOMPARE(addUser(*c, LockUsers, Guest, T0.addDays(-1), T0.addDays(1), 1), int32_t(Done));
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventCardOpened));
    QCOMPARE(c->ConfigureDevice(LockUsers, QStringLiteral("Deadbolt"), 0), int32_t(Done));

    QCOMPARE(c->UDPDeleteCardUser(LockUsers, Guest), int32_t(Done));
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventCardUnknown));

    // Removing all card users by initialisation has the same effect.
    QCOMPARE(addUser(*c, LockUsers, Guest, T0.addDays(-1), T0.addDays(1)), int32_t(Done));
    // Option 2 clears the card users; option 0 (sessionOperations) resets parameters and option 1
    // (recordsComeBackAsTexts) clears records.
    int32_t type = 1, cardUsers = 2;
    QCOMPARE(c->OpenCon(type, LockUsers, QString()), int32_t(Done));
    QCOMPARE(c->InitializeControl(cardUsers), int32_t(Done));
    QCOMPARE(swipe(*c, LockUsers, Guest), int32_t(StatusDatagram::EventCardUnknown));
    // Collects this test's reports so they do not reach the datagrams rows.
    takeDatagrams(8);
}

// Each row's expected strings are the datagrams, seal removed, compared verbatim and in order.
// Swipes carry T0 unless a row gives another time. LockEvents and Switch2 are not reset between
// rows, so each row starts from the state the row before left.
void TestDorvask::datagrams_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("expected");
    const QDateTime from = T0.addDays(-10), to = T0.addDays(10);

    // Lock report: 02, source, kind, MAC, card, event, door number, YY MM DD hh mm ss, 00, door state, 03.
    QTest::newRow("card user opens") << Step([=](RmtClient &c) {
        // The validity runs from ten days before T0 to ten days after it.
        addUser(c, LockEvents, Guest, from, to);
        return swipe(c, LockEvents, Guest);
    }) << QStringList{"0201020A0B1102003C2B1A32011A0C0C0A1E00000103"};
    QTest::newRow("unknown card") << Step([](RmtClient &c) { return swipe(c, LockEvents, Stranger); })
                                  << QStringList{"0201020A0B11020012345630011A0C0C0A1E00000103"};
    QTest::newRow("card user past its end") << Step([=](RmtClient &c) {
        // The validity ends ten days before T0, so the swipe at T0 falls after it.
        addUser(c, LockEvents, Expired, from.addDays(-30), from);
        return swipe(c, LockEvents, Expired);
    }) << QStringList{"0201020A0B11020012D68731011A0C0C0A1E00000103"};
    QTest::newRow("key opening") << Step([](RmtClient &c) { return c.InjectKeyOpen(LockEvents, T0.addSecs(59)); })
                                 << QStringList{"0201020A0B11020000000035011A0C0C0A1E3B000103"};
    QTest::newRow("door opened, card swiped, door closed")
        << Step([=](RmtClient &c) {
               // The door is opened, a card is swiped and the door is closed, giving three reports
               // in that order.
               addUser(c, LockEvents, Guest, from, to);
               c.InjectDoor(LockEvents, true);
               swipe(c, LockEvents, Guest);
               return c.InjectDoor(LockEvents, false);
           })
        << QStringList{"0201010A0B1102000000000000000000000000000303", "0201020A0B1102003C2B1A32011A0C0C0A1E00000303",
                       "0201010A0B1102000000000000000000000000000103"};
    QTest::newRow("held closed refuses a card user") << Step([=](RmtClient &c) {
        addUser(c, LockHeld, Guest, from, to);
        // LockHeld is held closed before the swipe.
        openCon(c, 1, LockHeld, QString());
        int32_t door = 1;
        c.ExigLongCloseDoor(QString(), door);
        return swipe(c, LockHeld, Guest);
    }) << QStringList{"0201020A0B1104003C2B1A34011A0C0C0A1E00000103"};
    QTest::newRow("refused swipes in a row raise the alarm")
        << Step([](RmtClient &c) {
               // With the threshold set to 4, the four refused swipes give four identical reports,
               // followed by a fifth, different one.
               openCon(c, 1, LockAlarm, QString());
               int32_t n = 4;
               c.HostilityBrushCard(n);
               for (int i = 0; i < 4; ++i)
                   swipe(c, LockAlarm, Stranger);
               return int32_t(Done);
           })
        << QStringList{"0201020A0B11050012345630011A0C0C0A1E00000103", "0201020A0B11050012345630011A0C0C0A1E00000103",
                       "0201020A0B11050012345630011A0C0C0A1E00000103", "0201020A0B11050012345630011A0C0C0A1E00000103",
                       "0201020A0B11050012345638011A0C0C0A1E00000103"};

    // Switch report: 02, 02, MAC, card, circuit 1, circuit 2, alarm, status, door contact, 03.
    QTest::newRow("card into the power switch")
        << Step([](RmtClient &c) { return c.InjectSwitchCard(Switch2, Guest, true); })
        << QStringList{"02020C0D1102003C2B1A000000030003"};
    QTest::newRow("power on by hand") << Step([](RmtClient &c) {
        // Switch2 still has the card from the row before.
        openCon(c, 3, Switch2, QString());
        int32_t c1 = 1, c2 = 0;
        return c.RmtOperatorPower(c1, c2);
    }) << QStringList{"02020C0D1102003C2B1A010000030003"};
    QTest::newRow("card out under automatic control") << Step([](RmtClient &c) {
        openCon(c, 3, Switch2, QString());
        c.AutoContol(1);
        return c.InjectSwitchCard(Switch2, 0, false);
    }) << QStringList{"02020C0D110200000000000000020003"};
    QTest::newRow("switch door contact") << Step([](RmtClient &c) { return c.InjectDoor(Switch2, true); })
                                         << QStringList{"02020C0D110200000000000000020103"};
    QTest::newRow("switch goes offline") << Step([](RmtClient &c) {
        // Taking the switch offline sends a report by itself; Switch3 is left offline.
        return c.ConfigureDevice(Switch3, QStringLiteral("Online"), 0);
    }) << QStringList{"02020C0D110300000000000000010003"};
}

// Leftover datagrams are drained first, so only the step's own reports are compared. The >= 0
// check fails the row when swipe returns a negated error code.
void TestDorvask::datagrams()
{
    QFETCH(Step, step);
    QFETCH(QStringList, expected);
    auto c = client();
    takeDatagrams(0);
    QVERIFY(step(*c) >= 0);
    QCOMPARE(takeDatagrams(int(expected.size())), expected);
}

void TestDorvask::recordsComeBackAsTexts()
{
    // Two events on LockRecords (an unknown card and a key opening) leave two records in the lock.
    auto c = client();
    QCOMPARE(swipe(*c, LockRecords, Guest), int32_t(StatusDatagram::EventCardUnknown));
    QCOMPARE(c->InjectKeyOpen(LockRecords, T0.addSecs(5)), int32_t(Done));
    takeDatagrams(2);

    int32_t type = 1, count = -1;
    QString record;
    // Records are handed out only after they have been counted, so reading first gets NoRecords.
    QCOMPARE(c->GetRecords(type, LockRecords, QString(), record), int32_t(NoRecords));
    // This call passes the lock's address; the later calls pass an empty string.
    QCOMPARE(c->GetControlRecordCount(type, LockRecords, QStringLiteral("192.168.1.103"), count, false), int32_t(Done));
    QCOMPARE(count, 2);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(c->GetRecords(type, LockRecords, QString(), record), int32_t(Done));
        // Each record is a fixed-length text that parseControlRecord accepts.
        QCOMPARE(record.size(), ControlRecordLength);
        QVERIFY(parseControlRecord(record));
        texts << record;
    }
    QCOMPARE(texts, (QStringList{"30003C2B1A0001261212103000"
                                 "0000000000",
                                 "35000000000001261212103005"
                                 "0000000000"}));
    // Once the counted records have been read, there are none left to hand out.
    QCOMPARE(c->GetRecords(type, LockRecords, QString(), record), int32_t(NoRecords));

    // Handed over is not collected: a connection that ends without CloseCon
    // (the workstation died before storing them) leaves them to the next one.
    {
        // This client goes out of scope without CloseCon, so the records it read are not
        // confirmed.
        auto lost = client();
        QCOMPARE(lost->GetControlRecordCount(type, LockRecords, QString(), count, false), int32_t(Done));
        QCOMPARE(count, 2);
        QCOMPARE(lost->GetRecords(type, LockRecords, QString(), record), int32_t(Done));
    }
    QCOMPARE(c->GetControlRecordCount(type, LockRecords, QString(), count, false), int32_t(Done));
    QCOMPARE(count, 2);
    for (int i = 0; i < count; ++i)
        QCOMPARE(c->GetRecords(type, LockRecords, QString(), record), int32_t(Done));
    // CloseCon confirms them: collected records are not counted again unless
    // the old ones are asked for.
    QCOMPARE(c->CloseCon(), int32_t(Done));
    QCOMPARE(c->GetControlRecordCount(type, LockRecords, QString(), count, false), int32_t(Done));
    QCOMPARE(count, 0);
    // Asking for old records counts the confirmed ones again.
    QCOMPARE(c->GetControlRecordCount(type, LockRecords, QString(), count, true), int32_t(Done));
    QCOMPARE(count, 2);

    // Initialising the records empties the lock's memory.
    int32_t records = 1;
    // Option 1 clears the records; the count with old ones included drops to 0.
    QCOMPARE(c->OpenCon(type, LockRecords, QString()), int32_t(Done));
    QCOMPARE(c->InitializeControl(records), int32_t(Done));
    QCOMPARE(c->GetControlRecordCount(type, LockRecords, QString(), count, true), int32_t(Done));
    QCOMPARE(count, 0);
}

void TestDorvask::clientWithoutTokenIsRefused()
{
    // A wrong token surfaces as an RmtError of kind Refused carrying NotAuthenticated, thrown by
    // the first call.
    RmtClient wrong(Host, m_port, QStringLiteral("not-the-token"));
    try {
        int32_t door = 1;
        wrong.RmtOpenDoor(door);
        QFAIL("a wrong token was accepted");
    } catch (const RmtError &e) {
        QCOMPARE(e.kind(), RmtError::Refused);
        QCOMPARE(e.code(), int32_t(NotAuthenticated));
    }

    // A request without any token is answered 61 and the connection dropped.
    auto s = raw(false);
    QVERIFY(s);
    s->write(encodeFrame(Request{QStringLiteral("RmtOpenDoor"), {int32_t(1)}}));
    const auto m = readMessage(*s);
    QVERIFY(m && std::holds_alternative<ErrorAnswer>(*m));
    QCOMPARE(std::get<ErrorAnswer>(*m).code, int32_t(NotAuthenticated));
    // The socket may already have been closed by the time of the check, or it closes within 3 s.
    QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(3000));
}

void TestDorvask::badFramesAreAnsweredOthersServed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("dropped");
    // Builds a frame by hand: a 4-byte big-endian length, then the payload. This lets a row send a
    // payload that encodeFrame would not produce.
    const auto frame = [](const QByteArray &payload) {
        QByteArray f(4, '\0');
        qToBigEndian(quint32(payload.size()), f.data());
        return f + payload;
    };
    // Whole frames with bad content are answered and the connection stays open; the last two rows
    // have a length the server does not read past, so it answers and closes the connection.
    QTest::newRow("garbage payload") << frame("garbage") << 60 << false;
    QTest::newRow("answer instead of request") << encodeFrame(Answer{0, {}}) << 60 << false;
    QTest::newRow("unknown operation") << encodeFrame(Request{QStringLiteral("FormatDisk"), {}}) << 62 << false;
    QTest::newRow("too few arguments") << encodeFrame(Request{QStringLiteral("RmtOpenDoor"), {}}) << 60 << false;
    // The card number goes as text where a number is expected.
    QTest::newRow("text where a number belongs")
        << encodeFrame(Request{QStringLiteral("UDPDeleteCardUser"), {LockUsers, QStringLiteral("3943194")}}) << 60
        << false;
    QTest::newRow("length of four gigabytes") << QByteArray::fromHex("FFFFFFF0") + QByteArray(64, 'x') << 60 << true;
    QTest::newRow("empty frame") << QByteArray::fromHex("00000000") << 60 << true;
}

// A bystander opens a session first, so the test can show that the server keeps serving it while
// another connection sends a bad frame. On a surviving connection, TestLink gets NotConnected
// because that socket never opened a device. The bystander's Done and the still-running process
// show that the server came through.
void TestDorvask::badFramesAreAnsweredOthersServed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(bool, dropped);
    auto bystander = client();
    int32_t type = 1;
    QCOMPARE(bystander->OpenCon(type, CommonDoor, QString()), int32_t(Done));

    auto s = raw(true);
    QVERIFY(s);
    s->write(bytes);
    const auto m = readMessage(*s);
    QVERIFY(m && std::holds_alternative<ErrorAnswer>(*m));
    QCOMPARE(std::get<ErrorAnswer>(*m).code, int32_t(code));
    if (dropped) {
        QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(3000));
    } else {
        // The same connection carries on with the next request.
        s->write(encodeFrame(Request{QStringLiteral("TestLink"), {}}));
        const auto next = readMessage(*s);
        QVERIFY(next && std::holds_alternative<Answer>(*next));
        QCOMPARE(std::get<Answer>(*next).result, int32_t(NotConnected));
    }
    QCOMPARE(bystander->TestLink(), int32_t(Done));
    QCOMPARE(m_server.state(), QProcess::Running);
}

void TestDorvask::vanishedClientLeavesOthersServed()
{
    // The bystander connects before the other client vanishes.
    auto bystander = client();
    bystander->open();
    {
        auto s = raw(true);
        QVERIFY(s);
        const QByteArray frame = encodeFrame(Request{QStringLiteral("UDPDeleteCardUser"), {LockUsers, int32_t(1)}});
        // Half a frame is sent, then the socket is aborted, leaving the server holding an
        // incomplete frame.
        s->write(frame.left(frame.size() / 2));
        s->waitForBytesWritten(1000);
        s->abort();
    }
    // A newcomer is served as well as the client that was already there.
    auto newcomer = client();
    // NotConnected shows the newcomer was answered; it opened no device.
    QCOMPARE(newcomer->TestLink(), int32_t(NotConnected));
    QCOMPARE(bystander->UDPDeleteCardUser(LockUsers, 1), int32_t(CardUserNotFound));
    QCOMPARE(m_server.state(), QProcess::Running);
}

void TestDorvask::sessionsAreKeptPerConnection()
{
    auto a = client();
    auto b = client();
    // Connection a opens a lock and connection b a switch.
    int32_t lock = 1, sw = 3;
    QCOMPARE(a->OpenCon(lock, CommonDoor, QString()), int32_t(Done));
    QCOMPARE(b->OpenCon(sw, QStringLiteral("0C0D1101"), QString()), int32_t(Done));
    int32_t door = 1;
    // Each connection works on the device it opened, however the calls interleave.
    QCOMPARE(a->RmtOpenDoor(door), int32_t(Done));
    // b's session is on the switch, so a door command gets WrongDeviceType while a's identical
    // call succeeded.
    QCOMPARE(b->RmtOpenDoor(door), int32_t(WrongDeviceType));
    // Closing b's session leaves a's session open.
    QCOMPARE(b->CloseCon(), int32_t(Done));
    QCOMPARE(a->TestLink(), int32_t(Done));
    QCOMPARE(b->TestLink(), int32_t(NotConnected));
}

void TestDorvask::deviceListIsRebuiltAndSaved()
{
    auto c = client();
    // A card user is added before the list is cleared, to show it survives the rebuild.
    QCOMPARE(addUser(*c, CommonDoor, Guest, T0.addDays(-1), T0.addDays(1)), int32_t(Done));

    QCOMPARE(c->ClearDeviceList(), int32_t(Done));
    int32_t type = 1;
    // After ClearDeviceList even CommonDoor cannot be opened until it is added again.
    QCOMPARE(c->OpenCon(type, CommonDoor, QString()), int32_t(DeviceNotInList));
    QCOMPARE(c->AddDeviceToList(QStringLiteral("192.168.1.201"), CommonDoor, 1), int32_t(Done));
    QCOMPARE(c->AddDeviceToList(QString(), QStringLiteral("0A0B2101"), 4), int32_t(Done));
    QCOMPARE(c->AddDeviceToList(QString(), QStringLiteral("0C0D2101"), 3), int32_t(Done));
    // A MAC of six characters and type 7 are refused with InvalidArgument and are not saved, so
    // Count is 3.
    QCOMPARE(c->AddDeviceToList(QStringLiteral("192.168.1.9"), QStringLiteral("0A0B21"), 1), int32_t(InvalidArgument));
    QCOMPARE(c->AddDeviceToList(QString(), QStringLiteral("0A0B2102"), 7), int32_t(InvalidArgument));
    // Devices are saved as Device1..Device3 in the order they were added; the IP is kept where one
    // was given.
    QCOMPARE(c->SaveDeviceList(), int32_t(Done));

    const IniFile saved(m_home->file(QStringLiteral("DeviceList.ini")));
    QCOMPARE(saved.readInteger(QStringLiteral("Devices"), QStringLiteral("Count")), 3);
    QCOMPARE(saved.readString(QStringLiteral("Device1"), QStringLiteral("MAC")), CommonDoor);
    QCOMPARE(saved.readString(QStringLiteral("Device1"), QStringLiteral("IP")), QStringLiteral("192.168.1.201"));
    QCOMPARE(saved.readInteger(QStringLiteral("Device2"), QStringLiteral("Type")), 4);
    QCOMPARE(saved.readInteger(QStringLiteral("Device3"), QStringLiteral("Type")), 3);

    // The lock kept its card users through the rebuild, as a real one would.
    QCOMPARE(swipe(*c, CommonDoor, Guest), int32_t(StatusDatagram::EventCardOpened));
    // LockUsers was not added back, so a swipe on it fails.
    QCOMPARE(swipe(*c, LockUsers, Guest), -int32_t(DeviceNotInList));
    // A lock behind a controller is opened with lock type 2 and cannot be held closed.
    type = 2;
    QCOMPARE(c->OpenCon(type, QStringLiteral("0A0B2101"), QString()), int32_t(Done));
    int32_t door = 1;
    QCOMPARE(c->ExigLongCloseDoor(QString(), door), int32_t(DoorModeNotSupported));
    // Collects the report from the CommonDoor swipe.
    takeDatagrams(1);
}

// Gives CommonDoor a door time and a record, stops the server normally and starts it again on the
// same home. After the restart only the three saved devices are listed, and CommonDoor still has
// its card user, its delay and its records.
void TestDorvask::devicesKeepTheirMemoryThroughARestart()
{
    {
        auto c = client();
        int32_t type = 1, delay = 12;
        QCOMPARE(c->OpenCon(type, CommonDoor, QString()), int32_t(Done));
        QCOMPARE(c->OpenDoorDelayTime(1, delay), int32_t(Done));
        QCOMPARE(swipe(*c, CommonDoor, Stranger, T0.addSecs(1)), int32_t(StatusDatagram::EventCardUnknown));
        takeDatagrams(1);
    }
    // The server must exit normally with code 0 when it is asked to terminate.
    m_server.terminate();
    QVERIFY(m_server.waitForFinished(5000));
    QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server.exitCode(), 0);
    // startServer reads the new port into m_port; the status socket and home stay the same.
    startServer();

    auto c = client();
    // The saved device list came back, and with it the door's card user, setting and record.
    QCOMPARE(swipe(*c, LockUsers, Guest), -int32_t(DeviceNotInList));
    QCOMPARE(swipe(*c, CommonDoor, Guest, T0.addSecs(2)), int32_t(StatusDatagram::EventCardOpened));
    QVERIFY(status(*c, CommonDoor).contains(QLatin1String("delay=12")));
    int32_t type = 1, count = 0;
    QString record;
    QCOMPARE(c->GetControlRecordCount(type, CommonDoor, QString(), count, false), int32_t(Done));
    // Earlier tests' records on CommonDoor may still be there, so at least the two from this test
    // are expected.
    QVERIFY(count >= 2);
    for (int i = 0; i < count; ++i)
        QCOMPARE(c->GetRecords(type, CommonDoor, QString(), record), int32_t(Done));
    // The last record read comes from the swipe just made after the restart.
    QCOMPARE(record, QStringLiteral("32003C2B1A0401261212103002"
                                    "0000000000"));
    takeDatagrams(1);
}

// A second server on the same home and the already taken port must fail to start, exit non-zero
// and say so on standard error, while the first server keeps running.
void TestDorvask::secondServerOnThePortExits()
{
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKDESK_HOME"), m_home->path());
    second.setProcessEnvironment(env);
    // No --status-port is passed; the server is expected to stop at the port conflict.
    second.start(m_server.program(), {QStringLiteral("--port"), QString::number(m_port)});
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(second.exitCode() != 0);
    QVERIFY2(second.readAllStandardError().contains("already in use"), "no word about the busy port");
    QCOMPARE(m_server.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDorvask)
#include "tst_dorvask.moc"
