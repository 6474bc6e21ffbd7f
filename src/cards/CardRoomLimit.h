#pragma once

#include <QtGlobal>

#include <cstdint>
#include <limits>

// Which rooms a card can carry. Every room of a card lies in one word of the
// card image: a signed 16-bit number that the encoder refuses when negative
// and the lock reads as an empty slot when 0. A larger room number would be
// cut to its low 16 bits and open another room (65637 becomes 101), so it is
// refused wherever a room enters the system or goes onto a card.
namespace CardRoomLimit {
inline constexpr qint64 Lowest = 1;
inline constexpr qint64 Highest = std::numeric_limits<int16_t>::max();

constexpr bool fitsWord(qint64 value)
{
    return value >= Lowest && value <= Highest;
}
}  // namespace CardRoomLimit

// True when a room can be written onto a card. The program carries room
// numbers in the image's words (with UseRoomID they become roominfo IDs only
// on the way to the encoder, and numbers again when a card is read), so the
// number must always fit; with UseRoomID the card itself holds the room's ID,
// which must fit as well. A room not stored yet has no ID: pass id 0 and
// check the ID once the row has one.
constexpr bool RoomFitsCard(qint64 room, qint64 id, bool useRoomId)
{
    return CardRoomLimit::fitsWord(room) && (!useRoomId || id == 0 || CardRoomLimit::fitsWord(id));
}
