#pragma once

// The card encoder library's binary interface. The library is a separate,
// replaceable component (libkeywright.so in the program folder); the
// workstation reaches it only through these C functions, loaded at run time.
// This header is plain C++ without Qt so that the simulated encoder can be
// built from it, and a vendor's library of the same interface can replace it.
//
// Conventions:
//  - every call returns a 16-bit signed status; 1 means done (KeywrightStatus);
//  - numbers are 16-bit signed words ("SmallInt");
//  - a date-time is six words: year, month, day, hour, minute, second;
//  - the fields of a card image are passed one by one, pointers for arrays
//    and for every field of a read, values for Building and enOverride of a
//    write. Array sizes are fixed (see the constants below); the library never
//    touches more than that.

#include <cstdint>

namespace Keywright {

// Words of each card-image field.
constexpr int RomWords = 9;  // [0..3] card serial, least significant byte first
constexpr int PassBytes = 10;
constexpr int RoomWords = 257;     // ordinary cards
constexpr int S70RoomWords = 224;  // task (S70) cards
constexpr int FloorWords = 9;
constexpr int DistrictWords = 5;
constexpr int FlagBitWords = 9;
constexpr int TimeWindowWords = 5;
constexpr int DateTimeWords = 6;

// M1 sector block: word 0 = sector, words 1..48 = the sector's data.
constexpr int M1BlockWords = 49;
// ReadCardSnEx buffer: 8 words (16 bytes).
constexpr int SerialExWords = 8;
// ReadSystemPas buffer: words 0..3 hotel code bytes, word 4 card sector.
constexpr int SystemPasWords = 5;
// ReadDataCard / ReadOneOpenDoorRecord serial buffer.
constexpr int DataCardSerialWords = 4;
constexpr int RecordTimeWords = 5;  // year, month, day, hour, minute
// PDA_SetRoomNumber: address high byte, address low byte, nine data values.
constexpr int PdaRecordWords = 11;
// Task cards: at most 650 opening records of six words each
// (year, month, day, hour, minute, door number).
constexpr int S70MaxRecords = 650;
constexpr int S70RecordWords = 6;
constexpr int S70RecordBufferWords = S70MaxRecords * S70RecordWords + 1;  // 7802 bytes

}  // namespace Keywright

// Card type codes: FlagBit[0] of a card image, and cardtype of the issue
// records; 13 is not assigned.
namespace CardType {
enum : int16_t {
    Authorisation = 1,
    Time = 2,
    Emergency = 3,
    Guest = 4,
    Floor = 5,
    District = 6,
    Backup = 7,
    Building = 8,
    LongOpen = 9,
    Master = 10,
    Installation = 11,
    Lost = 12,
    Data = 14,
    CheckOut = 15,
    // Reported by some encoders for a card that may be written over as it is.
    Rewritable = 20,
};
}  // namespace CardType

// Option bits of FlagBit[1].
namespace CardFlag {
enum : int16_t { Passage = 2, DeadboltOverride = 4 };
}

// Status codes. The language file's section MakeCardEvent has the text of
// 1 under key 1001 and of -1 .. -15 under keys 1002 .. 1016.
enum KeywrightStatus : int16_t {
    KW_Done = 1,
    KW_NoCard = -1,              // no card on the encoder
    KW_NotReady = -2,            // encoder not initialised or not connected
    KW_ReadFailed = -3,          // the card could not be read
    KW_WriteFailed = -4,         // writing failed (card moved or taken away)
    KW_WrongHotel = -5,          // the card belongs to another hotel
    KW_KeyRefused = -6,          // the card's sector key was refused
    KW_WrongCardKind = -7,       // this kind of card cannot be used for this operation
    KW_InvalidData = -8,         // room, building, floor or flags out of range
    KW_InvalidDateTime = -9,     // invalid date or time
    KW_Damaged = -10,            // the card's content is damaged
    KW_NotDataCard = -11,        // not a data card / no records on the card
    KW_NoProgrammingUnit = -12,  // no programming unit attached to the encoder
    KW_NotBlank = -13,           // the card is not blank (cancel it first)
    KW_NoMoreRecords = -14,      // no more records
    KW_Missing = -15,            // the library or one of its functions is missing
};

#define KEYWRIGHT_API extern "C" __attribute__((visibility("default")))

// Start-up: path of the settings file (NUL-terminated, at most 255 bytes).
KEYWRIGHT_API int16_t EncodeInit(const char *iniPath);

// The thirteen card writers share one argument list. Rom receives the serial
// of the card written.
#define KEYWRIGHT_MAKE_ARGS                                                                                            \
    int16_t *Rom, uint8_t *Pass, int16_t Building, int16_t *Floor, int16_t *District, int16_t *Room,                   \
        int16_t enOverride, int16_t *FlagBit, int16_t *TimeWindow, int16_t *StartTime, int16_t *EndTime
// Readers fill the same eleven fields.
#define KEYWRIGHT_READ_ARGS                                                                                            \
    int16_t *Rom, uint8_t *Pass, int16_t *Building, int16_t *Floor, int16_t *District, int16_t *Room,                  \
        int16_t *enOverride, int16_t *FlagBit, int16_t *TimeWindow, int16_t *StartTime, int16_t *EndTime

KEYWRIGHT_API int16_t MakeGuestCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeTimeCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeEmergentCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeFloorCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeCleanDistrictCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeFailSafeCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeBuildingCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeLongOpenCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeChiefCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeInstallCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeLostCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeDataCard(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t MakeGuestLeaveCard(KEYWRIGHT_MAKE_ARGS);

KEYWRIGHT_API int16_t ReadCard(KEYWRIGHT_READ_ARGS);
// Rom of the image just read; the card on the encoder must still be that card.
KEYWRIGHT_API int16_t ClearCardData(int16_t *Rom);
// buffer: 8 zeroed words; count: words the library may fill (callers pass 7).
// Word 0 = serial length in bytes, words 1..4 = serial, least significant first.
KEYWRIGHT_API int16_t ReadCardSnEx(int16_t *buffer, int16_t count);
// Authorisation card: words 0..3 hotel code bytes (word 3 most significant),
// word 4 the card sector.
KEYWRIGHT_API int16_t ReadSystemPas(int16_t *buffer);

// Data cards: ReadDataCard fills words 0..3 with the data card's serial and
// starts at its first opening record; each ReadOneOpenDoorRecord returns the
// next one (serial of the opening card in serial[0..3]) until KW_NoMoreRecords.
KEYWRIGHT_API int16_t ReadDataCard(int16_t *serial);
KEYWRIGHT_API int16_t ReadOneOpenDoorRecord(int16_t *unused0, int16_t *unused1, int16_t *unused2, int16_t *unused3,
                                            int16_t *roomPair, int16_t *keyKind, int16_t *openTime, int16_t *serial);
KEYWRIGHT_API int16_t MF_EraseA1208Eep(void);

// The programming unit attached to the encoder.
KEYWRIGHT_API int16_t PDA_SetTime(int16_t *dateTime);
KEYWRIGHT_API int16_t PDA_SetRoomNumber(int16_t *record);

// M1 sectors: block[0] = sector, block[1..48] = data (M1BlockWords in all).
KEYWRIGHT_API int16_t M1ReadCommonData(int16_t *block);
KEYWRIGHT_API int16_t M1WriteCommonData(int16_t *block);
KEYWRIGHT_API int16_t M1WriteLCDData(int16_t *block);

// Task cards; Room holds S70RoomWords words here.
KEYWRIGHT_API int16_t MakeGuestS70Card(KEYWRIGHT_MAKE_ARGS);
KEYWRIGHT_API int16_t ReadS70Card(KEYWRIGHT_READ_ARGS);
// serial: 9 words; count: records returned; records: S70RecordBufferWords words.
KEYWRIGHT_API int16_t ReadS70StaffRecordCard(int16_t *serial, int16_t *count, int16_t *records);

// Only the project's simulated encoder exports this: a short description of
// itself (UTF-8, static storage). A library without it is the vendor's.
KEYWRIGHT_API const char *KeywrightDescription(void);

// Function types for the loader.
using KeywrightMakeFn = decltype(&MakeGuestCard);
using KeywrightReadFn = decltype(&ReadCard);
