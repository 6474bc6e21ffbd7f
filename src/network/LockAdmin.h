#pragma once

#include "network/unt_controls.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class Prompt;

// What a lock's controller settings may hold.
inline constexpr int MinDoorDelayTime = 1;
inline constexpr int MaxDoorDelayTime = 25;
inline constexpr int MinHostilityBrushCard = 4;
inline constexpr int MaxHostilityBrushCard = 200;

// The options of the device initialisation, as InitializeControl takes them.
enum TInitializeOption { InitDeviceParameters = 0, InitSwipeRecords = 1, InitUserCards = 2 };

// One room with a networked lock and its controller settings (roominfo).
struct TLockParamRow
{
    int Room = 0;
    QString RoomStr;
    int Building = 0;
    int Floor = 0;
    QString IpAdder;
    QString Mac;
    int LockType = 0;
    int DoorDelayTime = 0;
    int DataSaveMode = 0;
    int HostilityBrushCard = 0;
    int Flag = 0;
};

// The rooms with a networked lock (lock type 1), in room order; of the
// given rooms only when rooms is not empty.
bool LoadLockParamRows(const QSqlDatabase &db, QVector<TLockParamRow> *out, QString *error = nullptr,
                       const QList<int> &rooms = {});

// The save modes (table DataSaveMode): ID and title.
bool LoadDataSaveModes(const QSqlDatabase &db, QVector<QPair<int, QString>> *out, QString *error = nullptr);

// False, with message 15 or 17 shown, when the door time or the invalid-swipe
// count is out of range.
bool CheckLockParams(const TLockParamRow &row, Prompt &prompt);

// The device entry of a room's lock (IP, MAC, lock type, room, settings).
TNetworkLockInfo LockParamEntry(const TLockParamRow &row);

// "设置门锁信息": checks the settings, stores them in roominfo and sends them
// to the lock (1045). 0 when refused before anything was sent (said through
// the prompt); otherwise the result of doIt.
int SetLockParams(const QSqlDatabase &db, const TLockParamRow &row, Prompt &prompt, TOperateControl &control,
                  const QList<QObject *> &receivers = {}, int timeoutMs = TOperateControl::DoItTimeoutMs);

// "重载用户资料": loads the lock with the cards (the room's valid cards, as
// CardsValidForRoom lists them), door 1 and card type 4 each (1047). None:
// message 37 and nothing is sent (0).
int ReloadLockUsers(const TLockParamRow &row, TTCPIPLockInfos cards, Prompt &prompt, TOperateControl &control,
                    const QList<QObject *> &receivers = {}, int timeoutMs = TOperateControl::DoItTimeoutMs);

// "初始化设备": asks message 32; on Yes clears what the option names in every
// room's lock (1058). 0 when nothing was sent (no room, or No).
int InitializeDevices(const QVector<TLockParamRow> &rooms, int option, Prompt &prompt, TOperateControl &control,
                      const QList<QObject *> &receivers = {}, int timeoutMs = TOperateControl::DoItTimeoutMs);

// The texts of the progress of these commands (9033, 9026, 9046).
QString LockAdminProgressText(int message, const QVariant &wParam, const QVariant &lParam, int room);
