/*
 * Simulates the handset and the record reader on top of a plain file, so the device commands can
 * run without hardware. A DeviceFile holds a fixed-size text header, made of a magic line and
 * key=value lines. After the header comes either the handset's memory image or the reader's
 * fixed-size records. Every state change is written back through saveHeader. answer() takes one
 * 65-byte report, checks the kind's leading code and hands the report to handsetCommand or
 * readerCommand, whose status byte goes into reply[3]. The BCD and packing helpers build fixture
 * data in the layouts these commands serve.
 */
#include "handsets/SimulatedHandset.h"

#include <QVector>

namespace simhid {

namespace {

const QString KeyKind = QStringLiteral("kind");
const QString KeyProduct = QStringLiteral("product");
const QString KeyRecordCount = QStringLiteral("record-count");
const QString KeyForceStatus = QStringLiteral("force-status");
const QString KeyForceCount = QStringLiteral("force-count");

constexpr int LogSlotBase = 0x10000;
constexpr int LogSlotSize = 0x2000;
constexpr int GuestTableFirst = 0x1000;
constexpr int GuestTableLast = 0x1FBF;  // the marker block included
constexpr int CommonTableFirst = 0x0500;
constexpr int CommonTableLast = 0x061F;

// An 8-bit sum that wraps, matching the frames' checksum bytes: 0xFF + 0x02 gives 0x01.
uint8_t sum(const uint8_t *data, int count)
{
    unsigned s = 0;
    for (int i = 0; i < count; ++i)
        s += data[i];
    return uint8_t(s & 0xFF);
}

// Block commands carry their address high byte first in bytes 5..7, so 0x01 0x20 0x40 is 0x12040.
int address24(const uint8_t *r)
{
    return (int(r[5]) << 16) | (int(r[6]) << 8) | int(r[7]);
}

// Produces upper-case hex, two digits per byte: 0xA1 0x0B gives "A10B".
QString hexOf(const uint8_t *data, int count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), count).toHex().toUpper());
}

// A BCD date-time from six bytes (year - 2000 first); invalid when a byte is
// not BCD or the date does not exist.
QDateTime bcdDateTime(const uint8_t *b, int yearIndex, int monthIndex, int dayIndex, int hourIndex)
{
    // In a 0x10 frame the weekday sits between the month and the day. Callers therefore pass month
    // 6, day 8 and hour 9, leaving byte 7 for their own check.
    const int y = fromBcd(b[yearIndex]), mo = fromBcd(b[monthIndex]), d = fromBcd(b[dayIndex]);
    const int h = fromBcd(b[hourIndex]), mi = fromBcd(b[hourIndex + 1]), s = fromBcd(b[hourIndex + 2]);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0)
        return {};
    const QDate date(2000 + y, mo, d);
    const QTime time(h, mi, s);
    // QDate rejects a day the month lacks, such as day 30 in month 2, and QTime rejects an hour of
    // 24.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

}  // namespace

uint8_t toBcd(int value)
{
    // Values outside 0..99 are clamped first: 42 gives 0x42, 150 gives 0x99 and -3 gives 0x00.
    value = qBound(0, value, 99);
    return uint8_t(((value / 10) << 4) | (value % 10));
}

int fromBcd(uint8_t b)
{
    // A nibble above 9 makes the byte invalid: 0x59 gives 59, but 0x5A gives -1.
    const int hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9)
        return -1;
    return hi * 10 + lo;
}

QByteArray packReaderRecord(const QDateTime &time, int readerId, int room, const QByteArray &card4)
{
    // Layout: bytes 0..5 are BCD year-2000, month, day, hour, minute and second; byte 6 is the
    // reader id; bytes 7..8 are the room, high byte first; bytes 9..12 are the card bytes as
    // given. A shorter card leaves the remaining bytes zero.
    QByteArray r(ReaderRecordSize, '\0');
    const QDate d = time.date();
    const QTime t = time.time();
    r[0] = char(toBcd(d.year() - 2000));
    r[1] = char(toBcd(d.month()));
    r[2] = char(toBcd(d.day()));
    r[3] = char(toBcd(t.hour()));
    r[4] = char(toBcd(t.minute()));
    r[5] = char(toBcd(t.second()));
    r[6] = char(readerId & 0xFF);
    r[7] = char((room >> 8) & 0xFF);
    r[8] = char(room & 0xFF);
    for (int i = 0; i < 4 && i < card4.size(); ++i)
        r[9 + i] = card4[i];
    return r;
}

QByteArray packLogSlot(int building, int room, int floor, const QVector<LogRecord> &records)
{
    // The first 256 bytes, which hold the header at 16..19, are zeroed. The rest stays 0xFF, so an
    // unused record has kind nibble 15 and is skipped by a kind check of 2..10.
    QByteArray slot(LogSlotSize, char(0xFF));
    for (int i = 0; i < 256; ++i)
        slot[i] = 0;
    slot[16] = char(building & 0xFF);
    slot[17] = char((room >> 8) & 0xFF);
    slot[18] = char(room & 0xFF);
    slot[19] = char(floor & 0xFF);
    int at = 256;
    for (const LogRecord &r : records) {
        // Stops when a 9-byte record would run past the 8192-byte slot.
        if (at + 9 > LogSlotSize)
            break;
        // The lock keeps the serial lowest byte first.
        for (int i = 0; i < 4; ++i)
            slot[at + i] = r.card.size() == 4 ? r.card[3 - i] : char(0);
        const QDate d = r.time.date();
        const QTime t = r.time.time();
        slot[at + 4] = char(d.year() - 2000);
        slot[at + 5] = char(((r.kind & 0x0F) << 4) | (d.month() & 0x0F));
        slot[at + 6] = char(d.day());
        slot[at + 7] = char(t.hour());
        slot[at + 8] = char(t.minute());
        at += 9;
    }
    return slot;
}

QString DeviceFile::kindName(Kind kind)
{
    // kindName and parseKind round-trip, and parseKind rejects a name that matches none of the
    // three kinds.
    switch (kind) {
    case Kind::Handset:
        return QStringLiteral("lma");
    case Kind::Reader:
        return QStringLiteral("reader");
    case Kind::Other:
        break;
    }
    return QStringLiteral("other");
}

bool DeviceFile::parseKind(const QString &name, Kind *kind)
{
    for (Kind k : {Kind::Handset, Kind::Reader, Kind::Other})
        if (name == kindName(k)) {
            *kind = k;
            return true;
        }
    return false;
}

bool DeviceFile::create(const QString &fileName, Kind kind, const QString &product, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The header area is reserved as newlines first. A handset file then gets its whole memory as
    // 0xFF; a reader file gets nothing, since its records start right after the header.
    f.write(QByteArray(HeaderSize, '\n'));
    if (kind == Kind::Handset)
        f.write(QByteArray(HandsetMemorySize, char(0xFF)));
    f.close();
    DeviceFile d(fileName);
    d.m_kind = kind;
    d.m_values.insert(KeyKind, kindName(kind));
    d.m_values.insert(KeyProduct, product);
    d.m_values.insert(QStringLiteral("manufacturer"), QStringLiteral("LockDesk simulation"));
    // The serial comes from the file name's hash, kept to five digits: a remainder of 42 gives
    // "SIM-00042".
    d.m_values.insert(QStringLiteral("serial"),
                      QStringLiteral("SIM-%1").arg(qHash(fileName) % 100000, 5, 10, QLatin1Char('0')));
    if (kind == Kind::Handset) {
        d.m_values.insert(QStringLiteral("log-count"), QStringLiteral("0"));
        d.m_values.insert(QStringLiteral("sector"), QStringLiteral("0"));
        d.m_values.insert(QStringLiteral("hotel"), QStringLiteral("00000000"));
    } else if (kind == Kind::Reader) {
        d.m_values.insert(QStringLiteral("id"), QStringLiteral("1"));
        d.m_values.insert(KeyRecordCount, QStringLiteral("0"));
        d.m_values.insert(QStringLiteral("clock-offset"), QStringLiteral("0"));
        d.m_values.insert(QStringLiteral("hotel-sector"), QStringLiteral("1"));
        d.m_values.insert(QStringLiteral("consume-sector"), QStringLiteral("2"));
        d.m_values.insert(QStringLiteral("key"), QStringLiteral("FFFFFFFF"));
    }
    // The file is reopened so saveHeader can seek back to offset 0 and overwrite the newline
    // padding.
    if (!d.m_file.open(QIODevice::ReadWrite) || !d.saveHeader()) {
        if (error)
            *error = d.m_file.errorString();
        return false;
    }
    return true;
}

DeviceFile::DeviceFile(QString fileName)
    : m_fileName(std::move(fileName))
    , m_file(m_fileName)
{}

bool DeviceFile::open(QString *error)
{
    // An unplugged device's file must not come back as an empty one.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    const QByteArray header = m_file.read(HeaderSize);
    const QList<QByteArray> lines = header.split('\n');
    // A short read, or a first line other than Magic, rejects the file and closes it.
    if (header.size() != HeaderSize || lines.isEmpty() || lines.first() != QByteArray(Magic)) {
        if (error)
            *error = QStringLiteral("%1 is not a simulated device file").arg(m_fileName);
        m_file.close();
        return false;
    }
    m_values.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        // The value may itself contain '='. A line without a key, including the blank padding
        // lines, is ignored.
        if (eq > 0)
            m_values.insert(line.left(eq), line.mid(eq + 1));
    }
    // An unknown or missing kind opens as Other, which answer() then refuses.
    if (!parseKind(m_values.value(KeyKind), &m_kind))
        m_kind = Kind::Other;
    return true;
}

bool DeviceFile::saveHeader()
{
    QByteArray text = QByteArray(Magic) + '\n';
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
    // A header too large for HeaderSize is refused before anything is written. The rest of the
    // header is padded with newlines, so the memory or records after it stay at a fixed offset.
    if (text.size() > HeaderSize)
        return false;
    text.append(QByteArray(HeaderSize - text.size(), '\n'));
    return m_file.seek(0) && m_file.write(text) == HeaderSize && m_file.flush();
}

uint16_t DeviceFile::vendorId() const
{
    bool ok = false;
    // Base 0 accepts a "0x" prefix for hex as well as decimal. An unset or unparsable value falls
    // back to the default.
    const uint16_t v = value(QStringLiteral("vendor-id")).toUShort(&ok, 0);
    return ok ? v : VendorId;
}

uint16_t DeviceFile::productId() const
{
    bool ok = false;
    const uint16_t v = value(QStringLiteral("product-id")).toUShort(&ok, 0);
    if (ok)
        return v;
    // Without a stored product id, the Other kind reports 0.
    return m_kind == Kind::Reader ? ReaderProductId : m_kind == Kind::Handset ? HandsetProductId : 0;
}

int DeviceFile::intValue(const QString &key, int def) const
{
    bool ok = false;
    // Base 0 here as well, so "0x10" reads as 16; an unparsable value gives def.
    const int v = value(key).toInt(&ok, 0);
    return ok ? v : def;
}

QByteArray DeviceFile::readMemory(int address, int length)
{
    // Any range that crosses the end of memory returns empty, and the handset read command reports
    // that as out of range.
    if (address < 0 || length < 0 || address + length > HandsetMemorySize || !m_file.seek(HeaderSize + address))
        return {};
    return m_file.read(length);
}

bool DeviceFile::writeMemory(int address, const QByteArray &data)
{
    if (address < 0 || address + data.size() > HandsetMemorySize || !m_file.seek(HeaderSize + address))
        return false;
    return m_file.write(data) == data.size() && m_file.flush();
}

QByteArray DeviceFile::record(int index)
{
    // Reader records sit back to back right after the header: record 3 starts at HeaderSize +
    // 3*ReaderRecordSize. An index at or beyond the stored count returns empty, and so does a
    // short read.
    if (index < 0 || index >= recordCount() || !m_file.seek(HeaderSize + qint64(index) * ReaderRecordSize))
        return {};
    const QByteArray r = m_file.read(ReaderRecordSize);
    return r.size() == ReaderRecordSize ? r : QByteArray();
}

bool DeviceFile::appendRecord(const QByteArray &record)
{
    // A full reader refuses the record. The count is raised and saved only after the record itself
    // has been written.
    const int count = recordCount();
    if (record.size() != ReaderRecordSize || count >= ReaderCapacity ||
        !m_file.seek(HeaderSize + qint64(count) * ReaderRecordSize) || m_file.write(record) != ReaderRecordSize)
        return false;
    setIntValue(KeyRecordCount, count + 1);
    return saveHeader();
}

bool DeviceFile::clearRecords()
{
    setIntValue(KeyRecordCount, 0);
    // Truncating the file to the header drops every stored record.
    return m_file.resize(HeaderSize) && saveHeader();
}

QDateTime DeviceFile::readerClock() const
{
    // The reader's clock is the host clock plus the stored offset in seconds. Setting the clock
    // stores a new offset, not a fixed time.
    return QDateTime::currentDateTime().addSecs(value(QStringLiteral("clock-offset")).toLongLong());
}

bool DeviceFile::answer(const uint8_t *report, uint8_t *reply)
{
    std::fill(reply, reply + 65, uint8_t(0));
    // The first report byte must match the kind's code, 0x02 for the handset and 0xA8 for the
    // reader, so a file of kind Other never answers. The reply echoes that code and the command
    // byte.
    const uint8_t code = m_kind == Kind::Handset ? 0x02 : m_kind == Kind::Reader ? 0xA8 : 0;
    if (code == 0 || report[1] != code)
        return false;
    reply[1] = report[1];
    reply[2] = report[2];
    // A scripted status answers the next commands without carrying them out.
    const int forced = intValue(KeyForceCount);
    // Each forced answer uses up one count, which is saved at once, so a count of 2 forces exactly
    // the next two commands.
    if (forced > 0) {
        setIntValue(KeyForceCount, forced - 1);
        saveHeader();
        reply[3] = uint8_t(intValue(KeyForceStatus) & 0xFF);
        return true;
    }
    reply[3] = m_kind == Kind::Handset ? handsetCommand(report, reply) : readerCommand(report, reply);
    return true;
}

uint8_t DeviceFile::handsetCommand(const uint8_t *r, uint8_t *reply)
{
    // Frames carry the command in byte 2, the payload length in byte 4 and the payload from byte
    // 5. A length other than the command's own is a bad frame.
    const uint8_t command = r[2], length = r[4];
    switch (command) {
    case 0x10: {
        if (length != 7)
            return StatusBadFrame;
        if (r[12] != sum(r + 5, 7))
            return StatusBadChecksum;
        const QDateTime t = bcdDateTime(r, 5, 6, 8, 9);
        const int weekday = fromBcd(r[7]);
        // The weekday must be 1..7 and is stored apart from the clock; it is not checked against
        // the date.
        if (!t.isValid() || weekday < 1 || weekday > 7)
            return StatusBadFrame;
        setValue(QStringLiteral("clock"), t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        setIntValue(QStringLiteral("weekday"), weekday);
        return saveHeader() ? 0 : StatusBadFrame;
    }
    case 0x20:
    case 0x21: {
        if (length != 32)
            return StatusBadFrame;
        if (r[40] != sum(r + 8, 32))
            return StatusBadChecksum;
        const int a = address24(r);
        const bool guest = command == 0x20;
        const int first = guest ? GuestTableFirst : CommonTableFirst, last = guest ? GuestTableLast : CommonTableLast;
        // A write must lie wholly inside its command's table. The guest table is 0x1000..0x1FBF,
        // which takes in the marker block at 0x1FA0. The common table is 0x0500..0x061F, which
        // takes in 0x0600. A block at 0x1FC0 is out of range.
        if (a < first || a + 31 > last)
            return StatusOutOfRange;
        return writeMemory(a, QByteArray(reinterpret_cast<const char *>(r + 8), 32)) ? 0 : StatusBadFrame;
    }
    case 0x30: {
        if (length != 32)
            return StatusBadFrame;
        const QByteArray data = readMemory(address24(r), 32);
        if (data.size() != 32)
            return StatusOutOfRange;
        std::copy(data.cbegin(), data.cend(), reply + 8);
        return 0;
    }
    case 0x31:
        if (length != 1)
            return StatusBadFrame;
        // Only the low byte of the stored log count fits in the reply.
        reply[5] = uint8_t(intValue(QStringLiteral("log-count")) & 0xFF);
        return 0;
    case 0x32:
        if (length != 1 || r[5] != 0x61)
            return StatusBadFrame;
        setIntValue(QStringLiteral("log-count"), 0);
        return saveHeader() ? 0 : StatusBadFrame;
    case 0x40:
    case 0x41:
        if (length != 32)
            return StatusBadFrame;
        if (r[40] != sum(r + 5, 32))
            return StatusBadChecksum;
        if (command == 0x40) {
            setValue(QStringLiteral("hotel"), hexOf(r + 5, 4));
            setIntValue(QStringLiteral("data-save"), r[9]);
            setIntValue(QStringLiteral("sector"), r[10]);
        } else {
            // The whole 32-byte payload is stored as 64 hex digits.
            setValue(QStringLiteral("password"), hexOf(r + 5, 32));
        }
        return saveHeader() ? 0 : StatusBadFrame;
    default:
        return StatusBadFrame;
    }
}

uint8_t DeviceFile::readerCommand(const uint8_t *r, uint8_t *reply)
{
    const uint8_t command = r[2], length = r[4];
    switch (command) {
    case 0x10: {
        if (length != 7)
            return StatusBadFrame;
        if (r[12] != sum(r + 5, 7))
            return StatusBadChecksum;
        const QDateTime t = bcdDateTime(r, 5, 6, 8, 9);
        if (!t.isValid())
            return StatusBadFrame;
        // The clock is stored as seconds from the host's current time, so it keeps running
        // afterwards.
        setValue(QStringLiteral("clock-offset"), QString::number(QDateTime::currentDateTime().secsTo(t)));
        setIntValue(QStringLiteral("weekday"), fromBcd(r[7]));
        return saveHeader() ? 0 : StatusBadFrame;
    }
    case 0x11: {
        if (length != 7 || r[12] != 0)
            return StatusBadFrame;
        const QDateTime t = readerClock();
        reply[5] = toBcd(t.date().year() - 2000);
        reply[6] = toBcd(t.date().month());
        // Byte 7 is filled with the week of the month: day 15 gives (14/7)+1 = 3.
        reply[7] = toBcd((t.date().day() - 1) / 7 + 1);
        reply[8] = toBcd(t.date().day());
        reply[9] = toBcd(t.time().hour());
        reply[10] = toBcd(t.time().minute());
        reply[11] = toBcd(t.time().second());
        return 0;
    }
    case 0x20: {
        if (length != 18)
            return StatusBadFrame;
        if (r[23] != sum(r + 5, 18))
            return StatusBadChecksum;
        // The record index is big-endian in bytes 5..6, and the record is copied to reply offset
        // 7.
        const QByteArray rec = record(r[5] * 256 + r[6]);
        if (rec.isEmpty())
            return StatusOutOfRange;
        std::copy(rec.cbegin(), rec.cend(), reply + 7);
        return 0;
    }
    case 0x21: {
        if (length != 2)
            return StatusBadFrame;
        // A scripted count stands for a reader whose counter disagrees with its memory.
        const int count = intValue(QStringLiteral("reported-count"), recordCount());
        reply[5] = uint8_t((count >> 8) & 0xFF);
        reply[6] = uint8_t(count & 0xFF);
        return 0;
    }
    case 0x22:
        if (length != 1)
            return StatusBadFrame;
        return clearRecords() ? 0 : StatusBadFrame;
    case 0x30:
        if (length != 10)
            return StatusBadFrame;
        if (r[15] != sum(r + 5, 10))
            return StatusBadChecksum;
        // The key's four bytes must appear twice, in bytes 5..8 and 9..12, followed by two 0xFF
        // bytes. Only the first copy is stored.
        if (!std::equal(r + 5, r + 9, r + 9) || r[13] != 0xFF || r[14] != 0xFF)
            return StatusBadFrame;
        setValue(QStringLiteral("key"), hexOf(r + 5, 4));
        return saveHeader() ? 0 : StatusBadFrame;
    case 0x31: {
        if (length != 2)
            return StatusBadFrame;
        if (r[7] != sum(r + 5, 2))
            return StatusBadChecksum;
        const int hotel = fromBcd(r[5]), consume = fromBcd(r[6]);
        // Both sectors are BCD, each in 0..15, and they must differ: 0x01 0x02 is accepted, 0x03
        // 0x03 is not.
        if (hotel < 0 || consume < 0 || hotel > 15 || consume > 15 || hotel == consume)
            return StatusBadFrame;
        setIntValue(QStringLiteral("hotel-sector"), hotel);
        setIntValue(QStringLiteral("consume-sector"), consume);
        return saveHeader() ? 0 : StatusBadFrame;
    }
    case 0x32:
        // A reader id of 0 is refused.
        if (length != 1 || r[5] == 0)
            return StatusBadFrame;
        setIntValue(QStringLiteral("id"), r[5]);
        return saveHeader() ? 0 : StatusBadFrame;
    case 0x33:
        if (length != 1)
            return StatusBadFrame;
        reply[5] = uint8_t(intValue(QStringLiteral("id")) & 0xFF);
        return 0;
    default:
        return StatusBadFrame;
    }
}

}  // namespace simhid
