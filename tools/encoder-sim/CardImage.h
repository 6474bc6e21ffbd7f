#pragma once

// A card of the simulated encoder, and its file format (docs/card-image.md).
// Plain C++: shared by the encoder library, the card tool and the fuzz target.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kwsim {

enum class Media : uint8_t { Mifare1K = 1, S70 = 2 };
// What the lock data of a card is: nothing (blank), an ordinary card, a task card.
enum class Format : uint8_t { None = 0, Lock = 1, Task = 2 };

constexpr int SectorWords = 48;
constexpr int DataCardMaxRecords = 500;
constexpr int TaskCardMaxRecords = 650;
constexpr size_t MaxCardFileSize = 64 * 1024;

inline int sectorCount(Media m)
{
    return m == Media::S70 ? 40 : 16;
}

struct LockData
{
    std::array<uint8_t, 10> pass{};
    int16_t building = 0;
    std::vector<int16_t> room;  // 257 words (ordinary cards) or 224 (task cards)
    std::array<int16_t, 9> floor{};
    std::array<int16_t, 5> district{};
    int16_t enOverride = 0;
    std::array<int16_t, 9> flagBit{};
    std::array<int16_t, 5> timeWindow{};
    std::array<int16_t, 6> startTime{};
    std::array<int16_t, 6> endTime{};
};

enum class SectorKind : uint8_t { Common = 1, Display = 2 };

struct Sector
{
    uint8_t number = 0;
    SectorKind kind = SectorKind::Common;
    uint32_t hotel = 0;  // hotel whose key wrote the sector
    std::array<int16_t, SectorWords> words{};
};

// An opening collected by a data card at an offline lock.
struct OpenRecord
{
    uint16_t room = 0;
    int16_t keyKind = 0;
    std::array<int16_t, 5> time{};  // year, month, day, hour, minute
    std::array<uint8_t, 4> serial{};
};

// An opening made with a task card: year, month, day, hour, minute, door.
using TaskRecord = std::array<int16_t, 6>;

struct Card
{
    Media media = Media::Mifare1K;
    Format format = Format::None;
    std::array<uint8_t, 4> serial{};  // least significant byte first
    uint32_t hotel = 0;               // hotel code, 0 for a blank card
    int16_t type = 0;                 // card type code, 0 for a blank card
    uint8_t authSector = 0;           // authorisation cards: the hotel's card sector
    LockData lock;                    // valid when format != None
    std::vector<Sector> sectors;      // ascending sector numbers
    std::vector<OpenRecord> openRecords;
    std::vector<TaskRecord> taskRecords;

    bool blank() const { return type == 0 && format == Format::None; }
    Sector *findSector(int number);
    const Sector *findSector(int number) const;
    // Back to an unwritten card; serial, media and sectors stay.
    void clear();
};

enum class ParseResult { Ok, Damaged };

std::vector<uint8_t> serialize(const Card &card);
// checkCrc = false only for the fuzz target, to reach the structure checks.
ParseResult parse(const uint8_t *data, size_t size, Card &out, bool checkCrc = true);

uint32_t crc32(const uint8_t *data, size_t size);

// Files: read whole (at most MaxCardFileSize), and written atomically (a
// temporary file beside it, renamed over the old one).
enum class FileResult { Ok, Missing, ReadError, Damaged, WriteError };
FileResult readCardFile(const std::string &path, Card &out);
FileResult writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes);
// Overwrites an existing file in place (Missing when it is gone), as the
// encoder writes a card: fast, and a write cut short leaves a card whose
// checksum no longer matches, which then reads as damaged.
FileResult overwriteFile(const std::string &path, const std::vector<uint8_t> &bytes);
FileResult readWholeFile(const std::string &path, std::vector<uint8_t> &out, size_t maxSize);
// Creates a folder and the folders above it; true when it exists afterwards.
bool makeFolders(const std::string &folder);

// Card names are plain file names: letters, digits, '-', '_' and '.', not
// starting with '.', at most 64 characters. Anything else is refused so that a
// name can never lead outside the card folder.
bool validCardName(const std::string &name);

// "A1B2C3D4" <-> 0xA1B2C3D4; false for anything but 1..8 hex digits.
bool parseHotelCode(const std::string &text, uint32_t *out);
std::string hotelCodeText(uint32_t code);

// Year 2000..2099 and a real calendar date and time of day.
bool validDateTime(const int16_t *w, bool withSeconds = true);

}  // namespace kwsim

namespace kwsim {

// The programming unit attached to the encoder: a clock and 8 KiB of memory
// that PDA_SetRoomNumber writes nine bytes at a time.
constexpr size_t UnitMemorySize = 0x2000;

struct ProgrammingUnit
{
    std::array<int16_t, 6> clock{};  // last time set, zero when never set
    std::vector<uint8_t> memory = std::vector<uint8_t>(UnitMemorySize, 0);
};

std::vector<uint8_t> serializeUnit(const ProgrammingUnit &unit);
ParseResult parseUnit(const uint8_t *data, size_t size, ProgrammingUnit &out);

}  // namespace kwsim
