/*
 * Issues the function cards, from time and check-out cards to master, area and lost cards, and
 * reads the authorisation card. KindTable gives each kind its name, permission column and type
 * code; IssueFunctionCard checks the request, reads and may prepare the card on the encoder,
 * refuses a card still in force, builds the image with FunctionCardImage, records and writes it
 * through WriteRecordedCard, and finally hands lock commands to networked locks. The database
 * readers near the end fill the dialog's lists. ReadAuthorisationCard stores the code and sector
 * it reads in the ini file and in LockSystemInfo.
 */
#include "functioncards/FunctionCards.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/MifareSectors.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCardMessages.h"
#include "functioncards/FunctionCardRecording.h"
#include "functioncards/FunctionCardSupport.h"
#include "masterdata/Buildings.h"
#include "network/LockLists.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

namespace {

// The table is indexed by int(kind), so its rows must stay in TFunctionCardKind's order;
// FunctionCardKindInfo reads it without a search and FunctionCardKindOfPage turns page numbers
// straight into kinds.
constexpr TFunctionCardKindInfo KindTable[FunctionCardKinds] = {
    {TFunctionCardKind::Time, "timecard", "A_MC_Time", CardType::Time, "time"},
    {TFunctionCardKind::CheckOut, "checkoutcard", "A_MC_GuestLeave", CardType::CheckOut, "checkout"},
    {TFunctionCardKind::Data, "datacard", "A_MC_Data", CardType::Data, "data"},
    {TFunctionCardKind::Master, "mastercard", "A_MC_Chief", CardType::Master, "master"},
    {TFunctionCardKind::District, "districtcard", "A_MC_District", CardType::District, "district"},
    {TFunctionCardKind::Building, "buildingcard", "A_MC_Buiding", CardType::Building, "building"},
    {TFunctionCardKind::Floor, "floorcard", "A_MC_Floor", CardType::Floor, "floor"},
    {TFunctionCardKind::LongOpen, "longopencard", "A_MC_LongOpen", CardType::LongOpen, "longopen"},
    {TFunctionCardKind::Emergency, "emergentcard", "A_MC_Emergent", CardType::Emergency, "emergency"},
    {TFunctionCardKind::Lost, "overridecard", "A_MC_Lost", CardType::Lost, "lost"},
};

// The authorisation card's permission column.
const QString AuthorisationColumn = QStringLiteral("syspascard");

// Operation of the card journal's rows written here.
const QString JournalOperation = QStringLiteral("functioncard");

// Words of the lift data block.
constexpr int LiftMasterWord = 1;  // words 1..4 of a master card: 0, 1, 1, 1
// Start words begin at 16 and end words at 21: five words (year to minute) each for most kinds,
// while a time card has no end and writes six start words, 16..21, its seconds landing where the
// end would begin.
constexpr int LiftStartWord = 16;
constexpr int LiftEndWord = 21;
constexpr int LiftDateWords = 5;  // year to minute
constexpr int LiftTimeCardWords = 6;
constexpr int LiftCardTypeWord = 26;
// Entry i takes three words from 32 + 3·i: building, first floor, last floor; entry 2, for
// example, fills words 38..40.
constexpr int LiftEntryWord = 32;
constexpr int LiftEntryWords = 3;

// Room words of a lost card by number.
constexpr int LostNumberWords = 4;
// The word right after the four card-number words holds the lost card's void choice.
constexpr int LostVoidWord = 4;

constexpr int ByteMax = 255;
// Sectors of the authorisation card's answer run 0..15.
constexpr int LastSector = 15;
constexpr int HotelCodeBytes = 4;
constexpr int SectorWord = 4;
constexpr int CommonDoorCount = 32;
constexpr int TcpLock = 1;
constexpr int OfflineLock = 0;

void showError(const QString &text)
{
    Prompt::instance().error(msg(MsgCaption), text);
}

// The supervisor group may always, without a database read. For any other group the row is read
// and the lowercased column looked up, a missing column meaning no; a failed read returns false
// with the error, so an empty error after false means a plain refusal.
bool groupMay(const QString &column, QString *error)
{
    if (error)
        error->clear();
    if (LockSystemInfo.GroupID == Permissions::SupervisorGroupID)
        return true;
    Permissions::TGroupRow row;
    if (!Permissions::ReadGroupRow(db(), LockSystemInfo.GroupID, &row, error))
        return false;
    return row.value(column.toLower(), false);
}

int16_t encode(TFunctionCardKind kind, TLock_Make &m)
{
    // Each kind has its own encoder call; a value outside the enumeration falls through to
    // KW_WrongCardKind.
    switch (kind) {
    case TFunctionCardKind::Time:
        return Encoder::MakeTimeCard(m);
    case TFunctionCardKind::CheckOut:
        return Encoder::MakeGuestLeaveCard(m);
    case TFunctionCardKind::Data:
        return Encoder::MakeDataCard(m);
    case TFunctionCardKind::Master:
        return Encoder::MakeChiefCard(m);
    case TFunctionCardKind::District:
        return Encoder::MakeCleanDistrictCard(m);
    case TFunctionCardKind::Building:
        return Encoder::MakeBuildingCard(m);
    case TFunctionCardKind::Floor:
        return Encoder::MakeFloorCard(m);
    case TFunctionCardKind::LongOpen:
        return Encoder::MakeLongOpenCard(m);
    case TFunctionCardKind::Emergency:
        return Encoder::MakeEmergentCard(m);
    case TFunctionCardKind::Lost:
        return Encoder::MakeLostCard(m);
    }
    return KW_WrongCardKind;
}

// Master, long-open and emergency cards open every door, deadbolted ones too.
bool opensEveryRoom(TFunctionCardKind k)
{
    return OpensEveryRoom(FunctionCardKindInfo(k).TypeCode);
}

// The default common doors go out to networked common doors by themselves
// only for the kinds whose page offers "Auto common doors".
bool offersAutoCommonDoors(TFunctionCardKind k)
{
    // Relies on KindTable's order: Master, District, Building, Floor and LongOpen, the kinds
    // between the two bounds.
    return k >= TFunctionCardKind::Master && k <= TFunctionCardKind::LongOpen;
}

QList<int> firstSlots(const QList<int> &values)
{
    // Only the first ScopeSlots entries of a scope list count; every scope check and image uses
    // this cut.
    return values.mid(0, ScopeSlots);
}

QString joinedNonZero(const QList<int> &values, bool floorNames)
{
    // Zero marks an empty slot and is skipped: districts {3, 0, 7} give "3,7", a floor list
    // holding GroundFloorCode shows it as "G", and a list of zeros gives "0".
    QStringList parts;
    for (int v : firstSlots(values))
        if (v != 0)
            parts << (floorNames && v == GroundFloorCode ? QStringLiteral("G") : QString::number(v));
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QLatin1Char(','));
}

bool buildingExists(int id, QString *error)
{
    // error must not be null. It is cleared when the query ran, so false with an empty error means
    // the building is unknown and false with text means the database failed; callers pick their
    // message by that.
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select count(*) from building where building_id = ?"), {id}) || !q.next()) {
        *error = dbFailure(QStringLiteral("Building"), q);
        return false;
    }
    error->clear();
    return q.value(0).toInt() > 0;
}

// The lift data written beside a function card's lock data.
Encoder::TM1Block liftBlock(const TFunctionCardRequest &r, const TLock_Make &card, int type)
{
    Encoder::TM1Block b{};
    // A time card copies six start words and no end; every other kind copies five words of start
    // and five of end.
    if (r.Kind == TFunctionCardKind::Time) {
        for (int i = 0; i < LiftTimeCardWords; ++i)
            b[size_t(LiftStartWord + i)] = card.StartTime[size_t(i)];
    } else {
        for (int i = 0; i < LiftDateWords; ++i) {
            b[size_t(LiftStartWord + i)] = card.StartTime[size_t(i)];
            b[size_t(LiftEndWord + i)] = card.EndTime[size_t(i)];
        }
    }
    // The type word takes the code the caller passes, the kind's own type code.
    b[LiftCardTypeWord] = int16_t(type);
    if (r.Kind == TFunctionCardKind::Master) {
        b[LiftMasterWord] = 0;
        b[LiftMasterWord + 1] = 1;
        b[LiftMasterWord + 2] = 1;
        b[LiftMasterWord + 3] = 1;
    }
    // Lift entries are written for every kind but the time card, taken slot by slot from the
    // request.
    if (r.Kind != TFunctionCardKind::Time) {
        for (int i = 0; i < LiftEntries; ++i) {
            const size_t at = size_t(LiftEntryWord + i * LiftEntryWords);
            b[at] = int16_t(r.Lift[size_t(i)].BuildingID);
            b[at + 1] = int16_t(r.Lift[size_t(i)].FirstFloor);
            b[at + 2] = int16_t(r.Lift[size_t(i)].LastFloor);
        }
    }
    return b;
}

// Hands a command on and keeps what was handed.
void hand(TFunctionCardResult &result, int command, const TTCPIPLockInfos &entries, QObject *receiver)
{
    // Nothing is sent or kept without networked locks or with no entries, so result.Commands lists
    // only commands that actually went out, in sending order.
    if (LockSystemInfo.NetWorkLock != 1 || entries.isEmpty())
        return;
    SendCardCommand(command, entries, receiver);
    THandedCardCommand handed;
    handed.Command = command;
    handed.Entries = entries;
    handed.Receiver = receiver;
    result.Commands.append(handed);
}

// The networked locks in the card's scope.
TTCPIPLockInfos scopeLocks(const TFunctionCardRequest &r, const QString &cardNumber)
{
    // Kinds that open every room reach all TCP locks; district, building and floor cards reach
    // only the locks of their first ScopeSlots values; other kinds reach none.
    switch (r.Kind) {
    case TFunctionCardKind::Master:
    case TFunctionCardKind::LongOpen:
    case TFunctionCardKind::Emergency:
        return AllTCPLocks(cardNumber);
    case TFunctionCardKind::District:
        return LocksOfDistricts(firstSlots(r.Districts), cardNumber);
    case TFunctionCardKind::Building:
        return LocksOfBuildings(firstSlots(r.Buildings), cardNumber);
    case TFunctionCardKind::Floor:
        return LocksOfFloors(r.FloorBuilding, firstSlots(r.Floors), cardNumber);
    default:
        return {};
    }
}

// The card a loss report by number names, as its records in force give it.
struct TReportedCard
{
    QString Rom;
    int Type = 0;  // 0: no record in force
    QString Building;
    QString Explain;
    QList<int> Rooms;
};

TReportedCard reportedCard(const QString &rom)
{
    TReportedCard c;
    c.Rom = rom;
    // Without guest information the card has no record in force: Type stays 0 and
    // IssueFunctionCard leaves the reported card alone.
    if (const std::unique_ptr<TGuestInfo> g = LoadGuestInfo(rom)) {
        c.Type = g->FCardType;
        c.Building = QString::number(g->FBuilding);
        c.Explain = g->FExplain;
        c.Rooms = InForceRoomsOfCard(rom);
    }
    return c;
}

// A reported card loses its records once the lost card is written: a guest
// card is released like a check-out (its stays close, its rooms are free).
bool cancelReported(const TReportedCard &c)
{
    // A guest card is released as at check-out. Any other type has its records cancelled inside a
    // transaction that is committed only when the cancel worked; a transaction that failed to open
    // or a failed cancel returns false uncommitted.
    if (c.Type == CardType::Guest)
        return ReleaseAndCancelCard(c.Rom);
    CardRecordTransaction t;
    if (!t.ok() || !CancelCardRecords(c.Rom))
        return false;
    return t.commit();
}

}  // namespace

const TFunctionCardKindInfo &FunctionCardKindInfo(TFunctionCardKind kind)
{
    // No range check: kind must be one of the enumerators.
    return KindTable[int(kind)];
}

std::optional<TFunctionCardKind> FunctionCardKindOfName(const QString &name)
{
    // Matching ignores case, so "MasterCard" finds the master card; the first matching row wins.
    for (const TFunctionCardKindInfo &k : KindTable)
        if (name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            return k.Kind;
    return std::nullopt;
}

std::optional<TFunctionCardKind> FunctionCardKindOfPage(int page)
{
    // Pages map one to one onto kinds in enumeration order; anything outside
    // 0..FunctionCardKinds-1 gives no kind.
    if (page < 0 || page >= FunctionCardKinds)
        return std::nullopt;
    return TFunctionCardKind(page);
}

TValidity FunctionCardValidity(const QDateTime &start, const QDateTime &end)
{
    return CardValidity(start, end, LockSystemInfo.TimeTolerance);
}

bool MayIssueFunctionCard(TFunctionCardKind kind, QString *error)
{
    return groupMay(QLatin1String(FunctionCardKindInfo(kind).PermissionColumn), error);
}

bool MayReadAuthorisationCard(QString *error)
{
    return groupMay(AuthorisationColumn, error);
}

int LostTypeCode(int position)
{
    // position indexes LossTypeTitles, which leaves out the last card type; an out-of-range
    // position gives 0, which CheckFunctionCardRequest treats as an invalid loss type.
    const QVector<QPair<int, QString>> types = LossTypeTitles();
    if (position < 0 || position >= types.size())
        return 0;
    return types.at(position).first;
}

std::optional<std::array<int16_t, 4>> LostCardNumberWords(const QString &number)
{
    // Exactly eight hex digits with nothing around them; callers trim first, and either case of
    // letters is accepted.
    static const QRegularExpression hex8(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!hex8.match(number).hasMatch())
        return std::nullopt;
    // Pairs are read left to right and stored from the last word down: "1A2B3C4D" gives words
    // {0x4D, 0x3C, 0x2B, 0x1A}.
    std::array<int16_t, 4> words{};
    // Typed b0 b1 b2 b3; the card carries them the other way round.
    for (int i = 0; i < LostNumberWords; ++i)
        words[size_t(LostNumberWords - 1 - i)] = int16_t(number.mid(i * 2, 2).toUInt(nullptr, 16));
    return words;
}

TLock_Make FunctionCardImage(const TFunctionCardRequest &r)
{
    TLock_Make m;
    // A request that applies a loss report sets the override pair the way OptionCardImage's
    // override option does.
    m.enOverride = r.ApplyLossReport ? 0 : 1;
    m.rOverride = r.ApplyLossReport ? 1 : 0;
    // A time card carries the moment entered, to the second, with no tolerance and no end; every
    // other kind gets start and end through FunctionCardValidity.
    if (r.Kind == TFunctionCardKind::Time) {
        const QDate d = r.Start.date();
        const QTime t = r.Start.time();
        m.StartTime = {int16_t(d.year()), int16_t(d.month()),  int16_t(d.day()),
                       int16_t(t.hour()), int16_t(t.minute()), int16_t(t.second())};
    } else {
        const TValidity v = FunctionCardValidity(r.Start, r.End);
        m.StartTime = ToEncoderDateTime(v.Start);
        m.EndTime = ToEncoderDateTime(v.End);
    }
    const QList<int> districts = firstSlots(r.Districts);
    const QList<int> buildings = firstSlots(r.Buildings);
    const QList<int> floors = firstSlots(r.Floors);
    switch (r.Kind) {
    case TFunctionCardKind::District:
        for (int i = 0; i < districts.size(); ++i)
            m.District[size_t(i)] = int16_t(districts.at(i));
        break;
    // Buildings of a building card go into the Floor array; a floor card puts its one building in
    // Building and its floors in Floor.
    case TFunctionCardKind::Building:
        for (int i = 0; i < buildings.size(); ++i)
            m.Floor[size_t(i)] = int16_t(buildings.at(i));
        break;
    case TFunctionCardKind::Floor:
        m.Building = int16_t(r.FloorBuilding);
        for (int i = 0; i < floors.size(); ++i)
            m.Floor[size_t(i)] = int16_t(floors.at(i));
        break;
    default:
        break;
    }
    // Kinds with a daily window get the window hours and minutes plus the passage and deadbolt
    // options; kinds that open every room always get deadbolt override; the rest get neither.
    if (HasDailyWindow(r.Kind)) {
        m.TimeWindow[0] = int16_t(r.WindowStart.hour());
        m.TimeWindow[1] = int16_t(r.WindowStart.minute());
        m.TimeWindow[2] = int16_t(r.WindowEnd.hour());
        m.TimeWindow[3] = int16_t(r.WindowEnd.minute());
        m.FlagBit[1] = int16_t((r.Passage ? CardFlag::Passage : 0) | (r.Deadbolt ? CardFlag::DeadboltOverride : 0));
        m.rPasswordmode = r.Passage ? 1 : 0;
        m.rDeadboltoverride = r.Deadbolt ? 1 : 0;
    } else if (opensEveryRoom(r.Kind)) {
        m.rDeadboltoverride = 1;
    }
    if (CarriesCommonDoors(r.Kind))
        PutCommonDoors(m, r.AutoCommonDoors, r.CommonDoors);
    if (r.Kind == TFunctionCardKind::Lost) {
        if (r.LossBy == TLossReportBy::CardNumber) {
            // By number, FlagBit[0] is the marker and Room[0..3] the reported number's words; a
            // number that does not parse leaves them zero, though CheckFunctionCardRequest refuses
            // such a number first.
            m.FlagBit[0] = LostByNumberMarker;
            if (const auto words = LostCardNumberWords(r.LostCardNumber))
                for (int i = 0; i < LostNumberWords; ++i)
                    m.Room[size_t(i)] = (*words)[size_t(i)];
            // Any void choice other than LostNotVoided is written as LostVoided.
            m.Room[LostVoidWord] = int16_t(r.VoidChoice == LostNotVoided ? LostNotVoided : LostVoided);
        } else {
            // By type, FlagBit[0] is the type the lost card acts against; IssueFunctionCard
            // records the lost card under its own kind's code separately.
            m.FlagBit[0] = int16_t(LostTypeCode(r.LostTypePosition));
        }
    } else {
        m.FlagBit[0] = int16_t(FunctionCardKindInfo(r.Kind).TypeCode);
    }
    return m;
}

QString FunctionCardExplain(const TFunctionCardRequest &r, int reportedType)
{
    switch (r.Kind) {
    case TFunctionCardKind::District:
        return joinedNonZero(r.Districts, false);
    case TFunctionCardKind::Building:
        return joinedNonZero(r.Buildings, false);
    case TFunctionCardKind::Floor:
        return joinedNonZero(r.Floors, true);
    case TFunctionCardKind::Lost:
        // A lost card reported against a backup card carries FailSafeCardFlag as its explain text;
        // other lost cards carry none.
        return reportedType == CardType::Backup ? FailSafeCardFlag : QString();
    default:
        return {};
    }
}

int CheckFunctionCardRequest(const TFunctionCardRequest &r)
{
    // Returns 0 when the request may be written, else a FunctionCardStop value after its message
    // was shown. Checks run in order: permission, holder, validity, window, then each kind's
    // scope.
    QString error;
    if (!MayIssueFunctionCard(r.Kind, &error)) {
        Prompt::instance().warn(msg(MsgCaption), error.isEmpty()
                                                     ? msg(MsgNoFunctionCardPermission)
                                                     : msg(MsgNoFunctionCardPermission) + QLatin1Char(' ') + error);
        return FunctionCardStop::NoPermission;
    }
    const QString holder = r.Holder.trimmed();
    // A check-out card is the one kind that may have no holder.
    if (holder.isEmpty() && r.Kind != TFunctionCardKind::CheckOut) {
        info(msg(MsgHolderEmpty));
        return FunctionCardStop::InvalidInput;
    }
    // The trimmed holder is measured against HolderWidth.
    if (holder.size() > HolderWidth) {
        info(TxLanguage::FormatMessage(msg(MsgHolderTooLong), QString::number(HolderWidth)));
        return FunctionCardStop::InvalidInput;
    }
    if (r.Kind == TFunctionCardKind::Time) {
        // A clock set back is accepted; one set far ahead would lock guests out.
        if (!r.Start.isValid() || r.Start > Clock::now().addSecs(qint64(TimeCardMaxMinutesAhead) * 60)) {
            info(msg(MsgTimeTooFarAhead));
            return FunctionCardStop::InvalidInput;
        }
        // A time card needs no end, window or scope, so its checks end here.
        return 0;
    }
    if (!r.Start.isValid() || !r.End.isValid() || r.End <= r.Start) {
        info(msg(MsgValidityEndNotAfterStart));
        return FunctionCardStop::InvalidInput;
    }
    // An invalid daily window reuses the validity message.
    if (HasDailyWindow(r.Kind) && (!r.WindowStart.isValid() || !r.WindowEnd.isValid())) {
        info(msg(MsgValidityEndNotAfterStart));
        return FunctionCardStop::InvalidInput;
    }
    switch (r.Kind) {
    case TFunctionCardKind::District:
        // Zero is an empty slot; any other district must lie in FirstDistrict..LastDistrict.
        for (int d : firstSlots(r.Districts))
            if (d != 0 && (d < FirstDistrict || d > LastDistrict)) {
                info(msg(MsgDistrictOutOfRange));
                return FunctionCardStop::InvalidInput;
            }
        break;
    case TFunctionCardKind::Building:
        // A card for no building would open nothing: it is not written.
        if (firstSlots(r.Buildings).count(0) == firstSlots(r.Buildings).size()) {
            info(msg(MsgNoBuildingChosen));
            return FunctionCardStop::UnknownBuilding;
        }
        // Each nonzero building is looked up; the first unknown one, or a failed query, stops the
        // check.
        for (int b : firstSlots(r.Buildings)) {
            if (b == 0)
                continue;
            if (!buildingExists(b, &error)) {
                if (!error.isEmpty())
                    showError(error);
                else
                    info(msg(MsgUnknownBuilding));
                return FunctionCardStop::UnknownBuilding;
            }
        }
        break;
    case TFunctionCardKind::Floor:
        if (!buildingExists(r.FloorBuilding, &error)) {
            if (!error.isEmpty())
                showError(error);
            else
                info(msg(MsgUnknownBuilding));
            return FunctionCardStop::UnknownBuilding;
        }
        // Each floor must fit the card's byte, 0..255.
        for (int f : firstSlots(r.Floors))
            if (f < 0 || f > ByteMax) {
                info(msg(MsgFloorOutOfRange));
                return FunctionCardStop::InvalidInput;
            }
        break;
    case TFunctionCardKind::Lost:
        if (r.LossBy == TLossReportBy::CardNumber) {
            // The number is trimmed here as well, so the check agrees with IssueFunctionCard,
            // which trims and uppercases before calling.
            if (!LostCardNumberWords(r.LostCardNumber.trimmed())) {
                info(msg(MsgLostCardNumberInvalid));
                return FunctionCardStop::InvalidInput;
            }
        } else if (LostTypeCode(r.LostTypePosition) == 0) {
            info(msg(MsgLossTypeInvalid));
            return FunctionCardStop::InvalidInput;
        }
        break;
    default:
        break;
    }
    return 0;
}

TFunctionCardResult IssueFunctionCard(const TFunctionCardRequest &request, QObject *receiver)
{
    // A normalised copy: the check, the image and the lost-card lookup all see the same holder and
    // number.
    TFunctionCardRequest r = request;
    r.Holder = r.Holder.trimmed();
    r.LostCardNumber = r.LostCardNumber.trimmed().toUpper();
    // "By card type" never looks at the number box: a number left there from
    // an earlier report must not cancel that card again.
    if (r.Kind == TFunctionCardKind::Lost && r.LossBy == TLossReportBy::CardType)
        r.LostCardNumber.clear();

    TFunctionCardResult result;
    result.Holder = r.Holder;
    // A nonzero check result was already shown and becomes the status.
    if ((result.Status = CheckFunctionCardRequest(r)) != 0)
        return result;

    const TFunctionCardKindInfo &kind = FunctionCardKindInfo(r.Kind);
    const bool networked = LockSystemInfo.NetWorkLock == 1;
    const bool lost = r.Kind == TFunctionCardKind::Lost;

    TLock_Make card;
    // The first read gives the card's ROM for the common-door lookup and lets the encoder see a
    // card before preparing.
    int16_t read = Encoder::ReadCard(card);
    if (read != KW_Done) {
        Language().MakeCardMsgBox(read);
        result.Status = read;
        return result;
    }

    // The default common doors that go to networked common doors once this
    // card is written (command 1049).
    TTCPIPLockInfos commonDoorLocks;
    // With EncodeDirectly the card on the encoder is cleared first, its
    // records cancelled and the networked locks told to forget it; a
    // networked loss report writes the lost card as it is.
    if (LockSystemInfo.EncodeDirectly == 1 && !(networked && lost)) {
        const int prepared = PrepareCardOnEncoder();
        if (prepared != PrepareResult::MayWrite) {
            // PrepareResult values map to stops: Declined to FunctionCardStop::Declined,
            // RecordsFailed to FunctionCardStop::NotRecorded, anything else other than MayWrite
            // passes through as the status.
            result.Status = prepared == PrepareResult::Declined        ? FunctionCardStop::Declined
                            : prepared == PrepareResult::RecordsFailed ? FunctionCardStop::NotRecorded
                                                                       : prepared;
            return result;
        }
        // Default doors are looked up only where the installation carries common doors, the
        // operator left auto doors on, and the kind's page offers them.
        if (LockSystemInfo.DataExtension == 1 && r.AutoCommonDoors && offersAutoCommonDoors(r.Kind))
            commonDoorLocks = CommonDoorLocksOfMask(ReadDefaultCommonDoors(), CardNumberText(RomText(card)));
        // The command thread runs commands in order: the old card leaves the
        // locks before the new one arrives.
        hand(result, LockControlMessage::DeleteUser, PreparedCardLocks(), receiver);
        // Read again after preparing: this reading is what the image takes its Rom from and what
        // WriteRecordedCard compares against to tell a blank card.
        read = Encoder::ReadCard(card);
        if (read != KW_Done) {
            Language().MakeCardMsgBox(read);
            result.Status = read;
            return result;
        }
    }

    const QString rom = RomText(card);
    // A card still recorded in force is checked out (or prepared) first: two
    // records in force for one card would name two different cards.
    if (const int type = GetCardTypeOfCard(rom); type != 0) {
        info(msg(MsgCardInForceAs) + cardTypeTitle(type) + msg(MsgCancelItFirst));
        result.Status = FunctionCardStop::CardInForce;
        return result;
    }

    TReportedCard reported;
    int reportedType = 0;
    if (lost) {
        if (r.LossBy == TLossReportBy::CardNumber) {
            // The uppercased number is used as the ROM to look up; Type 0 means nothing in force
            // to cancel.
            reported = reportedCard(r.LostCardNumber);
            reportedType = reported.Type;
        } else {
            // By type, only the chosen type is kept, for the explain text.
            reportedType = LostTypeCode(r.LostTypePosition);
        }
    }

    TLock_Make image = FunctionCardImage(r);
    // The image takes the serial of the card read.
    image.Rom = card.Rom;
    TLock_Make recorded = image;
    // recorded differs from image only in FlagBit[0]: records and journal carry the kind's type
    // code, while a lost card's image carries its marker or target type.
    recorded.FlagBit[0] = int16_t(kind.TypeCode);
    const QString explain = FunctionCardExplain(r, reportedType);

    // The card is recorded before it exists: a master or area key that could
    // be written but not recorded would open doors nobody can cancel. Only a
    // card known to be blank loses its record; one that may still open doors
    // keeps it, so that it can be found and cancelled.
    const int written = WriteRecordedCard(
        recorded, r.Holder, explain, 0, JournalOperation, card, image,
        [&] {
            // After the card, the lift block goes out for every kind but lost, check-out and data
            // cards; a time card's block only where the system drives lifts, every other kind's
            // regardless of that setting.
            int16_t status = encode(r.Kind, image);
            if (status == KW_Done && !lost && r.Kind != TFunctionCardKind::CheckOut &&
                r.Kind != TFunctionCardKind::Data && (r.Kind != TFunctionCardKind::Time || LockSystemInfo.Lift == 1)) {
                Encoder::TM1Block lift = liftBlock(r, image, kind.TypeCode);
                status = WriteM1CommonData(lift);
            }
            return status;
        },
        QStringLiteral("Function card"));
    // WriteRecordedCard has already shown any failure.
    if (written != KW_Done) {
        result.Status = written;
        return result;
    }

    result.Status = KW_Done;
    result.Card = recorded;
    result.Rom = rom;
    result.Explain = explain;

    const QString cardNumber = CardNumberText(rom);
    const TValidity validity{FromEncoderDateTime(recorded.StartTime), FromEncoderDateTime(recorded.EndTime)};
    bool loaded = false;
    switch (r.Kind) {
    case TFunctionCardKind::Time:
        // When networked, a time card sends AdjustDateTime to all TCP locks; otherwise hand gets
        // an empty list and sends nothing.
        hand(result, LockControlMessage::AdjustDateTime, networked ? AllTCPLocks(cardNumber) : TTCPIPLockInfos(),
             receiver);
        break;
    case TFunctionCardKind::CheckOut:
    case TFunctionCardKind::Data:
        break;
    case TFunctionCardKind::Lost:
        // The reported card no longer opens anything: its records are
        // cancelled (a guest card's rooms freed) with or without networked
        // locks, and the networked ones, looked up while its records are
        // still in force, forget it.
        if (!reported.Rom.isEmpty() && reported.Type != 0) {
            // The locks are looked up before cancelling, while the reported card's records are
            // still in force.
            const TTCPIPLockInfos locks =
                networked ? NetworkLocksForCard(reported.Rom, reported.Building, reported.Explain) : TTCPIPLockInfos();
            // When the cancel fails, no DeleteUser command goes out and the record error is shown
            // instead.
            if (cancelReported(reported)) {
                hand(result, LockControlMessage::DeleteUser, locks, receiver);
                TRoomStateChange change;
                // At most TRoomStateChange::Slots of the freed rooms go into the refresh message.
                for (int i = 0; i < reported.Rooms.size() && i < TRoomStateChange::Slots; ++i)
                    change.Rooms[size_t(i)] = reported.Rooms.at(i);
                if (!reported.Rooms.isEmpty())
                    PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
            } else {
                showError(msg(MsgCardNotRecorded) + QLatin1Char(' ') + LastCardRecordError());
            }
            loaded = !locks.isEmpty();
        }
        break;
    default: {
        TTCPIPLockInfos locks = networked ? scopeLocks(r, cardNumber) : TTCPIPLockInfos();
        // Each scope lock gets the card number, validity and type; every-room kinds always set the
        // deadbolt id, other kinds follow the deadbolt option.
        for (TNetworkLockInfo &e : locks) {
            e.CardNumber = cardNumber;
            e.BegDateTime = validity.Start;
            e.EndDateTime = validity.End;
            e.DeadboltId = opensEveryRoom(r.Kind) ? 1 : (r.Deadbolt ? 1 : 0);
            e.UserCardType = kind.TypeCode;
        }
        // Common-door entries already hold the card number from CommonDoorLocksOfMask and get only
        // validity and type here.
        for (TNetworkLockInfo &e : commonDoorLocks) {
            e.BegDateTime = validity.Start;
            e.EndDateTime = validity.End;
            e.UserCardType = kind.TypeCode;
        }
        // Added after any DeleteUser handed during preparation, so the locks drop the old card
        // before learning the new one.
        hand(result, LockControlMessage::AdderUser, locks, receiver);
        hand(result, LockControlMessage::AddCommonDoor, commonDoorLocks, receiver);
        loaded = !locks.isEmpty();
        break;
    }
    }
    // On the networked path the device thread's progress tells the rest.
    if (!loaded)
        Language().MakeCardMsgBox(KW_Done);
    return result;
}

QStringList FunctionCardFloorNames()
{
    QStringList names;
    QSqlQuery q(db());
    // A failed query, like a roominfo without floors, still yields the single name "0", so the
    // floor list is never empty.
    if (!ExecBound(q, QStringLiteral("select distinct floor from roominfo where floor is not null order by floor"))) {
        dbFailure(QStringLiteral("Floors"), q);
        return {QStringLiteral("0")};
    }
    while (q.next()) {
        const int f = q.value(0).toInt();
        // GroundFloorCode shows as "G"; FloorCodeOfName turns it back.
        names << (f == GroundFloorCode ? QStringLiteral("G") : QString::number(f));
    }
    if (names.isEmpty())
        names << QStringLiteral("0");
    return names;
}

int FloorCodeOfName(const QString &name)
{
    const QString t = name.trimmed();
    // "g" or "G" gives GroundFloorCode; text that is no number gives 0, so " 12 " gives 12 and "x"
    // gives 0.
    if (t.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0)
        return GroundFloorCode;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n : 0;
}

QVector<QPair<int, QString>> FunctionCardBuildings()
{
    QVector<QPair<int, QString>> out;
    QVector<TBuildingRow> rows;
    QString error;
    // A failed read is logged and gives an empty list.
    if (!ReadBuildings(db(), &rows, &error)) {
        DebugLog().SaveError(QStringLiteral("Buildings: ") + error);
        return out;
    }
    for (const TBuildingRow &b : rows)
        out.append({b.building_id, b.building_name});
    return out;
}

QStringList HolderNames()
{
    QStringList names;
    QSqlQuery q(db());
    // Distinct staff names, sorted; a failed query is logged and gives an empty list.
    if (!ExecBound(
            q, QStringLiteral(
                   "select distinct staffername from staffer where staffername is not null order by staffername"))) {
        dbFailure(QStringLiteral("Staff"), q);
        return names;
    }
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QVector<QPair<int, QString>> LossTypeTitles()
{
    QVector<QPair<int, QString>> out;
    QSqlQuery q(db());
    // Ordered by ID, so the type dropped below is the one with the highest ID.
    if (!ExecBound(q, QStringLiteral("select ID, c_title from cardtype order by ID"))) {
        dbFailure(QStringLiteral("Card types"), q);
        return out;
    }
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    // The last type (the check-out card) cannot be reported lost.
    if (!out.isEmpty())
        out.removeLast();
    return out;
}

bool HasOfflineLocks()
{
    QSqlQuery q(db());
    // A failed query is logged and answered as no offline locks.
    if (!ExecBound(q, QStringLiteral("select count(*) from roominfo where locktype = ?"), {OfflineLock}) || !q.next()) {
        dbFailure(QStringLiteral("Rooms"), q);
        return false;
    }
    return q.value(0).toInt() > 0;
}

TTCPIPLockInfos CommonDoorLocksOfMask(const TCommonDoorMask &mask, const QString &cardNumber)
{
    TTCPIPLockInfos out;
    QStringList marks;
    // The first bound value fills locktype = ?, then one placeholder per chosen door: doors 2 and
    // 5 give "ID in (?,?)" bound to {TcpLock, 2, 5}.
    QVariantList values{TcpLock};
    for (int n = 1; n <= CommonDoorCount; ++n)
        if (CommonDoorChosen(mask, n)) {
            marks << QStringLiteral("?");
            values << n;
        }
    // With no door chosen no query is run and no lock is returned.
    if (marks.isEmpty())
        return out;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select * from commondoor where (locktype = ?) and (ID in (%1)) order by ID")
                       .arg(marks.join(QLatin1Char(','))),
                   values)) {
        dbFailure(QStringLiteral("Common doors"), q);
        return out;
    }
    while (q.next()) {
        TNetworkLockInfo e;
        e.IpAdder = q.value(QStringLiteral("ipaddress")).toString();
        e.Room = q.value(QStringLiteral("id")).toInt();
        e.Mac = q.value(QStringLiteral("mac")).toString();
        e.DeviceType = q.value(QStringLiteral("locktype")).toInt();
        e.SubnetMask = q.value(QStringLiteral("SubnetMask")).toString();
        e.Gateway = q.value(QStringLiteral("Gateway")).toString();
        // Each entry gets the user card type and door constants and the card number;
        // IssueFunctionCard adds validity and type later.
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        e.CardNumber = cardNumber;
        out << e;
    }
    return out;
}

TAuthorisationResult ReadAuthorisationCard()
{
    TAuthorisationResult result;
    QString error;
    // Reading needs the group's authorisation permission, refused with the same message as a
    // function card.
    if (!MayReadAuthorisationCard(&error)) {
        Prompt::instance().warn(msg(MsgCaption), error.isEmpty()
                                                     ? msg(MsgNoFunctionCardPermission)
                                                     : msg(MsgNoFunctionCardPermission) + QLatin1Char(' ') + error);
        result.Status = FunctionCardStop::NoPermission;
        return result;
    }
    // Both confirmations must be accepted; cancelling either stops with FunctionCardStop::Declined
    // before the encoder is touched.
    if (!Prompt::instance().askOkCancel(msg(MsgCaption), msg(MsgReadAuthorisationCard), Prompt::Question) ||
        !Prompt::instance().askOkCancel(msg(MsgCaption), msg(MsgPlaceAuthorisationCard), Prompt::Information)) {
        result.Status = FunctionCardStop::Declined;
        return result;
    }
    std::array<int16_t, Keywright::SerialExWords> buffer{};
    const int16_t status = Encoder::ReadSystemPas(buffer);
    if (status != KW_Done) {
        Language().MakeCardMsgBox(status);
        result.Status = status;
        return result;
    }
    // Word 3 is the code's first byte. A word that is no byte, or a sector
    // outside the card's sixteen, would leave the station unable to read its
    // own cards: such a card changes nothing.
    QString code;
    bool valid = true;
    // Words 3 down to 0 give the code, two uppercase hex digits each: words {0x12, 0x34, 0x56,
    // 0x78} give "78563412". The mask only shapes the text; valid records whether every word
    // really was a byte.
    for (int i = HotelCodeBytes - 1; i >= 0; --i) {
        const int b = buffer[size_t(i)];
        valid = valid && b >= 0 && b <= ByteMax;
        code += QStringLiteral("%1").arg(b & ByteMax, 2, 16, QLatin1Char('0')).toUpper();
    }
    // The sector comes from word 4.
    const int sector = buffer[SectorWord];
    if (!valid || sector < 0 || sector > LastSector) {
        info(msg(MsgAuthorisationCardInvalid));
        result.Status = FunctionCardStop::InvalidInput;
        return result;
    }
    // Code and sector belong together: when the second cannot be written the
    // first gets its earlier value back.
    IniFile ini(ProgramPaths::iniFile(), true);
    const QString sectorKey = QStringLiteral("Sector");
    // The earlier sector, or its absence, is kept so that a failed code write can restore it.
    const bool hadSector = ini.valueExists(IniSection::Config, sectorKey);
    const QString oldSector = ini.readString(IniSection::Config, sectorKey);
    bool written = ini.writeInteger(IniSection::Config, sectorKey, sector);
    // Sector first, then code; when the code fails the sector goes back to its old value, or is
    // removed when there was none.
    if (written && !ini.writeString(IniSection::SystemInfo, QStringLiteral("Pass"), code)) {
        error = ini.lastError();
        if (hadSector)
            ini.writeString(IniSection::Config, sectorKey, oldSector);
        else
            ini.deleteKey(IniSection::Config, sectorKey);
        written = false;
    } else if (!written) {
        error = ini.lastError();
    }
    if (!written) {
        showError(msg(MsgSettingsNotWritten) + QLatin1Char(' ') + error);
        result.Status = FunctionCardStop::NotRecorded;
        return result;
    }
    // The running program takes the new code only after both settings were written.
    LockSystemInfo.Pass = code;
    result.Status = KW_Done;
    result.HotelCode = code;
    result.Sector = sector;
    info(msg(MsgHotelCodeRead));
    return result;
}
