/*
 * Stores card and room records. TGuestCardList owns TGuestInfo entries through unique_ptr, so
 * removing an entry or calling Clear destroys it. TRoomInfo is filled from a roominfo record by
 * column name.
 */
#include "cards/unt_guestinfo.h"

#include <QSqlRecord>
#include <QVariant>

int TGuestCardList::Add(std::unique_ptr<TGuestInfo> info)
{
    m_items.push_back(std::move(info));
    // Returns the new entry's position; for example, the third Add returns 2.
    return int(m_items.size()) - 1;
}

TGuestInfo *TGuestCardList::First() const
{
    return m_items.empty() ? nullptr : m_items.front().get();
}

TGuestInfo *TGuestCardList::FindGuestInfo(const QString &name) const
{
    // A linear scan that returns the earliest match, so a later entry with the same name is never
    // found.
    for (const auto &item : m_items)
        if (item->FGuestName.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TRoomInfo::TRoomInfo(const QSqlRecord &row)
{
    // The door-signal and call-state columns of older installations are not
    // part of this schema; their fields stay 0.
    FLockType = row.value(QStringLiteral("locktype")).toInt();
    // A column missing from the record gives an invalid QVariant, which reads as 0 or an empty
    // string.
    Fbuilding = row.value(QStringLiteral("building")).toInt();
    FRoom = row.value(QStringLiteral("room")).toInt();
    Ffloor = row.value(QStringLiteral("floor")).toInt();
    FDataSaveMode = row.value(QStringLiteral("datasavemode")).toInt();
    FFoorDelayTime = row.value(QStringLiteral("doordelaytime")).toInt();
    FIpAdder = row.value(QStringLiteral("ipadder")).toString();
    FMac = row.value(QStringLiteral("mac")).toString();
    Fswitchmac = row.value(QStringLiteral("switchmac")).toString();
}
