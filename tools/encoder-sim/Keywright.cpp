// The simulated card encoder: the encoder library's interface over cards kept
// as files. The card "on the encoder" is the one named by [Encoder] CurrentCard
// of the settings file; the card tool places and removes it.

#include "cards/KeywrightAbi.h"

#include "CardImage.h"
#include "SimSettings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

using namespace kwsim;

namespace {

// EncodeInit accepts paths of 1 to 255 bytes; strnlen scans at most one byte more, so a longer
// string is detected without reading further into it.
constexpr int MaxIniPathBytes = 255;
constexpr int LostCardTargetWord = 5;   // Room[5] of a lost card: type reported lost, or > 15 for one card
constexpr int CommonDoorFirstWord = 8;  // Room[8..11]: common-door bitmask bytes
constexpr int CommonDoorWords = 4;
constexpr int ExtraRoomsFirstWord = 16;  // Room[16..87]: further rooms of packet cards
constexpr int ExtraRoomsLastWord = 87;
// Upper bound for values that must fit in one byte: flag bits 1..8, common-door words, lost-card
// rooms and programming-unit record values.
constexpr int ByteMax = 255;

// Process-wide state of the encoder: the settings file and the data card
// being read record by record.
struct EncoderState
{
    // Locked for the whole of each exported call that reads the settings, a card or the unit file,
    // so one call at a time reads and rewrites those files within the process.
    std::mutex mutex;
    bool initialised = false;
    std::string iniPath;
    // The data-card cursor: ReadDataCard sets it and ReadOneOpenDoorRecord advances it.
    // EncodeInit, makeCard, ClearCardData and MF_EraseA1208Eep drop it, and so does a record read
    // that finds another card on the encoder.
    bool cursorValid = false;
    // The serial of the data card the cursor belongs to, checked on every record read so records
    // of one card are never continued on another.
    std::array<uint8_t, 4> cursorSerial{};
    size_t cursorIndex = 0;
};

// A function-local static, built on first use; its initialisation is thread-safe since C++11.
EncoderState &state()
{
    static EncoderState s;
    return s;
}

// The settings and the card on the encoder for one call.
struct Session
{
    // Read anew by every call, so the card tool's changes (current card, connection, hotel) take
    // effect at the next call without re-initialising.
    Settings settings;
    // Set by loadCard; saveCard writes back to this same path.
    std::string cardPath;
    Card card;
};

// Callers already hold the mutex. Returns KW_NotReady before EncodeInit, when the settings say the
// encoder is disconnected, or when a hotel is needed and the settings have no valid one.
int16_t openSession(Session &s, bool needHotel)
{
    EncoderState &st = state();
    if (!st.initialised)
        return KW_NotReady;
    s.settings = readSettings(st.iniPath);
    if (!s.settings.connected || (needHotel && !s.settings.hotelValid))
        return KW_NotReady;
    return KW_Done;
}

// Example: current card "room12" gives "<cardFolder>/room12.card". The name is checked first so it
// cannot leave the folder. Read and write errors other than Missing and Damaged all become
// KW_ReadFailed.
int16_t loadCard(Session &s)
{
    const std::string &name = s.settings.currentCard;
    if (name.empty() || !validCardName(name))
        return KW_NoCard;
    s.cardPath = s.settings.cardFolder + "/" + name + ".card";
    switch (readCardFile(s.cardPath, s.card)) {
    case FileResult::Ok:
        return KW_Done;
    case FileResult::Missing:
        return KW_NoCard;
    case FileResult::Damaged:
        return KW_Damaged;
    default:
        return KW_ReadFailed;
    }
}

// needHotel defaults to true; the serial and authorisation reads pass false so they work before a
// hotel is configured.
int16_t openWithCard(Session &s, bool needHotel = true)
{
    const int16_t r = openSession(s, needHotel);
    return r == KW_Done ? loadCard(s) : r;
}

// The file is read again just before the write. When it is gone, or now holds a card with another
// serial, the stale image is not written over it.
int16_t saveCard(const Session &s)
{
    // A card taken off the encoder in the meantime cannot be written.
    Card onEncoder;
    if (readCardFile(s.cardPath, onEncoder) == FileResult::Missing || onEncoder.serial != s.card.serial)
        return KW_WriteFailed;
    // Written in place, as the encoder writes a card. (Replacing the file by a
    // rename costs milliseconds on ext4, which flushes a file renamed over
    // another; a torn card is caught by its checksum instead.)
    return overwriteFile(s.cardPath, serialize(s.card)) == FileResult::Ok ? int16_t(KW_Done) : int16_t(KW_WriteFailed);
}

// A card that is not blank must be this hotel's.
bool foreignCard(const Session &s)
{
    // Blank cards belong to no hotel, so any hotel may write them.
    return !s.card.blank() && s.card.hotel != s.settings.hotel;
}

// Serial bytes go into the first four words and zeros fill the rest; with words = 6, serial
// {0x12,0x34,0x56,0x78} gives 0x12,0x34,0x56,0x78,0,0.
void copySerial(const Card &c, int16_t *rom, int words)
{
    for (int i = 0; i < words; ++i)
        rom[i] = i < 4 ? int16_t(c.serial[size_t(i)]) : int16_t(0);
}

// True for n = 0, since all_of over an empty range holds.
bool inRange(const int16_t *w, int n, int lo, int hi)
{
    return std::all_of(w, w + n, [&](int16_t v) { return v >= lo && v <= hi; });
}

// Compares the six words field by field from the first, so the earliest differing field decides;
// equal times count as not before.
bool dateNotBefore(const int16_t *end, const int16_t *start)
{
    return !std::lexicographical_compare(end, end + 6, start, start + 6);
}

// Checks the image of a card about to be written; KW_Done when it may be.
int16_t validate(int16_t type, const int16_t *floor, const int16_t *district, const int16_t *room, int roomWords,
                 int16_t building, int16_t enOverride, const int16_t *flagBit, const int16_t *timeWindow,
                 const int16_t *start, const int16_t *end, bool task)
{
    // Dates first: a time card carries only the time it sets.
    if (type == CardType::Time && !task) {
        // A time card outside task mode checks only the start time; its end time is ignored.
        if (!validDateTime(start))
            return KW_InvalidDateTime;
    } else if (!validDateTime(start) || !validDateTime(end) || !dateNotBefore(end, start)) {
        // Every other card needs a valid start and end, with the end not earlier than the start.
        return KW_InvalidDateTime;
    }
    // Floor, district and building cards carry a daily window: hour and minute of opening in words
    // 0..1, of closing in words 2..3.
    const bool windowed =
        !task && (type == CardType::Floor || type == CardType::District || type == CardType::Building);
    // Hours must be 0..23 and minutes 0..59; timeWindow[4] is not checked here.
    if (windowed && !(timeWindow[0] >= 0 && timeWindow[0] <= 23 && timeWindow[1] >= 0 && timeWindow[1] <= 59 &&
                      timeWindow[2] >= 0 && timeWindow[2] <= 23 && timeWindow[3] >= 0 && timeWindow[3] <= 59))
        return KW_InvalidDateTime;

    // Any value other than 0 or 1 is refused.
    if (enOverride != 0 && enOverride != 1)
        return KW_InvalidData;
    // Basement floors may come as negative numbers or as their byte (255 = -1).
    if (building < 0 || !inRange(floor, 9, INT8_MIN, INT16_MAX) || !inRange(district, 5, 0, INT16_MAX) ||
        !inRange(flagBit + 1, 8, 0, ByteMax))
        return KW_InvalidData;
    // All roomWords words are checked, so the caller's Room must hold that many.
    if (!inRange(room, roomWords, 0, INT16_MAX))
        return KW_InvalidData;
    // Task cards use the S70 room layout, so the ordinary-card layout checks below do not apply to
    // them.
    if (task)
        return KW_Done;
    // Room[8..11] hold bitmask bytes, so each must fit 0..255.
    if (!inRange(room + CommonDoorFirstWord, CommonDoorWords, 0, ByteMax))
        return KW_InvalidData;
    // A guest card must open at least one room: a positive word in Room[0..7] or Room[16..87];
    // words 8..15 do not count.
    if (type == CardType::Guest) {
        const bool anyRoom =
            std::any_of(room, room + CommonDoorFirstWord, [](int16_t r) { return r > 0; }) ||
            std::any_of(room + ExtraRoomsFirstWord, room + ExtraRoomsLastWord + 1, [](int16_t r) { return r > 0; });
        if (!anyRoom)
            return KW_InvalidData;
    }
    // A backup card needs its room in Room[0].
    if (type == CardType::Backup && room[0] <= 0)
        return KW_InvalidData;
    // A lost card's Room[0..3] must each fit a byte.
    if (type == CardType::Lost && !inRange(room, 4, 0, ByteMax))
        return KW_InvalidData;
    return KW_Done;
}

// Order of steps: settings, then the card, then the caller's data, then whether this card may be
// written, and the rewrite last. A missing card is therefore reported before bad input, and bad
// input before a wrong hotel or card kind.
int16_t makeCard(int16_t type, int16_t *Rom, uint8_t *Pass, int16_t Building, int16_t *Floor, int16_t *District,
                 int16_t *Room, int16_t enOverride, int16_t *FlagBit, int16_t *TimeWindow, int16_t *StartTime,
                 int16_t *EndTime, bool task)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openSession(s, true);
    if (r != KW_Done)
        return r;
    // The caller's Room must hold this many words for the kind of card being made.
    const int roomWords = task ? Keywright::S70RoomWords : Keywright::RoomWords;
    // Task cards take their type from FlagBit[0]; MakeGuestS70Card passes 0 as type for this
    // reason.
    if (task)
        type = FlagBit[0];
    if ((r = loadCard(s)) != KW_Done)
        return r;
    r = validate(type, Floor, District, Room, roomWords, Building, enOverride, FlagBit, TimeWindow, StartTime, EndTime,
                 task);
    if (r != KW_Done)
        return r;

    Card &c = s.card;
    // Checked before the hotel test, so another hotel's authorisation card also gets
    // KW_WrongCardKind.
    if (c.type == CardType::Authorisation)
        return KW_WrongCardKind;  // authorisation cards are never written over
    if (foreignCard(s))
        return KW_WrongHotel;
    // Task cards must be S70 media; a non-blank one may only be rewritten if it already holds task
    // data.
    if (task) {
        // A task card is rewritten in place; anything else must be blank first.
        if (c.media != Media::S70)
            return KW_WrongCardKind;
        if (!c.blank() && c.format != Format::Task)
            return KW_NotBlank;
    } else if (!c.blank() && c.type != CardType::Rewritable) {
        // Ordinary cards must be blank unless they are rewritable cards.
        return KW_NotBlank;
    }

    // Sectors written by the sector calls survive the rewrite: they are copied out before clear()
    // and put back after it.
    const std::vector<Sector> sectors = c.sectors;
    c.clear();
    c.sectors = sectors;
    c.format = task ? Format::Task : Format::Lock;
    c.hotel = s.settings.hotel;
    LockData &l = c.lock;
    // Pass is read as exactly ten bytes, the size of LockData::pass.
    std::memcpy(l.pass.data(), Pass, l.pass.size());
    l.building = Building;
    l.room.assign(Room, Room + roomWords);
    std::copy_n(Floor, l.floor.size(), l.floor.begin());
    std::copy_n(District, l.district.size(), l.district.begin());
    l.enOverride = enOverride;
    std::copy_n(FlagBit, l.flagBit.size(), l.flagBit.begin());
    std::copy_n(TimeWindow, l.timeWindow.size(), l.timeWindow.begin());
    std::copy_n(StartTime, l.startTime.size(), l.startTime.begin());
    std::copy_n(EndTime, l.endTime.size(), l.endTime.begin());
    // For example MakeLostCard with FlagBit[0] = 3 stores 3 in Room[5]. This must run before the
    // next line, which replaces flagBit[0] with the lost-card type code.
    if (!task && type == CardType::Lost)
        l.room[LostCardTargetWord] = FlagBit[0];  // the type reported lost, or the by-number marker
    l.flagBit[0] = type;
    c.type = type;

    // The card file is saved before anything is reported back, so on a failed write Rom and
    // FlagBit stay as the caller gave them.
    if ((r = saveCard(s)) != KW_Done)
        return r;
    // Ordinary makers get the written type code back in FlagBit[0]; for task cards FlagBit[0]
    // already held it.
    if (!task)
        FlagBit[0] = type;
    copySerial(c, Rom, Keywright::RomWords);
    // The card rewritten may be the data card whose records were being read.
    state().cursorValid = false;
    return KW_Done;
}

// A card of the wanted format reads its lock data. A card with no lock data reads as all zeros,
// with Room sized for the wanted layout and the card's type code in FlagBit[0].
int16_t readImage(int16_t *Rom, uint8_t *Pass, int16_t *Building, int16_t *Floor, int16_t *District, int16_t *Room,
                  int16_t *enOverride, int16_t *FlagBit, int16_t *TimeWindow, int16_t *StartTime, int16_t *EndTime,
                  bool task)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    const Card &c = s.card;
    const int roomWords = task ? Keywright::S70RoomWords : Keywright::RoomWords;
    if (task && c.media != Media::S70)
        return KW_WrongCardKind;
    // Authorisation cards of any hotel can be read, which is how a hotel's card is identified.
    if (c.type != CardType::Authorisation && foreignCard(s))
        return KW_WrongHotel;
    const Format wanted = task ? Format::Task : Format::Lock;
    // A card holding the other format (ordinary data asked of the task reader, or the reverse) is
    // refused instead of read with the wrong layout.
    if (c.format != Format::None && c.format != wanted)
        return KW_WrongCardKind;

    copySerial(c, Rom, Keywright::RomWords);
    LockData empty;
    empty.room.assign(size_t(roomWords), 0);
    const LockData &l = c.format == Format::None ? empty : c.lock;
    std::memcpy(Pass, l.pass.data(), l.pass.size());
    *Building = l.building;
    std::copy_n(l.room.begin(), roomWords, Room);
    std::copy(l.floor.begin(), l.floor.end(), Floor);
    std::copy(l.district.begin(), l.district.end(), District);
    *enOverride = l.enOverride;
    std::copy(l.flagBit.begin(), l.flagBit.end(), FlagBit);
    std::copy(l.timeWindow.begin(), l.timeWindow.end(), TimeWindow);
    std::copy(l.startTime.begin(), l.startTime.end(), StartTime);
    std::copy(l.endTime.begin(), l.endTime.end(), EndTime);
    // Reports the card's type code, not the stored flagBit[0].
    FlagBit[0] = c.type;
    return KW_Done;
}

// Common checks of the sector calls; the sector number is block[0].
int16_t sectorAccess(Session &s, const int16_t *block, Sector **sector)
{
    // Example: on Mifare1K media sectors 1..15 are accepted, on S70 1..39, minus the configured
    // lock sector. A sector not yet on the card gives a null *sector with KW_Done; one written by
    // another hotel's key gives KW_KeyRefused.
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    if (s.card.type == CardType::Authorisation)
        return KW_WrongCardKind;
    if (foreignCard(s))
        return KW_WrongHotel;
    const int number = block[0];
    // Sector 0 holds the maker's block and the lock sector the lock data.
    if (number < 1 || number >= sectorCount(s.card.media) || number == s.settings.lockSector)
        return KW_InvalidData;
    *sector = s.card.findSector(number);
    if (*sector && (*sector)->hotel != s.settings.hotel)
        return KW_KeyRefused;
    return KW_Done;
}

// block holds the sector number followed by SectorWords words of data.
int16_t writeSector(int16_t *block, SectorKind kind)
{
    std::lock_guard lock(state().mutex);
    Session s;
    Sector *sector = nullptr;
    int16_t r = sectorAccess(s, block, &sector);
    if (r != KW_Done)
        return r;
    // A new sector is inserted before the first one with a higher number, keeping the list
    // ascending; sectors 2 and 5 with 3 added become 2, 3, 5.
    if (!sector) {
        Sector fresh;
        fresh.number = uint8_t(block[0]);
        auto at = std::find_if(s.card.sectors.begin(), s.card.sectors.end(),
                               [&](const Sector &x) { return x.number > fresh.number; });
        // The pointer comes from the iterator insert returns, since the insertion can move the
        // existing elements.
        sector = &*s.card.sectors.insert(at, fresh);
    }
    sector->kind = kind;
    // The sector now belongs to this hotel, so another hotel's later access is refused with
    // KW_KeyRefused.
    sector->hotel = s.settings.hotel;
    std::copy_n(block + 1, SectorWords, sector->words.begin());
    return saveCard(s);
}

}  // namespace

KEYWRIGHT_API int16_t EncodeInit(const char *iniPath)
{
    if (!iniPath)
        return KW_InvalidData;
    // A result of 256 means the string is longer than allowed.
    const size_t length = strnlen(iniPath, MaxIniPathBytes + 1);
    if (length == 0 || length > size_t(MaxIniPathBytes))
        return KW_InvalidData;
    EncoderState &st = state();
    std::lock_guard lock(st.mutex);
    // Calling again switches the settings file and resets the cursor.
    st.iniPath.assign(iniPath, length);
    st.initialised = true;
    st.cursorValid = false;
    return KW_Done;
}

// Each maker below passes a fixed type code to makeCard for ordinary, non-task cards; the argument
// lists come from the library header.
#define KEYWRIGHT_MAKER(name, type)                                                                                    \
    KEYWRIGHT_API int16_t name(KEYWRIGHT_MAKE_ARGS)                                                                    \
    {                                                                                                                  \
        return makeCard(type, Rom, Pass, Building, Floor, District, Room, enOverride, FlagBit, TimeWindow, StartTime,  \
                        EndTime, false);                                                                               \
    }

KEYWRIGHT_MAKER(MakeTimeCard, CardType::Time)
KEYWRIGHT_MAKER(MakeEmergentCard, CardType::Emergency)
KEYWRIGHT_MAKER(MakeGuestCard, CardType::Guest)
KEYWRIGHT_MAKER(MakeFloorCard, CardType::Floor)
KEYWRIGHT_MAKER(MakeCleanDistrictCard, CardType::District)
KEYWRIGHT_MAKER(MakeFailSafeCard, CardType::Backup)
KEYWRIGHT_MAKER(MakeBuildingCard, CardType::Building)
KEYWRIGHT_MAKER(MakeLongOpenCard, CardType::LongOpen)
KEYWRIGHT_MAKER(MakeChiefCard, CardType::Master)
KEYWRIGHT_MAKER(MakeInstallCard, CardType::Installation)
KEYWRIGHT_MAKER(MakeLostCard, CardType::Lost)
KEYWRIGHT_MAKER(MakeDataCard, CardType::Data)
KEYWRIGHT_MAKER(MakeGuestLeaveCard, CardType::CheckOut)

KEYWRIGHT_API int16_t ReadCard(KEYWRIGHT_READ_ARGS)
{
    return readImage(Rom, Pass, Building, Floor, District, Room, enOverride, FlagBit, TimeWindow, StartTime, EndTime,
                     false);
}

// Rom must carry the serial of the card on the encoder in the low bytes of words 0..3, so a card
// swapped since it was read is not erased. A blank card succeeds without a write.
KEYWRIGHT_API int16_t ClearCardData(int16_t *Rom)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    for (int i = 0; i < 4; ++i)
        if (uint8_t(Rom[i]) != s.card.serial[size_t(i)])
            return KW_WriteFailed;  // another card lies on the encoder now
    if (s.card.blank())
        return KW_Done;
    if (s.card.type == CardType::Authorisation)
        return KW_WrongCardKind;
    if (foreignCard(s))
        return KW_WrongHotel;
    // clear() keeps serial, media and sectors, so data written by the sector calls stays on an
    // erased card.
    s.card.clear();
    state().cursorValid = false;
    return saveCard(s);
}

// count is the capacity of buffer; fewer than 5 words is refused before anything is read.
KEYWRIGHT_API int16_t ReadCardSnEx(int16_t *buffer, int16_t count)
{
    constexpr int SerialWords = 5;
    if (count < SerialWords)
        return KW_InvalidData;
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s, false);
    if (r != KW_Done)
        return r;
    // Word 0 is the number of serial bytes, followed by the bytes least significant first.
    buffer[0] = 4;
    for (int i = 0; i < 4; ++i)
        buffer[i + 1] = s.card.serial[size_t(i)];
    return KW_Done;
}

// Needs no configured hotel, since this call reads the hotel code from the authorisation card
// itself.
KEYWRIGHT_API int16_t ReadSystemPas(int16_t *buffer)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s, false);
    if (r != KW_Done)
        return r;
    if (s.card.type != CardType::Authorisation)
        return KW_WrongCardKind;
    // Least significant byte first: hotel 0xA1B2C3D4 gives 0xD4, 0xC3, 0xB2, 0xA1, then the card
    // sector in buffer[4].
    for (int i = 0; i < 4; ++i)
        buffer[i] = int16_t((s.card.hotel >> (8 * i)) & 0xFF);
    buffer[4] = s.card.authSector;
    return KW_Done;
}

// Resets the cursor to the first open record; each later ReadOneOpenDoorRecord returns the next
// one.
KEYWRIGHT_API int16_t ReadDataCard(int16_t *serial)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    if (s.card.type != CardType::Data)
        return KW_NotDataCard;
    if (foreignCard(s))
        return KW_WrongHotel;
    EncoderState &st = state();
    st.cursorValid = true;
    st.cursorSerial = s.card.serial;
    st.cursorIndex = 0;
    copySerial(s.card, serial, Keywright::DataCardSerialWords);
    return KW_Done;
}

// The card file is loaded again on every call. unused0 receives the 1-based position of the record
// returned and unused1 the total; with three records the fourth call gives KW_NoMoreRecords and
// leaves the cursor valid.
KEYWRIGHT_API int16_t ReadOneOpenDoorRecord(int16_t *unused0, int16_t *unused1, int16_t *unused2, int16_t *unused3,
                                            int16_t *roomPair, int16_t *keyKind, int16_t *openTime, int16_t *serial)
{
    std::lock_guard lock(state().mutex);
    EncoderState &st = state();
    if (!st.cursorValid)
        return KW_NotDataCard;
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    if (s.card.serial != st.cursorSerial || s.card.type != CardType::Data) {
        st.cursorValid = false;
        return KW_NoCard;  // the data card was taken away
    }
    const auto &records = s.card.openRecords;
    if (st.cursorIndex >= records.size())
        return KW_NoMoreRecords;
    // Post-increment: the record at the cursor is returned and the cursor then points past it.
    const OpenRecord &o = records[st.cursorIndex++];
    *unused0 = int16_t(st.cursorIndex);
    *unused1 = int16_t(records.size());
    *unused2 = 0;
    *unused3 = 0;
    // The room number is split into its high and low byte; room 258 (0x0102) gives 1 and 2.
    roomPair[0] = int16_t(o.room >> 8);
    roomPair[1] = int16_t(o.room & 0xFF);
    *keyKind = o.keyKind;
    std::copy(o.time.begin(), o.time.end(), openTime);
    for (int i = 0; i < 4; ++i)
        serial[i] = o.serial[size_t(i)];
    return KW_Done;
}

// Empties the data card's open records but keeps its type, so it can collect again; the cursor is
// dropped since its records are gone.
KEYWRIGHT_API int16_t MF_EraseA1208Eep(void)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    if (s.card.type != CardType::Data)
        return KW_NotDataCard;
    if (foreignCard(s))
        return KW_WrongHotel;
    s.card.openRecords.clear();
    state().cursorValid = false;
    return saveCard(s);
}

namespace {

// A read-modify-write of the unit file under the mutex. A missing file starts from a zeroed unit,
// and a failing change returns its code without writing.
int16_t withUnit(const std::function<int16_t(ProgrammingUnit &)> &change)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openSession(s, false);
    if (r != KW_Done)
        return r;
    if (!s.settings.unitAttached)
        return KW_NoProgrammingUnit;
    ProgrammingUnit unit;
    std::vector<uint8_t> bytes;
    // Files larger than twice the memory size are not read.
    switch (readWholeFile(s.settings.unitFile, bytes, 2 * UnitMemorySize)) {
    case FileResult::Ok:
        if (parseUnit(bytes.data(), bytes.size(), unit) != ParseResult::Ok)
            return KW_Damaged;
        break;
    case FileResult::Missing:
        break;  // a unit never written: empty memory
    case FileResult::Damaged:
        return KW_Damaged;
    default:
        return KW_ReadFailed;
    }
    if ((r = change(unit)) != KW_Done)
        return r;
    // The unit's memory file may be the first file in its folder.
    if (!makeFolders(folderOf(s.settings.unitFile)) ||
        writeFileAtomically(s.settings.unitFile, serializeUnit(unit)) != FileResult::Ok)
        return KW_WriteFailed;
    return KW_Done;
}

}  // namespace

// Checked before the lock; six words, seconds included, are copied into the unit clock.
KEYWRIGHT_API int16_t PDA_SetTime(int16_t *dateTime)
{
    if (!validDateTime(dateTime))
        return KW_InvalidDateTime;
    return withUnit([&](ProgrammingUnit &u) {
        std::copy_n(dateTime, u.clock.size(), u.clock.begin());
        return int16_t(KW_Done);
    });
}

// Every word must be 0..255. The first two form the address, high byte first, and the rest are
// data bytes; record[0] = 0x1F and record[1] = 0x00 give address 0x1F00.
KEYWRIGHT_API int16_t PDA_SetRoomNumber(int16_t *record)
{
    constexpr int DataValues = Keywright::PdaRecordWords - 2;
    if (!inRange(record, Keywright::PdaRecordWords, 0, ByteMax))
        return KW_InvalidData;
    const size_t address = size_t(record[0]) << 8 | size_t(record[1]);
    // The whole record must fit in the 0x2000-byte memory, so the last valid address is 0x2000
    // minus the number of data bytes.
    if (address + DataValues > UnitMemorySize)
        return KW_InvalidData;
    return withUnit([&](ProgrammingUnit &u) {
        for (int i = 0; i < DataValues; ++i)
            u.memory[address + size_t(i)] = uint8_t(record[2 + i]);
        return int16_t(KW_Done);
    });
}

// Same checks as the writes, so sector 0 and the lock sector cannot be read either; a sector never
// written reads as zeros.
KEYWRIGHT_API int16_t M1ReadCommonData(int16_t *block)
{
    std::lock_guard lock(state().mutex);
    Session s;
    Sector *sector = nullptr;
    const int16_t r = sectorAccess(s, block, &sector);
    if (r != KW_Done)
        return r;
    for (int i = 0; i < SectorWords; ++i)
        block[1 + i] = sector ? sector->words[size_t(i)] : int16_t(0);
    return KW_Done;
}

// Records the sector as common data owned by this hotel.
KEYWRIGHT_API int16_t M1WriteCommonData(int16_t *block)
{
    return writeSector(block, SectorKind::Common);
}

// Same as the common write, but marks the sector as display data.
KEYWRIGHT_API int16_t M1WriteLCDData(int16_t *block)
{
    return writeSector(block, SectorKind::Display);
}

// The tests build this file a second time as a vendor's library would come:
// without the self-description and without the task-card calls.
#ifndef KEYWRIGHT_VENDORLIKE

KEYWRIGHT_API int16_t MakeGuestS70Card(KEYWRIGHT_MAKE_ARGS)
{
    // Type 0 is a placeholder: with task set, makeCard takes the type from FlagBit[0].
    return makeCard(0, Rom, Pass, Building, Floor, District, Room, enOverride, FlagBit, TimeWindow, StartTime, EndTime,
                    true);
}

KEYWRIGHT_API int16_t ReadS70Card(KEYWRIGHT_READ_ARGS)
{
    return readImage(Rom, Pass, Building, Floor, District, Room, enOverride, FlagBit, TimeWindow, StartTime, EndTime,
                     true);
}

// records receives six words per task record one after another, so it needs room for six times
// *count words.
KEYWRIGHT_API int16_t ReadS70StaffRecordCard(int16_t *serial, int16_t *count, int16_t *records)
{
    std::lock_guard lock(state().mutex);
    Session s;
    int16_t r = openWithCard(s);
    if (r != KW_Done)
        return r;
    if (s.card.media != Media::S70 || s.card.format != Format::Task)
        return KW_WrongCardKind;
    if (foreignCard(s))
        return KW_WrongHotel;
    copySerial(s.card, serial, Keywright::RomWords);
    *count = int16_t(s.card.taskRecords.size());
    int16_t *out = records;
    for (const TaskRecord &t : s.card.taskRecords)
        out = std::copy(t.begin(), t.end(), out);
    return KW_Done;
}

KEYWRIGHT_API const char *KeywrightDescription(void)
{
    // A string literal, so the pointer stays valid for the life of the program.
    return "Simulated encoder (cards are files in the card folder)";
}

#endif
