#pragma once

#include "cards/LockMake.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Numbers and texts derived from a card image. The rom text, the card number
// of networked locks and the encoder date-time conversions are in LockMake.h.

// Short card number: Rom[2], Rom[1], Rom[0] read as one hex number, in decimal
// (the same value as CardNumberOfRom of the rom text).
quint32 ShortCardNumber(const TLock_Make &m);
// The card number of networked locks as the decimal text they are sent.
QString CardNumberText(const QString &romText);

// True when the rom text has a hex digit other than 0; other characters are
// skipped, so "00-00" and "" read as zero.
bool RomIsNonZero(const QString &romText);

// A byte (the low eight bits of value) as two upper-case hex digits.
QString HexByte(uint value);

// CommonDoors of a record: Room[8..11] as two hex digits each.
QString CommonDoorsText(const TLock_Make &m);
// An installation card carries one common-door number (1..32) in Room[8]; the
// record holds the four-byte mask with only that door's bit set. Doors outside
// 1..32 give "00000000".
QString InstallCardCommonDoorsText(int door);

// Floor numbers as shown: 127 is the ground floor "G", values above 127 are
// negative floors (value - 256).
inline constexpr int GroundFloorCode = 127;
inline constexpr int NegativeFloorBase = 256;
QString FloorName(int floorCode);
// The Explain text of a floor card: its four floor words by name, comma-separated.
QString FloorListText(const TLock_Make &m);
// Reads up to four comma-separated numbers of an Explain text; "G" is the
// ground floor (127). Parts that are no number are left out.
QList<int> ExplainNumbers(const QString &explain);
