// Times whole guest stays through the core: check-in of one room on the card
// lying on the simulated encoder, then check-out with that card, on a hotel of
// 2,000 rooms whose MakeCardRecord holds 1,000,000 cancelled cards and whose
// GuestInRecord holds 1,000,000 closed stays. Also times the database work of
// one confirm alone (the checks and the rows of one card).
#include "support/BenchSupport.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"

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

namespace {

using bench::exec;
using bench::figure;
using bench::Figure;

constexpr int Rooms = 2000;
constexpr int FirstRoom = 1001;
constexpr int HistoryRows = 1000000;
constexpr int Cycles = 300;
constexpr int DbSamples = 300;
constexpr double CyclesTarget = 50;
constexpr double DbTargetMs = 20;
// A confirm costs one durable commit: the journal row and its settle add at
// most a fifth to the same confirm without them.
constexpr double RowsRatioTarget = 1.2;

bool fill()
{
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    if (!bench::fillHotel(FirstRoom, Rooms, QStringLiteral("(%1 + i) / 100").arg(FirstRoom), HistoryRows))
        return false;
    return exec(QStringLiteral("COMMIT")) &&
           exec(QStringLiteral("create table bench_commit (id integer primary key, t varchar(20))"));
}

// The floor of one confirm: one small row committed durably on the same
// connection, disk and settings.
QVector<double> durableCommits(int samples)
{
    QVector<double> ms;
    QSqlQuery q(dm().conn());
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer t;
        t.start();
        dm().conn().transaction();
        q.prepare(QStringLiteral("insert into bench_commit (id, t) values (?, ?)"));
        q.addBindValue(i + 1);
        q.addBindValue(QStringLiteral("2026-12-12 14:00:00"));
        if (!q.exec() || !dm().conn().commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return {};
        }
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

TCheckInRequest stay(int room);

// The checks a confirm makes before its transaction: the room, its card
// limit, and what the card on the encoder is.
bool confirmChecks(int room, const TLock_Make &card)
{
    TCheckInRoom info;
    TCardRooms rooms{};
    rooms[0] = room;
    return LookupCheckInRoom(room, &info) && CheckRoomCardLimit(rooms) == 0 && GetCardTypeOfCard(RomText(card)) == 0 &&
           !LoadGuestInfo(RomText(card));
}

// The floor of a confirm: the same checks, then its rows (the issued card,
// the stay, the room state) committed durably in one transaction with the
// room held; no journal row and no settle.
bool confirmWithoutJournal(int room, const TLock_Make &card, double *ms)
{
    QElapsedTimer t;
    t.start();
    if (!confirmChecks(room, card))
        return false;
    CardRecordTransaction tx(CardRecordTransaction::HoldWrites);
    if (!tx.ok() || !HoldRooms({room}))
        return false;
    RecordIssuedCard(card, QStringLiteral("Bench Guest"), QStringLiteral("OK"), room);
    QSqlQuery q(dm().conn());
    const QString date = dm().dialect().dateParam();
    if (!ExecBound(q,
                   QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, "
                                  "guestleavetime, inputuser, inputtime) values (?, ?, ?, ?, %1, %1, ?, %1)")
                       .arg(date),
                   {QStringLiteral("Bench Guest"), QStringLiteral("P0000001"), room, RomText(card),
                    Dialect::dateValue(QDateTime(QDate(2026, 12, 12), QTime(14, 0))),
                    Dialect::dateValue(QDateTime(QDate(2026, 12, 14), QTime(12, 0))), QStringLiteral("SYSTEM"),
                    Dialect::dateValue(QDateTime(QDate(2026, 12, 12), QTime(14, 0)))}) ||
        !ExecBound(q, QStringLiteral("update roominfo set roomstate = 1 where room = ?"), {room}) || !tx.commit()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    *ms = double(t.nsecsElapsed()) / 1e6;
    return true;
}

TCheckInRequest stay(int room)
{
    TCheckInRequest r;
    r.Rooms[0] = room;
    r.CheckIn = QDateTime(QDate(2026, 12, 12), QTime(14, 0));
    r.CheckOut = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
    r.GuestName = QStringLiteral("Bench Guest");
    r.GuestCode = QStringLiteral("P0000001");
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
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("%s: filled %d rooms, %d issued cards and %d stays in %.1f s\n", qPrintable(engine), Rooms, HistoryRows,
                HistoryRows, filling.elapsed() / 1000.0);

    for (const QStringList &args : {QStringList{QStringLiteral("new"), QStringLiteral("bench")},
                                    QStringList{QStringLiteral("place"), QStringLiteral("bench")}}) {
        QProcess keycard;
        keycard.start(appDir + QStringLiteral("/keycard"), QStringList{QStringLiteral("--home"), home.path()} + args);
        keycard.waitForFinished();
    }
    if (Encoder::EncodeInit(ProgramPaths::iniFile()) != KW_Done) {
        std::fprintf(stderr, "no encoder\n");
        return 1;
    }

    // Whole stays: check-in, then check-out with the card.
    QVector<double> cycleMs;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < Cycles; ++i) {
        QElapsedTimer t;
        t.start();
        const TCheckInResult in = MakeCheckInCard(stay(FirstRoom + i % Rooms));
        const TCheckOutResult out = CheckOutWithCard({});
        if (in.Status != KW_Done || !out.CheckedOut) {
            std::fprintf(stderr, "cycle %d failed: %d %s\n", i, in.Status, qPrintable(prompt->last));
            return 1;
        }
        cycleMs.append(double(t.nsecsElapsed()) / 1e6);
    }
    const double perSecond = Cycles / (all.nsecsElapsed() / 1e9);

    // The database work of one confirm (the checks and the rows of one card
    // through the card pipeline), each sample followed by the same work
    // without the journal on another room, so that both meet the disk in the
    // same state.
    const auto cardFor = [&](int room, int serial) {
        TLock_Make card;
        card.Rom = {int16_t(0x10 + serial % 200), int16_t(serial / 200), 0x7E, 0x5A};
        card.FlagBit[0] = CardType::Guest;
        card.Room[0] = int16_t(room);
        card.StartTime = ToEncoderDateTime(stay(room).CheckIn);
        card.EndTime = ToEncoderDateTime(stay(room).CheckOut);
        return card;
    };
    QVector<double> dbMs, rowsMs;
    for (int i = 0; i < DbSamples; ++i) {
        const int room = FirstRoom + (i * 7) % Rooms;
        const TLock_Make card = cardFor(room, i);
        QElapsedTimer t;
        t.start();
        TCheckInRecords made;
        QString error;
        const bool ok = confirmChecks(room, card) &&
                        RecordCheckIn(stay(room), card, {room}, QStringLiteral("OK"), &made, &error) == KW_Done;
        dbMs.append(double(t.nsecsElapsed()) / 1e6);
        if (!ok) {
            std::fprintf(stderr, "database work failed: %s\n", qPrintable(error));
            return 1;
        }
        const int other = FirstRoom + (i * 7 + Rooms / 2) % Rooms;
        double ms = 0;
        if (!confirmWithoutJournal(other, cardFor(other, DbSamples + i), &ms))
            return 1;
        rowsMs.append(ms);
    }

    const QVector<double> commitMs = durableCommits(DbSamples);
    if (commitMs.isEmpty())
        return 1;
    const Figure f = figure(commitMs);

    const Figure c = figure(cycleMs);
    const Figure d = figure(dbMs);
    const Figure r = figure(rowsMs);
    std::printf(
        "check-in + check-out   %.1f cycles/s (target %.0f)  per cycle: median %.2f ms  95%% %.2f ms  worst %.2f ms\n",
        perSecond, CyclesTarget, c.median, c.p95, c.worst);
    std::printf("database work/confirm  median %.2f ms  95%% %.2f ms  worst %.2f ms  (target %.0f ms)\n", d.median,
                d.p95, d.worst, DbTargetMs);
    std::printf("without the journal    median %.2f ms  95%% %.2f ms  (confirm / without %.2f, target %.1f)\n",
                r.median, r.p95, d.median / r.median, RowsRatioTarget);
    std::printf("one small row commit   median %.2f ms  95%% %.2f ms  (confirm / small row %.2f)\n", f.median, f.p95,
                d.median / f.median);
    return perSecond >= CyclesTarget && d.p95 < DbTargetMs && d.median <= RowsRatioTarget * r.median ? 0 : 2;
}
