/*
 * Encodes and decodes the messages of the device server protocol, splits the TCP byte stream into
 * frames, and provides the shared token that authenticates connections. encodeFrame writes the
 * kind byte, then the fields through the put helpers, then puts the big-endian payload length in
 * front. decodePayload reads the fields back in the same order through a Cursor, which stops at
 * the first error and requires every byte to be used. FrameReader sits before decodePayload:
 * feed() appends received bytes and next() hands out payloads without their header.
 * deviceServerToken reads or creates the token in the ini file, and tokensEqual compares two
 * tokens.
 */
#include "network/RmtProtocol.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"

#include <QLockFile>
#include <QtEndian>

#include <sodium.h>

namespace Rmt {

namespace {

// Count of random bytes in a new token; hex encoding doubles it to 64 characters.
constexpr int TokenBytes = 32;

void putU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putText(QByteArray &out, const QString &s)
{
    // The length prefix counts UTF-8 bytes, not QChars: "é" is one QChar but goes out as 00 00 00
    // 02 C3 A9.
    const QByteArray utf8 = s.toUtf8();
    putU32(out, quint32(utf8.size()));
    out.append(utf8);
}

// Writes the tag from typeOf, then the body. The final branch handles the bool alternative, which
// typeOf reports as Boolean.
void putValue(QByteArray &out, const Value &v)
{
    putU8(out, quint8(typeOf(v)));
    if (const auto *i = std::get_if<int32_t>(&v)) {
        // A negative integer is sent as its two's-complement bits, so -1 becomes FF FF FF FF;
        // Cursor::value casts the quint32 back to int32_t.
        putU32(out, quint32(*i));
    } else if (const auto *s = std::get_if<QString>(&v)) {
        putText(out, *s);
    } else if (const auto *d = std::get_if<QDateTime>(&v)) {
        if (!d->isValid()) {
            // An invalid date-time takes the same seven bytes as a real one (two for the year,
            // five single bytes), all zero; Cursor::value turns that back into QDateTime().
            out.append(QByteArray(7, '\0'));
            return;
        }
        const QDate date = d->date();
        const QTime time = d->time();
        // Only the calendar fields go out. The time spec and milliseconds are not written, so they
        // do not survive the round trip.
        putU16(out, quint16(date.year()));
        putU8(out, quint8(date.month()));
        putU8(out, quint8(date.day()));
        putU8(out, quint8(time.hour()));
        putU8(out, quint8(time.minute()));
        putU8(out, quint8(time.second()));
    } else {
        putU8(out, std::get<bool>(v) ? 1 : 0);
    }
}

void putValues(QByteArray &out, const Values &values)
{
    // The count takes a single byte, and Cursor::values reads it back the same way.
    putU8(out, quint8(values.size()));
    for (const Value &v : values)
        putValue(out, v);
}

// Reads from one payload; every getter fails (and stays failed) instead of
// reading past the end.
class Cursor
{
public:
    // Keeps a reference to the payload, so the QByteArray must outlive the cursor.
    explicit Cursor(const QByteArray &b)
        : m_b(b)
    {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_b.size(); }
    QString error() const { return m_error; }
    // Only the first reason is kept; later calls just leave m_ok false.
    void fail(const QString &why)
    {
        if (m_ok)
            m_error = why;
        m_ok = false;
    }

    // Once the cursor has failed, each getter returns 0 or an empty value. Callers can therefore
    // read a whole structure and test ok() once at the end.
    quint8 u8()
    {
        if (!need(1))
            return 0;
        return quint8(m_b[m_pos++]);
    }
    quint16 u16()
    {
        if (!need(2))
            return 0;
        const quint16 v = qFromBigEndian<quint16>(m_b.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        if (!need(4))
            return 0;
        const quint32 v = qFromBigEndian<quint32>(m_b.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QString text()
    {
        // The declared length is checked against the remaining bytes before mid(), so a huge
        // length fails the cursor instead of allocating. A length of 0 gives an empty string.
        const quint32 n = u32();
        if (!m_ok || !need(qsizetype(n)))
            return {};
        const QByteArray bytes = m_b.mid(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        QString s = QString::fromUtf8(bytes);
        // Invalid UTF-8 would come back altered; refuse it rather than guess.
        if (s.toUtf8() != bytes)
            fail(QStringLiteral("text is not valid UTF-8"));
        return s;
    }
    Value value()
    {
        const quint8 tag = u8();
        if (!m_ok)
            return {};
        // An unknown tag leaves the switch without returning and reaches the failure below. Every
        // known enumerator returns inside the switch.
        switch (ValueType(tag)) {
        case ValueType::Integer:
            return int32_t(u32());
        case ValueType::Text:
            return text();
        case ValueType::DateTime: {
            const int year = u16();
            const int month = u8(), day = u8(), hour = u8(), minute = u8(), second = u8();
            if (!m_ok)
                return {};
            // Seven zero bytes are the null date-time that putValue writes for an invalid
            // QDateTime.
            if (year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0)
                return QDateTime();
            const QDate d(year, month, day);
            const QTime t(hour, minute, second);
            // Month 2, day 30 gives an invalid QDate and fails the cursor, the same as month 13.
            if (!d.isValid() || !t.isValid()) {
                fail(QStringLiteral("invalid date-time"));
                return {};
            }
            // Wall-clock values without a zone: kept as UTC so that no
            // daylight-saving gap can move them on the way through.
            return QDateTime(d, t, Qt::UTC);
        }
        case ValueType::Boolean: {
            const quint8 b = u8();
            // A byte of 2 fails the cursor. The false that is still returned is thrown away,
            // because ok() is now false.
            if (b > 1)
                fail(QStringLiteral("Boolean other than 0 or 1"));
            return b == 1;
        }
        }
        fail(QStringLiteral("unknown value type %1").arg(tag));
        return {};
    }
    Values values()
    {
        const int n = u8();
        Values out;
        // The loop stops at the first failing value, so a count of 255 over a short payload does
        // not run 255 failing reads.
        for (int i = 0; i < n && m_ok; ++i)
            out.append(value());
        return out;
    }

private:
    bool need(qsizetype n)
    {
        if (!m_ok)
            return false;
        // Compares the remaining byte count with n instead of adding n to m_pos.
        if (n < 0 || m_b.size() - m_pos < n) {
            fail(QStringLiteral("payload ends early"));
            return false;
        }
        return true;
    }

    const QByteArray &m_b;
    qsizetype m_pos = 0;
    bool m_ok = true;
    QString m_error;
};

}  // namespace

QString resultText(int32_t result)
{
    // Codes with no case fall through to a generic text with the number; for example, 7 gives
    // "device server result 7".
    switch (result) {
    case Done:
        return QStringLiteral("done");
    case DeviceNotInList:
        return QStringLiteral("the device is not in the device list");
    case DeviceNoAnswer:
        return QStringLiteral("the device does not answer");
    case DeviceBusy:
        return QStringLiteral("the device is busy");
    case DeviceRefused:
        return QStringLiteral("the device refused the command");
    case InvalidArgument:
        return QStringLiteral("invalid argument");
    case StoreFailed:
        return QStringLiteral("the setting could not be stored");
    case NoRecords:
        return QStringLiteral("no records");
    case CardMemoryFull:
        return QStringLiteral("the lock's card user memory is full");
    case CardUserNotFound:
        return QStringLiteral("card user not found");
    case InvalidCardNumber:
        return QStringLiteral("invalid card number");
    case InvalidDate:
        return QStringLiteral("invalid date");
    case NotConnected:
        return QStringLiteral("no connection to the device");
    case WrongDeviceType:
        return QStringLiteral("wrong device type for this command");
    case DoneLate:
        return QStringLiteral("done, the device confirmed late");
    case DoorModeNotSupported:
        return QStringLiteral("door mode not supported by this lock");
    case InvalidCircuit:
        return QStringLiteral("invalid power circuit");
    case SwitchOffline:
        return QStringLiteral("the power switch is offline");
    case MalformedRequest:
        return QStringLiteral("malformed request");
    case NotAuthenticated:
        return QStringLiteral("not authenticated");
    case UnknownOperation:
        return QStringLiteral("unknown operation");
    }
    return QStringLiteral("device server result %1").arg(result);
}

ValueType typeOf(const Value &v)
{
    // Maps the variant's alternative index, so the order int32_t, QString, QDateTime, bool in
    // Value must match these cases.
    switch (v.index()) {
    case 0:
        return ValueType::Integer;
    case 1:
        return ValueType::Text;
    case 2:
        return ValueType::DateTime;
    default:
        return ValueType::Boolean;
    }
}

QString typeName(ValueType t)
{
    switch (t) {
    case ValueType::Integer:
        return QStringLiteral("int");
    case ValueType::Text:
        return QStringLiteral("text");
    case ValueType::DateTime:
        return QStringLiteral("date");
    case ValueType::Boolean:
        return QStringLiteral("Boolean");
    }
    return QStringLiteral("?");
}

QByteArray encodeFrame(const Message &m)
{
    // The payload is built first so that its length is known for the 4-byte header. A Request for
    // "Ping" with no args is 1 kind byte + 4 length bytes + 4 text bytes + 1 count byte = 10,
    // giving the header 00 00 00 0A.
    QByteArray payload;
    if (const auto *r = std::get_if<Request>(&m)) {
        putU8(payload, quint8(MessageKind::Request));
        putText(payload, r->operation);
        putValues(payload, r->args);
    } else if (const auto *a = std::get_if<Answer>(&m)) {
        putU8(payload, quint8(MessageKind::Answer));
        putU32(payload, quint32(a->result));
        putValues(payload, a->outputs);
    } else {
        const auto &e = std::get<ErrorAnswer>(m);
        putU8(payload, quint8(MessageKind::ErrorAnswer));
        putU32(payload, quint32(e.code));
        putText(payload, e.message);
    }
    QByteArray frame;
    frame.reserve(HeaderSize + payload.size());
    putU32(frame, quint32(payload.size()));
    frame.append(payload);
    return frame;
}

std::optional<Message> decodePayload(const QByteArray &payload, QString *error)
{
    // Reads in the order encodeFrame wrote. For an unknown kind, m stays default-constructed and
    // is never returned, because the cursor has failed.
    Cursor c(payload);
    const quint8 kind = c.u8();
    Message m;
    switch (MessageKind(kind)) {
    case MessageKind::Request: {
        Request r;
        r.operation = c.text();
        r.args = c.values();
        m = r;
        break;
    }
    case MessageKind::Answer: {
        Answer a;
        a.result = int32_t(c.u32());
        a.outputs = c.values();
        m = a;
        break;
    }
    case MessageKind::ErrorAnswer: {
        ErrorAnswer e;
        e.code = int32_t(c.u32());
        e.message = c.text();
        m = e;
        break;
    }
    default:
        c.fail(QStringLiteral("unknown message kind %1").arg(kind));
    }
    // Trailing bytes reject a message even when it parsed, so each payload holds exactly one
    // message.
    if (c.ok() && !c.atEnd())
        c.fail(QStringLiteral("bytes after the message"));
    if (!c.ok()) {
        if (error)
            *error = c.error();
        return std::nullopt;
    }
    return m;
}

void FrameReader::feed(const QByteArray &bytes)
{
    // Once the reader is broken, incoming bytes are ignored; the buffer was already cleared when
    // it broke.
    if (m_broken)
        return;
    // Drop what was handed out before growing, so a long-lived connection
    // never holds more than one frame and a bit.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

bool FrameReader::next(QByteArray *payload)
{
    // The length at m_pos is peeked and only consumed when the whole frame is present, so a
    // partial frame waits for the next feed. With 00 00 00 0A plus 6 bytes buffered this returns
    // false; after 4 more bytes it returns the 10-byte payload and m_pos advances by 14.
    if (m_broken || buffered() < HeaderSize)
        return false;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    // Every payload starts with its kind byte, so a length of 0 cannot be a message. Once such a
    // length is read there is no way to find the next frame, so the reader stays broken.
    if (length == 0 || length > MaxPayload) {
        m_broken = true;
        m_reason = length == 0
                       ? QStringLiteral("empty frame")
                       : QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(length).arg(MaxPayload);
        m_buffer.clear();
        m_pos = 0;
        return false;
    }
    if (buffered() < HeaderSize + qsizetype(length))
        return false;
    *payload = m_buffer.mid(m_pos + HeaderSize, qsizetype(length));
    m_pos += HeaderSize + qsizetype(length);
    return true;
}

QString deviceServerToken()
{
    // The first read takes no lock, so the usual case of an existing token costs no locking.
    const QString iniPath = ProgramPaths::iniFile();
    {
        const IniFile ini(iniPath, true);
        const QString token = ini.readString(Setting::Section, Setting::Token).trimmed();
        if (!token.isEmpty())
            return token;
    }
    // If sodium_init fails, the result is empty, the same as a failed write.
    if (sodium_init() < 0)
        return {};
    // The workstation and dorvask may both start at once: the lock makes sure
    // only one of them invents the token and the other reads it.
    QLockFile lock(iniPath + QStringLiteral(".lock"));
    // A lock file older than 5 seconds counts as stale, and tryLock waits up to 5 seconds. On
    // timeout the result is empty.
    lock.setStaleLockTime(5000);
    if (!lock.tryLock(5000))
        return {};
    // Reads again under the lock, because the other process may have written the token between the
    // first read and taking the lock.
    IniFile ini(iniPath, true);
    QString token = ini.readString(Setting::Section, Setting::Token).trimmed();
    if (!token.isEmpty())
        return token;
    unsigned char raw[TokenBytes];
    randombytes_buf(raw, sizeof raw);
    // Room for 64 hex digits plus the terminating NUL that sodium_bin2hex writes.
    char hex[TokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    token = QString::fromLatin1(hex);
    sodium_memzero(hex, sizeof hex);
    if (!ini.writeString(Setting::Section, Setting::Token, token))
        return {};
    return token;
}

bool tokensEqual(const QString &a, const QString &b)
{
    if (sodium_init() < 0)
        return false;
    // Hash both to a fixed length first: sodium_memcmp is constant-time only
    // for equal lengths, and the length of the real token is nobody's business.
    unsigned char ha[crypto_generichash_BYTES];
    unsigned char hb[crypto_generichash_BYTES];
    const QByteArray ba = a.toUtf8();
    const QByteArray bb = b.toUtf8();
    crypto_generichash(ha, sizeof ha, reinterpret_cast<const unsigned char *>(ba.constData()), size_t(ba.size()),
                       nullptr, 0);
    crypto_generichash(hb, sizeof hb, reinterpret_cast<const unsigned char *>(bb.constData()), size_t(bb.size()),
                       nullptr, 0);
    // Two empty strings compare unequal, so an empty token never matches.
    return !a.isEmpty() && sodium_memcmp(ha, hb, sizeof ha) == 0;
}

}  // namespace Rmt
