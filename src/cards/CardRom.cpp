/*
 * Derives card numbers and display texts from a card image or its rom text: hex bytes, the short
 * card number, common-door masks, floor names and the numbers of an Explain text. Each function is
 * standalone and shares only the constants below.
 */
#include "cards/CardRom.h"

namespace {

// Common doors occupy Room[8..11]; four bytes of eight bits give the 32 doors.
constexpr int CommonDoorFirstWord = 8;
constexpr int CommonDoorWords = 4;
constexpr int CommonDoorCount = 32;
constexpr int FloorWordsUsed = 4;
constexpr int ExplainNumbersUsed = 4;

}  // namespace

QString HexByte(uint value)
{
    // Only the low byte counts: 0x1A5 gives "A5", 7 gives "07".
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

quint32 ShortCardNumber(const TLock_Make &m)
{
    // Each word is cut to its low byte, with Rom[0] lowest: Rom {0x34, 0x12, 0x01} gives 0x011234,
    // which is 70196.
    return (quint32(uint8_t(m.Rom[2])) << 16) | (quint32(uint8_t(m.Rom[1])) << 8) | quint32(uint8_t(m.Rom[0]));
}

QString CardNumberText(const QString &romText)
{
    return QString::number(CardNumberOfRom(romText));
}

bool RomIsNonZero(const QString &romText)
{
    for (const QChar c : romText) {
        if (c == QLatin1Char('0'))
            continue;
        // Lower-case hex digits count through toUpper; any other non-hex character is skipped like
        // a 0.
        if (c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return true;
    }
    return false;
}

QString CommonDoorsText(const TLock_Make &m)
{
    QString text;
    for (int i = 0; i < CommonDoorWords; ++i)
        text += HexByte(uint(m.Room[size_t(CommonDoorFirstWord + i)]));
    return text;
}

QString InstallCardCommonDoorsText(int door)
{
    uint8_t bytes[CommonDoorWords] = {};
    if (door >= 1 && door <= CommonDoorCount)
        bytes[(door - 1) / 8] = uint8_t(1u << ((door - 1) % 8));
    QString text;
    for (uint8_t b : bytes)
        text += HexByte(b);
    return text;
}

QString FloorName(int floorCode)
{
    if (floorCode == GroundFloorCode)
        return QStringLiteral("G");
    // 250 lies above 127 and shows as 250 - 256 = -6; codes below 127 show unchanged.
    if (floorCode > GroundFloorCode)
        return QString::number(floorCode - NegativeFloorBase);
    return QString::number(floorCode);
}

QString FloorListText(const TLock_Make &m)
{
    QStringList names;
    for (int i = 0; i < FloorWordsUsed; ++i)
        names << FloorName(m.Floor[size_t(i)]);
    return names.join(QLatin1Char(','));
}

QList<int> ExplainNumbers(const QString &explain)
{
    QList<int> out;
    const QStringList parts = explain.split(QLatin1Char(','));
    for (const QString &raw : parts) {
        // The limit counts numbers kept, not parts read: "1,x,3,4,5,6" gives 1, 3, 4 and 5.
        if (out.size() == ExplainNumbersUsed)
            break;
        const QString part = raw.trimmed();
        // "g" is accepted as well, since the comparison ignores case.
        if (part.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0) {
            out.append(GroundFloorCode);
            continue;
        }
        bool ok = false;
        const int n = part.toInt(&ok);
        // Empty parts and text that is not a number are dropped without a gap, so later numbers
        // move up.
        if (ok)
            out.append(n);
    }
    return out;
}
