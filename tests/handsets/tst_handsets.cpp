// The HID transport, the handset protocol and the reader's commands, against
// the simulated devices through the real transport interface.

#include "SimDevices.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include <QtTest>

using simhid::Kind;

namespace {

// Builds count rooms numbered upward from first, all in building 1, district 2, parameter 7 and
// common door 0x15, each on floor number / 100: rooms(500, 1000) gives rooms 1000 to 1499 on
// floors 10 to 14.
TRoomList rooms(int count, int first = 101)
{
    TRoomList list;
    for (int i = 0; i < count; ++i) {
        THdRoomInfo r;
        r.SetBuilding(1);
        r.SetRoomnumber(first + i);
        r.SetFloor((first + i) / 100);
        r.SetDistrict(2);
        r.SetRoomparameter(7);
        r.SetCommDoor(0x15);
        list.AddRoom(r);
    }
    return list;
}

// Each value is cut to one byte by the char conversion.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

}  // namespace

class TestHandsets : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void decodeStatus_data();
    void decodeStatus();
    void packRoomList();
    void handsetFrames_data();
    void handsetFrames();
    void readerFrames_data();
    void readerFrames();
    void readerRecordAnswer();

    void scanOpensOnlyTheMatchingDevice();
    void rescanClosesThePreviousHandle();
    void deviceChangeHandlerIsCalledOnceAtOnce();
    void badReportsAreRefused();

    void guestTableOf500Rooms();
    void tablesTooLongAreRefusedBeforeWriting();
    void commonDoorsOffWritesOnlyTheMarker();
    void writesAreRetriedThreeTimes();
    void forcedStatusShowsItsText();
    void refusedBlockStopsTheTable();
    void unpluggedMidTransferStopsCleanly();
    void logSlotsAreParsed();
    void failedBlockReadDeliversNothing();
    void secondCommandDuringTransferIsBusy();
    void deviceChangeDuringTransferWaits();

    void readerCommands();
    void readerRecordsAndCountOfFFFF();

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scoped;
};

// Runs before each test function, so each test gets a fresh program folder, the language reset to
// ID 1033 and a new scripted prompt.
void TestHandsets::init()
{
    // The prompt scope ends before the old program folder is destroyed.
    m_scoped.reset();
    // The old program folder goes first: its end clears the program paths.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    m_home->copyLanguageFiles();
    Language().Reset();
    Language().SetLanguageID(1033);
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scoped = std::make_unique<ScopedPrompt>(m_prompt);
}

void TestHandsets::decodeStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    // Each row pairs a status byte with its decoded state: 0x00 and 0x02 both give 0, 0x01 gives
    // 1, 0x03 gives 2, 0xF1 gives 3, 0xF2 gives 4, and bytes outside the table, such as 0x05 or
    // 0xFF, give -1.
    const int table[][2] = {{0x00, 0}, {0x02, 0}, {0x01, 1}, {0x03, 2}, {0xF1, 3}, {0xF2, 4}, {0x05, -1}, {0xFF, -1}};
    for (const auto &row : table)
        QTest::addRow("0x%02X", row[0]) << row[0] << row[1];
}

void TestHandsets::decodeStatus()
{
    QFETCH(int, status);
    QFETCH(int, state);
    QCOMPARE(TDeviceHandset::DecodeStatus(uint8_t(status)), state);
}

void TestHandsets::packRoomList()
{
    TRoomList five = rooms(5, 298);  // rooms 298..302: the third is room 300
    // Room 300 packs as building 01, room 01 2C (0x012C = 300, high byte first), floor 03,
    // district 02, parameter 07, common door 15 and a zero byte.
    const TRoomInfoPackDatas p = TDeviceHandset::PackRoomList(five);
    // Entries are eight bytes, four to a packet, and a zero packet closes the list: five rooms
    // fill one packet and one entry of a second, plus the closing packet, three in all; an empty
    // list yields only the closing packet.
    QCOMPARE(p.size(), 3);
    // Room 300 is the third entry of the first packet.
    QCOMPARE(hexBytes(p[0].data(), 16, 23), QStringLiteral("01 01 2C 03 02 07 15 00"));
    // The second packet: room 302 and three empty entries; the third is all zero.
    QCOMPARE(hexBytes(p[1].data(), 0, 7), QStringLiteral("01 01 2E 03 02 07 15 00"));
    QVERIFY(std::all_of(p[1].begin() + 8, p[1].end(), [](uint8_t b) { return b == 0; }));
    QVERIFY(std::all_of(p[2].begin(), p[2].end(), [](uint8_t b) { return b == 0; }));
    QCOMPARE(TDeviceHandset::PackRoomList(TRoomList()).size(), 1);
    // GetRoom gives null outside 0..4 for five rooms, negative indexes included.
    QVERIFY(five.GetRoom(4) && !five.GetRoom(5) && !five.GetRoom(-1));
}

// Frames as the handset receives them: bytes 1..4 and the payload with its checksum.
void TestHandsets::handsetFrames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("head");  // bytes 1..4
    QTest::addColumn<int>("from");      // payload bytes from..to
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("checksumAt");
    QTest::addColumn<int>("checksum");

    // Year 24, month 03, weekday 04, day 07 and 14:05:09, each written as its decimal digits in
    // hex; head byte 4 is the payload length, 7. The checksum is the low byte of the payload sum:
    // 0x24+0x03+0x04+0x07+0x14+0x05+0x09 = 0x54.
    QTest::newRow("clock Thursday 2024-03-07 14:05:09")
        << "clock"
        << "02 10 00 07" << 5 << 11 << "24 03 04 07 14 05 09" << 12 << 0x54;
    // The hotel number's four bytes, then sector 5; the checksum is again the payload sum cut to
    // one byte.
    QTest::newRow("hotel A1B2C3D4 sector 5")
        << "hotel"
        << "02 40 00 20" << 5 << 12 << "A1 B2 C3 D4 00 05 00 00" << 40 << ((0xA1 + 0xB2 + 0xC3 + 0xD4 + 5) & 0xFF);
    // Each password character becomes its hex value, so 1a2F gives 01 0A 02 0F.
    QTest::newRow("password 1a2F") << "password"
                                   << "02 41 00 20" << 5 << 14 << "01 0A 02 0F 00 00 00 00 AA 00" << 40
                                   << ((1 + 0x0A + 2 + 0x0F + 0xAA) & 0xFF);
    // An empty password is 32 zero bytes with checksum 0; the simulator reports it as 64 zero
    // digits.
    QTest::newRow("empty password") << "empty password"
                                    << "02 41 00 20" << 5 << 36 << QString("00 ").repeated(32).trimmed() << 40 << 0;
    // checksumAt -1 leaves the checksum unchecked for this frame.
    QTest::newRow("clear log count") << "clear logs"
                                     << "02 32 00 01" << 5 << 6 << "61 00" << -1 << 0;
}

void TestHandsets::handsetFrames()
{
    QFETCH(QString, operation);
    QFETCH(QString, head);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, payload);
    QFETCH(int, checksumAt);
    QFETCH(int, checksum);

    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    QVERIFY(lma.HasHandset());
    // Starts at -9 so a state left unwritten fails the comparison with 0.
    int state = -9;
    bool ok = false;
    if (operation == "clock") {
        ok = lma.SetHandsetTime(&state, QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        QCOMPARE(sim.value("lma", "clock"), QStringLiteral("2024-03-07 14:05:09"));
    } else if (operation == "hotel") {
        lma.SetHotelNumber("A1B2C3D4");
        lma.SetSector(5);
        ok = lma.SetSystemParameter(&state);
        QCOMPARE(sim.value("lma", "hotel"), QStringLiteral("A1B2C3D4"));
        QCOMPARE(sim.value("lma", "sector"), QStringLiteral("5"));
    } else if (operation == "password") {
        lma.SetHandsetPassword("1a2F");
        ok = lma.SetSystemPassword(&state);
    } else if (operation == "empty password") {
        lma.SetEmpPassword(true);
        ok = lma.SetSystemPassword(&state);
        QCOMPARE(sim.value("lma", "password"), QString("0").repeated(64));
    } else if (operation == "clear logs") {
        sim.set("lma", {{"log-count", "4"}});
        ok = lma.ClearRoomNumberCount(&state);
        QCOMPARE(sim.value("lma", "log-count"), QStringLiteral("0"));
    }
    QVERIFY(ok);
    QCOMPARE(state, 0);
    const uint8_t *f = lma.SendBuffer();
    // Byte 0 of the buffer is zero; the frame proper starts at byte 1.
    QCOMPARE(f[0], uint8_t(0));
    QCOMPARE(hexBytes(f, 1, 4), head);
    QCOMPARE(hexBytes(f, from, to), payload);
    if (checksumAt >= 0)
        QCOMPARE(int(f[checksumAt]), checksum);
}

void TestHandsets::readerFrames_data()
{
    QTest::addColumn<QString>("operation");
    // Reader frames start with A8, then the command, a two-byte length and the payload, and end in
    // the low byte of the payload sum: for the clock 0x24+0x03+0x03+0x15+0x08+0x30+0x00 = 0x77.
    QTest::addColumn<QString>("frame");   // bytes 1..(last)
    QTest::addColumn<QString>("stored");  // key=value the reader keeps afterwards

    // The weekday byte carries the week of the month: (15 - 1) div 7 + 1 = 3.
    QTest::newRow("clock 2024-03-15 08:30:00") << "clock"
                                               << "A8 10 00 07 24 03 03 15 08 30 00 77"
                                               << "weekday=3";
    // The key goes out twice followed by FF FF; 2 × (0xA1+0xB2+0xC3+0xD4) + 2 × 0xFF = 2002 leaves
    // 0xD2 in the low byte.
    QTest::newRow("key A1B2C3D4") << "key"
                                  << "A8 30 00 0A A1 B2 C3 D4 A1 B2 C3 D4 FF FF D2"
                                  << "key=A1B2C3D4";
    // Hotel sector 12, then 2; the checksum 0x12 + 0x02 = 0x14.
    QTest::newRow("sectors 12 and 2") << "sectors"
                                      << "A8 31 00 02 12 02 14"
                                      << "hotel-sector=12";
    QTest::newRow("reader ID 7") << "id"
                                 << "A8 32 00 01 07 07"
                                 << "id=7";
    QTest::newRow("clear records") << "clear"
                                   << "A8 22 00 01 00 00"
                                   << "record-count=0";
}

void TestHandsets::readerFrames()
{
    QFETCH(QString, operation);
    QFETCH(QString, frame);
    QFETCH(QString, stored);

    SimDevices sim;
    sim.plug("zi", Kind::Reader);
    // One stored record gives the clear row something to remove, so record-count=0 shows the
    // command took effect.
    sim.addRecord("zi", QDateTime(QDate(2024, 1, 2), QTime(7, 0)), 1, 101, bytes({1, 2, 3, 4}));
    SimulatedHidTransport transport(sim.folder());
    TLA168 reader(&transport);
    QVERIFY(reader.HasHandset());
    int state = -9;
    if (operation == "clock")
        state = reader.SetDeviceDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 30)));
    else if (operation == "key")
        state = reader.SetMifareCardPassword("A1B2C3D4");
    else if (operation == "sectors")
        state = reader.SetSector(12, 2);
    else if (operation == "id")
        state = reader.SetZI168ID(7);
    else if (operation == "clear")
        state = reader.ClearRecord();
    QCOMPARE(state, 0);
    QCOMPARE(reader.DeviceState(), 0);
    // The number of hex pairs in the expected frame is its last byte index, since the frame starts
    // at byte 1.
    const int last = int(frame.split(' ').size());
    QCOMPARE(hexBytes(reader.SendBuffer(), 1, last), frame);
    const QStringList kv = stored.split('=');
    QCOMPARE(sim.value("zi", kv[0]), kv[1]);
}

void TestHandsets::readerRecordAnswer()
{
    uint8_t answer[65] = {};
    const uint8_t record[] = {0x24, 0x03, 0x15, 0x08, 0x30, 0x59, 0x07, 0x04, 0xB1, 0x0A, 0xBC, 0x01, 0xEF};
    // The record starts at byte 7 of the answer: date and time 2024-03-15 08:30:59 in BCD, handset
    // ID 07, room 04 B1 (0x04B1 = 1201) and the four card bytes.
    std::copy(std::begin(record), std::end(record), answer + 7);
    TLA168Record r;
    QVERIFY(TLA168::DecodeRecord(answer, &r));
    QCOMPARE(r.RoomNumber, 1201);
    QCOMPARE(r.HandsetID, 7);
    QCOMPARE(r.CardNumber, QStringLiteral("0ABC01EF"));
    QCOMPARE(r.DateTime, QDateTime(QDate(2024, 3, 15), QTime(8, 30, 59)));
    // 31 February is no date: the record cannot be stored.
    answer[8] = 0x02;
    answer[9] = 0x31;
    QVERIFY(!TLA168::DecodeRecord(answer, &r));
}

void TestHandsets::scanOpensOnlyTheMatchingDevice()
{
    SimDevices sim;
    sim.plug("a-keyboard", Kind::Other, "Keyboard");
    // A device with vendor and product IDs of its own, which neither scanner opens.
    sim.set("a-keyboard", {{"vendor-id", "0x046D"}, {"product-id", "0xC31C"}});
    CountingTransport transport(sim.folder());
    {
        TLMA lma(&transport);
        TLA168 reader(&transport);
        QVERIFY(!lma.HasHandset());
        QVERIFY(!reader.HasHandset());
        QVERIFY(lma.ProductName().isEmpty());
        int state = 0;
        QVERIFY(!lma.SetHandsetTime(&state, QDateTime::currentDateTime()));
        QCOMPARE(state, -1);

        sim.plug("b-reader", Kind::Reader, "ZI168 reader");
        // Each object rescans on its own; only the reader's scan picks up the new file, and one
        // handle is open afterwards.
        reader.DoDeviceChange();
        lma.DoDeviceChange();
        QVERIFY(reader.HasHandset());
        QVERIFY(!lma.HasHandset());
        QCOMPARE(reader.ProductName(), QStringLiteral("ZI168 reader"));
        QCOMPARE(transport.openHandles(), 1);
        QVERIFY(reader.DevicePath().endsWith("b-reader.hid"));
    }
    // Leaving the block destroys both objects, which closes the reader's handle.
    QCOMPARE(transport.openHandles(), 0);
}

void TestHandsets::rescanClosesThePreviousHandle()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    CountingTransport transport(sim.folder());
    TLMA lma(&transport);
    for (int i = 0; i < 5; ++i)
        lma.DoDeviceChange();
    // Six opens, one when lma was built and one per rescan; one live handle means each rescan
    // closed the one before.
    QCOMPARE(transport.opened, 6);
    QCOMPARE(transport.openHandles(), 1);
    sim.unplug("lma");
    // With the file gone the rescan finds nothing and the last handle is closed too.
    lma.DoDeviceChange();
    QVERIFY(!lma.HasHandset());
    QCOMPARE(transport.openHandles(), 0);
}

void TestHandsets::deviceChangeHandlerIsCalledOnceAtOnce()
{
    SimDevices sim;
    SimulatedHidTransport transport(sim.folder());
    TLA168 reader(&transport);
    int calls = 0;
    // Setting a handler calls it once at once; replacing it does not call the new one, and a
    // rescan calls only the current one: 1 + 10 = 11.
    reader.SetOnDeviceChange([&] { ++calls; });
    QCOMPARE(calls, 1);
    reader.SetOnDeviceChange([&] { calls += 10; });
    QCOMPARE(calls, 1);
    reader.DoDeviceChange();
    QCOMPARE(calls, 11);
}

void TestHandsets::badReportsAreRefused()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    const QVector<HidDeviceInfo> list = transport.enumerate();
    QCOMPARE(list.size(), 1);
    auto dev = transport.open(list[0].path);
    QVERIFY(dev);
    // A 65-byte report: byte 0 zero, then the clock frame from the handsetFrames table with
    // checksum 0x54.
    uint8_t report[65] = {0, 0x02, 0x10, 0, 7, 0x24, 0x03, 0x04, 0x07, 0x14, 0x05, 0x09, 0x54};
    uint8_t answer[65] = {};
    // A report of the wrong length is not taken.
    QVERIFY(!dev->writeReport(report, 64));
    // No write was taken, so there is no answer to read.
    QVERIFY(!dev->getInputReport(answer, 65));
    // A wrong checksum: status 3, the clock is not set.
    report[12] = 0x55;
    QVERIFY(dev->writeReport(report, 65));
    QVERIFY(dev->getInputReport(answer, 65));
    // Status 0x03 decodes to 2, as in the decodeStatus table.
    QCOMPARE(TDeviceHandset::DecodeStatus(answer[3]), 2);
    QVERIFY(sim.value("lma", "clock").isEmpty());
    // Another device's code: no answer at all.
    report[1] = 0xA8;
    // The checksum is restored so only the device code differs.
    report[12] = 0x54;
    QVERIFY(dev->writeReport(report, 65));
    QVERIFY(!dev->getInputReport(answer, 65));
    // Devices announcing longer reports than the program's buffers are left alone.
    sim.set("lma", {{"input-report-length", "129"}});
    // The new scan sees the announced 129-byte input reports and opens nothing.
    TLMA lma(&transport);
    QVERIFY(!lma.HasHandset());
}

void TestHandsets::guestTableOf500Rooms()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int ticks = 0;
    lma.SetOnChange([&] { ++ticks; });
    int state = -9;
    QVERIFY(lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(500, 1000)));
    QCOMPARE(state, 0);
    QCOMPARE(ticks, 126);
    // The table starts at 0x1000 and holds 500 × 8 = 4000 = 0xFA0 bytes; the marker sits right
    // after it at 0x1FA0.
    const QByteArray table = sim.memory("lma", 0x1000, 0xFA0);
    QCOMPARE(table.mid(0, 8), bytes({1, 0x03, 0xE8, 10, 2, 7, 0x15, 0}));          // room 1000
    QCOMPARE(table.mid(0xFA0 - 8, 8), bytes({1, 0x05, 0xDB, 14, 2, 7, 0x15, 0}));  // room 1499
    // The closing zero packet lands on the marker, which ends valid (zero).
    QCOMPARE(sim.memory("lma", 0x1FA0, 32), QByteArray(32, '\0'));
    // The common-door table was not touched.
    QCOMPARE(sim.memory("lma", 0x0600, 32), QByteArray(32, char(0xFF)));
}

void TestHandsets::tablesTooLongAreRefusedBeforeWriting()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int state = -9;
    QVERIFY(lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(3)));
    const QByteArray before = sim.memory("lma", 0, 0x2000);
    // One room over 500 is refused with InvalidParameter; 33 common-door rooms are refused too,
    // and the memory compared below shows nothing was written.
    QVERIFY(!lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(501)));
    QCOMPARE(state, int(HandsetState::InvalidParameter));
    QVERIFY(!lma.SetRoomNumber(ebOn, CommRoom, &state, rooms(33)));
    QCOMPARE(sim.memory("lma", 0, 0x2000), before);
    // Bad hotel numbers and passwords are refused before sending too.
    for (const char *hotel : {"A1B2C3", "A1B2C3D4E5", "G1B2C3D4", ""}) {
        lma.SetHotelNumber(hotel);
        QVERIFY(!lma.SetSystemParameter(&state));
        QCOMPARE(state, int(HandsetState::InvalidParameter));
    }
    // Passwords of 3 or 5 characters or with a non-hex digit fail the same way.
    for (const char *password : {"123", "12345", "12G4"}) {
        lma.SetHandsetPassword(password);
        QVERIFY(!lma.SetSystemPassword(&state));
    }
    // The hotel still holds its initial zeros and the password was never set, so none of those
    // frames reached the device.
    QCOMPARE(sim.value("lma", "hotel"), QStringLiteral("00000000"));
    QVERIFY(sim.value("lma", "password").isEmpty());
}

void TestHandsets::commonDoorsOffWritesOnlyTheMarker()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int state = -9;
    // Switching common doors on writes the table at 0x0500 and sets its marker at 0x0600 to zeros.
    QVERIFY(lma.SetRoomNumber(ebOn, CommRoom, &state, rooms(2)));
    QCOMPARE(sim.memory("lma", 0x0600, 32), QByteArray(32, '\0'));
    const QByteArray table = sim.memory("lma", 0x0500, 0x100);
    // Off rewrites only the marker, to 0xFF, and leaves the table bytes as they were.
    QVERIFY(lma.SetRoomNumber(enOff, CommRoom, &state, rooms(2)));
    QCOMPARE(state, 0);
    QCOMPARE(sim.memory("lma", 0x0600, 32), QByteArray(32, char(0xFF)));
    QCOMPARE(sim.memory("lma", 0x0500, 0x100), table);
}

void TestHandsets::writesAreRetriedThreeTimes()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int state = -9;
    // Two failed writes: the third attempt sets the clock.
    sim.set("lma", {{"fail-writes", "2"}});
    QVERIFY(lma.SetHandsetTime(&state, QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    QCOMPARE(state, 0);
    QCOMPARE(sim.value("lma", "clock"), QStringLiteral("2025-01-01 00:00:00"));
    // Three failures use up the attempts: state -1 and the clock keeps its 2025 value.
    sim.set("lma", {{"fail-writes", "3"}});
    QVERIFY(!lma.SetHandsetTime(&state, QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
    QCOMPARE(state, -1);
    QCOMPARE(sim.value("lma", "clock"), QStringLiteral("2025-01-01 00:00:00"));
    // A block read that fails twice is read on the third attempt.
    sim.set("lma", {{"fail-reads", "2"}});
    uint8_t block[32];
    QVERIFY(lma.ReadBlock(0x0600, block, &state));
    QCOMPARE(state, 0);
}

void TestHandsets::forcedStatusShowsItsText()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    // The device answers the next command with status 0xF1 once; 0xF1 decodes to state 3.
    sim.set("lma", {{"force-status", "0xF1"}, {"force-count", "1"}});
    int state = -9;
    lma.SetHandsetTime(&state, QDateTime::currentDateTime());
    QCOMPARE(state, 3);
    QCOMPARE(Language().HandsetEvtMsg(int16_t(state)), QStringLiteral("The handset refused the password."));
    QVERIFY(sim.value("lma", "clock").isEmpty());
    // The next command is carried out again.
    lma.SetHandsetTime(&state, QDateTime::currentDateTime());
    // force-count is used up, so the same command now succeeds.
    QCOMPARE(state, 0);
}

void TestHandsets::refusedBlockStopsTheTable()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    // The marker write goes through, the first packet is refused.
    sim.set("lma", {{"force-status", "0xF1"}, {"force-count", "0"}});
    int state = -9;
    int ticks = 0;
    // The first change call arms one refusal, so the block after it is refused and no second call
    // comes.
    lma.SetOnChange([&] {
        if (++ticks == 1)
            sim.set("lma", {{"force-count", "1"}});
    });
    QVERIFY(!lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(20)));
    QCOMPARE(state, 3);
    QCOMPARE(ticks, 1);
    // The table stays marked invalid.
    QCOMPARE(sim.memory("lma", 0x1FA0, 32), QByteArray(32, char(0xFF)));
}

void TestHandsets::unpluggedMidTransferStopsCleanly()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int changes = 0;
    connect(&lma, &TDeviceHandset::deviceChanged, this, [&] { ++changes; });
    // The device file is removed partway through the 500-room transfer, which then fails with -1.
    sim.set("lma", {{"unplug-after", "10"}});
    int state = -9;
    QVERIFY(!lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(500)));
    QCOMPARE(state, -1);
    QVERIFY(!QFile::exists(sim.file("lma")));
    // The rescan finds nothing and emits deviceChanged once; later commands fail with -1.
    lma.DoDeviceChange();
    QVERIFY(!lma.HasHandset());
    QCOMPARE(changes, 1);
    QVERIFY(!lma.SetHandsetTime(&state, QDateTime::currentDateTime()));
    QCOMPARE(state, -1);
}

void TestHandsets::logSlotsAreParsed()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8));
    // Each of ten slots holds five records: one of kind 3, one of kind 2, one of kind 11, one with
    // a spoiled month and one dated 31 February; only the first two come back, 2 × 10 = 20.
    for (int i = 0; i < 10; ++i) {
        QVector<simhid::LogRecord> recs;
        recs.append({bytes({0x12, 0x34, 0x56, 0x78}), 3, t.addDays(i)});
        recs.append({bytes({0x12, 0x34, 0x56, 0x78}), 2, t});  // kind 2: no card number
        recs.append({bytes({1, 1, 1, 1}), 11, t});             // kind outside 2..10
        recs.append({bytes({1, 1, 1, 1}), 4, t});
        // The slot's header values show up as building 1, room 1201 + i and floor 12 in the parsed
        // records.
        QByteArray slot = simhid::packLogSlot(1, 1201 + i, 12, recs);
        slot[256 + 3 * 9 + 5] = char(0x4D);  // month 13
        QByteArray feb31 =
            simhid::packLogSlot(0, 0, 0, {{bytes({1, 1, 1, 1}), 5, QDateTime(QDate(2024, 3, 31), QTime(1, 1))}});
        feb31[256 + 5] = char(0x52);  // kind 5, February: the 31st does not exist
        // The fifth record position is overwritten with the 31 February record taken from the
        // first record position, at offset 256, of its own slot.
        slot.replace(256 + 4 * 9, 9, feb31.mid(256, 9));
        // Slot i lives at 0x10000 + i × 0x2000.
        sim.writeMemory("lma", 0x10000 + i * 0x2000, slot);
    }
    // A count above the ten slots reads the ten slots only.
    sim.set("lma", {{"log-count", "12"}});
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    // GetRoomCount reports the stored 12 as it is.
    QCOMPARE(lma.GetRoomCount(), 12);
    QList<TRoomRecord> list;
    int state = -9;
    QVERIFY(lma.GetRecordData(&list, &state));
    QCOMPARE(state, 0);
    QCOMPARE(list.size(), 20);
    const TRoomRecord &first = list.at(0);
    QCOMPARE(first.CardNumber, QStringLiteral("12345678"));
    QCOMPARE(first.RoomNumber, 1201);
    QCOMPARE(first.Building, 1);
    QCOMPARE(first.Floor, 12);
    QCOMPARE(first.OpenKind, 3);
    QCOMPARE(first.OpenTime, t);
    // The kind-2 record keeps no card number and reads as eight zeros.
    QCOMPARE(list.at(1).CardNumber, QStringLiteral("00000000"));
    QCOMPARE(list.at(19).RoomNumber, 1210);
    // Index 18 is the first record of slot 9, dated nine days on.
    QCOMPARE(list.at(18).OpenTime, t.addDays(9));

    // A slot full of 0xFF gives no records; a count of 0 gives none and says so.
    QList<TRoomRecord> none;
    const QByteArray erased(0x2000, char(0xFF));
    TLMA::ParseLogSlot(reinterpret_cast<const uint8_t *>(erased.constData()), int(erased.size()), &none);
    QVERIFY(none.isEmpty());
    // After the count is cleared, GetRecordData fails with NoRecords and leaves the list empty.
    QVERIFY(lma.ClearRoomNumberCount(&state));
    QVERIFY(!lma.GetRecordData(&none, &state));
    QCOMPARE(state, int(HandsetState::NoRecords));
    QVERIFY(none.isEmpty());
}

void TestHandsets::failedBlockReadDeliversNothing()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    sim.writeMemory(
        "lma", 0x10000,
        simhid::packLogSlot(1, 101, 1, {{bytes({1, 2, 3, 4}), 3, QDateTime(QDate(2024, 1, 1), QTime(1, 1))}}));
    sim.set("lma", {{"log-count", "2"}});
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int blocks = 0;
    lma.SetOnChange([&] {
        // With 32-byte blocks a 0x2000-byte slot takes 256 reads, so the refusal at the 300th
        // change call falls after slot 0 was read in full.
        if (++blocks == 300)
            sim.set("lma", {{"force-status", "0xF2"}, {"force-count", "1"}});
    });
    QList<TRoomRecord> list;
    int state = -9;
    QVERIFY(!lma.GetRecordData(&list, &state));
    // The state is the raw status 0xF2, and the list stays empty although slot 0 was read before
    // the failure.
    QCOMPARE(state, 0xF2);
    QVERIFY(list.isEmpty());
}

void TestHandsets::secondCommandDuringTransferIsBusy()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    SimulatedHidTransport transport(sim.folder());
    TLMA lma(&transport);
    int innerState = -9;
    bool innerOk = true;
    // Runs during the transfer; while Busy the nested command must fail with HandsetState::Busy
    // and send nothing.
    lma.SetOnChange([&] {
        if (!lma.Busy())
            return;
        innerOk = lma.SetHandsetTime(&innerState, QDateTime::currentDateTime());
    });
    int state = -9;
    QVERIFY(lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(8)));
    QVERIFY(!innerOk);
    QCOMPARE(innerState, int(HandsetState::Busy));
    QVERIFY(sim.value("lma", "clock").isEmpty());
    // Busy clears once the transfer ends.
    QVERIFY(!lma.Busy());
}

void TestHandsets::deviceChangeDuringTransferWaits()
{
    SimDevices sim;
    sim.plug("lma", Kind::Handset);
    CountingTransport transport(sim.folder());
    TLMA lma(&transport);
    int changes = 0;
    connect(&lma, &TDeviceHandset::deviceChanged, this, [&] { ++changes; });
    // Every change call asks for a rescan while the transfer is still running.
    lma.SetOnChange([&] { lma.DoDeviceChange(); });
    int state = -9;
    QVERIFY(lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms(40)));
    QCOMPARE(state, 0);
    // One rescan after the transfer, none in the middle of it.
    QCOMPARE(changes, 1);
    // Two opens: construction and the single rescan after the transfer; the handset is still found
    // afterwards.
    QCOMPARE(transport.opened, 2);
    QVERIFY(lma.HasHandset());
}

void TestHandsets::readerCommands()
{
    SimDevices sim;
    sim.plug("zi", Kind::Reader);
    SimulatedHidTransport transport(sim.folder());
    TLA168 reader(&transport);
    const QDateTime when(QDate(2024, 3, 15), QTime(8, 30));
    QCOMPARE(reader.SetDeviceDateTime(when), 0);
    // Allows two seconds for the simulated clock to move on between the set and the read.
    QVERIFY(qAbs(reader.GetDeviceDateTime().secsTo(when)) <= 2);
    QCOMPARE(reader.SetZI168ID(42), 0);
    QCOMPARE(reader.GetZI168ID(), 42);
    // A key of 7 characters (or not hex) returns 3 and sends nothing.
    const QString keyBefore = sim.value("zi", "key");
    QCOMPARE(reader.SetMifareCardPassword("A1B2C3D"), 3);
    QCOMPARE(reader.SetMifareCardPassword("A1B2C3DX"), 3);
    QCOMPARE(sim.value("zi", "key"), keyBefore);
    // Equal sectors are refused by the reader.
    QCOMPARE(reader.SetSector(3, 3), int(HandsetState::Busy));
    // ID 0 is refused with InvalidParameter.
    QCOMPARE(reader.SetZI168ID(0), int(HandsetState::InvalidParameter));
    sim.unplug("zi");
    // Once unplugged, the getters give NoDateTime and ID 0, and DeviceState reports -1.
    QCOMPARE(reader.GetDeviceDateTime(), TLA168::NoDateTime());
    QCOMPARE(reader.GetZI168ID(), 0);
    QCOMPARE(reader.DeviceState(), -1);
}

void TestHandsets::readerRecordsAndCountOfFFFF()
{
    SimDevices sim;
    sim.plug("zi", Kind::Reader);
    const QDateTime t(QDate(2024, 6, 1), QTime(7, 15, 30));
    for (int i = 0; i < 3; ++i)
        sim.addRecord("zi", t.addSecs(i * 60), 9, 1201 + i, bytes({0xDE, 0xAD, 0xBE, i}));
    SimulatedHidTransport transport(sim.folder());
    TLA168 reader(&transport);
    QList<TLA168Record> list;
    reader.ReadRecordToList(&list);
    QCOMPARE(reader.DeviceState(), 0);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(2).RoomNumber, 1203);
    QCOMPARE(list.at(2).CardNumber, QStringLiteral("DEADBE02"));
    QCOMPARE(list.at(2).DateTime, t.addSecs(120));
    QCOMPARE(list.at(2).HandsetID, 9);
    // A counter of 65 535 over three records: the read ends with the
    // reader's error at the fourth record, which the caller shows.
    sim.set("zi", {{"reported-count", "65535"}});
    // GetRecordCount passes the reader's 65535 through.
    QCOMPARE(reader.GetRecordCount(), 65535);
    reader.ReadRecordToList(&list);
    // The list still holds only the three real records.
    QCOMPARE(list.size(), 3);
    QCOMPARE(reader.DeviceState(), int(HandsetState::MemoryFull));
}

QTEST_GUILESS_MAIN(TestHandsets)
#include "tst_handsets.moc"
