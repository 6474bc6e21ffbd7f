#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// One target of a device command: a networked lock, a controller or a room
// power switch, with whatever the command needs for it. Dialogs fill a list
// of these and hand a copy to the device command thread.
struct TNetworkLockInfo
{
    int DeviceType = 0;  // the room's lock type (1 TCP, 2 RS-485); 3 for a power switch
    QString IpAdder;
    QString Mac;         // eight hex digits
    QString CardNumber;  // decimal value of the last six hex digits of the card serial
    int Room = 0;        // room number, or common-door ID
    int DoorNumber = 0;  // 1 in card-user lists
    QDateTime BegDateTime;
    QDateTime EndDateTime;
    int CardType = 0;      // card type sent to the device; the list builders always put 4
    int UserCardType = 0;  // the card's own type code, kept for the pending card list
    int DeadboltId = 0;    // 1 when the card may open a deadbolted door
    int DoorDelayTime = 0;
    int datasavemode = 0;
    int hostilitybrushcard = 0;
    int InitializeOption = 0;
    int Circuitry1 = 0;  // power switch circuits, 1 = on
    int Circuitry2 = 0;
    bool SwitchAutoControl = false;
    QString ServerIpAdr;
    QString NewIpAdr;
    QString SubnetMask;
    QString Gateway;
};

using TTCPIPLockInfos = QVector<TNetworkLockInfo>;

// Card type that the list builders put into every card-user entry.
inline constexpr int NetworkLockUserCardType = 4;
// Door argument of card-user entries.
inline constexpr int NetworkLockUserDoor = 1;
// Device type of a room power switch.
inline constexpr int NetworkSwitchDeviceType = 3;

// The commands of the device command thread.
enum TLockControlCommand {
    CmdAdderUser = 0,
    CmdDeleteUser = 1,
    CmdRmtOpenDoor = 2,
    CmdAdjustDateTime = 3,
    CmdTestLink = 4,
    CmdSetControlProp = 5,
    CmdLongOpenDoor = 6,
    CmdBarterLock = 7,
    CmdSetControlAllIp = 8,
    CmdAddCommonDoor = 9,
    CmdLongOpenAllDoor = 10,
    CmdLongCloseAllDoor = 11,
    CmdInitializedevice = 12,
    CmdSwitchOperator = 13,
    CmdSwitchAddUser = 14,  // never issued
    CmdSwitchDelUser = 15,  // never issued
};

// The message number that starts each command on the device command thread.
namespace LockControlMessage {
inline constexpr int AdderUser = 1040;
inline constexpr int DeleteUser = 1041;
inline constexpr int RmtOpenDoor = 1042;
inline constexpr int AdjustDateTime = 1043;
inline constexpr int TestLink = 1044;
inline constexpr int SetControlProp = 1045;
inline constexpr int LongOpenDoor = 1046;
inline constexpr int BarterLock = 1047;
inline constexpr int SetControlAllIp = 1048;
inline constexpr int AddCommonDoor = 1049;
inline constexpr int LongOpenAllDoor = 1056;
inline constexpr int LongCloseAllDoor = 1057;
inline constexpr int Initializedevice = 1058;
inline constexpr int SwitchOperator = 1059;
}  // namespace LockControlMessage

// The message of a command; 0 for the two that are never issued.
constexpr int MessageOfCommand(TLockControlCommand cmd)
{
    switch (cmd) {
    case CmdAdderUser:
        return LockControlMessage::AdderUser;
    case CmdDeleteUser:
        return LockControlMessage::DeleteUser;
    case CmdRmtOpenDoor:
        return LockControlMessage::RmtOpenDoor;
    case CmdAdjustDateTime:
        return LockControlMessage::AdjustDateTime;
    case CmdTestLink:
        return LockControlMessage::TestLink;
    case CmdSetControlProp:
        return LockControlMessage::SetControlProp;
    case CmdLongOpenDoor:
        return LockControlMessage::LongOpenDoor;
    case CmdBarterLock:
        return LockControlMessage::BarterLock;
    case CmdSetControlAllIp:
        return LockControlMessage::SetControlAllIp;
    case CmdAddCommonDoor:
        return LockControlMessage::AddCommonDoor;
    case CmdLongOpenAllDoor:
        return LockControlMessage::LongOpenAllDoor;
    case CmdLongCloseAllDoor:
        return LockControlMessage::LongCloseAllDoor;
    case CmdInitializedevice:
        return LockControlMessage::Initializedevice;
    case CmdSwitchOperator:
        return LockControlMessage::SwitchOperator;
    case CmdSwitchAddUser:
    case CmdSwitchDelUser:
        return 0;
    }
    return 0;
}
