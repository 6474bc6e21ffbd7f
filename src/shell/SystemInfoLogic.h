#pragma once

#include "core/Info_Unit.h"

#include <QString>
#include <QTime>

class Prompt;

// What the system settings dialog shows and writes. The dialog only moves
// these values in and out of its controls; every decision is made here.

// Message positions used by the dialog.
namespace SystemInfoMsg {
inline constexpr int Caption = 0;
inline constexpr int HandsetPassword = 6;
inline constexpr int RoomStateNamesChanged = 137;
inline constexpr int CardTechnologyChanged = 143;
}  // namespace SystemInfoMsg

// The door-alarm codes behind the entries of the alarm combo.
inline constexpr int DoorAlarmCodes[] = {0, 16, 32, 48};
// Entries of the motor-interval combo: 0.20 s ... 12.60 s.
inline constexpr int MotorIntervalEntries = 63;

struct TSystemInfoValues
{
    // general
    QString HotelName;
    QString LeaveTimeText;  // "hh:mm:ss", parsed on apply
    int DayCount = 1;
    int TimeTolerance = 0;
    int LockType = 0;  // card technology
    int CommProt = 0;
    int CheckDoorState = 0;
    int CheckMCDevice = 0;
    // system options (radio groups: 0 no, 1 yes)
    int DataExtension = 0;
    int Lift = 0;
    int EncodeDirectly = 0;
    int MoreGuestCards = 0;
    int EnNormalOpen = 0;
    int DeadboltOverride = 0;
    int RoomExtension = 0;   // 0 = 4 doors, 1 = 8 doors
    int MotorInterval = 0;   // 1..63 (combo entry + 1)
    int DoorAlarmSound = 0;  // 0, 16, 32, 48
    // room states
    TRoomColors Colors;
    TRoomStateNames Names;
    // networked locks
    QString ServerIp;
    int LocalServer = 0;
    QString HostilityBrushCardText;
    QString DoorDelayTimeText;
    int DataSaveMode = 0;
    // backup
    QString PathDatabaseBackup;  // as stored (may be relative to the program folder)
    QTime TimeDatabaseBackup;
    // hidden panel
    int Sector = 0;
    int Block = 0;
    int KeyType = 0;
    QString KeyStr;
    bool UseRoomID = false;
};

// Reads the values from LockSystemInfo, RoomColors, the card settings, the
// backup keys and the room-state names of the current language file.
TSystemInfoValues LoadSystemInfoValues();

// The proposed values of "restore defaults"; what the button does not touch
// (card technology, room-state names, backup, hidden panel) stays as shown.
TSystemInfoValues DefaultSystemInfoValues(const TSystemInfoValues &shown);

// The four groups of the changed flag; the dialog keeps the last result.
bool SettingsDiffer(const TSystemInfoValues &shown, const TSystemInfoValues &stored);
bool RoomStateNamesDiffer(const TRoomStateNames &shown, const TRoomStateNames &stored);
bool BackupTimeDiffers(const TSystemInfoValues &shown, const TSystemInfoValues &stored);
bool BackupPathDiffers(const TSystemInfoValues &shown, const TSystemInfoValues &stored);

// Fields that are typed as text and checked before anything is written.
namespace SystemInfoField {
inline const QString LeaveTime = QStringLiteral("LeaveTime_Edit");
inline const QString DoorDelayTime = QStringLiteral("edt_DoorDelayTime");
inline const QString HostilityBrushCard = QStringLiteral("edt_HostilityBrushCard");
}  // namespace SystemInfoField

// Object name of the first field that does not hold a valid value, or empty.
QString InvalidSystemInfoField(const TSystemInfoValues &shown);

struct TSystemInfoApply
{
    bool applied = false;    // everything was written
    bool terminate = false;  // room-state names or card technology changed: the program ends
    QString badField;        // object name of the invalid field (nothing written)
    QString error;           // a file could not be written
};

// Checks every field first, then writes settings, colours, room-state names,
// backup keys in that order, shows 137 / 143 when the program must restart,
// and reloads LockSystemInfo (keeping the logged-on operator) and RoomColors.
TSystemInfoApply ApplySystemInfo(const TSystemInfoValues &shown, const TSystemInfoValues &stored, Prompt &prompt);
