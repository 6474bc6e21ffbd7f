#pragma once

#include "handsets/HidTransport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The common base of the lock programming handset and the record reader:
// finds the device by vendor and product ID, frames commands into output
// reports, reads the answers and turns their status byte into a device state.

enum TDeviceType { dtLa139 = 0, dtLa140 = 1, dtPPT = 2, dtZi168 = 3 };

// Device states (DecodeStatus). Callers show them with Language().HandsetEvtMsg.
namespace HandsetState {
inline constexpr int NoAnswer = -1;
inline constexpr int Done = 0;
inline constexpr int Busy = 1;
inline constexpr int ChecksumError = 2;
inline constexpr int PasswordRefused = 3;
inline constexpr int MemoryFull = 4;
// The handset answered a log count of 0 ("The handset holds no records.").
inline constexpr int NoRecords = 5;
// Not a status byte of the device: the program refused the input before
// anything was sent ("Invalid parameter for the handset.").
inline constexpr int InvalidParameter = 6;
}  // namespace HandsetState

class THdRoomInfo
{
public:
    void SetBuilding(int v) { FBuilding = v; }
    void SetFloor(int v) { FFloor = v; }
    void SetCommDoor(int v) { FCommDoor = v; }
    void SetMotorInterval(int v) { FMotorInterval = v; }
    void SetRoomnumber(int v) { FRoomnumber = v; }
    void SetRoomparameter(int v) { FRoomparameter = v; }
    void SetDistrict(int v) { FDistrict = v; }

    int FBuilding = 0;
    int FFloor = 0;
    int FCommDoor = 0;
    int FMotorInterval = 0;
    int FRoomnumber = 0;
    int FRoomparameter = 0;
    int FDistrict = 0;
};

class TRoomList
{
public:
    void AddRoom(const THdRoomInfo &room)
    {
        FRoomList.append(room);
        FRoomCount = int(FRoomList.size());
    }
    // Null when the index is outside the list.
    const THdRoomInfo *GetRoom(int index) const
    {
        return index >= 0 && index < FRoomList.size() ? &FRoomList.at(index) : nullptr;
    }
    int FRoomCount = 0;
    QVector<THdRoomInfo> FRoomList;
};

using TRoomInfoPackData = std::array<uint8_t, 32>;
using TRoomInfoPackDatas = QVector<TRoomInfoPackData>;

class TDeviceHandset : public QObject
{
    Q_OBJECT
public:
    // transport null: the process-wide one (DefaultHidTransport()).
    explicit TDeviceHandset(HidTransport *transport = nullptr, QObject *parent = nullptr);
    ~TDeviceHandset() override;

    void SetDeviceType(TDeviceType t) { FDeviceType = t; }
    void SetVendorID(uint16_t id) { FVendorID = id; }
    void SetProductID(uint16_t id) { FProductID = id; }
    void SetDeviceState(int state) { FDeviceState = state; }

    TDeviceType DeviceType() const { return FDeviceType; }
    uint8_t DeviceCode() const;
    bool HasHandset() const { return FHasHandset; }
    QString ProductName() const { return FProductName; }
    QString DevicePath() const { return FDevicePath; }
    int DeviceState() const { return FDeviceState; }
    // A long transfer is running (its commands process window events meanwhile).
    bool Busy() const { return FBusyDepth > 0; }

    // Closes the handle of the previous scan, then opens the first attached
    // device of this vendor and product ID.
    void FindDevice();
    bool OpenDevice();
    void CloseDevice();
    bool WriteReport(const uint8_t *buffer, int length);
    bool ReadReport(uint8_t *buffer, int length);
    // Reads one input report into FReadBuffer; its decoded status, -1 when none came.
    int GetDeviceState();

    static uint8_t Checksum8(const uint8_t *data, int count);
    static int DecodeStatus(uint8_t status);
    static bool StatusOk(uint8_t status) { return status == 0 || status == 2; }
    static TRoomInfoPackDatas PackRoomList(const TRoomList &list);

    // Progress tick of long transfers (once per block).
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    void DoChange();
    // Rescans, then raises the device-change handler. During a transfer the
    // rescan waits until the transfer ends.
    void DoDeviceChange();
    // The first handler set is called at once.
    void SetOnDeviceChange(std::function<void()> handler);

    // The report buffers as the last command left them.
    const uint8_t *SendBuffer() const { return FSendBuffer; }
    const uint8_t *ReadBuffer() const { return FReadBuffer; }

signals:
    // After every rescan, whether or not anything changed.
    void deviceChanged();

protected:
    // Marks a transfer; a command issued while one runs is refused as busy.
    class Transfer
    {
    public:
        explicit Transfer(TDeviceHandset &d);
        ~Transfer();
        Transfer(const Transfer &) = delete;
        Transfer &operator=(const Transfer &) = delete;
        // False when another transfer is running on the device.
        bool ok() const { return m_ok; }

    private:
        TDeviceHandset &m_d;
        bool m_ok;
    };

    // Zero-fills the send buffer and puts the device code, command and length in.
    void BeginCommand(uint8_t command, uint8_t length);
    // Writes the send buffer up to `attempts` times until a write succeeds.
    bool SendCommand(int attempts);
    // Writes the send buffer once and reads the answer into FReadBuffer.
    bool Exchange();
    // Keeps the window alive between blocks.
    void ProcessEvents();
    // The pause a block write needs on this device, with the window alive.
    void BlockPause();

    uint16_t FInputReportByteLength = 0;
    uint16_t FOutputReportByteLength = 0;
    uint8_t FSendBuffer[HidReportLength] = {};
    uint8_t FReadBuffer[HidReportLength] = {};
    bool FDeviceChangeFired = false;
    QString FDevicePath;
    QString FVendorName;
    QString FProductName;
    QString FSerialNumber;
    int FRoomNubmer = 0;
    TDeviceType FDeviceType = dtLa139;
    uint16_t FProductID = 0;
    uint16_t FVendorID = 0;
    bool FHasHandset = false;
    int FDeviceState = 0;

private:
    HidTransport *m_transport;
    std::unique_ptr<HidDevice> m_device;
    std::function<void()> FOnChange;
    std::function<void()> FOnDeviceChange;
    int FBusyDepth = 0;
    bool FRescanPending = false;
};
