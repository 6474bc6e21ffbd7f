#include "core/Permissions.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Permissions {

QHash<QString, bool> InitMenuRules(const TGroupRow &row, int groupId, int lockType)
{
    const bool supervisor = groupId == SupervisorGroupID;
    const bool packetTechnology = lockType == 4 || lockType == 5;  // Mifare, CPU
    QHash<QString, bool> enabled;
    for (const TPermissionColumn &c : PermissionColumns) {
        // The key is lower-cased to match what ReadGroupRow stores; a column absent from the row
        // counts as false.
        const bool column = row.value(QString::fromLatin1(c.Column).toLower(), false);
        bool on = false;
        switch (c.rule) {
        case Rule::Normal:
            on = column || supervisor;
            break;
        case Rule::ColumnOnly:
            on = column;
            break;
        case Rule::PacketTechnology:
            on = (column || supervisor) && packetTechnology;
            break;
        }
        enabled.insert(QString::fromLatin1(c.Action), on);
        if (c.PopupItem)
            enabled.insert(QString::fromLatin1(c.PopupItem), on);
    }
    return enabled;
}

bool ReadGroupRow(const QSqlDatabase &db, int groupId, TGroupRow *row, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select * from groups where ID=?"));
    q.addBindValue(groupId);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Finding no row clears error, so a caller can tell a missing group (empty error) from a
    // database failure.
    if (!q.next()) {
        if (error)
            error->clear();
        return false;
    }
    const QSqlRecord rec = q.record();
    row->clear();
    for (const TPermissionColumn &c : PermissionColumns)
        row->insert(QString::fromLatin1(c.Column).toLower(), ColumnValue(rec, c));
    return true;
}

bool ColumnValue(const QSqlRecord &record, const TPermissionColumn &column)
{
    int i = record.indexOf(QLatin1String(column.Column));
    // Example: on a database without the Zi168 column, that permission takes the value of
    // systeminfo.
    if (i < 0 && column.StandIn)
        i = record.indexOf(QLatin1String(column.StandIn));
    return i >= 0 && record.value(i).toBool();
}

QVector<TAddedColumn> AddedColumns()
{
    QVector<TAddedColumn> out;
    for (const TPermissionColumn &c : PermissionColumns)
        if (c.StandIn)
            out.append(TAddedColumn{c.Column, c.StandIn});
    return out;
}

bool CheckOperatorPermission(const QSqlDatabase &db, int groupId, const std::array<int, 8> &rooms)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select count(*) from OperatorRoomLimit where GroupID=? and room=?")))
        return false;
    for (int room : rooms) {
        if (room == 0)
            continue;
        q.bindValue(0, groupId);
        q.bindValue(1, room);
        // A failed step, or any count other than exactly one, rejects the whole set.
        if (!q.exec() || !q.next() || q.value(0).toInt() != 1)
            return false;
    }
    return true;
}

}  // namespace Permissions
