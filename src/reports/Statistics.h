#pragma once

#include "core/Dialect.h"
#include "reports/ReportTable.h"

#include <QDate>
#include <QSqlDatabase>

// Occupancy by room type and the ranking of regular guests, measured by the
// guest cards of the card issue records (a guest card in force is an
// occupied place).

// The period query's status entries, in their order.
enum class PeriodStatus { All = 0, InForce = 1, Cancelled = 2 };

// Every room type that has rooms: ID, title, TotalRoomTypeCount (rooms),
// logogram, EngrossRoom (those of its rooms the board shows occupied).
ReportQuery OccupancyQuery();

// Every room type with its guest cards that started in the days first..last:
// ID, title, logogram, RoomTypeCount (0 when none).
ReportQuery PeriodQuery(const Dialect &d, PeriodStatus status, const QDate &first, const QDate &last);
// The guest cards of one room type in the period: Holder, Rom, StartTime,
// EndTime (the check-out time); by start time and room.
ReportQuery PeriodDetailQuery(const Dialect &d, PeriodStatus status, int roomType, const QDate &first,
                              const QDate &last);

// Guests by the number of guest cards issued to them, most first: holder,
// holdercount. Without a name (or a blank one) the "empty" holder is left
// out; with one, holders containing it (case ignored).
ReportQuery HolderRankingQuery(const QString &name);
// The guest cards of the ranked guests, for the printed ranking: holder,
// GuestCode, Room, StartTime, EndTime; by holder and start time.
ReportQuery HolderRankingCardsQuery(const QString &name);
// One guest's cards: room, rom, starttime, endtime, holder.
ReportQuery HolderDetailQuery(const QString &holder);
