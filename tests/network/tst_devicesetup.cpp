// Common doors, the IP assignment of rooms and doors, and the device list
// handed to the device server, against a real dorvask on both engines: what
// the locks and the server's list become, which rows get which Flag, and
// what is refused before anything is sent.

#include "DorvaskProcess.h"
#include "cards/CardTestDb.h"
#include "cards/ui/CommonDoor_Unit.h"
#include "core/Prompt.h"
#include "gui/FormLanguage.h"
#include "masterdata/ui/RoomInfo_Unit.h"
#include "network/DeviceSetup.h"
#include "network/DeviceSetupMessages.h"
#include "network/RmtClient.h"
#include "network/ui/unt_ipinfo.h"
#include "network/ui/unt_readcontroldata.h"
#include "support/CtlRun.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Drives the device setup code against a dorvask server started by DorvaskProcess on a local port.
// Each test builds a card database, adds rooms and common doors, and then calls the setup
// functions, the windows or the lockdeskctl tool. It checks three things: the database rows and
// their Flag, what the server then reports through RmtClient, and which messages reach the
// scripted prompt. The helpers below open short-lived RmtClient connections to ask the server
// about a lock. Tests that install global hooks (control instance, prompt, result viewer, program
// end) reset them before they return.
const QString Mask = QStringLiteral("255.255.255.0");
// The demo hotel's common door lock in dorvask's device list.
const QString DoorMac = QStringLiteral("0A0B0001");
const QString DoorIp = QStringLiteral("192.168.1.201");

// Builds a test lock MAC by appending the room number in decimal to "0A0B", so room 1101 gives
// "0A0B1101", eight characters for four-digit rooms.
QString macOf(int room)
{
    return QStringLiteral("0A0B%1").arg(room);
}

}  // namespace

// Each private slot is a QTest case; a slot named with _data fills the rows its partner runs over.
// The four cases that build their database with CARD_TEST_DB take their rows from engines(); the
// rest open an SQLite CardTestDb themselves.
class TestDeviceSetup : public QObject
{
    Q_OBJECT

private slots:
    void doorInputIsCheckedBeforeAnythingIsStored_data();
    void doorInputIsCheckedBeforeAnythingIsStored();
    void doorsAreKeptWithoutTouchingTheSharedChoice_data() { engines(); }
    void doorsAreKeptWithoutTouchingTheSharedChoice();
    void sharedAddressesAcrossRoomsAndDoors_data();
    void sharedAddressesAcrossRoomsAndDoors();
    void doorSettingsReachItsLockAndMarkItsOwnRow_data() { engines(); }
    void doorSettingsReachItsLockAndMarkItsOwnRow();
    void ipAssignmentFlagsEachLock_data() { engines(); }
    void ipAssignmentFlagsEachLock();
    void uploadChecksEveryRowFirst_data() { engines(); }
    void uploadChecksEveryRowFirst();
    void doorWindowKeepsAndSetsUpDoors();
    void collectionWindowTicksThePickedRooms();
    void roomDialogAssignsAndUploads();
    void lockdeskctlCommands();

private:
    // Saves screenshots of a window only when LOCKDESK_SHOTS names a directory.
    static void shot(QWidget &w, const QString &name);
    static void engines();
    // Returns a started operation thread aimed at the local server; the caller owns it.
    std::unique_ptr<TOperateControl> control(quint16 port);
    // Asks the server to open a connection to a lock by MAC and IP; tests read 0 as the server
    // taking that lock at that address.
    int openCon(quint16 port, const QString &mac, const QString &ip);
    QString status(quint16 port, const QString &mac);
    int addDoor(CardTestDb &db, const QString &title, int lockType, const QString &ip = {}, const QString &mac = {});
};

// Adds an int column "engine" and one row per entry of cardTestEngines(), named by the pair's
// second member and holding its first.
void TestDeviceSetup::engines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

std::unique_ptr<TOperateControl> TestDeviceSetup::control(quint16 port)
{
    TOperateSettings s;
    s.ServerAddress = QStringLiteral("127.0.0.1");
    s.ServerPort = port;
    s.Token = DorvaskProcess::Token;
    s.Database = dm().Config();
    s.CallTimeoutMs = 2000;
    auto c = std::make_unique<TOperateControl>(s);
    c->start();
    return c;
}

int TestDeviceSetup::openCon(quint16 port, const QString &mac, const QString &ip)
{
    // A fresh client per probe, closed right away, so probes share no connection state with the
    // code under test.
    RmtClient c(QStringLiteral("127.0.0.1"), port, DorvaskProcess::Token);
    int32_t type = 1;
    const int r = c.OpenCon(type, mac, ip);
    c.CloseCon();
    return r;
}

QString TestDeviceSetup::status(quint16 port, const QString &mac)
{
    RmtClient c(QStringLiteral("127.0.0.1"), port, DorvaskProcess::Token);
    QString s;
    // An empty string stands for a failed status call, so a contains() check on it simply fails.
    return c.DeviceStatus(mac, s) == 0 ? s : QString();
}

// Saves a door through SaveCommonDoor as a new record (true), with the fixed mask, a delay of 5
// and 10 invalid swipes, both within the bounds the first test probes. A refused save prints the
// prompt texts as a warning and returns whatever ID the record holds, which callers check to be
// positive.
int TestDeviceSetup::addDoor(CardTestDb &db, const QString &title, int lockType, const QString &ip, const QString &mac)
{
    ScriptedPrompt prompt;
    TCommonDoorRecord d;
    d.Title = title;
    ApplyCommonDoorLockType(d, lockType);
    d.IpAddress = ip;
    d.Mac = mac;
    d.SubnetMask = Mask;
    d.DoorDelayTime = 5;
    d.HostilityBrushCard = 10;
    if (!SaveCommonDoor(db.db(), d, true, prompt))
        qWarning() << prompt.shownTexts();
    return d.ID;
}

// Each row breaks one field while the others stay valid and names the message expected; 0 means
// the save must pass. A MAC of one blank counts as empty. "edges pass" holds the limits that are
// accepted: a last IP part of 255, a delay of 25 and 200 swipes, against the refused 0, 26, 3 and
// 201.
void TestDeviceSetup::doorInputIsCheckedBeforeAnythingIsStored_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("swipes");
    QTest::addColumn<int>("message");
    QTest::newRow("no IP") << "" << DoorMac << 5 << 10 << MsgIpEmpty;
    QTest::newRow("no MAC") << DoorIp << " " << 5 << 10 << MsgMacEmpty;
    QTest::newRow("three parts") << "192.168.1" << DoorMac << 5 << 10 << MsgIpInvalid;
    QTest::newRow("part of 256") << "192.168.1.256" << DoorMac << 5 << 10 << MsgIpInvalid;
    QTest::newRow("letters") << "192.168.1.2a" << DoorMac << 5 << 10 << MsgIpInvalid;
    QTest::newRow("door time 0") << DoorIp << DoorMac << 0 << 10 << MsgDoorTimeOutOfRange;
    QTest::newRow("door time 26") << DoorIp << DoorMac << 26 << 10 << MsgDoorTimeOutOfRange;
    QTest::newRow("swipes 3") << DoorIp << DoorMac << 5 << 3 << MsgInvalidSwipesOutOfRange;
    QTest::newRow("swipes 201") << DoorIp << DoorMac << 5 << 201 << MsgInvalidSwipesOutOfRange;
    QTest::newRow("edges pass") << "0.0.0.255" << DoorMac << 25 << 200 << 0;
}

void TestDeviceSetup::doorInputIsCheckedBeforeAnythingIsStored()
{
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(int, delay);
    QFETCH(int, swipes);
    QFETCH(int, message);
    // A fresh SQLite database per row; the commondoor table is emptied so the count below measures
    // only this save.
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.exec(QStringLiteral("delete from commondoor"));
    TCommonDoorRecord d;
    d.Title = QStringLiteral("Lobby");
    d.LockType = 1;
    d.IpAddress = ip;
    d.Mac = mac;
    d.DoorDelayTime = delay;
    d.HostilityBrushCard = swipes;
    ScriptedPrompt prompt;
    // The save returns true only for the passing row, and stores a row only then.
    QCOMPARE(SaveCommonDoor(db.db(), d, true, prompt), message == 0);
    QCOMPARE(db.value(QStringLiteral("select count(*) from commondoor")).toInt(), message == 0 ? 1 : 0);
    // A refusal shows exactly one prompt text, the row's message; a passing save shows none.
    QCOMPARE(prompt.shownTexts(), message ? QStringList{Language().Msg(message)} : QStringList{});
    // The same checks guard the commands: a thread that is not running
    // would answer TimedOut, not the 0 of a refusal.
    if (message) {
        TOperateControl idle(TOperateSettings{});
        QCOMPARE(SetCommonDoorParams(db.db(), d, prompt, idle), 0);
    }
}

// Keeps the shared enabled column out of edits: the column set directly here must survive
// SaveCommonDoor.
void TestDeviceSetup::doorsAreKeptWithoutTouchingTheSharedChoice()
{
    CARD_TEST_DB(db);
    db.exec(QStringLiteral("delete from commondoor"));
    // The MAC is typed in lower case with a blank; the check below shows it stored as "0A0B0001".
    const int lobby = addDoor(db, QStringLiteral("Lobby"), 1, DoorIp, QStringLiteral("0a0b 0001"));
    const int lift = addDoor(db, QStringLiteral("Lift"), 0);
    QVERIFY(lobby > 0 && lift > lobby);
    QCOMPARE(db.value(QStringLiteral("select mac from commondoor where ID = ?"), {lobby}).toString(), DoorMac);
    db.exec(QStringLiteral("update commondoor set enabled = ? where ID = ?"), {true, lift});

    QVector<TCommonDoorRecord> doors;
    QVERIFY(LoadCommonDoors(db.db(), &doors));
    QCOMPARE(doors.size(), 2);
    // Index 1 is taken as the lift, the door saved second with the larger ID.
    TCommonDoorRecord d = doors.at(1);
    d.Title = QStringLiteral("Lift hall");
    d.LockType = 0;
    d.IpAddress = QStringLiteral("10.1.1.1");  // lock type 0 keeps no address
    ScriptedPrompt prompt;
    // false saves over the loaded record instead of adding one; the lock type 0 rule then drops
    // the IP typed above.
    QVERIFY(SaveCommonDoor(db.db(), d, false, prompt));
    QVERIFY(LoadCommonDoors(db.db(), &doors));
    QCOMPARE(doors.at(1).Title, QStringLiteral("Lift hall"));
    QVERIFY(doors.at(1).IpAddress.isEmpty());
    QVERIFY(db.value(QStringLiteral("select enabled from commondoor where ID = ?"), {lift}).toBool());

    // Deleting asks first: a No answer keeps the row and returns false, and a Yes removes it,
    // leaving only the lift.
    prompt.setNextAnswer(Prompt::No);
    QVERIFY(!DeleteCommonDoor(db.db(), lobby, prompt));
    prompt.setNextAnswer(Prompt::Yes);
    QVERIFY(DeleteCommonDoor(db.db(), lobby, prompt));
    QCOMPARE(db.value(QStringLiteral("select count(*) from commondoor")).toInt(), 1);
}

void TestDeviceSetup::sharedAddressesAcrossRoomsAndDoors_data()
{
    QTest::addColumn<QString>("doorIp");
    QTest::addColumn<QString>("doorMac");
    QTest::addColumn<int>("message");
    QTest::newRow("own addresses") << DoorIp << DoorMac << 0;
    QTest::newRow("IP of a room") << "10.0.0.101" << DoorMac << MsgSharedIp;
    QTest::newRow("MAC of a room, case and blanks") << DoorIp << " 0a0b 1101" << MsgSharedMac;
}

void TestDeviceSetup::sharedAddressesAcrossRoomsAndDoors()
{
    QFETCH(QString, doorIp);
    QFETCH(QString, doorMac);
    QFETCH(int, message);
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.exec(QStringLiteral("delete from commondoor"));
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101));  // 10.0.0.101
    // The door goes in by raw SQL, past the checks of SaveCommonDoor, so the clash exists only in
    // the stored data.
    db.exec(QStringLiteral("insert into commondoor (cd_title, locktype, ipaddress, mac) values ('Lobby', 1, ?, ?)"),
            {doorIp, doorMac});
    QString error;
    // Returns the message number of the clash found, or 0; the error string stays empty while the
    // query itself succeeds.
    QCOMPARE(SharedDeviceAddressMessage(db.db(), &error), message);
    QVERIFY(error.isEmpty());
    if (!message)
        return;
    ScriptedPrompt prompt;
    TOperateControl idle(TOperateSettings{});
    QVector<TIpResult> rows;
    // With a clash, assignment refuses before any call: it returns 0 against an idle control that
    // was never started, shows the clash message and leaves the room's Flag at 0.
    QCOMPARE(AssignIpAddresses(db.db(), TIpTarget::Rooms, prompt, idle, &rows), 0);
    QCOMPARE(prompt.shownTexts(), QStringList{Language().Msg(message)});
    QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = 1101")).toInt(), 0);
}

// Sends door settings to the lock and checks how the result is marked: Flag 1 on the door's own
// row after success, 2 after failure.
void TestDeviceSetup::doorSettingsReachItsLockAndMarkItsOwnRow()
{
    CARD_TEST_DB(db);
    db.exec(QStringLiteral("delete from commondoor"));
    DorvaskProcess server;
    QVERIFY(server.start());
    const int door = addDoor(db, QStringLiteral("Lobby"), 1, DoorIp, DoorMac);
    // A room whose number is the door's ID must never get the door's mark.
    db.addRoom(door, 1, 1, 1, 1, macOf(1102));
    auto c = control(server.port());
    ScriptedPrompt prompt;
    QVector<TCommonDoorRecord> doors;
    QVERIFY(LoadCommonDoors(db.db(), &doors));
    TCommonDoorRecord d = doors.first();
    // TestCommonDoorLink and SetCommonDoorParams return 1 when the lock answers; NoTimeout is
    // passed so a slow server cannot fail the test.
    QCOMPARE(TestCommonDoorLink(d, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    d.DoorDelayTime = 9;
    d.HostilityBrushCard = 40;
    QCOMPARE(SetCommonDoorParams(db.db(), d, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    const QString s = status(server.port(), DoorMac);
    // The server's status text for the lock must carry both new values, delay 9 and 40 swipes.
    QVERIFY2(s.contains(QStringLiteral("delay=9")) && s.contains(QStringLiteral("hostility=40")), qPrintable(s));
    QCOMPARE(db.value(QStringLiteral("select Flag from commondoor where ID = ?"), {door}).toInt(), 1);

    {
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        // Setting the lock's Online to 0 on the server makes the next params call fail.
        QCOMPARE(rc.ConfigureDevice(DoorMac, QStringLiteral("Online"), 0), 0);
    }
    // The failed call returns 0 and marks the door with Flag 2, while the room numbered like the
    // door keeps 0. No prompt text appears, so failure is reported only through the return value
    // and the Flag.
    QCOMPARE(SetCommonDoorParams(db.db(), d, prompt, *c, {}, TOperateControl::NoTimeout), 0);
    QCOMPARE(db.value(QStringLiteral("select Flag from commondoor where ID = ?"), {door}).toInt(), 2);
    QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = ?"), {door}).toInt(), 0);
    QVERIFY(prompt.shownTexts().isEmpty());
}

// Assigns IPs to every room lock and then to the doors, marking each row by its own result. Room
// 1102 is made offline, so its row is the only failure.
void TestDeviceSetup::ipAssignmentFlagsEachLock()
{
    CARD_TEST_DB(db);
    db.exec(QStringLiteral("delete from commondoor"));
    DorvaskProcess server;
    QVERIFY(server.start());
    for (int room : {1101, 1102, 1103}) {
        db.addRoom(room, 1, 1, 1, 1, macOf(room));
        db.exec(QStringLiteral("update roominfo set SubnetMask = ? where Room = ?"), {Mask, room});
    }
    // The MAC as an operator might have typed it: found all the same.
    db.exec(QStringLiteral("update roominfo set mac = '0a0b1103 ' where Room = 1103"));
    addDoor(db, QStringLiteral("Lobby"), 1, DoorIp, DoorMac);
    {
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        QCOMPARE(rc.ConfigureDevice(macOf(1102), QStringLiteral("Online"), 0), 0);
    }
    auto c = control(server.port());
    RmtClient rmt(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
    ScriptedPrompt prompt;
    QVector<TIpResult> rows;
    // The call still returns 1 with one failed lock; per-room results come back in room order,
    // 1101, 1102, 1103.
    QCOMPARE(AssignIpAddresses(db.db(), TIpTarget::Rooms, prompt, *c, &rows, &rmt), 1);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).YesOrNo, true);
    QCOMPARE(rows.at(1).YesOrNo, false);
    QCOMPARE(rows.at(2).YesOrNo, true);
    // A failed row's text is the MsgIpFailed message.
    QCOMPARE(IpResultText(rows.at(1)), Language().Msg(MsgIpFailed));
    for (int room : {1101, 1102, 1103})
        QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = ?"), {room}).toInt(),
                 room == 1102 ? 2 : 1);
    // The lock answers at its new address now.
    QCOMPARE(openCon(server.port(), macOf(1101), QStringLiteral("10.0.0.101")), 0);
    // Assigning rooms leaves the door's Flag at 0.
    QCOMPARE(db.value(QStringLiteral("select Flag from commondoor")).toInt(), 0);

    // The same rows vector is refilled, not appended to: after three room rows it holds only the
    // door's one row.
    QCOMPARE(AssignIpAddresses(db.db(), TIpTarget::CommonDoors, prompt, *c, &rows, &rmt), 1);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().YesOrNo);
    QCOMPARE(db.value(QStringLiteral("select Flag from commondoor")).toInt(), 1);
    QVERIFY(prompt.shownTexts().isEmpty());
}

// The upload checks every row before sending anything. Room 1103's six-digit MAC makes the first
// upload refuse as a whole.
void TestDeviceSetup::uploadChecksEveryRowFirst()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    QVERIFY(server.start());
    // Room 1101 gets a second MAC as the last argument of addRoom; the count of five sent devices
    // below includes one switch.
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101), QStringLiteral("0C0D1101"));
    db.addRoom(1102, 1, 1, 1, 2, macOf(1102));
    db.exec(QStringLiteral("update roominfo set ipadder = '' where Room = 1102"));
    db.addRoom(1103, 1, 1, 1, 1, QStringLiteral("0A0B11"));  // a MAC of six digits
    addDoor(db, QStringLiteral("Lobby"), 1, DoorIp, DoorMac);
    const QString listFile = ProgramPaths::path(QStringLiteral("DeviceList.ini"));
    QVERIFY(!QFileInfo::exists(listFile));

    RmtClient rmt(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
    // Returns not Done and one bad-row text per refused row. The text nests the room label,
    // formatted with 1103, inside the bad MAC message.
    TUploadResult r = UploadDeviceList(db.db(), rmt, true, true);
    QVERIFY(!r.Done);
    QCOMPARE(r.BadRows, QStringList{TxLanguage::FormatMessage(
                            Language().Msg(MsgUploadBadMac),
                            TxLanguage::FormatMessage(Language().Msg(MsgDeviceRoom), QStringLiteral("1103")))});
    // Nothing changed on the server: a demo lock this station does not have
    // is still listed, and no list was saved.
    QCOMPARE(openCon(server.port(), macOf(1105), QStringLiteral("192.168.1.105")), 0);
    QVERIFY(!QFileInfo::exists(listFile));

    db.exec(QStringLiteral("update roominfo set mac = ? where Room = 1103"), {macOf(1103)});
    r = UploadDeviceList(db.db(), rmt, true, true);
    QVERIFY2(r.Done, qPrintable(r.Error + r.Refused.join(QLatin1Char(';'))));
    QCOMPARE(r.Sent, 5);  // three locks, the door, one switch
    QCOMPARE(openCon(server.port(), macOf(1105), QStringLiteral("192.168.1.105")), 1);
    QCOMPARE(openCon(server.port(), macOf(1101), QStringLiteral("10.0.0.101")), 0);
    QVERIFY(QFileInfo::exists(listFile));
    const IniFile list(listFile);
    QCOMPARE(list.readInteger(QStringLiteral("Devices"), QStringLiteral("Count"), 0), 5);

    // Through the prompt: message 28 when done.
    ScriptedPrompt prompt;
    // UploadDevices reads the global LockSystemInfo, so its network lock and switch settings are
    // set before the call.
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 0;
    QVERIFY(UploadDevices(db.db(), rmt, prompt));
    QCOMPARE(prompt.shownTexts(), QStringList{Language().Msg(MsgDeviceListUploaded)});
}

// Grabs the window once with language ID 1033 ("en") and once with 2052 ("zh"). Before each grab
// it reapplies the form's texts and widens table columns to the new texts. Each image is saved as
// h16-<name>-<abr>.png in the directory. Afterwards it switches back to 1033 so later checks
// compare English texts.
void TestDeviceSetup::shot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LOCKDESK_SHOTS");
    if (dir.isEmpty())
        return;
    for (const auto &[id, abr] : {std::pair{1033, "en"}, std::pair{2052, "zh"}}) {
        Language().SetLanguageID(id);
        SetForm(&w);
        // The texts changed after the layout was made: let it follow them.
        QCoreApplication::processEvents();
        for (QTableWidget *t : w.findChildren<QTableWidget *>())
            t->resizeColumnsToContents();
        w.grab().save(QStringLiteral("%1/h16-%2-%3.png").arg(dir, name, QLatin1String(abr)));
    }
    Language().SetLanguageID(1033);
    SetForm(&w);
}

// Runs the common door window in edit and choose modes and the IP result window, over the global
// control instance and prompt. The result viewer hook stores rows in results instead of showing
// them, so the checks can read what the buttons produced.
void TestDeviceSetup::doorWindowKeepsAndSetsUpDoors()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.exec(QStringLiteral("delete from commondoor"));
    DorvaskProcess server;
    QVERIFY(server.start());
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.LocalServer = 1;
    auto c = control(server.port());
    TOperateControl::setInstance(c.get());
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    QVector<TIpResult> results;
    SetIpResultViewer([&results](QObject *, const QVector<TIpResult> &rows) { results = rows; });

    {
        TCommonDoor_Form form(nullptr, TCommonDoor_Form::ModeEdit);
        form.show();
        QCOMPARE(form.CommonDoor_DBGrid->rowCount(), 0);
        QVERIFY(form.PageControl1->isTabVisible(1));
        form.Add_Bt->click();
        form.Title_Edit->setText(QStringLiteral("Lobby"));
        form.LockType_Cb->setCurrentIndex(1);
        // Choosing a lock type with a lock switches to the second tab, where the network fields
        // are.
        form.DBLookupComboBox2Click();
        QCOMPARE(form.PageControl1->currentIndex(), 1);
        form.Ip_Edit->setText(DoorIp);
        form.Mask_Edit->setText(Mask);
        form.Mac_Edit->setText(DoorMac);
        // A delay of 26 is out of range: posting shows that one message and adds no grid row; a
        // delay of 7 then saves.
        form.DoorDelay_Edit->setValue(26);
        form.Hostility_Edit->setValue(10);
        form.Post_Bt->click();
        QCOMPARE(prompt->shownTexts(), QStringList{Language().Msg(MsgDoorTimeOutOfRange)});
        QCOMPARE(form.CommonDoor_DBGrid->rowCount(), 0);
        prompt->clear();
        form.DoorDelay_Edit->setValue(7);
        form.Post_Bt->click();
        QCOMPARE(form.CommonDoor_DBGrid->rowCount(), 1);
        QVERIFY(form.bit_setcontrolinfo->isEnabled());

        // Sends the settings to the lock, which then reports delay=7; the label Pl7 shows message
        // 22. BitBtn1 then assigns the IP, handing one successful row to the viewer hook.
        form.bit_setcontrolinfo->click();
        QVERIFY(status(server.port(), DoorMac).contains(QStringLiteral("delay=7")));
        QCOMPARE(form.Pl7->text(), Language().Msg(22));
        form.BitBtn1->click();
        QCOMPARE(results.size(), 1);
        QVERIFY(results.first().YesOrNo);
        QVERIFY(form.Close_Bt->isEnabled());
        QVERIFY(prompt->shownTexts().isEmpty());
        form.CommonDoor_DBGrid->setCurrentCell(0, 0);
        shot(form, QStringLiteral("commondoor-mode2"));
    }
    {
        // The choosing window flips only its own choice.
        db.exec(QStringLiteral("insert into commondoor (cd_title, locktype) values ('Lift', 0)"));
        // Clicking rows 0 and 1 before OK gives the mask {3, 0, 0, 0}, one value per ticked row in
        // the first word. Only the lobby has a lock, so one lock comes back, with DoorMac. No
        // row's enabled column is set by the choice.
        TCommonDoor_Form form(nullptr, TCommonDoor_Form::ModeChoose, {});
        form.CommonDoor_DBGridCellClick(0);
        form.CommonDoor_DBGridCellClick(1);
        form.Ok_Bt->click();
        QCOMPARE(form.DefaultCommonDoors(), (TCommonDoorMask{3, 0, 0, 0}));
        QCOMPARE(form.CommonDoorLocks().size(), 1);
        QCOMPARE(form.CommonDoorLocks().first().Mac, DoorMac);
        QCOMPARE(db.value(QStringLiteral("select count(*) from commondoor where enabled = ?"), {true}).toInt(), 0);
    }
    {
        // A failed room row is added so the window lists two rows, the second with the MsgIpFailed
        // text in column 3.
        results.append({TIpTarget::Rooms, 1102, QStringLiteral("10.0.0.102"), macOf(1102), false});
        Tfrm_ipinfo form(nullptr, results);
        form.show();
        QCOMPARE(form.lstIpInfo->topLevelItemCount(), 2);
        QCOMPARE(form.lstIpInfo->topLevelItem(1)->text(3), Language().Msg(MsgIpFailed));
        const QString file = db.home().path() + QStringLiteral("/ip.xlsx");
        // The scripted prompt answers the save dialog with this path, and BitBtn5 must write a
        // non-empty file there.
        prompt->setNextFileName(file);
        form.BitBtn5->click();
        QVERIFY(QFileInfo(file).size() > 0);
        shot(form, QStringLiteral("ipinfo"));
    }
    // Clears both global hooks so later tests do not call into this function's ended scope.
    SetIpResultViewer({});
    TOperateControl::setInstance(nullptr);
}

// Fills brushcardlog and checks the collection window: TickRooms before show ticks only 1102 of
// the three rooms.
void TestDeviceSetup::collectionWindowTicksThePickedRooms()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    for (int room : {1101, 1102, 1103})
        db.addRoom(room, 1, 1, 1, 1, macOf(room));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList events{QStringLiteral("Card opened"), QStringLiteral("Key opened")};
    // Six entries alternate between 1101 and 1102. Even i is a card opening with card number, type
    // and holder; odd i leaves those blank. Times run from today 08:10 for i = 0 to 09:15 for i =
    // 5, as the hour is 8 + i / 3 and the minute 10 + i.
    for (int i = 0; i < 6; ++i)
        db.exec(QStringLiteral("insert into brushcardlog (brushcardtime, Room, cardno, mac, dooradder, eventtype, "
                               "cardtype, holder) values (?, ?, ?, ?, 1, ?, ?, ?)"),
                {QStringLiteral("%1 0%2:1%3:00").arg(today).arg(8 + i / 3).arg(i), 1101 + i % 2,
                 i % 2 ? QString() : QStringLiteral("003C2B1A"), macOf(1101 + i % 2), events.at(i % 2),
                 i % 2 ? QString() : QStringLiteral("Guest card"), i % 2 ? QString() : QStringLiteral("Ann Lee")});
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    Tfrm_readcontroldata form;
    form.TickRooms({1102});
    form.show();
    QCOMPARE(form.lv1->topLevelItemCount(), 3);
    QStringList ticked;
    for (int i = 0; i < form.lv1->topLevelItemCount(); ++i)
        if (form.lv1->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked << form.lv1->topLevelItem(i)->text(0);
    QCOMPARE(ticked, QStringList{QStringLiteral("1102")});
    // After SelectAll(0) the search lists all six entries, not only those of the room ticked
    // above.
    form.SelectAll(0);
    form.atn_searchExecute();
    QCOMPARE(form.lvt->topLevelItemCount(), 6);
    form.resize(1100, 560);
    shot(form, QStringLiteral("collection"));
}

// Drives the room window's IP and upload buttons over two rooms, with 1102 made offline. It checks
// the per-room results, the Flags 1 and 2 and the upload message.
void TestDeviceSetup::roomDialogAssignsAndUploads()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.exec(QStringLiteral("delete from commondoor"));
    DorvaskProcess server;
    QVERIFY(server.start());
    for (int room : {1101, 1102}) {
        db.addRoom(room, 1, 1, 1, 1, macOf(room));
        db.exec(QStringLiteral("update roominfo set SubnetMask = ? where Room = ?"), {Mask, room});
    }
    {
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        QCOMPARE(rc.ConfigureDevice(macOf(1102), QStringLiteral("Online"), 0), 0);
    }
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 0;
    LockSystemInfo.LocalServer = 1;
    auto c = control(server.port());
    TOperateControl::setInstance(c.get());
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    QVector<TIpResult> results;
    SetIpResultViewer([&results](QObject *, const QVector<TIpResult> &rows) { results = rows; });
    bool ended = false;
    // The program-end hook only records the call, so the upload path can end the program without
    // closing the test.
    SetProgramEnd([&ended] { ended = true; });

    TroomInfo_Form form;
    form.show();
    // The buttons are found by object name, so renaming them in the form breaks this lookup.
    auto *setIp = form.findChild<QPushButton *>(QStringLiteral("SetIp_Bt"));
    auto *upload = form.findChild<QPushButton *>(QStringLiteral("Upload_Bt"));
    QVERIFY(setIp && upload && setIp->isEnabled());
    setIp->click();
    QCOMPARE(results.size(), 2);
    QVERIFY(results.at(0).YesOrNo && !results.at(1).YesOrNo);
    QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = 1101")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = 1102")).toInt(), 2);
    QVERIFY(form.isEnabled());
    QVERIFY(prompt->shownTexts().isEmpty());

    upload->click();
    QCOMPARE(prompt->shownTexts(), QStringList{Language().Msg(MsgDeviceListUploaded)});
    // QTRY_VERIFY waits, as the end hook may run after click() returns.
    QTRY_VERIFY(ended);
    QCOMPARE(openCon(server.port(), macOf(1105), QStringLiteral("192.168.1.105")), 1);
    SetProgramEnd({});
    SetIpResultViewer({});
    TOperateControl::setInstance(nullptr);
}

// Runs the lockdeskctl tool as a separate process on the same database home. The ini file gets
// NetworkLock and LocalServer set to 1, so the tool sees a network setup. The tool's exit codes
// and its stdout and stderr are checked.
void TestDeviceSetup::lockdeskctlCommands()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.exec(QStringLiteral("delete from commondoor"));
    DorvaskProcess server;
    QVERIFY(server.start());
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101));
    db.exec(QStringLiteral("update roominfo set SubnetMask = ? where Room = 1101"), {Mask});
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(QStringLiteral("SystemInfo"), {{"NetworkLock", "1"}, {"LocalServer", "1"}});
    const auto ctl = [&db](const QStringList &args) { return runCtl(db.home(), args); };
    // An invalid IP makes add exit with 1 and print the MsgIpInvalid text on stderr.
    CtlRun r = ctl({"commondoor", "add", "--name", "Lobby", "--lock-type", "1", "--ip", "192.168.1.256", "--mac",
                    DoorMac, "--door-delay", "5", "--invalid-swipes", "10"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(Language().Msg(MsgIpInvalid)), qPrintable(r.err));
    r = ctl({"commondoor", "add", "--name", "Lobby", "--lock-type", "1", "--ip", DoorIp, "--mac", DoorMac, "--mask",
             Mask, "--door-delay", "5", "--invalid-swipes", "10"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A successful add prints the new door's ID, which the params command then takes.
    const QString id = r.out.trimmed();
    r = ctl({"commondoor", "params", id, "--door-delay", "11"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(status(server.port(), DoorMac).contains(QStringLiteral("delay=11")));
    r = ctl({"--json", "commondoor", "list"});
    const QJsonArray doors = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(doors.size(), 1);
    QCOMPARE(doors.first().toObject().value(QStringLiteral("door-delay")).toInt(), 11);

    // Doors 1 and 10 are stored as {1, 2, 0, 0}: value 1 in the first word and 2 in the second.
    // Door 33 is refused with exit code 2.
    r = ctl({"--json", "commondoor", "defaults", "--doors", "1,10"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(ReadDefaultCommonDoors(), (std::array<uint16_t, 4>{1, 2, 0, 0}));
    QCOMPARE(ctl({"commondoor", "defaults", "--doors", "33"}).code, 2);

    r = ctl({"--json", "room", "assign-ip"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 1);
    QCOMPARE(db.value(QStringLiteral("select Flag from roominfo where Room = 1101")).toInt(), 1);

    // Without --yes the upload exits with 1 and leaves the server's list alone, so demo lock 1105
    // is still taken; with --yes it is gone.
    QCOMPARE(ctl({"devices", "upload"}).code, 1);
    QCOMPARE(openCon(server.port(), macOf(1105), QStringLiteral("192.168.1.105")), 0);
    r = ctl({"devices", "upload", "--yes"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(openCon(server.port(), macOf(1105), QStringLiteral("192.168.1.105")), 1);
}

// Makes main run every slot of TestDeviceSetup as the test executable.
QTEST_MAIN(TestDeviceSetup)
#include "tst_devicesetup.moc"
