#pragma once

// Positions of the messages in the language files' Messages section that the
// program's code uses by number (Language().GetValue / Msg).
inline constexpr int MsgCaption = 0;
inline constexpr int MsgAllBuildings = 73;
inline constexpr int MsgAllRoomTypes = 75;
inline constexpr int MsgNotGuestCard = 94;
inline constexpr int MsgCheckOutRooms = 96;
inline constexpr int MsgCardInForceAs = 105;
inline constexpr int MsgCancelItFirst = 106;
inline constexpr int MsgOverwriteAnyway = 110;
inline constexpr int MsgAllRooms = 111;
inline constexpr int MsgRoomsShown = 112;
inline constexpr int MsgNoRoomPermission = 114;
inline constexpr int MsgHolder = 125;
inline constexpr int MsgCardType = 126;
inline constexpr int MsgPrintReceipt = 129;
inline constexpr int MsgRoomCardLimit = 130;
inline constexpr int MsgLocksNotDeleted = 136;
inline constexpr int MsgReuseGuestCard = 139;
inline constexpr int MsgGuestNameTooLong = 157;
inline constexpr int MsgGuestCodeTooLong = 158;
inline constexpr int MsgCheckOutNotAfterCheckIn = 159;
inline constexpr int MsgCardNotRecorded = 160;
inline constexpr int MsgCardErasedAgain = 161;
inline constexpr int MsgRoomNotOnCard = 162;
inline constexpr int MsgCardNotErased = 163;
inline constexpr int MsgLocksNotUpdated = 164;
// The card window (reading and voiding).
inline constexpr int MsgCardNotInForce = 170;
inline constexpr int MsgCardNotVoided = 171;
