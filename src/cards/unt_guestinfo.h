#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QSqlRecord;

// Up to four buildings of a card: their IDs and names.
struct TxBuilding
{
    std::array<int, 4> ID{};
    std::array<QString, 4> Name{};
};

// What the workstation knows about one issued card: its record in force, or
// a card user handled by the device command thread.
class TGuestInfo
{
public:
    bool FDeadbolt = false;
    int FCardType = 0;
    int FRoomNo = 0;
    int FBuilding = 0;
    int FFloor = 0;
    QString FCardHolder;
    QString FRom;
    QDateTime FStartTime;
    QDateTime FEndTime;
    QString FGuestID;
    QString FGuestName;
    QString FExplain;
    bool FrPasswordmode = false;
    bool FrOverride = false;
    bool FrDeadboltoverride = false;
    QString FMakeuser;
    int Fcardstatus = 0;
    QString FMac;
    QString FIpAddress;
    bool FrPassagemode = false;
    QString FCommondoors;
    QDateTime Ftimebegtable;
    QDateTime Ftimeendtable;
    QByteArray FPicture;  // JPEG bytes, empty when none
    int FIssusStaus = 0;
    QString FGuestCourse;
    QString FRoomName;
    std::array<int, 4> FAreaNumber{};
    QDateTime FInputDateTime;
    TxBuilding FxBuilding;
    std::array<int, 4> FxFloor{};

    void SetDeadbolt(bool v) { FDeadbolt = v; }
    void SetCardType(int v) { FCardType = v; }
    void SetRoomNo(int v) { FRoomNo = v; }
    void SetBuilding(int v) { FBuilding = v; }
    void SetFloor(int v) { FFloor = v; }
    void SetCardHolder(const QString &v) { FCardHolder = v; }
    void SetRom(const QString &v) { FRom = v; }
    void SetStartTime(const QDateTime &v) { FStartTime = v; }
    void SetEndTime(const QDateTime &v) { FEndTime = v; }
    void SetGuestID(const QString &v) { FGuestID = v; }
    void SetGuestName(const QString &v) { FGuestName = v; }
    void SetExplain(const QString &v) { FExplain = v; }
    void SetrPasswordmode(bool v) { FrPasswordmode = v; }
    void SetrOverride(bool v) { FrOverride = v; }
    void SetrDeadboltoverride(bool v) { FrDeadboltoverride = v; }
    void SetMakeuser(const QString &v) { FMakeuser = v; }
    void Setcardstatus(int v) { Fcardstatus = v; }
    void SetMac(const QString &v) { FMac = v; }
    void SetIpAddress(const QString &v) { FIpAddress = v; }
    void SetrPassagemode(bool v) { FrPassagemode = v; }
    void SetCommondoors(const QString &v) { FCommondoors = v; }
    void Settimebegtable(const QDateTime &v) { Ftimebegtable = v; }
    void Settimeendtable(const QDateTime &v) { Ftimeendtable = v; }
    void SetPicture(const QByteArray &v) { FPicture = v; }
    void SetIssusStaus(int v) { FIssusStaus = v; }
    void SetGuestCourse(const QString &v) { FGuestCourse = v; }
    void SetRoomName(const QString &v) { FRoomName = v; }
    void SetAreaNumber(const std::array<int, 4> &v) { FAreaNumber = v; }
    void SetInputDateTime(const QDateTime &v) { FInputDateTime = v; }
    void SetxBuilding(const TxBuilding &v) { FxBuilding = v; }
    void SetxFloor(const std::array<int, 4> &v) { FxFloor = v; }
};

// An owning list of TGuestInfo.
class TGuestCardList
{
public:
    // Takes ownership; returns the index of the new entry.
    int Add(std::unique_ptr<TGuestInfo> info);
    // The first entry, or nullptr when the list is empty.
    TGuestInfo *First() const;
    // The first entry whose FGuestName equals name without regard to case.
    TGuestInfo *FindGuestInfo(const QString &name) const;

    int Count() const { return int(m_items.size()); }
    TGuestInfo *Items(int index) const { return m_items.at(size_t(index)).get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TGuestInfo>> m_items;
};

// One room of roominfo with its lock and switch parameters.
class TRoomInfo
{
public:
    TRoomInfo() = default;
    // Built from one row of "select * from roominfo".
    explicit TRoomInfo(const QSqlRecord &row);

    int FLockType = 0;
    int Fbuilding = 0;
    int FRoom = 0;
    int Ffloor = 0;
    int FDataSaveMode = 0;
    int FFoorDelayTime = 0;
    int FCheckDoorsingnal = 0;
    int FCallDoorState = 0;
    QString FIpAdder;
    QString FMac;
    QString Fswitchmac;

    void SetLockType(int v) { FLockType = v; }
    void Setbuilding(int v) { Fbuilding = v; }
    void SetRoom(int v) { FRoom = v; }
    void Setfloor(int v) { Ffloor = v; }
    void SetDataSaveMode(int v) { FDataSaveMode = v; }
    void SetFoorDelayTime(int v) { FFoorDelayTime = v; }
    void SetCheckDoorsingnal(int v) { FCheckDoorsingnal = v; }
    void SetCallDoorState(int v) { FCallDoorState = v; }
    void SetIpAdder(const QString &v) { FIpAdder = v; }
    void SetMac(const QString &v) { FMac = v; }
    void Setswitchmac(const QString &v) { Fswitchmac = v; }
};
