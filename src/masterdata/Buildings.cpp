/*
 * Reads and writes rows of the building table through Qt SQL queries on a connection the caller
 * passes in. SaveBuilding checks the operator's number text, its range, its uniqueness, the name
 * and the column widths before any write, then inserts a row or updates the row of the original
 * number. DeleteBuilding removes one row. Failures come back as TMasterDataResult values carrying
 * a message number and the database's error text; nothing is shown to the user here.
 */
#include "masterdata/Buildings.h"

#include <QSqlError>
#include <QSqlQuery>

bool ReadBuildings(const QSqlDatabase &db, QVector<TBuildingRow> *out, QString *error)
{
    // Cleared first, so a failed query leaves the caller an empty list rather than stale rows; out
    // and error must both be non-null.
    out->clear();
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("select building_id, building_name, building_desc from building order by building_id"))) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return true;
}

TMasterDataResult SaveBuilding(QSqlDatabase db, const QString &numberText, const QString &name, const QString &desc,
                               bool adding, int originalId)
{
    // Trimmed, so " 12 " is accepted as 12, and the not-a-number message quotes the trimmed text.
    const QString number = numberText.trimmed();
    if (number.isEmpty()) {
        // Adding with no number returns Cancelled with id -1, which MasterData::show displays
        // nothing for; editing with no number is a refusal naming building_id.
        if (adding)
            return {TMasterDataResult::Cancelled, -1, QString(), QString(), 0, {}};
        return TMasterDataResult::refused(MasterDataMsg::SaveFailed, QStringLiteral("building_id"),
                                          QStringLiteral("building_id: a number is required"));
    }
    bool isNumber = false;
    // toInt refuses "12a" or "1.5" but accepts "-3", which the range check below then refuses with
    // arg "-3".
    const int id = number.toInt(&isNumber);
    if (!isNumber)
        return TMasterDataResult::refused(MasterDataMsg::SaveFailed, QStringLiteral("building_id"),
                                          QStringLiteral("building_id: not a whole number: %1").arg(number.left(40)));
    if (!BuildingLimit::fits(id)) {
        TMasterDataResult r =
            TMasterDataResult::refused(MasterDataMsg::BuildingOutOfRange, QStringLiteral("building_id"));
        // The refused number goes into arg so text() can format it into the message.
        r.arg = QString::number(id);
        return r;
    }

    // Checked only when adding or renumbering; editing a building that keeps its number would
    // otherwise find its own row and be refused.
    if (adding || id != originalId) {
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral("select count(*) from building where building_id=?"));
        exists.addBindValue(id);
        if (!exists.exec() || !exists.next())
            return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(exists.lastError()));
        if (exists.value(0).toInt() > 0)
            return TMasterDataResult::refused(MasterDataMsg::BuildingExists, QStringLiteral("building_id"));
    }
    // The name is checked only after the number passes. A whitespace-only name is refused, but a
    // valid name is stored untrimmed.
    if (name.trimmed().isEmpty())
        return TMasterDataResult::refused(MasterDataMsg::BuildingNameEmpty, QStringLiteral("building_name"));
    if (!MasterData::fitsColumn(name, BuildingColumn::NameWidth))
        return MasterData::widthRefusal(QStringLiteral("building_name"), BuildingColumn::NameWidth);
    if (!MasterData::fitsColumn(desc, BuildingColumn::DescWidth))
        return MasterData::widthRefusal(QStringLiteral("building_desc"), BuildingColumn::DescWidth);

    QSqlQuery q(db);
    if (adding) {
        q.prepare(QStringLiteral("insert into building (building_id, building_name, building_desc) values (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(desc);
    } else {
        // building_id is set as well, so an edit can renumber the row; the where clause finds it
        // by originalId.
        q.prepare(
            QStringLiteral("update building set building_id=?, building_name=?, building_desc=? where building_id=?"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(desc);
        q.addBindValue(originalId);
    }
    if (!q.exec())
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
    // An update that matched no row means originalId no longer exists, and that is reported as a
    // failure.
    if (!adding && q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No building %1.").arg(originalId));
    // A default result means success; id holds the number now stored, which is the new one after a
    // renumbering.
    TMasterDataResult r;
    r.id = id;
    return r;
}

TMasterDataResult DeleteBuilding(QSqlDatabase db, int buildingId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from building where building_id=?"));
    q.addBindValue(buildingId);
    // deleteFailure turns a foreign-key violation into a refusal without database text; any other
    // error is a failure carrying that text.
    if (!q.exec())
        return MasterData::deleteFailure(q.lastError());
    if (q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No building %1.").arg(buildingId));
    return {};
}
