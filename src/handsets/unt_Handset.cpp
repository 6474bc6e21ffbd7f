/*
 * Finds the HID device that matches FVendorID and FProductID through a transport, opens it and
 * exchanges fixed-layout reports with it. BeginCommand fills the send buffer with the device code
 * at byte 1, the command at byte 2 and a length at byte 4. SendCommand writes it, and Exchange
 * writes it then reads a reply whose byte 3 DecodeStatus maps to a HandsetState. A Transfer marks
 * the device busy; a device change arriving meanwhile is held until the outermost Transfer ends,
 * and then triggers a rescan.
 */
#include "handsets/unt_Handset.h"

#include "core/UDebug.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

TDeviceHandset::TDeviceHandset(HidTransport *transport, QObject *parent)
    : QObject(parent)
    , m_transport(transport ? transport : &DefaultHidTransport())
{}

TDeviceHandset::~TDeviceHandset()
{
    CloseDevice();
}

uint8_t TDeviceHandset::DeviceCode() const
{
    // Byte 1 of every command; a type not listed gives 0.
    switch (FDeviceType) {
    case dtLa139:
        return 0x02;
    case dtLa140:
        return 0x01;
    case dtPPT:
        return 0x03;
    case dtZi168:
        return 0xA8;
    }
    return 0;
}

void TDeviceHandset::FindDevice()
{
    // The handle of the previous scan is closed first; the design left it open.
    CloseDevice();
    FHasHandset = false;
    FProductName.clear();
    FDevicePath.clear();
    const QVector<HidDeviceInfo> devices = m_transport->enumerate();
    for (const HidDeviceInfo &d : devices) {
        // Only the first matching device with report lengths between 1 and HidReportLength is
        // taken; the loop stops there even when opening fails, leaving FHasHandset false.
        if (d.vendorId != FVendorID || d.productId != FProductID)
            continue;
        // Longer reports than the buffers hold are not supported.
        if (d.inputReportLength > HidReportLength || d.outputReportLength > HidReportLength ||
            d.inputReportLength < 1 || d.outputReportLength < 1)
            continue;
        FDevicePath = d.path;
        FVendorName = d.manufacturer;
        FSerialNumber = d.serialNumber;
        FInputReportByteLength = uint16_t(d.inputReportLength);
        FOutputReportByteLength = uint16_t(d.outputReportLength);
        if (OpenDevice()) {
            FHasHandset = true;
            FProductName = d.product;
        }
        break;
    }
}

bool TDeviceHandset::OpenDevice()
{
    m_device = m_transport->open(FDevicePath);
    return m_device != nullptr;
}

void TDeviceHandset::CloseDevice()
{
    m_device.reset();
}

bool TDeviceHandset::WriteReport(const uint8_t *buffer, int length)
{
    // Without a handset every write fails, so after a failed scan all commands fail.
    return FHasHandset && m_device && m_device->writeReport(buffer, length);
}

bool TDeviceHandset::ReadReport(uint8_t *buffer, int length)
{
    return FHasHandset && m_device && m_device->getInputReport(buffer, length);
}

int TDeviceHandset::GetDeviceState()
{
    // Zeroing first keeps an earlier reply from being read as the new status.
    std::fill(std::begin(FReadBuffer), std::end(FReadBuffer), uint8_t(0));
    if (!ReadReport(FReadBuffer, FInputReportByteLength))
        return HandsetState::NoAnswer;
    return DecodeStatus(FReadBuffer[3]);
}

// The byte sum modulo 256. Example: 0xF0 + 0x20 = 0x110 gives 0x10.
uint8_t TDeviceHandset::Checksum8(const uint8_t *data, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    return uint8_t(sum & 0xFF);
}

int TDeviceHandset::DecodeStatus(uint8_t status)
{
    // Statuses 0 and 2 both count as Done; an unknown byte counts as NoAnswer.
    switch (status) {
    case 0:
    case 2:
        return HandsetState::Done;
    case 1:
        return HandsetState::Busy;
    case 3:
        return HandsetState::ChecksumError;
    case 0xF1:
        return HandsetState::PasswordRefused;
    case 0xF2:
        return HandsetState::MemoryFull;
    default:
        return HandsetState::NoAnswer;
    }
}

// Packs four rooms of eight bytes per packet, with the room number high byte first. Example: five
// rooms give two packets plus one extra that stays zero, so the result holds three; room 1203 is
// stored as 0x04, 0xB3. No rooms give a single zero packet.
TRoomInfoPackDatas TDeviceHandset::PackRoomList(const TRoomList &list)
{
    const int rooms = int(list.FRoomList.size());
    const int packets = (rooms + 3) / 4;
    TRoomInfoPackDatas result(packets + 1, TRoomInfoPackData{});
    for (int i = 0; i < rooms; ++i) {
        const THdRoomInfo &r = list.FRoomList.at(i);
        uint8_t *e = result[i / 4].data() + (i % 4) * 8;
        e[0] = uint8_t(r.FBuilding & 0xFF);
        e[1] = uint8_t((r.FRoomnumber / 256) & 0xFF);
        e[2] = uint8_t(r.FRoomnumber % 256);
        e[3] = uint8_t(r.FFloor & 0xFF);
        e[4] = uint8_t(r.FDistrict & 0xFF);
        e[5] = uint8_t(r.FRoomparameter & 0xFF);
        e[6] = uint8_t(r.FCommDoor & 0xFF);
        e[7] = 0;
    }
    return result;
}

void TDeviceHandset::DoChange()
{
    if (FOnChange)
        FOnChange();
}

void TDeviceHandset::DoDeviceChange()
{
    // While busy, only the rescan request is remembered; the Transfer destructor carries it out
    // later.
    if (Busy()) {
        FRescanPending = true;
        return;
    }
    FRescanPending = false;
    FindDevice();
    if (FOnDeviceChange)
        FOnDeviceChange();
    emit deviceChanged();
}

void TDeviceHandset::SetOnDeviceChange(std::function<void()> handler)
{
    FOnDeviceChange = std::move(handler);
    // The first handler set is called once at once; later handlers are only stored.
    if (FOnDeviceChange && !FDeviceChangeFired) {
        FDeviceChangeFired = true;
        FOnDeviceChange();
    }
}

// Only the outermost Transfer counts: a nested one sees a nonzero depth, so it neither raises the
// depth nor lowers it again.
TDeviceHandset::Transfer::Transfer(TDeviceHandset &d)
    : m_d(d)
    , m_ok(d.FBusyDepth == 0)
{
    if (m_ok)
        ++m_d.FBusyDepth;
}

TDeviceHandset::Transfer::~Transfer()
{
    if (!m_ok)
        return;
    // When the last Transfer ends, a rescan held back during it runs now.
    if (--m_d.FBusyDepth == 0 && m_d.FRescanPending)
        m_d.DoDeviceChange();
}

void TDeviceHandset::BeginCommand(uint8_t command, uint8_t length)
{
    // The whole buffer is cleared, so byte 0 (the report ID) and the bytes the caller does not
    // fill are sent as 0.
    std::fill(std::begin(FSendBuffer), std::end(FSendBuffer), uint8_t(0));
    FSendBuffer[1] = DeviceCode();
    FSendBuffer[2] = command;
    FSendBuffer[4] = length;
}

bool TDeviceHandset::SendCommand(int attempts)
{
    // Tries up to `attempts` writes; zero attempts log the failure at once.
    for (int i = 0; i < attempts; ++i)
        if (WriteReport(FSendBuffer, FOutputReportByteLength))
            return true;
    DebugLog().SaveLog(QStringLiteral("handset %1: command 0x%2 not written")
                           .arg(FProductName)
                           .arg(FSendBuffer[2], 2, 16, QLatin1Char('0')));
    return false;
}

bool TDeviceHandset::Exchange()
{
    // Exchange writes only once, with no retry, before reading the reply.
    if (!WriteReport(FSendBuffer, FOutputReportByteLength))
        return false;
    std::fill(std::begin(FReadBuffer), std::end(FReadBuffer), uint8_t(0));
    return ReadReport(FReadBuffer, FInputReportByteLength);
}

void TDeviceHandset::ProcessEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TDeviceHandset::BlockPause()
{
    const int ms = m_device ? m_device->blockPauseMs() : 0;
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    // The pause runs a local event loop, so the interface keeps processing events while waiting;
    // without an application the thread sleeps instead.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
