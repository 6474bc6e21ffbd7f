#pragma once

#include "network/TNetworkLockInfo.h"

#include "cards/Encoder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

class Prompt;
class QObject;
class TLMA;

// Setting offline locks up: the parameter bytes the locks learn, and the
// room and common-door tables sent to the programming unit on the encoder.

// The lock settings of the station file that go into the parameter bytes.
struct LockParameterSettings
{
    int DoorAlarmSound = 136;
    int enOpeningMusic = 0;
    int OpenRecordUnit = 0;
    int OpenRecordCounts = 0;
    int LockEepType = 2;
    int MotorInterval = 0;
};
// Read from section SystemInfo of the station's settings file.
LockParameterSettings ReadLockParameterSettings();

// Door-alarm tone, opening music, record unit and count, and the lock's
// memory kind, in one byte.
int RoomParameterByte(const LockParameterSettings &s);
// The motor interval in the low six bits, 0x40 set.
int MotorByte(const LockParameterSettings &s);

// One room of the table a programming unit carries to the locks.
struct UnitRoom
{
    int Room = 0;
    int Building = 0;
    int Floor = 0;
    int District = 0;
};

namespace ProgrammingUnitMemory {
inline constexpr int Table = 0x1000;
inline constexpr int Marker = 0x1FA0;
inline constexpr int EntryBytes = 8;
// Entries between the table and the marker, the end record included.
inline constexpr int MaxRooms = (Marker - Table) / EntryBytes - 1;  // 499
inline constexpr int CommonDoors = 32;
}  // namespace ProgrammingUnitMemory

struct UnitTransferResult
{
    int16_t Status = 0;  // encoder status of the last call; 0 when nothing was sent
    int Sent = 0;        // room or door entries written
    QList<int> LeftOut;  // rooms beyond what the unit holds, not sent
};

// Sends the rooms, in order, to the programming unit: the marker is made
// invalid, one entry per room, the end record, the marker made valid. More
// rooms than the unit holds are never written over the marker: the rooms left
// out are named first (OK/Cancel: send the ones that fit). A room whose
// number, building, floor or district does not fit its byte(s) is refused
// before anything is sent. The first failing call stops the transfer with its
// encoder text; the marker then stays invalid, so the locks keep their
// settings. status: "Sending <room>" before each, "[n]Record(s) sent" at the end.
UnitTransferResult SendRoomsToUnit(const QVector<UnitRoom> &rooms, const LockParameterSettings &settings,
                                   Prompt &prompt, const std::function<void(const QString &)> &status = {});

// The common-door table: doors 1..32 with the parameter bytes.
UnitTransferResult SendCommonDoorsToUnit(const LockParameterSettings &settings, Prompt &prompt);

// The programming unit's clock; its encoder text is shown.
int16_t SendTimeToUnit(const QDateTime &now, Prompt &prompt);

// "Send room number" with a handset attached: the guest-room table (at most
// 500 rooms: message 101 and the rooms left out are shown first, OK sends
// the ones that fit), then, once the handset took it, the common-door table
// (doors 1..32; made valid only when the common-door page is shown, else
// only marked invalid). Each step shows the handset's text; the state of the
// last step is returned.
struct HandsetTransferResult
{
    int State = -1;
    int Sent = 0;
    QList<int> LeftOut;
};
HandsetTransferResult SendRoomsToHandset(TLMA &handset, const QVector<UnitRoom> &rooms,
                                         const LockParameterSettings &settings, bool commonDoorsShown, Prompt &prompt);

// One installation card: for a room, or for a common door (DoorID 1..32,
// an existing door).
struct InstallCardRequest
{
    int Room = 0;
    int DoorID = 0;  // > 0: a common door's card
    QString Holder;
    QDateTime Start;
    QDateTime End;
    bool LossApplied = false;  // "应用挂失": the card does not override
};

// The lift data of a room's installation card: the room's floor and building,
// the validity (year to minute), card type 11 and the lift's building. Written
// beside the lock data when setting Lift is 1 (word 0 becomes the sector).
Encoder::TM1Block InstallLiftBlock(int building, int floor, const QDateTime &start, const QDateTime &end);

struct InstallCardResult
{
    int16_t Status = 0;  // encoder status; 0 when refused before the encoder wrote
    QString Rom;
    TTCPIPLockInfos OldCardLocks;  // command 1041 for the card that was on the encoder
};

// Writes the installation card on the encoder and records it (type 11),
// following the card-recording rule: recorded with a journal intent before
// the write; a failed write takes the record back only once the card is
// known to carry nothing of it. With setting Lift = 1 a room's card also gets
// its lift data; a lift block the encoder refuses fails the card the same
// way (the card is erased again and its record taken back). A room or door that does not exist, or a card
// on the encoder that is still in force, is refused with its text before
// anything is recorded. The outcome's encoder text is shown.
InstallCardResult WriteInstallCard(const InstallCardRequest &request, const LockParameterSettings &settings,
                                   Prompt &prompt);

// The installation window's room list: building, floor and room order.
struct InstallRoomFilter
{
    enum Status { Vacant, All, Occupied };
    Status RoomStatus = All;
    int Building = -1;  // -1: every building
    int Floor = -1;
    int RoomType = -1;
};
struct InstallRoomRow
{
    UnitRoom Room;
    QString RoomName;
    int RoomType = 0;
    int LockType = 0;  // 0: an offline lock
    bool Occupied = false;
};
bool InstallRoomList(const InstallRoomFilter &filter, QVector<InstallRoomRow> *rows, QString *error);

// One entry of the room filter's building and floor choosers.
struct InstallFilterChoice
{
    int Value = -1;
    QString Text;
};
// The buildings that have rooms, by the hotel's names (a building without a
// name by its number), in number order.
bool InstallBuildingChoices(QVector<InstallFilterChoice> *choices, QString *error);
// The floors that have rooms in that building (-1: in any building), the
// ground floor named "G" as everywhere else.
bool InstallFloorChoices(int building, QVector<InstallFilterChoice> *choices, QString *error);

// The room types for the list's filter: ID and title, in ID order.
struct InstallRoomType
{
    int ID = 0;
    QString Title;
};
bool InstallRoomTypes(QVector<InstallRoomType> *types, QString *error);

// "校准时间": the clock command (1043) for the room's networked lock, handed
// to the device command thread with a one-entry list (the room's address,
// MAC and lock type); the progress messages (9032) go to receiver. 1 when
// handed on; 0 when nothing went out (NetWorkLock is not 1, the room has no
// lock, or the database failed: its text is shown).
int SetNetworkLockClock(int room, QObject *receiver, Prompt &prompt);
