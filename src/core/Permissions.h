#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVector>
#include <array>

// Operator permissions: every permission group (table groups) has one Boolean
// column per governed command. InitMenu turns the logged-on operator's group
// row into the enabled state of the main window's actions.

namespace Permissions {

// How a column decides its command.
enum class Rule {
    Normal,           // column OR supervisor group
    ColumnOnly,       // the column alone, even for the supervisor group
    PacketTechnology  // Normal, and only with Mifare or CPU cards
};

struct TPermissionColumn
{
    const char *Column;     // column of table groups
    const char *Action;     // action of the main window
    const char *PopupItem;  // room-board popup item that follows the same column, or nullptr
    Rule rule;
    // A column newer than some databases: where it is missing, the value of
    // this older column stands in for it (nullptr: the column is always there).
    const char *StandIn = nullptr;
};

// The supervisor group: nearly every command whatever its columns say.
inline constexpr int SupervisorGroupID = 1;
// The built-in operator: cannot be renamed, regrouped or deleted.
inline const QString SystemOperatorID = QStringLiteral("SYSTEM");

inline constexpr int PermissionCount = 46;
// Position of the networked-lock parameter column: listed in the groups
// dialog only when networked locks are installed.
inline constexpr int NetworkLockParameterPosition = 44;

// In the order of the groups dialog's check list (language list SystemMenu).
inline constexpr std::array<TPermissionColumn, PermissionCount> PermissionColumns = {{
    {"systeminfo", "A_SetSys", nullptr, Rule::Normal},
    {"SysPasCard", "A_MC_SysPas", nullptr, Rule::Normal},
    {"DataConn", "A_ConnData", nullptr, Rule::Normal},
    {"DataBaseBack", "A_Data_BackUp", nullptr, Rule::Normal},
    {"DataBaseResume", "A_BackUpToData", nullptr, Rule::Normal},
    {"roomtype", "A_RoomType", nullptr, Rule::Normal},
    {"BuildingInfo", "A_BuildingSet", nullptr, Rule::Normal},
    {"roominfo", "A_RoomInfo", nullptr, Rule::Normal},
    {"CommondoorSetting", "A_CommondoorSet", nullptr, Rule::Normal},
    {"DefaultCommonDoors", "A_DefaultCommonds", nullptr, Rule::Normal},
    {"GroupInfo", "A_GroupInfo", nullptr, Rule::Normal},
    {"DeviceInit", "A_DeviceInit", nullptr, Rule::Normal},
    {"operatormanage", "A_UserData", nullptr, Rule::Normal},
    {"Groups", "A_Groups", nullptr, Rule::Normal},
    {"Department", "A_Dept", nullptr, Rule::Normal},
    {"Staffer", "A_Staffer", nullptr, Rule::Normal},
    {"timecard", "A_MC_Time", nullptr, Rule::Normal},
    {"ClientCard", "A_MC_Set", nullptr, Rule::Normal},
    {"checkoutcard", "A_MC_GuestLeave", nullptr, Rule::Normal},
    {"datacard", "A_MC_Data", nullptr, Rule::Normal},
    {"overridecard", "A_MC_Lost", nullptr, Rule::Normal},
    {"ReadControlData", "A_ReadControlData", "menuReadData", Rule::Normal},
    {"OpenDoorRecord", "A_ReadDataCard", nullptr, Rule::Normal},
    {"checkin", "AQ_GuestIn", "mi_GuestIn", Rule::Normal},
    {"Groupcheckin", "A_GroupCheckIn", nullptr, Rule::ColumnOnly},
    {"ModifyGuestCard", "AQ_GuestContinueIn", nullptr, Rule::Normal},
    {"checkout", "AQ_GuestLeave", "mi_GuestLeave", Rule::Normal},
    {"VerifyCard", "A_CheckCard", nullptr, Rule::Normal},
    {"mastercard", "A_MC_Chief", nullptr, Rule::Normal},
    {"districtcard", "A_MC_District", nullptr, Rule::Normal},
    {"buildingcard", "A_MC_Buiding", nullptr, Rule::Normal},
    {"floorcard", "A_MC_Floor", nullptr, Rule::Normal},
    {"longopencard", "A_MC_LongOpen", nullptr, Rule::Normal},
    {"emergentcard", "A_MC_Emergent", nullptr, Rule::Normal},
    {"Waitmakecard", "A_waitmakecard", nullptr, Rule::Normal},
    {"SearchGuest", "A_SearchGuest", nullptr, Rule::Normal},
    {"SearchRoom", "A_SearchRoom", nullptr, Rule::Normal},
    {"Search_MC", "A_Search_MC", nullptr, Rule::Normal},
    {"ModifyCard", "A_ModifyCard", nullptr, Rule::Normal},
    {"StatisticsCenter", "A_Stat", nullptr, Rule::ColumnOnly},
    {"FailSafeCard", "A_MC_FailSafeCard", nullptr, Rule::Normal},
    {"PacketSetting", "A_PacketSetting", nullptr, Rule::PacketTechnology},
    {"PacketCard", "A_MC_PacketCard", nullptr, Rule::PacketTechnology},
    {"DataExport", "A_DataExport", nullptr, Rule::Normal},
    {"NetworkLockParameterset", "A_NetworkLockParameterset", nullptr, Rule::Normal},
    {"Zi168", "A_Zi168", nullptr, Rule::Normal, "systeminfo"},
}};

// A group's value of a permission column from a row of table groups (a
// newer column missing from an older database takes its stand-in's value).
bool ColumnValue(const QSqlRecord &record, const TPermissionColumn &column);

// Columns of table groups added after databases were first made: the
// column and its stand-in, whose values a new column starts with.
struct TAddedColumn
{
    const char *Column;
    const char *StandIn;
};
QVector<TAddedColumn> AddedColumns();

// One group row: column name (lower case) -> value.
using TGroupRow = QHash<QString, bool>;

// The enabled state of every governed action and popup item (by object name)
// for a group row, its ID and the card technology (LockType of section Config).
QHash<QString, bool> InitMenuRules(const TGroupRow &row, int groupId, int lockType);

// Reads the permission columns of one group. False when there is no such
// group or the database fails (error then says why).
bool ReadGroupRow(const QSqlDatabase &db, int groupId, TGroupRow *row, QString *error = nullptr);

// True when the group may check guests into every non-zero room of the eight
// (each must have exactly one OperatorRoomLimit row). All zero: true. A
// database error: false.
bool CheckOperatorPermission(const QSqlDatabase &db, int groupId, const std::array<int, 8> &rooms);

// The operator SYSTEM and the supervisor group skip the room check.
inline bool RoomCheckExempt(const QString &makeUser, int groupId)
{
    return makeUser == SystemOperatorID || groupId == SupervisorGroupID;
}

}  // namespace Permissions
