/*
 * Filters freshly read handset records against those already in OpenDoorRecord. It finds the time
 * span of the read and loads the stored rows of that span once. It counts those rows by a
 * composite key, then lets each stored row cancel one matching read record.
 */
#include "handsets/HandsetOpenings.h"

#include "core/Dialect.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

QString recordKey(int room, const QDateTime &when, const QString &card, int kind)
{
    // The card is upper-cased, so a difference in letter case alone does not make a stored record
    // look fresh. Times count as equal when their formatted strings match.
    return QStringLiteral("%1|%2|%3|%4").arg(room).arg(when.toString(Dialect::dateFormat()), card.toUpper()).arg(kind);
}

}  // namespace

bool HandsetRecordsNotStored(const QSqlDatabase &db, const Dialect &dialect, const QList<TRoomRecord> &records,
                             QList<TRoomRecord> *fresh, QString *error)
{
    // Cleared first, so the caller gets an empty list both on error and for empty input.
    fresh->clear();
    if (records.isEmpty())
        return true;
    QDateTime first = records.first().OpenTime, last = first;
    for (const TRoomRecord &r : records) {
        first = std::min(first, r.OpenTime);
        last = std::max(last, r.OpenTime);
    }
    // What is stored for the read's time span, read once.
    QSqlQuery stored(db);
    stored.setForwardOnly(true);
    // Both placeholders use the dialect's parameter text and are bound in order, first then last.
    stored.prepare(QStringLiteral("select Room, OpenTime, Rom, CardType from OpenDoorRecord where OpenTime >= %1 and "
                                  "OpenTime <= %1")
                       .arg(dialect.dateParam()));
    stored.addBindValue(Dialect::dateValue(first));
    stored.addBindValue(Dialect::dateValue(last));
    if (!stored.exec()) {
        *error = stored.lastError().text();
        return false;
    }
    QHash<QString, int> count;
    while (stored.next())
        ++count[recordKey(stored.value(0).toInt(), Dialect::toDateTime(stored.value(1)), stored.value(2).toString(),
                          stored.value(3).toInt())];
    for (const TRoomRecord &r : records) {
        // operator[] inserts 0 for a key not stored, which sends that record to fresh. With 2
        // stored and 3 read under one key, two are cancelled and the third is kept.
        int &already = count[recordKey(r.RoomNumber, r.OpenTime, r.CardNumber, r.OpenKind)];
        if (already > 0)
            --already;
        else
            fresh->append(r);
    }
    return true;
}
