/*
 * Builds lists of networked-lock entries from roominfo for the device commands. Each public
 * function turns its scope into a where clause with ? marks and a matching list of values, and
 * roomLocks runs it in room order, one entry per row. Every entry gets the given card number and
 * the constant card type and door. SwitchesOfRooms runs its own query on the switch MAC column
 * instead.
 */
#include "network/LockLists.h"

#include "core/UDebug.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// Values of roominfo.locktype: 0 means the room has no lock. AllTCPLocks asks for type 1 exactly,
// while the scoped lists take every type but 0.
constexpr int NoLock = 0;
constexpr int TcpLock = 1;

// On failure the error is logged with a prefix and copied to *error, and the still empty list is
// returned. On success *error is cleared.
TTCPIPLockInfos roomLocks(const QString &where, const QVariantList &values, const QString &cardNumber, QString *error)
{
    TTCPIPLockInfos out;
    QSqlQuery q(dm().conn());
    // Columns by position: a look-up by name costs a copy of the row's
    // description per value, which a list of every room of a hotel feels.
    if (!ExecBound(q,
                   QStringLiteral("select locktype, ipadder, mac, room, SubnetMask, Gateway from roominfo where ") +
                       where + QStringLiteral(" order by room"),
                   values)) {
        const QString text = QStringLiteral("Networked locks: ") + q.lastError().text();
        DebugLog().SaveError(text);
        if (error)
            *error = text;
        return out;
    }
    while (q.next()) {
        TNetworkLockInfo e;
        e.DeviceType = q.value(0).toInt();
        e.IpAdder = q.value(1).toString();
        e.Mac = q.value(2).toString();
        e.Room = q.value(3).toInt();
        e.SubnetMask = q.value(4).toString();
        e.Gateway = q.value(5).toString();
        e.CardNumber = cardNumber;
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        out.append(e);
    }
    if (error)
        error->clear();
    return out;
}

// The positive numbers of a scope, at most four, as bound values and their
// placeholders.
QList<int> scopeNumbers(const QList<int> &numbers)
{
    // Keeps positive numbers in their order and stops once four are kept: {3, 0, 5, -1, 7, 8, 9}
    // gives {3, 5, 7, 8}.
    QList<int> out;
    for (int n : numbers) {
        if (out.size() == 4)
            break;
        if (n > 0)
            out << n;
    }
    return out;
}

// One ? per value, comma separated: placeholders(3) is "?,?,?". A count of 0 gives an empty
// string, so callers return early on an empty scope.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// The column name goes into the SQL text, not into a bound value, and is only ever one of the
// literals building and district. Example: building with {2, 5} runs (locktype <> 0) and (building
// in (?,?)) with 2 and 5.
TTCPIPLockInfos scopeLocks(const QString &column, const QList<int> &numbers, const QString &cardNumber, QString *error)
{
    const QList<int> scope = scopeNumbers(numbers);
    if (error)
        error->clear();
    if (scope.isEmpty())
        return {};
    QVariantList values;
    for (int n : scope)
        values << n;
    return roomLocks(
        QStringLiteral("(locktype <> %1) and (%2 in (%3))").arg(NoLock).arg(column, placeholders(scope.size())), values,
        cardNumber, error);
}

}  // namespace

TTCPIPLockInfos AllTCPLocks(const QString &cardNumber, QString *error)
{
    return roomLocks(QStringLiteral("(locktype = %1)").arg(TcpLock), {}, cardNumber, error);
}

TTCPIPLockInfos LocksOfFloors(int building, const QList<int> &floors, const QString &cardNumber, QString *error)
{
    const QList<int> scope = scopeNumbers(floors);
    if (error)
        error->clear();
    if (building <= 0 || scope.isEmpty())
        return {};
    // Building 1 with floors {127, 2} binds 1, 127, 2 in that order, matching building = ? before
    // the floor list.
    QVariantList values{building};
    for (int n : scope)
        values << n;
    return roomLocks(QStringLiteral("(locktype <> %1) and (building = ?) and (floor in (%2))")
                         .arg(NoLock)
                         .arg(placeholders(scope.size())),
                     values, cardNumber, error);
}

TTCPIPLockInfos LocksOfBuildings(const QList<int> &buildings, const QString &cardNumber, QString *error)
{
    return scopeLocks(QStringLiteral("building"), buildings, cardNumber, error);
}

TTCPIPLockInfos LocksOfDistricts(const QList<int> &districts, const QString &cardNumber, QString *error)
{
    return scopeLocks(QStringLiteral("district"), districts, cardNumber, error);
}

TTCPIPLockInfos LocksOfRooms(const QList<int> &rooms, const QString &cardNumber, QString *error)
{
    if (error)
        error->clear();
    if (rooms.isEmpty())
        return {};
    // Unlike the scope lists, rooms are neither filtered nor capped: every value, zero or negative
    // included, gets a placeholder. A room listed twice still gives one entry per matching row.
    QVariantList values;
    for (int r : rooms)
        values << r;
    return roomLocks(QStringLiteral("(locktype <> %1) and (room in (%2))").arg(NoLock).arg(placeholders(rooms.size())),
                     values, cardNumber, error);
}

TTCPIPLockInfos SwitchesOfRooms(const QList<int> &rooms, QString *error)
{
    TTCPIPLockInfos out;
    if (error)
        error->clear();
    if (rooms.isEmpty())
        return out;
    QVariantList values;
    for (int r : rooms)
        values << r;
    QSqlQuery q(dm().conn());
    if (!ExecBound(
            q,
            QStringLiteral("select room, switchmac from roominfo where switchmac is not null and switchmac <> '' "
                           "and room in (%1) order by room")
                .arg(placeholders(rooms.size())),
            values)) {
        const QString text = QStringLiteral("Power switches: ") + q.lastError().text();
        DebugLog().SaveError(text);
        if (error)
            *error = text;
        return out;
    }
    // Only room and MAC are read. Rows whose switchmac is null or empty never appear, so rooms
    // without a switch are absent from the result.
    while (q.next()) {
        TNetworkLockInfo e;
        e.DeviceType = NetworkSwitchDeviceType;
        e.Room = q.value(0).toInt();
        e.Mac = q.value(1).toString();
        out.append(e);
    }
    return out;
}
