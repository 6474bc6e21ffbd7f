#pragma once

#include "network/unt_controls.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>

class Prompt;
class RmtClient;

// The common doors (table commondoor), the IP assignment of networked locks
// and doors, and the device list handed to the device server.

// One common door as the common-door window edits it.
struct TCommonDoorRecord
{
    int ID = 0;
    QString Title;     // cd_title
    QString Describe;  // cd_describe
    QString Note;      // cd_note
    QString IpAddress;
    QString SubnetMask;
    QString Gateway;
    int Port = 2008;
    QString Mac;
    int DoorDelayTime = 0;
    int DataSaveMode = 0;
    int HostilityBrushCard = 0;
    int LockType = 0;
    int Flag = 0;  // 1 the last setting reached the lock, 2 it failed
};

// Every common door in ID order.
bool LoadCommonDoors(const QSqlDatabase &db, QVector<TCommonDoorRecord> *out, QString *error = nullptr);

// Four dot-separated numbers 0..255, digits and dots only.
bool IsValidIPAddress(const QString &ip);
// A MAC as devices are compared and sent: without blanks, upper case.
QString NormalisedMac(const QString &mac);
// Eight hex digits (after NormalisedMac).
bool IsDeviceMac(const QString &mac);

// The first message (13, 14, 16) the address of a networked door fails, 0
// when it passes; with settings also the door time (15) and the
// invalid-swipe count (17).
int CommonDoorCheckMessage(const TCommonDoorRecord &door, bool settings);

// A door's lock type changed in the window: 0 empties the network fields and
// zeroes the settings; 1..3 fill mask, gateway and settings from the
// station's defaults.
void ApplyCommonDoorLockType(TCommonDoorRecord &door, int lockType);

// "Save": a networked door (lock type not 0) must pass the checks of
// CommonDoorCheckMessage with settings; a door of lock type 0 is stored
// without address. adding inserts the door (door.ID then holds its key).
// False, with the message shown, when refused or when the database failed.
// The shared choice column (enabled) is never written here: each window
// keeps its own choice.
bool SaveCommonDoor(const QSqlDatabase &db, TCommonDoorRecord &door, bool adding, Prompt &prompt);

// Deletes one door after the question (message 207). False when declined,
// missing or the database failed (said through the prompt).
bool DeleteCommonDoor(const QSqlDatabase &db, int id, Prompt &prompt);

// "测试连接": checks 13, 14, 16, then 1044 to the door's lock. 0 when refused
// before anything was sent; otherwise the result of doIt.
int TestCommonDoorLink(const TCommonDoorRecord &door, Prompt &prompt, TOperateControl &control,
                       const QList<QObject *> &receivers = {}, int timeoutMs = TOperateControl::DoItTimeoutMs);

// "设置门锁信息": checks 13, 14, 16, 15, 17, stores the door's settings and
// sends them (1045). The door's own row (never a room's) gets Flag 2 when
// the lock did not take them, 1 when it did. 0 when refused.
int SetCommonDoorParams(const QSqlDatabase &db, const TCommonDoorRecord &door, Prompt &prompt, TOperateControl &control,
                        const QList<QObject *> &receivers = {}, int timeoutMs = TOperateControl::DoItTimeoutMs);

// The rule of the IP assignment and of the rooms dialog: two networked locks
// or common doors (lock type 1), rooms and doors together, with the same IP
// give message 26, with the same MAC (compared without case and blanks) 27;
// 0 when every address is its own or on a database error (*error says why).
int SharedDeviceAddressMessage(const QSqlDatabase &db, QString *error);

// What the IP assignment goes over.
enum class TIpTarget { Rooms, CommonDoors };

// One row of the IP result list.
struct TIpResult
{
    TIpTarget Target = TIpTarget::Rooms;
    int Number = 0;  // room number or door ID
    QString IpAddress;
    QString Mac;
    bool YesOrNo = false;
};

// The networked locks (rooms) or doors of lock type 1 as entries of 1048,
// with their result rows (YesOrNo false).
bool IpAssignmentList(const QSqlDatabase &db, TIpTarget target, TTCPIPLockInfos *entries, QVector<TIpResult> *rows,
                      QString *error = nullptr);

// "分配IP地址" / "设置所有IP": refuses shared addresses (26, 27) and an empty
// list (206); stops the server's controller scan through rmt when given
// (failure: "Error"); sends 1048 and sets each row's YesOrNo from that
// device's 9042 and its Flag (1 done, 2 failed) in roominfo or commondoor.
// Rows that got no answer stay failed. *results holds the rows; returns 0
// when nothing was sent, otherwise the result of doIt.
int AssignIpAddresses(const QSqlDatabase &db, TIpTarget target, Prompt &prompt, TOperateControl &control,
                      QVector<TIpResult> *results, RmtClient *rmt = nullptr, const QList<QObject *> &receivers = {},
                      int timeoutMs = TOperateControl::NoTimeout);

// The text of a result row (message 72 or 71).
QString IpResultText(const TIpResult &row);

// One device of the device list handed to the device server.
struct TDeviceListEntry
{
    QString Name;  // "Room 1101", "Common door 3" ... for the operator
    QString Ip;
    QString Mac;
    int Type = 1;  // 1 lock with IP or door, 4 lock behind a controller, 3 switch
};

// The device list of the station's rows: with networkLock the rooms of lock
// type 1 (IP and MAC) and 2 (MAC, type 4) and the doors of lock type 1; with
// networkSwitch the rooms' switches (type 3). A row the server could not
// take (no valid IP where one is needed, a MAC that is not 8 hex digits)
// goes to *bad, described, instead of the list.
bool BuildDeviceList(const QSqlDatabase &db, bool networkLock, bool networkSwitch, QVector<TDeviceListEntry> *out,
                     QStringList *bad, QString *error = nullptr);

// What an upload did.
struct TUploadResult
{
    bool Done = false;      // cleared, every device added, saved
    QStringList BadRows;    // refused before anything was sent
    QStringList Refused;    // devices the server did not add (nothing saved then)
    QString Error;          // database or device-server failure
    int SharedMessage = 0;  // 26 or 27: nothing was sent
    int Sent = 0;
};

// "更新至服务器": checks every row first (shared addresses, BuildDeviceList)
// and sends nothing when one fails; otherwise ClearDeviceList, one
// AddDeviceToList per device (each result checked), SaveDeviceList only when
// the server took every device.
TUploadResult UploadDeviceList(const QSqlDatabase &db, RmtClient &rmt, bool networkLock, bool networkSwitch);

// The same, told through the prompt: message 28 (warning) when done; the
// refused rows or devices, or the failure, otherwise. True when done (the
// caller then ends the program in order).
bool UploadDevices(const QSqlDatabase &db, RmtClient &rmt, Prompt &prompt);

// Writes the default common doors (section "Default Common doors", D0..D3).
bool WriteDefaultCommonDoors(const std::array<uint16_t, 4> &doors);

// The IP result window and the program's orderly end, which windows of other
// areas reach through here (the main window installs both).
using IpResultViewer = std::function<void(QObject *owner, const QVector<TIpResult> &rows)>;
void SetIpResultViewer(IpResultViewer viewer);
void ShowIpResults(QObject *owner, const QVector<TIpResult> &rows);
void SetProgramEnd(std::function<void()> end);
// Ends the program once the caller's event loop has returned; without an
// installed end the event loop is asked to finish.
void EndProgram();

// The status-line text of the progress of these commands (9033, 9034, 9042).
QString DeviceSetupProgressText(int message, const QVariant &wParam, const QVariant &lParam, int room);
