#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

class Prompt;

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
