#pragma once

#include "cards/KeywrightAbi.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

// The card type codes (CardType::Guest ...) and option bits (CardFlag) are
// declared with the encoder's interface in KeywrightAbi.h.

// Places inside the Room words of a card image.
namespace CardRoom {
constexpr int GuestSlots = 8;        // [0..7] rooms of a guest card
constexpr int CommonDoorBytes = 8;   // [8..11] common-door bitmask, one byte per word
constexpr int ExtraGuestRooms = 16;  // [16..87] further rooms of packet cards
}  // namespace CardRoom

// An encoder date-time: year, month, day, hour, minute, second.
using TEncoderDateTime = std::array<int16_t, Keywright::DateTimeWords>;

// The card image handed to the encoder library field by field.
struct TLock_Make
{
    std::array<int16_t, Keywright::RomWords> Rom{};
    std::array<uint8_t, Keywright::PassBytes> Pass{};
    int16_t Building = 0;
    std::array<int16_t, Keywright::RoomWords> Room{};
    std::array<int16_t, Keywright::FloorWords> Floor{};
    std::array<int16_t, Keywright::DistrictWords> District{};
    std::array<int16_t, Keywright::FlagBitWords> FlagBit{};
    int16_t enOverride = 0;
    int16_t rOverride = 0;
    int16_t rPasswordmode = 0;
    int16_t rDeadboltoverride = 0;
    QString GuestCode;
    std::array<int16_t, Keywright::TimeWindowWords> TimeWindow{};
    TEncoderDateTime StartTime{};
    TEncoderDateTime EndTime{};
    QByteArray Picture;  // JPEG bytes of the guest photograph, empty when none
    QString GuestCourse;
};

// The task-card (S70) image, exactly as the library's fields lie in memory.
struct TOneCardMoreRoom
{
    int16_t Rom[Keywright::RomWords];
    uint8_t Pass[Keywright::PassBytes];
    int16_t Building;
    int16_t Room[Keywright::S70RoomWords];
    int16_t Floor[Keywright::FloorWords];
    int16_t District[Keywright::DistrictWords];
    int16_t FlagBit[Keywright::FlagBitWords];
    int16_t enOverride;
    int16_t TimeWindow[Keywright::TimeWindowWords];
    int16_t StartTime[Keywright::DateTimeWords];
    int16_t EndTime[Keywright::DateTimeWords];
};
static_assert(sizeof(TOneCardMoreRoom) == 560, "task-card image layout");

// "rom": the serial as eight upper-case hex digits, Rom[3] first.
QString RomText(const int16_t *rom);
inline QString RomText(const TLock_Make &m)
{
    return RomText(m.Rom.data());
}
// Card number of networked locks: the last six hex digits of the rom text, in decimal.
quint32 CardNumberOfRom(const QString &romText);

// Year to minute; the second is written as 0.
TEncoderDateTime ToEncoderDateTime(const QDateTime &dt);
// The first five words (seconds 0); invalid when they do not form a date-time.
QDateTime FromEncoderDateTime(const int16_t *words);
inline QDateTime FromEncoderDateTime(const TEncoderDateTime &words)
{
    return FromEncoderDateTime(words.data());
}
