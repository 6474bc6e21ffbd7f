/*
 * Drives the reader through the TDeviceHandset base. Each public call takes a Transfer and returns
 * Busy when it is not ok; otherwise it fills FSendBuffer through BeginCommand and parameter bytes,
 * then sends with retries or reads a single answer. Times travel as BCD bytes. singleAnswer leaves
 * the reply in FReadBuffer for the caller to decode, and FDeviceState holds the state of the last
 * exchange.
 */
#include "handsets/LA168.h"

#include "handsets/SimulatedHandset.h"

#include <QRegularExpression>

namespace {

constexpr uint8_t CmdSetClock = 0x10;
constexpr uint8_t CmdReadClock = 0x11;
constexpr uint8_t CmdReadRecord = 0x20;
constexpr uint8_t CmdRecordCount = 0x21;
constexpr uint8_t CmdClearRecords = 0x22;
constexpr uint8_t CmdCardKey = 0x30;
constexpr uint8_t CmdSectors = 0x31;
constexpr uint8_t CmdSetId = 0x32;
constexpr uint8_t CmdReadId = 0x33;

// The attempt count passed to SendCommand by the setting commands; SetSector writes once instead.
constexpr int WriteAttempts = 3;
// SetMifareCardPassword's answer to a key that is not 8 hex digits.
constexpr int KeyRefused = 3;

// The parameters are offsets into b; minute and second follow the hour at hour+1 and hour+2. A
// negative fromBcd result rejects the whole time, and so does an impossible date such as February
// 30. A year value of 24 becomes 2024.
QDateTime bcdTime(const uint8_t *b, int year, int month, int day, int hour)
{
    const int y = simhid::fromBcd(b[year]), mo = simhid::fromBcd(b[month]), d = simhid::fromBcd(b[day]);
    const int h = simhid::fromBcd(b[hour]), mi = simhid::fromBcd(b[hour + 1]), s = simhid::fromBcd(b[hour + 2]);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0)
        return {};
    const QDate date(2000 + y, mo, d);
    const QTime time(h, mi, s);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

}  // namespace

TLA168::TLA168(HidTransport *transport, QObject *parent)
    : TDeviceHandset(transport, parent)
{
    SetDeviceType(dtZi168);
    SetVendorID(VendorID);
    SetProductID(ProductID);
    DoDeviceChange();
}

int TLA168::busy()
{
    // Stores Busy as the device state and returns it.
    FDeviceState = HandsetState::Busy;
    return FDeviceState;
}

bool TLA168::singleAnswer()
{
    if (!WriteReport(FSendBuffer, FOutputReportByteLength)) {
        // Nothing was sent, so there is nothing to read an answer of.
        FDeviceState = HandsetState::NoAnswer;
        return false;
    }
    // Zeroed so that a missing or short reply cannot leave the bytes of an earlier answer.
    std::fill(std::begin(FReadBuffer), std::end(FReadBuffer), uint8_t(0));
    const bool ok = ReadReport(FReadBuffer, FInputReportByteLength) && StatusOk(FReadBuffer[3]);
    // The copy is taken before GetDeviceState runs and put back after it.
    uint8_t answer[HidReportLength];
    std::copy(std::begin(FReadBuffer), std::end(FReadBuffer), answer);
    FDeviceState = GetDeviceState();
    // Keep the answer that carried the value for the caller.
    std::copy(answer, answer + HidReportLength, FReadBuffer);
    // True only when the read arrived, status byte 3 was ok and the device state is Done.
    return ok && FDeviceState == HandsetState::Done;
}

int TLA168::sendWithAttempts(int attempts)
{
    // A failed send gives NoAnswer without asking the device for its state.
    FDeviceState = SendCommand(attempts) ? GetDeviceState() : HandsetState::NoAnswer;
    return FDeviceState;
}

int TLA168::ClearRecord()
{
    // The Transfer lives until the function returns.
    Transfer t(*this);
    if (!t.ok())
        return busy();
    BeginCommand(CmdClearRecords, 1);
    return sendWithAttempts(WriteAttempts);
}

QDateTime TLA168::GetDeviceDateTime()
{
    Transfer t(*this);
    if (!t.ok()) {
        busy();
        return NoDateTime();
    }
    BeginCommand(CmdReadClock, 7);
    if (!singleAnswer())
        return NoDateTime();
    // Year at 5, month at 6, byte 7 skipped, day at 8 and hour to second at 9 to 11, which is the
    // same layout SetDeviceDateTime sends.
    const QDateTime dt = bcdTime(FReadBuffer, 5, 6, 8, 9);
    return dt.isValid() ? dt : NoDateTime();
}

int TLA168::GetZI168ID()
{
    Transfer t(*this);
    if (!t.ok()) {
        busy();
        return 0;
    }
    BeginCommand(CmdReadId, 1);
    // The ID is byte 5; it is 0 on failure and is also kept in FLA168ID.
    FLA168ID = singleAnswer() ? FReadBuffer[5] : 0;
    return FLA168ID;
}

int TLA168::GetRecordCount()
{
    Transfer t(*this);
    if (!t.ok()) {
        busy();
        return 0;
    }
    // Split from recordCount so that ReadRecordToList can count inside its own Transfer.
    return recordCount();
}

int TLA168::recordCount()
{
    BeginCommand(CmdRecordCount, 2);
    // A big-endian count: bytes 0x01 and 0x2C give 300.
    FRecordCount = singleAnswer() ? FReadBuffer[5] * 256 + FReadBuffer[6] : 0;
    return FRecordCount;
}

// Time at 7 to 12 with the day at 9, the handset ID at 13, the room big-endian at 14 and 15, and
// the card as 8 upper-case hex digits from 16 to 19. For example, bytes 00 0A FF 01 give
// "000AFF01".
bool TLA168::DecodeRecord(const uint8_t *a, TLA168Record *record)
{
    const QDateTime when = bcdTime(a, 7, 8, 9, 10);
    if (!when.isValid())
        return false;
    record->DateTime = when;
    record->HandsetID = a[13];
    record->RoomNumber = a[14] * 256 + a[15];
    record->CardNumber = QStringLiteral("%1%2%3%4")
                             .arg(a[16], 2, 16, QLatin1Char('0'))
                             .arg(a[17], 2, 16, QLatin1Char('0'))
                             .arg(a[18], 2, 16, QLatin1Char('0'))
                             .arg(a[19], 2, 16, QLatin1Char('0'))
                             .toUpper();
    return true;
}

void TLA168::ReadRecordToList(QList<TLA168Record> *list)
{
    Transfer t(*this);
    if (!t.ok()) {
        busy();
        return;
    }
    // The list is cleared only after a Transfer was obtained, so when the reader is busy the
    // caller's list stays as it was.
    const int count = recordCount();
    list->clear();
    for (int i = 0; i < count; ++i) {
        // Lets pending events run between records.
        ProcessEvents();
        BeginCommand(CmdReadRecord, 18);
        // The record index is big-endian in bytes 5 and 6. Bytes 7 to 22 are set to 0xFF, and byte
        // 23 holds the checksum of the 18 bytes from 5.
        FSendBuffer[5] = uint8_t(i / 256);
        FSendBuffer[6] = uint8_t(i % 256);
        std::fill(FSendBuffer + 7, FSendBuffer + 23, uint8_t(0xFF));
        FSendBuffer[23] = Checksum8(FSendBuffer + 5, 18);
        // The first failed read stops the loop; the records read before it stay in the list.
        if (!singleAnswer())
            break;
        TLA168Record r;
        // A record whose date is not a date cannot be stored; it is left out.
        if (DecodeRecord(FReadBuffer, &r))
            list->append(r);
        DoChange();
    }
}

int TLA168::SetDeviceDateTime(const QDateTime &time)
{
    Transfer t(*this);
    if (!t.ok())
        return busy();
    BeginCommand(CmdSetClock, 7);
    const QDate d = time.date();
    const QTime tm = time.time();
    // The reader's firmware takes the week of the month in the weekday byte.
    const int parts[] = {d.year() - 2000, d.month(),  (d.day() - 1) / 7 + 1, d.day(), tm.hour(),
                         tm.minute(),     tm.second()};
    for (int i = 0; i < 7; ++i)
        FSendBuffer[5 + i] = simhid::toBcd(parts[i]);
    // The checksum covers the 7 bytes from 5 to 11.
    FSendBuffer[12] = Checksum8(FSendBuffer + 5, 7);
    // Recorded before sending, and kept even when the send fails.
    FHandsetTime = time;
    return sendWithAttempts(WriteAttempts);
}

int TLA168::SetZI168ID(int id)
{
    Transfer t(*this);
    if (!t.ok())
        return busy();
    // IDs from 1 to 255 fit in one byte.
    if (id < 1 || id > 255)
        return FDeviceState = HandsetState::InvalidParameter;
    BeginCommand(CmdSetId, 1);
    FSendBuffer[5] = uint8_t(id);
    // The ID is sent twice, in bytes 5 and 6.
    FSendBuffer[6] = uint8_t(id);
    return sendWithAttempts(WriteAttempts);
}

int TLA168::SetMifareCardPassword(const QString &key)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!hex.match(key).hasMatch())
        return KeyRefused;
    Transfer t(*this);
    if (!t.ok())
        return busy();
    BeginCommand(CmdCardKey, 10);
    for (int i = 0; i < 4; ++i) {
        // "1A2B3C4D" gives 1A 2B 3C 4D, written in bytes 5 to 8 and again in 9 to 12. Bytes 13 and
        // 14 are 0xFF, and the checksum of 10 bytes goes in byte 15.
        const uint8_t b = uint8_t(key.mid(i * 2, 2).toUInt(nullptr, 16));
        FSendBuffer[5 + i] = b;
        FSendBuffer[9 + i] = b;
    }
    FSendBuffer[13] = 0xFF;
    FSendBuffer[14] = 0xFF;
    FSendBuffer[15] = Checksum8(FSendBuffer + 5, 10);
    return sendWithAttempts(WriteAttempts);
}

int TLA168::SetSector(int hotelSector, int consumptionSector)
{
    Transfer t(*this);
    if (!t.ok())
        return busy();
    // Sectors must lie from 0 to 15.
    if (hotelSector < 0 || hotelSector > 15 || consumptionSector < 0 || consumptionSector > 15)
        return FDeviceState = HandsetState::InvalidParameter;
    BeginCommand(CmdSectors, 2);
    FSendBuffer[5] = simhid::toBcd(hotelSector);
    FSendBuffer[6] = simhid::toBcd(consumptionSector);
    FSendBuffer[7] = Checksum8(FSendBuffer + 5, 2);
    // A single write with no retries, unlike the other setting commands.
    FDeviceState = WriteReport(FSendBuffer, FOutputReportByteLength) ? GetDeviceState() : HandsetState::NoAnswer;
    return FDeviceState;
}
