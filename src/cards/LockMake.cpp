/*
 * Converts between card-image words and text or Qt date-times: the serial as hex text, the card
 * number of networked locks, and the six-word encoder date-time.
 */
#include "cards/LockMake.h"

QString RomText(const int16_t *rom)
{
    QString text;
    for (int i = 3; i >= 0; --i)
        text += QStringLiteral("%1").arg(uint(rom[i]) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

quint32 CardNumberOfRom(const QString &romText)
{
    bool ok = false;
    // Only the last six digits count, and text that is not hex gives 0; for example "00A1B2C3"
    // keeps "A1B2C3", which is 10597059.
    const quint32 value = romText.right(6).toUInt(&ok, 16);
    return ok ? value : 0;
}

TEncoderDateTime ToEncoderDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {int16_t(d.year()), int16_t(d.month()), int16_t(d.day()), int16_t(t.hour()), int16_t(t.minute()), 0};
}

QDateTime FromEncoderDateTime(const int16_t *w)
{
    const QDate d(w[0], w[1], w[2]);
    const QTime t(w[3], w[4]);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}
