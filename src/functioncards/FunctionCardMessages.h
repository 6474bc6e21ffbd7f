#pragma once

#include "core/MessagePositions.h"

// Positions of the messages the function-card paths use (language files,
// section of the numbered messages).
// Progress of the device commands in the status line.
inline constexpr int MsgProgressSending = 20;
inline constexpr int MsgProgressLoading = 42;
inline constexpr int MsgProgressLoaded = 43;
inline constexpr int MsgProgressFinished = 44;
inline constexpr int MsgProgressDeleting = 46;
inline constexpr int MsgProgressDeleted = 47;
inline constexpr int MsgHolderEmpty = 55;
inline constexpr int MsgTimeTooFarAhead = 56;
inline constexpr int MsgReadAuthorisationCard = 57;
inline constexpr int MsgPlaceAuthorisationCard = 58;
inline constexpr int MsgHotelCodeRead = 59;
inline constexpr int MsgNoFunctionCardPermission = MsgCardNotPermitted;
inline constexpr int MsgHolderTooLong = 181;
inline constexpr int MsgValidityEndNotAfterStart = 182;
inline constexpr int MsgLostCardNumberInvalid = 183;
inline constexpr int MsgAuthorisationCardInvalid = 184;
inline constexpr int MsgSettingsNotWritten = 185;
inline constexpr int MsgUnknownBuilding = 186;
inline constexpr int MsgNoBuildingChosen = 420;
inline constexpr int MsgLossTypeInvalid = 187;
inline constexpr int MsgDistrictOutOfRange = 188;
inline constexpr int MsgFloorOutOfRange = 189;
