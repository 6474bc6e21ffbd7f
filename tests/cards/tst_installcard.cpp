/*
 * Checks the installation-card module from its pure parameter bytes up to its window.
 * RoomParameterByte and MotorByte are tested as pure functions. The room, time and common-door
 * tables go to the programming unit that the SimulatedEncoder reports as text through
 * keycard("unit"), and the room tables also go to a simulated handset whose memory is read back.
 * Installation cards are written on every card test engine, with the record rules checked, and
 * lift data goes to the common-data sector. The lock clock is set through a running dorvask server
 * and the command thread, from both the window and lockdeskctl. A ScriptedPrompt answers questions
 * and collects shown texts, and setNextAnswer before a transfer decides whether it proceeds.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "handsets/SimDevices.h"
#include "network/DorvaskProcess.h"
#include "support/CtlRun.h"
#include "support/PromptLog.h"

#include "cards/InstallCard.h"
#include "cards/MifareSectors.h"
#include "cards/OpenDoorMessagePositions.h"
#include "cards/ui/CheckCard_Unit.h"
#include "cards/ui/MakeInstallCard_Unit.h"
#include "core/Info_Unit.h"
#include "core/xLanguage.h"
#include "handsets/LMA.h"
#include "network/RmtClient.h"
#include "network/unt_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

// The lock parameter bytes and the tables sent to the programming unit on
// the simulated encoder.
class TestInstallCard : public QObject
{
    Q_OBJECT

private:
    // Bundles a home folder, its encoder and a prompt. enc(home) in the initializer works because
    // home is declared before enc, so it is built first.
    struct Fixture
    {
        Fixture()
            : enc(home)
        {
            home.copyLanguageFiles();
            // Resetting and choosing 1033 makes texts such as "Sending 101" and MakeCardText
            // comparable as English.
            Language().Reset();
            Language().SetLanguageID(1033);
            prompt = std::make_shared<ScriptedPrompt>();
        }
        // The programming unit's state as text: markers such as "Never written", "table being
        // sent" or "table complete", the entry count and one line per entry.
        QString unit() const { return enc.keycard({QStringLiteral("unit")}); }
        TestHome home;
        SimulatedEncoder enc;
        std::shared_ptr<ScriptedPrompt> prompt;
    };

    // Builds count rooms numbered from first. Every thousand rooms the building rises by 1, every
    // 20 the floor rises by 1 (wrapping after 50), and the district is always 1. For example, i =
    // 25 gives building 1, floor 2, and i = 1000 gives building 2, floor 1.
    static QVector<UnitRoom> rooms(int count, int first = 101)
    {
        QVector<UnitRoom> r;
        for (int i = 0; i < count; ++i)
            r.append({first + i, 1 + i / 1000, 1 + (i / 20) % 50, 1});
        return r;
    }

private slots:
    void parameterBytes_data()
    {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<int>("music");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("counts");
        QTest::addColumn<int>("eep");
        QTest::addColumn<int>("expected");
        // Each row feeds five settings into one parameter byte and gives the byte expected.
        QTest::newRow("every setting") << 32 << 1 << 4 << 2 << 8 << 0xE6;
        QTest::newRow("defaults") << 136 << 0 << 0 << 0 << 2 << 0x00;
        QTest::newRow("loudest alarm, unit 8, three counts") << 48 << 0 << 8 << 3 << 2 << 0x3B;
        // Out-of-range settings give the same 0x00 as the defaults row.
        QTest::newRow("values the byte cannot take") << 20 << 2 << 5 << 7 << 4 << 0x00;
    }
    void parameterBytes()
    {
        QFETCH(int, alarm);
        QFETCH(int, music);
        QFETCH(int, unit);
        QFETCH(int, counts);
        QFETCH(int, eep);
        QFETCH(int, expected);
        LockParameterSettings s;
        s.DoorAlarmSound = alarm;
        s.enOpeningMusic = music;
        s.OpenRecordUnit = unit;
        s.OpenRecordCounts = counts;
        s.LockEepType = eep;
        QCOMPARE(RoomParameterByte(s), expected);
        // The same settings object is reused; only MotorInterval changes between the three cases.
        for (auto [interval, motor] : {std::pair{200, 0x48}, {0, 0x40}, {63, 0x7F}}) {
            s.MotorInterval = interval;
            QCOMPARE(MotorByte(s), motor);
        }
    }

    void threeRooms()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        LockParameterSettings s;
        s.DoorAlarmSound = 32;
        s.MotorInterval = 200;
        QStringList status;
        // The callback collects one status line per room and then a summary line, in send order.
        const UnitTransferResult r = SendRoomsToUnit({{101, 1, 1, 1}, {780, 2, 7, 3}, {1201, 3, 12, 1}}, s, *f.prompt,
                                                     [&](const QString &t) { status << t; });
        QCOMPARE(r.Status, int16_t(KW_Done));
        QCOMPARE(r.Sent, 3);
        QCOMPARE(status, (QStringList{QStringLiteral("Sending 101"), QStringLiteral("Sending 780"),
                                      QStringLiteral("Sending 1201"), QStringLiteral("[3]Record(s) sent")}));
        const QString unit = f.unit();
        QVERIFY2(unit.contains(QStringLiteral("Marker: table complete")), qPrintable(unit));
        // Entries are 8 bytes apart from 0x1000: 101 at 1000, 780 at 1008, 1201 at 1010. The
        // parameters 0x20 are the DoorAlarmSound of 32, and motor 72 (0x48) is MotorByte's value
        // for an interval of 200.
        QVERIFY(unit.contains(QStringLiteral(
            "1000: building 1, room 101, floor 1, district 1, parameters 0x20, common door 0, motor 72")));
        QVERIFY(unit.contains(QStringLiteral("1008: building 2, room 780, floor 7, district 3")));
        QVERIFY(unit.contains(QStringLiteral("1010: building 3, room 1201, floor 12")));
        QVERIFY(unit.contains(QStringLiteral("Entries: 3")));  // the end record at 0x1018

        QCOMPARE(SendTimeToUnit(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15)), *f.prompt), int16_t(KW_Done));
        // The unit shows the time to the minute; the 15 seconds are not checked.
        QVERIFY2(f.unit().contains(QStringLiteral("2024-05-01 08:30")), qPrintable(f.unit()));

        const UnitTransferResult doors = SendCommonDoorsToUnit(s, *f.prompt);
        // The common-door table always has 32 entries, built from the same settings.
        QCOMPARE(doors.Sent, 32);
        QVERIFY(f.unit().contains(QStringLiteral("Entries: 32")));
        // The 32nd entry sits at 0x1000 + 31 × 8 = 0x10f8.
        QVERIFY(f.unit().contains(QStringLiteral("10f8: building 255, room 65535, floor 255, district 255, parameters "
                                                 "0x20, common door 32, motor 72")));
    }

    // 5,000 rooms: the ones beyond the unit's 499 are named before anything
    // is sent; Cancel sends nothing, OK fills the unit up to the marker.
    void moreRoomsThanTheUnitHolds()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        const QVector<UnitRoom> many = rooms(5000);
        // Cancel on the warning about rooms left out means nothing is sent.
        f.prompt->setNextAnswer(Prompt::Cancel);
        UnitTransferResult r = SendRoomsToUnit(many, {}, *f.prompt);
        QCOMPARE(r.Sent, 0);
        // 5000 rooms minus the unit's 499 leaves 4501 out, starting at 101 + 499 = 600.
        QCOMPARE(r.LeftOut.size(), 5000 - 499);
        QCOMPARE(r.LeftOut.first(), 101 + 499);
        QVERIFY(f.prompt->shownTexts().value(0).contains(QStringLiteral("600, 601")));
        // The unit was never touched, so its marker is still the initial one.
        QVERIFY(f.unit().contains(QStringLiteral("Never written")));

        f.prompt->setNextAnswer(Prompt::Ok);
        r = SendRoomsToUnit(many, {}, *f.prompt);
        QCOMPARE(r.Sent, 499);
        const QString unit = f.unit();
        QVERIFY(unit.contains(QStringLiteral("Marker: table complete")));
        QVERIFY(unit.contains(QStringLiteral("Entries: 499")));
        // The last of the 499 entries, room 101 + 498 = 599, sits at 0x1000 + 498 × 8 = 0x1f90.
        QVERIFY(unit.contains(QStringLiteral("1f90: building 1, room 599,")));
    }

    void badInputAndFailures()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        // A building the entry cannot hold: refused, nothing sent.
        UnitTransferResult r = SendRoomsToUnit({{101, 1, 1, 1}, {102, 300, 1, 1}}, {}, *f.prompt);
        QCOMPARE(r.Status, int16_t(0));
        // The refusal names the offending room at the end of its text.
        QVERIFY(f.prompt->shownTexts().value(0).endsWith(QStringLiteral(": 102")));
        QVERIFY(f.unit().contains(QStringLiteral("Never written")));

        // The unit goes away mid-transfer: its text, and the marker stays
        // invalid so the locks keep what they had.
        f.prompt->clear();
        // When the status for room 103, the third of rooms(5), is reported, the unit setting is
        // turned off, so the next write fails.
        r = SendRoomsToUnit(rooms(5), {}, *f.prompt, [&](const QString &t) {
            if (t.endsWith(QStringLiteral("103")))
                f.enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("ProgrammingUnit"), QStringLiteral("0"));
        });
        QCOMPARE(r.Status, int16_t(KW_NoProgrammingUnit));
        // Sent is 0 even though earlier rooms reached the unit, and exactly one prompt shows the
        // code's text.
        QCOMPARE(r.Sent, 0);
        QCOMPARE(f.prompt->shownTexts(), QStringList{Language().MakeCardText(KW_NoProgrammingUnit)});
        // The setting is put back before the unit's dump is read.
        f.enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("ProgrammingUnit"), QStringLiteral("1"));
        QVERIFY(f.unit().contains(QStringLiteral("Marker: table being sent")));
    }
    // A handset: 520 rooms show message 101 and the rooms left out before
    // anything is sent; OK sends 500, then the common-door table, only
    // marked invalid while the common-door page is hidden.
    void handsetTables()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        SimDevices sim;
        sim.plug(QStringLiteral("lma"), simhid::Kind::Handset);
        SimulatedHidTransport transport(sim.folder());
        TLMA lma(&transport);
        // Snapshot of the handset range 0x1000 to 0x2000, for proving that a cancelled transfer
        // leaves it unchanged.
        const QByteArray before = sim.memory(QStringLiteral("lma"), 0x1000, 0x1000);
        f.prompt->setNextAnswer(Prompt::Cancel);
        // 520 rooms against the handset's 500 leaves rooms 601 to 620 out; the warning starts with
        // text 101 and ends with the last two of them.
        HandsetTransferResult r = SendRoomsToHandset(lma, rooms(520), {}, false, *f.prompt);
        QCOMPARE(r.Sent, 0);
        QCOMPARE(r.LeftOut.size(), 20);
        QVERIFY(f.prompt->shownTexts().value(0).startsWith(Language().GetValue(101)));
        QVERIFY(f.prompt->shownTexts().value(0).endsWith(QStringLiteral("619, 620")));
        QCOMPARE(sim.memory(QStringLiteral("lma"), 0x1000, 0x1000), before);

        f.prompt->setNextAnswer(Prompt::Ok);
        r = SendRoomsToHandset(lma, rooms(520), {}, false, *f.prompt);
        QCOMPARE(r.State, 0);
        QCOMPARE(r.Sent, 500);
        // 500 entries × 8 bytes = 0xFA0 bytes, starting at 0x1000.
        const QByteArray table = sim.memory(QStringLiteral("lma"), 0x1000, 0xFA0);
        QCOMPARE(table.mid(0xFA0 - 8, 3), QByteArray::fromHex("010258"));  // room 600, the 500th
        // The 32 bytes right after the 500th entry read as zero.
        QCOMPARE(sim.memory(QStringLiteral("lma"), 0x1FA0, 32), QByteArray(32, '\0'));
        QCOMPARE(sim.memory(QStringLiteral("lma"), 0x0600, 32), QByteArray(32, char(0xFF)));
    }
    // Installation cards follow the card-recording rule: a door card for
    // door 10 is recorded with that door's mask, a room card with its room;
    // a door outside 1..32 or taken out of the table, and a card still in force are refused
    // before anything is recorded.
    void installationCards_data()
    {
        QTest::addColumn<int>("engine");
        // One row per card test engine, named by the second member of each pair.
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void installationCards()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(780, 7, 3, 2);
        // Door 5 no longer exists, which makes it one of the two refused door ids below.
        db.exec(QStringLiteral("delete from commondoor where ID = ?"), {5});  // a door taken out
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        LockParameterSettings s;
        s.DoorAlarmSound = 32;
        s.MotorInterval = 200;
        InstallCardRequest door;
        door.DoorID = 10;
        door.Holder = QStringLiteral("Fitter");
        door.Start = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        door.End = door.Start.addDays(1);
        // Counts every card record, so each refusal can be shown to add none.
        const auto rows = [&] { return db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(); };

        // Each bad id gets its own blank card and a fresh prompt log. Status 0, a message naming
        // the id and no record are expected.
        for (int id : {33, 5}) {
            enc.newCardOnEncoder(QStringLiteral("x%1").arg(id));
            prompt->clear();
            InstallCardRequest bad = door;
            bad.DoorID = id;
            QCOMPARE(WriteInstallCard(bad, s, *prompt).Status, int16_t(0));
            QVERIFY2(prompt->shownTexts().value(0).contains(QString::number(id)), shownLog(*prompt));
            QCOMPARE(rows(), 0);
        }

        enc.newCardOnEncoder(QStringLiteral("d"), QStringLiteral("0A0B0C0D"));
        InstallCardResult r = WriteInstallCard(door, s, *prompt);
        QCOMPARE(r.Status, int16_t(KW_Done));
        QCOMPARE(r.Rom, QStringLiteral("0A0B0C0D"));
        QCOMPARE(db.value(QStringLiteral("select commondoors from makecardrecord where rom = ?"), {r.Rom}).toString(),
                 QStringLiteral("00020000"));
        // The card type stored for this door card is 11, and no card intent row is left behind.
        QCOMPARE(db.value(QStringLiteral("select cardtype from makecardrecord where rom = ?"), {r.Rom}).toInt(), 11);
        QCOMPARE(db.value(QStringLiteral("select count(*) from cardintent")).toInt(), 0);
        TLock_Make lying;
        // The card is read back from the encoder. Room[8] holds the door number, FlagBit[1] the
        // alarm setting 0x20 (32), and FlagBit[2] the motor byte 0x48 for an interval of 200.
        QCOMPARE(Encoder::ReadCard(lying), int16_t(KW_Done));
        QCOMPARE(lying.Room[8], int16_t(10));
        QCOMPARE(lying.FlagBit[1], int16_t(0x20));
        QCOMPARE(lying.FlagBit[2], int16_t(0x48));

        // The same card again: still in force, refused.
        prompt->clear();
        // The door card is still on the encoder and still in force, so it is refused and the
        // record count stays at one.
        QCOMPARE(WriteInstallCard(door, s, *prompt).Status, int16_t(0));
        QCOMPARE(rows(), 1);

        enc.newCardOnEncoder(QStringLiteral("r"), QStringLiteral("01020304"));
        InstallCardRequest room = door;
        // DoorID 0 makes this a room card for room 780.
        room.DoorID = 0;
        room.Room = 780;
        r = WriteInstallCard(room, s, *prompt);
        QCOMPARE(r.Status, int16_t(KW_Done));
        QCOMPARE(db.value(QStringLiteral("select room from makecardrecord where rom = ?"), {r.Rom}).toInt(), 780);
        QCOMPARE(Encoder::ReadCard(lying), int16_t(KW_Done));
        QCOMPARE(lying.Room[0], int16_t(780));
        // addRoom(780, 7, 3, 2) reads back as building 2, floor 7 and district 3 on the card.
        QCOMPARE(lying.Building, int16_t(2));
        QCOMPARE(lying.Floor[0], int16_t(7));
        QCOMPARE(lying.District[0], int16_t(3));

        // A card the encoder will not write over (an unrecorded guest card):
        // the record made for it is taken back, and the card keeps what it held.
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("05060708"));
        // An unrecorded guest card for 780 is written straight through the encoder, not through
        // the module.
        TLock_Make guest = ValidImage();
        guest.Room[0] = 780;
        QCOMPARE(Encoder::MakeGuestCard(guest), int16_t(KW_Done));
        const int before = rows();
        prompt->clear();
        r = WriteInstallCard(room, s, *prompt);
        // The encoder will not write over the guest card. The record count returns to its earlier
        // value, no intent remains, and only the KW_NotBlank text is shown.
        QCOMPARE(r.Status, int16_t(KW_NotBlank));
        QCOMPARE(rows(), before);
        QCOMPARE(db.value(QStringLiteral("select count(*) from cardintent")).toInt(), 0);
        QCOMPARE(prompt->shownTexts(), QStringList{Language().MakeCardText(KW_NotBlank)});
        QVERIFY(enc.show().contains(QStringLiteral("Type: guest card")));
    }
    // With Lift on a room's card gets its lift data; a lift block the encoder
    // refuses (aimed at the lock's own sector) fails the card: it is erased
    // again and its record taken back.
    void liftBlock_data() { installationCards_data(); }
    void liftBlock()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(780, 7, 3, 2);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // Lift is a global; the scope guard turns it off even when a check ends the test early.
        LockSystemInfo.Lift = 1;
        const auto liftOff = qScopeGuard([] { LockSystemInfo.Lift = 0; });
        InstallCardRequest room;
        room.Room = 780;
        room.Start = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        room.End = QDateTime(QDate(2025, 6, 2), QTime(9, 30));
        const auto rows = [&] { return db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(); };

        // With common data in sector 3 the lift block is accepted.
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("3"));
        enc.newCardOnEncoder(QStringLiteral("a"), QStringLiteral("01020304"));
        QCOMPARE(WriteInstallCard(room, LockParameterSettings{}, *prompt).Status, int16_t(KW_Done));
        QCOMPARE(rows(), 1);
        Encoder::TM1Block lift{};
        QCOMPARE(ReadM1CommonData(lift), int16_t(KW_Done));
        // Expected word values of the lift block. Words 21 to 25 equal the year, month, day, hour
        // and minute of room.End.
        const std::pair<int, int> words[] = {{1, 119}, {2, 7},  {3, 7},  {4, 2},   {16, 2024}, {20, 0}, {21, 2025},
                                             {22, 6},  {23, 2}, {24, 9}, {25, 30}, {26, 11},   {32, 2}, {37, 4}};
        for (const auto &[word, value] : words)
            QVERIFY2(lift[size_t(word)] == value,
                     qPrintable(QStringLiteral("word %1 = %2").arg(word).arg(lift[size_t(word)])));

        // With sector 1 the encoder refuses the lift block, so the whole card fails.
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("1"));
        enc.newCardOnEncoder(QStringLiteral("b"), QStringLiteral("05060708"));
        prompt->clear();
        QVERIFY(WriteInstallCard(room, LockParameterSettings{}, *prompt).Status != KW_Done);
        QCOMPARE(rows(), 1);
        QCOMPARE(db.value(QStringLiteral("select count(*) from cardintent")).toInt(), 0);
        TLock_Make lying;
        // The erased card reads back with FlagBit[0] at 0.
        QCOMPARE(Encoder::ReadCard(lying), int16_t(KW_Done));
        QCOMPARE(lying.FlagBit[0], int16_t(0));
    }
    // "校准时间" from the window: the clock command goes through the command
    // thread to the room's lock on a real dorvask; the lock's clock is set, and
    // a lock that does not answer shows the device's text.
    void networkLockClock_data() { installationCards_data(); }
    void networkLockClock()
    {
        CARD_TEST_DB(db);
        // A real dorvask process; start() must succeed before its port is used.
        DorvaskProcess server;
        QVERIFY(server.start());
        const QString mac = QStringLiteral("0A0B1101");
        // Room 1101 is a networked lock with a MAC and IP; 1102 is added without them.
        db.addRoom(1101, 1, 1, 1, 1, mac);
        db.exec(QStringLiteral("update roominfo set ipadder = ? where room = ?"),
                {QStringLiteral("192.168.1.101"), 1101});
        db.addRoom(1102);  // an offline lock
        RmtClient rc(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
        // A one-hour skew is set on the simulated lock, so setting its clock has something to
        // correct. skew reads it back from the device status.
        QCOMPARE(rc.ConfigureDevice(mac, QStringLiteral("ClockSkew"), 3600), 0);
        const auto skew = [&] {
            QString s;
            rc.DeviceStatus(mac, s);
            return s;
        };
        QVERIFY2(skew().contains(QStringLiteral("clockskew=3600")), qPrintable(skew()));

        TOperateSettings settings;
        settings.ServerAddress = QStringLiteral("127.0.0.1");
        settings.ServerPort = server.port();
        settings.Token = DorvaskProcess::Token;
        settings.Database = dm().Config();
        // The command thread must be running before clicks; the sink routes card commands through
        // it.
        TOperateControl control(settings);
        control.start();
        ScopedCardCommandSink sink(std::make_shared<OperateControlCardSink>(&control));
        LockSystemInfo.NetWorkLock = 1;
        const auto offline = qScopeGuard([] { LockSystemInfo.NetWorkLock = 0; });
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        // LockType 3 must be written to the ini before the window is built, since the verify
        // button's visibility depends on it.
        IniFile(ProgramPaths::iniFile(), true).writeStrings(QStringLiteral("Config"), {{"LockType", "3"}});
        TMakeInstallCard_Form form;
        QVERIFY(!form.btnVerify->isHidden());  // shown for this card technology only
        form.LoadRooms();
        QCOMPARE(form.lvRooms->topLevelItemCount(), 2);
        form.lvRooms->setCurrentItem(form.lvRooms->topLevelItem(1));  // 1102
        // The offline room 1102 does not enable the clock button; 1101 does.
        QVERIFY(!form.btnSetClock->isEnabled());
        form.lvRooms->setCurrentItem(form.lvRooms->topLevelItem(0));  // 1101
        QVERIFY(form.btnSetClock->isEnabled());
        form.btnSetClock->click();
        // The command runs on another thread, so the status is polled until it shows text 72.
        QTRY_COMPARE(form.StatusBar1->text(), Language().GetValue(72));
        QVERIFY(form.btnSetClock->isEnabled());
        QVERIFY2(skew().contains(QStringLiteral("clockskew=0")), qPrintable(skew()));
        const QString shots = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/MakeInstallCard_Form.network.png"));

        // With the lock offline, the wait is for the button to return and the status to leave text
        // 100. The status must then be neither text 72 nor empty, with no dialog shown.
        QCOMPARE(rc.ConfigureDevice(mac, QStringLiteral("Online"), 0), 0);
        form.btnSetClock->click();
        QTRY_VERIFY(form.btnSetClock->isEnabled() && form.StatusBar1->text() != Language().GetValue(100));
        QVERIFY2(form.StatusBar1->text() != Language().GetValue(72) && !form.StatusBar1->text().isEmpty(),
                 qPrintable(form.StatusBar1->text()));
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
        // The command thread is stopped before lockdeskctl runs.
        control.stop();

        // The same from lockdeskctl: a lock that does not answer fails with
        // the device's text; once online its clock is set.
        IniFile(ProgramPaths::iniFile(), true).writeStrings(QStringLiteral("SystemInfo"), {{"NetworkLock", "1"}});
        CtlRun ctl = runCtl(db.home(), {"lock", "time", "1101"});
        QVERIFY2(ctl.code == 1 && !ctl.err.trimmed().isEmpty(), qPrintable(ctl.err));
        QCOMPARE(rc.ConfigureDevice(mac, QStringLiteral("Online"), 1), 0);
        // Online again, with a skew of -600. A successful `lock time` brings it back to 0.
        QCOMPARE(rc.ConfigureDevice(mac, QStringLiteral("ClockSkew"), -600), 0);
        ctl = runCtl(db.home(), {"lock", "time", "1101"});
        QVERIFY2(ctl.code == 0, qPrintable(ctl.err));
        QVERIFY2(skew().contains(QStringLiteral("clockskew=0")), qPrintable(skew()));
        // 1102 has no networked lock, so exit 1.
        QCOMPARE(runCtl(db.home(), {"lock", "time", "1102"}).code, 1);  // no networked lock
    }
    // The window: the filters reload the list, a room's card is written, the
    // listed rooms go to the programming unit.
    void window()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        // Rooms 1101, 1102, 1201, 2101, 2102 and 2201: building b, floor room / 100, all district
        // 1.
        for (int b = 1; b <= 2; ++b)
            for (int room : {101, 102, 201})
                db.addRoom(b * 1000 + room, room / 100, 1, b);
        db.openStay(1102, QStringLiteral("0F0F0F0F"));
        db.exec(QStringLiteral("insert into roomtype (ID, title) values (?, ?)"), {7, QStringLiteral("Suite")});
        // Room 2201 becomes the only Suite.
        db.exec(QStringLiteral("update roominfo set roomtype = ? where room = ?"), {7, 2201});
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TMakeInstallCard_Form form;
        QVERIFY(form.btnVerify->isHidden());
        QVERIFY(form.btnSetClock->isHidden());  // not in network mode
        form.LoadRooms();
        QCOMPARE(form.lvRooms->topLevelItemCount(), 6);
        // Changing the status combo reloads the list: 1 occupied (1102) and 5 vacant out of 6.
        form.cbStatus->setCurrentIndex(InstallRoomFilter::Occupied);
        QCOMPARE(form.lvRooms->topLevelItemCount(), 1);
        form.cbStatus->setCurrentIndex(InstallRoomFilter::Vacant);
        QCOMPARE(form.lvRooms->topLevelItemCount(), 5);
        form.cbStatus->setCurrentIndex(InstallRoomFilter::All);
        // Building 2 has no name in the hotel: it is offered by its number;
        // its floors are those of its rooms.
        QCOMPARE(form.seBuilding->count(), 3);  // every one, 1, 2
        form.seBuilding->setCurrentIndex(form.seBuilding->findData(2));
        QCOMPARE(form.seBuilding->currentText(), QStringLiteral("2"));
        QCOMPARE(form.lvRooms->topLevelItemCount(), 3);
        QCOMPARE(form.seFloor->count(), 3);  // every one, 1, 2
        // Building 2 on floor 2 holds only 2201; index 0 returns to every floor, listing 2101
        // first.
        form.seFloor->setCurrentIndex(form.seFloor->findData(2));
        QCOMPARE(form.lvRooms->topLevelItemCount(), 1);
        form.seFloor->setCurrentIndex(0);
        QCOMPARE(form.lvRooms->topLevelItem(0)->text(0), QStringLiteral("2101"));
        QCOMPARE(form.cbRoomType->currentData().toInt(), -1);  // every type at start
        form.cbRoomType->setCurrentIndex(form.cbRoomType->findText(QStringLiteral("Suite")));
        QCOMPARE(form.lvRooms->topLevelItemCount(), 1);
        QCOMPARE(form.lvRooms->topLevelItem(0)->text(0), QStringLiteral("2201"));
        // The last type entry lists all three rooms of building 2 again.
        form.cbRoomType->setCurrentIndex(form.cbRoomType->count() - 1);
        QCOMPARE(form.lvRooms->topLevelItemCount(), 3);

        enc.newCardOnEncoder(QStringLiteral("i"), QStringLiteral("0A0B0C0D"));
        // Item 2 of the building 2 list is 2201, so its card is written and recorded with that
        // room.
        form.lvRooms->setCurrentItem(form.lvRooms->topLevelItem(2));
        QCOMPARE(form.btnWriteClick(), int(KW_Done));
        QCOMPARE(db.value(QStringLiteral("select room from makecardrecord where rom = ?"), {QStringLiteral("0A0B0C0D")})
                     .toInt(),
                 2201);
        // "Verify card" shows what the card just written holds.
        prompt->clear();
        // The check window opens as a child asynchronously, so both finding it and its filled ROM
        // are polled.
        form.btnVerifyClick();
        TCheckCardForm *check = nullptr;
        QTRY_VERIFY((check = form.findChild<TCheckCardForm *>()) != nullptr);
        QTRY_COMPARE(check->Rom_Edit->text(), QStringLiteral("0A0B0C0D"));
        QCOMPARE(check->RoomNo_Edit->text(), QStringLiteral("2201"));
        check->close();
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));

        // Only the three rooms still listed for building 2 go to the unit.
        form.btnSendRoomsClick();
        QCOMPARE(form.StatusBar1->text(), QStringLiteral("[3]Record(s) sent"));
        QVERIFY(enc.keycard({QStringLiteral("unit")}).contains(QStringLiteral("Entries: 3")));
        const QString shots = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/MakeInstallCard_Form.png"));
    }
};

// Expands to a main() with a full QApplication, which the windows need.
QTEST_MAIN(TestInstallCard)
#include "tst_installcard.moc"
