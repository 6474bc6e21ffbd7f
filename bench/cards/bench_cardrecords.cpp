// Times the card-record look-ups that the board, the card dialogs and the
// networked-lock loading run for one room or one card, on a hotel of 5,000
// rooms whose MakeCardRecord holds 1,000,000 rows, 20,000 of them in force.
#include "support/BenchSupport.h"

#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The hotel's shape: 5,000 rooms at 50 to a floor and 20 floors to a building give buildings 1 to
// 5, and roomNumber and the SQL in fill both derive room numbers from these three values.
constexpr int Rooms = 5000;
constexpr int RoomsPerFloor = 50;
constexpr int FloorsPerBuilding = 20;
// Every card row counts toward this total; the rows left after the cards in force (1,000,000 -
// 19,500 - 500 = 980,000) are written as cancelled guest cards.
constexpr int Rows = 1000000;
constexpr int InForceGuestCards = 19500;  // about four per room
constexpr int InForceOtherCards = 500;    // staff cards: floor, district, building, master
// Each timed look-up runs this many times, and the median, 95th percentile and worst are taken
// from the sorted times.
constexpr int Samples = 300;

// Runs one statement on the shared connection and prints the SQL and the driver's error to stderr
// when it fails, so fill and main can stop with a plain false.
bool exec(const QString &sql)
{
    QSqlQuery q(dm().conn());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

int roomNumber(int i)
{
    // Building b, floor f, room r: b * 10000 + f * 100 + r (1001 ... 52050).
    const int building = i / (RoomsPerFloor * FloorsPerBuilding) + 1;
    // For example, i = 1234 gives building 1234 / 1000 + 1 = 2, floor (1234 / 50) % 20 + 1 = 5 and
    // room 1234 % 50 + 1 = 35, so room 20535.
    const int floor = (i / RoomsPerFloor) % FloorsPerBuilding + 1;
    return building * 10000 + floor * 100 + i % RoomsPerFloor + 1;
}

// Builds the whole test hotel in one transaction; a failed step returns false and main then exits
// with 1.
bool fill()
{
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    // With 5,000 / (50 * 20) = 5 as the upper bound, this inserts only buildings 4 and 5.
    for (int b = 4; b <= Rooms / (RoomsPerFloor * FloorsPerBuilding); ++b)
        if (!exec(QStringLiteral("insert into building (building_id, building_name) values (%1, '%1')").arg(b)))
            return false;
    // The result of this update is not checked, so the fill goes on even if it fails.
    exec(QStringLiteral("update roomtype set %1 = %2, cardqty = 10")
             .arg(dm().dialect().limitColumn(), dm().dialect().boolLiteral(false)));
    QSqlQuery room(dm().conn());
    room.prepare(
        QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, locktype, ipadder, mac) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    // The statement is prepared once and bound again for each of the 5,000 rooms, in the same
    // order as its eight columns.
    for (int i = 0; i < Rooms; ++i) {
        const int number = roomNumber(i);
        room.addBindValue(number);
        room.addBindValue(number / 10000);
        // Floor and district get the same value: 20535 / 100 % 100 = 5.
        room.addBindValue(number / 100 % 100);
        room.addBindValue(number / 100 % 100);
        room.addBindValue(i % 4 + 1);
        room.addBindValue(i % 2);
        // The address is built from i in base 256; i = 1234 gives 10.0.4.210.
        room.addBindValue(QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256));
        // The mac is i as eight upper-case hex digits, so i = 1234 gives 000004D2.
        room.addBindValue(QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper());
        if (!room.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(room.lastError().text()));
            return false;
        }
    }
    // The rows are generated inside the database: cancelled guest cards of
    // rooms spread by a stride, then the cards in force.
    const Dialect &d = dm().dialect();
    // Gives the SQL form of roomNumber for an index expression k. k is put in brackets so that an
    // expression such as (i * 7919) % 5000 is worked out whole before it is divided.
    auto roomOfIndex = [](const QString &k) {
        return QStringLiteral("((%1) / %2 + 1) * 10000 + ((%1) / %3 % %4 + 1) * 100 + (%1) % %3 + 1")
            .arg(k)
            .arg(RoomsPerFloor * FloorsPerBuilding)
            .arg(RoomsPerFloor)
            .arg(FloorsPerBuilding);
    };
    // 1,000,000 - 19,500 - 500 = 980,000 cancelled rows. main works this out again, so both places
    // must stay in step.
    const int cancelled = Rows - InForceGuestCards - InForceOtherCards;
    // The cancelled guest cards use serials 1 to 980,000, which is the range anyRom draws from for
    // even i. The index i * 7919 mod 5,000 spreads neighbouring serials across rooms far apart.
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime, "
                             "cardstatus, explain) select %1, %2, 4, 'guest ' || i, "
                             "'2024-01-01 12:00:00', '2024-01-03 12:00:00', '2024-01-01 12:00:00', 1, "
                             "'Revoke time:2024-01-03 12:00:00' from %3")
                  .arg(bench::hex8(d, QStringLiteral("i + 1")),
                       roomOfIndex(QStringLiteral("(i * 7919) % %1").arg(Rooms)), bench::numbers(d, cancelled))))
        return false;
    // The guest cards in force use serials 980,001 to 999,500 and rooms i % 5,000. Since 19,500 =
    // 3 * 5,000 + 4,500, the first 4,500 room indexes get four cards and the rest get three.
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime) "
                             "select %1, %2, 4, 'guest ' || i, '2026-12-01 12:00:00', '2027-01-01 12:00:00', "
                             "'2026-12-01 12:00:00' from %3")
                  .arg(bench::hex8(d, QStringLiteral("%1 + i").arg(cancelled + 1)),
                       roomOfIndex(QStringLiteral("i % %1").arg(Rooms)), bench::numbers(d, InForceGuestCards))))
        return false;
    // Function cards in force: floor, district and building cards naming one
    // or two of their numbers in Explain, and a few master cards.
    if (!exec(
            QStringLiteral("insert into makecardrecord (rom, cardtype, building, holder, explain, starttime, endtime, "
                           "inputtime) select %1, "
                           "case i %% 4 when 0 then 5 when 1 then 6 when 2 then 8 else 10 end, i %% 5 + 1, "
                           "'staff ' || i, %2 || ',' || %3, "
                           "'2026-12-01 12:00:00', '2027-12-01 12:00:00', '2026-12-01 12:00:00' from %4")
                .replace(QLatin1String("%%"), QLatin1String("%"))
                .arg(bench::hex8(d, QStringLiteral("%1 + i").arg(cancelled + InForceGuestCards + 1)),
                     d.numberToText(QStringLiteral("i % 20 + 1")), d.numberToText(QStringLiteral("(i + 7) % 20 + 1")),
                     bench::numbers(d, InForceOtherCards))))
        return false;
    // All one million rows and the rooms become visible only at this commit. If a step before it
    // failed, fill returns without a commit.
    return exec(QStringLiteral("COMMIT"));
}

struct Figure
{
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

// Times work(i) Samples times with a nanosecond timer. The sample index is passed in so the
// lambdas can alternate their input. After sorting, the median is element 150, the 95th percentile
// is element 300 * 95 / 100 = 285 and the worst is the last.
Figure time(const std::function<void(int)> &work)
{
    QVector<double> ms;
    for (int i = 0; i < Samples; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.at(ms.size() * 95 / 100), ms.last()};
}

// The target is only printed next to the figures; nothing compares against it.
void report(const char *name, const Figure &f, double target)
{
    std::printf("%-22s median %7.3f ms  95%% %7.3f ms  worst %7.3f ms  (target %.0f ms)\n", name, f.median, f.p95,
                f.worst, target);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // LOCKDESK_BENCH_KEEP leaves the filled database behind for a closer look.
    home.setAutoRemove(qEnvironmentVariableIsEmpty("LOCKDESK_BENCH_KEEP"));
    // The program folder is pointed at the temporary directory before the engine is chosen and the
    // database checked.
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    LockSystemInfo = ReadSystemInfo();
    // The check runs first and the connect runs only if it succeeds; either failure prints the
    // manager's last error.
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    // autoRemove is false only when LOCKDESK_BENCH_KEEP was set, and only then is the folder's
    // path printed.
    if (!home.autoRemove())
        std::printf("database in %s\n", qPrintable(home.path()));
    std::printf("%s: filled %d rooms and %d card rows in %.1f s\n", qPrintable(engine), Rooms, Rows,
                double(filling.elapsed()) / 1000);
    // Extra indexes to try, named on the command line as "table(columns)".
    for (int i = 1; i < argc; ++i) {
        const QString spec = QString::fromLocal8Bit(argv[i]);
        // Arguments without a bracket, such as the engine name, are skipped.
        if (!spec.contains('('))
            continue;
        // Each index is named after its argument's position. For example, argv[2] =
        // "makecardrecord(room)" gives "create index bench_ix_2 on makecardrecord(room)". ANALYZE
        // follows so the table's statistics take in the new index before timing starts.
        if (!exec(QStringLiteral("create index bench_ix_%1 on %2").arg(i).arg(spec)) ||
            !exec(QStringLiteral("ANALYZE")))
            return 1;
        std::printf("with index %s\n", qPrintable(spec));
    }

    const int cancelled = Rows - InForceGuestCards - InForceOtherCards;
    // The argument is ignored: each call picks a random room index from 0 to 4,999 and maps it
    // through roomNumber.
    auto anyRoom = [](int) { return roomNumber(int(QRandomGenerator::global()->bounded(Rooms))); };
    // Half the look-ups hit a card in force, half a cancelled one.
    auto anyRom = [&](int i) {
        // Odd i draws a serial in force from 980,001 to 999,500, and even i a cancelled one from 1
        // to 980,000. It is formatted as eight upper-case hex digits, so 980,001 becomes 000EF421.
        const int serial = (i % 2) ? cancelled + 1 + int(QRandomGenerator::global()->bounded(InForceGuestCards))
                                   : 1 + int(QRandomGenerator::global()->bounded(cancelled));
        return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    };
    // Each result is added into a volatile, so the look-ups count as used and are not left out.
    volatile qsizetype sink = 0;

    // A known card is found by its serial; a lock's card number (00 and the
    // serial's last six digits) and a card without a record in force through
    // the lock card number index.
    report("GetCardHolder (known)", time([&](int i) { sink = sink + GetCardHolder(anyRom(2 * i + 1)).size(); }), 5);
    report("GetCardHolder (lock)",
           time([&](int i) { sink = sink + GetCardHolder(QStringLiteral("00") + anyRom(2 * i + 1).right(6)).size(); }),
           5);
    // 2 * i is always even, so every call asks for a cancelled serial.
    report("GetCardHolder (none)", time([&](int i) { sink = sink + GetCardHolder(anyRom(2 * i)).size(); }), 5);
    report("LoadGuestInfo", time([&](int i) { sink = sink + (LoadGuestInfo(anyRom(i)) ? 1 : 0); }), 5);
    report("CountGuestCards", time([&](int i) { sink = sink + CountGuestCards(anyRoom(i)); }), 5);
    // Two random rooms fill the first two of the eight slots and the rest are 0; both draws can
    // land on the same room.
    report("CheckRoomCardLimit", time([&](int i) {
               sink = sink + CheckRoomCardLimit({anyRoom(i), anyRoom(i + 1), 0, 0, 0, 0, 0, 0});
           }),
           5);
    qsizetype entries = 0;
    // entries is a plain counter, summed over all 300 samples and averaged in the next line.
    report("CardsValidForRoom", time([&](int i) { entries += CardsValidForRoom(anyRoom(i)).size(); }), 20);
    std::printf("CardsValidForRoom gave %.0f card users per room on average\n", double(entries) / Samples);
    return 0;
}
