#pragma once

#include "handsets/unt_Handset.h"

#include <QDateTime>

// The lock programming handset: clock, hotel parameters, password, the
// guest-room and common-door tables for the offline locks, and the locks'
// opening logs it brings back.

enum TEnableRoom { ebOn, enOff };
enum TRoomType { GuestRoom, CommRoom };

// One opening of a lock, from a handset's log slot.
struct TRoomRecord
{
    QString CardNumber;  // 8 upper-case hex digits, "00000000" for opening kind 2
    int RoomNumber = 0;
    int Floor = 0;
    int Building = 0;
    int OpenKind = 0;  // 2..10
    QDateTime OpenTime;
};

namespace HandsetMemory {
inline constexpr int GuestTable = 0x1000;
inline constexpr int GuestMarker = 0x1FA0;
inline constexpr int CommonTable = 0x0500;
inline constexpr int CommonMarker = 0x0600;
inline constexpr int LogSlotBase = 0x10000;
inline constexpr int LogSlotSize = 0x2000;
inline constexpr int BlockSize = 32;
inline constexpr int MaxLogSlots = 10;
inline constexpr int MaxGuestRooms = 500;
inline constexpr int MaxCommonDoors = 32;
}  // namespace HandsetMemory

class TLMA : public TDeviceHandset
{
    Q_OBJECT
public:
    static constexpr uint16_t VendorID = 0x1981;
    static constexpr uint16_t ProductID = 0x114A;

    // Scans for the handset at once.
    explicit TLMA(HidTransport *transport = nullptr, QObject *parent = nullptr);

    void SetHotelNumber(const QString &v) { FHotelNumber = v; }
    void SetSector(int16_t v) { FSector = v; }
    void SetEmpPassword(bool v) { FEmpPassword = v; }
    void SetHandsetPassword(const QString &v) { FHandsetPassword = v; }
    void SetDataSaveMode(int v) { FDataSaveMode = v; }

    // Each command gives the device state through *state (HandsetState).
    bool SetHandsetTime(int *state, const QDateTime &time);
    // Refused (InvalidParameter, nothing sent) unless the hotel number is 8 hex digits.
    bool SetSystemParameter(int *state);
    // Refused (InvalidParameter, nothing sent) unless the password is empty
    // (FEmpPassword) or exactly 4 hex digits.
    bool SetSystemPassword(int *state);
    // Log slots in use, 0 on any failure.
    int GetRoomCount();
    bool ClearRoomNumberCount(int *state);
    // Reads every used slot (at most ten) and appends the records to *list;
    // nothing is delivered when a block cannot be read.
    bool GetRecordData(QList<TRoomRecord> *list, int *state);
    // Writes a table: marker invalid, the packets, marker valid. More than
    // 500 guest rooms or 32 common doors are refused before anything is written.
    bool SetRoomNumber(TEnableRoom enable, TRoomType type, int *state, const TRoomList &rooms);
    // One 32-byte block; *status gets the raw status byte of a refused read.
    bool ReadBlock(int address, uint8_t *dest, int *status);
    bool WriteBlock(TRoomType type, int address, const uint8_t *data, int *state);

    // The records of one 8192-byte log slot image; perRecord ticks once per
    // record examined. Records of impossible dates or kinds are skipped.
    static void ParseLogSlot(const uint8_t *slot, int size, QList<TRoomRecord> *list,
                             const std::function<void()> &perRecord = {});

private:
    int roomCount(int *state);
    bool readBlock(int address, uint8_t *dest, int *status);
    bool writeBlock(TRoomType type, int address, const uint8_t *data, int *state);
    // Sends a command without block data: three writes, one read.
    bool sendSimple(int *state);
    static bool refuseBusy(int *state);

    int16_t FSector = 0;
    int FDataSaveMode = 0;
    QString FHotelNumber;
    bool FEmpPassword = false;
    QString FHandsetPassword;
};
