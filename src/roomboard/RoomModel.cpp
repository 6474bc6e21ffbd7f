/*
 * Holds the room board's data objects. The board owns its rooms in FRoomList and places them in
 * FCells, a row-major vector of cells, filled by a cursor that wraps around. Setters return early
 * when a value is unchanged. Otherwise a repaint passes through TRoom::Repaint to the board's
 * cellChanged signal, carrying the room's rectangle. TRoomSwitch ticks once a second during a
 * timed power-on and asks for power off when FEndTime is reached. PlanCell turns a room's state,
 * switch and networked lock into a plan the grid widget paints. TSwitchStateItems stores switch
 * modes in a list and looks them up by MAC through a hash index.
 */
#include "roomboard/RoomModel.h"

#include "core/Clock.h"

#include <algorithm>

std::atomic<bool> BoardRefreshPending{false};

namespace {
constexpr int SwitchTimerMs = 1000;
constexpr int NameLength = 10;
}  // namespace

// A repeated value returns early, so redundant updates never invalidate the cell; a lock without a
// room only stores the value.
void TNetworkLock::SetNLockConnect(TNLockConnect c)
{
    if (c == FNLockConnect)
        return;
    FNLockConnect = c;
    if (FOwner)
        FOwner->Repaint();
}

void TNetworkLock::SetNLockOpenDoor(TNLockOpenDoorMode m)
{
    if (m == FNLockOpenDoor)
        return;
    FNLockOpenDoor = m;
    if (FOwner)
        FOwner->Repaint();
}

TRoomSwitch::TRoomSwitch(TRoom *owner)
    : FOwner(owner)
{
    Timer.setInterval(SwitchTimerMs);
    connect(&Timer, &QTimer::timeout, this, &TRoomSwitch::TimerTick);
}

TRoomSwitch::~TRoomSwitch() = default;

void TRoomSwitch::Repaint()
{
    if (FOwner)
        FOwner->Repaint();
}

void TRoomSwitch::SetSwitchState(TSwitchState s)
{
    if (s == FSwitchState)
        return;
    FSwitchState = s;
    Repaint();
}

void TRoomSwitch::SetMCState(int s)
{
    if (s == FMCState)
        return;
    FMCState = s;
    Repaint();
}

void TRoomSwitch::SetCommandState(TCommandState s)
{
    if (s == FCommandState)
        return;
    FCommandState = s;
    Repaint();
}

void TRoomSwitch::SetEnabled(bool e)
{
    if (e == FEnabled)
        return;
    FEnabled = e;
    EnabledChanged();
}

// This runs on every change of Enabled, in both directions, and acts on the switch state, not on
// the new flag. With the switch ON, the end time is the begin time plus the operator minutes; for
// example, 10:00 plus 30 gives 10:30. The timer starts only for a positive time. In any other
// state the timer stops and the time is zeroed.
void TRoomSwitch::EnabledChanged()
{
    Repaint();
    if (FSwitchState == ssON) {
        // The cast to qint64 comes before multiplying, so large minute counts cannot overflow int.
        FEndTime = FBegTime.addSecs(qint64(FOperatorTime) * 60);
        if (FOperatorTime > 0)
            Timer.start();
    } else {
        Timer.stop();
        FOperatorTime = 0;
    }
}

// When the clock reaches FEndTime, the switch asks for power off, sending room number 0 when it
// has no room. It then goes OFF and is disabled. Timer.stop is needed as well: SetEnabled does
// nothing if the switch is already disabled. OnTimer is emitted on every tick, including the last
// one.
void TRoomSwitch::TimerTick()
{
    if (Clock::now() >= FEndTime) {
        emit powerOffRequested(FOwner ? FOwner->RoomNo() : 0, FMac);
        SetSwitchState(ssOFF);
        FOperatorTime = 0;
        SetEnabled(false);
        emit TimeFinish();
        Timer.stop();
    }
    emit OnTimer();
}

TRoom::TRoom(TRoomBoard *owner)
    : FOwner(owner)
{}

TRoom::~TRoom() = default;

// The count is set straight from the list size, without the repaint that SetGuestCount would
// cause.
void TRoom::AddGuest(const TCardholder &guest)
{
    FGuest.append(guest);
    FGuestCount = int(FGuest.size());
}

// The card number is checked only for emptiness. The returned pointer points into FGuest and may
// dangle after a later AddGuest.
const TCardholder *TRoom::GuestInfo(const QString &cardNumber) const
{
    if (cardNumber.isEmpty() || FGuest.isEmpty())
        return nullptr;
    return &FGuest.first();
}

void TRoom::SetRoomState(TRoomState s)
{
    if (s == FRoomState)
        return;
    FRoomState = s;
    Repaint();
}

void TRoom::SetGuestCount(int n)
{
    if (n == FGuestCount)
        return;
    FGuestCount = n;
    Repaint();
}

void TRoom::SetExistfailedCard(int n)
{
    if (n == FExistfailedCard)
        return;
    FExistfailedCard = n;
    Repaint();
}

// The previous lock is destroyed, and the new lock's back-pointer is set to this room.
void TRoom::SetLock(std::unique_ptr<TLock> lock)
{
    FLock = std::move(lock);
    if (FLock)
        FLock->SetOwner(this);
}

// Both conditions must hold: the type field must name a networked lock, and the object must derive
// from TNetworkLock.
TNetworkLock *TRoom::NetworkLock() const
{
    if (!FLock)
        return nullptr;
    const TLockType t = FLock->LockType();
    if (t != lkTCPNetworkLock && t != lkRS485NetworkLock)
        return nullptr;
    return dynamic_cast<TNetworkLock *>(FLock.get());
}

void TRoom::Repaint()
{
    if (FOwner)
        FOwner->NeedRepaintObject(this);
}

TRoomBoard::TRoomBoard(QObject *parent)
    : QObject(parent)
{
    // A single null cell keeps index 0 valid for AddRoom before SetRoomCount has run.
    FCells.assign(1, nullptr);
}

// The rooms hold a pointer back to the board, so they are destroyed before the board's other
// members.
TRoomBoard::~TRoomBoard()
{
    // Rooms hold a pointer back to the board; they go first.
    FSelectRoom.clear();
    FRoomList.clear();
}

// Example: 10 rooms on a board 400 pixels wide give 5 columns and 10/5+1 = 3 rows. Rooms whose old
// position still fits are placed again. Others stay in FRoomList but leave the cells, and the fill
// cursor is not reset.
void TRoomBoard::SetRoomCount(int n, int width)
{
    if (n <= 0)
        return;
    // A board narrower than one cell still shows one column.
    const int cols = std::max(1, width / CellWidth);
    int rows = n / cols + 1;
    if (cols * rows < n)
        ++rows;
    std::vector<TRoom *> cells(size_t(cols) * size_t(rows), nullptr);
    for (const auto &r : FRoomList) {
        if (r->FCol < cols && r->FRow < rows)
            cells[size_t(r->FRow) * cols + r->FCol] = r.get();
    }
    FColCount = cols;
    FRowCount = rows;
    FCells = std::move(cells);
    emit layoutChanged();
}

// The cell index is row times column count plus column. A room refused because its cell is taken
// is destroyed on return. Example: cursor at column 2, row 1 gives the rect (160, 60, 80, 60). The
// cursor moves along the row, then to the next row, then back to 0,0, so a full board refuses
// further rooms.
bool TRoomBoard::AddRoom(std::unique_ptr<TRoom> room)
{
    TRoom *&cell = FCells[size_t(FRoomRowFlag) * FColCount + FRoomColFlag];
    if (cell)
        return false;
    TRoom *r = room.get();
    r->FOwner = this;
    r->FCol = FRoomColFlag;
    r->FRow = FRoomRowFlag;
    r->FRect = QRect(FRoomColFlag * CellWidth, FRoomRowFlag * CellHeight, CellWidth, CellHeight);
    FRoomList.push_back(std::move(room));
    cell = r;
    if (++FRoomColFlag >= FColCount) {
        FRoomColFlag = 0;
        if (++FRoomRowFlag >= FRowCount)
            FRoomRowFlag = 0;
    }
    return true;
}

// This returns to the constructor's single-cell state and resets the fill cursor.
void TRoomBoard::ClearRoom()
{
    FSelectRoom.clear();
    FRoomList.clear();
    FRoomColFlag = 0;
    FRoomRowFlag = 0;
    FColCount = 1;
    FRowCount = 1;
    FCells.assign(1, nullptr);
    emit layoutChanged();
}

TRoom *TRoomBoard::FindRoom(int roomNo) const
{
    for (const auto &r : FRoomList)
        if (r->RoomNo() == roomNo)
            return r.get();
    return nullptr;
}

// The index follows the order in which rooms were added; an index out of range gives null.
TRoom *TRoomBoard::GetRoom(int index) const
{
    return index >= 0 && size_t(index) < FRoomList.size() ? FRoomList[size_t(index)].get() : nullptr;
}

// Only TCP locks are compared, so a room with an RS-485 lock is never found by MAC.
TRoom *TRoomBoard::FindRoomByMAC(const QString &mac) const
{
    for (const auto &r : FRoomList) {
        const auto *lock = dynamic_cast<const TTCPNetworkLock *>(r->Lock());
        if (lock && lock->LockType() == lkTCPNetworkLock && lock->MACAddress() == mac)
            return r.get();
    }
    return nullptr;
}

TRoom *TRoomBoard::RoomAt(int col, int row) const
{
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount)
        return nullptr;
    return FCells[size_t(row) * FColCount + col];
}

int TRoomBoard::NetLockRoomCount() const
{
    return int(std::count_if(FRoomList.begin(), FRoomList.end(),
                             [](const auto &r) { return r->Lock() && r->Lock()->LockType() == lkTCPNetworkLock; }));
}

// A room with guests is left out of the count for its state.
int TRoomBoard::RoomStateCount(TRoomState state) const
{
    return int(std::count_if(FRoomList.begin(), FRoomList.end(),
                             [state](const auto &r) { return r->RoomState() == state && r->GuestCount() <= 0; }));
}

int TRoomBoard::ExistGuestCount() const
{
    return int(std::count_if(FRoomList.begin(), FRoomList.end(), [](const auto &r) { return r->GuestCount() > 0; }));
}

int TRoomBoard::SelCount() const
{
    return int(std::count_if(FRoomList.begin(), FRoomList.end(), [](const auto &r) { return r->Selected(); }));
}

// An empty cell is ignored. FSelectRoom stays free of duplicates.
void TRoomBoard::ToggleSelected(int col, int row)
{
    TRoom *r = RoomAt(col, row);
    if (!r)
        return;
    r->FSelected = !r->FSelected;
    if (r->FSelected) {
        if (!FSelectRoom.contains(r))
            FSelectRoom.append(r);
    } else {
        FSelectRoom.removeAll(r);
    }
    NeedRepaintObject(r);
}

// The many flag is taken before the picks are cleared. Because every flag was reset, the toggle
// always picks the clicked cell, unless that cell is empty.
bool TRoomBoard::PlainClick(int col, int row)
{
    const bool many = FSelectRoom.size() > 1;
    for (TRoom *r : std::as_const(FSelectRoom)) {
        r->FSelected = false;
        NeedRepaintObject(r);
    }
    FSelectRoom.clear();
    ToggleSelected(col, row);
    return many;
}

void TRoomBoard::NeedRepaintObject(TRoom *room)
{
    if (room)
        emit cellChanged(room->Rect());
}

// With two or more picks, the background follows the room's Selected flag. Otherwise drawnSelected
// is written into the room first. Guests then override the state colour. The state's integer value
// indexes byState; for example, value 1 gives Service. Values outside the table give Back.
TCellPlan PlanCell(const TRoomBoard &board, TRoom &room, bool drawnSelected)
{
    TCellPlan p;
    using B = TCellPlan::Background;
    if (board.SelectRoom().size() >= 2) {
        p.background = room.Selected() ? B::Highlight : B::Back;
    } else {
        room.SetSelected(drawnSelected);
        if (drawnSelected) {
            p.background = B::Highlight;
        } else if (room.GuestCount() >= 1) {
            p.background = B::Egt;
        } else {
            static constexpr B byState[RoomStateCount] = {B::Back,     B::Service, B::Booked,
                                                          B::Reserved, B::Dirty,   B::Egt};
            const int s = int(room.RoomState());
            p.background = s >= 0 && s < RoomStateCount ? byState[s] : B::Back;
        }
    }

    // Name and type are cut to 10 characters at fixed offsets inside the 80 by 60 cell.
    p.texts.append({room.RoomName().left(NameLength), QPoint(20, 20)});
    p.texts.append({room.RoomType().left(NameLength), QPoint(20, 32)});

    using I = TCellPlan::Icon;
    switch (room.RoomState()) {
    case FstNormal:
        p.icons.append({I::stNormal, QPoint(20, 2)});
        break;
    case Bad:
        p.icons.append({I::stBad, QPoint(20, 2)});
        break;
    case Booked:
        p.icons.append({I::stBooked, QPoint(20, 2)});
        break;
    case Reserved:
        p.icons.append({I::stReserved, QPoint(20, 2)});
        break;
    case Dirty:
        p.icons.append({I::stDirty, QPoint(20, 2)});
        break;
    case Engross:
        if (room.GuestCount() >= 1) {
            p.icons.append({I::Guest, QPoint(20, 2)});
            // The guest count text is placed just after the guest icon.
            p.texts.append({QStringLiteral("x%1").arg(room.GuestCount()), QPoint(22, 2), false, true});
        }
        break;
    }

    const TRoomSwitch *sw = room.RoomSwitch();
    const TLock *lock = room.Lock();
    if (room.SwitchVisible() && sw) {
        // The table follows the order of TSwitchState: 0 Disconnect, 1 OFF, 2 ON.
        static constexpr I switchIcons[] = {I::ssDisconnect_, I::ssOff, I::ssOn};
        p.icons.append({switchIcons[sw->SwitchState()], QPoint(2, 20), true});
        const bool lockIsTcp = lock && lock->LockType() == lkTCPNetworkLock;
        // The switch's door contact shows when door checking is on and the switch is connected, if
        // either the lock is not TCP or the board prefers the switch; MCState 0 draws the closed
        // door.
        if (board.CheckDoorState && (!lockIsTcp || board.CheckMCDevice == cmcNetWorkSwitch) &&
            sw->SwitchState() != ssDisconnect) {
            p.icons.append({sw->MCState() == 0 ? I::SwitchClosedDoor : I::SwitchOpenDoor, QPoint(2, 20)});
        }
    }

    if (const TNetworkLock *nl = room.NetworkLock()) {
        if (room.ExistfailedCard() > 0)
            p.texts.append({QStringLiteral("!"), QPoint(13, 44), true});
        p.icons.append({nl->NLockConnect() == on ? I::ntOnline : I::ntOffline, QPoint(2, 2)});
        switch (nl->NLockOpenDoor()) {
        case Always:
            p.icons.append({I::ntAlwaysOpen, QPoint(2, 20)});
            break;
        case Key:
            p.icons.append({I::ntKeyOpen, QPoint(2, 20)});
            break;
        case Card:
            p.icons.append({I::ntCardOpen, QPoint(2, 20)});
            break;
        default:
            break;
        }
        // The lock's door contact shows when door checking is on and the lock is online, if either
        // no switch is visible or the board prefers the lock.
        if (board.CheckDoorState && (!room.SwitchVisible() || board.CheckMCDevice == cmcNetWorkLock) &&
            nl->NLockConnect() == on) {
            if (nl->NLockOpenDoor() == omClose)
                p.icons.append({I::ntCloseDoor, QPoint(2, 20)});
            else if (nl->NLockOpenDoor() == omOpen)
                p.icons.append({I::ntOpenDoor, QPoint(2, 20)});
        }
    }
    return p;
}

// A MAC already present is ignored; the index stores the position the entry will take.
void TSwitchStateItems::AddDevice(const TSW_TimeInfo &info)
{
    if (FindSwitch(info.Mac))
        return;
    FIndex.insert(info.Mac, FSwitchItem.size());
    FSwitchItem.append(info);
}

// After removal every later entry moves down one place, so the whole index is rebuilt.
void TSwitchStateItems::DelDevice(const QString &mac)
{
    if (!FIndex.contains(mac))
        return;
    FSwitchItem.removeAt(FIndex.value(mac));
    FIndex.clear();
    for (qsizetype i = 0; i < FSwitchItem.size(); ++i)
        FIndex.insert(FSwitchItem[i].Mac, i);
}

// The pointer points into FSwitchItem and is valid only until the next AddDevice, DelDevice or
// Clear.
TSW_TimeInfo *TSwitchStateItems::FindSwitch(const QString &mac)
{
    const auto it = FIndex.constFind(mac);
    return it == FIndex.constEnd() ? nullptr : &FSwitchItem[*it];
}

// Every field of info is copied; an unknown MAC is ignored.
void TSwitchStateItems::UpdataOperatorMode(const TSW_TimeInfo &info)
{
    if (TSW_TimeInfo *i = FindSwitch(info.Mac)) {
        const QString mac = i->Mac;
        *i = info;
        i->Mac = mac;
    }
}

// The function-local static is built on the first call and shared by every caller afterwards.
TSwitchStateItems &SwitchStateItems()
{
    static TSwitchStateItems items;
    return items;
}
