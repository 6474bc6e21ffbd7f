// Times the board's refill (tree filter, room query, rooms onto the grid, the
// grid painted) on a large hotel, beside the bare statement in the engine's
// own shell on the same data. Sizes from the command line:
//   bench_roomboard [--engine sqlite|postgresql] [--rooms 5000] [--rows 1000000]
//                   [--in-force 20000] [--stays 200000]
// Rooms lie fifty to a floor, at most 200 floors to a building. The refill is
// timed twice: as the data was filled, without planner statistics, and after
// the program's own close and reopen of the database (which lets SQLite
// gather what its queries would profit from).
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/ui/xsRoomGrid.h"
#include "support/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Fifty rooms to a floor keeps the last two digits of a room number at 1..50, so they never reach
// the floor digits of b*100000 + f*100 + r.
constexpr int RoomsPerFloor = 50;
// Capping floors at 200 keeps f*100 + r at or below 20050, below the 100000 step that separates
// buildings.
constexpr int MaxFloorsPerBuilding = 200;
// With fifteen samples, figure takes the median at sorted index 7, and p95 at index 15*95/100 =
// 14, the same sample as the worst.
constexpr int Samples = 15;

// The four counts come from the command line, and main derives buildings and floorsPerBuilding
// from rooms before fill runs.
struct Size
{
    qint64 rooms, rows, inForce, stays;
    int buildings = 1, floorsPerBuilding = 1;
};

// All rows go in inside one transaction as set-based statements. It returns false at the first
// statement that fails, which bench::exec has already printed.
bool fill(const Size &z)
{
    const Dialect &d = dm().dialect();
    if (!bench::exec(QStringLiteral("BEGIN")))
        return false;
    // Only buildings from 4 upward are inserted. main never asks for fewer than three buildings.
    for (int b = 4; b <= z.buildings; ++b)
        if (!bench::exec(QStringLiteral("insert into building (building_id, building_name) values (%1, '%1')").arg(b)))
            return false;
    // Room b*100000 + f*100 + r, every sixth room in a state other than normal.
    const int perBuilding = RoomsPerFloor * z.floorsPerBuilding;
    // The room number is derived from the row number i. With the default 5000 rooms there are 34
    // floors per building and 1700 rooms per building, so i = 4999 gives building 3, floor 99 % 34
    // + 1 = 32 and room 50, which is room 303250.
    const QString room = QStringLiteral("((i / %1) + 1) * 100000 + ((i / %2) % %3 + 1) * 100 + i % %2 + 1")
                             .arg(perBuilding)
                             .arg(RoomsPerFloor)
                             .arg(z.floorsPerBuilding);
    // The doubled percent signs become single modulo operators before the placeholders are filled.
    // Building and floor use the same divisions as the room expression, and switchmac is set only
    // on every third room and left null on the others.
    if (!bench::exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, roomtype, roomstate, "
                                    "locktype, mac, switchmac) select %1, %2, (i / %3) + 1, (i / %4) %% %5 + 1, "
                                    "i %% 4 + 1, i %% 6, i %% 2, %6, case when i %% 3 = 0 then %7 end from %8")
                         .replace(QLatin1String("%%"), QLatin1String("%"))
                         .arg(room, d.numberToText(room))
                         .arg(perBuilding)
                         .arg(RoomsPerFloor)
                         .arg(z.floorsPerBuilding)
                         .arg(bench::hex8(d, QStringLiteral("i")), bench::hex8(d, QStringLiteral("i + 201326592")),
                              bench::numbers(d, z.rooms))))
        return false;
    // This is the room expression with each i replaced by i % rooms, so the card and stay rows
    // wrap around onto rooms that exist. With 5000 rooms, row 5003 lands on the room of row 3,
    // which is 100104.
    const QString anyRoom = QString(room).replace(QStringLiteral("i"), QStringLiteral("(i % %1)").arg(z.rooms));
    // Serials that do not start with 00, as most cards' do not.
    if (!bench::exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, "
                                    "inputtime, cardstatus) select %1, %2, 4, 'guest ' || i, '2024-01-01 12:00:00', "
                                    "'2024-01-03 12:00:00', '2024-01-01 12:00:00', case when i < %3 then 0 else 1 "
                                    "end from %4")
                         .arg(bench::hex8(d, QStringLiteral("i + 268435456")), anyRoom)
                         .arg(z.inForce)
                         .arg(bench::numbers(d, z.rows))))
        return false;
    // Open stays in two rooms of three, and a history of closed ones.
    if (!bench::exec(QStringLiteral("insert into guestinrecord (room, rom, guestintime, guestleaveTime, enoverride, "
                                    "inputtime) select %1, %2, '2024-01-01 12:00:00', '2024-01-03 12:00:00', "
                                    "case when i < %3 and i % 3 <> 0 then 0 else 1 end, '2024-01-01 12:00:00' "
                                    "from %4")
                         .arg(anyRoom, bench::hex8(d, QStringLiteral("i + 268435456")))
                         .arg(z.rooms)
                         .arg(bench::numbers(d, z.stays + z.rooms))))
        return false;
    // If the commit fails, fill reports false the same way as any earlier statement.
    return bench::exec(QStringLiteral("COMMIT"));
}

// Reads the resident set size from the VmRSS line, which is given in kB, and converts it to bytes.
// For example, "VmRSS: 123456 kB" gives 123456 * 1024. It returns -1 when the file cannot be
// opened or has no such line, and main then prints a negative figure.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Builds the tree as a flat list in which each node holds the index of its parent. There are three
// roots: all rooms with buildings and their floors beneath, room types, and room states.
QList<TTreeNodeState> wholeTree()
{
    TRoomTreeData data;
    QString error;
    ReadRoomTree(&data, &error);
    // Every node of the tree checked, as after start-up.
    QList<TTreeNodeState> nodes;
    // Returns the index of the node just added, which its children then use as their parent.
    auto add = [&nodes](TTreetype t, int id, int parent) {
        TTreeNodeState s;
        s.room.Treetype = t;
        s.room.id = id;
        s.parent = parent;
        nodes << s;
        return int(nodes.size() - 1);
    };
    // The three roots carry ids 0, 1 and 2 and have no parent, marked by -1.
    const int all = add(TtRoom, 0, -1);
    for (const auto &b : data.buildings) {
        const int bi = add(TtBuilding, b.id, all);
        for (int f : b.floors)
            add(TtFloor, f, bi);
    }
    const int types = add(TtRoomType, 1, -1);
    for (const auto &t : data.types)
        add(TtChildType, t.id, types);
    const int states = add(TtRoomState, 2, -1);
    for (const auto &s : data.states)
        add(TtChildState, s.id, states);
    return nodes;
}

// Each sort order is timed Samples times. The query figure runs from building the filter to the
// rows being read. The board figure runs on from the same start through filling and painting, so
// it includes the query.
bool timeRefill(TxdRoomGrid &grid, const char *phase)
{
    QList<TTreeNodeState> nodes = wholeTree();
    QString error;
    for (int compositor : {SortByRoom, SortByState}) {
        QVector<double> board, query;
        int shown = 0;
        for (int i = 0; i < Samples; ++i) {
            QElapsedTimer t;
            t.start();
            // The filter is rebuilt inside the timed span so that the cost of the tree checks is
            // counted.
            const TTreeFilter f = ApplyTreeChecks(nodes);
            QList<TBoardRow> rows;
            if (!ExecSearchRoom(f.all(), compositor, &rows, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return false;
            }
            query.append(double(t.nsecsElapsed()) / 1e6);
            FillBoard(grid.board(), rows, grid.viewport()->width(), CurrentBoardSettings());
            // repaint paints at once, unlike a queued update, so the painting falls inside the
            // timer.
            grid.viewport()->repaint();
            board.append(double(t.nsecsElapsed()) / 1e6);
            // shown keeps the row count of the last sample only.
            shown = int(rows.size());
        }
        // The filter is built again, outside the timing, for the plan and for the shell statement.
        const TSqlFilter f = ApplyTreeChecks(nodes).all();
        if (qEnvironmentVariableIsSet("BENCH_PLAN")) {
            QSqlQuery plan(dm().conn());
            const QString explain = dm().dialect().engine() == Dialect::SQLite ? QStringLiteral("EXPLAIN QUERY PLAN ")
                                                                               : QStringLiteral("EXPLAIN ");
            // The plan statement gets its bound values written in, and only the last column of
            // each plan row is printed.
            plan.exec(explain + bench::inlined(SearchRoomSql(f.text, compositor), f.values));
            while (plan.next())
                std::printf("    plan: %s\n", qPrintable(plan.value(plan.record().count() - 1).toString()));
        }
        // The shell cannot bind values, so they are written into the statement text. A shell that
        // fails gives -1, and the ratio is then printed as -1.
        const double bare = bench::shellMs(bench::inlined(SearchRoomSql(f.text, compositor), f.values));
        const bench::Figure b = bench::figure(board);
        std::printf("  %s, %s: %d rooms; query median %.1f ms; painted board median %.1f ms (p95 %.1f); "
                    "bare statement in the shell %.1f ms; board / bare %.2f\n",
                    phase, compositor == SortByRoom ? "sort by room" : "sort by state", shown,
                    bench::figure(query).median, b.median, b.p95, bare, bare > 0 ? b.median / bare : -1.0);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // The platform is set before QApplication is constructed, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // LOCKDESK_BENCH_KEEP leaves the filled database behind for a closer look.
    home.setAutoRemove(qEnvironmentVariableIsEmpty("LOCKDESK_BENCH_KEEP"));
    if (!home.autoRemove())
        std::printf("program folder %s\n", qPrintable(home.path()));
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    Size z{bench::option(argc, argv, "--rooms", 5000), bench::option(argc, argv, "--rows", 1000000),
           bench::option(argc, argv, "--in-force", 20000), bench::option(argc, argv, "--stays", 200000)};
    // For example, 5000 rooms make 100 floors, 3 buildings and 34 floors per building, and the
    // report line prints 102 floors. A million rooms make 20000 floors across 100 buildings of 200
    // floors each.
    const int floors = int((z.rooms + RoomsPerFloor - 1) / RoomsPerFloor);
    z.buildings = std::max(3, (floors + MaxFloorsPerBuilding - 1) / MaxFloorsPerBuilding);
    z.floorsPerBuilding = (floors + z.buildings - 1) / z.buildings;

    LockSystemInfo = ReadSystemInfo();
    // These two settings are set after the settings file is read, so they override what the file
    // held.
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill(z))
        return 1;
    // The stays figure printed is stays + rooms, the number of rows fill inserted into
    // guestinrecord.
    std::printf("%s: %lld rooms on %d floors in %d buildings, %lld card rows (%lld in force), %lld stays; "
                "filled in %.1f s\n",
                qPrintable(engine), z.rooms, z.buildings * z.floorsPerBuilding, z.buildings, z.rows, z.inForce,
                z.stays + z.rooms, double(filling.elapsed()) / 1000);

    TxdRoomGrid grid;
    // The viewport width of this size is what FillBoard lays the rooms out against.
    grid.resize(1280, 800);
    grid.show();
    // Lets the show and resize take effect before the first timed refill.
    QCoreApplication::processEvents();

    if (!timeRefill(grid, "without statistics"))
        return 1;
    // The program's own close (SQLite: PRAGMA optimize) and a new session;
    // on PostgreSQL what its autovacuum would gather, at once.
    dm().CloseDatabase();
    if (!dm().ConnectDatabase())
        return 1;
    if (engine == QLatin1String("postgresql") &&
        !bench::exec(QStringLiteral("ANALYZE roominfo, roomstatetype, roomtype, building, guestinrecord, "
                                    "makecardrecord, waitmakecard")))
        return 1;
    if (!timeRefill(grid, "with statistics"))
        return 1;
    // Memory is measured after both timings, while the grid still holds the board.
    std::printf("  resident memory with the board: %.1f MB\n", double(residentBytes()) / 1048576);
    return 0;
}
