#pragma once

#include "handsets/LMA.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class Dialect;

// The openings a handset hands over that are not in the opening records
// (table OpenDoorRecord) yet. A handset keeps its log until its count is
// cleared; one unplugged after its records were stored but before the clear
// hands the same records over again at the next read. A record is the same
// when room, time, card and opening kind are, as the breakfast reader's
// records are compared. Two openings of one card in one minute are two
// records of the log, so each stored record stands for one handed over:
// only as many are left out as are stored. False with *error when the
// stored records cannot be read.
bool HandsetRecordsNotStored(const QSqlDatabase &db, const Dialect &dialect, const QList<TRoomRecord> &records,
                             QList<TRoomRecord> *fresh, QString *error);
