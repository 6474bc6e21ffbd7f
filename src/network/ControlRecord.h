#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One stored swipe or door event of a networked lock as GetRecords hands it
// over: 36 characters,
//   1-2   event code, two hex digits ("32" card opened, "35" key opened)
//   3-10  card number, 8 hex digits
//   11-12 card type, 2 characters (decimal)
//   13-14 door number, 2 characters (decimal)
//   15-26 time YYMMDDhhmmss, year = 2000 + YY
//   27-36 not used (zeros)
struct ControlRecord
{
    QString eventCode;   // 2 hex digits
    QString cardNumber;  // 8 hex digits
    QString cardType;    // 2 characters
    QString doorNumber;  // 2 characters
    QDateTime time;
};

inline constexpr int ControlRecordLength = 36;

QString formatControlRecord(int eventCode, const QString &cardNumberHex, int cardType, int doorNumber,
                            const QDateTime &time);

// Splits a record text. nullopt for any text that is not exactly 36
// characters, has a code or card number that is not hex, or a time that is no
// real date and time.
std::optional<ControlRecord> parseControlRecord(const QString &text);
