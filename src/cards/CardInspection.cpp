/*
 * Explains the card on the encoder as a TCardView, voids a recorded card, lists a card's in-force
 * rows and checks the operator's right to the card window. ExplainCard looks up the card's
 * in-force row and fills the view either from that row (explainRecord, with NetWorkLock 1) or from
 * the card image itself (explainCardItself); both resolve building, floor and room texts through
 * small database lookups. VoidCardOnEncoder runs a fixed sequence of prompts, reads and checks,
 * then hands the erase and the cancellation to the card pipeline, refreshes the room board and
 * sends command 1041 to the collected locks. All queries use the shared dm() connection.
 */
#include "cards/CardInspection.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/MifareSectors.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Permission key looked up in the group's menu rules; a rule missing from the map counts as not
// allowed.
const QString CardAction = QStringLiteral("A_CheckCard");
// Dates are shown to the minute; only the time card's start keeps its seconds
// (TimeCardDateTimeText).
const QString DateTimeText = QStringLiteral("yyyy-MM-dd HH:mm");
const QString TimeCardDateTimeText = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The one card a lost card terminates is shown as this, then its serial.
const QString LostCardNumberPrefix = QStringLiteral("挂失卡号:");
// Joins the names of a building card's buildings.
const QString BuildingNameSeparator = QStringLiteral(" ,");

constexpr int ScopeWords = 4;       // Floor[0..3], District[0..3]: the numbers of a scope card
constexpr int LostTargetWord = 5;   // Room[5] of a lost card: the type it terminates, above 15 for one card
constexpr int LostSerialWords = 4;  // Room[0..3] of a lost card: the serial, least significant first
constexpr int ExtraRoomsLast = 87;  // Room[16..87]: further rooms of packet cards
constexpr int CommonDoorWords = 4;  // Room[8..11]
// Indices into TimeWindow: start hour and minute, then end hour and minute, so a window of {8, 30,
// 18, 0} reads as 08:30 to 18:00.
constexpr int TimeWindowStartHour = 0;
constexpr int TimeWindowStartMinute = 1;
constexpr int TimeWindowEndHour = 2;
constexpr int TimeWindowEndMinute = 3;

// Override_RG: "是" (the card overrides the deadbolt of the lock), "否".
constexpr int OverrideYes = 0;
constexpr int OverrideNo = 1;

QSqlDatabase db()
{
    return dm().conn();
}

// Relies on the card type codes being ordered: every code from Emergency up to LastCardTypeCode
// carries an end time, and lower codes show none.
bool hasEndTime(int code)
{
    return code >= CardType::Emergency && code <= LastCardTypeCode;
}

bool hasTimeWindow(int code)
{
    return code == CardType::Floor || code == CardType::District || code == CardType::Building;
}

// Cards that carry no common doors: the button stays off for them.
bool withoutCommonDoors(int code)
{
    return code == CardType::Authorisation || code == CardType::Time || code == CardType::Emergency ||
           code == CardType::Master || code == CardType::Lost || code == CardType::Data || code == CardType::CheckOut;
}

// Codes outside FirstCardTypeCode..LastCardTypeCode make both explain functions return early,
// leaving type, dates and places blank.
bool shownCode(int code)
{
    return code >= FirstCardTypeCode && code <= LastCardTypeCode;
}

// Returns an empty name both when the query fails (logged) and when no building has that id, so
// either case shows as a blank field.
QString buildingName(int building)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select building_name from building where building_id = ?"), {building})) {
        DebugLog().SaveError(QStringLiteral("Card window: ") + q.lastError().text());
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

// Building and floor of a room; false when the room is not in roominfo.
bool roomPlace(int room, int *building, int *floor)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select building, floor from roominfo where room = ?"), {room})) {
        DebugLog().SaveError(QStringLiteral("Card window: ") + q.lastError().text());
        return false;
    }
    // A room absent from roominfo leaves *building and *floor untouched and reports false.
    if (!q.next())
        return false;
    *building = q.value(0).toInt();
    *floor = q.value(1).toInt();
    return true;
}

// {101, 102} gives "101,102"; an empty list gives an empty string.
QString joinNumbers(const QList<int> &numbers, const QString &separator = QStringLiteral(","))
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(separator);
}

void setStart(TCardView &v, const QDateTime &start, bool withSeconds)
{
    v.Start = start;
    // An invalid start clears the text instead of formatting an invalid date.
    v.StartText = start.isValid() ? start.toString(withSeconds ? TimeCardDateTimeText : DateTimeText) : QString();
}

void setEnd(TCardView &v, const QDateTime &end)
{
    v.End = end;
    v.EndText = end.isValid() ? end.toString(DateTimeText) : QString();
}

void showRoomPlace(TCardView &v, int room)
{
    int building = 0, floor = 0;
    // A room of 0 or below, or one not in roominfo, leaves the caption and texts as the switch set
    // them.
    if (room <= 0 || !roomPlace(room, &building, &floor))
        return;
    // Caption message 0 restores the window's own building caption, since a room's place is a
    // building.
    v.BuildingCaptionMessage = 0;
    v.BuildingCaption.clear();
    v.BuildingText = buildingName(building);
    v.FloorText = FloorName(floor);
}

void setCaption(TCardView &v, int message)
{
    v.BuildingCaptionMessage = message;
    v.BuildingCaption = Language().GetValue(message);
}

// The lost card's target: a card type, or one card by its serial.
void explainLostCard(TCardView &v, const TLock_Make &card)
{
    // Values up to LastCardTypeCode name a card type; anything higher means the card terminates
    // one card whose serial sits in Room[0..3].
    const int target = card.Room[LostTargetWord];
    if (target <= LastCardTypeCode) {
        v.LostTargetType = target;
        v.LostReportText = dm().GetCardTypeTitle(target);
        return;
    }
    // Walks the serial words from Room[3] down to Room[0], so the most significant word is written
    // first.
    for (int i = LostSerialWords - 1; i >= 0; --i)
        v.LostCardNumber += HexByte(uint(card.Room[size_t(i)]));
    v.LostReportText = LostCardNumberPrefix + v.LostCardNumber;
}

// The card's own fields.
void explainCardItself(TCardView &v, const TLock_Make &read)
{
    const int code = read.FlagBit[0];
    if (!shownCode(code))
        return;
    // A copy, so the room-id conversion below never changes the caller's image.
    TLock_Make card = read;
    // These three types carry room ids that must become room numbers before they are shown.
    if (code == CardType::Guest || code == CardType::Backup || code == CardType::Installation)
        RoomIdsToNumbers(card);

    v.TypeCode = code;
    v.TypeTitle = dm().GetCardTypeTitle(code);
    // The time card stores its start as six plain fields (year, month, day, hour, minute, second);
    // the other types go through FromEncoderDateTime.
    if (code == CardType::Time) {
        const auto &s = card.StartTime;
        setStart(v, QDateTime(QDate(s[0], s[1], s[2]), QTime(s[3], s[4], s[5])), true);
    } else {
        setStart(v, FromEncoderDateTime(card.StartTime), false);
    }
    if (hasEndTime(code))
        setEnd(v, FromEncoderDateTime(card.EndTime));
    v.OverrideIndex = card.enOverride;
    // Only the value 1 means no override; 0 and any other value show as override, while
    // OverrideIndex keeps the raw value.
    v.Override = card.enOverride != 1;
    v.Passage = card.FlagBit[1] & CardFlag::Passage;
    v.Deadbolt = card.FlagBit[1] & CardFlag::DeadboltOverride;
    // Only floor, district and building cards show a window; the others keep the 00:00:00 to
    // 23:59:59 defaults.
    if (hasTimeWindow(code)) {
        v.HasTimeWindow = true;
        v.WindowStart = QTime(card.TimeWindow[TimeWindowStartHour], card.TimeWindow[TimeWindowStartMinute]);
        v.WindowEnd = QTime(card.TimeWindow[TimeWindowEndHour], card.TimeWindow[TimeWindowEndMinute]);
    }

    switch (code) {
    case CardType::Floor: {
        v.BuildingText = buildingName(card.Building);
        QStringList floors;
        // Zero words are unused slots and are skipped.
        for (int i = 0; i < ScopeWords; ++i) {
            // Basement floors come as their byte (255 = -1) or as a negative number.
            const int f = card.Floor[size_t(i)];
            if (f != 0)
                floors << FloorName(f);
        }
        v.FloorText = floors.join(QLatin1Char(','));
        break;
    }
    case CardType::Installation:
        v.BuildingText = buildingName(card.Building);
        v.FloorText = FloorName(card.Floor[0]);
        break;
    case CardType::Building: {
        QStringList names;
        // Floor words of a building card hold building ids; only positive ids are named.
        for (int i = 0; i < ScopeWords; ++i)
            if (card.Floor[size_t(i)] > 0)
                names << buildingName(card.Floor[size_t(i)]);
        v.BuildingText = names.join(BuildingNameSeparator);
        setCaption(v, CardWindowMessage::BuildingsCaption);
        break;
    }
    case CardType::District: {
        QList<int> districts;
        for (int i = 0; i < ScopeWords; ++i)
            if (card.District[size_t(i)] > 0)
                districts << card.District[size_t(i)];
        v.BuildingText = joinNumbers(districts);
        setCaption(v, CardWindowMessage::DistrictsCaption);
        break;
    }
    case CardType::Lost:
        explainLostCard(v, card);
        break;
    default:
        break;
    }

    // Only the first GuestSlots words and, when the first packet word is set, the packet words up
    // to ExtraRoomsLast are read; zero words are skipped.
    if (code == CardType::Guest) {
        // Rooms 1..8 of an ordinary card, and the packet rooms behind them.
        for (int i = 0; i < CardRoom::GuestSlots; ++i)
            if (card.Room[size_t(i)] > 0)
                v.Rooms << card.Room[size_t(i)];
        if (card.Room[CardRoom::ExtraGuestRooms] > 0)
            for (int i = CardRoom::ExtraGuestRooms; i <= ExtraRoomsLast; ++i)
                if (card.Room[size_t(i)] > 0)
                    v.Rooms << card.Room[size_t(i)];
    } else if ((code == CardType::Backup || code == CardType::Installation) && card.Room[0] > 0) {
        v.Rooms << card.Room[0];
    }
    // The place shown is that of the first room only.
    if (code == CardType::Guest || code == CardType::Backup || code == CardType::Installation) {
        v.RoomsText = joinNumbers(v.Rooms);
        if (!v.Rooms.isEmpty())
            showRoomPlace(v, v.Rooms.first());
    }
    // The four door words start at CardRoom::CommonDoorBytes and are cut to eight bits each.
    for (int i = 0; i < CommonDoorWords; ++i)
        v.CommonDoorBytes[size_t(i)] = uint8_t(card.Room[size_t(CardRoom::CommonDoorBytes + i)]);
    // Every type outside withoutCommonDoors enables the button.
    v.CommonDoorEnabled = !withoutCommonDoors(code);
}

// Keeps the view's default when the table time is null or invalid.
QTime timeOf(const QDateTime &dt, const QTime &otherwise)
{
    return dt.isValid() ? dt.time() : otherwise;
}

// The in-force row's fields.
void explainRecord(TCardView &v, const TGuestInfo &row, const TLock_Make &card)
{
    // The row's card type, not FlagBit[0], chooses which fields are filled.
    const int code = row.FCardType;
    // Set before the type check, so a row with an unshown type still marks the view as coming from
    // the record, with blank fields.
    v.FromRecord = true;
    if (!shownCode(code))
        return;
    v.TypeCode = code;
    v.TypeTitle = dm().GetCardTypeTitle(code);
    v.Override = row.FrOverride;
    // The radio index is derived from the boolean: true gives OverrideYes (0), false OverrideNo
    // (1).
    v.OverrideIndex = row.FrOverride ? OverrideYes : OverrideNo;
    v.Deadbolt = row.FrDeadboltoverride;
    v.Passage = row.FrPassagemode;
    setStart(v, row.FStartTime, code == CardType::Time);
    if (hasEndTime(code))
        setEnd(v, row.FEndTime);
    if (hasTimeWindow(code)) {
        v.HasTimeWindow = true;
        // A null table time keeps the default start or end of the window.
        v.WindowStart = timeOf(row.Ftimebegtable, v.WindowStart);
        v.WindowEnd = timeOf(row.Ftimeendtable, v.WindowEnd);
    }
    const TCommonDoorMask doors = CommonDoorMaskOfText(row.FCommondoors);
    for (int i = 0; i < CommonDoorWords; ++i)
        v.CommonDoorBytes[size_t(i)] = uint8_t(doors[size_t(i)]);

    switch (code) {
    case CardType::Floor:
        v.BuildingText = buildingName(row.FBuilding);
        // A floor card's floors are shown as the text stored in the row's explain column.
        v.FloorText = row.FExplain;
        break;
    case CardType::Installation:
        v.BuildingText = buildingName(row.FBuilding);
        break;
    case CardType::Building:
        v.BuildingText = row.FExplain;
        setCaption(v, CardWindowMessage::BuildingsCaption);
        break;
    case CardType::District:
        v.BuildingText = row.FExplain;
        setCaption(v, CardWindowMessage::DistrictsCaption);
        break;
    case CardType::Lost:
        // What the lost card terminates is on the card only.
        if (card.FlagBit[0] == CardType::Lost)
            explainLostCard(v, card);
        break;
    default:
        break;
    }
    if (code == CardType::Guest || code == CardType::Backup || code == CardType::Installation) {
        // Rooms come from the card's in-force rows, at most GuestSlots of them, not from the card
        // image.
        v.Rooms = InForceRoomsOfCard(row.FRom, CardRoom::GuestSlots);
        const QString names = row.FRoomName;
        // Room names holding only commas and blanks, such as ", ,", count as empty and the room
        // numbers are shown instead.
        v.RoomsText = names.split(QLatin1Char(',')).join(QString()).trimmed().isEmpty() ? joinNumbers(v.Rooms) : names;
        // Overrides the building text the switch set for installation cards with the row's
        // building, and adds its floor.
        v.BuildingText = buildingName(row.FBuilding);
        v.FloorText = FloorName(row.FFloor);
    }
    v.CommonDoorEnabled = !withoutCommonDoors(code);
}

QString caption()
{
    return Language().GetValue(MsgCaption);
}

// Posts at most TRoomStateChange::Slots rooms; further rooms are dropped, and an empty list posts
// nothing.
void postRoomRefresh(const QList<int> &rooms)
{
    if (rooms.isEmpty())
        return;
    TRoomStateChange change;
    for (int i = 0; i < rooms.size() && i < TRoomStateChange::Slots; ++i)
        change.Rooms[size_t(i)] = rooms.at(i);
    PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
}

}  // namespace

// The in-force row decides Voidable and RecordedType whatever netWorkLock is.
TCardView ExplainCard(const TLock_Make &card, int netWorkLock)
{
    TCardView v;
    v.ReadStatus = KW_Done;
    v.Rom = RomText(card);
    v.CardCode = card.FlagBit[0];
    v.Holder = GetCardHolder(v.Rom);
    const std::unique_ptr<TGuestInfo> row = LoadGuestInfo(v.Rom);
    v.RecordedType = row ? row->FCardType : 0;
    v.Voidable = row != nullptr;

    // With NetWorkLock 1 but no row, the card's own fields are shown instead.
    if (netWorkLock == 1 && row) {
        explainRecord(v, *row, card);
    } else {
        explainCardItself(v, card);
        // A packet card is written as a guest card and recorded as a district card.
        if (v.CardCode == CardType::Guest && v.RecordedType == CardType::District) {
            v.TypeCode = CardType::District;
            v.TypeTitle = dm().GetCardTypeTitle(CardType::District);
        }
    }

    // A card without a row is described as blank when its type code is 0, otherwise as not in
    // force.
    if (!v.Voidable)
        v.StatusText = Language().GetValue(v.CardCode == 0 ? CardWindowMessage::CardIsBlank : MsgCardNotInForce);
    return v;
}

int16_t ExplainCardOnEncoder(TCardView *view, int netWorkLock)
{
    *view = TCardView();
    TLock_Make card;
    const int16_t status = Encoder::ReadCard(card);
    if (status != KW_Done) {
        view->ReadStatus = status;
        Language().MakeCardMsgBox(status);
        return status;
    }
    *view = ExplainCard(card, netWorkLock);
    return status;
}

// Each early stop returns before anything on the card or in the database changes, with Status
// telling which step stopped it.
TCardVoidResult VoidCardOnEncoder(const QString &expectedRom, QObject *receiver)
{
    TCardVoidResult result;
    if (!Prompt::instance().askOkCancel(caption(), Language().GetValue(CardWindowMessage::VoidCard))) {
        result.Status = CardVoidStop::Declined;
        return result;
    }
    TLock_Make card;
    const int16_t read = Encoder::ReadCard(card);
    if (read != KW_Done) {
        result.Status = read;
        Language().MakeCardMsgBox(read);
        return result;
    }
    result.Rom = RomText(card);
    // An empty expectedRom accepts whatever card lies on the encoder.
    if (!expectedRom.isEmpty() && expectedRom != result.Rom) {
        result.Status = CardVoidStop::AnotherCard;
        Prompt::instance().warn(caption(), Language().GetValue(CardWindowMessage::AnotherCardOnEncoder));
        return result;
    }
    // Only a recorded card can be voided: erasing a card that has no record
    // (blank, or written elsewhere) would cancel nothing and tell no lock.
    const std::unique_ptr<TGuestInfo> row = LoadGuestInfo(result.Rom);
    if (!row) {
        result.Status = CardVoidStop::NotInForce;
        Prompt::instance().message(caption(), Language().GetValue(MsgCardNotInForce), Prompt::Information, Prompt::Ok,
                                   Prompt::Ok);
        return result;
    }
    result.CardType = row->FCardType;
    // The rooms for the board are capped at VoidRefreshRooms.
    result.Rooms = InForceRoomsOfCard(result.Rom, VoidRefreshRooms);

    // Networked lock entries are gathered only with NetWorkLock 1: first the locks that hold the
    // card, then the networked common doors from the row's door mask.
    if (LockSystemInfo.NetWorkLock == 1) {
        result.Locks = NetworkLocksForCard(result.Rom, QString::number(row->FBuilding), row->FExplain);
        result.Locks += CommonDoorLocksOfRows(CommonDoorRows(), CommonDoorMaskOfText(row->FCommondoors),
                                              CardNumberText(result.Rom));
    }

    // Only a guest card asks a second time, naming the rooms it still holds.
    if (row->FCardType == CardType::Guest) {
        const QString text = TxLanguage::FormatMessage(
            Language().GetValue(MsgReuseGuestCard), joinNumbers(InForceRoomsOfCard(result.Rom, CardRoom::GuestSlots)));
        if (!Prompt::instance().askOkCancel(caption(), text)) {
            result.Status = CardVoidStop::Declined;
            return result;
        }
    }

    // The lift data goes first: when it cannot be cleared the card is left
    // as it was, in force, and the void can simply be tried again.
    const int16_t lift = ClearM1CommonData();
    if (lift != KW_Done) {
        result.Status = lift;
        DebugLog().SaveError(QStringLiteral("Void of %1: the lift data was not cleared (%2); nothing changed")
                                 .arg(result.Rom)
                                 .arg(lift));
        Prompt::instance().warn(caption(), Language().MakeCardText(lift) + QLatin1Char('\n') +
                                               Language().GetValue(MsgCardNotVoided));
        return result;
    }
    // The records go only with the card: a card the encoder could not erase
    // still opens the doors, so it stays in force.
    CardEraseSteps steps;
    steps.Rom = result.Rom;
    steps.Rooms = InForceRoomsOfCard(result.Rom, CardRoom::GuestSlots);
    // Cancelling also releases the card's rooms; on failure the reason comes from
    // LastCardRecordError.
    steps.Cancel = [&](QString *error) {
        if (ReleaseAndCancelCard(result.Rom))
            return true;
        *error = LastCardRecordError();
        return false;
    };
    // Erases using the image read above; the lambdas capture by reference, so they must run before
    // this function returns.
    steps.Erase = [&] { return Encoder::ClearCardData(card); };
    const CardEraseOutcome erased = EraseCardThroughPipeline(steps);
    if (erased.Status == CardWriteStop::NotRecorded) {
        // Nothing was cancelled; the card may be blank by now with its
        // records still in force: the safe side. Voiding it again cancels them.
        result.Status = CardVoidStop::RecordsFailed;
        Prompt::instance().error(caption(), erased.Error);
        return result;
    }
    // Any other non-done status from the pipeline is an encoder failure, shown with the encoder's
    // text.
    if (erased.Status != KW_Done) {
        result.Status = erased.Status;
        DebugLog().SaveError(QStringLiteral("Void of %1: the card was not erased (%2); nothing changed")
                                 .arg(result.Rom)
                                 .arg(erased.Status));
        Prompt::instance().warn(caption(), Language().MakeCardText(int16_t(erased.Status)) + QLatin1Char('\n') +
                                               Language().GetValue(MsgCardNotVoided));
        return result;
    }
    // When lock commands follow, no success box is shown here; the receiver gets the command's
    // progress instead.
    if (result.Locks.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    result.Voided = true;
    result.Status = KW_Done;
    // The board is refreshed only after a completed void, with the rooms gathered before the
    // records were cancelled.
    postRoomRefresh(result.Rooms);
    // Handed holds the command seam's answer; with no locks it may report that nothing went out.
    result.Handed = SendCardCommand(LockControlMessage::DeleteUser, result.Locks, receiver);
    result.Message = Language().GetValue(CardWindowMessage::Finished);
    return result;
}

bool InForceCardRows(const QString &rom, TCardRecordRows *out, QString *error)
{
    // The column list is both the select list and the order of each row's values, so a column
    // added here appears in both.
    out->Columns = QStringList{QStringLiteral("ID"),
                               QStringLiteral("rom"),
                               QStringLiteral("cardtype"),
                               QStringLiteral("holder"),
                               QStringLiteral("room"),
                               QStringLiteral("building"),
                               QStringLiteral("floor"),
                               QStringLiteral("district"),
                               QStringLiteral("explain"),
                               QStringLiteral("starttime"),
                               QStringLiteral("endtime"),
                               QStringLiteral("timebegintable"),
                               QStringLiteral("timeendtable"),
                               QStringLiteral("enoverride"),
                               QStringLiteral("override"),
                               QStringLiteral("Passagemode"),
                               QStringLiteral("Deadboltoverride"),
                               QStringLiteral("CommonDoors"),
                               QStringLiteral("GuestCode"),
                               QStringLiteral("makeuser"),
                               QStringLiteral("inputtime"),
                               QStringLiteral("cardstatus")};
    out->Rows.clear();
    QSqlQuery q(db());
    // Only rom and status are bound; the select list comes from the fixed column names above.
    if (!ExecBound(q,
                   QStringLiteral("select %1 from makecardrecord where rom = ? and cardstatus = ? order by ID")
                       .arg(out->Columns.join(QLatin1Char(','))),
                   {rom, CardStatus::InForce})) {
        *error = q.lastError().text();
        return false;
    }
    // Values are normalised by column: nulls stay null, date columns pass through
    // Dialect::toDateTime, flag columns become booleans, the rest stay as the driver returned
    // them.
    const QSet<QString> dates{QStringLiteral("starttime"), QStringLiteral("endtime"), QStringLiteral("timebegintable"),
                              QStringLiteral("timeendtable"), QStringLiteral("inputtime")};
    const QSet<QString> flags{QStringLiteral("override"), QStringLiteral("Passagemode"),
                              QStringLiteral("Deadboltoverride")};
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < out->Columns.size(); ++c) {
            const QString &column = out->Columns.at(c);
            const QVariant value = q.value(c);
            if (value.isNull())
                row << QVariant();
            else if (dates.contains(column))
                row << Dialect::toDateTime(value);
            else if (flags.contains(column))
                row << value.toBool();
            else
                row << value;
        }
        out->Rows << row;
    }
    return true;
}

// False both when the group row cannot be read and when the A_CheckCard rule is missing or off.
bool MayInspectCards()
{
    Permissions::TGroupRow group;
    if (!Permissions::ReadGroupRow(db(), LockSystemInfo.GroupID, &group))
        return false;
    return Permissions::InitMenuRules(group, LockSystemInfo.GroupID, LockSystemInfo.LockType).value(CardAction, false);
}
