// Times the card window's and the function-card dialog's work on a hotel of
// 5,000 rooms, every one with a networked lock, whose MakeCardRecord holds
// 1,000,000 issued cards: explaining the card on the encoder (one read and
// its look-ups), the lock list of a master card, and issuing function cards
// (the checks, the record with its journal row, the card and the lock list).
#include "support/BenchSupport.h"

#include "cards/CardInspection.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/Encoder.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCards.h"
#include "network/CardCommands.h"
#include "network/LockLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using bench::exec;
using bench::figure;
using bench::Figure;

constexpr int Rooms = 5000;
constexpr int FirstRoom = 1001;
constexpr int RoomsPerFloor = 100;
constexpr int HistoryRows = 1000000;
constexpr int Samples = 200;
constexpr double ExplainTargetMs = 20;
constexpr double LockListTargetMs = 50;
constexpr double IssueTargetMs = 20;

// 5,000 rooms with networked locks in buildings 1..5 and districts 1..10;
// 1,000,000 cards, every twentieth still in force (guest cards of the rooms,
// and every thousandth a floor card of building 1).
bool fill()
{
    const Dialect &d = dm().dialect();
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    for (int b = 2; b <= 5; ++b)
        if (!exec(QStringLiteral("insert into building (building_id, building_name) select %1, 'B%1' where not exists "
                                 "(select 1 from building where building_id = %1)")
                      .arg(b)))
            return false;
    const QString room = QStringLiteral("%1 + i").arg(FirstRoom);
    if (!exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, locktype, "
                             "ipadder, mac) select %1, %2, 1 + i / 1000, 1 + (i %% 1000) / %3, 1 + i %% 10, "
                             "1, 1, '127.0.0.1', %4 from %5")
                  .replace(QLatin1String("%%"), QLatin1String("%"))
                  .arg(room, d.numberToText(room))
                  .arg(RoomsPerFloor)
                  .arg(bench::hex8(d, QStringLiteral("i")), bench::numbers(d, Rooms))))
        return false;
    // Rooms spread over the history by a stride, the same on both engines.
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime, "
                             "cardstatus, explain, building) select %1, "
                             "case when i %% 1000 = 0 then 0 else %2 + (i * 7919) %% %3 end, "
                             "case when i %% 1000 = 0 then 5 else 4 end, 'holder ' || i, '2026-01-01 12:00:00', "
                             "'2027-01-03 12:00:00', '2026-01-01 12:00:00', case when i %% 20 = 0 then 0 else 1 end, "
                             "case when i %% 1000 = 0 then 'G,1,2' when i %% 20 = 0 then '' "
                             "else 'Revoke time:2026-01-03 12:00:00' end, 1 from %4")
                  .replace(QLatin1String("%%"), QLatin1String("%"))
                  .arg(bench::hex8(d, QStringLiteral("i + 1")))
                  .arg(FirstRoom)
                  .arg(Rooms)
                  .arg(bench::numbers(d, HistoryRows))))
        return false;
    return exec(QStringLiteral("COMMIT"));
}

void print(const char *what, const Figure &f, double target)
{
    std::printf("%-48s median %7.2f ms  95%% %7.2f ms  worst %7.2f ms", what, f.median, f.p95, f.worst);
    if (target > 0)
        std::printf("  (target %.0f ms)", target);
    std::printf("\n");
}

TFunctionCardRequest request(TFunctionCardKind kind)
{
    TFunctionCardRequest r;
    r.Kind = kind;
    r.Holder = QStringLiteral("Bench Staff");
    r.Start = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    r.End = QDateTime(QDate(2027, 12, 1), QTime(0, 0));
    r.Districts = {1, 3};
    r.FloorBuilding = 1;
    r.Floors = {127, 1, 2, 3};
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString appDir = QStringLiteral(LOCKDESK_APP_DIR);
    auto prompt = std::make_shared<bench::SilentPrompt>();
    const QString engine = bench::startCardBench(argc, argv, home, prompt, appDir);
    if (engine.isEmpty())
        return 1;
    LockSystemInfo.GroupID = 1;  // the supervisors' group: every card kind
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("%s: filled %d networked rooms and %d issued cards in %.1f s\n", qPrintable(engine), Rooms, HistoryRows,
                filling.elapsed() / 1000.0);
    if (!bench::blankCardOnEncoder(home, appDir, QStringLiteral("bench"))) {
        std::fprintf(stderr, "no encoder\n");
        return 1;
    }
    // The commands stay in the bench: no device service, no note per card.
    auto sink = std::make_shared<CollectingCardCommandSink>();
    ScopedCardCommandSink scopedSink(sink);

    // Issuing: each card is written over the one before (EncodeDirectly
    // prepares the card on the encoder: the old card's records are cancelled
    // and the card erased first). Offline, that is the card's own work: the
    // checks, the record with its journal row, the writes; networked, the
    // old card's deletion list and the new card's lock list come on top.
    LockSystemInfo.EncodeDirectly = 1;
    struct Run
    {
        const char *name;
        TFunctionCardKind kind;
        int netWorkLock;
        double target;
    };
    const Run runs[] = {
        {"issue master card", TFunctionCardKind::Master, 0, IssueTargetMs},
        {"issue floor card (G,1,2,3 of one building)", TFunctionCardKind::Floor, 0, IssueTargetMs},
        {"issue district card (districts 1 and 3)", TFunctionCardKind::District, 0, IssueTargetMs},
        {"issue master card, networked (2 x 5,000 locks)", TFunctionCardKind::Master, 1, 0},
        {"issue district card, networked (1,000 locks)", TFunctionCardKind::District, 1, 0},
    };
    bool met = true;
    for (const Run &run : runs) {
        LockSystemInfo.NetWorkLock = run.netWorkLock;
        QVector<double> ms;
        for (int i = 0; i < Samples; ++i) {
            sink->Sent.clear();
            QElapsedTimer t;
            t.start();
            const TFunctionCardResult r = IssueFunctionCard(request(run.kind));
            ms.append(double(t.nsecsElapsed()) / 1e6);
            if (r.Status != KW_Done) {
                std::fprintf(stderr, "%s failed: %d %s\n", run.name, r.Status, qPrintable(prompt->last));
                return 1;
            }
        }
        const Figure f = figure(ms);
        print(run.name, f, run.target);
        met = met && (run.target == 0 || f.p95 < run.target);
    }
    LockSystemInfo.NetWorkLock = 1;

    // Explaining the card on the encoder (the last district card), from the
    // card itself and from its record in force.
    for (int netWorkLock : {0, 1}) {
        QVector<double> ms;
        for (int i = 0; i < Samples; ++i) {
            TCardView view;
            QElapsedTimer t;
            t.start();
            const int16_t status = ExplainCardOnEncoder(&view, netWorkLock);
            ms.append(double(t.nsecsElapsed()) / 1e6);
            if (status != KW_Done || view.TypeTitle.isEmpty()) {
                std::fprintf(stderr, "explaining failed: %d\n", status);
                return 1;
            }
        }
        const Figure f = figure(ms);
        print(netWorkLock ? "explain card, record view (read + look-ups)" : "explain card, card view (read + look-ups)",
              f, ExplainTargetMs);
        met = met && f.p95 < ExplainTargetMs;
    }

    // The lock list of a master card over every networked room.
    {
        QVector<double> ms;
        for (int i = 0; i < Samples; ++i) {
            QElapsedTimer t;
            t.start();
            const TTCPIPLockInfos locks = AllTCPLocks(QStringLiteral("3943194"));
            ms.append(double(t.nsecsElapsed()) / 1e6);
            if (locks.size() != Rooms) {
                std::fprintf(stderr, "lock list has %lld entries\n", qlonglong(locks.size()));
                return 1;
            }
        }
        const Figure f = figure(ms);
        print("lock list of a master card (AllTCPLocks)", f, LockListTargetMs);
        met = met && f.p95 < LockListTargetMs;
    }
    return met ? 0 : 2;
}
