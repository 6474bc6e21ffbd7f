// Times the board's refill (tree filter, room query, rooms onto the grid, the
// grid painted) on a hotel of 5,000 rooms whose MakeCardRecord holds
// 1,000,000 rows, 20,000 in force, and compares the query with the sqlite3
// shell running the same statement.
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/ui/xsRoomGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rooms = 5000;
constexpr int RoomsPerFloor = 50;
constexpr int FloorsPerBuilding = 20;
constexpr int Rows = 1000000;
constexpr int InForce = 20000;
constexpr int ClosedStays = 200000;
constexpr int Samples = 20;

bool exec(const QString &sql)
{
    QSqlQuery q(dm().conn());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

bool fill()
{
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    for (int b = 4; b <= Rooms / (RoomsPerFloor * FloorsPerBuilding); ++b)
        if (!exec(QStringLiteral("insert into building (building_id, building_name) values (%1, '%1')").arg(b)))
            return false;
    // Room b*10000 + f*100 + r, every sixth room in a state other than normal.
    const QString room = QStringLiteral("((i / %1) + 1) * 10000 + ((i / %2) % %3 + 1) * 100 + i % %2 + 1")
                             .arg(RoomsPerFloor * FloorsPerBuilding)
                             .arg(RoomsPerFloor)
                             .arg(FloorsPerBuilding);
    if (!exec(
            QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                           "insert into roominfo (room, room_str, building, floor, roomtype, roomstate, locktype, mac, "
                           "switchmac) select %2, %2, (i / %3) + 1, (i / %4) % %5 + 1, i % 4 + 1, i % 6, i % 2, "
                           "printf('%08X', i), case when i % 3 = 0 then printf('0C%06X', i) end from n")
                .arg(Rooms - 1)
                .arg(room)
                .arg(RoomsPerFloor * FloorsPerBuilding)
                .arg(RoomsPerFloor)
                .arg(FloorsPerBuilding)))
        return false;
    const QString anyRoom = QString(room).replace(QStringLiteral("i"), QStringLiteral("(i % 5000)"));
    if (!exec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                             "insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime, "
                             "cardstatus) select printf('%08X', i), %2, 4, 'guest ' || i, '2024-01-01 12:00:00', "
                             "'2024-01-03 12:00:00', '2024-01-01 12:00:00', case when i < %3 then 0 else 1 end from n")
                  .arg(Rows - 1)
                  .arg(anyRoom)
                  .arg(InForce)))
        return false;
    // Open stays in two rooms of three, and a history of closed ones.
    if (!exec(
            QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                           "insert into guestinrecord (room, rom, guestintime, guestleaveTime, enoverride, inputtime) "
                           "select %2, printf('%08X', i), '2024-01-01 12:00:00', '2024-01-03 12:00:00', "
                           "case when i < %3 and i % 3 <> 0 then 0 else 1 end, '2024-01-01 12:00:00' from n")
                .arg(ClosedStays + Rooms - 1)
                .arg(anyRoom)
                .arg(Rooms)))
        return false;
    return exec(QStringLiteral("COMMIT")) && exec(QStringLiteral("ANALYZE"));
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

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

// The statement with its values written in, for the shell.
QString inlined(const TSqlFilter &f, int compositor)
{
    QString sql = SearchRoomSql(f.text, compositor);
    for (const QVariant &v : f.values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, v.toString());
    return sql;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    LockSystemInfo = ReadSystemInfo();
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("filled %d rooms, %d card rows, %d stays in %.1f s\n", Rooms, Rows, ClosedStays + Rooms,
                double(filling.elapsed()) / 1000);

    // Extra indexes to try, named on the command line as "table(columns)".
    for (int i = 1; i < argc; ++i) {
        const QString index = QString::fromLocal8Bit(argv[i]);
        if (!exec(QStringLiteral("create index bench_ix_%1 on %2").arg(i).arg(index)) ||
            !exec(QStringLiteral("ANALYZE")))
            return 1;
        std::printf("with index %s\n", qPrintable(index));
    }

    TRoomTreeData data;
    QString error;
    if (!ReadRoomTree(&data, &error))
        return 1;
    // Every node of the tree checked, as after start-up.
    QList<TTreeNodeState> nodes;
    auto add = [&nodes](TTreetype t, int id, int parent) {
        TTreeNodeState s;
        s.room.Treetype = t;
        s.room.id = id;
        s.parent = parent;
        nodes << s;
        return int(nodes.size() - 1);
    };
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

    TxdRoomGrid grid;
    grid.resize(1280, 800);
    grid.show();
    QCoreApplication::processEvents();

    for (int compositor : {SortByRoom, SortByState}) {
        QVector<double> board, query;
        int shown = 0;
        for (int i = 0; i < Samples; ++i) {
            QElapsedTimer t;
            t.start();
            const TTreeFilter f = ApplyTreeChecks(nodes);
            QList<TBoardRow> rows;
            if (!ExecSearchRoom(f.all(), compositor, &rows, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            query.append(double(t.nsecsElapsed()) / 1e6);
            FillBoard(grid.board(), rows, grid.viewport()->width(), CurrentBoardSettings());
            grid.viewport()->repaint();
            board.append(double(t.nsecsElapsed()) / 1e6);
            shown = int(rows.size());
        }
        // The sqlite3 shell on the same file and statement, its own timer.
        QProcess shell;
        // Three runs, the last one counts (the file is in the page cache then).
        shell.start(QStringLiteral("sqlite3"), {dm().Config().DbPath});
        shell.waitForStarted();
        const QByteArray statement = inlined(ApplyTreeChecks(nodes).all(), compositor).toUtf8() + ";\n";
        shell.write(".output /dev/null\n.timer on\n" + statement + statement + statement);
        shell.closeWriteChannel();
        shell.waitForFinished(120000);
        if (shell.exitCode() != 0)
            std::fprintf(stderr, "sqlite3: %s\n", shell.readAllStandardError().constData());
        QVector<double> shellMs;
        const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput());
        const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
        for (auto m = re.globalMatch(out); m.hasNext();)
            shellMs.append(m.next().captured(1).toDouble() * 1000);
        std::printf("%s: %d rooms; query median %.1f ms; painted board median %.1f ms (target 150 ms); "
                    "sqlite3 shell %.1f ms (board within 2x: %s)\n",
                    compositor == SortByRoom ? "sort by room" : "sort by state", shown, median(query), median(board),
                    shellMs.isEmpty() ? -1.0 : shellMs.last(),
                    !shellMs.isEmpty() && median(board) <= 2 * shellMs.last() ? "yes" : "no");
    }
    std::printf("resident memory with the board: %.1f MB (target 200 MB)\n", double(residentBytes()) / 1048576);
    return 0;
}
