#pragma once

#include "core/RoomStates.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The room board's objects: one TRoom per cell, its lock and its power
// switch, and the board (TRoomBoard) that lays them out in cells, counts them
// and tells the view which cell to repaint. No widgets here: the grid widget
// paints what PlanCell says.

// Lock types; the numbers are those of roominfo.locktype.
enum TLockType : int { lkStandard = 0, lkTCPNetworkLock = 1, lkRS485NetworkLock = 2, lkWireless = 3 };
enum TNLockConnect : int { OFF = 0, on = 1 };
enum TNLockOpenDoorMode : int { NoShow = 0, Always = 1, Key = 2, Card = 3, omClose = 4, omOpen = 5 };
enum TSwitchState : int { ssDisconnect = 0, ssOFF = 1, ssON = 2 };
enum TCommandState : int { csAutoOperator = 0, csHandOperator = 1 };
// Whose door contact the board shows when a room has both a networked lock
// and a power switch.
enum TCheckMCDevice : int { cmcNetWorkSwitch = 0, cmcNetWorkLock = 1 };

// Cell size of the board.
inline constexpr int CellWidth = 80;
inline constexpr int CellHeight = 60;

class TRoom;
class TRoomBoard;

class TCardholder
{
public:
    QString FName;
};

class TLock
{
public:
    explicit TLock(TRoom *owner = nullptr)
        : FOwner(owner)
    {}
    virtual ~TLock() = default;
    TLockType LockType() const { return FLockType; }
    void SetLockType(TLockType t) { FLockType = t; }
    TRoom *Owner() const { return FOwner; }
    void SetOwner(TRoom *owner) { FOwner = owner; }

protected:
    TLockType FLockType = lkStandard;
    TRoom *FOwner = nullptr;
};

class TNetworkLock : public TLock
{
public:
    using TLock::TLock;
    QString MACAddress() const { return FMACAddress; }
    void SetMACAddress(const QString &mac) { FMACAddress = mac; }
    TNLockConnect NLockConnect() const { return FNLockConnect; }
    void SetNLockConnect(TNLockConnect c);
    TNLockOpenDoorMode NLockOpenDoor() const { return FNLockOpenDoor; }
    void SetNLockOpenDoor(TNLockOpenDoorMode m);

protected:
    QString FMACAddress;
    TNLockConnect FNLockConnect = OFF;
    TNLockOpenDoorMode FNLockOpenDoor = NoShow;
};

class TTCPNetworkLock : public TNetworkLock
{
public:
    using TNetworkLock::TNetworkLock;
    QString IPAddress() const { return FIPAddress; }
    void SetIPAddress(const QString &ip) { FIPAddress = ip; }

private:
    QString FIPAddress;
};

class TRS485NetwokLock : public TNetworkLock
{
public:
    using TNetworkLock::TNetworkLock;
};

// One room's power switch. A timed power-on runs the 1-second timer; when the
// time is up the switch asks for power off (powerOffRequested, the command
// thread's business) and goes to ssOFF.
class TRoomSwitch : public QObject
{
    Q_OBJECT
public:
    explicit TRoomSwitch(TRoom *owner);
    ~TRoomSwitch() override;

    TSwitchState SwitchState() const { return FSwitchState; }
    void SetSwitchState(TSwitchState s);
    int MCState() const { return FMCState; }
    void SetMCState(int s);
    TCommandState CommandState() const { return FCommandState; }
    void SetCommandState(TCommandState s);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool e);

    QString Mac() const { return FMac; }
    void SetMac(const QString &mac) { FMac = mac; }
    QString CardNumber() const { return FCardNumber; }
    void SetCardNumber(const QString &c) { FCardNumber = c; }
    int AlarmState() const { return FAlarmState; }
    void SetAlarmState(int a) { FAlarmState = a; }
    QDateTime BegTime() const { return FBegTime; }
    void SetBegTime(const QDateTime &t) { FBegTime = t; }
    QDateTime EndTime() const { return FEndTime; }
    void SetEndTime(const QDateTime &t) { FEndTime = t; }
    int OperatorTime() const { return FOperatorTime; }
    void SetOperatorTime(int minutes) { FOperatorTime = minutes; }
    int Circuitry1() const { return FCircuitry1; }
    int Circuitry2() const { return FCircuitry2; }
    TRoom *Owner() const { return FOwner; }
    bool TimerActive() const { return Timer.isActive(); }

    // One tick of the timer (public so a test can drive it without waiting).
    void TimerTick();

signals:
    void OnTimer();
    void TimeFinish();
    // Both circuits of this switch must go off (room number, switch MAC).
    void powerOffRequested(int room, const QString &mac);

private:
    void EnabledChanged();
    void Repaint();

    QTimer Timer;
    QDateTime FEndTime;
    int FOperatorTime = 0;
    int FCircuitry2 = 0;
    int FMCState = 0;
    int FCircuitry1 = 0;
    int FAlarmState = 0;
    QString FCardNumber;
    QString FMac;
    QDateTime FBegTime;
    TSwitchState FSwitchState = ssDisconnect;
    TRoom *FOwner = nullptr;
    TCommandState FCommandState = csAutoOperator;
    bool FEnabled = false;
};

class TRoom
{
public:
    explicit TRoom(TRoomBoard *owner = nullptr);
    ~TRoom();
    TRoom(const TRoom &) = delete;
    TRoom &operator=(const TRoom &) = delete;

    void AddGuest(const TCardholder &guest);
    // The first guest when a card number is given and the room has guests.
    const TCardholder *GuestInfo(const QString &cardNumber) const;
    void UpdateRoomState() {}

    int RoomNo() const { return FRoomNo; }
    void SetRoomNo(int n) { FRoomNo = n; }
    QString RoomName() const { return FRoomName; }
    void SetRoomName(const QString &n) { FRoomName = n; }
    int Building() const { return FBuilding; }
    void SetBuilding(int b) { FBuilding = b; }
    int Floor() const { return FFloor; }
    void SetFloor(int f) { FFloor = f; }
    int Area() const { return FArea; }
    void SetArea(int a) { FArea = a; }
    QString Explain() const { return FExplain; }
    void SetExplain(const QString &e) { FExplain = e; }
    QString RoomType() const { return FRoomType; }
    void SetRoomType(const QString &t) { FRoomType = t; }
    TRoomState RoomState() const { return FRoomState; }
    void SetRoomState(TRoomState s);
    int GuestCount() const { return FGuestCount; }
    void SetGuestCount(int n);
    int ExistfailedCard() const { return FExistfailedCard; }
    void SetExistfailedCard(int n);
    bool SwitchVisible() const { return FSwitchVisible; }
    void SetSwitchVisible(bool v) { FSwitchVisible = v; }
    QString Switchmac() const { return FSwitchmac; }
    void SetSwitchmac(const QString &m) { FSwitchmac = m; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool s) { FSelected = s; }
    QRect Rect() const { return FRect; }
    int Row() const { return FRow; }
    int Col() const { return FCol; }
    TRoomBoard *Owner() const { return FOwner; }
    void SetOwner(TRoomBoard *owner) { FOwner = owner; }

    TRoomSwitch *RoomSwitch() const { return FRoomSwitch.get(); }
    void SetRoomSwitch(std::unique_ptr<TRoomSwitch> s) { FRoomSwitch = std::move(s); }
    TLock *Lock() const { return FLock.get(); }
    void SetLock(std::unique_ptr<TLock> lock);
    // The lock as a networked lock (TCP or RS-485), else null.
    TNetworkLock *NetworkLock() const;

    // Invalidates only this room's cell.
    void Repaint();

private:
    friend class TRoomBoard;
    TRoomBoard *FOwner = nullptr;
    int FFloor = 0;
    int FRoomNo = 0;
    int FBuilding = 0;
    QString FRoomType;
    int FArea = 0;
    QString FExplain;
    QString FRoomName;
    TRoomState FRoomState = FstNormal;
    QList<TCardholder> FGuest;
    QRect FRect;
    int FRow = 0;
    int FCol = 0;
    bool FSelected = false;
    int FGuestCount = 0;
    int FExistfailedCard = 0;
    bool FSwitchVisible = false;
    QString FSwitchmac;
    std::unique_ptr<TRoomSwitch> FRoomSwitch;
    std::unique_ptr<TLock> FLock;
};

// Six cell colours (0xRRGGBB).
struct TBoardColors
{
    uint32_t BackColor = 0xFFFFFF;
    uint32_t ServiceColor = 0x808080;
    uint32_t ReservedColor = 0x00FFFF;
    uint32_t EgtColor = 0xFF0000;
    uint32_t DirtyColor = 0x808000;
    uint32_t BookedColor = 0x00FF00;
};

// The board's rooms and cells: what the grid widget shows.
class TRoomBoard : public QObject
{
    Q_OBJECT
public:
    explicit TRoomBoard(QObject *parent = nullptr);
    ~TRoomBoard() override;

    // Sets the layout for n rooms on a board `width` pixels wide (n = 0
    // changes nothing). Every cell is emptied of nothing: ClearRoom does that.
    void SetRoomCount(int n, int width);
    int RoomCount() const { return int(FRoomList.size()); }
    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }

    // Puts the room in the cell at the fill cursor; false (and the room is
    // dropped) when that cell already holds a room.
    bool AddRoom(std::unique_ptr<TRoom> room);
    void ClearRoom();

    TRoom *FindRoom(int roomNo) const;
    TRoom *GetRoom(int index) const;
    TRoom *FindRoomByMAC(const QString &mac) const;
    TRoom *RoomAt(int col, int row) const;
    const std::vector<std::unique_ptr<TRoom>> &Rooms() const { return FRoomList; }

    int NetLockRoomCount() const;
    int RoomStateCount(TRoomState state) const;
    int ExistGuestCount() const;
    int ExistRoomCount() const { return ExistGuestCount(); }
    int SelCount() const;

    // Ctrl-click picking.
    void ToggleSelected(int col, int row);
    // A plain click: drops every pick, then picks the clicked cell. True when
    // more than one room was picked before (the whole board must repaint).
    bool PlainClick(int col, int row);
    const QList<TRoom *> &SelectRoom() const { return FSelectRoom; }

    TBoardColors Colors;
    bool CheckDoorState = false;
    TCheckMCDevice CheckMCDevice = cmcNetWorkSwitch;

    void NeedRepaintObject(TRoom *room);

signals:
    void cellChanged(const QRect &rect);
    void layoutChanged();

private:
    std::vector<std::unique_ptr<TRoom>> FRoomList;
    QList<TRoom *> FSelectRoom;
    std::vector<TRoom *> FCells;
    int FRoomColFlag = 0;
    int FRoomRowFlag = 0;
    int FColCount = 1;
    int FRowCount = 1;
};

// What one cell shows; the grid widget paints it in this order.
struct TCellPlan
{
    enum Background { Highlight, Back, Service, Booked, Reserved, Dirty, Egt };
    enum Icon {
        stNormal,
        stBad,
        stBooked,
        stReserved,
        stDirty,
        Guest,
        ssDisconnect_,
        ssOff,
        ssOn,
        SwitchClosedDoor,
        SwitchOpenDoor,
        ntOnline,
        ntOffline,
        ntAlwaysOpen,
        ntKeyOpen,
        ntCardOpen,
        ntCloseDoor,
        ntOpenDoor
    };
    struct IconAt
    {
        Icon icon;
        QPoint offset;            // from the cell's top-left
        bool fromBottom = false;  // offset.y() counts up from the bottom edge
    };
    struct TextAt
    {
        QString text;
        QPoint offset;
        bool fromRight = false;  // offset.x() counts left from the right edge
        bool afterIcon = false;  // offset.x() adds the icon's width
    };
    Background background = Back;
    QList<TextAt> texts;
    QList<IconAt> icons;
};

// drawnSelected: whether the grid draws this cell as its current selection.
// Also sets the room's Selected flag as the painting does when fewer than two
// rooms are picked.
TCellPlan PlanCell(const TRoomBoard &board, TRoom &room, bool drawnSelected);

// One switch's control mode, kept across board reloads.
struct TSW_TimeInfo
{
    TCommandState CommandState = csAutoOperator;
    TSwitchState SwitchState = ssDisconnect;
    QDateTime BegTime;
    int OperatorTime = 0;
    QDateTime EndTime;
    bool Enabled = false;
    QString Mac;
};

class TSwitchStateItems
{
public:
    void AddDevice(const TSW_TimeInfo &info);
    void DelDevice(const QString &mac);
    TSW_TimeInfo *FindSwitch(const QString &mac);
    void UpdataOperatorMode(const TSW_TimeInfo &info);
    int DeviceCount() const { return int(FSwitchItem.size()); }
    void Clear()
    {
        FSwitchItem.clear();
        FIndex.clear();
    }

private:
    QList<TSW_TimeInfo> FSwitchItem;
    // Position of each MAC in FSwitchItem: a board of thousands of switches
    // looks every one of them up on each refill.
    QHash<QString, qsizetype> FIndex;
};

// The process-wide switch-state list.
TSwitchStateItems &SwitchStateItems();

// Set by the card dialogs and the door commands when the whole board must be
// read again; the main window's three-second timer does it and clears it.
extern std::atomic<bool> BoardRefreshPending;
