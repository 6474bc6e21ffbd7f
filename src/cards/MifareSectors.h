#pragma once

#include "cards/Encoder.h"

// The Mifare sectors that the card-issuing dialogs write beside the lock data:
// the common-data sector (lift data) and the display sector (the holder's name
// for locks with a display). The sectors come from section [Config] of
// Tamberlyn.ini, read at each call; each writer returns the encoder's status,
// or KW_Done when the installation has nothing to write.

// Word 0 of the block becomes M1CommonDataSector; written when that is not 0.
int16_t WriteM1CommonData(Encoder::TM1Block &block);

// Reads the common-data sector (word 0 becomes M1CommonDataSector); KW_Done
// with an all-zero block when the installation has no such sector.
int16_t ReadM1CommonData(Encoder::TM1Block &block);

// Only on Mifare installations (LockType 4): word 0 becomes M1LCDDataSector,
// written when that lies in 1..14 and is not the lock-data sector (Sector).
int16_t WriteM1LCDData(Encoder::TM1Block &block);

// Only on Mifare installations with a common-data sector: writes that sector
// with zeros (a card being voided loses its lift data).
int16_t ClearM1CommonData();

// The display block of a holder's name: its first 15 characters in words 1..15.
Encoder::TM1Block M1DisplayBlock(const QString &name);
