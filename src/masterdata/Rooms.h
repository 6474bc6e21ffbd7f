#pragma once

#include "masterdata/MasterData.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Rooms (table RoomInfo) with the network data of their networked lock and
// power switch: validation, lock-type changes, automatic numbering, the
// shared-address rule, and bulk import.

struct TRoomRow
{
    int ID = 0;  // row key; 0 for a room not stored yet
    int Room = 0;
    QString room_str;
    int Building = 1;
    int Floor = 1;
    int District = 1;
    int RoomType = 1;
    int RoomState = 0;
    QString ipadder;
    QString SubnetMask;
    QString Gateway;
    QString mac;
    int locktype = LockKind::Offline;
    int doordelaytime = 0;
    int datasavemode = 0;
    int hostilitybrushcard = 0;
    QString switchmac;
    int Flag = 0;  // IP assignment: 1 succeeded, 2 failed
    int common_door = 1;
    int guest_sn = 1;
    int guest_count = 1;
    int port = 2008;
    int Longopendoor = 0;

    bool operator==(const TRoomRow &) const = default;
};

// One networked lock of the IP assignment.
struct TSetIpInfo
{
    QString Room;
    QString IpAddress;
    QString Mac;
    bool YesOrNo = false;
};

namespace RoomLimits {
inline constexpr int TextWidth = 20;  // room_str, ipadder, SubnetMask, Gateway, mac, switchmac
inline constexpr int MinDoorDelay = 1;
inline constexpr int MaxDoorDelay = 25;
inline constexpr int MinInvalidCards = 4;
inline constexpr int MaxInvalidCards = 200;
inline constexpr int SwitchCodeLength = 8;
inline constexpr int MacCodeDigits = 8;
}  // namespace RoomLimits

// The box shown when automatic numbering finds no room to start from.
inline const QString DatasetEmptyCaption = QStringLiteral("info");
inline const QString DatasetEmptyText = QStringLiteral("Dataset is empty!");

// ---- single rules ------------------------------------------------------------

// Only digits and exactly three dots, four parts each below 256.
bool IsValidIpAddress(const QString &ip);
// a.b.c.d -> a.b.c.(d+1) while d < 254, else a.b.(c+1).1; anything that is
// not four dot-separated numbers (or would run past c = 255) is copied.
QString NextIpAddress(const QString &ip);
// The code's hex value + 1 in (at least) 8 upper-case hex digits; a code that
// is not plain hex is copied; an empty one stays empty.
QString NextMacCode(const QString &code);

// The room number typed into the room field: empty or not a number above 0
// is message 154.
TMasterDataResult ParseRoomNumber(const QString &text, int *room);

// Changing the lock type of a room (the dialog also enables and disables the
// fields): 0 clears the addresses and zeroes the lock parameters; 1 and 2 take
// the configured parameters; 2 has no IP address of its own.
void ApplyLockType(TRoomRow &row, int lockType, const TRoomSettings &settings);

// Checks a room before it is stored: the networked-lock fields (13, 14, 15,
// 16, 17 in that order), the switch code (18), the room number (154), that a
// card can carry the room (162: its number, with UseRoomID its ID once it has
// one) and the column widths (153).
TMasterDataResult ValidateRoom(const TRoomRow &row, const TRoomSettings &settings);

// Blanks around the texts go before a room is checked and stored, so the
// text checked against its column is the text stored.
void TrimRoomTexts(TRoomRow &row);

// The room automatic numbering appends after `last`.
TRoomRow NextRoomFrom(const TRoomRow &last, const TRoomSettings &settings);

// ---- database ----------------------------------------------------------------

bool ReadRooms(const QSqlDatabase &db, QVector<TRoomRow> *out, QString *error);
// False without error when there is no such room.
bool ReadRoom(const QSqlDatabase &db, int room, TRoomRow *out, QString *error);

// Validates and stores a room. An empty room name takes the room number
// (written back into row). Adding inserts (row.ID then holds the new key);
// otherwise the row of row.ID is updated. A database failure (a room number
// that exists, a building or type that does not) is message 153.
TMasterDataResult SaveRoom(QSqlDatabase db, const Dialect &d, TRoomRow &row, const TRoomSettings &settings,
                           bool adding);

// Appends the room after the highest room number. No rooms at all: kind
// Refused with DatasetEmptyText and no message position. A room a card
// cannot carry: message 162. A failed insert: message 155 and nothing is
// added. The new room is returned in *added.
TMasterDataResult AutoNumberRoom(QSqlDatabase db, const Dialect &d, const TRoomSettings &settings,
                                 TRoomRow *added = nullptr);

TMasterDataResult DeleteRoom(QSqlDatabase db, int id);

// Marks a room's IP-assignment result (1 success, 2 failure).
bool SetRoomFlag(QSqlDatabase db, int room, int flag, QString *error);

// The rule that keeps the room dialog open: two networked locks (lock type 1)
// with the same IP address give message 26, with the same MAC 27; 0 when
// every address is its own (or on a database error, then *error says why).
int SharedAddressMessage(const QSqlDatabase &db, QString *error);

// The IP-assignment list: every networked lock (lock type 1) in room order.
bool ReadNetworkLocks(const QSqlDatabase &db, QVector<TSetIpInfo> *out, QString *error);

// A look-up list of the room dialog: (ID, title) in ID order. Lock types come
// from table locktype, data-save modes from DataSaveMode.
using TIdTitles = QVector<QPair<int, QString>>;
bool ReadLockTypes(const QSqlDatabase &db, TIdTitles *out, QString *error);
bool ReadDataSaveModes(const QSqlDatabase &db, TIdTitles *out, QString *error);

// The workstation's own IPv4 address for the network tab (the first one that
// is up and not loopback; 127.0.0.1 when there is none).
QString LocalIpAddress();

// ---- import --------------------------------------------------------------------

struct TImportLine
{
    int line = 0;  // line number in the file, from 1
    TRoomRow row;
};
struct TImportProblem
{
    int line = 0;
    QString text;
};

// Stores every room in one transaction: all land or none does. Every line is
// checked before anything is written (the room rules, numbers used twice in
// the file or already stored, buildings and room types that do not exist);
// each bad line is reported with its number and nothing is stored.
QVector<TImportProblem> ImportRooms(QSqlDatabase db, const Dialect &d, QVector<TImportLine> lines,
                                    const TRoomSettings &settings, QString *error);
// The checks of ImportRooms alone, writing nothing (room names still empty
// are filled with their numbers).
QVector<TImportProblem> CheckImportRooms(const QSqlDatabase &db, QVector<TImportLine> &lines,
                                         const TRoomSettings &settings, QString *error);
