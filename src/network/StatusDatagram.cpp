/*
 * Builds and parses the fixed-size lock and power-switch status datagrams, and seals and checks
 * them with an HMAC and a rising sequence number. The encoders fill a zeroed buffer at fixed byte
 * offsets. decode reads the same offsets back after checking the marker, source, length and
 * trailer. seal appends a sequence number from SealSequence::next and an HMAC over the datagram
 * and that number. SealCheck::check verifies the HMAC, refuses any sequence not above the last one
 * it accepted, and then strips both.
 */
#include "network/StatusDatagram.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <algorithm>
#include <sodium.h>

namespace StatusDatagram {

namespace {

// A lock event stores its year in one byte as an offset from this base.
constexpr int YearBase = 2000;
// The MAC starts at byte 3 in lock reports, after the report-kind byte, and at byte 2 in switch
// reports, which have no such byte.
constexpr int MacOffsetLock = 3;
constexpr int MacOffsetSwitch = 2;

// Text that is not exactly 8 hex digits is written as four zero bytes.
void putHex4(QByteArray &out, int offset, const QString &hex)
{
    QByteArray bytes;
    if (!hexToBytes4(hex, &bytes))
        bytes = QByteArray(4, '\0');
    out.replace(offset, 4, bytes);
}

// QByteArray::at returns a char, which may be signed; the cast keeps bytes above 127 as 128..255.
quint8 at(const QByteArray &b, int i)
{
    return quint8(b.at(i));
}

}  // namespace

bool hexToBytes4(const QString &hex, QByteArray *out)
{
    if (hex.size() != 8)
        return false;
    // Each character is checked here because QByteArray::fromHex skips invalid characters instead
    // of failing.
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    *out = QByteArray::fromHex(hex.toLatin1());
    return out->size() == 4;
}

QString bytesToHex(const char *bytes, int count)
{
    return QString::fromLatin1(QByteArray(bytes, count).toHex().toUpper());
}

QString cardNumberHex(uint32_t cardNumber)
{
    // Example: 1193046 (0x123456) becomes "00123456".
    return QStringLiteral("%1").arg(cardNumber, 8, 16, QLatin1Char('0')).toUpper();
}

QByteArray encodeDoorState(const DoorStateReportData &d)
{
    QByteArray b(LockReportSize, '\0');
    b[0] = char(Marker);
    b[1] = char(d.source);
    b[2] = char(DoorStateReport);
    putHex4(b, MacOffsetLock, d.mac);
    b[20] = char(d.doorState);
    b[21] = char(Trailer);
    return b;
}

QByteArray encodeLockEvent(const LockEventData &e)
{
    QByteArray b(LockReportSize, '\0');
    b[0] = char(Marker);
    b[1] = char(e.source);
    b[2] = char(LockEventReport);
    putHex4(b, MacOffsetLock, e.mac);
    putHex4(b, 7, e.cardNumber);
    b[11] = char(e.eventCode);
    b[12] = char(e.doorNumber);
    const QDate d = e.time.date();
    const QTime t = e.time.time();
    // The year is clamped into the byte: any year before 2000 is sent as 0 and any year after 2255
    // as 255, with no error.
    b[13] = char(qBound(0, d.year() - YearBase, 255));
    b[14] = char(d.month());
    b[15] = char(d.day());
    b[16] = char(t.hour());
    b[17] = char(t.minute());
    b[18] = char(t.second());
    b[20] = char(e.doorState);
    b[21] = char(Trailer);
    return b;
}

QByteArray encodeSwitchReport(const SwitchReportData &s)
{
    QByteArray b(SwitchReportSize, '\0');
    b[0] = char(Marker);
    b[1] = char(PowerSwitch);
    putHex4(b, MacOffsetSwitch, s.mac);
    putHex4(b, 6, s.cardNumber);
    b[10] = char(s.circuitry1);
    b[11] = char(s.circuitry2);
    b[12] = char(s.alarmState);
    b[13] = char(s.switchStatus);
    b[14] = char(s.doorContact);
    b[15] = char(Trailer);
    return b;
}

Decoded decode(const QByteArray &b)
{
    Decoded out;
    // Every early return leaves kind at Kind::Invalid.
    if (b.size() < 2 || at(b, 0) != Marker)
        return out;
    const quint8 source = at(b, 1);
    if (source == NetworkLock || source == ControllerLock) {
        if (b.size() < LockReportSize || at(b, 21) != Trailer)
            return out;
        const QString mac = bytesToHex(b.constData() + MacOffsetLock, 4);
        // A byte 2 that is neither report kind leaves the result Invalid.
        if (at(b, 2) == DoorStateReport) {
            out.kind = Kind::DoorState;
            out.door = {source, mac, at(b, 20)};
        } else if (at(b, 2) == LockEventReport) {
            // Byte 13 is read as 0..255 years after YearBase.
            const QDate date(YearBase + at(b, 13), at(b, 14), at(b, 15));
            const QTime time(at(b, 16), at(b, 17), at(b, 18));
            // A day that does not exist (31 February) is as bad as month 13.
            if (!date.isValid() || !time.isValid())
                return out;
            out.kind = Kind::LockEvent;
            out.event.source = source;
            out.event.mac = mac;
            out.event.cardNumber = bytesToHex(b.constData() + 7, 4);
            out.event.eventCode = at(b, 11);
            out.event.doorNumber = at(b, 12);
            // This constructor gives the decoded time the local time spec.
            out.event.time = QDateTime(date, time);
            out.event.doorState = at(b, 20);
        }
        return out;
    }
    // A source byte other than the three known ones returns Invalid.
    if (source == PowerSwitch) {
        if (b.size() < SwitchReportSize || at(b, 15) != Trailer)
            return out;
        out.kind = Kind::SwitchReport;
        auto &s = out.switchReport;
        s.mac = bytesToHex(b.constData() + MacOffsetSwitch, 4);
        s.cardNumber = bytesToHex(b.constData() + 6, 4);
        s.circuitry1 = at(b, 10);
        s.circuitry2 = at(b, 11);
        s.alarmState = at(b, 12);
        s.switchStatus = at(b, 13);
        s.doorContact = at(b, 14);
    }
    return out;
}

QByteArray sealKey(const QString &token)
{
    return token.toUtf8();
}

QByteArray seal(const QByteArray &datagram, quint64 sequence, const QByteArray &key)
{
    QByteArray out = datagram;
    char number[SequenceSize];
    qToBigEndian(sequence, number);
    out.append(number, SequenceSize);
    // The HMAC covers the datagram and the sequence together, so changing either breaks the tag.
    // The output is the datagram length + 8 + 32 bytes.
    out.append(QMessageAuthenticationCode::hash(out, key, QCryptographicHash::Sha256));
    return out;
}

quint64 SealSequence::next()
{
    // Milliseconds times 1000 give microsecond units. A second call within the same millisecond
    // gets last + 1, so the numbers always rise.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    m_last = std::max(m_last + 1, now);
    return m_last;
}

SealCheck::Verdict SealCheck::check(const QByteArray &sealed, QByteArray *datagram)
{
    // With an empty key nothing is accepted. A sealed size of 40 or less cannot hold any datagram
    // bytes.
    if (m_key.isEmpty() || sealed.size() <= SealSize)
        return Forged;
    const qsizetype signedPart = sealed.size() - TagSize;
    const QByteArray expected =
        QMessageAuthenticationCode::hash(sealed.left(signedPart), m_key, QCryptographicHash::Sha256);
    if (expected.size() != TagSize ||
        sodium_memcmp(expected.constData(), sealed.constData() + signedPart, TagSize) != 0)
        return Forged;
    // The sequence is read only after the HMAC matched, so a forged packet cannot raise m_last.
    const quint64 sequence = qFromBigEndian<quint64>(sealed.constData() + signedPart - SequenceSize);
    // An equal sequence counts as a replay, so each sealed datagram is accepted once. m_last
    // starts at 0, so any nonzero first sequence passes.
    if (sequence <= m_last)
        return Replayed;
    m_last = sequence;
    *datagram = sealed.left(signedPart - SequenceSize);
    return Accepted;
}

}  // namespace StatusDatagram
