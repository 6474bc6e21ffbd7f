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
// A card path the operator's permission group does not allow.
inline constexpr int MsgCardNotPermitted = 180;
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
// Queries, statistics, printing and spreadsheet export.
inline constexpr int MsgRecordsShown = 78;
inline constexpr int MsgOccupancyTitle = 82;
inline constexpr int MsgPrintedAt = 83;
inline constexpr int MsgPeriodTitle = 84;
inline constexpr int MsgPeriodFrom = 85;
inline constexpr int MsgPeriodTo = 86;
inline constexpr int MsgAllCardTypes = 93;
inline constexpr int MsgSeriesRooms = 127;
inline constexpr int MsgSeriesOccupied = 128;
inline constexpr int MsgReportReversedDates = 250;
inline constexpr int MsgReportRoomNotNumber = 251;
inline constexpr int MsgReportExporting = 252;
inline constexpr int MsgReportQueryFailed = 253;
inline constexpr int MsgReportNoPrinter = 254;
inline constexpr int MsgReportPrintFailed = 255;
inline constexpr int MsgReportLongPrint = 256;
// The device command thread, door commands and the pending card list.
inline constexpr int MsgPendingCardNotStored = 190;
inline constexpr int MsgOpeningDoor = 191;
inline constexpr int MsgHoldingDoorOpen = 192;
inline constexpr int MsgReleasingDoor = 193;
inline constexpr int MsgDoorReleased = 194;
inline constexpr int MsgDoorHeldOpen = 195;
inline constexpr int MsgWaitingForDevices = 196;
inline constexpr int MsgPowerCommandFailed = 197;
inline constexpr int MsgDeviceServerDown = 198;
// Handsets and the breakfast record reader.
inline constexpr int MsgReaderRecordCount = 45;
inline constexpr int MsgReaderDeleteRecords = 102;
inline constexpr int MsgReaderKeyEmpty = 131;
inline constexpr int MsgReaderHoldsNoRecords = 132;
inline constexpr int MsgReaderSectorsEqual = 133;
inline constexpr int MsgReaderSavingRecords = 134;
inline constexpr int MsgReaderReadingRecords = 135;
inline constexpr int MsgReaderRecordsNotSaved = 220;
inline constexpr int MsgHandsetHotelNumber = 221;
inline constexpr int MsgHandsetTableTooLong = 222;
inline constexpr int MsgReaderNotCleared = 223;
// Stay extension, card copies and card modification.
inline constexpr int MsgNotice = 89;
inline constexpr int MsgOtherCardPlaced = 92;
inline constexpr int MsgExtensionBeforeCheckIn = 320;
inline constexpr int MsgCardWrittenBack = 321;
inline constexpr int MsgCardMayBeBlank = 322;
inline constexpr int MsgNoOpenStay = 323;
inline constexpr int MsgModifyNoRecord = 325;
inline constexpr int MsgModifyScopeInvalid = 326;
inline constexpr int MsgCardRecordsGone = 415;
// Record collection, lock parameters and device initialisation.
inline constexpr int MsgSendingToDevice = 20;
inline constexpr int MsgCollectFinished = 44;
inline constexpr int MsgCollectRecords = 45;
inline constexpr int MsgCollectTab = 60;
inline constexpr int MsgCollectNoRoomTicked = 61;
inline constexpr int MsgCollectCounting = 62;
inline constexpr int MsgCollectOpenFailed = 63;
inline constexpr int MsgCollectCountFailed = 64;
inline constexpr int MsgCollectReadFailed = 65;
inline constexpr int MsgCollectNothingFound = 66;
inline constexpr int MsgCollectRoomsFound = 68;
inline constexpr int MsgCollectStoreFailed = 290;
// The networked doors' popup items and the event list's items (main window).
inline constexpr int MsgRemoteOpenItem = 280;
inline constexpr int MsgHoldOpenItem = 281;
inline constexpr int MsgReleaseDoorItem = 282;
inline constexpr int MsgClearEventsItem = 283;
inline constexpr int MsgExportEventsItem = 284;
inline constexpr int MsgHoldAllDoorsItem = 285;
inline constexpr int MsgReleaseAllDoorsItem = 286;
inline constexpr int MsgCollectRecordsItem = 287;
inline constexpr int MsgCheckOutItem = 288;
// The switch panel's buttons.
inline constexpr int MsgPowerOnButton = 289;
inline constexpr int MsgPowerOffButton = 291;
// Faults of the machine: a full database disk, a program folder or database
// that cannot be written (%s = the file or folder).
inline constexpr int MsgDatabaseDiskFull = 435;
inline constexpr int MsgCannotWrite = 436;
