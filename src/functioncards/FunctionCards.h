#pragma once

#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"
#include "network/CardCommands.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <optional>

// The hotel's function cards (time, check-out, data, master, district,
// building, floor, long-open, emergency and lost cards) and the
// authorisation card: what the function-card dialog decides, without the
// dialog. The dialog, lockdeskctl or a test fills a TFunctionCardRequest and
// calls IssueFunctionCard; questions and messages go through the prompt
// service, device commands through the card-command seam.

// The card kinds, in the order of the dialog's pages.
enum class TFunctionCardKind {
    Time = 0,
    CheckOut = 1,
    Data = 2,
    Master = 3,
    District = 4,
    Building = 5,
    Floor = 6,
    LongOpen = 7,
    Emergency = 8,
    Lost = 9,
};
inline constexpr int FunctionCardKinds = 10;

// What each kind is: its page, the permission column that governs it, the
// main window's action, the type code it is recorded with and its name on
// the command line.
struct TFunctionCardKindInfo
{
    TFunctionCardKind Kind;
    const char *PermissionColumn;  // column of table groups
    const char *Action;            // action of the main window
    int TypeCode;
    const char *Name;  // lockdeskctl issue NAME
};
const TFunctionCardKindInfo &FunctionCardKindInfo(TFunctionCardKind kind);
std::optional<TFunctionCardKind> FunctionCardKindOfName(const QString &name);
std::optional<TFunctionCardKind> FunctionCardKindOfPage(int page);

// Kinds with a district, building or floor scope and a daily window.
constexpr bool HasDailyWindow(TFunctionCardKind k)
{
    return k == TFunctionCardKind::District || k == TFunctionCardKind::Building || k == TFunctionCardKind::Floor;
}
// Kinds that carry the common-door bitmask (with DataExtension = 1).
constexpr bool CarriesCommonDoors(TFunctionCardKind k)
{
    return k >= TFunctionCardKind::Master && k <= TFunctionCardKind::Emergency;
}

// Up to four districts, buildings or floors a card carries.
inline constexpr int ScopeSlots = 4;
inline constexpr int FirstDistrict = 1;
inline constexpr int LastDistrict = 250;
// Columns of the issue record that hold typed texts.
inline constexpr int HolderWidth = 20;
// A time card may set a clock at most this far ahead.
inline constexpr int TimeCardMaxMinutesAhead = 60;
// Default time of a new time card: now plus this.
inline constexpr int TimeCardDefaultMinutesAhead = 5;

// How a lost card names the card(s) it terminates.
enum class TLossReportBy { CardType = 0, CardNumber = 1 };
// FlagBit[0] of a lost card that terminates one card by its number.
inline constexpr int LostByNumberMarker = 16;
// Room[4] of such a lost card: the void choice.
inline constexpr int LostVoided = 0;
inline constexpr int LostNotVoided = 1;

// The dialog's input for one card.
struct TFunctionCardRequest
{
    TFunctionCardKind Kind = TFunctionCardKind::Master;
    QString Holder;
    QDateTime Start;  // as entered; the tolerance is applied here (time card: the time to set)
    QDateTime End;
    bool ApplyLossReport = false;  // "apply loss report" ticked
    // District card: the district numbers (0 = none).
    QList<int> Districts;
    // Building card: building IDs (0 = none).
    QList<int> Buildings;
    // Floor card: one building ID and its floors (127 = ground floor).
    int FloorBuilding = 0;
    QList<int> Floors;
    // Daily window, passage and deadbolt override of district, building and floor cards.
    QTime WindowStart = QTime(0, 0);
    QTime WindowEnd = QTime(23, 59, 59);
    bool Passage = false;
    bool Deadbolt = false;
    // Common doors of master .. emergency cards: the default doors of the
    // settings, or the doors chosen.
    bool AutoCommonDoors = true;
    TCommonDoorMask CommonDoors{};
    // Lift ranges of the "Lift..." dialog.
    TLiftEntries Lift{};
    // Lost card.
    TLossReportBy LossBy = TLossReportBy::CardType;
    QString LostCardNumber;    // by number: eight hex digits
    int LostTypePosition = 0;  // by type: position in LossTypeTitles()
    int VoidChoice = LostVoided;
};

// What one issue did.
struct TFunctionCardResult
{
    // KW_Done when the card was written and recorded; an encoder status, or
    // a FunctionCardStop value, otherwise.
    int Status = 0;
    TLock_Make Card;  // the image as recorded (FlagBit[0] = the type code)
    QString Rom;
    QString Explain;
    QString Holder;
    // The commands handed to the networked locks, in the order handed.
    QVector<THandedCardCommand> Commands;
};

// Why an issue stopped before the encoder had the last word.
namespace FunctionCardStop {
inline constexpr int NoPermission = -200;  // the operator's group may not issue this kind
inline constexpr int InvalidInput = -201;  // a holder, date, number or scope was refused
inline constexpr int Declined = -202;      // the operator answered Cancel
inline constexpr int CardInForce = -203;   // the card on the encoder is still recorded in force
inline constexpr int NotRecorded = -204;   // the database refused; the card was not written
inline constexpr int UnknownBuilding = -205;
}  // namespace FunctionCardStop

// The validity written on the card: the entered times widened by
// TimeTolerance minutes on both sides.
TValidity FunctionCardValidity(const QDateTime &start, const QDateTime &end);

// True when the operator's permission group may issue this kind (its column,
// or the supervisor group). A missing group row or a database error is false.
bool MayIssueFunctionCard(TFunctionCardKind kind, QString *error = nullptr);
// The same for the authorisation card (SysPasCard).
bool MayReadAuthorisationCard(QString *error = nullptr);

// The card image of a request, before the encoder fills in the serial:
// validity, override, kind fields, common doors. Checks nothing.
TLock_Make FunctionCardImage(const TFunctionCardRequest &request);
// The Explain text the card is recorded with.
QString FunctionCardExplain(const TFunctionCardRequest &request, int reportedType = 0);
// Type code a lost card by type carries for a position of the type list
// (0 when the position is outside the list).
int LostTypeCode(int position);
// The four bytes of a lost card's number as Room[0..3] carries them, or
// nothing when the text is not exactly eight hex digits.
std::optional<std::array<int16_t, 4>> LostCardNumberWords(const QString &number);

// Checks a request as the dialog's confirm does before the card is touched;
// every refusal is shown. Returns 0 when it may go on, else a FunctionCardStop.
int CheckFunctionCardRequest(const TFunctionCardRequest &request);

// The "make card" button: checks the request, reads (and with
// EncodeDirectly = 1 prepares) the card on the encoder, records the card with
// a card-journal intent, writes it, writes its lift data, and hands the
// networked locks their commands through the seam (receiver gets the
// progress messages). A card is never written without a record in force;
// when the write fails the records are taken back once the card is known to
// be blank.
TFunctionCardResult IssueFunctionCard(const TFunctionCardRequest &request, QObject *receiver = nullptr);

// Lists of the dialog.
// Floor names: the distinct floors of the rooms in ascending order, 127 as
// "G"; only "0" when there are no rooms.
QStringList FunctionCardFloorNames();
// The floor number of a floor name ("G" = 127); 0 for text that is no floor.
int FloorCodeOfName(const QString &name);
// Buildings as (building_id, building_name) in building_id order.
QVector<QPair<int, QString>> FunctionCardBuildings();
// Staff names for the holder lists.
QStringList HolderNames();
// The loss-by-type list: the card type titles in ID order but the last,
// as (type code, title).
QVector<QPair<int, QString>> LossTypeTitles();
// True when at least one room has an offline lock (lock type 0): only then
// do the loss-report and passage boxes mean anything.
bool HasOfflineLocks();

// The networked common-door locks of a mask (doors with lock type 1), for
// command 1049.
TTCPIPLockInfos CommonDoorLocksOfMask(const TCommonDoorMask &mask, const QString &cardNumber);

// The authorisation card.
struct TAuthorisationResult
{
    int Status = 0;  // KW_Done when the code was taken; an encoder status or a FunctionCardStop otherwise
    QString HotelCode;
    int Sector = 0;
};
// Asks messages 57 and 58, reads the authorisation card on the encoder and
// writes its hotel code (SystemInfo/Pass) and card sector (Config/Sector)
// into the settings file, then tells message 59: the caller ends the program
// so that the next start uses the new code. A code that is not eight hex
// digits or a sector outside 0..15 changes nothing.
TAuthorisationResult ReadAuthorisationCard();
