/*
 * Stores a simulated card, and a programming unit, as binary files. serialize writes a
 * little-endian header, then tagged sections (lock data, each sector, open records, task records)
 * whose 16-bit lengths are patched in after each body, then a CRC-32 over everything before it.
 * parse undoes this with a bounds-checked Reader, rejecting anything out of shape as Damaged and
 * changing the output card only on success. The file helpers read with a size cap, replace a file
 * through a renamed temporary, or rewrite it in place. Small validators check names, hotel codes
 * and dates.
 */
#include "CardImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwsim {

namespace {

// The header is magic 4, version 2, media 1, format 1, serial 4, hotel 4, type 2, auth sector 1,
// reserved 1 and body length 4 bytes, totalling 24, so the body length sits at offset 20.
constexpr uint8_t Magic[4] = {'K', 'W', 'C', 'D'};
constexpr uint16_t FormatVersion = 1;
constexpr size_t HeaderSize = 24;
constexpr size_t CrcSize = 4;

enum Tag : uint8_t { TagLock = 1, TagSector = 2, TagOpenRecords = 3, TagTaskRecords = 4 };

// The lock's room table has exactly 257 words for the ordinary format and 224 for the task format.
// readLock refuses any other count.
constexpr int OrdinaryRoomWords = 257;
constexpr int TaskRoomWords = 224;
// The fixed part of a lock section is 96 bytes. With its room words an ordinary lock section is 96
// + 2 × 257 = 610 bytes, and a task one is 96 + 2 × 224 = 544.
constexpr size_t LockFixedBytes = 10 + 2 + 2 + 18 + 10 + 2 + 18 + 10 + 12 + 12;
constexpr size_t SectorBytes = 1 + 1 + 4 + SectorWords * 2;
// Each record is room 2, key kind 2, time 10 and serial 4 bytes, 18 in all, so three records make
// a section body of 2 + 3 × 18 = 56.
constexpr size_t OpenRecordBytes = 2 + 2 + 10 + 4;
constexpr size_t TaskRecordBytes = 12;

// Appends little-endian values to b. u32 writes the low half first, so 0x12345678 becomes 78 56 34
// 12.
class Writer
{
public:
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    template <size_t N> void words(const std::array<int16_t, N> &a)
    {
        for (int16_t w : a)
            i16(w);
    }
    void bytes(const uint8_t *p, size_t n) { b.insert(b.end(), p, p + n); }
    // Overwrites two bytes already written. serialize uses it to fill in a section's length once
    // the body is known.
    void patch16(size_t at, uint16_t v)
    {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    std::vector<uint8_t> b;
};

// Bounds-checked little-endian reader: every read past the end fails.
class Reader
{
public:
    Reader(const uint8_t *p, size_t n)
        : p(p)
        , n(n)
    {}
    bool u8(uint8_t &v)
    {
        // pos never exceeds n, so n - pos cannot wrap, and a short buffer fails instead of being
        // read past its end.
        if (n - pos < 1)
            return false;
        v = p[pos++];
        return true;
    }
    bool u16(uint16_t &v)
    {
        if (n - pos < 2)
            return false;
        v = uint16_t(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool i16(int16_t &v)
    {
        uint16_t u;
        if (!u16(u))
            return false;
        v = int16_t(u);
        return true;
    }
    bool u32(uint32_t &v)
    {
        uint16_t lo, hi;
        if (!u16(lo) || !u16(hi))
            return false;
        v = uint32_t(lo) | (uint32_t(hi) << 16);
        return true;
    }
    template <size_t N> bool words(std::array<int16_t, N> &a)
    {
        for (int16_t &w : a)
            if (!i16(w))
                return false;
        return true;
    }
    bool bytes(uint8_t *out, size_t count)
    {
        if (n - pos < count)
            return false;
        std::memcpy(out, p + pos, count);
        pos += count;
        return true;
    }
    size_t remaining() const { return n - pos; }

private:
    const uint8_t *p;
    size_t n;
    size_t pos = 0;
};

// The field order must match readLock exactly. The room count goes before the rooms so the reader
// can check it against the format.
void writeLock(Writer &w, const LockData &l)
{
    w.bytes(l.pass.data(), l.pass.size());
    w.i16(l.building);
    w.u16(uint16_t(l.room.size()));
    for (int16_t r : l.room)
        w.i16(r);
    w.words(l.floor);
    w.words(l.district);
    w.i16(l.enOverride);
    w.words(l.flagBit);
    w.words(l.timeWindow);
    w.words(l.startTime);
    w.words(l.endTime);
}

bool readLock(Reader &r, size_t length, Format format, LockData &l)
{
    uint16_t roomCount = 0;
    if (!r.bytes(l.pass.data(), l.pass.size()) || !r.i16(l.building) || !r.u16(roomCount))
        return false;
    // Both the count and the section length must agree with the format, so a task-format card
    // cannot carry an ordinary room table or trailing bytes.
    const int expected = format == Format::Task ? TaskRoomWords : OrdinaryRoomWords;
    if (roomCount != expected || length != LockFixedBytes + 2 * size_t(roomCount))
        return false;
    // The table is resized only after the count is proven, so a damaged count cannot cause a large
    // allocation.
    l.room.assign(roomCount, 0);
    for (int16_t &room : l.room)
        if (!r.i16(room))
            return false;
    return r.words(l.floor) && r.words(l.district) && r.i16(l.enOverride) && r.words(l.flagBit) &&
           r.words(l.timeWindow) && r.words(l.startTime) && r.words(l.endTime);
}

}  // namespace

Sector *Card::findSector(int number)
{
    for (Sector &s : sectors)
        if (s.number == number)
            return &s;
    return nullptr;
}

const Sector *Card::findSector(int number) const
{
    // The const overload reuses the non-const search, which changes nothing.
    return const_cast<Card *>(this)->findSector(number);
}

// Media, serial and sectors are left as they are. Only the format, hotel, type, auth sector, lock
// data and records are reset.
void Card::clear()
{
    format = Format::None;
    hotel = 0;
    type = 0;
    authSector = 0;
    lock = LockData();
    openRecords.clear();
    taskRecords.clear();
}

uint32_t crc32(const uint8_t *data, size_t size)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // This is the reflected CRC-32 with polynomial 0xEDB88320 and an all-ones start and final
    // value, the checksum zlib computes.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> serialize(const Card &card)
{
    Writer w;
    w.bytes(Magic, sizeof Magic);
    w.u16(FormatVersion);
    w.u8(uint8_t(card.media));
    w.u8(uint8_t(card.format));
    w.bytes(card.serial.data(), card.serial.size());
    w.u32(card.hotel);
    w.i16(card.type);
    w.u8(card.authSector);
    w.u8(0);
    w.u32(0);  // body length, patched below

    // Each section is a tag, a pad byte, a 16-bit length and the body. The length counts only the
    // body, not the 4-byte section head.
    auto section = [&](Tag tag, auto &&body) {
        w.u8(tag);
        w.u8(0);
        const size_t lengthAt = w.b.size();
        w.u16(0);
        const size_t start = w.b.size();
        body();
        w.patch16(lengthAt, uint16_t(w.b.size() - start));
    };
    // A lock section is written only for a formatted card, matching parse's rule that one exists
    // exactly when the format is not None.
    if (card.format != Format::None)
        section(TagLock, [&] { writeLock(w, card.lock); });
    for (const Sector &s : card.sectors)
        section(TagSector, [&] {
            w.u8(s.number);
            w.u8(uint8_t(s.kind));
            w.u32(s.hotel);
            w.words(s.words);
        });
    // Empty record lists produce no section, and parse then leaves those lists empty.
    if (!card.openRecords.empty())
        section(TagOpenRecords, [&] {
            w.u16(uint16_t(card.openRecords.size()));
            for (const OpenRecord &o : card.openRecords) {
                w.u16(o.room);
                w.i16(o.keyKind);
                w.words(o.time);
                w.bytes(o.serial.data(), o.serial.size());
            }
        });
    if (!card.taskRecords.empty())
        section(TagTaskRecords, [&] {
            w.u16(uint16_t(card.taskRecords.size()));
            for (const TaskRecord &t : card.taskRecords)
                w.words(t);
        });

    // The body is everything after the 24-byte header. For example, a formatted card with only an
    // ordinary lock section has a body length of 4 + 610 = 614, stored byte by byte at offset 20.
    const uint32_t bodyLength = uint32_t(w.b.size() - HeaderSize);
    for (int i = 0; i < 4; ++i)
        w.b[20 + size_t(i)] = uint8_t(bodyLength >> (8 * i));
    w.u32(crc32(w.b.data(), w.b.size()));
    return w.b;
}

ParseResult parse(const uint8_t *data, size_t size, Card &out, bool checkCrc)
{
    // The smallest acceptable file is a header plus the CRC, 28 bytes.
    if (size < HeaderSize + CrcSize || size > MaxCardFileSize)
        return ParseResult::Damaged;
    // The reader stops short of the CRC, so no section can consume it.
    Reader r(data, size - CrcSize);
    Card c;
    uint8_t magic[4];
    uint16_t version = 0;
    uint8_t media = 0, format = 0, reserved = 0;
    uint32_t bodyLength = 0;
    if (!r.bytes(magic, 4) || std::memcmp(magic, Magic, 4) != 0 || !r.u16(version) || version != FormatVersion)
        return ParseResult::Damaged;
    if (!r.u8(media) || !r.u8(format) || !r.bytes(c.serial.data(), 4) || !r.u32(c.hotel) || !r.i16(c.type) ||
        !r.u8(c.authSector) || !r.u8(reserved) || !r.u32(bodyLength))
        return ParseResult::Damaged;
    if ((media != uint8_t(Media::Mifare1K) && media != uint8_t(Media::S70)) || format > uint8_t(Format::Task))
        return ParseResult::Damaged;
    c.media = Media(media);
    c.format = Format(format);
    // The stated body length must equal exactly what lies between the header and the CRC.
    if (bodyLength != r.remaining())
        return ParseResult::Damaged;

    bool haveLock = false, haveOpen = false, haveTask = false;
    while (r.remaining() > 0) {
        uint8_t tag = 0, pad = 0;
        uint16_t length = 0;
        // A section claiming more bytes than remain is refused before its body is read.
        if (!r.u8(tag) || !r.u8(pad) || !r.u16(length) || length > r.remaining())
            return ParseResult::Damaged;
        const size_t before = r.remaining();
        switch (tag) {
        case TagLock:
            // A lock section may appear once, and only on a formatted card.
            if (haveLock || c.format == Format::None || !readLock(r, length, c.format, c.lock))
                return ParseResult::Damaged;
            haveLock = true;
            break;
        case TagSector: {
            Sector s;
            uint8_t kind = 0;
            if (length != SectorBytes || !r.u8(s.number) || !r.u8(kind) || !r.u32(s.hotel) || !r.words(s.words))
                return ParseResult::Damaged;
            // Sector 0 and numbers beyond the media's sector count are refused.
            if (s.number == 0 || s.number >= sectorCount(c.media) ||
                (kind != uint8_t(SectorKind::Common) && kind != uint8_t(SectorKind::Display)))
                return ParseResult::Damaged;
            if (!c.sectors.empty() && c.sectors.back().number >= s.number)
                return ParseResult::Damaged;  // kept in ascending order, each once
            s.kind = SectorKind(kind);
            c.sectors.push_back(s);
            break;
        }
        case TagOpenRecords: {
            uint16_t count = 0;
            // Only one open-record section is allowed. The count must make the records fill the
            // section exactly.
            if (haveOpen || !r.u16(count) || count > DataCardMaxRecords || length != 2 + count * OpenRecordBytes)
                return ParseResult::Damaged;
            c.openRecords.resize(count);
            for (OpenRecord &o : c.openRecords)
                if (!r.u16(o.room) || !r.i16(o.keyKind) || !r.words(o.time) || !r.bytes(o.serial.data(), 4))
                    return ParseResult::Damaged;
            haveOpen = true;
            break;
        }
        case TagTaskRecords: {
            uint16_t count = 0;
            if (haveTask || !r.u16(count) || count > TaskCardMaxRecords || length != 2 + count * TaskRecordBytes)
                return ParseResult::Damaged;
            c.taskRecords.resize(count);
            for (TaskRecord &t : c.taskRecords)
                if (!r.words(t))
                    return ParseResult::Damaged;
            haveTask = true;
            break;
        }
        default:
            return ParseResult::Damaged;
        }
        // Each section must consume exactly its stated length, which catches bodies shorter or
        // longer than declared.
        if (before - r.remaining() != length)
            return ParseResult::Damaged;
    }
    if ((c.format != Format::None) != haveLock)
        return ParseResult::Damaged;
    // With checkCrc off, a structurally sound card is accepted even when its checksum differs.
    if (checkCrc) {
        const uint8_t *tail = data + size - CrcSize;
        const uint32_t stored =
            uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24;
        if (stored != crc32(data, size - CrcSize))
            return ParseResult::Damaged;
    }
    // out changes only here, so a damaged file leaves the caller's card as it was.
    out = std::move(c);
    return ParseResult::Ok;
}

FileResult readWholeFile(const std::string &path, std::vector<uint8_t> &out, size_t maxSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileResult::Missing : FileResult::ReadError;
    // out is cleared only once the file is open, so Missing and open errors leave it untouched.
    out.clear();
    uint8_t buf[8192];
    FileResult result = FileResult::Ok;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = FileResult::ReadError;
            break;
        }
        if (n == 0)
            break;
        // A file larger than maxSize is reported as Damaged, with out holding the part read so
        // far.
        if (out.size() + size_t(n) > maxSize) {
            result = FileResult::Damaged;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return result;
}

FileResult readCardFile(const std::string &path, Card &out)
{
    std::vector<uint8_t> bytes;
    const FileResult r = readWholeFile(path, bytes, MaxCardFileSize);
    if (r != FileResult::Ok)
        return r;
    return parse(bytes.data(), bytes.size(), out) == ParseResult::Ok ? FileResult::Ok : FileResult::Damaged;
}

FileResult writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The temporary name carries the process id so two processes writing the same card use
    // different temporaries. rename then replaces the target in one step.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    // The umask decides: in a program folder shared by a group of operators
    // the others must be able to write the card on the encoder too.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileResult::WriteError;
    size_t done = 0;
    bool ok = true;
    // write may accept fewer bytes than asked, so the loop continues from where it stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // No fsync: the rename already keeps a reader from ever seeing half a
    // file, and a card is a simulation, not data worth a disk flush per write.
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary is removed and the old file stays as it was.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return FileResult::WriteError;
    }
    return FileResult::Ok;
}

// Rewrites an existing file in place instead of replacing it, so the file keeps its inode, owner
// and mode. A missing file is not created.
FileResult overwriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileResult::Missing : FileResult::WriteError;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // The file is truncated to the new size so a shorter card leaves no old bytes behind.
    ok = ok && ::ftruncate(fd, off_t(bytes.size())) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok ? FileResult::Ok : FileResult::WriteError;
}

bool makeFolders(const std::string &folder)
{
    // Each prefix ending at a slash is created, then the full path, so "a/b/c" makes "a", "a/b"
    // and "a/b/c". Starting at 1 skips the root of an absolute path.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {
    };
    // EEXIST also covers a plain file with that name, so the final stat makes sure the path is a
    // folder.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool validCardName(const std::string &name)
{
    // A name has 1 to 64 characters, no leading dot (which rules out "." and ".."), and no slash,
    // so it stays a single path component.
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
               ch == '_' || ch == '.';
    });
}

bool parseHotelCode(const std::string &text, uint32_t *out)
{
    // At most 8 hex digits are allowed, so the value fits 32 bits. Either case is accepted, so
    // "1a2B" gives 0x1A2B.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

std::string hotelCodeText(uint32_t code)
{
    char buf[9];
    // The code always prints as 8 upper-case digits, so 0x1A2B becomes "00001A2B", which
    // parseHotelCode reads back.
    std::snprintf(buf, sizeof buf, "%08X", code);
    return buf;
}

bool validDateTime(const int16_t *w, bool withSeconds)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The words are year, month, day, hour, minute and, when withSeconds is set, second.
    const int year = w[0], month = w[1], day = w[2];
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1)
        return false;
    // The Gregorian rule applies: 2024-02-29 passes, 2023-02-29 fails, and 2000 is a leap year as
    // a multiple of 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int maxDay = days[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > maxDay || w[3] < 0 || w[3] > 23 || w[4] < 0 || w[4] > 59)
        return false;
    return !withSeconds || (w[5] >= 0 && w[5] <= 59);
}

}  // namespace kwsim

namespace kwsim {

namespace {
constexpr uint8_t UnitMagic[4] = {'K', 'W', 'P', 'U'};
// A unit file is magic 4, version 2, clock 12 bytes (6 words), the memory, and CRC 4.
constexpr size_t UnitFileSize = 4 + 2 + 12 + UnitMemorySize + 4;
}  // namespace

std::vector<uint8_t> serializeUnit(const ProgrammingUnit &unit)
{
    Writer w;
    w.bytes(UnitMagic, sizeof UnitMagic);
    w.u16(FormatVersion);
    w.words(unit.clock);
    w.bytes(unit.memory.data(), UnitMemorySize);
    w.u32(crc32(w.b.data(), w.b.size()));
    return w.b;
}

ParseResult parseUnit(const uint8_t *data, size_t size, ProgrammingUnit &out)
{
    // Any other size is Damaged before reading, so the reads below cannot run short, and the CRC
    // covers every byte before its own four.
    if (size != UnitFileSize)
        return ParseResult::Damaged;
    Reader r(data, size);
    uint8_t magic[4];
    uint16_t version = 0;
    uint32_t stored = 0;
    ProgrammingUnit u;
    if (!r.bytes(magic, 4) || std::memcmp(magic, UnitMagic, 4) != 0 || !r.u16(version) || version != FormatVersion ||
        !r.words(u.clock) || !r.bytes(u.memory.data(), UnitMemorySize) || !r.u32(stored) ||
        stored != crc32(data, size - 4))
        return ParseResult::Damaged;
    out = std::move(u);
    return ParseResult::Ok;
}

}  // namespace kwsim
