#pragma once

// Positions of the group, booking and team messages in the language files'
// Messages section (kept apart from core/MessagePositions.h so that adding
// one does not rebuild every file that includes that header).

inline constexpr int MsgBookingRoomTwice = 88;  // Room %s is already in this booking.
inline constexpr int MsgRemoveBookingRoom = 90;
inline constexpr int MsgCheckOutBooking = 91;
inline constexpr int MsgCardNotBlankErase = 87;

inline constexpr int MsgGroupNameEmpty = 210;
inline constexpr int MsgGroupHasOpenBooking = 211;
inline constexpr int MsgBookingNeedsGroup = 212;
inline constexpr int MsgBookingRoomMissing = 213;
inline constexpr int MsgBookingNotOpen = 214;
inline constexpr int MsgRoomNotInBooking = 215;
inline constexpr int MsgNoRoomsChosen = 216;
inline constexpr int MsgTeamCardFor = 217;
inline constexpr int MsgTeamCardCaption = 218;
inline constexpr int MsgGroupNameTooLong = 219;
inline constexpr int MsgTeamRoomOccupied = 306;
inline constexpr int MsgGroupMissing = 307;
inline constexpr int MsgGroupFieldTooLong = 308;
inline constexpr int MsgNotBlankNotErased = 309;
inline constexpr int MsgTeamCardsWritten = 310;
inline constexpr int MsgTeamNameEmpty = 311;
inline constexpr int MsgGroupCheckInItem = 312;  // the board popup item
