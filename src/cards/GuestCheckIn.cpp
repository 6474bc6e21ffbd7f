/*
 * Checks, records and writes guest check-in cards, and supplies helpers that other card code
 * shares: validity windows, check-out defaults, the lift data block, common-door masks and the
 * room list. MakeCheckInCard is the main path. It normalises and checks the request before the
 * card on the encoder is touched, checks the room card limit, asks before overwriting a function
 * card, prepares a blank card and builds the card image. It then hands Recheck, Record, Write and
 * TakeBack steps to WriteCardThroughPipeline. recordCheckIn fills a TCheckInRecords that
 * takeBackCheckIn (undo) and cancelOverriddenCards (after a good write) both rely on.
 * RecordCheckIn runs the same pipeline with a write step that does nothing.
 */
#include "cards/GuestCheckIn.h"

#include "cards/CardIntent.h"
#include "cards/CardPipeline.h"
#include "cards/CardRoomLimit.h"
#include "cards/CardTypes.h"
#include "cards/MifareSectors.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/DbErrors.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Fixed texts of the room checks (the dialog has always shown them in English).
const QString InfoCaption = QStringLiteral("Info");
// Shown with the room number appended, e.g. "Invalid room :305", when the room has no roominfo
// row.
const QString InvalidRoomText = QStringLiteral("Invalid room :");
const QString NoRoomText = QStringLiteral("Please input room number!");

// Widths of the stay and record columns that hold the guest's texts.
constexpr int GuestNameWidth = 20;
constexpr int GuestCodeWidth = 20;

// GuestID of a stay whose guest gave no identity number.
const QString EmptyGuestID = QStringLiteral("Empty");

// Only common-door rows of this lock type become networked lock entries in CommonDoorLocksOfRows.
constexpr int CommonLockType = 1;

// Words of the lift data block.
constexpr int LiftMarkWord = 1;
// IsGuestLiftBlock recognises a guest lift block by this value in LiftMarkWord together with the
// guest card type in LiftCardTypeWord.
constexpr int LiftMark = 119;
constexpr int LiftRoomWord = 2;
constexpr int LiftFloorWord = 3;
constexpr int LiftBuildingWord = 4;
// Start and end each take LiftDateWords words: start in words 16 to 20, end in words 21 to 25, and
// the card type follows in word 26. Lift entry i starts at word 32 + 3·i.
constexpr int LiftStartWord = 16;
constexpr int LiftEndWord = 21;
constexpr int LiftDateWords = 5;  // year to minute
constexpr int LiftCardTypeWord = 26;
constexpr int LiftEntryWord = 32;
constexpr int LiftEntryWords = 3;

// CheckInRoomSlots picks RoomsPerCardExtended when RoomExtension is 1, otherwise RoomsPerCard.
constexpr int RoomsPerCard = 4;
constexpr int RoomsPerCardExtended = 8;

// Every query in this file runs on the one connection returned by dm().
QSqlDatabase db()
{
    return dm().conn();
}

// Logs the failure and returns the same text, so a caller can put it into *error or show it.
// RoomHasOpenStay and CommonDoorRows only log it.
QString dbFailure(const QString &what, const QSqlQuery &q)
{
    const QString text = what + QStringLiteral(": ") + q.lastError().text();
    DebugLog().SaveError(text);
    return text;
}

void info(const QString &text)
{
    // Fixed English caption with a single Ok button; the room checks use it for their fixed texts.
    Prompt::instance().message(InfoCaption, text, Prompt::Information, Prompt::Ok, Prompt::Ok);
}

void showError(const QString &text)
{
    // The text goes through DbErrors::forOperator before the operator sees it, under the language
    // file's caption.
    Prompt::instance().error(Language().GetValue(MsgCaption), DbErrors::forOperator(text));
}

// The rooms that take part in this confirm, in slot order, zeros dropped.
QList<int> requestedRooms(const TCheckInRequest &r)
{
    // Example: Rooms {101, 0, 103, 0} with MoreRooms and four slots gives [101, 103]. Without
    // MoreRooms only the first slot is read, giving [101].
    QList<int> rooms;
    const int slotCount = r.MoreRooms ? CheckInRoomSlots() : 1;
    for (int i = 0; i < slotCount; ++i)
        if (r.Rooms[size_t(i)] > 0)
            rooms << r.Rooms[size_t(i)];
    return rooms;
}

// The request as it is checked, written and stored: the texts that go into
// columns of a fixed width lose their surrounding blanks once, here, so that
// the value checked against the width is the value stored.
TCheckInRequest normalizedRequest(const TCheckInRequest &request)
{
    // Only GuestName and GuestCode are trimmed; every other field is copied as given.
    TCheckInRequest r = request;
    r.GuestName = r.GuestName.trimmed();
    r.GuestCode = r.GuestCode.trimmed();
    return r;
}

void roomNotOnCard(int room)
{
    info(TxLanguage::FormatMessage(Language().GetValue(MsgRoomNotOnCard), QString::number(room)));
}

// With UseRoomID the card carries the room's roominfo ID: it must fit the
// card's room word as the number does.
bool roomIdFitsCard(int room)
{
    // Without UseRoomID the number check in checkInput (RoomFitsCard with ID 0) is all that is
    // needed.
    if (!LockSystemInfo.UseRoomID)
        return true;
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select ID from roominfo where room = ?"), {room})) {
        showError(dbFailure(QStringLiteral("Room"), q));
        return false;
    }
    // A room without a row passes here; checkInput calls this only after LookupCheckInRoom has
    // found the row.
    if (q.next() && !RoomFitsCard(room, q.value(0).toLongLong(), true)) {
        roomNotOnCard(room);
        return false;
    }
    return true;
}

// The rooms a permission group may check guests into (OperatorRoomLimit):
// checked here rather than only when a window opens, so that a room typed or
// picked later, or given to lockdeskctl, is held to the same rule.
bool operatorMayUseRooms(const QList<int> &numbers)
{
    // An exempt operator or group skips the permission query entirely.
    if (Permissions::RoomCheckExempt(LockSystemInfo.MakeUser, LockSystemInfo.GroupID))
        return true;
    // The permission check takes eight slots. Unused slots stay zero, and rooms beyond the eighth
    // are not passed.
    std::array<int, 8> roomSlots{};
    for (int i = 0; i < numbers.size() && i < int(roomSlots.size()); ++i)
        roomSlots[size_t(i)] = numbers.at(i);
    if (Permissions::CheckOperatorPermission(db(), LockSystemInfo.GroupID, roomSlots))
        return true;
    Prompt::instance().warn(Language().GetValue(MsgCaption), Language().GetValue(MsgNoRoomPermission));
    return false;
}

// Rooms, guest texts and dates are checked before the card on the encoder is
// touched: a typing error must not cost the guest the card lying there. The
// request is the normalised one (normalizedRequest).
bool checkInput(const TCheckInRequest &r, QVector<TCheckInRoom> *rooms)
{
    // The checks run in this order, and the first failure shows its message and returns false. Per
    // room: the number fits the card, the room exists, and its ID fits. Then come an empty list,
    // permission, name width, code width and dates. *rooms may already hold some rooms when a
    // later check fails.
    const QList<int> numbers = requestedRooms(r);
    for (int n : numbers) {
        if (!RoomFitsCard(n, 0, false)) {
            roomNotOnCard(n);
            return false;
        }
        TCheckInRoom room;
        QString error;
        if (!LookupCheckInRoom(n, &room, &error)) {
            // An empty error means the room has no row; a filled one means the database refused,
            // and its reason is shown instead.
            if (!error.isEmpty())
                showError(error);
            else
                info(InvalidRoomText + QString::number(n));
            return false;
        }
        if (!roomIdFitsCard(n))
            return false;
        rooms->append(room);
    }
    // Reached when every slot was zero.
    if (rooms->isEmpty()) {
        info(NoRoomText);
        return false;
    }
    if (!operatorMayUseRooms(numbers))
        return false;
    if (r.GuestName.size() > GuestNameWidth) {
        info(TxLanguage::FormatMessage(Language().GetValue(MsgGuestNameTooLong), QString::number(GuestNameWidth)));
        return false;
    }
    if (r.GuestCode.size() > GuestCodeWidth) {
        info(TxLanguage::FormatMessage(Language().GetValue(MsgGuestCodeTooLong), QString::number(GuestCodeWidth)));
        return false;
    }
    // A missing date is refused with the same message. Example: check-out equal to check-in is
    // refused, because it must be strictly later.
    if (!r.CheckIn.isValid() || !r.CheckOut.isValid() || r.CheckOut <= r.CheckIn) {
        info(Language().GetValue(MsgCheckOutNotAfterCheckIn));
        return false;
    }
    return true;
}

QString cardTypeTitle(int type)
{
    // A type with no title is shown by its number.
    const QString title = dm().GetCardTypeTitle(type);
    return title.isEmpty() ? QString::number(type) : title;
}

// Networked common-door locks of the doors in the mask.
TTCPIPLockInfos commonDoorLocks(const TCommonDoorMask &mask, const TValidity &v, const QString &cardNumber)
{
    // The card's validity window is copied into each common-door entry, so the locks accept it for
    // the same period as the doors.
    TTCPIPLockInfos out = CommonDoorLocksOfRows(CommonDoorRows(), mask, cardNumber);
    for (TNetworkLockInfo &e : out) {
        e.BegDateTime = v.Start;
        e.EndDateTime = v.End;
    }
    return out;
}

// The rows of one confirm: stays closed by Override, one record per room, the
// stays opened and the rooms marked occupied. What it changed goes into
// *made so that a card the encoder then fails to write can be undone. False
// with *error when the database refused any of it (the caller's transaction
// then rolls it all back).
bool recordCheckIn(const TCheckInRequest &r, const TLock_Make &card, const QList<int> &rooms, const QString &explain,
                   TCheckInRecords *made, QString *error)
{
    const Dialect &d = dm().dialect();
    const QVariant now = Dialect::dateValue(Clock::now());
    const QString rom = RomText(card);
    made->Rom = rom;
    made->Rooms = rooms;
    QSqlQuery last(db());
    // The highest record ID before this check-in. takeBackCheckIn deletes only newer records of
    // this card. On an empty table max() is null and reads as 0.
    if (!ExecBound(last, QStringLiteral("select max(ID) from makecardrecord")) || !last.next()) {
        *error = dbFailure(QStringLiteral("Card records"), last);
        return false;
    }
    made->LastRecordBefore = last.value(0).toLongLong();
    last.finish();
    // With Override, the rooms' open stays (or stays with no enoverride) are remembered in
    // ClosedStays and then closed, so a new stay opens for each room below.
    if (r.Override) {
        QStringList marks;
        QVariantList values;
        for (int room : rooms) {
            marks << QStringLiteral("?");
            values << room;
        }
        // values holds the rooms followed by StayOpen, matching the placeholders. Example: rooms
        // 101 and 102 give "room in (?,?)" with [101, 102, StayOpen].
        values << StayOpen;
        const QString where = QStringLiteral(" where room in (%1) and (enoverride = ? or enoverride is null)")
                                  .arg(marks.join(QLatin1Char(',')));
        QSqlQuery open(db());
        if (!ExecBound(open, QStringLiteral("select ID, room, enoverride, leavetime from guestinrecord") + where,
                       values)) {
            *error = dbFailure(QStringLiteral("Override"), open);
            return false;
        }
        // The ID, room, old enoverride and leavetime are kept so that takeBackCheckIn can put the
        // stay back exactly as it was.
        while (open.next())
            made->ClosedStays.append({open.value(0).toLongLong(), open.value(1).toInt(), open.value(2), open.value(3)});
        open.finish();
        QSqlQuery close(db());
        // StayClosed and the time come first because the set clause's placeholders precede the
        // where clause's.
        if (!ExecBound(close,
                       QStringLiteral("update guestinrecord set enoverride = ?, leavetime = %1").arg(d.dateParam()) +
                           where,
                       QVariantList{StayClosed, now} + values)) {
            *error = dbFailure(QStringLiteral("Override"), close);
            return false;
        }
        // The rooms' earlier guest cards stop opening their doors once this
        // card exists: their records of these rooms are cancelled after the
        // write (cancelOverriddenCards), and the networked locks told.
        QVariantList cardValues{CardStatus::InForce, int(CardType::Guest), TaskCardMark};
        // values.mid drops the trailing StayOpen, leaving only the rooms after the three fixed
        // values. The query runs before this card's own records exist, so the new card is never in
        // the list.
        cardValues += values.mid(0, rooms.size());
        QSqlQuery earlier(db());
        if (!ExecBound(earlier,
                       QStringLiteral("select ID, room, rom from makecardrecord where cardstatus = ? and cardtype = ? "
                                      "and " NOT_TASK_CARD " and room in (%1)")
                           .arg(marks.join(QLatin1Char(','))),
                       cardValues)) {
            *error = dbFailure(QStringLiteral("Override"), earlier);
            return false;
        }
        while (earlier.next())
            made->OverriddenCards.append(
                {earlier.value(0).toLongLong(), earlier.value(1).toInt(), earlier.value(2).toString()});
    }
    // The stay times come from the card image, so they are already widened by TimeTolerance.
    const QDateTime start = FromEncoderDateTime(card.StartTime);
    const QDateTime end = FromEncoderDateTime(card.EndTime);
    // Every room gets a card record. A room whose stay is still open (possible without Override)
    // has the card join that stay: no new stay and no change of room state.
    for (int room : rooms) {
        try {
            RecordIssuedCard(card, r.GuestName, explain, room);
        } catch (const TCardRecordError &e) {
            *error = e.message();
            return false;
        }
        if (RoomHasOpenStay(room))
            continue;
        QSqlQuery before(db());
        if (!ExecBound(before, QStringLiteral("select roomstate from roominfo where room = ?"), {room})) {
            *error = dbFailure(QStringLiteral("Room state"), before);
            return false;
        }
        // A null value when the room has no row. It is restored as it stands on undo.
        const QVariant oldState = before.next() ? before.value(0) : QVariant();
        before.finish();
        QSqlQuery stay(db());
        QStringList columns{
            QStringLiteral("guestid"),     QStringLiteral("room"),           QStringLiteral("rom"),
            QStringLiteral("guestintime"), QStringLiteral("guestleavetime"), QStringLiteral("inputuser"),
            QStringLiteral("inputtime")};
        QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), d.dateParam(),
                          d.dateParam(),       QStringLiteral("?"), d.dateParam()};
        // A guest without a code is stored as "Empty". guestname and group_id are added only when
        // set, so otherwise those columns get the table's default.
        QVariantList values{r.GuestCode.trimmed().isEmpty() ? EmptyGuestID : r.GuestCode.trimmed(),
                            room,
                            rom,
                            Dialect::dateValue(start),
                            Dialect::dateValue(end),
                            LockSystemInfo.MakeUser,
                            now};
        if (!r.GuestName.trimmed().isEmpty()) {
            columns << QStringLiteral("guestname");
            marks << QStringLiteral("?");
            values << r.GuestName.trimmed();
        }
        if (r.GroupID != 0) {
            columns << QStringLiteral("group_id");
            marks << QStringLiteral("?");
            values << r.GroupID;
        }
        if (!ExecBound(stay,
                       QStringLiteral("insert into guestinrecord (%1) values (%2)")
                           .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                       values)) {
            *error = dbFailure(QStringLiteral("Stay"), stay);
            return false;
        }
        // The new stay's ID is found afterwards as the highest open stay of this room and card.
        QSqlQuery opened(db());
        if (!ExecBound(
                opened,
                QStringLiteral("select max(ID) from guestinrecord where room = ? and rom = ? and enoverride = ?"),
                {room, rom, StayOpen}) ||
            !opened.next()) {
            *error = dbFailure(QStringLiteral("Stay"), opened);
            return false;
        }
        // Kept with the room's earlier state so that takeBackCheckIn can delete the stay and
        // restore the state.
        made->OpenedStays.append({opened.value(0).toLongLong(), room, oldState});
        QSqlQuery state(db());
        // The room is marked occupied only when this card opened its stay.
        if (!ExecBound(state, QStringLiteral("update roominfo set roomstate = ? where room = ?"), {Engross, room})) {
            *error = dbFailure(QStringLiteral("Room state"), state);
            return false;
        }
    }
    return true;
}

// Takes back the rows of a check-in whose card was never written (or was
// erased again), inside the pipeline's transaction that holds the rooms. A
// further card another desk issued meanwhile for the same stay keeps that
// stay open; otherwise the stays closed by Override are opened again and the
// rooms get their earlier state back.
bool takeBackCheckIn(const TCheckInRecords &made, QString *error)
{
    QSqlQuery records(db());
    // Only in-force records of this card newer than LastRecordBefore are deleted, so older records
    // of the same rom stay.
    if (!ExecBound(records, QStringLiteral("delete from makecardrecord where rom = ? and cardstatus = ? and ID > ?"),
                   {made.Rom, CardStatus::InForce, made.LastRecordBefore})) {
        *error = dbFailure(QStringLiteral("Undo check-in"), records);
        return false;
    }
    for (const TCheckInRecords::OpenedStay &opened : made.OpenedStays) {
        // Cards issued after this one for the room joined the stay it opened.
        QSqlQuery joined(db());
        // This card's records are already gone, so any in-force guest card still counted for the
        // room came from another desk. That card keeps the stay, the closed stays and the room
        // state as they are.
        if (!ExecBound(joined,
                       QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = ? "
                                      "and cardtype = ? and ID > ? and " NOT_TASK_CARD),
                       {opened.Room, CardStatus::InForce, int(CardType::Guest), made.LastRecordBefore, TaskCardMark}) ||
            !joined.next()) {
            *error = dbFailure(QStringLiteral("Undo check-in"), joined);
            return false;
        }
        if (joined.value(0).toInt() > 0)
            continue;
        QSqlQuery stay(db());
        if (!ExecBound(stay, QStringLiteral("delete from guestinrecord where ID = ?"), {opened.ID})) {
            *error = dbFailure(QStringLiteral("Undo check-in"), stay);
            return false;
        }
        // Only the stays Override closed in this same room are reopened, with their saved
        // enoverride and leavetime.
        for (const TCheckInRecords::ClosedStay &closed : made.ClosedStays) {
            if (closed.Room != opened.Room)
                continue;
            QSqlQuery reopen(db());
            if (!ExecBound(reopen,
                           QStringLiteral("update guestinrecord set enoverride = ?, leavetime = ? where ID = ?"),
                           {closed.EnOverride, closed.LeaveTime, closed.ID})) {
                *error = dbFailure(QStringLiteral("Undo check-in"), reopen);
                return false;
            }
        }
        QSqlQuery state(db());
        // The room gets back the state read before its stay was opened.
        if (!ExecBound(state, QStringLiteral("update roominfo set roomstate = ? where room = ?"),
                       {opened.RoomState, opened.Room})) {
            *error = dbFailure(QStringLiteral("Undo check-in"), state);
            return false;
        }
    }
    return true;
}

// Once an override card is written, the rooms' earlier guest cards it
// overrides lose their records of those rooms (the ones still in force).
// Cancelled only after the write: a card that was never written overrides
// nothing, and a crash before this leaves them in force, the safe side.
bool cancelOverriddenCards(const TCheckInRecords &made, QString *error)
{
    // Runs in its own transaction that holds the rooms, after the pipeline has finished.
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok() || !HoldRooms(made.Rooms)) {
        *error = LastCardRecordError();
        return false;
    }
    for (const TCheckInRecords::OverriddenCard &c : made.OverriddenCards) {
        QSqlQuery cancel(db());
        // The "cardstatus = ?" guard changes only records still in force, so a record already
        // cancelled elsewhere is left alone.
        if (!ExecBound(cancel,
                       QStringLiteral("update makecardrecord set cardstatus = ? where ID = ? and cardstatus = ?"),
                       {CardStatus::Cancelled, c.ID, CardStatus::InForce})) {
            *error = dbFailure(QStringLiteral("Override"), cancel);
            return false;
        }
    }
    if (t.commit())
        return true;
    *error = LastCardRecordError().isEmpty() ? db().lastError().text() : LastCardRecordError();
    return false;
}

// The card limit checked again while the pipeline holds the rooms: another
// desk may have issued the last card a room allows since the confirm began.
int recheckRoomLimit(const QList<int> &rooms, QString *error)
{
    // Rooms beyond the size of TCardRooms are not rechecked.
    TCardRooms limitRooms{};
    for (int i = 0; i < rooms.size() && i < int(limitRooms.size()); ++i)
        limitRooms[size_t(i)] = rooms.at(i);
    const int full = CheckRoomCardLimit(limitRooms);
    // A positive count means some room is full. A negative one means the check itself failed, so
    // the card stops as not recorded rather than full.
    if (full > 0)
        return CheckInStop::RoomFull;
    if (full < 0) {
        *error = LastCardRecordError();
        return CardWriteStop::NotRecorded;
    }
    return 0;
}

}  // namespace

int CheckInRoomSlots()
{
    // Example: RoomExtension 1 gives 8 slots, any other value gives 4.
    return LockSystemInfo.RoomExtension == 1 ? RoomsPerCardExtended : RoomsPerCard;
}

TValidity CardValidity(const QDateTime &checkIn, const QDateTime &checkOut, int toleranceMinutes)
{
    // Minutes become seconds and widen both ends. Example: 14:00 to 12:00 next day with 30 minutes
    // gives 13:30 to 12:30.
    const qint64 tolerance = qint64(toleranceMinutes) * 60;
    return {checkIn.addSecs(-tolerance), checkOut.addSecs(tolerance)};
}

TCheckInDefaults CheckInDefaults()
{
    TCheckInDefaults d;
    const QDateTime now = Clock::now();
    // Seconds are dropped: 14:37:52 becomes 14:37:00.
    d.CheckIn = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    // A DayCount of 0 or less means one day, and an invalid LeaveTime means 13:00.
    d.Days = LockSystemInfo.DayCount > 0 ? LockSystemInfo.DayCount : 1;
    const QTime leave = LockSystemInfo.LeaveTime.isValid() ? LockSystemInfo.LeaveTime : QTime(13, 0);
    d.CheckOut = CheckOutForDays(d.CheckIn, leave, d.Days);
    d.Deadbolt = LockSystemInfo.DeadboltOverride == 1;
    return d;
}

QDateTime CheckOutForDays(const QDateTime &checkIn, const QTime &checkOutTime, int days)
{
    // The check-in time of day is ignored. Example: check-in at 23:50 for one day with a 12:00
    // leave time gives 12:00 the next day.
    return QDateTime(checkIn.date().addDays(days), checkOutTime);
}

int DaysBetween(const QDate &checkIn, const QDate &checkOut)
{
    // Negative when check-out lies before check-in.
    return int(checkIn.daysTo(checkOut));
}

bool LookupCheckInRoom(int room, TCheckInRoom *out, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select room, building, floor, locktype, ipadder, mac from roominfo where room = ?"),
                   {room})) {
        // error may be null. When the room has no row, false is returned with *error untouched;
        // checkInput relies on that to tell a missing room from a refused query.
        if (error)
            *error = dbFailure(QStringLiteral("Room"), q);
        return false;
    }
    if (!q.next())
        return false;
    out->Room = q.value(0).toInt();
    out->Building = q.value(1).toInt();
    out->Floor = q.value(2).toInt();
    out->LockType = q.value(3).toInt();
    out->IpAdder = q.value(4).toString();
    out->Mac = q.value(5).toString();
    return true;
}

bool RoomHasOpenStay(int room)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = ?"),
                   {room, StayOpen})) {
        // A failed query is logged and reads as no open stay.
        dbFailure(QStringLiteral("Stay"), q);
        return false;
    }
    return q.next() && q.value(0).toInt() > 0;
}

std::vector<std::unique_ptr<TGuestInfo>> StayingGuests(int room)
{
    std::vector<std::unique_ptr<TGuestInfo>> out;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select rom from makecardrecord where cardstatus = ? and room = ? and cardtype = ? "
                                  "and " NOT_TASK_CARD " "
                                  "order by ID"),
                   {CardStatus::InForce, room, int(CardType::Guest), TaskCardMark})) {
        dbFailure(QStringLiteral("Staying guests"), q);
        return out;
    }
    QStringList roms;
    // Each rom is kept once, in the order of its first in-force record. A rom whose guest info
    // does not load is left out.
    while (q.next())
        if (!roms.contains(q.value(0).toString()))
            roms << q.value(0).toString();
    q.finish();
    for (const QString &rom : roms)
        if (std::unique_ptr<TGuestInfo> g = LoadGuestInfo(rom))
            out.push_back(std::move(g));
    return out;
}

Encoder::TM1Block LiftDataBlock(const TCheckInRoom &firstRoom, const TValidity &validity, const TLiftEntries &lift)
{
    Encoder::TM1Block b{};
    b[LiftMarkWord] = LiftMark;
    // Only the last two digits of the first room go into the room word, e.g. 1205 gives 5. Floor
    // and building come from the same room.
    b[LiftRoomWord] = int16_t(firstRoom.Room % 100);
    b[LiftFloorWord] = int16_t(firstRoom.Floor);
    b[LiftBuildingWord] = int16_t(firstRoom.Building);
    const TEncoderDateTime start = ToEncoderDateTime(validity.Start);
    const TEncoderDateTime end = ToEncoderDateTime(validity.End);
    // The first LiftDateWords values of each encoder date-time are copied.
    for (int i = 0; i < LiftDateWords; ++i) {
        b[size_t(LiftStartWord + i)] = start[size_t(i)];
        b[size_t(LiftEndWord + i)] = end[size_t(i)];
    }
    b[LiftCardTypeWord] = CardType::Guest;
    for (int i = 0; i < LiftEntries; ++i) {
        const size_t at = size_t(LiftEntryWord + i * LiftEntryWords);
        b[at] = int16_t(lift[size_t(i)].BuildingID);
        b[at + 1] = int16_t(lift[size_t(i)].FirstFloor);
        b[at + 2] = int16_t(lift[size_t(i)].LastFloor);
    }
    return b;
}

bool IsGuestLiftBlock(const Encoder::TM1Block &block)
{
    // Both the mark and the guest card type must match.
    return block[LiftMarkWord] == LiftMark && block[LiftCardTypeWord] == CardType::Guest;
}

Encoder::TM1Block LiftBlockWithEnd(const Encoder::TM1Block &block, const QDateTime &end)
{
    // Only the end-date words change; the entries and start stay as read.
    Encoder::TM1Block b = block;
    const TEncoderDateTime e = ToEncoderDateTime(end);
    for (int i = 0; i < LiftDateWords; ++i)
        b[size_t(LiftEndWord + i)] = e[size_t(i)];
    return b;
}

TLiftEntries LiftEntriesOfBlock(const Encoder::TM1Block &block)
{
    TLiftEntries out{};
    for (int i = 0; i < LiftEntries; ++i) {
        const size_t at = size_t(LiftEntryWord + i * LiftEntryWords);
        // Reads the entries from the same positions LiftDataBlock writes them to.
        out[size_t(i)] = {block[at], block[at + 1], block[at + 2]};
    }
    return out;
}

QStringList LiftBuildingNames()
{
    QStringList names;
    QSqlQuery q(db());
    // A failed query gives an empty list and is not logged.
    if (!ExecBound(q, QStringLiteral("select building_name from building order by building_id"), {}))
        return names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

int LiftBuildingID(const QString &name)
{
    QSqlQuery q(db());
    // A missing name or a failed query both give UnknownLiftBuilding.
    if (!ExecBound(q, QStringLiteral("select building_id from building where building_name = ?"), {name}) || !q.next())
        return UnknownLiftBuilding;
    return q.value(0).toInt();
}

TCommonDoorMask CommonDoorMaskOfText(const QString &hex)
{
    TCommonDoorMask mask{};
    for (int i = 0; i < int(mask.size()); ++i) {
        bool ok = false;
        // Two hex characters per element: "0A03" gives 10 and 3. Text that is short or not hex
        // leaves those elements 0.
        const uint v = hex.mid(i * 2, 2).toUInt(&ok, 16);
        mask[size_t(i)] = ok ? uint16_t(v) : 0;
    }
    return mask;
}

TCheckInResult MakeCheckInCard(const TCheckInRequest &request, QObject *receiver)
{
    const TCheckInRequest r = normalizedRequest(request);
    TCheckInResult result;
    // Preset so that every early return from checkInput reports InvalidInput.
    result.Status = CheckInStop::InvalidInput;
    QVector<TCheckInRoom> rooms;
    if (!checkInput(r, &rooms))
        return result;

    TCardRooms limitRooms{};
    for (int i = 0; i < rooms.size(); ++i)
        limitRooms[size_t(i)] = rooms.at(i).Room;
    const int full = CheckRoomCardLimit(limitRooms);
    // Here a failing limit check stops as RoomFull too. Only recheckRoomLimit tells the two apart.
    if (full != 0) {
        result.Status = CheckInStop::RoomFull;
        return result;
    }

    // A function card still in force is overwritten only when the operator says so.
    {
        TLock_Make lying;
        // When the read fails, or the card is blank (type 0) or a guest card, there is no
        // question.
        if (Encoder::ReadCard(lying) == KW_Done) {
            const int type = GetCardTypeOfCard(RomText(lying));
            if (type != 0 && type != CardType::Guest) {
                const QString text = Language().GetValue(MsgCardInForceAs) + cardTypeTitle(type) +
                                     Language().GetValue(MsgOverwriteAnyway);
                if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption), text)) {
                    result.Status = CheckInStop::Declined;
                    return result;
                }
            }
        }
    }

    const TBlankCard blank = PrepareBlankCard(receiver);
    result.OldCardLocks = blank.OldCardLocks;
    if (blank.Status != KW_Done) {
        // Three blank-card stops are mapped to check-in stops. Any other status is an encoder
        // status and is passed on unchanged.
        result.Status = blank.Status == BlankCardStop::Declined        ? CheckInStop::Declined
                        : blank.Status == BlankCardStop::RecordsFailed ? CheckInStop::NotRecorded
                        : blank.Status == BlankCardStop::CardInForce   ? CheckInStop::CardInForce
                                                                       : blank.Status;
        return result;
    }
    const TLock_Make &card = blank.Card;
    const QString rom = RomText(card);

    const TValidity validity = CardValidity(r.CheckIn, r.CheckOut, LockSystemInfo.TimeTolerance);
    TLock_Make image;
    image.Rom = card.Rom;
    image.StartTime = ToEncoderDateTime(validity.Start);
    image.EndTime = ToEncoderDateTime(validity.End);
    // enOverride holds the opposite of Override, while rOverride mirrors it.
    image.enOverride = r.Override ? 0 : 1;
    image.FlagBit[1] = int16_t((r.Passage ? CardFlag::Passage : 0) | (r.Deadbolt ? CardFlag::DeadboltOverride : 0));
    image.rOverride = r.Override ? 1 : 0;
    image.rPasswordmode = r.Passage ? 1 : 0;
    image.rDeadboltoverride = r.Deadbolt ? 1 : 0;
    image.GuestCode = r.GuestCode.trimmed();
    image.Picture = r.Picture;
    for (int i = 0; i < rooms.size(); ++i)
        image.Room[size_t(i)] = int16_t(rooms.at(i).Room);

    const QString cardNumber = QString::number(CardNumberOfRom(rom));
    TCommonDoorMask doors{};
    // Common doors go on the card only with DataExtension. The low byte of each mask element fills
    // the room slots from CommonDoorBytes on. Lock entries are collected only for the automatic
    // doors.
    if (LockSystemInfo.DataExtension == 1) {
        doors = r.AutoCommonDoors ? ReadDefaultCommonDoors() : r.CommonDoors;
        if (r.AutoCommonDoors)
            result.CommonDoorLocks = commonDoorLocks(doors, validity, cardNumber);
        for (int i = 0; i < int(doors.size()); ++i)
            image.Room[size_t(CardRoom::CommonDoorBytes + i)] = int16_t(doors[size_t(i)] & 0xFF);
    }

    // Only rooms with a networked lock get an entry for the AdderUser command.
    for (const TCheckInRoom &room : rooms) {
        if (!room.networked())
            continue;
        TNetworkLockInfo e;
        e.Room = room.Room;
        e.BegDateTime = validity.Start;
        e.EndDateTime = validity.End;
        e.CardType = NetworkLockUserCardType;
        e.UserCardType = CardType::Guest;
        e.DoorNumber = NetworkLockUserDoor;
        e.DeadboltId = r.Deadbolt ? 1 : 0;
        e.IpAdder = room.IpAdder;
        e.Mac = room.Mac;
        e.DeviceType = room.LockType;
        e.CardNumber = cardNumber;
        result.NetworkedRooms << e;
    }

    // written, after RoomNumbersToIds, goes to the encoder. image keeps the room numbers and is
    // what gets fingerprinted, recorded and returned.
    TLock_Make written = image;
    written.FlagBit[0] = CardType::Guest;
    if (!RoomNumbersToIds(written)) {
        showError(LastCardRecordError());
        result.Status = CheckInStop::NotRecorded;
        return result;
    }

    image.FlagBit[0] = CardType::Guest;
    QStringList roomTexts;
    QList<int> numbers;
    for (const TCheckInRoom &room : rooms) {
        roomTexts << QString::number(room.Room);
        numbers << room.Room;
    }
    // Example: no Explain with MoreRooms gives "101,103"; a single room gives "OK".
    const QString explain = !r.Explain.isEmpty() ? r.Explain
                            : r.MoreRooms        ? roomTexts.join(QLatin1Char(','))
                                                 : QStringLiteral("OK");

    // The card is recorded before it exists: a card that could be written
    // but not recorded would open doors that nobody can find or cancel.
    TCheckInRecords made;
    CardWriteSteps steps;
    steps.Intent = {rom, CardType::Guest, numbers, r.Operation, CardImageFingerprint(image), {}};
    // The steps capture locals by reference; WriteCardThroughPipeline runs them all before this
    // function goes on.
    steps.Recheck = [&](QString *error) { return recheckRoomLimit(numbers, error); };
    steps.Record = [&](qint64, QString *error) { return recordCheckIn(r, image, numbers, explain, &made, error); };
    steps.Write = [&] {
        // The lift block is written only after the guest card succeeded and only with Lift 1. The
        // display block is written only when a name was given. The first failing status is what
        // the pipeline sees.
        int16_t status = Encoder::MakeGuestCard(written);
        if (status == KW_Done && LockSystemInfo.Lift == 1) {
            Encoder::TM1Block lift = LiftDataBlock(rooms.first(), validity, r.Lift);
            status = WriteM1CommonData(lift);
        }
        if (status == KW_Done && !r.GuestName.trimmed().isEmpty()) {
            Encoder::TM1Block display = M1DisplayBlock(r.GuestName.trimmed());
            status = WriteM1LCDData(display);
        }
        return status;
    };
    // A card that opens doors but could not get all of its data must not
    // leave the desk: the pipeline erases it again, and only a card known to
    // be blank loses its records.
    steps.TakeBack = [&](qint64, QString *error) { return takeBackCheckIn(made, error); };
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    // The records could not be written, so nothing was written to the card and no encoder message
    // follows.
    if (outcome.Status == CardWriteStop::NotRecorded) {
        DebugLog().SaveError(QStringLiteral("Check-in not recorded: ") + outcome.Error);
        // The database's reason; the card on the encoder stays blank.
        showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        result.Status = CheckInStop::NotRecorded;
        return result;
    }
    if (outcome.Status != KW_Done) {
        // A room filled meanwhile returns without the encoder message box.
        if (outcome.Status == CheckInStop::RoomFull) {
            result.Status = outcome.Status;
            return result;
        }
        // The reason is shown only when the records were not taken back.
        if (!outcome.TakenBack && !outcome.Error.isEmpty())
            showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        Language().MakeCardMsgBox(int16_t(outcome.Status));
        result.Status = outcome.Status;
        return result;
    }

    result.Status = KW_Done;
    result.Card = image;
    result.Rom = rom;
    result.Rooms = numbers;
    result.Explain = explain;

    TRoomStateChange change;
    // At most TRoomStateChange::Slots rooms are reported to the main window.
    for (int i = 0; i < numbers.size() && i < TRoomStateChange::Slots; ++i) {
        change.Rooms[size_t(i)] = numbers.at(i);
        change.States[size_t(i)] = Engross;
    }
    PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));

    // Stays true when nothing was overridden, so DeleteUser depends only on a cancellation that
    // was tried and failed.
    bool overrideDone = true;
    if (!made.OverriddenCards.isEmpty()) {
        QString error;
        overrideDone = cancelOverriddenCards(made, &error);
        if (!overrideDone)
            showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + error);
    }

    // Networked rooms get no success box here. Common-door commands are sent only when the rooms
    // are not networked.
    const bool networked = LockSystemInfo.NetWorkLock == 1 && !result.NetworkedRooms.isEmpty();
    if (!networked)
        Language().MakeCardMsgBox(KW_Done);
    if (networked) {
        // The cards the override cancelled leave the networked locks first.
        TTCPIPLockInfos overridden;
        // Each overridden card is matched to the networked entry of its room and carries the old
        // card's number. Example: two old cards in room 101 give two DeleteUser entries.
        for (const TCheckInRecords::OverriddenCard &c : std::as_const(made.OverriddenCards))
            for (const TNetworkLockInfo &lock : std::as_const(result.NetworkedRooms))
                if (lock.Room == c.Room) {
                    TNetworkLockInfo e = lock;
                    e.CardNumber = QString::number(CardNumberOfRom(c.Rom));
                    overridden << e;
                }
        if (overrideDone && !overridden.isEmpty())
            SendCardCommand(LockControlMessage::DeleteUser, overridden, receiver);
        SendCardCommand(LockControlMessage::AdderUser, result.NetworkedRooms, receiver);
    } else if (!result.CommonDoorLocks.isEmpty())
        SendCardCommand(LockControlMessage::AddCommonDoor, result.CommonDoorLocks, receiver);
    return result;
}

QVector<TCommonDoorRow> CommonDoorRows()
{
    QVector<TCommonDoorRow> rows;
    QSqlQuery q(db());
    if (!ExecBound(
            q, QStringLiteral("select id, cd_title, cd_describe, ipaddress, mac, locktype from commondoor order by id"),
            {})) {
        dbFailure(QStringLiteral("Common doors"), q);
        return rows;
    }
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toInt()});
    return rows;
}

TTCPIPLockInfos CommonDoorLocksOfRows(const QVector<TCommonDoorRow> &rows, const TCommonDoorMask &mask,
                                      const QString &cardNumber)
{
    TTCPIPLockInfos out;
    for (int i = 0; i < rows.size(); ++i) {
        const TCommonDoorRow &d = rows.at(i);
        // Mask bit n maps to the row at index n - 1 in id order. Example: mask[0] = 0x05 chooses
        // rows 0 and 2. Rows of other lock types are skipped.
        if (!CommonDoorChosen(mask, i + 1) || d.LockType != CommonLockType)
            continue;
        TNetworkLockInfo e;
        e.Room = d.ID;
        e.IpAdder = d.IpAddress;
        e.Mac = d.Mac;
        e.DeviceType = d.LockType;
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        e.DeadboltId = 1;
        e.CardNumber = cardNumber;
        out << e;
    }
    return out;
}

bool CommonDoorChosen(const TCommonDoorMask &mask, int n)
{
    // n starts at 1, and only the low 8 bits of each element count. Example: n = 10 is element 1,
    // bit 1 (value 2). Out of range gives false.
    if (n < 1 || n > int(mask.size()) * 8)
        return false;
    return mask[size_t((n - 1) / 8)] & (1u << ((n - 1) % 8));
}

void SetCommonDoorChosen(TCommonDoorMask &mask, int n, bool chosen)
{
    // An n out of range is ignored.
    if (n < 1 || n > int(mask.size()) * 8)
        return;
    const uint16_t bit = uint16_t(1u << ((n - 1) % 8));
    uint16_t &word = mask[size_t((n - 1) / 8)];
    // Only the chosen bit changes; the others in the element keep their values.
    word = chosen ? uint16_t(word | bit) : uint16_t(word & ~bit);
}

bool RoomListLines(const TRoomListFilter &filter, QVector<TRoomListLine> *lines, QString *error)
{
    // A floor filter of "G" in either case stands for floor 127.
    constexpr int GroundFloor = 127;
    lines->clear();
    QString sql = QStringLiteral(
        "select i.room, i.room_str, b.building_name, i.floor, i.district, t.title, t.guest_count, i.roomstate, "
        "g.guestname, g.guestid, g.guestintime, g.guestleavetime, g.inputuser "
        "from roominfo i left join building b on b.building_id = i.building "
        "left join roomtype t on t.ID = i.roomtype "
        "left join (select * from guestinrecord where enoverride = 0) g on g.room = i.room where 1 = 1");
    QVariantList values;
    if (!filter.RoomName.isEmpty()) {
        sql += QStringLiteral(" and i.room_str like ?");
        // Matches anywhere in the room's text: "12" finds "112" and "1205".
        values << QStringLiteral("%") + filter.RoomName + QStringLiteral("%");
    }
    if (!filter.BuildingName.isEmpty()) {
        sql += QStringLiteral(" and b.building_name = ?");
        values << filter.BuildingName;
    }
    if (!filter.Floor.trimmed().isEmpty()) {
        const QString f = filter.Floor.trimmed();
        sql += QStringLiteral(" and i.floor = ?");
        // A floor that is not a number reads as 0.
        values << (f.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0 ? GroundFloor : f.toInt());
    }
    if (filter.Choice == TRoomListChoice::Vacant) {
        // Vacant needs room state 0 and no open stay. Occupied needs only an open stay.
        sql += QStringLiteral(" and i.roomstate = 0 and g.guestintime is null");
    } else if (filter.Choice == TRoomListChoice::Occupied) {
        sql += QStringLiteral(" and g.guestintime is not null");
    }
    sql += QStringLiteral(" order by i.building, i.floor, i.room");
    QSqlQuery q(db());
    if (!ExecBound(q, sql, values)) {
        *error = dbFailure(QStringLiteral("Room list"), q);
        return false;
    }
    while (q.next()) {
        TRoomListLine l;
        l.Room = q.value(0).toInt();
        l.RoomName = q.value(1).toString();
        l.BuildingName = q.value(2).toString();
        l.Floor = q.value(3).toInt();
        l.District = q.value(4).toInt();
        l.RoomType = q.value(5).toString();
        l.GuestCount = q.value(6).toInt();
        l.State = q.value(7).toInt();
        l.Guest = q.value(8).toString();
        l.GuestID = q.value(9).toString();
        l.GuestIn = Dialect::toDateTime(q.value(10));
        l.GuestLeave = Dialect::toDateTime(q.value(11));
        l.InputUser = q.value(12).toString();
        lines->append(l);
    }
    return true;
}

int RecordCheckIn(const TCheckInRequest &r, const TLock_Make &card, const QList<int> &rooms, const QString &explain,
                  TCheckInRecords *made, QString *error)
{
    *made = {};
    CardWriteSteps steps;
    steps.Intent = {RomText(card), CardType::Guest, rooms, r.Operation, CardImageFingerprint(card), {}};
    steps.Recheck = [&](QString *e) { return recheckRoomLimit(rooms, e); };
    steps.Record = [&](qint64, QString *e) { return recordCheckIn(r, card, rooms, explain, made, e); };
    // The write does nothing and reports success, so the pipeline only rechecks the limit and
    // records the card.
    steps.Write = [] { return int16_t(KW_Done); };
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    *error = outcome.Error;
    // A records failure becomes CheckInStop::NotRecorded; any other status, including RoomFull
    // from the recheck, is returned as it is.
    return outcome.Status == CardWriteStop::NotRecorded ? CheckInStop::NotRecorded : outcome.Status;
}
