#pragma once

#include "masterdata/MasterData.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Room types (table RoomType): what the room-type dialog and lockdeskctl read
// and write.

struct TRoomTypeRow
{
    int ID = 0;           // 0 for a type not stored yet
    QString Title;        // type name
    QString logogram;     // short code, required
    int guest_count = 0;  // persons
    QString Price;        // decimal text ("" = none)
    bool Limit = true;    // true: no card limit, cardqty is not used
    int cardqty = 1;      // cards allowed per room
};

namespace RoomTypeColumn {
inline constexpr int TitleWidth = 30;
inline constexpr int LogogramWidth = 30;
}  // namespace RoomTypeColumn

// Every room type in ID order; false with *error on a database failure.
bool ReadRoomTypes(const QSqlDatabase &db, const Dialect &d, QVector<TRoomTypeRow> *out, QString *error);

// Checks a room type without touching the database: the short code must not
// be empty (message 12); texts must fit their columns and the price must be a
// decimal number (message 153 with the reason).
TMasterDataResult ValidateRoomType(const TRoomTypeRow &row);

// Validates and stores a room type: adding inserts (the new ID is in
// result.id), otherwise the row of row.ID is updated. A database failure is
// message 153 with the engine's reason.
TMasterDataResult SaveRoomType(QSqlDatabase db, const Dialect &d, const TRoomTypeRow &row, bool adding);

// Deletes one room type (rooms of that type keep it from going: the engine
// refuses, and that is reported as message 153).
TMasterDataResult DeleteRoomType(QSqlDatabase db, int id);
