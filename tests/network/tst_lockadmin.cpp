// Lock parameters, user reload and device initialisation through the device
// command thread against a real dorvask, on both engines: what the lock's
// settings, users and records become, and what is refused before anything
// is sent.

#include "DorvaskProcess.h"
#include "cards/CardRecords.h"
#include "cards/CardTestDb.h"
#include "cards/KeywrightAbi.h"
#include "core/Prompt.h"
#include "network/LockAdmin.h"
#include "network/RmtClient.h"
#include "network/ui/unt_networklockparameterset.h"
#include "support/CtlRun.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {

// Builds the lock's MAC text by appending the room number to a fixed prefix, so room 1101 gives
// "0A0B1101"; the room is added under this MAC and the server is queried with it, so both must
// come from here.
QString macOf(int room)
{
    return QStringLiteral("0A0B%1").arg(room);
}

// Floor given to room 1101 in the reload test, where two of the four inserted cards must come out
// as valid for that room.
constexpr int GroundFloor = 127;

}  // namespace

// Slots with a matching _data function run once per data row; those whose rows come from engines()
// run once per entry of cardTestEngines().
class TestLockAdmin : public QObject
{
    Q_OBJECT

private slots:
    void paramsReachTheLock_data() { engines(); }
    void paramsReachTheLock();
    void paramsOutOfRangeAreRefused_data();
    void paramsOutOfRangeAreRefused();
    void reloadLoadsTheRoomsValidCards_data() { engines(); }
    void reloadLoadsTheRoomsValidCards();
    void initialisationClearsWhatTheOptionNames_data();
    void initialisationClearsWhatTheOptionNames();
    void windowsSendWhatTheOperatorEdited();
    void lockdeskctlCommands();

private:
    // Adds an "engine" column and one row per pair from cardTestEngines(), named by the pair's
    // second and holding its first.
    static void engines();
    // Starts the server and adds room 1101 with door delay 5, save mode 0 and hostility 10; later
    // checks such as "delay=5" after parameter initialisation compare against these values.
    void prepare(CardTestDb &db, DorvaskProcess &server, int floor = 1);
    // Points a command thread at the local server with its token and the program's database
    // settings, and starts it before handing ownership to the caller.
    std::unique_ptr<TOperateControl> control(quint16 port);
    // Returns the server's status text for the room's lock, or an empty string when DeviceStatus
    // does not return 0, so a failed query makes the contains() checks fail.
    QString status(quint16 port, int room = 1101);
    // Loads the parameter row of one room; value(0) gives a default row when nothing was loaded.
    TLockParamRow row(CardTestDb &db, int room = 1101);
};

void TestLockAdmin::engines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

void TestLockAdmin::prepare(CardTestDb &db, DorvaskProcess &server, int floor)
{
    QVERIFY(server.start());
    db.addRoom(1101, floor, 1, 1, 1, macOf(1101));
    db.exec(QStringLiteral("update roominfo set ipadder = '192.168.1.101', doordelaytime = 5, datasavemode = 0, "
                           "hostilitybrushcard = 10 where room = 1101"));
}

std::unique_ptr<TOperateControl> TestLockAdmin::control(quint16 port)
{
    TOperateSettings s;
    s.ServerAddress = QStringLiteral("127.0.0.1");
    s.ServerPort = port;
    s.Token = DorvaskProcess::Token;
    s.Database = dm().Config();
    auto c = std::make_unique<TOperateControl>(s);
    c->start();
    return c;
}

QString TestLockAdmin::status(quint16 port, int room)
{
    RmtClient c(QStringLiteral("127.0.0.1"), port, DorvaskProcess::Token);
    QString s;
    return c.DeviceStatus(macOf(room), s) == 0 ? s : QString();
}

TLockParamRow TestLockAdmin::row(CardTestDb &db, int room)
{
    QVector<TLockParamRow> rows;
    LoadLockParamRows(db.db(), &rows, nullptr, {room});
    return rows.value(0);
}

void TestLockAdmin::paramsReachTheLock()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    prepare(db, server);
    auto c = control(server.port());
    ScriptedPrompt prompt;
    // The loaded row must carry the room's MAC, or the send below would address another lock.
    TLockParamRow r = row(db);
    QCOMPARE(r.Mac, macOf(1101));
    r.DoorDelayTime = 12;
    r.DataSaveMode = 1;
    r.HostilityBrushCard = 50;
    // After this returns 1, the change is checked both on the lock, through its status, and in the
    // stored row, so the call must both send and store.
    QCOMPARE(SetLockParams(db.db(), r, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    const QString s = status(server.port());
    QVERIFY2(s.contains(QStringLiteral("delay=12")) && s.contains(QStringLiteral("savemode=1")) &&
                 s.contains(QStringLiteral("hostility=50")),
             qPrintable(s));
    const TLockParamRow stored = row(db);
    QCOMPARE(stored.DoorDelayTime, 12);
    QCOMPARE(stored.DataSaveMode, 1);
    QCOMPARE(stored.HostilityBrushCard, 50);
    // A successful send shows no prompt at all.
    QVERIFY(prompt.shown().isEmpty());
}

void TestLockAdmin::paramsOutOfRangeAreRefused_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("swipes");
    QTest::addColumn<int>("message");
    // Boundary rows: door times 0 and 26 expect message 15, swipe counts 3 and 201 expect message
    // 17. Each row keeps the other field in range (delay 5, swipes 10), so only one check can
    // fire; "swipes 3" can only produce message 17.
    QTest::newRow("door time 0") << 0 << 10 << 15;
    QTest::newRow("door time 26") << 26 << 10 << 15;
    QTest::newRow("swipes 3") << 5 << 3 << 17;
    QTest::newRow("swipes 201") << 5 << 201 << 17;
}

void TestLockAdmin::paramsOutOfRangeAreRefused()
{
    QFETCH(int, delay);
    QFETCH(int, swipes);
    QFETCH(int, message);
    // No server runs here, so a refusal has to come before anything is sent.
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    db.addRoom(1101, 1, 1, 1, 1, macOf(1101));
    db.exec(QStringLiteral("update roominfo set doordelaytime = 5, hostilitybrushcard = 10 where room = 1101"));
    // A thread that is not running: anything handed to it would come back
    // as TimedOut, not as the 0 of a refusal.
    TOperateControl idle(TOperateSettings{});
    ScriptedPrompt prompt;
    TLockParamRow r = row(db);
    r.DoorDelayTime = delay;
    r.HostilityBrushCard = swipes;
    // Refused input returns 0, shows exactly one prompt with the row's message, and leaves the
    // stored door delay and swipe count at their prepared 5 and 10.
    QCOMPARE(SetLockParams(db.db(), r, prompt, idle), 0);
    QCOMPARE(prompt.shownTexts(), QStringList{Language().Msg(message)});
    QCOMPARE(row(db).DoorDelayTime, 5);
    QCOMPARE(row(db).HostilityBrushCard, 10);
}

void TestLockAdmin::reloadLoadsTheRoomsValidCards()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    prepare(db, server, GroundFloor);
    db.addRoom(1102, 1, 1, 1, 0);
    auto c = control(server.port());
    ScriptedPrompt prompt;

    // No cards yet: said, nothing sent.
    QCOMPARE(ReloadLockUsers(row(db), CardsValidForRoom(1101), prompt, *c), 0);
    QCOMPARE(prompt.shownTexts(), QStringList{Language().Msg(37)});

    // Start and end are whole-second times from now to two days ahead, so every inserted card is
    // in force when CardsValidForRoom runs.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString later = QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Inserts one card record with status 0 and building 1; room 0 is used for the floor cards,
    // whose floors are given in explain.
    const auto card = [&](int room, const QString &rom, int type, const QString &explain) {
        db.exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, building, cardstatus, inputtime, "
                               "starttime, endtime, explain) values (?, ?, ?, 1, 0, ?, ?, ?, ?)"),
                {room, rom, type, Dialect::dateValue(QDateTime::currentDateTime()),
                 Dialect::dateValue(QDateTime::fromString(now, Dialect::dateFormat())),
                 Dialect::dateValue(QDateTime::fromString(later, Dialect::dateFormat())), explain});
    };
    card(1101, QStringLiteral("11000001"), CardType::Guest, QString());
    card(0, QStringLiteral("11000002"), CardType::Floor, QStringLiteral("G,1"));  // the ground floor
    card(0, QStringLiteral("11000003"), CardType::Floor, QStringLiteral("2"));
    // A guest card for room 1102 must not count for room 1101.
    card(1102, QStringLiteral("11000004"), CardType::Guest, QString());
    const TTCPIPLockInfos cards = CardsValidForRoom(1101);
    QCOMPARE(cards.size(), 2);
    // Of the four cards, two are expected; the lock then reports users=2.
    QCOMPARE(ReloadLockUsers(row(db), cards, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    QVERIFY2(status(server.port()).contains(QStringLiteral("users=2")), qPrintable(status(server.port())));
}

void TestLockAdmin::initialisationClearsWhatTheOptionNames_data()
{
    // Each row names an option, a status fragment that must appear only after a confirmed run, and
    // one that must survive it. For example, "cards" takes users=1 to users=0 while delay=12
    // stays.
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("cleared");
    QTest::addColumn<QString>("kept");
    QTest::newRow("parameters") << int(InitDeviceParameters) << "delay=5"
                                << "users=1";
    QTest::newRow("records") << int(InitSwipeRecords) << "records=0"
                             << "users=1";
    QTest::newRow("cards") << int(InitUserCards) << "users=0"
                           << "delay=12";
}

void TestLockAdmin::initialisationClearsWhatTheOptionNames()
{
    QFETCH(int, option);
    QFETCH(QString, cleared);
    QFETCH(QString, kept);
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server);
    auto c = control(server.port());
    ScriptedPrompt prompt;
    TLockParamRow r = row(db);
    // Builds state that each option can clear: door delay 12, one user and one swipe record.
    r.DoorDelayTime = 12;
    QCOMPARE(SetLockParams(db.db(), r, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    // The user is built from the row and given the card number that the swipe below injects, valid
    // from an hour ago to tomorrow.
    TNetworkLockInfo user = LockParamEntry(r);
    user.CardNumber = QStringLiteral("3943194");
    user.BegDateTime = QDateTime::currentDateTime().addSecs(-3600);
    user.EndDateTime = QDateTime::currentDateTime().addDays(1);
    QCOMPARE(ReloadLockUsers(r, {user}, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    {
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        int32_t event = 0;
        QCOMPARE(rc.InjectSwipe(macOf(1101), 3943194, QDateTime(), event), 0);
    }
    // Records must be non-zero before initialising, so a later records=0 can only come from
    // InitializeDevices.
    QVERIFY(!status(server.port()).contains(QStringLiteral("records=0")));

    // No: nothing happens.
    prompt.setNextAnswer(Prompt::No);
    QCOMPARE(InitializeDevices({r}, option, prompt, *c, {}, TOperateControl::NoTimeout), 0);
    QVERIFY(status(server.port()).contains(kept));
    QVERIFY(!status(server.port()).contains(cleared));

    prompt.setNextAnswer(Prompt::Yes);
    // After a Yes the call returns 1, the cleared fragment appears, the kept one is still there,
    // and message 32 is among the shown prompts.
    QCOMPARE(InitializeDevices({r}, option, prompt, *c, {}, TOperateControl::NoTimeout), 1);
    const QString s = status(server.port());
    QVERIFY2(s.contains(cleared) && s.contains(kept), qPrintable(s));
    QVERIFY(prompt.shownTexts().contains(Language().Msg(32)));
}

void TestLockAdmin::windowsSendWhatTheOperatorEdited()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server);
    auto c = control(server.port());
    // Registers the thread as the global instance for the forms; the ScopedPrompt below routes
    // their prompts to the scripted one.
    TOperateControl::setInstance(c.get());
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    // Saves a screenshot only when LOCKDESK_SHOTS names a directory.
    const auto shot = [](QWidget &w, const QString &name) {
        const QString dir = qEnvironmentVariable("LOCKDESK_SHOTS");
        if (!dir.isEmpty())
            w.grab().save(dir + QLatin1Char('/') + name);
    };

    {
        Tfrm_networklockparameterset form;
        form.show();
        // One row, since prepare added only room 1101.
        QCOMPARE(form.grid->rowCount(), 1);
        // What the cell's editor leaves behind.
        QTableWidgetItem *delay = form.grid->item(0, 6);
        QVERIFY(delay->flags() & Qt::ItemIsEditable);
        delay->setData(Qt::EditRole, 26);
        form.bit_setcontrolinfo->click();
        // The value 26 is refused with message 15 before sending, so the lock still reports
        // delay=5.
        QCOMPARE(prompt->shownTexts(), QStringList{Language().Msg(15)});
        QVERIFY(status(server.port()).contains(QStringLiteral("delay=5")));
        delay->setData(Qt::EditRole, 14);
        // Column 7 carries the save mode in its UserRole data.
        form.grid->item(0, 7)->setData(Qt::UserRole, 1);
        form.bit_setcontrolinfo->click();
        QVERIFY(status(server.port()).contains(QStringLiteral("savemode=1")));
        // QTRY_ polls until the condition holds or its timeout passes.
        QTRY_VERIFY(status(server.port()).contains(QStringLiteral("delay=14")));
        QTRY_COMPARE(form.Pl7->text(), Language().Msg(22));
        shot(form, QStringLiteral("lock-parameters-window.png"));
    }
    {
        Tfrm_Initialize form;
        form.show();
        QCOMPARE(form.lstview_device->topLevelItemCount(), 1);
        // The window starts on the swipe-records option; the test switches it to parameters.
        QCOMPARE(form.option(), int(InitSwipeRecords));
        form.SelectAll(0);
        form.rgOptions->button(InitDeviceParameters)->setChecked(true);
        prompt->setNextAnswer(Prompt::Yes);
        form.btnInitialize->click();
        // The first block left the lock at delay=14, so seeing delay=5 shows the parameters were
        // initialised.
        QTRY_VERIFY(status(server.port()).contains(QStringLiteral("delay=5")));
        // The close button is enabled again once the run ends.
        QVERIFY(form.btnClose->isEnabled());
        shot(form, QStringLiteral("device-initialisation-window.png"));
    }
    TOperateControl::setInstance(nullptr);
}

void TestLockAdmin::lockdeskctlCommands()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server);
    // Writes the SystemInfo and record-pause settings to the ini file before any command runs.
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(QStringLiteral("SystemInfo"), {{"NetworkLock", "1"}, {"LocalServer", "1"}});
    IniFile(ProgramPaths::iniFile(), true).writeStrings(Rmt::Setting::Section, {{"RecordPauseMs", "0"}});
    const auto ctl = [&db](const QStringList &args) { return runCtl(db.home(), args); };
    // A door delay of 0 fails with code 1 and message 15 on stderr.
    CtlRun r = ctl({"lock", "params", "1101", "--door-delay", "0"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(Language().Msg(15)), qPrintable(r.err));
    r = ctl({"lock", "params", "1101", "--door-delay", "7", "--invalid-swipes", "30"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(status(server.port()).contains(QStringLiteral("delay=7")));
    QVERIFY(status(server.port()).contains(QStringLiteral("hostility=30")));
    // Reload with no card records fails with code 1 and message 37.
    r = ctl({"lock", "reload", "1101"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(Language().Msg(37)));

    // A card goes into a lock by hand only as its record for the room says.
    r = ctl({"lock", "add-user", "1101", "--card", "11000001"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("no record in force that opens room 1101")), qPrintable(r.err));
    QVERIFY2(status(server.port()).contains(QStringLiteral("users=0")), qPrintable(status(server.port())));
    // Adds a guest record for 1101 in force from a minute ago to two days ahead, which lets the
    // same add-user call succeed.
    db.exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, building, cardstatus, inputtime, "
                           "starttime, endtime) values (1101, '11000001', ?, 1, 0, ?, ?, ?)"),
            {int(CardType::Guest), Dialect::dateValue(QDateTime::currentDateTime()),
             Dialect::dateValue(QDateTime::currentDateTime().addSecs(-60)),
             Dialect::dateValue(QDateTime::currentDateTime().addDays(2))});
    // An end time of 2099, later than the record's end, exits with code 2 and adds no user, as
    // users=1 below shows.
    QCOMPARE(ctl({"lock", "add-user", "1101", "--card", "11000001", "--to", "2099-01-01 00:00"}).code, 2);
    r = ctl({"lock", "add-user", "1101", "--card", "11000001"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(status(server.port()).contains(QStringLiteral("users=1")), qPrintable(status(server.port())));

    {
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        // Injects a key opening five seconds ago; collect then returns it as one JSON entry and
        // brushcardlog gains one row.
        QCOMPARE(rc.InjectKeyOpen(macOf(1101), QDateTime::currentDateTime().addSecs(-5)), 0);
    }
    r = ctl({"--json", "collect", "1101"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 1);
    QCOMPARE(db.value(QStringLiteral("select count(*) from brushcardlog")).toInt(), 1);
    r = ctl({"--json", "records"});
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 1);

    // Without --yes, init exits with code 1 and the records stay.
    r = ctl({"lock", "init", "1101", "--option", "records"});
    QCOMPARE(r.code, 1);
    QVERIFY(!status(server.port()).contains(QStringLiteral("records=0")));
    r = ctl({"lock", "init", "1101", "--option", "records", "--yes"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(status(server.port()).contains(QStringLiteral("records=0")));
    // An option name that is not known exits with code 2.
    QCOMPARE(ctl({"lock", "init", "1101", "--option", "everything", "--yes"}).code, 2);
}

QTEST_MAIN(TestLockAdmin)
#include "tst_lockadmin.moc"
