#pragma once

#include "core/Dialect.h"
#include "core/WindowMessages.h"
#include "roomboard/RoomModel.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

// The board's database side: the room tree's rows, the tree filter, the room
// query, the room-state reads and writes and the look-ups of the status
// listener. Everything runs on the main thread's connection (dm().conn())
// unless a connection is given; every value is a bound parameter.

// Tree node types.
enum TTreetype : int {
    TtRoom = 0,
    TtBuilding = 1,
    TtFloor = 2,
    TtRoomType = 3,
    TtChildType = 4,
    TtRoomState = 5,
    TtChildState = 6
};

// Data of one tree node.
struct TTreeRoom
{
    TTreetype Treetype = TtRoom;
    int id = 0;
    QString name;
    bool bChecked = true;
};

// Floor 127 is the ground floor.
inline constexpr int GroundFloor = 127;
QString FloorCaption(int floor);
// The floors of a building as the tree lists them: the ground floor "G"
// where a ground floor stands, then the others by number (F1, F2 ... F130).
QVector<int> FloorsInTreeOrder(QVector<int> floors);

// Rows of the room tree.
struct TRoomTreeData
{
    struct Item
    {
        int id = 0;
        QString title;
    };
    struct BuildingItem
    {
        int id = 0;
        QString name;
        QList<int> floors;  // descending
    };
    QList<Item> states;
    QList<Item> types;
    QList<BuildingItem> buildings;
};
// False with the database's message in *error when a query fails; `data`
// then holds what was read so far.
bool ReadRoomTree(TRoomTreeData *data, QString *error, QSqlDatabase db = {});

// One node of the tree in tree order (parents before their children), with
// its check box as the operator left it.
struct TTreeNodeState
{
    TTreeRoom room;
    bool checked = true;
    int parent = -1;  // index of the parent node, -1 for a root
};

// A piece of the room query's WHERE clause with its bound values.
struct TSqlFilter
{
    QString text;
    QVariantList values;
    TSqlFilter &operator+=(const TSqlFilter &o)
    {
        text += o.text;
        values += o.values;
        return *this;
    }
};

struct TTreeFilter
{
    TSqlFilter fsBuilding, fsRoomType, fsRoomState;
    TSqlFilter all() const
    {
        TSqlFilter f = fsBuilding;
        f += fsRoomType;
        f += fsRoomState;
        return f;
    }
};

// Carries changed check boxes of Room/Building/RoomType/RoomState nodes to
// their children (updating `checked` and `bChecked`) and builds the filter
// from the checked floors, room types and states (each a set in one bound
// value; the dialect is the main connection's unless one is given).
TTreeFilter ApplyTreeChecks(QList<TTreeNodeState> &nodes, const Dialect *dialect = nullptr);

// Sort orders of the room query.
inline constexpr int SortByRoom = 0;
inline constexpr int SortByState = 1;

// The room query's text for a filter and sort order (values bind in order).
QString SearchRoomSql(const QString &filter, int compositor);

// One row of the room query, as the board takes it.
struct TBoardRow
{
    int Room = 0;
    QString room_str;
    QString logogram;
    int GuestCount = 0;
    int waitmakecardcount = 0;
    int RoomStateID = 0;
    int Building = 0;
    int Floor = 0;
    int locktype = 0;
    QString mac;
    QString ipadder;
    int Longopendoor = 0;
    QString switchmac;
    bool openStay = false;
};
// Runs the room query; false with the database's message on failure.
bool ExecSearchRoom(const TSqlFilter &filter, int compositor, QList<TBoardRow> *rows, QString *error,
                    QSqlDatabase db = {});

// Settings the board's fill depends on.
struct TBoardSettings
{
    int NetWorkLock = 0;
    int NetWorkSwitch = 0;
    int CheckDoorState = 0;
    int CheckMCDevice = 0;
    TBoardColors colors;
};
TBoardSettings CurrentBoardSettings();

// Fills the board from the rows: rooms, locks, switches (through the
// switch-state list), colours and the door-state settings.
void FillBoard(TRoomBoard &board, const QList<TBoardRow> &rows, int width, const TBoardSettings &s);

int ReadRoomState(int room, QSqlDatabase db = {});
bool WriteRoomState(int state, int room, QSqlDatabase db = {});
int CountRoomsInState(int state, QSqlDatabase db = {});
int CountAllRooms(QSqlDatabase db = {});

// Legend counts of the whole hotel, by state code.
std::array<int, RoomStateCount> LegendCounts(QSqlDatabase db = {});

// Writes the new state into the first eight rooms that are not occupied and
// returns the block of message 9048 naming them (rooms: room number and its
// current state, in grid order).
TRoomStateChange ChangeRoomStates(const QList<QPair<int, int>> &rooms, int newState, QString *error,
                                  QSqlDatabase db = {});
// Re-reads guest count and state of the block's rooms that are on the board.
void ApplyRoomStateChange(TRoomBoard &board, const TRoomStateChange &change, QSqlDatabase db = {});

// Look-ups of the status listener.
QString LockRoomByMAC(const QString &mac, QSqlDatabase db = {});
bool RoomBuildingFloor(const QString &room, int *building, int *floor, QSqlDatabase db = {});
// LockRoomByMAC with RoomBuildingFloor of its answer, in one look-up for a
// room's lock.
struct TLockPlace
{
    QString room;
    int building = 0;
    int floor = 0;
};
TLockPlace LockPlaceByMAC(const QString &mac, QSqlDatabase db = {});
// GetCardHolder and CardTypeNameOfCardNumber of a lock's card number (eight
// hex digits) in one look-up; any other text takes the two.
struct TLockCardInfo
{
    QString holder;
    QString cardType;
};
TLockCardInfo LockCardInfo(const QString &cardNumber, QSqlDatabase db = {});
// The same for many at once (a burst of lock events in one round trip):
// every MAC and card number given has its answer in the result.
QHash<QString, TLockPlace> LockPlacesByMAC(const QStringList &macs, QSqlDatabase db = {});
QHash<QString, TLockCardInfo> LockCardInfos(const QStringList &cardNumbers, QSqlDatabase db = {});
QString SwitchRoomByMAC(const QString &mac, QSqlDatabase db = {});
// The card type's title of the in-force record whose serial ends with the
// lock's card number (its last six digits); empty when there is none.
QString CardTypeNameOfCardNumber(const QString &cardNumber, QSqlDatabase db = {});
// The in-force serial that a switch's card number (the lock card number, the
// serial's last six digits) stands for; the card number itself when none.
QString RomOfCardNumber(const QString &cardNumber, QSqlDatabase db = {});

// Power-switch log row (NetworkSwitchOperator).
bool WriteSwitchLog(const QString &mode, int room, const QString &holder, const QString &cardNumber,
                    QSqlDatabase db = {});
