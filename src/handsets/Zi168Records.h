#pragma once

#include "handsets/LA168.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QVector>
#include <functional>

class Dialect;
class Prompt;

// The breakfast records collected from the readers (table Zi168record).

struct TZi168Row
{
    QDateTime BrushCardDate;
    int Room = 0;
    QString Rom;  // card number
    int Zi168ID = 0;
};

struct TZi168Filter
{
    bool byDate = false;
    QDateTime from;    // at least
    QDateTime to;      // below
    QString roomText;  // empty: every room; text that is not a number counts as 0
};

// Stores the records in one transaction; a record already stored (same
// reader, time, room and card) is not stored twice. *added counts the new rows.
bool StoreZi168Records(QSqlDatabase db, const Dialect &dialect, const QList<TLA168Record> &records, int *added,
                       QString *error);
bool ListZi168Records(QSqlDatabase db, const Dialect &dialect, const TZi168Filter &filter, QVector<TZi168Row> *rows,
                      QString *error);
bool DeleteZi168Records(QSqlDatabase db, const Dialect &dialect, QString *error);

struct TZi168Collect
{
    bool done = false;  // records were read and stored
    int state = 0;      // the reader's device state
    int read = 0;
    int added = 0;
    bool cleared = false;
};

// "读取记录": reads every record of the reader, stores them, and clears the
// reader only after the records are committed, so a database error leaves
// them on the reader. Shows the handset text of a device error, message 132
// for an empty reader and the database error; `panel` gets the message
// position of each step (135 reading, 134 storing).
TZi168Collect CollectZi168Records(TLA168 &reader, QSqlDatabase db, const Dialect &dialect, Prompt &prompt,
                                  const std::function<void(int message)> &panel = {});

// "清除记录": deletes every stored record after message 102 is confirmed.
bool ClearZi168Records(QSqlDatabase db, const Dialect &dialect, Prompt &prompt);
