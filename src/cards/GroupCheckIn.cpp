/*
 * Keeps guest groups in group_info and group bookings in group_checkin_rec, writes guest and team
 * cards through MakeCheckInCard, and checks a whole booking out. A booking is the set of rows that
 * share one rec_id, one row per room; enoverride marks each row open or closed. NewGroupBooking
 * creates a booking, SaveGroupBooking gives it its group and times, and EncodeGroupRoom writes a
 * room's card only once the booking has a named group. CheckOutGroupBooking finds the group's
 * cards by that name as holder, cancels them, closes the rows in one transaction and then tells
 * the board and the locks. Every query uses the dm() connection, and the database errors go to the
 * caller's error text or are shown.
 */
#include "cards/GroupCheckIn.h"

#include "cards/CardCopies.h"
#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GroupMessagePositions.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Stored in group_checkin_rec.enoverride: rows are inserted open, and a check-out sets them closed
// with a leave time.
constexpr int BookingOpen = 0;
constexpr int BookingClosed = 1;
// Explain text written on team cards; group cards carry GroupCheckInExplain instead, and the group
// check-out searches by that one.
const QString TeamCheckInExplain = QStringLiteral("Team check-in");

// Every query in this file runs on this one connection.
QSqlDatabase db()
{
    return dm().conn();
}

const Dialect &dialect()
{
    return dm().dialect();
}

// Message text of the current language by its number.
QString msg(int n)
{
    return Language().GetValue(n);
}

// Message text with value put into its placeholder by FormatMessage.
QString msg(int n, const QString &value)
{
    return TxLanguage::FormatMessage(Language().GetValue(n), value);
}

// Notice box with only Ok; used for input the operator can correct, while database failures go
// through showError.
void inform(const QString &text)
{
    Prompt::instance().message(msg(MsgNotice).trimmed(), text, Prompt::Information, Prompt::Ok, Prompt::Ok);
}

void showError(const QString &text)
{
    Prompt::instance().error(msg(MsgCaption), text);
}

// Builds "what: driver error", logs it and stores it in *error, which must not be null. It returns
// false so that a caller can write return fail(...).
bool fail(QString *error, const QSqlQuery &q, const QString &what)
{
    *error = what + QStringLiteral(": ") + q.lastError().text();
    DebugLog().SaveError(*error);
    return false;
}

// Shows a database failure and returns false.
bool shown(const QString &error)
{
    showError(error);
    return false;
}

// Shows a database failure and returns no booking.
int noBooking(const QString &error)
{
    showError(error);
    return 0;
}

// Blank or whitespace-only text becomes a typed null QString, so the column holds NULL rather than
// ''. Other text is stored trimmed: "  " gives NULL, " Rome " gives "Rome".
QVariant textOrNull(const QString &s)
{
    return s.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s.trimmed());
}

// The texts fit their columns and the name the cards' holder column.
bool groupInputFits(const GuestGroup &g)
{
    // The name is held to GroupHolderWidth because EncodeGroupRoom writes it as the cards' guest
    // name. All lengths are of the trimmed text, and the first field too long stops the check with
    // its own message.
    const QString name = g.Name.trimmed();
    if (name.isEmpty()) {
        inform(msg(MsgGroupNameEmpty));
        return false;
    }
    if (name.size() > GroupHolderWidth) {
        inform(msg(MsgGroupNameTooLong, QString::number(GroupHolderWidth)));
        return false;
    }
    // References to the group's fields, each with a label and a width. A failure fills the label
    // into the message and then replaces "%d" with the width: an Address longer than
    // GroupAddressWidth names "Address" and that number.
    const struct
    {
        const char *field;
        const QString &text;
        int width;
    } fields[] = {{"Country", g.Country, GroupFieldWidth}, {"Phone", g.Phone, GroupFieldWidth},
                  {"Contact", g.Contact, GroupFieldWidth}, {"Address", g.Address, GroupAddressWidth},
                  {"Fax", g.Fax, GroupFieldWidth},         {"Post code", g.PostCode, GroupPostCodeWidth}};
    for (const auto &f : fields) {
        if (f.text.trimmed().size() > f.width) {
            inform(TxLanguage::FormatMessage(msg(MsgGroupFieldTooLong), QString::fromLatin1(f.field))
                       .replace(QStringLiteral("%d"), QString::number(f.width)));
            return false;
        }
    }
    return true;
}

// Whether an open booking uses the group; false with *error when the database refused.
bool groupHasOpenBooking(int groupID, bool *open, QString *error)
{
    // Counts only open rows. A group used by closed bookings only counts as unused.
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select count(*) from group_checkin_rec where group_id = ? and enoverride = ?"),
                   {groupID, BookingOpen}) ||
        !q.next())
        return fail(error, q, QStringLiteral("Group bookings"));
    *open = q.value(0).toInt() > 0;
    return true;
}

// Reads all groups and scans them. A missing ID still returns true with a default GuestGroup, and
// callers take GroupID 0 as "no such group". False means only that the database refused.
bool groupOfID(int groupID, GuestGroup *out, QString *error)
{
    QVector<GuestGroup> groups;
    if (!GuestGroups(&groups, error))
        return false;
    for (const GuestGroup &g : std::as_const(groups)) {
        if (g.GroupID == groupID) {
            *out = g;
            return true;
        }
    }
    *out = {};
    return true;
}

bool roomExists(int room, bool *exists, QString *error)
{
    QSqlQuery q(db());
    // Any row in roominfo with that number counts, whatever its state.
    if (!ExecBound(q, QStringLiteral("select count(*) from roominfo where room = ?"), {room}) || !q.next())
        return fail(error, q, QStringLiteral("Room"));
    *exists = q.value(0).toInt() > 0;
    return true;
}

// The open booking's group and times; RecID 0 when it is not open.
bool openBooking(int recID, GroupBooking *out, QString *error)
{
    // Reuses GroupBookings, which lists only open bookings. A closed or unknown recID therefore
    // leaves *out at its default with RecID 0, and the result is still true.
    QVector<GroupBooking> bookings;
    if (!GroupBookings(&bookings, error))
        return false;
    *out = {};
    for (const GroupBooking &b : std::as_const(bookings))
        if (b.RecID == recID)
            *out = b;
    return true;
}

bool roomInBooking(int recID, int room, bool *in, QString *error)
{
    QSqlQuery q(db());
    // True only for an open row of that booking and room. A room in a closed booking, or in
    // another booking, gives false.
    if (!ExecBound(
            q,
            QStringLiteral("select count(*) from group_checkin_rec where enoverride = ? and room = ? and rec_id = ?"),
            {BookingOpen, room, recID}) ||
        !q.next())
        return fail(error, q, QStringLiteral("Group booking"));
    *in = q.value(0).toInt() > 0;
    return true;
}

// Takes the table's write lock for the rest of the transaction, so that the
// largest rec_id read next is still the largest when the new rows land.
bool holdBookings(QString *error)
{
    // On PostgreSQL this lock mode conflicts with itself, so two desks in NewGroupBooking take
    // turns until the first commits. Plain reads of the table are not blocked.
    if (dialect().engine() != Dialect::PostgreSQL)
        return true;  // the HoldWrites transaction already holds the database
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("lock table group_checkin_rec in share row exclusive mode")))
        return fail(error, q, QStringLiteral("Group bookings"));
    return true;
}

bool insertBookingRoom(int recID, int groupID, int room, const QDateTime &in, const QDateTime &out, QString *error)
{
    // The dialect's date placeholder stands three times in the statement, for in_time, out_time
    // and add_dt. The values follow in the same order.
    const Dialect &d = dialect();
    QSqlQuery q(db());
    // add_user is this station's MakeUser, which ClearUnsavedBookings uses to find the rows this
    // operator left without a group.
    if (!ExecBound(q,
                   QStringLiteral("insert into group_checkin_rec (rec_id, group_id, room, in_time, out_time, add_user, "
                                  "add_dt, enoverride) values (?, ?, ?, %1, %1, ?, %1, ?)")
                       .arg(d.dateParam()),
                   {recID, groupID, room, Dialect::dateValue(in), Dialect::dateValue(out), LockSystemInfo.MakeUser,
                    Dialect::dateValue(Clock::now()), BookingOpen}))
        return fail(error, q, QStringLiteral("Group booking"));
    return true;
}

// Tells the board the rooms' states as they stand now.
void postRoomStates(const QList<int> &rooms)
{
    // Reads each room's roomstate as committed. A room whose query fails or finds nothing is left
    // out without a message.
    QList<QPair<int, int>> states;
    for (int room : rooms) {
        QSqlQuery q(db());
        if (ExecBound(q, QStringLiteral("select roomstate from roominfo where room = ?"), {room}) && q.next())
            states.append({room, q.value(0).toInt()});
    }
    // Sends the states in batches of TRoomStateChange::Slots. With 10 rooms and eight slots, the
    // first message carries rooms 0–7 and the second rooms 8–9, with the rest of its slots left as
    // constructed.
    for (int at = 0; at < states.size(); at += TRoomStateChange::Slots) {
        TRoomStateChange change;
        // The bound on at + i keeps the last, partial batch from reading past the list.
        for (int i = 0; i < TRoomStateChange::Slots && at + i < states.size(); ++i) {
            change.Rooms[size_t(i)] = states.at(at + i).first;
            change.States[size_t(i)] = uint8_t(states.at(at + i).second);
        }
        PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
    }
}

// The card on the encoder carries lock data but no record in force: the
// encoder would refuse to write over it (-13). Erased once the operator
// agreed (message 87): KW_Done when the card may be written now.
int clearUnrecordedCard()
{
    // A failed read returns KW_Done, so the check-in that follows meets and reports the same
    // encoder state.
    TLock_Make lying;
    if (Encoder::ReadCard(lying) != KW_Done)
        return KW_Done;  // the check-in's own read reports it
    const QString rom = RomText(lying);
    // FlagBit[0] 0 is taken as blank. A rewritable flag or a card type found for the serial also
    // needs nothing here, so only a card with lock data and no type for its serial goes on to the
    // prompt.
    if (lying.FlagBit[0] == 0 || lying.FlagBit[0] == CardType::Rewritable || GetCardTypeOfCard(rom) != 0)
        return KW_Done;  // blank, or recorded: the check-in's preparation handles it
    // Declining stops the group check-in with GroupStop::Declined, which the caller passes on as
    // the result status.
    if (!Prompt::instance().askOkCancel(msg(MsgCaption), msg(MsgCardNotBlankErase)))
        return GroupStop::Declined;
    // No record of this serial is in force, but one another desk made
    // meanwhile goes with the card it described.
    CardEraseSteps steps;
    // The pipeline first runs Cancel, which releases and cancels any record of this serial, and
    // then runs Erase on the encoder.
    steps.Rom = rom;
    steps.Cancel = [&](QString *error) {
        if (ReleaseAndCancelCard(rom))
            return true;
        *error = LastCardRecordError();
        return false;
    };
    steps.Erase = [&] {
        // Erases from a copy of the card just read, so ClearCardData, which takes a non-const
        // reference, leaves lying as read.
        TLock_Make erase = lying;
        return Encoder::ClearCardData(erase);
    };
    const CardEraseOutcome erased = EraseCardThroughPipeline(steps);
    // NotRecorded means the record step failed, and its text is shown. Any other status that is
    // not KW_Done is an encoder status, shown by MakeCardMsgBox.
    if (erased.Status == CardWriteStop::NotRecorded) {
        showError(erased.Error);
        return GroupStop::NotRecorded;
    }
    if (erased.Status != KW_Done) {
        Language().MakeCardMsgBox(int16_t(erased.Status));
        return GroupStop::NotErased;
    }
    return KW_Done;
}

}  // namespace

// --- Groups ------------------------------------------------------------------

bool GuestGroups(QVector<GuestGroup> *groups, QString *error)
{
    // Cleared first, so a database failure leaves an empty list and not a partial one.
    groups->clear();
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select group_id, group_name, country, phone, contact, address, fax, post_code, "
                                     "add_dt, add_user from group_info order by group_id")))
        return fail(error, q, QStringLiteral("Groups"));
    while (q.next()) {
        GuestGroup g;
        g.GroupID = q.value(0).toInt();
        g.Name = q.value(1).toString();
        g.Country = q.value(2).toString();
        g.Phone = q.value(3).toString();
        g.Contact = q.value(4).toString();
        g.Address = q.value(5).toString();
        g.Fax = q.value(6).toString();
        g.PostCode = q.value(7).toString();
        g.AddDt = Dialect::toDateTime(q.value(8));
        g.AddUser = q.value(9).toString();
        groups->append(g);
    }
    return true;
}

// Returns the new group_id, or 0 after an input or database failure, having already shown the
// message. The name is stored trimmed and blank optional fields as NULL.
int AddGuestGroup(const GuestGroup &group, QString *error)
{
    if (!groupInputFits(group))
        return 0;
    const Dialect &d = dialect();
    // PostgreSQL reports the new key through "returning group_id", read with q.next(). The other
    // engines give it through lastInsertId.
    const bool pg = d.engine() == Dialect::PostgreSQL;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("insert into group_info (group_name, country, phone, contact, address, fax, "
                                  "post_code, add_dt, add_user) values (?, ?, ?, ?, ?, ?, ?, %1, ?)%2")
                       .arg(d.dateParam(), pg ? QStringLiteral(" returning group_id") : QString()),
                   {group.Name.trimmed(), textOrNull(group.Country), textOrNull(group.Phone), textOrNull(group.Contact),
                    textOrNull(group.Address), textOrNull(group.Fax), textOrNull(group.PostCode),
                    Dialect::dateValue(Clock::now()), LockSystemInfo.MakeUser})) {
        fail(error, q, QStringLiteral("Group"));
        showError(*error);
        return 0;
    }
    if (pg)
        return q.next() ? q.value(0).toInt() : 0;
    return q.lastInsertId().toInt();
}

// The group must still exist. A rename is refused while an open booking uses the group, because
// its cards carry the old name as holder and CheckOutGroupBooking finds them by that name. Changes
// to the other fields are always allowed.
bool ChangeGuestGroup(const GuestGroup &group, QString *error)
{
    if (!groupInputFits(group))
        return false;
    GuestGroup before;
    if (!groupOfID(group.GroupID, &before, error))
        return shown(*error);
    if (before.GroupID == 0) {
        inform(msg(MsgGroupMissing));
        return false;
    }
    // Compared with the trimmed new name, matching how names are stored. A change only in spaces
    // around the name is therefore not a rename.
    if (before.Name != group.Name.trimmed()) {
        bool open = false;
        if (!groupHasOpenBooking(group.GroupID, &open, error))
            return shown(*error);
        if (open) {
            inform(msg(MsgGroupHasOpenBooking, before.Name));
            return false;
        }
    }
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("update group_info set group_name = ?, country = ?, phone = ?, contact = ?, "
                                  "address = ?, fax = ?, post_code = ? where group_id = ?"),
                   {group.Name.trimmed(), textOrNull(group.Country), textOrNull(group.Phone), textOrNull(group.Contact),
                    textOrNull(group.Address), textOrNull(group.Fax), textOrNull(group.PostCode), group.GroupID})) {
        fail(error, q, QStringLiteral("Group"));
        return shown(*error);
    }
    return true;
}

bool DeleteGuestGroup(int groupID, QString *error)
{
    GuestGroup g;
    if (!groupOfID(groupID, &g, error))
        return shown(*error);
    if (g.GroupID == 0) {
        inform(msg(MsgGroupMissing));
        return false;
    }
    // A booking without its group could neither get cards nor be checked out
    // by the name its cards carry.
    bool open = false;
    if (!groupHasOpenBooking(groupID, &open, error))
        return shown(*error);
    if (open) {
        inform(msg(MsgGroupHasOpenBooking, g.Name));
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from group_info where group_id = ?"), {groupID})) {
        fail(error, q, QStringLiteral("Group"));
        return shown(*error);
    }
    return true;
}

// --- Bookings ----------------------------------------------------------------

bool GroupBookings(QVector<GroupBooking> *bookings, QString *error)
{
    bookings->clear();
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select r.rec_id, r.group_id, r.in_time, r.out_time, g.group_name from "
                                  "(select rec_id, max(group_id) as group_id, min(in_time) as in_time, "
                                  "max(out_time) as out_time from group_checkin_rec where enoverride = ? "
                                  "group by rec_id) r left join group_info g on g.group_id = r.group_id "
                                  "order by r.rec_id"),
                   {BookingOpen}))
        return fail(error, q, QStringLiteral("Group bookings"));
    while (q.next()) {
        GroupBooking b;
        b.RecID = q.value(0).toInt();
        b.GroupID = q.value(1).toInt();
        b.InTime = Dialect::toDateTime(q.value(2));
        b.OutTime = Dialect::toDateTime(q.value(3));
        b.GroupName = q.value(4).toString();
        bookings->append(b);
    }
    return true;
}

bool GroupBookingRooms(int recID, QVector<GroupBookingRoom> *rooms, QString *error)
{
    rooms->clear();
    // Besides the booking fields, each room line carries its building, floor and type from the
    // room tables. It also carries a count of the room's open guest stays, which sets OpenStay.
    QString sql =
        QStringLiteral("select g.ID, g.rec_id, g.room, b.building_name, i.floor, t.title, g.in_time, g.out_time, "
                       "(select count(*) from guestinrecord s where s.room = g.room and s.enoverride = ?) "
                       "from group_checkin_rec g left join roominfo i on i.room = g.room "
                       "left join building b on b.building_id = i.building left join roomtype t on t.ID = i.roomtype "
                       "where g.enoverride = ?");
    // Values follow the placeholders in order: StayOpen for the subquery, BookingOpen for the
    // outer where, then the optional rec_id.
    QVariantList values{StayOpen, BookingOpen};
    // A recID of 0 or less lists the rooms of every open booking.
    if (recID > 0) {
        sql += QStringLiteral(" and g.rec_id = ?");
        values << recID;
    }
    sql += QStringLiteral(" order by g.room, g.ID");
    QSqlQuery q(db());
    if (!ExecBound(q, sql, values))
        return fail(error, q, QStringLiteral("Group booking rooms"));
    while (q.next()) {
        GroupBookingRoom r;
        r.ID = q.value(0).toLongLong();
        r.RecID = q.value(1).toInt();
        r.Room = q.value(2).toInt();
        r.BuildingName = q.value(3).toString();
        r.Floor = q.value(4).toInt();
        r.RoomType = q.value(5).toString();
        r.InTime = Dialect::toDateTime(q.value(6));
        r.OutTime = Dialect::toDateTime(q.value(7));
        r.OpenStay = q.value(8).toInt() > 0;
        rooms->append(r);
    }
    return true;
}

// Deletes this operator's open rows that still have group 0. These are bookings made by
// NewGroupBooking and never given a group by SaveGroupBooking.
bool ClearUnsavedBookings(QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("delete from group_checkin_rec where group_id = 0 and enoverride = ? and "
                                  "add_user = ?"),
                   {BookingOpen, LockSystemInfo.MakeUser}))
        return fail(error, q, QStringLiteral("Group bookings"));
    return true;
}

// Returns the new rec_id, or 0 after a shown message. Repeated rooms are dropped in order, so
// [101, 102, 101] books 101 and 102.
int NewGroupBooking(const QList<int> &rooms, const QDateTime &inTime, const QDateTime &outTime, int groupID)
{
    QList<int> unique;
    for (int r : rooms)
        if (!unique.contains(r))
            unique << r;
    if (unique.isEmpty()) {
        inform(msg(MsgNoRoomsChosen));
        return 0;
    }
    if (!inTime.isValid() || !outTime.isValid() || outTime <= inTime) {
        inform(msg(MsgCheckOutNotAfterCheckIn));
        return 0;
    }
    QString error;
    // Every room and the group are checked inside the transaction before anything is written. Any
    // early return leaves t without a commit.
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok())
        return noBooking(LastCardRecordError());
    for (int room : std::as_const(unique)) {
        bool exists = false;
        if (!roomExists(room, &exists, &error))
            return noBooking(error);
        if (!exists) {
            inform(msg(MsgBookingRoomMissing, QString::number(room)));
            return 0;
        }
    }
    // Group 0 is allowed here: the booking stays unnamed until SaveGroupBooking.
    if (groupID != 0) {
        GuestGroup g;
        if (!groupOfID(groupID, &g, &error))
            return noBooking(error);
        if (g.GroupID == 0) {
            inform(msg(MsgGroupMissing));
            return 0;
        }
    }
    if (!holdBookings(&error))
        return noBooking(error);
    QSqlQuery last(db());
    // Read only after holdBookings, so the new number cannot be taken by another desk meanwhile.
    if (!ExecBound(last, QStringLiteral("select max(rec_id) from group_checkin_rec")) || !last.next()) {
        fail(&error, last, QStringLiteral("Group bookings"));
        return noBooking(error);
    }
    // An empty table gives NULL, which toInt turns into 0, so the first booking gets rec_id 1.
    const int recID = last.value(0).toInt() + 1;
    // Releases the result set on the shared connection before the inserts run on it.
    last.finish();
    for (int room : std::as_const(unique))
        if (!insertBookingRoom(recID, groupID, room, inTime, outTime, &error))
            return noBooking(error);
    if (!t.commit())
        return noBooking(db().lastError().text());
    return recID;
}

// Sets the group and the same times on every open row of the booking, including rooms added later
// with other times.
bool SaveGroupBooking(int recID, int groupID, const QDateTime &inTime, const QDateTime &outTime)
{
    QString error;
    GuestGroup g;
    if (!groupOfID(groupID, &g, &error))
        return shown(error);
    if (g.GroupID == 0) {
        inform(msg(MsgGroupMissing));
        return false;
    }
    if (!inTime.isValid() || !outTime.isValid() || outTime <= inTime) {
        inform(msg(MsgCheckOutNotAfterCheckIn));
        return false;
    }
    const Dialect &d = dialect();
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("update group_checkin_rec set group_id = ?, in_time = %1, out_time = %1 "
                                  "where rec_id = ? and enoverride = ?")
                       .arg(d.dateParam()),
                   {groupID, Dialect::dateValue(inTime), Dialect::dateValue(outTime), recID, BookingOpen})) {
        fail(&error, q, QStringLiteral("Group booking"));
        return shown(error);
    }
    // No row changed means the booking is closed or unknown, since the update touches only open
    // rows.
    if (q.numRowsAffected() == 0) {
        inform(msg(MsgBookingNotOpen, QString::number(recID)));
        return false;
    }
    return true;
}

// The new row takes the booking's group and its spanning times as GroupBookings reports them. A
// room already in the booking is refused with a warning rather than a notice.
bool AddRoomToBooking(int recID, int room)
{
    QString error;
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok())
        return shown(LastCardRecordError());
    GroupBooking b;
    if (!openBooking(recID, &b, &error))
        return shown(error);
    if (b.RecID == 0) {
        inform(msg(MsgBookingNotOpen, QString::number(recID)));
        return false;
    }
    bool exists = false;
    if (!roomExists(room, &exists, &error))
        return shown(error);
    if (!exists) {
        inform(msg(MsgBookingRoomMissing, QString::number(room)));
        return false;
    }
    bool in = false;
    if (!roomInBooking(recID, room, &in, &error))
        return shown(error);
    if (in) {
        Prompt::instance().message(msg(MsgNotice).trimmed(), msg(MsgBookingRoomTwice, QString::number(room)),
                                   Prompt::Warning, Prompt::Ok, Prompt::Ok);
        return false;
    }
    if (!insertBookingRoom(recID, b.GroupID, room, b.InTime, b.OutTime, &error))
        return shown(error);
    if (!t.commit())
        return shown(db().lastError().text());
    return true;
}

// Asks before deleting and removes only the open row. No transaction is held, and cards already
// written for the room are not touched.
bool RemoveRoomFromBooking(int recID, int room)
{
    QString error;
    bool in = false;
    if (!roomInBooking(recID, room, &in, &error))
        return shown(error);
    if (!in) {
        inform(msg(MsgRoomNotInBooking, QString::number(room)));
        return false;
    }
    if (!Prompt::instance().askOkCancel(msg(MsgNotice).trimmed(), msg(MsgRemoveBookingRoom, QString::number(room))))
        return false;
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from group_checkin_rec where enoverride = ? and room = ? and rec_id = ?"),
                   {BookingOpen, room, recID})) {
        fail(&error, q, QStringLiteral("Group booking"));
        return shown(error);
    }
    return true;
}

// Writes one guest card for a room of an open booking. Each refusal sets its own stop status and
// returns without touching the encoder.
TCheckInResult EncodeGroupRoom(int recID, int room, bool override, QObject *receiver)
{
    TCheckInResult result;
    QString error;
    GroupBooking b;
    bool in = false;
    // Both lookups share one error text. When openBooking fails, roomInBooking is not run.
    if (!openBooking(recID, &b, &error) || !roomInBooking(recID, room, &in, &error)) {
        showError(error);
        result.Status = GroupStop::NotRecorded;
        return result;
    }
    if (b.RecID == 0 || !in) {
        inform(b.RecID == 0 ? msg(MsgBookingNotOpen, QString::number(recID))
                            : msg(MsgRoomNotInBooking, QString::number(room)));
        result.Status = GroupStop::NoBooking;
        return result;
    }
    // A booking still at group 0, or whose group row is gone (the left join then gives an empty
    // name), gets no card. The group name is what check-out searches for.
    if (b.GroupID == 0 || b.GroupName.trimmed().isEmpty()) {
        inform(msg(MsgBookingNeedsGroup));
        result.Status = GroupStop::NoGroup;
        return result;
    }
    if (b.GroupName.trimmed().size() > GroupHolderWidth) {
        inform(msg(MsgGroupNameTooLong, QString::number(GroupHolderWidth)));
        result.Status = CheckInStop::InvalidInput;
        return result;
    }

    // Runs after the booking checks and before the check-in, so a card with unrecorded lock data
    // is erased first. A decline or failure ends with that status.
    const int cleared = clearUnrecordedCard();
    if (cleared != KW_Done) {
        result.Status = cleared;
        return result;
    }

    TCheckInRequest r;
    r.Rooms[0] = room;
    r.CheckIn = b.InTime;
    r.CheckOut = b.OutTime;
    // The group name becomes the card holder and the group id the guest code. These two, with
    // GroupCheckInExplain, are what CheckOutGroupBooking matches.
    r.GuestName = b.GroupName;
    r.GuestCode = QString::number(b.GroupID);
    r.Override = override;
    r.Explain = GroupCheckInExplain;
    r.GroupID = b.GroupID;
    r.Operation = QStringLiteral("group");
    return MakeCheckInCard(r, receiver);
}

// Nothing is sent to the locks and no room state is posted unless the transaction commits. Every
// earlier failure returns the default result after showing its message.
GroupCheckOutResult CheckOutGroupBooking(int recID, QObject *receiver)
{
    GroupCheckOutResult result;
    QString error;
    GroupBooking b;
    if (!openBooking(recID, &b, &error)) {
        showError(error);
        return result;
    }
    if (b.RecID == 0) {
        inform(msg(MsgBookingNotOpen, QString::number(recID)));
        return result;
    }
    if (!Prompt::instance().askOkCancel(msg(MsgNotice).trimmed(), msg(MsgCheckOutBooking, QString::number(recID))))
        return result;

    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        showError(LastCardRecordError());
        return result;
    }
    QVector<GroupBookingRoom> rooms;
    if (!GroupBookingRooms(recID, &rooms, &error)) {
        showError(error);
        return result;
    }
    QList<int> numbers;
    for (const GroupBookingRoom &r : std::as_const(rooms))
        numbers << r.Room;
    // Called with the booking's rooms before any card is touched. A failure stops with the record
    // error.
    if (!HoldRooms(numbers)) {
        showError(LastCardRecordError());
        return result;
    }
    // The group's cards are those its name was recorded on as holder in the
    // booking's rooms; the group cannot be renamed while the booking is open.
    QStringList roms;
    QList<QPair<QString, QString>> cards;  // rom, building
    // Builds one "?" per room, so three rooms give "room in (?,?,?)". The values follow: holder,
    // explain, status and card type, then the rooms in order.
    if (!b.GroupName.isEmpty() && !numbers.isEmpty()) {
        QStringList marks;
        QVariantList values{b.GroupName, GroupCheckInExplain, CardStatus::InForce, int(CardType::Guest)};
        for (int n : std::as_const(numbers)) {
            marks << QStringLiteral("?");
            values << n;
        }
        QSqlQuery q(db());
        if (!ExecBound(q,
                       QStringLiteral("select distinct rom, building from makecardrecord where holder = ? and "
                                      "explain = ? and cardstatus = ? and cardtype = ? and room in (%1)")
                           .arg(marks.join(QLatin1Char(','))),
                       values)) {
            fail(&error, q, QStringLiteral("Group check-out"));
            showError(error);
            return result;
        }
        while (q.next()) {
            const QString rom = q.value(0).toString();
            // A serial found with more than one building is kept once, with the first building
            // returned.
            if (!roms.contains(rom)) {
                roms << rom;
                cards.append({rom, q.value(1).toString()});
            }
        }
    }
    TTCPIPLockInfos locks;
    for (const auto &card : std::as_const(cards)) {
        // Locks are listed before the records go: they are found through them.
        if (LockSystemInfo.NetWorkLock == 1)
            locks += NetworkLocksForCard(card.first, card.second, GroupCheckInExplain);
        TTCPIPLockInfos copyLocks;
        if (!CancelCopiesOfCard(card.first, &copyLocks, &error)) {
            showError(error);
            return result;
        }
        locks += copyLocks;
        if (!ReleaseAndCancelCard(card.first)) {
            showError(LastCardRecordError());
            return result;
        }
    }
    // Closes every open row of the booking and stamps it with the same leave time.
    const Dialect &d = dialect();
    QSqlQuery close(db());
    if (!ExecBound(close,
                   QStringLiteral("update group_checkin_rec set enoverride = ?, leavetime = %1 where rec_id = ? and "
                                  "enoverride = ?")
                       .arg(d.dateParam()),
                   {BookingClosed, Dialect::dateValue(Clock::now()), recID, BookingOpen})) {
        fail(&error, close, QStringLiteral("Group check-out"));
        showError(error);
        return result;
    }
    if (!t.commit()) {
        showError(db().lastError().text());
        return result;
    }
    result.CheckedOut = true;
    result.Roms = roms;
    result.OldCards = locks;
    // Runs after the commit, so the board shows the committed states and the delete command covers
    // only a check-out that was saved.
    postRoomStates(numbers);
    SendCardCommand(LockControlMessage::DeleteUser, locks, receiver);
    return result;
}

// --- Team cards ----------------------------------------------------------------

bool TeamRoomLines(const TeamRoomFilter &filter, QVector<TeamRoomLine> *lines, QString *error)
{
    lines->clear();
    QString sql = QStringLiteral(
        "select i.room, i.building, i.floor, i.district, t.guest_count, t.title, s.state_title, t.price, "
        "g.guestname, g.guestid, g.guestintime, g.guestleavetime, i.roomstate "
        "from roominfo i left join roomtype t on t.ID = i.roomtype "
        "left join roomstatetype s on s.ID = i.roomstate "
        "left join (select room, min(ID) as ID from guestinrecord where enoverride = ? group by room) o "
        "on o.room = i.room left join guestinrecord g on g.ID = o.ID where 1 = 1");
    // StayOpen binds the subquery's placeholder. Each filter then appends its condition after "1 =
    // 1" with its value, in order.
    QVariantList values{StayOpen};
    if (!filter.RoomType.isEmpty()) {
        sql += QStringLiteral(" and t.title = ?");
        values << filter.RoomType;
    }
    // A building or floor of 0 or less, and an empty room type, mean no filter on that field.
    if (filter.Building > 0) {
        sql += QStringLiteral(" and i.building = ?");
        values << filter.Building;
    }
    if (filter.Floor > 0) {
        sql += QStringLiteral(" and i.floor = ?");
        values << filter.Floor;
    }
    // Vacant means no open stay joined, and Occupied means one is. Any other choice lists both.
    if (filter.Choice == TeamRoomChoice::Vacant)
        sql += QStringLiteral(" and g.guestintime is null");
    else if (filter.Choice == TeamRoomChoice::Occupied)
        sql += QStringLiteral(" and g.guestintime is not null");
    sql += QStringLiteral(" order by i.building, i.floor, i.room");
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, values))
        return fail(error, q, QStringLiteral("Team rooms"));
    while (q.next()) {
        TeamRoomLine l;
        l.Room = q.value(0).toInt();
        l.Building = q.value(1).toInt();
        l.Floor = q.value(2).toInt();
        l.District = q.value(3).toInt();
        l.GuestCount = q.value(4).toInt();
        l.RoomType = q.value(5).toString();
        l.RoomState = q.value(6).toString();
        l.Price = q.value(7).toString();
        l.GuestName = q.value(8).toString();
        l.GuestID = q.value(9).toString();
        l.GuestInTime = Dialect::toDateTime(q.value(10));
        l.GuestLeaveTime = Dialect::toDateTime(q.value(11));
        l.State = q.value(12).toInt();
        lines->append(l);
    }
    return true;
}

namespace {
// A failed query gives an empty list without any message. The function does not drop repeats
// itself; only the SQL's distinct does.
QStringList distinctColumn(const QString &sql)
{
    QStringList out;
    QSqlQuery q(db());
    if (!ExecBound(q, sql))
        return out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Keeps only positive numbers: "0", NULL and non-numeric text all convert to 0 and are dropped.
QList<int> distinctNumbers(const QString &sql)
{
    QList<int> out;
    for (const QString &s : distinctColumn(sql))
        if (s.toInt() > 0)
            out << s.toInt();
    return out;
}
}  // namespace

QStringList TeamRoomTypes()
{
    return distinctColumn(QStringLiteral("select title from roomtype where title is not null order by ID"));
}

QList<int> TeamBuildings()
{
    return distinctNumbers(QStringLiteral("select distinct building from roominfo order by building"));
}

QList<int> TeamFloors()
{
    return distinctNumbers(QStringLiteral("select distinct floor from roominfo order by floor"));
}

// Writes team cards for the chosen rooms, each card through its own MakeCheckInCard. Status holds
// the status of the last card tried.
TeamCardResult MakeTeamCards(const TeamCardRequest &request, QObject *receiver)
{
    TeamCardResult result;
    const QString name = request.TeamName.trimmed();
    if (name.isEmpty()) {
        inform(msg(MsgTeamNameEmpty));
        result.Status = CheckInStop::InvalidInput;
        return result;
    }
    if (name.size() > GroupHolderWidth) {
        inform(msg(MsgGuestNameTooLong, QString::number(GroupHolderWidth)));
        result.Status = CheckInStop::InvalidInput;
        return result;
    }
    if (request.Rooms.isEmpty()) {
        inform(msg(MsgNoRoomsChosen));
        result.Status = CheckInStop::InvalidInput;
        return result;
    }
    QVector<TeamRoomLine> all;
    QString error;
    // Loads every room unfiltered, once, to look up each requested room's existence and guest
    // count.
    if (!TeamRoomLines({}, &all, &error)) {
        showError(error);
        result.Status = CheckInStop::NotRecorded;
        return result;
    }
    // A missing room is named in a message and skipped. A room with an open stay is skipped
    // silently.
    for (int room : request.Rooms) {
        const auto line =
            std::find_if(all.cbegin(), all.cend(), [room](const TeamRoomLine &l) { return l.Room == room; });
        if (line == all.cend()) {
            inform(msg(MsgBookingRoomMissing, QString::number(room)));
            result.Skipped << room;
            continue;
        }
        // An occupied room is passed over: its guests keep their stay.
        if (RoomHasOpenStay(room)) {
            result.Skipped << room;
            continue;
        }
        // By room type, the room gets as many cards as its type's guest_count, with at least one:
        // 3 gives three cards, and 0 gives one.
        const int cards = request.ByRoomType ? std::max(1, line->GuestCount) : 1;
        for (int i = 0; i < cards; ++i) {
            if (request.Announce &&
                !Prompt::instance().askOkCancel(msg(MsgTeamCardCaption), msg(MsgTeamCardFor, QString::number(room)),
                                                Prompt::Information)) {
                // The room is listed once in Skipped even if several of its cards are declined.
                if (!result.Skipped.contains(room))
                    result.Skipped << room;
                continue;
            }
            TCheckInRequest r;
            r.Rooms[0] = room;
            r.CheckIn = request.CheckIn;
            r.CheckOut = request.CheckOut;
            r.GuestName = name;
            r.GuestCode = request.DocumentNumber;
            r.Override = request.Override;
            r.Explain = TeamCheckInExplain;
            r.Operation = QStringLiteral("team");
            const TCheckInResult written = MakeCheckInCard(r, receiver);
            result.Status = written.Status;
            if (written.Status != KW_Done) {
                // The message was shown; a room type's later places get no
                // card when the first could not be written.
                if (i == 0)
                    break;
                continue;
            }
            ++result.Written;
            result.Roms << written.Rom;
        }
    }
    return result;
}
