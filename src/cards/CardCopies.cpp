/*
 * Lists the open stays, issues a further guest card for an open stay, and cancels such copies
 * again. MakeCopyCard checks the operator's right, that the stay is open and that the room's card
 * limit is not reached, then takes a blank card and builds the card image. It passes recheck,
 * record and write steps to WriteCardThroughPipeline, and recheckCopy repeats the checks while the
 * room is held. Each copy is recorded with the explain text "Copy of " plus the original card's
 * rom, and CancelCopiesOfCard finds copies by that exact text, cancelling them inside one record
 * transaction.
 */
#include "cards/CardCopies.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Copies are found only by an exact match on this prefix, so changing it loses track of copies
// already recorded.
const QString CopyExplainPrefix = QStringLiteral("Copy of ");
// GuestID of a stay whose guest gave no identity number.
const QString EmptyGuestID = QStringLiteral("Empty");

QSqlDatabase db()
{
    return dm().conn();
}

void showError(const QString &text)
{
    Prompt::instance().error(Language().GetValue(MsgCaption), text);
}

void inform(const QString &text)
{
    Prompt::instance().message(Language().GetValue(MsgCaption), text, Prompt::Information, Prompt::Ok, Prompt::Ok);
}

// Stores the query's error and returns false, so callers can return its result directly.
bool fail(QString *error, const QSqlQuery &q)
{
    *error = q.lastError().text();
    return false;
}

// Whether the stay is still open; false with *error when the database refused.
bool stayOpen(qint64 stayID, bool *open, QString *error)
{
    // A stay counts as open when enoverride is StayOpen or null and no leave time is set. An
    // unknown stay ID gives open as false, not an error.
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from guestinrecord where ID = ? and "
                                  "(enoverride = ? or enoverride is null) and leavetime is null"),
                   {stayID, StayOpen}) ||
        !q.next())
        return fail(error, q);
    *open = q.value(0).toInt() > 0;
    return true;
}

// What must still hold when the copy is recorded, checked while the room
// is held: the stay open and a card left for the room.
int recheckCopy(const TOpenStayLine &stay, QString *error)
{
    // Returns 0 when the copy may still be recorded, or else the stop status the pipeline should
    // end with.
    bool open = false;
    if (!stayOpen(stay.StayID, &open, error))
        return CardWriteStop::NotRecorded;
    if (!open)
        return CopyStop::NoOpenStay;
    // Only the first room slot is set, and the rest stay zero from the value initialisation.
    TCardRooms rooms{};
    rooms[0] = stay.Room;
    // A positive result means the room is full, and a negative result means the check itself
    // failed.
    const int full = CheckRoomCardLimit(rooms);
    if (full > 0)
        return CopyStop::RoomFull;
    if (full < 0) {
        *error = LastCardRecordError();
        return CardWriteStop::NotRecorded;
    }
    return 0;
}

}  // namespace

// A room of zero or less lists the open stays of every room. The list is cleared first, so it
// stays empty when the select fails, and lines come sorted by building, floor, room and stay.
bool OpenStayLines(int room, QVector<TOpenStayLine> *lines, QString *error)
{
    lines->clear();
    QString sql = QStringLiteral(
        "select g.ID, i.room, i.building, i.floor, t.price, t.title, s.state_title, g.rom, g.guestname, g.guestid, "
        "g.guestintime, g.guestleavetime, g.inputuser, g.inputtime "
        "from guestinrecord g join roominfo i on i.room = g.room "
        "left join roomtype t on t.ID = i.roomtype left join roomstatetype s on s.ID = i.roomstate "
        "where (g.enoverride = ? or g.enoverride is null) and g.leavetime is null");
    // Values are appended in the same order as their placeholders in the statement.
    QVariantList values{StayOpen};
    if (room > 0) {
        sql += QStringLiteral(" and i.room = ?");
        values << room;
    }
    sql += QStringLiteral(" order by i.building, i.floor, i.room, g.ID");
    QSqlQuery q(db());
    if (!ExecBound(q, sql, values))
        return fail(error, q);
    while (q.next()) {
        TOpenStayLine l;
        l.StayID = q.value(0).toLongLong();
        l.Room = q.value(1).toInt();
        l.Building = q.value(2).toInt();
        l.Floor = q.value(3).toInt();
        l.Price = q.value(4).toString();
        l.RoomTypeTitle = q.value(5).toString();
        l.RoomState = q.value(6).toString();
        l.Rom = q.value(7).toString();
        l.GuestName = q.value(8).toString();
        l.GuestID = q.value(9).toString();
        l.GuestInTime = Dialect::toDateTime(q.value(10));
        l.GuestLeaveTime = Dialect::toDateTime(q.value(11));
        l.InputUser = q.value(12).toString();
        l.InputTime = Dialect::toDateTime(q.value(13));
        lines->append(l);
    }
    return true;
}

QString CopyExplain(const QString &originalRom)
{
    return CopyExplainPrefix + originalRom;
}

// The checks run here before the encoder is touched, and recheckCopy runs them again inside the
// pipeline, since the stay or the room's cards can change while the card is written.
TCopyResult MakeCopyCard(const TOpenStayLine &stay, bool applyOverride, QObject *receiver)
{
    TCopyResult result;
    // A copy is a further guest card of the stay: the check-in right, in the
    // operator's rooms.
    if (!OperatorMayWriteCard(QStringLiteral("checkin"), {stay.Room})) {
        result.Status = CopyStop::NotPermitted;
        return result;
    }
    QString error;
    bool open = false;
    if (!stayOpen(stay.StayID, &open, &error)) {
        showError(error);
        result.Status = CopyStop::NotRecorded;
        return result;
    }
    if (!open) {
        inform(Language().GetValue(MsgNoOpenStay).replace(QStringLiteral("%s"), QString::number(stay.Room)));
        result.Status = CopyStop::NoOpenStay;
        return result;
    }
    TCardRooms limitRooms{};
    limitRooms[0] = stay.Room;
    if (CheckRoomCardLimit(limitRooms) != 0) {
        result.Status = CopyStop::RoomFull;
        return result;
    }

    const TBlankCard blank = PrepareBlankCard(receiver);
    result.OldCardLocks = blank.OldCardLocks;
    if (blank.Status != KW_Done) {
        // The blank-card stops are mapped onto the matching copy stops. Any other status is passed
        // on unchanged.
        result.Status = blank.Status == BlankCardStop::Declined        ? CopyStop::Declined
                        : blank.Status == BlankCardStop::RecordsFailed ? CopyStop::NotRecorded
                        : blank.Status == BlankCardStop::CardInForce   ? CopyStop::CardInForce
                                                                       : blank.Status;
        return result;
    }
    const TLock_Make &card = blank.Card;
    const QString rom = RomText(card);

    TLock_Make image;
    image.Rom = card.Rom;
    image.StartTime = ToEncoderDateTime(stay.GuestInTime);
    image.EndTime = ToEncoderDateTime(stay.GuestLeaveTime);
    // Applying override writes enOverride 0 and rOverride 1, and the reverse otherwise.
    image.enOverride = applyOverride ? 0 : 1;
    image.rOverride = applyOverride ? 1 : 0;
    image.Room[0] = int16_t(stay.Room);
    image.FlagBit[0] = CardType::Guest;
    // A stay recorded with the Empty guest ID leaves the card's guest code unset.
    if (stay.GuestID != EmptyGuestID)
        image.GuestCode = stay.GuestID.trimmed();
    // The copy sent to the encoder has its rooms turned into ids, while image keeps the room
    // numbers for the record.
    TLock_Make written = image;
    if (!RoomNumbersToIds(written)) {
        showError(LastCardRecordError());
        result.Status = CopyStop::NotRecorded;
        return result;
    }

    CardWriteSteps steps;
    steps.Intent = {rom, CardType::Guest, {stay.Room}, QStringLiteral("copy"), {}, {}};
    // The lambdas capture locals by reference, which holds because the pipeline runs them before
    // this function returns.
    steps.Recheck = [&](QString *e) { return recheckCopy(stay, e); };
    // A record error thrown here becomes a false result, with its message passed to the pipeline.
    steps.Record = [&](qint64, QString *e) {
        try {
            RecordIssuedCard(image, stay.GuestName, CopyExplain(stay.Rom), stay.Room);
        } catch (const TCardRecordError &x) {
            *e = x.message();
            return false;
        }
        return true;
    };
    steps.Write = [&] { return Encoder::MakeGuestCard(written); };
    // Only a card known to be blank loses its record; one that may open the
    // room keeps it, so that it can be checked out.
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    if (outcome.Status == CardWriteStop::NotRecorded) {
        DebugLog().SaveError(QStringLiteral("Copy not recorded: ") + outcome.Error);
        showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        result.Status = CopyStop::NotRecorded;
        return result;
    }
    if (outcome.Status == CopyStop::NoOpenStay) {
        inform(Language().GetValue(MsgNoOpenStay).replace(QStringLiteral("%s"), QString::number(stay.Room)));
        result.Status = outcome.Status;
        return result;
    }
    if (outcome.Status == CopyStop::RoomFull) {
        result.Status = outcome.Status;
        return result;
    }
    // The error text is shown only when the card was not taken back and there is text. The
    // encoder's message box follows either way.
    if (outcome.Status != KW_Done) {
        if (!outcome.TakenBack && !outcome.Error.isEmpty())
            showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        Language().MakeCardMsgBox(int16_t(outcome.Status));
        result.Status = outcome.Status;
        return result;
    }
    result.Status = KW_Done;
    result.Rom = rom;

    // Each networked lock gets the stay's times. When there are none, only the done box is shown;
    // otherwise the add-user command is sent to those locks.
    if (LockSystemInfo.NetWorkLock == 1) {
        result.NetworkedRooms = NetworkLocksForCard(rom, QString::number(stay.Building), CopyExplain(stay.Rom));
        for (TNetworkLockInfo &e : result.NetworkedRooms) {
            e.BegDateTime = stay.GuestInTime;
            e.EndDateTime = stay.GuestLeaveTime;
        }
    }
    if (result.NetworkedRooms.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    else
        SendCardCommand(LockControlMessage::AdderUser, result.NetworkedRooms, receiver);
    return result;
}

// Selects the rom and building of each in-force guest copy, then cancels them in one transaction.
// The network lock entries of each copy are gathered before its records are cancelled, and it
// stops with false at the first failure.
bool CancelCopiesOfCard(const QString &originalRom, TTCPIPLockInfos *locks, QString *error)
{
    locks->clear();
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select distinct rom, building from makecardrecord where explain = ? and "
                                  "cardstatus = ? and cardtype = ?"),
                   {CopyExplain(originalRom), CardStatus::InForce, int(CardType::Guest)}))
        return fail(error, q);
    QList<QPair<QString, QString>> copies;
    while (q.next())
        copies.append({q.value(0).toString(), q.value(1).toString()});
    // The select is released before the transaction begins.
    q.finish();
    CardRecordTransaction t;
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    for (const auto &copy : std::as_const(copies)) {
        if (LockSystemInfo.NetWorkLock == 1)
            *locks += NetworkLocksForCard(copy.first, copy.second, CopyExplain(originalRom));
        if (!CancelCardRecords(copy.first)) {
            *error = LastCardRecordError();
            return false;
        }
    }
    if (!t.commit()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}
