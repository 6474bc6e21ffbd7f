#pragma once

#include "cards/CardRecords.h"
#include "cards/Encoder.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

// Guest check-in: what the check-in dialog decides, without the dialog. The
// dialog (or lockdeskctl, or a test) fills a TCheckInRequest and calls
// MakeCheckInCard; questions and messages go through the prompt service.

// One row of the lift dialog: a building and the floors the lift may go to.
struct TLiftEntry
{
    int BuildingID = 0;
    int FirstFloor = 0;
    int LastFloor = 0;
};
inline constexpr int LiftEntries = 4;
using TLiftEntries = std::array<TLiftEntry, LiftEntries>;

// Building ID written for a lift row whose building name is not in the table.
inline constexpr int UnknownLiftBuilding = -15;

// Room slots of one card: 4 on an ordinary installation, 8 with RoomExtension.
int CheckInRoomSlots();

// The validity written on the card: the stay widened by TimeTolerance minutes
// on both sides.
struct TValidity
{
    QDateTime Start;
    QDateTime End;
};
TValidity CardValidity(const QDateTime &checkIn, const QDateTime &checkOut, int toleranceMinutes);

// The proposal of a new dialog: check-in now, DayCount days, check-out at LeaveTime.
struct TCheckInDefaults
{
    QDateTime CheckIn;
    int Days = 1;
    QDateTime CheckOut;
    bool Deadbolt = false;
};
TCheckInDefaults CheckInDefaults();
// Check-out date for a number of days (the time of day is kept).
QDateTime CheckOutForDays(const QDateTime &checkIn, const QTime &checkOutTime, int days);
// Whole days between the two dates (the times of day do not count).
int DaysBetween(const QDate &checkIn, const QDate &checkOut);

// A room as the check-in needs it.
struct TCheckInRoom
{
    int Room = 0;
    int Building = 0;
    int Floor = 0;
    int LockType = 0;
    QString IpAdder;
    QString Mac;
    bool networked() const { return LockType != 0 && !Mac.trimmed().isEmpty(); }
};
// False when the room is not in roominfo (or the database did not answer).
bool LookupCheckInRoom(int room, TCheckInRoom *out, QString *error = nullptr);
// True when the room has an open stay (further cards go to the same stay).
bool RoomHasOpenStay(int room);
// The guests staying in the room: one entry per in-force card row, in issue order.
std::vector<std::unique_ptr<TGuestInfo>> StayingGuests(int room);

// Lift data written beside the lock data when setting Lift is 1.
Encoder::TM1Block LiftDataBlock(const TCheckInRoom &firstRoom, const TValidity &validity, const TLiftEntries &lift);
// True when the block read from a card is a guest card's lift data.
bool IsGuestLiftBlock(const Encoder::TM1Block &block);
// The lift data with another end of the validity (the rest kept).
Encoder::TM1Block LiftBlockWithEnd(const Encoder::TM1Block &block, const QDateTime &end);
// The four entries back from a block read with M1ReadCommonData.
TLiftEntries LiftEntriesOfBlock(const Encoder::TM1Block &block);

// Building names for the lift dialog, and their IDs.
QStringList LiftBuildingNames();
int LiftBuildingID(const QString &name);

// The common-door bitmask as the card carries it: four bytes, door n in byte
// (n - 1) / 8, bit (n - 1) % 8.
using TCommonDoorMask = std::array<uint16_t, 4>;
// Eight hex digits (as MakeCardRecord.CommonDoors holds them) back to the bytes.
TCommonDoorMask CommonDoorMaskOfText(const QString &hex);

// The dialog's input.
struct TCheckInRequest
{
    TCardRooms Rooms{};      // the room boxes, 0 = empty
    bool MoreRooms = false;  // "More rooms" ticked: boxes 2.. count
    QDateTime CheckIn;       // as entered; the tolerance is added here
    QDateTime CheckOut;
    QString GuestName;
    QString GuestCode;  // identity number
    bool Override = false;
    bool Passage = false;
    bool Deadbolt = false;
    bool AutoCommonDoors = true;  // re-read the default doors at confirm
    TCommonDoorMask CommonDoors{};
    TLiftEntries Lift{};
    QByteArray Picture;  // JPEG, empty when none
    // Group and team cards: the records' Explain (empty: "OK", or the rooms
    // when more rooms are ticked), the group_id of a stay this card opens and
    // the card journal's operation.
    QString Explain;
    int GroupID = 0;
    QString Operation = QStringLiteral("checkin");
};

// What one confirm did.
struct TCheckInResult
{
    // KW_Done when the card was written and recorded; an encoder status, or
    // one of the CheckInStop values, otherwise.
    int Status = 0;
    TLock_Make Card;  // the image written (FlagBit[0] = 4)
    QString Rom;
    QList<int> Rooms;  // rooms recorded
    QString Explain;
    TTCPIPLockInfos NetworkedRooms;   // command 1040 entries (short card number set)
    TTCPIPLockInfos CommonDoorLocks;  // command 1049 entries
    TTCPIPLockInfos OldCardLocks;     // command 1041 entries for the card that was on the encoder
};

// Why a confirm stopped before or without the encoder having the last word.
namespace CheckInStop {
inline constexpr int RoomFull = -100;      // message 130 was shown
inline constexpr int Declined = -101;      // the operator answered Cancel
inline constexpr int CardInForce = -102;   // 105 + type + 106 was shown
inline constexpr int InvalidInput = -103;  // a room, name or date was refused
inline constexpr int NotRecorded = -104;   // the database refused; the card was not written
}  // namespace CheckInStop

// What recording a check-in changed, so that it can be taken back when the
// card then cannot be written.
struct TCheckInRecords
{
    struct OpenedStay
    {
        qint64 ID = 0;
        int Room = 0;
        QVariant RoomState;  // the room's state before
    };
    struct ClosedStay
    {  // an earlier stay closed by Override
        qint64 ID = 0;
        int Room = 0;
        QVariant EnOverride;
        QVariant LeaveTime;
    };
    struct OverriddenCard
    {  // an earlier guest card's record of a room, cancelled by Override
        qint64 ID = 0;
        int Room = 0;
        QString Rom;
    };
    QString Rom;
    QList<int> Rooms;
    QList<OpenedStay> OpenedStays;
    QList<ClosedStay> ClosedStays;
    QList<OverriddenCard> OverriddenCards;
    qint64 LastRecordBefore = 0;  // makecardrecord's last ID before this card's rows
    qint64 IntentID = -1;         // the card journal's row
};

// The database work of one confirm without the encoder: the card pipeline
// run with a write that succeeds at once (the card limit checked again while
// the rooms are held, stays closed by Override, one record per room, the
// stays opened, the rooms marked occupied, the journal row and its settle).
// KW_Done when it committed; CheckInStop::RoomFull when a room filled up
// meanwhile (message 130 was shown); CheckInStop::NotRecorded with *error
// when the database refused (nothing recorded). For benchmarks and tests.
int RecordCheckIn(const TCheckInRequest &request, const TLock_Make &card, const QList<int> &rooms,
                  const QString &explain, TCheckInRecords *made, QString *error);

// The confirm steps of the check-in dialog. Every refusal is shown through
// the prompt service. The card's records are committed before the encoder
// writes it, so a card is never written without a record in force; when the
// write fails the records are taken back once the card is known to be blank.
// The networked locks' commands (1041 for the card that was on the encoder,
// 1040 for the new one, 1049 for the common doors) go through the device
// command seam, with receiver as the window that gets their progress.
TCheckInResult MakeCheckInCard(const TCheckInRequest &request, QObject *receiver = nullptr);

// One common door as the door window lists it.
struct TCommonDoorRow
{
    int ID = 0;
    QString Title;
    QString Describe;
    QString IpAddress;
    QString Mac;
    int LockType = 0;
};
QVector<TCommonDoorRow> CommonDoorRows();
// The networked common doors (lock type 1) among the rows that the mask
// chooses, door n being the n-th row, as entries of commands 1049 and 1041
// (card type 4, door 1, deadbolt allowed) for that card number.
TTCPIPLockInfos CommonDoorLocksOfRows(const QVector<TCommonDoorRow> &rows, const TCommonDoorMask &mask,
                                      const QString &cardNumber);
// Door n (1-based, in ID order) of the mask, and setting it.
bool CommonDoorChosen(const TCommonDoorMask &mask, int n);
void SetCommonDoorChosen(TCommonDoorMask &mask, int n, bool chosen);

// One line of the room list.
struct TRoomListLine
{
    int Room = 0;
    QString RoomName;
    QString BuildingName;
    int Floor = 0;
    int District = 0;
    QString RoomType;
    int GuestCount = 0;
    int State = 0;
    QString Guest;
    QString GuestID;
    QDateTime GuestIn;
    QDateTime GuestLeave;
    QString InputUser;
};
// Which rooms the room list shows.
enum class TRoomListChoice { Vacant = 0, All = 1, Occupied = 2 };
struct TRoomListFilter
{
    QString RoomName;      // part of the room name
    QString BuildingName;  // empty: every building
    QString Floor;         // empty: every floor; "G" = ground floor (127)
    TRoomListChoice Choice = TRoomListChoice::Vacant;
};
bool RoomListLines(const TRoomListFilter &filter, QVector<TRoomListLine> *lines, QString *error);
