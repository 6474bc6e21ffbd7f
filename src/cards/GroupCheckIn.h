#pragma once

#include "cards/GuestCheckIn.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

// Groups and group bookings: the hotel's named groups (group_info), the
// bookings put together from them (group_checkin_rec, one row per room), the
// cards written room by room for a booking and the check-out of a whole
// booking. The group and booking windows, lockdeskctl and the tests call
// these; questions and messages go through the prompt service.

// Widths of the group_info columns the group window edits.
inline constexpr int GroupNameWidth = 255;
inline constexpr int GroupFieldWidth = 50;
inline constexpr int GroupAddressWidth = 255;
inline constexpr int GroupPostCodeWidth = 20;
// A group's cards carry its name as holder: a name longer than the holder
// column could never get a card.
inline constexpr int GroupHolderWidth = 20;

// Explain of a group card's records.
inline const QString GroupCheckInExplain = QStringLiteral("Group check-in");

// One row of group_info.
struct GuestGroup
{
    int GroupID = 0;
    QString Name;
    QString Country;
    QString Phone;
    QString Contact;
    QString Address;
    QString Fax;
    QString PostCode;
    QDateTime AddDt;
    QString AddUser;
};

// Every group in ID order; false with *error when the database refused.
bool GuestGroups(QVector<GuestGroup> *groups, QString *error);
// Adds the group (its ID is allocated by the database); the new ID, or 0
// when the input was refused (message shown) or the database refused
// (*error, shown too).
int AddGuestGroup(const GuestGroup &group, QString *error);
// Changes the group's texts. Its name stays while an open booking of it has
// cards in force: those cards are found at check-out by the name they carry.
bool ChangeGuestGroup(const GuestGroup &group, QString *error);
// Deletes the group. Refused (message shown) while an open booking uses it.
bool DeleteGuestGroup(int groupID, QString *error);

// One open booking of the booking list.
struct GroupBooking
{
    int RecID = 0;
    int GroupID = 0;  // 0 while the booking is being put together
    QString GroupName;
    QDateTime InTime;
    QDateTime OutTime;
};
// One room of an open booking.
struct GroupBookingRoom
{
    qint64 ID = 0;
    int RecID = 0;
    int Room = 0;
    QString BuildingName;
    int Floor = 0;
    QString RoomType;
    QDateTime InTime;
    QDateTime OutTime;
    bool OpenStay = false;  // the room has an open stay (drawn red)
};

// The open bookings in rec_id order (the unsaved ones too).
bool GroupBookings(QVector<GroupBooking> *bookings, QString *error);
// The rooms of an open booking (recID 0: of every open booking), in room order.
bool GroupBookingRooms(int recID, QVector<GroupBookingRoom> *rooms, QString *error);

// Removes the bookings this operator began and never saved (group 0); the
// unsaved bookings of other desks stay.
bool ClearUnsavedBookings(QString *error);

// A new booking of the rooms (these times, this operator): unsaved (group 0)
// unless a group is given. The rec_id is allocated in the same transaction
// that writes the rows, so two desks never share one. The new rec_id, or 0
// when a room or the group does not exist, the list is empty or the database
// refused (the reason shown).
int NewGroupBooking(const QList<int> &rooms, const QDateTime &inTime, const QDateTime &outTime, int groupID = 0);

// Gives the booking its group and times ("Save"). Refused (message shown)
// when the group does not exist or the check-out is not after the check-in.
bool SaveGroupBooking(int recID, int groupID, const QDateTime &inTime, const QDateTime &outTime);

// Adds a room to the open booking with the booking's group and times.
// Message 88 when it is already in it.
bool AddRoomToBooking(int recID, int room);
// Removes a room from the open booking after message 90 was answered OK.
bool RemoveRoomFromBooking(int recID, int room);

// Why a group card stopped before the encoder had the last word (besides
// the CheckInStop values and encoder statuses of the check-in).
namespace GroupStop {
inline constexpr int NoBooking = -130;    // the booking or the room is no longer open
inline constexpr int NoGroup = -131;      // the booking has no group yet
inline constexpr int Declined = -132;     // the operator kept the card that is not blank
inline constexpr int NotErased = -133;    // the card that is not blank could not be erased
inline constexpr int NotRecorded = -134;  // the database refused
}  // namespace GroupStop

// Writes the card of one room of a saved booking: the booking's times widened
// by TimeTolerance, override as chosen, holder = the group's name, Explain
// "Group check-in", a stay with the group's ID opened when the room has none
// and room state 5. The card on the encoder is prepared as for a check-in; a
// card that is not blank and has no records is erased and written only after
// message 87 was answered OK.
TCheckInResult EncodeGroupRoom(int recID, int room, bool override, QObject *receiver = nullptr);

struct GroupCheckOutResult
{
    bool CheckedOut = false;
    QStringList Roms;          // the cards cancelled
    TTCPIPLockInfos OldCards;  // command 1041 entries
};
// Checks the whole booking out after message 91 was answered OK: every group
// card of its rooms (and their copies) cancelled, the stays closed, the rooms
// released and the booking closed, in one transaction; the networked locks
// are told to forget the cards (1041). The cards themselves are not read.
GroupCheckOutResult CheckOutGroupBooking(int recID, QObject *receiver = nullptr);

// --- Team cards -----------------------------------------------------------

// Which rooms the team window lists.
enum class TeamRoomChoice { Vacant = 0, All = 1, Occupied = 2 };
struct TeamRoomFilter
{
    QString RoomType;  // the room type's title; empty: every type
    int Building = 0;  // 0: every building
    int Floor = 0;     // 0: every floor
    TeamRoomChoice Choice = TeamRoomChoice::Vacant;
};
struct TeamRoomLine
{
    int Room = 0;
    int Building = 0;
    int Floor = 0;
    int District = 0;
    int GuestCount = 0;  // places of the room type
    QString RoomType;
    int State = 0;  // roominfo.roomstate
    QString RoomState;
    QString Price;
    QString GuestName;
    QString GuestID;
    QDateTime GuestInTime;
    QDateTime GuestLeaveTime;
    bool Occupied() const { return GuestInTime.isValid(); }
};
bool TeamRoomLines(const TeamRoomFilter &filter, QVector<TeamRoomLine> *lines, QString *error);
// The room-type titles, buildings and floors the filters offer.
QStringList TeamRoomTypes();
QList<int> TeamBuildings();
QList<int> TeamFloors();

struct TeamCardRequest
{
    QList<int> Rooms;
    QDateTime CheckIn;
    QDateTime CheckOut;
    QString TeamName;
    QString DocumentNumber;
    bool Override = false;
    bool ByRoomType = false;  // one card per place of the room type
    bool Announce = true;     // ask before every card (the window); lockdeskctl was told the rooms
};
struct TeamCardResult
{
    int Written = 0;
    int Status = KW_Done;  // of the last card attempted
    QStringList Roms;
    QList<int> Skipped;  // rooms passed over: occupied, or Cancel at the prompt
};
// Writes team cards room by room: a room with an open stay is passed over,
// every card is announced ("Writing the card for room ...", Cancel passes
// over that card) and written and recorded as a check-in (holder = the team
// name, identity = the document number). With ByRoomType the room gets one
// card per place, all on the stay its first card opened. Stops at the first
// place whose first card was not written; the next room is tried.
TeamCardResult MakeTeamCards(const TeamCardRequest &request, QObject *receiver = nullptr);
