/*
 * Stores and reads the pending card rows of waitmakecard through prepared statements with bound
 * values. The run helper prepares, binds by position and executes, leaving the driver's text in
 * *error on failure. Adding a row retires the pair's open rows and inserts the new one inside one
 * transaction; loading and marking are single statements. Dates and booleans go through the
 * Dialect picked from the connection's driver, so one SQL text serves PostgreSQL and SQLite.
 */
#include "network/PendingCards.h"

#include "core/Dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The lock's card number is three bytes (the last six hex digits of a serial).
constexpr qint64 MaxLockCardNumber = 0xFFFFFF;

const Dialect &dialectOf(const QSqlDatabase &db)
{
    // Any driver other than PostgreSQL's is treated as SQLite.
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

// *error is written only on failure. A chain of calls joined with && therefore stops at, and keeps
// the text of, the first failure.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error)
{
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

bool retire(const QSqlDatabase &db, int room, const QString &rom, QString *error)
{
    // Marks done every row of the room and card that is not yet done, whether it was an add or a
    // delete.
    QSqlQuery q(db);
    return run(q,
               QStringLiteral("update waitmakecard set cardstatus = ? where room = ? and rom = ? and cardstatus <> ?"),
               {PendingStatus::Done, room, rom, PendingStatus::Done}, error);
}

}  // namespace

bool AddPendingCard(const QSqlDatabase &db, const TWaitMakeCard &item, QString *error)
{
    // A copy of QSqlDatabase refers to the same connection, so transaction, commit and rollback
    // act on the connection the queries use.
    QSqlDatabase conn = db;
    const Dialect &d = dialectOf(db);
    if (!conn.transaction()) {
        if (error)
            *error = conn.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // The retire runs before the insert, so the new row is never among the rows it marks done. %1
    // appears twice and takes the dialect's date parameter for both start and end.
    const bool ok =
        retire(db, item.Room, item.Rom, error) &&
        run(q,
            QStringLiteral("insert into waitmakecard (room, rom, cardtype, starttime, endtime, cardstatus, "
                           "Deadboltoverride, ipaddress, mac) values (?, ?, ?, %1, %1, ?, ?, ?, ?)")
                .arg(d.dateParam()),
            {item.Room, item.Rom, item.CardType, Dialect::dateValue(item.StartTime), Dialect::dateValue(item.EndTime),
             item.CardStatus, d.boolValue(item.Deadbolt), item.IpAddress, item.Mac},
            error);
    if (!ok) {
        conn.rollback();
        return false;
    }
    if (!conn.commit()) {
        if (error)
            *error = conn.lastError().text();
        // A failed commit is rolled back so the connection is not left inside an open transaction.
        conn.rollback();
        return false;
    }
    return true;
}

bool RetirePendingCards(const QSqlDatabase &db, int room, const QString &rom, QString *error)
{
    return retire(db, room, rom, error);
}

bool LoadPendingCards(const QSqlDatabase &db, TWaitMakeCardList *out, QString *error)
{
    // Cleared first, so out is also empty on failure.
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("select ID, room, rom, cardtype, starttime, endtime, cardstatus, Deadboltoverride, "
                            "ipaddress, mac from waitmakecard where cardstatus <> ? order by ID"),
             {PendingStatus::Done}, error))
        return false;
    while (q.next()) {
        TWaitMakeCard c;
        c.ID = q.value(0).toInt();
        c.Room = q.value(1).toInt();
        c.Rom = q.value(2).toString();
        c.CardType = q.value(3).toInt();
        c.StartTime = Dialect::toDateTime(q.value(4));
        c.EndTime = Dialect::toDateTime(q.value(5));
        c.CardStatus = q.value(6).toInt();
        c.Deadbolt = q.value(7).toBool();
        c.IpAddress = q.value(8).toString();
        c.Mac = q.value(9).toString();
        out->append(c);
    }
    return true;
}

bool MarkPendingDone(const QSqlDatabase &db, int room, const QString &rom, QString *error)
{
    QSqlQuery q(db);
    if (rom.isEmpty())
        return run(q, QStringLiteral("update waitmakecard set cardstatus = ? where room = ?"),
                   {PendingStatus::Done, room}, error);
    return run(q, QStringLiteral("update waitmakecard set cardstatus = ? where room = ? and rom = ?"),
               {PendingStatus::Done, room, rom}, error);
}

bool MarkPendingRowsDone(const QSqlDatabase &db, const QList<int> &ids, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("update waitmakecard set cardstatus = ? where ID = ?"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // The statement is prepared once and rebound for each ID. The loop stops at the first failing
    // ID, and rows updated before it stay updated unless the caller holds a transaction. An empty
    // list runs nothing and returns true.
    for (int id : ids) {
        q.bindValue(0, PendingStatus::Done);
        q.bindValue(1, id);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool PendingCardLocks(const QSqlDatabase &db, int room, int status, TTCPIPLockInfos *out, QList<int> *ids,
                      QString *error)
{
    out->clear();
    if (ids)
        ids->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("select ID, ipaddress, mac, room, rom, starttime, endtime, Deadboltoverride, cardtype "
                            "from waitmakecard where cardstatus = ? and room = ? order by ID"),
             {status, room}, error))
        return false;
    // ids grows in step with out, so ids[i] is the row ID of out[i]. The row's card type goes to
    // UserCardType, while CardType takes the networked-lock constant.
    while (q.next()) {
        TNetworkLockInfo e;
        e.DeviceType = 1;
        e.IpAdder = q.value(1).toString();
        e.Mac = q.value(2).toString();
        e.Room = q.value(3).toInt();
        e.CardNumber = q.value(4).toString();
        e.BegDateTime = Dialect::toDateTime(q.value(5));
        e.EndDateTime = Dialect::toDateTime(q.value(6));
        e.DeadboltId = q.value(7).toBool() ? 1 : 0;
        e.UserCardType = q.value(8).toInt();
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        out->append(e);
        if (ids)
            ids->append(q.value(0).toInt());
    }
    return true;
}

int LockRoomByMAC(const QSqlDatabase &db, const QString &mac)
{
    if (mac.isEmpty())
        return 0;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A query error and an unknown MAC both give 0, with no error text. When several rooms share
    // the MAC, the lowest room wins.
    if (!run(q, QStringLiteral("select room from roominfo where mac = ? order by room"), {mac}, nullptr) || !q.next())
        return 0;
    return q.value(0).toInt();
}

QString PendingCardNumberText(const QString &rom)
{
    bool ok = false;
    // Example: "1193046" is 0x123456 and gives "00123456", and the largest accepted value,
    // 16777215, gives "00FFFFFF". Text that is not a number, or is negative or above three bytes,
    // gives the zero text.
    const qint64 n = rom.trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > MaxLockCardNumber)
        return QStringLiteral("00000000");
    return QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}
