// Times the group and team paths on a hotel of 5,000 rooms whose
// MakeCardRecord holds 1,000,000 cancelled cards and whose GuestInRecord
// holds 1,000,000 closed stays: the team window's room list, the check-out
// of a group booking of 100 rooms (one transaction), and one stay extension
// (card on the simulated encoder, its rows and its stay).
#include "support/BenchSupport.h"

#include "cards/CardRecords.h"
#include "cards/Encoder.h"
#include "cards/GroupCheckIn.h"
#include "cards/GuestCheckIn.h"
#include "cards/StayExtension.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"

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
constexpr int FirstRoom = 10001;
constexpr int HistoryRows = 1000000;
// The open stays start at room 12501 and step by 3. There are 5,000 / 2 / 3 = 833 of them, the
// last in room 12501 + 832 * 3 = 14997.
constexpr int OccupiedEvery = 3;  // every third room has an open stay
constexpr int BookingRooms = 100;
// Five bookings of 100 rooms each take rooms 10001 to 10500, which stays inside the lower half.
constexpr int Bookings = 5;
constexpr int ListSamples = 30;
constexpr int Extensions = 100;
constexpr double ListTargetMs = 150;
constexpr double CheckOutTargetMs = 1000;
constexpr double ExtensionTargetMs = 10;

// Builds the hotel in one transaction. The roomtype update's result is not checked; every other
// failing step returns false.
bool fill()
{
    const Dialect &d = dm().dialect();
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    exec(QStringLiteral("update roomtype set guest_count = 2, title = 'Twin'"));
    if (!bench::fillHotel(FirstRoom, Rooms, QStringLiteral("1 + i / 100"), HistoryRows))
        return false;
    // Open stays in every third room of the upper half (the group bookings use the lower half).
    const QString open = QStringLiteral("%1 + %2 + i * %3").arg(FirstRoom).arg(Rooms / 2).arg(OccupiedEvery);
    if (!exec(
            QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, enoverride, "
                           "inputtime) select 'open ' || i, %1, %2, '2026-12-01 12:00:00', '2026-12-20 12:00:00', 0, "
                           "'2026-12-01 12:00:00' from %3")
                .arg(open, bench::hex8(d, QStringLiteral("i + 3000001")),
                     bench::numbers(d, Rooms / 2 / OccupiedEvery))))
        return false;
    return exec(QStringLiteral("COMMIT"));
}

// A saved booking of 100 rooms whose cards are all in force, as 100 encodes
// leave it: a group card per room (holder = the group) and a stay with the
// group's ID, the room occupied.
int bookedGroup(int n, int groupID, const QString &name)
{
    QList<int> rooms;
    for (int i = 0; i < BookingRooms; ++i)
        rooms << FirstRoom + n * BookingRooms + i;
    const QDateTime in(QDate(2026, 12, 13), QTime(14, 0));
    const int rec = NewGroupBooking(rooms, in, in.addDays(2), groupID);
    if (rec <= 0)
        return 0;
    const Dialect &d = dm().dialect();
    // Each room's serial comes from room + 5,000,000 + n * 100,000; booking 1's room 10101 uses
    // 5,110,101.
    const QString serial = bench::hex8(d, QStringLiteral("room + %1").arg(5000000 + n * 100000));
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, explain, starttime, endtime, "
                             "inputtime, cardstatus, building) select %1, room, 4, '%2', 'Group check-in', "
                             "'2026-12-13 14:00:00', '2026-12-15 14:00:00', '2026-12-13 14:00:00', 0, 1 "
                             "from group_checkin_rec where rec_id = %3")
                  .arg(serial, name)
                  .arg(rec)) ||
        !exec(QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, guestleavetime, "
                             "enoverride, inputtime, group_id) select '%2', '%4', room, %1, '2026-12-13 14:00:00', "
                             "'2026-12-15 14:00:00', 0, '2026-12-13 14:00:00', %4 from group_checkin_rec "
                             "where rec_id = %3")
                  .arg(serial, name)
                  .arg(rec)
                  .arg(groupID)) ||
        !exec(QStringLiteral("update roominfo set roomstate = 5 where room in (select room from group_checkin_rec "
                             "where rec_id = %1)")
                  .arg(rec)))
        return 0;
    return rec;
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
    // The tolerance is set after startup and before filling, and ProposedLeave later reads it.
    LockSystemInfo.TimeTolerance = 30;
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("%s: filled %d rooms, %d issued cards and %d stays in %.1f s\n", qPrintable(engine), Rooms, HistoryRows,
                HistoryRows, filling.elapsed() / 1000.0);

    // The team window's list: every room, and the vacant ones.
    QVector<double> allMs, vacantMs;
    QVector<TeamRoomLine> lines;
    QString error;
    for (int i = 0; i < ListSamples; ++i) {
        QElapsedTimer t;
        t.start();
        // The All list must give exactly one line per room. The Vacant list below only has to
        // succeed, and both reuse lines and error.
        if (!TeamRoomLines({{}, 0, 0, TeamRoomChoice::All}, &lines, &error) || lines.size() != Rooms) {
            std::fprintf(stderr, "room list: %lld rows %s\n", qlonglong(lines.size()), qPrintable(error));
            return 1;
        }
        allMs.append(double(t.nsecsElapsed()) / 1e6);
        // restart begins the vacant timing at once, so the two figures do not overlap.
        t.restart();
        if (!TeamRoomLines({{}, 0, 0, TeamRoomChoice::Vacant}, &lines, &error))
            return 1;
        vacantMs.append(double(t.nsecsElapsed()) / 1e6);
    }

    // Check-out of whole bookings of 100 rooms.
    GuestGroup g;
    g.Name = QStringLiteral("Bench Tour");
    // The group id is used without a check. Each booking is made untimed, and only its check-out
    // is timed.
    const int groupID = AddGuestGroup(g, &error);
    QVector<double> checkOutMs;
    for (int n = 0; n < Bookings; ++n) {
        const int rec = bookedGroup(n, groupID, g.Name);
        if (rec <= 0) {
            std::fprintf(stderr, "booking failed: %s\n", qPrintable(prompt->last));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        const GroupCheckOutResult out = CheckOutGroupBooking(rec);
        checkOutMs.append(double(t.nsecsElapsed()) / 1e6);
        // A check-out must report all 100 cards, or the run stops with 1.
        if (!out.CheckedOut || out.Roms.size() != BookingRooms) {
            std::fprintf(stderr, "check-out failed: %lld cards %s\n", qlonglong(out.Roms.size()),
                         qPrintable(prompt->last));
            return 1;
        }
    }

    // Extensions of one guest card: the whole path, and the encoder's part of it.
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
    // A one-night stay in room 10002, encoded once; each extension below then starts from the card
    // this leaves.
    TCheckInRequest r;
    r.Rooms[0] = FirstRoom + 1;
    r.CheckIn = QDateTime(QDate(2026, 12, 13), QTime(14, 0));
    r.CheckOut = r.CheckIn.addDays(1);
    r.GuestName = QStringLiteral("Bench Guest");
    if (MakeCheckInCard(r).Status != KW_Done) {
        std::fprintf(stderr, "check-in failed: %s\n", qPrintable(prompt->last));
        return 1;
    }
    QVector<double> extendMs, encoderMs;
    for (int i = 0; i < Extensions; ++i) {
        // The card is read before the timer starts, so the whole-path figure covers only
        // ProposedLeave and ExtendStay.
        const TExtensionCard read = ReadCardForExtension();
        QElapsedTimer t;
        t.start();
        const TExtensionResult x = ExtendStay(read, ProposedLeave(read.End, LockSystemInfo.TimeTolerance));
        extendMs.append(double(t.nsecsElapsed()) / 1e6);
        if (x.Status != KW_Done) {
            std::fprintf(stderr, "extension failed: %d %s\n", x.Status, qPrintable(prompt->last));
            return 1;
        }
        // The same encoder calls alone: read, erase, write.
        TLock_Make now;
        t.restart();
        Encoder::ReadCard(now);
        TLock_Make erase = now;
        Encoder::ClearCardData(erase);
        // The rewrite starts from the card read at the top of the loop, with its end set to the
        // extension's new end.
        TLock_Make again = read.Card;
        again.EndTime = ToEncoderDateTime(x.End);
        Encoder::MakeGuestCard(again);
        encoderMs.append(double(t.nsecsElapsed()) / 1e6);
    }

    const Figure a = figure(allMs);
    const Figure v = figure(vacantMs);
    const Figure c = figure(checkOutMs);
    const Figure x = figure(extendMs);
    const Figure e = figure(encoderMs);
    std::printf("team room list, all %d   median %.1f ms  95%% %.1f ms  worst %.1f ms  (target %.0f ms)\n", Rooms,
                a.median, a.p95, a.worst, ListTargetMs);
    std::printf("team room list, vacant     median %.1f ms  95%% %.1f ms  worst %.1f ms\n", v.median, v.p95, v.worst);
    std::printf("group check-out, %d rooms median %.1f ms  worst %.1f ms  (target %.0f ms)\n", BookingRooms, c.median,
                c.worst, CheckOutTargetMs);
    std::printf("stay extension, whole path median %.2f ms  95%% %.2f ms  worst %.2f ms\n", x.median, x.p95, x.worst);
    // The database figure is the difference of the two medians, not a median of differences.
    std::printf("  of which encoder calls   median %.2f ms; database work about %.2f ms (target %.0f ms)\n", e.median,
                x.median - e.median, ExtensionTargetMs);
    // The run always returns 0 here; the targets are only printed.
    return 0;
}
