#pragma once

// Positions in the language files' Messages section used by the open-door
// records, installation cards and task cards.
inline constexpr int MsgHandsetNoRecords = 80;
inline constexpr int MsgClearHandsetCount = 81;
inline constexpr int MsgConfirmClearOpenings = 380;
inline constexpr int MsgConfirmEraseDataCard = 381;
inline constexpr int MsgOpeningsNotStored = 382;
inline constexpr int MsgOpeningsLeftOut = 383;
inline constexpr int MsgDataCardTooManyRecords = 384;
inline constexpr int MsgOpeningsStored = 385;
inline constexpr int MsgHandsetCountNotCleared = 386;
// Installation cards and the programming unit.
inline constexpr int MsgSendingRoom = 387;
inline constexpr int MsgRecordsSent = 388;
inline constexpr int MsgUnitRoomsLeftOut = 389;
inline constexpr int MsgUnitRoomOutOfRange = 390;
// Task cards. 257: the chooser's refusal of more rooms than one card holds.
inline constexpr int MsgTaskCardRoomLimit = 257;
inline constexpr int MsgTaskRecordsShown = 78;
inline constexpr int MsgTaskCardNoRooms = 391;
inline constexpr int MsgTaskCardEndBeforeStart = 392;
// Installation cards.
inline constexpr int MsgInstallDoorUnknown = 393;
inline constexpr int MsgInstallRoomUnknown = 394;
