#pragma once

#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"

#include <QDateTime>
#include <QList>

// The stay most card tests check in: room(s) from 2024-05-01 14:00 to
// 2024-05-03 12:00 for one guest, and the card the encoder holds.
namespace CheckInStay {

inline QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

inline TCheckInRequest stay(const QList<int> &rooms, const QString &guest = QStringLiteral("Ann Lee"))
{
    TCheckInRequest r;
    for (int i = 0; i < rooms.size() && i < int(r.Rooms.size()); ++i)
        r.Rooms[size_t(i)] = rooms.at(i);
    r.MoreRooms = rooms.size() > 1;
    r.CheckIn = at(QStringLiteral("2024-05-01T14:00:00"));
    r.CheckOut = at(QStringLiteral("2024-05-03T12:00:00"));
    r.GuestName = guest;
    r.GuestCode = QStringLiteral("P1234567");
    return r;
}

inline TLock_Make cardOnEncoder()
{
    TLock_Make m;
    Encoder::ReadCard(m);
    return m;
}

}  // namespace CheckInStay
