#pragma once

#include "masterdata/MasterData.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Buildings (table Building): the number is the operator's, and unique.

struct TBuildingRow
{
    int building_id = 0;
    QString building_name;
    QString building_desc;
};

namespace BuildingColumn {
inline constexpr int NameWidth = 100;
inline constexpr int DescWidth = 100;
}  // namespace BuildingColumn

// The building numbers the devices can hold: the handset's room table keeps
// a room's building in one byte and a card in a word the encoder refuses
// when negative, so 0 ... 255 is what both carry unchanged. A larger number
// would be cut to its low byte in the handset and open another building's
// rooms.
namespace BuildingLimit {
inline constexpr int Lowest = 0;
inline constexpr int Highest = 255;
constexpr bool fits(qint64 number)
{
    return number >= Lowest && number <= Highest;
}
}  // namespace BuildingLimit

// Every building in building_id order.
bool ReadBuildings(const QSqlDatabase &db, QVector<TBuildingRow> *out, QString *error);

// Stores a building the way the building dialog saves it:
// - adding without a number (numberText empty) is cancelled silently;
// - a number that is not a whole number is refused (message 153);
// - a number outside BuildingLimit is refused (message 434);
// - adding a number that exists already shows message 147 and adds nothing;
// - an empty name is refused with message 148;
// - otherwise the row is inserted, or the row of originalId is updated (its
//   number may change).
TMasterDataResult SaveBuilding(QSqlDatabase db, const QString &numberText, const QString &name, const QString &desc,
                               bool adding, int originalId = 0);

// Deletes one building (rooms in it keep it from going: message 153).
TMasterDataResult DeleteBuilding(QSqlDatabase db, int buildingId);
