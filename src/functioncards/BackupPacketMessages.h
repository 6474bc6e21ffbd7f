/*
 * Names the language-file positions of the backup-card, packet-card and renewal messages, so
 * callers pass a named constant rather than a bare number.
 */
#pragma once

#include "core/MessagePositions.h"

// Positions of the messages of the backup-card, packet-card and renewal
// paths (language files, section of the numbered messages).
inline constexpr int MsgBackupCardsToVoid = 140;
// The positions are not consecutive: 141 and 143 have no name here.
inline constexpr int MsgRoomMissing = 142;
inline constexpr int MsgPacketFull = 144;
inline constexpr int MsgRoomInPacket = 145;
inline constexpr int MsgNoPacketMatches = 146;
// The packet messages continue in a separate run from 224 to 230.
inline constexpr int MsgPacketIdInvalid = 224;
inline constexpr int MsgPacketTextTooLong = 225;
inline constexpr int MsgPacketHasNoRooms = 226;
inline constexpr int MsgNoRenewTypeTicked = 227;
inline constexpr int MsgPacketNotChanged = 228;
inline constexpr int MsgRenewNewDateInvalid = 229;
inline constexpr int MsgRenewConfirmNumber = 230;

// The message line of the renewal window.
inline constexpr int MsgRenewNoCard = 327;
// Positions 327 to 340 form one unbroken run for the renewal window's message line.
inline constexpr int MsgRenewCardNumber = 328;
inline constexpr int MsgRenewCardType = 329;
inline constexpr int MsgRenewUnauthorised = 330;
inline constexpr int MsgRenewNotAccepted = 331;
inline constexpr int MsgRenewNotDue = 332;
inline constexpr int MsgRenewConfirm = 333;
inline constexpr int MsgRenewConfirmType = 334;
inline constexpr int MsgRenewConfirmHolder = 335;
inline constexpr int MsgRenewEncoding = 336;
inline constexpr int MsgRenewFinished = 337;
inline constexpr int MsgRenewLastCard = 338;
inline constexpr int MsgRenewFailed = 339;
inline constexpr int MsgRenewConfirmCaption = 340;
