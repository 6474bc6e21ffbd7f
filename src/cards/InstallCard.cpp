/*
 * Builds the data that sets offline locks up and sends it: the parameter and motor bytes come from
 * the station settings, and room and common-door tables go record by record to the programming
 * unit on the encoder or to a handset. Each unit table transfer is framed by a marker record
 * written invalid first and valid last, so a transfer that stops part way leaves the marker
 * invalid. Installation cards are checked against the database, built from an empty card that
 * keeps only the Rom read from the encoder, and written through the card pipeline, which records
 * them before the write. The rest queries the installation window's room list and filter choices,
 * and hands a clock command to a room's networked lock.
 */
#include "cards/InstallCard.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/MifareSectors.h"
#include "cards/OpenDoorMessagePositions.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "handsets/LMA.h"
#include "handsets/unt_Handset.h"
#include "network/CardCommands.h"
#include "network/LockLists.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Shown with the rooms left out when a handset is sent more rooms than it holds.
constexpr int MsgHandsetHoldsAtMost = 101;

using Record = std::array<int16_t, Keywright::PdaRecordWords>;
// Every data word of the marker record at the start of a transfer, and each field of a common-door
// entry that carries no room.
constexpr int16_t Invalid = 0xFF;

QString caption()
{
    return Language().GetValue(MsgCaption);
}

// The first two words carry the address, high byte then low byte, e.g. 0x1008 gives 0x10, 0x08;
// data fills the rest, and an empty {} leaves those words zero.
Record record(int address, const std::array<int16_t, Keywright::PdaRecordWords - 2> &data)
{
    Record r{};
    r[0] = int16_t((address >> 8) & 0xFF);
    r[1] = int16_t(address & 0xFF);
    std::copy(data.begin(), data.end(), r.begin() + 2);
    return r;
}

// A record at the marker address with every data word set to value: Invalid opens a transfer, 0
// closes it.
Record marker(int16_t value)
{
    Record r = record(ProgrammingUnitMemory::Marker, {});
    std::fill(r.begin() + 2, r.end(), value);
    return r;
}

bool fitsByte(int v)
{
    return v >= 0 && v <= 255;
}

// Sends the records in order; the first failure stops with its text.
bool sendAll(const QVector<Record> &records, UnitTransferResult *result, Prompt &prompt,
             const std::function<void(int index)> &before = {})
{
    for (int i = 0; i < records.size(); ++i) {
        // Runs before the send, so a status callback names the record about to go, not the one
        // just sent.
        if (before)
            before(i);
        Record r = records[i];
        // Status keeps the last call's code; after a full run it is KW_Done, which the callers
        // show.
        result->Status = Encoder::PDA_SetRoomNumber(r);
        if (result->Status != KW_Done) {
            prompt.warn(caption(), Language().MakeCardText(result->Status));
            return false;
        }
    }
    return true;
}

}  // namespace

// The defaults (136, 2, zeros) match LockParameterSettings' own, so a missing key gives the same
// value as an unread struct.
LockParameterSettings ReadLockParameterSettings()
{
    const IniFile ini(ProgramPaths::iniFile());
    const QString s = IniSection::SystemInfo;
    LockParameterSettings p;
    p.DoorAlarmSound = ini.readInteger(s, QStringLiteral("DoorAlarmSound"), 136);
    p.enOpeningMusic = ini.readInteger(s, QStringLiteral("enOpeningMusic"), 0);
    p.OpenRecordUnit = ini.readInteger(s, QStringLiteral("OpenRecordUnit"), 0);
    p.OpenRecordCounts = ini.readInteger(s, QStringLiteral("OpenRecordCounts"), 0);
    p.LockEepType = ini.readInteger(s, QStringLiteral("LockEepType"), 2);
    p.MotorInterval = ini.readInteger(s, QStringLiteral("MotorInterval"), 0);
    return p;
}

// A setting only enters the byte when its value is one the lock accepts; any other adds nothing.
// E.g. defaults give 0 (136 is not 0, 16, 32 or 48); music 1, unit 4, counts 3 and memory kind 8
// give 0x40|4|3|0x80 = 0xC7.
int RoomParameterByte(const LockParameterSettings &s)
{
    int b = 0;
    if (s.DoorAlarmSound == 0 || s.DoorAlarmSound == 16 || s.DoorAlarmSound == 32 || s.DoorAlarmSound == 48)
        b = s.DoorAlarmSound;
    if (s.enOpeningMusic == 1)
        b |= 0x40;
    if (s.OpenRecordUnit == 0 || s.OpenRecordUnit == 4 || s.OpenRecordUnit == 8)
        b |= s.OpenRecordUnit;
    if (s.OpenRecordCounts >= 0 && s.OpenRecordCounts <= 3)
        b |= s.OpenRecordCounts;
    if (s.LockEepType == 8)
        b |= 0x80;
    return b;
}

// Higher bits of the interval are dropped: 70 (0x46) keeps 6 and gives 0x46.
int MotorByte(const LockParameterSettings &s)
{
    return (s.MotorInterval & 0x3F) | 0x40;
}

UnitTransferResult SendRoomsToUnit(const QVector<UnitRoom> &rooms, const LockParameterSettings &settings,
                                   Prompt &prompt, const std::function<void(const QString &)> &status)
{
    using namespace ProgrammingUnitMemory;
    UnitTransferResult result;
    QStringList outOfRange;
    // Room numbers are sent as two byte words (high, low), so they may reach 0xFFFF; building,
    // floor and district get one byte each. Any misfit refuses the whole list.
    for (const UnitRoom &r : rooms)
        if (r.Room < 0 || r.Room > 0xFFFF || !fitsByte(r.Building) || !fitsByte(r.Floor) || !fitsByte(r.District))
            outOfRange << QString::number(r.Room);
    if (!outOfRange.isEmpty()) {
        prompt.warn(caption(), TxLanguage::FormatMessage(Language().GetValue(MsgUnitRoomOutOfRange),
                                                         outOfRange.join(QStringLiteral(", "))));
        return result;
    }
    // At most MaxRooms (499) entries are sent; with 600 rooms the last 101 go to LeftOut in list
    // order.
    const int count = int(std::min<qsizetype>(rooms.size(), MaxRooms));
    for (int i = count; i < rooms.size(); ++i)
        result.LeftOut << rooms[i].Room;
    if (!result.LeftOut.isEmpty()) {
        QStringList names;
        for (int room : std::as_const(result.LeftOut))
            names << QString::number(room);
        const QString text =
            TxLanguage::FormatMessage(Language().GetValue(MsgUnitRoomsLeftOut), QString::number(MaxRooms)) +
            QLatin1Char('\n') + names.join(QStringLiteral(", "));
        // Cancel returns before anything reaches the unit: Sent and Status stay 0.
        if (!prompt.askOkCancel(caption(), text, Prompt::Warning))
            return result;
    }

    const int16_t parameter = int16_t(RoomParameterByte(settings)), motor = int16_t(MotorByte(settings));
    // The marker goes invalid before any table entry is overwritten.
    QVector<Record> records{marker(Invalid)};
    for (int i = 0; i < count; ++i) {
        const UnitRoom &r = rooms[i];
        // Entry layout: building, room high, room low, floor, district, parameter, 0, motor, 0;
        // room 1203 gives 4 and 179.
        records << record(Table + EntryBytes * i, {int16_t(r.Building), int16_t(r.Room / 256), int16_t(r.Room % 256),
                                                   int16_t(r.Floor), int16_t(r.District), parameter, 0, motor, 0});
    }
    // A zeroed end entry follows the last room, then the marker goes valid. With count at most 499
    // the end entry sits at 0x1F98, below the marker at 0x1FA0.
    records << record(Table + EntryBytes * count, {}) << marker(0);
    // Record 0 is the marker, so records 1..count are the rooms; the end and closing marker
    // records show nothing.
    const bool ok = sendAll(records, &result, prompt, [&](int i) {
        if (i >= 1 && i <= count && status)
            status(Language().GetValue(MsgSendingRoom) + QString::number(rooms[i - 1].Room));
    });
    // A failure part way reports Sent 0 even though earlier entries reached the unit.
    result.Sent = ok ? count : 0;
    if (ok) {
        if (status)
            status(QStringLiteral("[%1]").arg(count) + Language().GetValue(MsgRecordsSent));
        prompt.inform(caption(), Language().MakeCardText(result.Status));
    }
    return result;
}

UnitTransferResult SendCommonDoorsToUnit(const LockParameterSettings &settings, Prompt &prompt)
{
    using namespace ProgrammingUnitMemory;
    UnitTransferResult result;
    // The common-door table takes the same parameter and motor bytes as the room table.
    const int16_t parameter = int16_t(RoomParameterByte(settings)), motor = int16_t(MotorByte(settings));
    QVector<Record> records{marker(Invalid)};
    // Always CommonDoors (32) entries, numbered from 1 in the seventh field, room fields Invalid.
    for (int n = 1; n <= CommonDoors; ++n)
        records << record(Table + EntryBytes * (n - 1),
                          {Invalid, Invalid, Invalid, Invalid, Invalid, parameter, int16_t(n), motor, Invalid});
    records << record(Table + EntryBytes * CommonDoors, {}) << marker(0);
    if (sendAll(records, &result, prompt)) {
        result.Sent = CommonDoors;
        prompt.inform(caption(), Language().MakeCardText(result.Status));
    }
    return result;
}

// Each date and time field is narrowed to int16_t; the unit's status is shown as information on
// KW_Done, else as a warning, and returned.
int16_t SendTimeToUnit(const QDateTime &now, Prompt &prompt)
{
    TEncoderDateTime t{int16_t(now.date().year()), int16_t(now.date().month()),  int16_t(now.date().day()),
                       int16_t(now.time().hour()), int16_t(now.time().minute()), int16_t(now.time().second())};
    const int16_t r = Encoder::PDA_SetTime(t);
    if (r == KW_Done)
        prompt.inform(caption(), Language().MakeCardText(r));
    else
        prompt.warn(caption(), Language().MakeCardText(r));
    return r;
}

HandsetTransferResult SendRoomsToHandset(TLMA &handset, const QVector<UnitRoom> &rooms,
                                         const LockParameterSettings &settings, bool commonDoorsShown, Prompt &prompt)
{
    HandsetTransferResult result;
    // Same cap-and-ask as the unit transfer, but against the handset's room limit.
    const int count = int(std::min<qsizetype>(rooms.size(), HandsetMemory::MaxGuestRooms));
    for (int i = count; i < rooms.size(); ++i)
        result.LeftOut << rooms[i].Room;
    if (!result.LeftOut.isEmpty()) {
        QStringList names;
        for (int room : std::as_const(result.LeftOut))
            names << QString::number(room);
        if (!prompt.askOkCancel(caption(),
                                Language().GetValue(MsgHandsetHoldsAtMost) + QLatin1Char('\n') +
                                    names.join(QStringLiteral(", ")),
                                Prompt::Warning))
            return result;
    }
    const int parameter = RoomParameterByte(settings), motor = MotorByte(settings);
    TRoomList guests;
    for (int i = 0; i < count; ++i) {
        THdRoomInfo h;
        h.SetBuilding(rooms[i].Building);
        h.SetRoomnumber(rooms[i].Room);
        h.SetFloor(rooms[i].Floor);
        h.SetDistrict(rooms[i].District);
        h.SetCommDoor(0);
        h.SetRoomparameter(parameter);
        h.SetMotorInterval(motor);
        guests.AddRoom(h);
    }
    // Preset so that a handset that never sets the state reads as no answer.
    result.State = HandsetState::NoAnswer;
    handset.SetRoomNumber(ebOn, GuestRoom, &result.State, guests);
    Language().HandsetEvtMsg(int16_t(result.State));  // shows the handset's text
    // The common-door table is only sent once the guest table came back Done; otherwise State is
    // the guest step's.
    if (result.State != HandsetState::Done)
        return result;
    result.Sent = count;
    TRoomList doors;
    for (int n = 1; n <= HandsetMemory::MaxCommonDoors; ++n) {
        THdRoomInfo h;
        h.SetCommDoor(n);
        h.SetRoomparameter(parameter);
        h.SetMotorInterval(motor);
        doors.AddRoom(h);
    }
    // The door table is always sent; commonDoorsShown only chooses ebOn or enOff.
    handset.SetRoomNumber(commonDoorsShown ? ebOn : enOff, CommRoom, &result.State, doors);
    Language().HandsetEvtMsg(int16_t(result.State));
    return result;
}

namespace {

constexpr int InstallDoorWord = 8;  // Room[8] of a common door's card

// Words of an installation card's lift data block.
constexpr int LiftMarkWord = 1;
constexpr int LiftMark = 119;
constexpr int LiftFloorWords[] = {2, 3};
constexpr int LiftBuildingWord = 4;
// Start and end dates take five words each (16-20 and 21-25), so the card-type word 26 follows
// without overlap.
constexpr int LiftStartWord = 16;
constexpr int LiftEndWord = 21;
constexpr int LiftDateWords = 5;  // year to minute
constexpr int LiftCardTypeWord = 26;
constexpr int LiftEntryBuildingWord = 32;
constexpr int LiftEntryMarkWord = 37;
constexpr int LiftEntryMark = 4;

// Falls back to district 0 when the query fails or the room has no row; no error reaches the
// caller.
int roomDistrict(int room)
{
    QSqlQuery q(dm().conn());
    if (!ExecBound(q, QStringLiteral("select district from RoomInfo where room = ?"), {room}) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// Returns false with an empty error when the door is absent, and false with the database text when
// the query failed; the caller's message depends on which.
bool doorExists(int id, QString *error)
{
    QSqlQuery q(dm().conn());
    if (!ExecBound(q, QStringLiteral("select count(*) from CommonDoor where ID = ?"), {id}) || !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    return q.value(0).toInt() > 0;
}

}  // namespace

// Starts from an all-zero block; only the first LiftDateWords fields (year to minute) of each
// converted date are copied.
Encoder::TM1Block InstallLiftBlock(int building, int floor, const QDateTime &start, const QDateTime &end)
{
    Encoder::TM1Block b{};
    b[LiftMarkWord] = LiftMark;
    for (int w : LiftFloorWords)
        b[size_t(w)] = int16_t(floor);
    b[LiftBuildingWord] = int16_t(building);
    const TEncoderDateTime s = ToEncoderDateTime(start), e = ToEncoderDateTime(end);
    for (int i = 0; i < LiftDateWords; ++i) {
        b[size_t(LiftStartWord + i)] = s[size_t(i)];
        b[size_t(LiftEndWord + i)] = e[size_t(i)];
    }
    b[LiftCardTypeWord] = CardType::Installation;
    b[LiftEntryBuildingWord] = int16_t(building);
    b[LiftEntryMarkWord] = LiftEntryMark;
    return b;
}

InstallCardResult WriteInstallCard(const InstallCardRequest &request, const LockParameterSettings &settings,
                                   Prompt &prompt)
{
    InstallCardResult result;
    // Any non-zero DoorID takes the door path; the range check below refuses negatives as well as
    // numbers above 32.
    const bool door = request.DoorID != 0;
    QString error;
    TCheckInRoom room;
    if (door) {
        if (request.DoorID < 1 || request.DoorID > ProgrammingUnitMemory::CommonDoors ||
            !doorExists(request.DoorID, &error)) {
            // An empty error means the door is unknown or out of range; otherwise the database
            // text is shown.
            prompt.warn(caption(), error.isEmpty()
                                       ? TxLanguage::FormatMessage(Language().GetValue(MsgInstallDoorUnknown),
                                                                   QString::number(request.DoorID))
                                       : error);
            return result;
        }
    } else if (!LookupCheckInRoom(request.Room, &room, &error)) {
        prompt.warn(caption(), error.isEmpty() ? TxLanguage::FormatMessage(Language().GetValue(MsgInstallRoomUnknown),
                                                                           QString::number(request.Room))
                                               : error);
        return result;
    }
    // The validity must be two valid times with End strictly after Start.
    if (!request.Start.isValid() || !request.End.isValid() || request.End <= request.Start) {
        prompt.warn(caption(), Language().MakeCardText(KW_InvalidDateTime));
        return result;
    }
    if (LockSystemInfo.EncodeDirectly == 1) {
        // Any other prepare result returns with Status 0 and nothing written.
        if (PrepareCardOnEncoder() != PrepareResult::MayWrite)
            return result;
        // The card that was on the encoder leaves the networked locks that
        // hold it, as every other card path does before writing.
        result.OldCardLocks = PreparedCardLocks();
        SendCardCommand(LockControlMessage::DeleteUser, result.OldCardLocks, nullptr);
    }

    TLock_Make card;
    const int16_t read = Encoder::ReadCard(card);
    if (read != KW_Done) {
        result.Status = read;
        prompt.warn(caption(), Language().MakeCardText(read));
        return result;
    }
    result.Rom = RomText(card);
    // A card already recorded under a type is refused, named by its type title or by the number
    // when the title is blank.
    if (const int type = GetCardTypeOfCard(result.Rom); type != 0) {
        const QString title = dm().GetCardTypeTitle(type);
        prompt.warn(caption(), Language().GetValue(MsgCardInForceAs) +
                                   (title.isEmpty() ? QString::number(type) : title) +
                                   Language().GetValue(MsgCancelItFirst));
        return result;
    }
    // before keeps the card as read for the CarriesNothing check; the new image starts empty, so
    // only Rom carries over.
    const TLock_Make before = card;
    card = TLock_Make{};
    card.Rom = before.Rom;
    card.StartTime = ToEncoderDateTime(request.Start);
    card.EndTime = ToEncoderDateTime(request.End);
    // Applying loss makes the card not override (0).
    card.enOverride = request.LossApplied ? 0 : 1;
    card.FlagBit[0] = CardType::Installation;
    card.FlagBit[1] = int16_t(RoomParameterByte(settings));
    card.FlagBit[2] = int16_t(MotorByte(settings));
    if (door) {
        card.Room[InstallDoorWord] = int16_t(request.DoorID);
    } else {
        card.Room[0] = int16_t(request.Room);
        card.Building = int16_t(room.Building);
        card.Floor[0] = int16_t(room.Floor);
        card.District[0] = int16_t(roomDistrict(request.Room));
    }

    CardWriteSteps steps;
    // Journal intent: a door card carries no rooms, a room card its one room.
    steps.Intent = {result.Rom,
                    CardType::Installation,
                    door ? QList<int>{} : QList<int>{request.Room},
                    QStringLiteral("installcard"),
                    {},
                    {}};
    // Turns a TCardRecordError into false with its message; a door card is recorded with room 0.
    steps.Record = [&](qint64, QString *e) {
        try {
            RecordIssuedCard(card, request.Holder, QString(), door ? 0 : request.Room);
        } catch (const TCardRecordError &x) {
            *e = x.message();
            return false;
        }
        return true;
    };
    steps.Write = [&] {
        // The encoder writes a copy, so whatever it does to image, card stays as built for
        // CarriesNothing.
        TLock_Make image = card;
        int16_t status = Encoder::MakeInstallCard(image);
        // Lift data is added only to a room card, only when Lift is 1 and the lock data went in; a
        // refused lift block becomes the card's status.
        if (status == KW_Done && !door && LockSystemInfo.Lift == 1) {
            Encoder::TM1Block lift = InstallLiftBlock(room.Building, room.Floor, request.Start, request.End);
            status = WriteM1CommonData(lift);
        }
        return status;
    };
    // A card that was not blank before and still holds what it held is not
    // this desk's to erase.
    steps.CarriesNothing = [&] { return CardCarriesNothingOf(before, card); };
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    // Nothing was written; the record error is shown as the only message.
    if (outcome.Status == CardWriteStop::NotRecorded) {
        prompt.error(caption(), Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        return result;
    }
    result.Status = int16_t(outcome.Status);
    if (result.Status == KW_Done) {
        prompt.inform(caption(), Language().MakeCardText(result.Status));
        return result;
    }
    // When the record could not be taken back, its error is shown before the encoder text.
    if (!outcome.TakenBack && !outcome.Error.isEmpty())
        prompt.error(caption(), Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
    prompt.warn(caption(), Language().MakeCardText(result.Status));
    return result;
}

// A room counts as occupied when any GuestInRecord row of it has enOverride 0; the same expression
// filters and is selected as column 7. Rows are appended to what the vector already holds.
bool InstallRoomList(const InstallRoomFilter &filter, QVector<InstallRoomRow> *rows, QString *error)
{
    QStringList where;
    QVariantList values;
    const QString occupied =
        QStringLiteral("EXISTS (SELECT 1 FROM GuestInRecord G WHERE G.Room = R.Room AND G.enOverride = 0)");
    if (filter.RoomStatus == InstallRoomFilter::Vacant)
        where << QStringLiteral("NOT ") + occupied;
    else if (filter.RoomStatus == InstallRoomFilter::Occupied)
        where << occupied;
    // A value of -1 (or any negative) skips its clause; values are added in clause order so they
    // match the placeholders.
    const std::pair<int, const char *> columns[] = {
        {filter.Building, "R.Building"}, {filter.Floor, "R.Floor"}, {filter.RoomType, "R.RoomType"}};
    for (const auto &[value, column] : columns)
        if (value >= 0) {
            where << QLatin1String(column) + QStringLiteral(" = ?");
            values << value;
        }
    QSqlQuery q(dm().conn());
    q.setForwardOnly(true);
    if (!ExecBound(
            q,
            QStringLiteral("SELECT R.Room, R.room_str, R.Building, R.Floor, R.District, R.RoomType, R.LockType, ") +
                occupied + QStringLiteral(" FROM RoomInfo R") +
                (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                QStringLiteral(" ORDER BY R.Building, R.Floor, R.Room"),
            values)) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        InstallRoomRow r;
        // Fields fill UnitRoom in member order: room, building, floor, district.
        r.Room = {q.value(0).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
        r.RoomName = q.value(1).toString();
        r.RoomType = q.value(5).toInt();
        r.LockType = q.value(6).toInt();
        r.Occupied = q.value(7).toBool();
        rows->append(r);
    }
    return true;
}

bool InstallRoomTypes(QVector<InstallRoomType> *types, QString *error)
{
    QSqlQuery q(dm().conn());
    q.setForwardOnly(true);
    if (!ExecBound(q, QStringLiteral("SELECT ID, Title FROM RoomType ORDER BY ID"))) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        types->append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}

int SetNetworkLockClock(int room, QObject *receiver, Prompt &prompt)
{
    // Returns 0 without a message when networked locks are off; a lookup error is shown and also
    // gives 0.
    if (LockSystemInfo.NetWorkLock != 1)
        return 0;
    QString error;
    const TTCPIPLockInfos entries = LocksOfRooms({room}, QString(), &error);
    if (!error.isEmpty()) {
        prompt.error(caption(), error);
        return 0;
    }
    return SendCardCommand(LockControlMessage::AdjustDateTime, entries, receiver);
}

bool InstallBuildingChoices(QVector<InstallFilterChoice> *choices, QString *error)
{
    // Cleared first, so a failed query leaves an empty list.
    choices->clear();
    QSqlQuery q(dm().conn());
    if (!ExecBound(q, QStringLiteral("SELECT DISTINCT R.Building, B.building_name FROM RoomInfo R LEFT JOIN Building B "
                                     "ON B.building_id = R.Building ORDER BY R.Building"))) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const int number = q.value(0).toInt();
        // A missing or blank building name falls back to the building number.
        const QString name = q.value(1).toString().trimmed();
        choices->append({number, name.isEmpty() ? QString::number(number) : name});
    }
    return true;
}

bool InstallFloorChoices(int building, QVector<InstallFilterChoice> *choices, QString *error)
{
    constexpr int GroundFloor = 127;
    choices->clear();
    QSqlQuery q(dm().conn());
    // A negative building lists the floors of every building.
    const bool one = building >= 0;
    if (!ExecBound(q,
                   QStringLiteral("SELECT DISTINCT Floor FROM RoomInfo") +
                       (one ? QStringLiteral(" WHERE Building = ?") : QString()) + QStringLiteral(" ORDER BY Floor"),
                   one ? QVariantList{building} : QVariantList{})) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const int floor = q.value(0).toInt();
        // Floor 127 is listed as "G"; every other floor by its number.
        choices->append({floor, floor == GroundFloor ? QStringLiteral("G") : QString::number(floor)});
    }
    return true;
}
