// Times the open-door list and the storing of a handset's log: one day's
// rows out of 1,000,000 stored openings (the count and the first page the
// window shows), and 8,000 handset records stored in one transaction.
#include "support/BenchSupport.h"

#include "cards/InstallCard.h"
#include "cards/OpenDoorRecords.h"
#include "database/InitMDB_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 1000000;
// Row i opens at i * 31 seconds after the first day, so the last row, i = 999,999, falls
// 30,999,969 s or about 359 days later.
constexpr int SecondsApart = 31;  // 1,000,000 openings over one year: about 2,800 a day
constexpr int HandsetRecords = 8000;
constexpr int Samples = 100;
const QDate FirstDay(2024, 1, 1);

// Writes all openings with a single insert-select inside one transaction, then ANALYZE. The &&
// chain stops at the first failing statement.
bool fill()
{
    const Dialect &d = dm().dialect();
    // SQLite adds the seconds as a text modifier to datetime(); other engines add an interval to a
    // timestamp literal. Both have %1 filled with SecondsApart.
    const QString time = d.engine() == Dialect::SQLite
                             ? QStringLiteral("datetime('2024-01-01 00:00:00', '+' || (i * %1) || ' seconds')")
                             : QStringLiteral("timestamp '2024-01-01 00:00:00' + i * interval '%1 seconds'");
    return bench::exec(QStringLiteral("BEGIN")) &&
           bench::exec(
               QStringLiteral("insert into opendoorrecord (room, rom, cardtype, opentime) "
                              "select 1001 + i % 5000, %1, 2 + i % 9, %2 from %3")
                   .arg(bench::hex8(d, QStringLiteral("i")), time.arg(SecondsApart), bench::numbers(d, Rows))) &&
           bench::exec(QStringLiteral("COMMIT")) && bench::exec(QStringLiteral("ANALYZE"));
}

struct Figure
{
    double median = 0;
    double worst = 0;
};

// Like the timer in the card bench, but the sample count is a parameter. The median is element
// samples / 2 of the sorted times.
Figure time(int samples, const std::function<void(int)> &work)
{
    QVector<double> ms;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

void report(const char *name, const Figure &f, double target)
{
    std::printf("%-34s median %8.3f ms  worst %8.3f ms  (target %.0f ms)\n", name, f.median, f.worst, target);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("%s: filled %d open-door rows in %.1f s\n", qPrintable(engine), Rows, double(filling.elapsed()) / 1000);

    volatile qsizetype sink = 0;
    // One error string is shared by every call below, so a message left by any of them makes the
    // later checks return 1.
    QString error;
    // A whole day, as the window runs it: the count apart, then the first page.
    report("one day: count + first page",
           time(Samples,
                [&](int) {
                    // The day is random, from 0 to 359 days after the first day.
                    const QDate day = FirstDay.addDays(QRandomGenerator::global()->bounded(360));
                    // -1 stands where the next case puts a room number, so this filter covers the
                    // whole day.
                    const OpenDoorFilter f{true, day, day, -1};
                    QVector<OpenDoorListRow> rows;
                    sink = sink + CountOpenDoorRecords(f, &error);
                    // Offset 0 and 200 rows: the first page of the day's roughly 2,800 openings.
                    FetchOpenDoorRecords(f, 0, 200, &rows, &error);
                    sink = sink + rows.size();
                }),
           100);
    report("one day and room: count + page",
           time(Samples,
                [&](int i) {
                    const QDate day = FirstDay.addDays(QRandomGenerator::global()->bounded(360));
                    // The room is 1001 + (i * 37) % 5000; i = 2 gives 1075, which is always one of
                    // the filled rooms.
                    const OpenDoorFilter f{true, day, day, 1001 + i * 37 % 5000};
                    QVector<OpenDoorListRow> rows;
                    sink = sink + CountOpenDoorRecords(f, &error);
                    FetchOpenDoorRecords(f, 0, 200, &rows, &error);
                    sink = sink + rows.size();
                }),
           100);

    QVector<OpenDoorRow> handset;
    // 8,000 rows over rooms 1001 to 1500, one minute apart from the start of 2025, with serials i
    // in eight-digit hex and card types 2 to 10.
    for (int i = 0; i < HandsetRecords; ++i)
        handset.append({1001 + i % 500, QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper(),
                        QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 60), 2 + i % 9});
    // The same 8,000 rows are stored in each of the five samples.
    report("store 8,000 handset records",
           time(5,
                [&](int) {
                    // A failure is printed and timing goes on; the check after the report then
                    // ends the run.
                    if (!StoreOpenDoorRecords(handset, &error))
                        std::fprintf(stderr, "%s\n", qPrintable(error));
                }),
           1000);
    if (!error.isEmpty())
        return 1;

    // The installation window's room list over 5,000 rooms, 2,000 of them
    // occupied.
    const Dialect &d = dm().dialect();
    // Rooms 10000 to 14999, spread over buildings 1 to 3 and floors 1 to 20. Stays are written
    // into the 2,000 even rooms 10000, 10002, ... 13998.
    if (!bench::exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, room_str) "
                                    "select 10000 + i, 1 + i % 3, 1 + (i / 50) % 20, 1, 1, %1 from %2")
                         .arg(d.numberToText(QStringLiteral("10000 + i")), bench::numbers(d, 5000))) ||
        !bench::exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, "
                                    "inputtime, enoverride) select 'guest', 10000 + i * 2, %1, '2026-12-01 12:00:00', "
                                    "'2026-12-03 12:00:00', '2026-12-01 12:00:00', 0 from %2")
                         .arg(bench::hex8(d, QStringLiteral("i")), bench::numbers(d, 2000))) ||
        !bench::exec(QStringLiteral("ANALYZE")))
        return 1;
    // The enum values go through int for the loop and are cast back to Status inside it.
    for (int status : {InstallRoomFilter::All, InstallRoomFilter::Vacant}) {
        report(status == InstallRoomFilter::All ? "installation rooms: all 5,000" : "installation rooms: vacant",
               time(20,
                    [&](int) {
                        InstallRoomFilter f;
                        f.RoomStatus = InstallRoomFilter::Status(status);
                        QVector<InstallRoomRow> rows;
                        if (!InstallRoomList(f, &rows, &error))
                            std::fprintf(stderr, "%s\n", qPrintable(error));
                        sink = sink + rows.size();
                    }),
               150);
    }
    return error.isEmpty() ? 0 : 1;
}
