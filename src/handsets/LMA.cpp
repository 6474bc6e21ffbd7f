/*
 * Drives the lock programming handset over the HID transport. Each public command first takes the
 * transfer guard and reports Busy through refuseBusy when it cannot. It then fills FSendBuffer
 * with BeginCommand and a payload starting at byte 5, and reports the resulting state through an
 * optional int pointer. The private helpers run without the guard, so one public call can chain
 * several exchanges, as SetRoomNumber and GetRecordData do. ParseLogSlot is static and turns an
 * 8192-byte log image into TRoomRecord values.
 */
#include "handsets/LMA.h"

#include "handsets/SimulatedHandset.h"

#include <QRegularExpression>

namespace {

constexpr uint8_t CmdSetClock = 0x10;
constexpr uint8_t CmdWriteGuestBlock = 0x20;
constexpr uint8_t CmdWriteCommonBlock = 0x21;
constexpr uint8_t CmdReadBlock = 0x30;
constexpr uint8_t CmdLogCount = 0x31;
constexpr uint8_t CmdClearLogCount = 0x32;
constexpr uint8_t CmdSystemParameter = 0x40;
constexpr uint8_t CmdPassword = 0x41;
constexpr uint8_t ClearLogCountKey = 0x61;
constexpr uint8_t PasswordSetFlag = 0xAA;

constexpr int WriteAttempts = 3;
constexpr int ReadAttempts = 3;
constexpr int BlocksPerSlot = HandsetMemory::LogSlotSize / HandsetMemory::BlockSize;
constexpr int FirstRecord = 256;
constexpr int RecordSize = 9;
constexpr int LastRecordStart = 7455;

// Both the length and the character set must match: "ABC" fails for length 4, and "12G4" fails on
// the G.
bool isHex(const QString &s, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return s.size() == length && hex.match(s).hasMatch();
}

// Every status report goes through here, so callers may pass a null state pointer.
void put(int *state, int value)
{
    if (state)
        *state = value;
}

}  // namespace

TLMA::TLMA(HidTransport *transport, QObject *parent)
    : TDeviceHandset(transport, parent)
{
    SetDeviceType(dtLa139);
    SetVendorID(VendorID);
    SetProductID(ProductID);
    DoDeviceChange();
}

// Used when the transfer guard is not ok; nothing has been sent at that point.
bool TLMA::refuseBusy(int *state)
{
    put(state, HandsetState::Busy);
    return false;
}

// The state comes from GetDeviceState only after the send succeeds; a send that fails after
// WriteAttempts tries reports NoAnswer instead.
bool TLMA::sendSimple(int *state)
{
    const bool written = SendCommand(WriteAttempts);
    put(state, written ? GetDeviceState() : HandsetState::NoAnswer);
    return written;
}

bool TLMA::SetHandsetTime(int *state, const QDateTime &time)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    BeginCommand(CmdSetClock, 7);
    const QDate d = time.date();
    const QTime tm = time.time();
    // Seven BCD bytes go out: two-digit year, month, ISO weekday (Monday is 1), day, hour, minute
    // and second, so 23:59 becomes 0x23 0x59. Byte 12 is the checksum of bytes 5..11.
    const int parts[] = {d.year() % 100, d.month(), d.dayOfWeek(), d.day(), tm.hour(), tm.minute(), tm.second()};
    for (int i = 0; i < 7; ++i)
        FSendBuffer[5 + i] = simhid::toBcd(parts[i]);
    FSendBuffer[12] = Checksum8(FSendBuffer + 5, 7);
    return sendSimple(state);
}

bool TLMA::SetSystemParameter(int *state)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    if (!isHex(FHotelNumber, 8)) {
        put(state, HandsetState::InvalidParameter);
        return false;
    }
    BeginCommand(CmdSystemParameter, 32);
    // Each pair of hex digits becomes one byte: "A1B2C3D4" fills bytes 5..8 with 0xA1 0xB2 0xC3
    // 0xD4.
    for (int i = 0; i < 4; ++i)
        FSendBuffer[5 + i] = uint8_t(FHotelNumber.mid(i * 2, 2).toUInt(nullptr, 16));
    FSendBuffer[9] = 0;  // data-save flag
    // Only the sector's low byte is sent. The checksum at byte 40 covers all 32 payload bytes,
    // including the zeros.
    FSendBuffer[10] = uint8_t(FSector & 0xFF);
    FSendBuffer[40] = Checksum8(FSendBuffer + 5, 32);
    return sendSimple(state);
}

bool TLMA::SetSystemPassword(int *state)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    // With FEmpPassword the password text is not checked, and the payload stays all zero with no
    // set flag.
    if (!FEmpPassword && !isHex(FHandsetPassword, 4)) {
        put(state, HandsetState::InvalidParameter);
        return false;
    }
    BeginCommand(CmdPassword, 32);
    if (!FEmpPassword) {
        for (int i = 0; i < 4; ++i)
            FSendBuffer[5 + i] = uint8_t(FHandsetPassword.mid(i, 1).toUInt(nullptr, 16));
        FSendBuffer[5 + 8] = PasswordSetFlag;
    }
    FSendBuffer[40] = Checksum8(FSendBuffer + 5, 32);
    return sendSimple(state);
}

int TLMA::GetRoomCount()
{
    Transfer t(*this);
    if (!t.ok())
        return 0;
    // The state pointer is null here, so the caller gets only the count.
    return roomCount(nullptr);
}

// The caller must already hold the transfer. The count is the single byte at reply offset 5 and is
// kept in FRoomNubmer. Any failure zeroes it, so a stale count is never returned, and a count of 0
// reports NoRecords rather than Done.
int TLMA::roomCount(int *state)
{
    BeginCommand(CmdLogCount, 1);
    if (!Exchange()) {
        put(state, HandsetState::NoAnswer);
        FRoomNubmer = 0;
    } else if (!StatusOk(FReadBuffer[3])) {
        put(state, DecodeStatus(FReadBuffer[3]));
        FRoomNubmer = 0;
    } else {
        FRoomNubmer = FReadBuffer[5];
        put(state, FRoomNubmer > 0 ? HandsetState::Done : HandsetState::NoRecords);
    }
    return FRoomNubmer;
}

bool TLMA::ClearRoomNumberCount(int *state)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    BeginCommand(CmdClearLogCount, 1);
    // The handset clears the count only when this key byte is in the payload.
    FSendBuffer[5] = ClearLogCountKey;
    return sendSimple(state);
}

bool TLMA::ReadBlock(int address, uint8_t *dest, int *status)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(status);
    return readBlock(address, dest, status);
}

// Retries only when the exchange itself fails. A refused status ends the loop at once and passes
// back the raw status byte, not a decoded state. Address 0x12040 goes out as 0x01 0x20 0x40, and
// the 32 data bytes are copied from reply offset 8.
bool TLMA::readBlock(int address, uint8_t *dest, int *status)
{
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        BeginCommand(CmdReadBlock, 32);
        FSendBuffer[5] = uint8_t((address >> 16) & 0xFF);
        FSendBuffer[6] = uint8_t((address >> 8) & 0xFF);
        FSendBuffer[7] = uint8_t(address & 0xFF);
        if (!Exchange())
            continue;
        if (!StatusOk(FReadBuffer[3])) {
            put(status, FReadBuffer[3]);
            return false;
        }
        std::copy(FReadBuffer + 8, FReadBuffer + 40, dest);
        put(status, 0);
        return true;
    }
    put(status, HandsetState::NoAnswer);
    return false;
}

bool TLMA::WriteBlock(TRoomType type, int address, const uint8_t *data, int *state)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    return writeBlock(type, address, data, state);
}

bool TLMA::writeBlock(TRoomType type, int address, const uint8_t *data, int *state)
{
    // Common-door and guest blocks use different commands. Unlike the parameter commands, the
    // checksum at byte 40 covers only the 32 data bytes at 8..39, not the address.
    BeginCommand(type == CommRoom ? CmdWriteCommonBlock : CmdWriteGuestBlock, 32);
    FSendBuffer[5] = uint8_t((address >> 16) & 0xFF);
    FSendBuffer[6] = uint8_t((address >> 8) & 0xFF);
    FSendBuffer[7] = uint8_t(address & 0xFF);
    std::copy(data, data + 32, FSendBuffer + 8);
    FSendBuffer[40] = Checksum8(FSendBuffer + 8, 32);
    const bool written = SendCommand(WriteAttempts);
    // The pause runs only after an accepted send, before the state is read.
    if (written)
        BlockPause();
    const int s = written ? GetDeviceState() : HandsetState::NoAnswer;
    put(state, s);
    // A block the handset refused is not written, whatever the transport said.
    return written && s == HandsetState::Done;
}

bool TLMA::SetRoomNumber(TEnableRoom enable, TRoomType type, int *state, const TRoomList &rooms)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    const int limit = type == GuestRoom ? HandsetMemory::MaxGuestRooms : HandsetMemory::MaxCommonDoors;
    if (rooms.FRoomList.size() > limit) {
        put(state, HandsetState::InvalidParameter);
        return false;
    }
    const int base = type == GuestRoom ? HandsetMemory::GuestTable : HandsetMemory::CommonTable;
    const int marker = type == GuestRoom ? HandsetMemory::GuestMarker : HandsetMemory::CommonMarker;
    const TRoomInfoPackDatas packets = PackRoomList(rooms);

    // The marker is first filled with 0xFF, so an interrupted upload leaves the table marked
    // invalid. It is zeroed to mark the table valid only after every packet is written. Packet i
    // lands at base + 32*i, so guest packet 3 goes to 0x1060.
    TRoomInfoPackData block;
    block.fill(0xFF);
    if (!writeBlock(type, marker, block.data(), state))
        return false;
    // Switching common doors off stops here, with the marker left invalid and no packets written.
    if (enable == enOff && type == CommRoom)
        return true;
    for (int i = 0; i < packets.size(); ++i) {
        if (!writeBlock(type, base + i * HandsetMemory::BlockSize, packets[i].data(), state))
            return false;
        // Events are processed and DoChange is called once per written block.
        ProcessEvents();
        DoChange();
    }
    block.fill(0);
    return writeBlock(type, marker, block.data(), state);
}

bool TLMA::GetRecordData(QList<TRoomRecord> *list, int *state)
{
    Transfer t(*this);
    if (!t.ok())
        return refuseBusy(state);
    // roomCount sets *state to NoAnswer, a decoded status, or NoRecords when the count is below 1.
    int count = roomCount(state);
    if (count < 1)
        return false;
    // The handset has ten slots; a larger count would read past them.
    count = std::min(count, int(HandsetMemory::MaxLogSlots));
    QVector<QByteArray> images;
    // Each slot is 8192 bytes, read as 256 blocks; slot 2 starts at 0x10000 + 2*0x2000 = 0x14000.
    // All slots are read before any parsing, so a failing block leaves *list untouched.
    for (int slot = 0; slot < count; ++slot) {
        QByteArray image(HandsetMemory::LogSlotSize, '\0');
        const int start = HandsetMemory::LogSlotBase + slot * HandsetMemory::LogSlotSize;
        for (int b = 0; b < BlocksPerSlot; ++b) {
            int status = 0;
            if (!readBlock(start + b * HandsetMemory::BlockSize,
                           reinterpret_cast<uint8_t *>(image.data()) + b * HandsetMemory::BlockSize, &status)) {
                put(state, status);
                return false;
            }
            ProcessEvents();
            DoChange();
        }
        images.append(image);
    }
    // Parsing calls DoChange once per examined record, which is 800 times per slot.
    const auto tick = [this] { DoChange(); };
    QList<TRoomRecord> records;
    for (const QByteArray &image : images)
        ParseLogSlot(reinterpret_cast<const uint8_t *>(image.constData()), int(image.size()), &records, tick);
    if (list)
        list->append(records);
    put(state, HandsetState::Done);
    return true;
}

void TLMA::ParseLogSlot(const uint8_t *slot, int size, QList<TRoomRecord> *list, const std::function<void()> &perRecord)
{
    if (size < HandsetMemory::LogSlotSize)
        return;
    // Bytes 16..19 of the slot header give the building, the room (high byte first) and the floor
    // shared by every record in the slot.
    const int building = slot[16];
    const int room = slot[17] * 256 + slot[18];
    const int floor = slot[19];
    // There are 800 record positions, at offsets 256, 265 and so on up to 7447, the last start not
    // above 7455.
    if (list)
        list->reserve(list->size() + (LastRecordStart - FirstRecord) / RecordSize + 1);
    for (int at = FirstRecord; at <= LastRecordStart; at += RecordSize) {
        if (perRecord)
            perRecord();
        const uint8_t *r = slot + at;
        // Byte 5 packs the opening kind in its high nibble and the month in its low nibble. Byte 4
        // is the years after 2000, in plain binary.
        const int kind = r[5] >> 4, month = r[5] & 0x0F, day = r[6], hour = r[7], minute = r[8];
        if (kind < 2 || kind > 10 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
            continue;
        // A day the month does not have (31 February) is skipped too.
        const QDate date(2000 + r[4], month, day);
        if (!date.isValid())
            continue;
        TRoomRecord rec;
        // The lock keeps the serial lowest byte first; it is shown highest first.
        static const char digits[] = "0123456789ABCDEF";
        char card[8];
        for (int i = 0; i < 4; ++i) {
            // Kind 2 records show "00000000". Otherwise the bytes 0x78 0x56 0x34 0x12 at r[0..3]
            // read as "12345678".
            const uint8_t b = kind == 2 ? 0 : r[3 - i];
            card[2 * i] = digits[b >> 4];
            card[2 * i + 1] = digits[b & 0x0F];
        }
        rec.CardNumber = QString::fromLatin1(card, 8);
        rec.RoomNumber = room;
        rec.Floor = floor;
        rec.Building = building;
        rec.OpenKind = kind;
        rec.OpenTime = QDateTime(date, QTime(hour, minute, 0));
        if (list)
            list->append(rec);
    }
}
