#pragma once

#include "masterdata/Rooms.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Rooms from a CSV file (comma-separated, fields in double quotes may hold
// commas, quotes doubled, and line breaks). The first line names the columns,
// in any order and any letter case:
//   room (required), room_str (or name), building, floor, district,
//   roomtype (or type), roomstate, locktype, ipadder (or ip), subnetmask (or mask),
//   gateway, mac, doordelaytime, datasavemode, hostilitybrushcard, switchmac.
// Columns left out take the values of a new room in the room dialog (a lock
// type other than 0 takes the configured lock parameters); an empty floor or
// district is 1, an empty name the room number. Texts are kept exactly as
// written.
namespace RoomCsv {

// The column names a header may use.
QStringList columnNames();

// Splits the text into records; each record remembers the line it starts on.
struct TCsvRecord
{
    int line = 0;
    QStringList fields;
};
// False when a quoted field is never closed (*badLine is where it started).
bool splitRecords(const QString &text, QVector<TCsvRecord> *out, int *badLine);

// Turns the file into rooms. Every line that cannot become a room is a
// problem with its line number; the others are in *rooms.
void parse(const QString &text, const TRoomSettings &settings, QVector<TImportLine> *rooms,
           QVector<TImportProblem> *problems);

}  // namespace RoomCsv
