// Times one exchange with a simulated handset, a 500-room table, reading and
// parsing ten full log slots, and storing 10,000 reader records; reports the
// longest gap between two progress ticks (when the window gets its events).
#include "support/BenchSupport.h"

#include "database/InitMDB_unit.h"
#include "handsets/HidTransport.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "handsets/SimulatedHandset.h"
#include "handsets/Zi168Records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Number of block reads timed together; the printed figure is the total time divided by this
// count.
constexpr int Exchanges = 2000;
// The parse timing is repeated this many times and the median is reported: after sorting 50
// rounds, index 25 is taken.
constexpr int ParseRounds = 50;
constexpr int ReaderRecords = 10000;

// Converts nanoseconds to fractional milliseconds, e.g. 2,500,000 ns gives 2.5.
double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The longest time between two ticks of a transfer.
class Gaps
{
public:
    // Resets both the last tick and the maximum, so a gap from an earlier transfer never carries
    // over and the first tick is measured from this call.
    void start()
    {
        m_timer.start();
        m_last = 0;
        m_max = 0;
    }
    // Each tick measures the time since the previous tick, or since start for the first one, and
    // keeps the largest; ticks at 3, 5 and 12 ms give gaps of 3, 2 and 7, so maxMs reports 7.
    void tick()
    {
        const qint64 now = m_timer.nsecsElapsed();
        m_max = std::max(m_max, now - m_last);
        m_last = now;
    }
    double maxMs() const { return ms(m_max); }

private:
    QElapsedTimer m_timer;
    qint64 m_last = 0;
    qint64 m_max = 0;
};

// Builds one log-slot image holding 800 records with the same card bytes, a value cycling from 3
// to 10 and times 600 s apart from a fixed start; the third argument to packLogSlot is room / 100,
// e.g. 1203 gives 12.
QByteArray fullSlot(int room)
{
    QVector<simhid::LogRecord> records;
    const QDateTime t(QDate(2024, 5, 1), QTime(6, 0));
    for (int i = 0; i < 800; ++i)
        records.append({QByteArray::fromHex("1A2B3C4D"), 3 + i % 8, t.addSecs(qint64(i) * 600)});
    return simhid::packLogSlot(1, room, room / 100, records);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder becomes the program folder, so everything the bench writes lands there
    // and is removed when home goes out of scope.
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    // A non-interactive prompt is installed so no question can stop the run waiting for an answer.
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString folder = home.filePath(QStringLiteral("handsets"));
    QDir().mkpath(folder);
    SimulatedHidTransport transport(folder);
    QString error;
    // Both device files must exist before the handset object is made; if either cannot be created,
    // its error is printed and the bench exits with 1.
    if (!simhid::DeviceFile::create(folder + QStringLiteral("/lma.hid"), simhid::Kind::Handset, QStringLiteral("LMA"),
                                    &error) ||
        !simhid::DeviceFile::create(folder + QStringLiteral("/zi.hid"), simhid::Kind::Reader, QStringLiteral("ZI168"),
                                    &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TLMA lma(&transport);
    // Without a handset found on the transport, the bench exits with 1 and prints nothing.
    if (!lma.HasHandset())
        return 1;

    // One exchange: a block read (write the request, fetch the answer).
    QElapsedTimer t;
    uint8_t block[32];
    int status = 0;
    t.start();
    // Addresses cycle through 256 blocks of 32 bytes from 0x10000, so reads repeat over the same
    // 8,192-byte window; i = 257 reads 0x10020.
    for (int i = 0; i < Exchanges; ++i)
        lma.ReadBlock(0x10000 + (i % 256) * 32, block, &status);
    std::printf("one exchange with the simulated handset: %.3f ms (mean of %d)\n", ms(t.nsecsElapsed()) / Exchanges,
                Exchanges);

    // A full guest-room table.
    TRoomList rooms;
    // The floor rises every 50 rooms: index 120 gets room 1120 on floor 12.
    for (int i = 0; i < HandsetMemory::MaxGuestRooms; ++i) {
        THdRoomInfo r;
        r.SetBuilding(1);
        r.SetRoomnumber(1000 + i);
        r.SetFloor(10 + i / 50);
        rooms.AddRoom(r);
    }
    Gaps gaps;
    // Each change notification ticks the gap timer. The lambda holds gaps by reference, and it is
    // cleared again before the log-slot section ends.
    lma.SetOnChange([&] { gaps.tick(); });
    int state = 0;
    // The gap timer starts right before the call, so the first gap counts from the start of the
    // table write.
    gaps.start();
    t.restart();
    lma.SetRoomNumber(ebOn, GuestRoom, &state, rooms);
    std::printf("500-room table (128 block writes): %.1f ms, longest gap between ticks %.2f ms, state %d\n",
                ms(t.nsecsElapsed()), gaps.maxMs(), state);

    // Ten full log slots: read through the device, then parsed alone.
    {
        // The block ends the device file's lifetime before the handset reads the log through the
        // transport.
        simhid::DeviceFile f(folder + QStringLiteral("/lma.hid"));
        if (!f.open())
            return 1;
        // Each slot goes at LogSlotBase plus its index times LogSlotSize, with room numbers from
        // 1201 upward.
        for (int i = 0; i < HandsetMemory::MaxLogSlots; ++i)
            f.writeMemory(HandsetMemory::LogSlotBase + i * HandsetMemory::LogSlotSize, fullSlot(1201 + i));
        f.setIntValue(QStringLiteral("log-count"), HandsetMemory::MaxLogSlots);
        f.saveHeader();
    }
    QList<TRoomRecord> records;
    gaps.start();
    t.restart();
    lma.GetRecordData(&records, &state);
    std::printf("reading ten full log slots (2,560 exchanges): %.1f ms, %lld records, longest gap %.2f ms\n",
                ms(t.nsecsElapsed()), qlonglong(records.size()), gaps.maxMs());
    lma.SetOnChange({});

    // The slot images are built before timing starts, so each round times parsing only.
    QVector<QByteArray> images;
    for (int i = 0; i < HandsetMemory::MaxLogSlots; ++i)
        images.append(fullSlot(1201 + i));
    QVector<qint64> rounds;
    for (int r = 0; r < ParseRounds; ++r) {
        // A fresh list each round keeps records from accumulating across rounds.
        QList<TRoomRecord> parsed;
        t.restart();
        for (const QByteArray &s : images)
            TLMA::ParseLogSlot(reinterpret_cast<const uint8_t *>(s.constData()), int(s.size()), &parsed);
        rounds.append(t.nsecsElapsed());
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("parsing ten full log slots (8,000 records): %.2f ms (median of %d)\n", ms(rounds[ParseRounds / 2]),
                ParseRounds);

    // Storing 10,000 reader records in one transaction.
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    // System info is read before the database is checked and connected.
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QList<TLA168Record> readerRecords;
    const QDateTime start(QDate(2024, 6, 1), QTime(6, 30));
    // Records are 7 seconds apart, rooms cycle from 1000 to 1499, and the card text is 0x10000000
    // + i in upper-case hex; i = 26 gives "1000001A".
    for (int i = 0; i < ReaderRecords; ++i)
        readerRecords.append({start.addSecs(i * 7), 1 + i % 4, 1000 + i % 500,
                              QStringLiteral("%1").arg(0x10000000 + i, 8, 16).toUpper()});
    int added = 0;
    t.restart();
    if (!StoreZi168Records(dm().conn(), dm().dialect(), readerRecords, &added, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double storeMs = ms(t.nsecsElapsed());
    t.restart();
    int again = 0;
    // The same records are stored a second time, so this timing covers the path for records
    // already present. Its result is not checked, and its added count is printed.
    StoreZi168Records(dm().conn(), dm().dialect(), readerRecords, &again, &error);
    std::printf("storing %d reader records (%s): %.0f ms; the same again, all known: %.0f ms (%d added)\n", added,
                qPrintable(engine), storeMs, ms(t.nsecsElapsed()), again);
    dm().CloseDatabase();
    return 0;
}
