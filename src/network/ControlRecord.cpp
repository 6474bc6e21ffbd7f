/*
 * Builds and splits the fixed 36-character record text of a lock: formatControlRecord lays the
 * fields out in order and pads the rest with zeros, and parseControlRecord slices the same
 * positions back and rejects any text whose code, card or time does not read.
 */
#include "network/ControlRecord.h"

namespace {

constexpr int YearBase = 2000;

bool isHex(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString twoDigits(int v)
{
    // Clamps to 0..99 so the field stays two characters: 7 gives "07", 150 gives "99".
    return QStringLiteral("%1").arg(qBound(0, v, 99), 2, 10, QLatin1Char('0'));
}

}  // namespace

QString formatControlRecord(int eventCode, const QString &cardNumberHex, int cardType, int doorNumber,
                            const QDateTime &time)
{
    // Keeps the last eight digits, then pads on the left: "1a2b" becomes "00001A2B".
    QString card = cardNumberHex.toUpper().right(8);
    card = card.rightJustified(8, QLatin1Char('0'));
    const QString stamp = time.toString(QStringLiteral("yyMMddHHmmss"));
    QString s = QStringLiteral("%1").arg(eventCode & 0xff, 2, 16, QLatin1Char('0')).toUpper() + card +
                twoDigits(cardType) + twoDigits(doorNumber) + stamp;
    // 2 + 8 + 2 + 2 + 12 = 26 characters, so ten zeros follow; the true cuts a longer text to 36.
    return s.leftJustified(ControlRecordLength, QLatin1Char('0'), true);
}

std::optional<ControlRecord> parseControlRecord(const QString &text)
{
    if (text.size() != ControlRecordLength)
        return std::nullopt;
    ControlRecord r;
    r.eventCode = text.mid(0, 2);
    r.cardNumber = text.mid(2, 8);
    r.cardType = text.mid(10, 2);
    r.doorNumber = text.mid(12, 2);
    // Card type and door number are not checked for digits.
    if (!isHex(r.eventCode) || !isHex(r.cardNumber))
        return std::nullopt;
    const QString stamp = text.mid(14, 12);
    for (const QChar c : stamp) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = true;
    int parts[6];
    for (int i = 0; i < 6 && ok; ++i)
        parts[i] = stamp.mid(i * 2, 2).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Month 13 or 30 February leaves the date invalid, and the text is no record.
    const QDate d(YearBase + parts[0], parts[1], parts[2]);
    const QTime t(parts[3], parts[4], parts[5]);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    r.time = QDateTime(d, t);
    return r;
}
