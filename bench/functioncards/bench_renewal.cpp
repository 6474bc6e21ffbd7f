// Times the renewal window's and the backup window's look-ups on a hotel
// whose MakeCardRecord holds 1,000,000 issued cards: the accept list (the
// cards in force of the ticked types that are due), one renewal of a card on
// the encoder (read, clear, write and the records that follow it), and the
// backup cards a lost card should void.
#include "support/BenchSupport.h"

#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "functioncards/FailSafeCards.h"
#include "functioncards/RenewExpiry.h"
#include "network/CardCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using bench::exec;
using bench::figure;
using bench::Figure;

constexpr int Rooms = 5000;
constexpr int FirstRoom = 1001;
constexpr int HistoryRows = 1000000;
constexpr int Samples = 200;
constexpr double AcceptListTargetMs = 100;
constexpr double RenewalTargetMs = 20;
constexpr double DueTargetMs = 20;

// 5,000 rooms; 1,000,000 cards, every twentieth in force. Of the cards in
// force, the types cycle through guest, floor, district, building and
// backup cards, and their ends spread over 2026-2027 a day apart; every
// thousandth card is a lost card that voided backup cards.
bool fill()
{
    const Dialect &d = dm().dialect();
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    if (!exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, locktype) "
                             "select %1 + i, %2, 1, 1 + i / 100, 1 + i %% 10, 1, 0 from %3")
                  .replace(QLatin1String("%%"), QLatin1String("%"))
                  .arg(FirstRoom)
                  .arg(d.numberToText(QStringLiteral("%1 + i").arg(FirstRoom)), bench::numbers(d, Rooms))))
        return false;
    const QString day = d.engine() == Dialect::SQLite
                            ? QStringLiteral("datetime('2026-01-01 12:00:00', '+' || ((i / 20) % 730) || ' days')")
                            : QStringLiteral("timestamp '2026-01-01 12:00:00' + ((i / 20) % 730) * interval '1 day'");
    // The voiding lost cards all date from June 2025.
    const QString start =
        d.engine() == Dialect::SQLite
            ? QStringLiteral("case when i % 1000 = 0 then '2025-06-01 12:00:00' else datetime('2025-01-01 12:00:00', "
                             "'+' || (i % 365) || ' days') end")
            : QStringLiteral("case when i % 1000 = 0 then timestamp '2025-06-01 12:00:00' else timestamp "
                             "'2025-01-01 12:00:00' + (i % 365) * interval '1 day' end");
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime, "
                             "cardstatus, explain, building) select %1, %2 + (i * 7919) %% %3, "
                             "case when i %% 1000 = 0 then 12 else case (i / 20) %% 5 when 0 then 4 when 1 then 5 "
                             "when 2 then 6 when 3 then 8 else 7 end end, 'holder ' || i, %4, %5, "
                             "'2025-01-01 12:00:00', case when i %% 20 = 0 then 0 else 1 end, "
                             "case when i %% 1000 = 0 then 'FailSafeCardFlag' when i %% 20 = 0 then 'OK' "
                             "else 'Revoke time:2026-01-03 12:00:00' end, 1 from %6")
                  .replace(QLatin1String("%%"), QLatin1String("%"))
                  .arg(bench::hex8(d, QStringLiteral("i + 1")))
                  .arg(FirstRoom)
                  .arg(Rooms)
                  .arg(start, day, bench::numbers(d, HistoryRows))))
        return false;
    return exec(QStringLiteral("COMMIT"));
}

void print(const char *what, const Figure &f, double target)
{
    std::printf("%-48s median %7.2f ms  95%% %7.2f ms  worst %7.2f ms  (target %.0f ms)\n", what, f.median, f.p95,
                f.worst, target);
}

template <typename Work> Figure timed(Work work, bool *ok)
{
    QVector<double> ms;
    for (int i = 0; i < Samples && *ok; ++i) {
        QElapsedTimer t;
        t.start();
        *ok = work(i);
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    return figure(ms);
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
    LockSystemInfo.GroupID = 1;
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("%s: filled %d rooms and %d issued cards in %.1f s\n", qPrintable(engine), Rooms, HistoryRows,
                filling.elapsed() / 1000.0);
    bool ok = true;
    bool met = true;

    // The accept list of guest, group and floor cards due by the end of
    // March 2026 (about 3,000 of the 50,000 cards in force).
    {
        int listed = 0;
        const Figure f = timed(
            [&](int) {
                QVector<TAcceptRow> rows;
                QString error;
                const bool done = AcceptList({CardType::Guest, CardType::District, CardType::Floor}, QDate(2026, 3, 31),
                                             &rows, &error);
                listed = int(rows.size());
                return done && !rows.isEmpty();
            },
            &ok);
        if (!ok)
            return 1;
        std::printf("accept list: %d cards due\n", listed);
        print("accept list over 1,000,000 cards", f, AcceptListTargetMs);
        met = met && f.p95 < AcceptListTargetMs;
    }

    // The backup cards a lost card should void.
    {
        TBackupVoiding v;
        const Figure f = timed(
            [&](int) {
                QString error;
                return BackupCardsToVoid(&v, &error);
            },
            &ok);
        if (!ok)
            return 1;
        std::printf("backup cards to void: %d\n", v.Count);
        print("backup-card due (the cards to void)", f, DueTargetMs);
        met = met && f.p95 < DueTargetMs;
    }

    // One renewal, again and again, of a guest card of two rooms: the read,
    // the clear, the write and the records (two rows cancelled and copied,
    // the stays extended). The card's history grows by two rows each time.
    if (!bench::blankCardOnEncoder(home, appDir, QStringLiteral("bench"))) {
        std::fprintf(stderr, "no encoder\n");
        return 1;
    }
    auto sink = std::make_shared<CollectingCardCommandSink>();
    ScopedCardCommandSink scopedSink(sink);
    TCheckInRequest checkIn;
    checkIn.Rooms[0] = FirstRoom;
    checkIn.Rooms[1] = FirstRoom + 1;
    checkIn.MoreRooms = true;
    checkIn.CheckIn = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    checkIn.CheckOut = QDateTime(QDate(2026, 6, 30), QTime(12, 0));
    checkIn.GuestName = QStringLiteral("Long stay");
    if (MakeCheckInCard(checkIn).Status != KW_Done) {
        std::fprintf(stderr, "no guest card: %s\n", qPrintable(prompt->last));
        return 1;
    }
    TRenewSettings s = RenewDefaults();
    s.Types = {CardType::Guest};
    s.ExpiryBefore = QDate(2099, 12, 31);
    const Figure f = timed(
        [&](int i) {
            s.NewExpiry = QDateTime(QDate(2027, 1, 1).addDays(i), QTime(12, 0));
            const TRenewStep step = RenewCardOnEncoder(s);
            if (step.Outcome != TRenewOutcome::Renewed)
                std::fprintf(stderr, "renewal failed: %s\n", qPrintable(step.Line));
            return step.Outcome == TRenewOutcome::Renewed;
        },
        &ok);
    if (!ok)
        return 1;
    print("one renewal (card and records)", f, RenewalTargetMs);
    met = met && f.p95 < RenewalTargetMs;
    return met ? 0 : 2;
}
