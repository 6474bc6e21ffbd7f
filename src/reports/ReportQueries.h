#pragma once

#include "core/Dialect.h"
#include "reports/ReportTable.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

// The query logic of the issued-card list, the guest search and the data
// export window. Date conditions are half-open ranges on the column itself
// (column >= first day 00:00 and column < the day after the last day), so an
// index on the column serves them and no locale's date text is involved.

// A query, or the message position of why none could be built.
struct BuiltQuery
{
    ReportQuery query;
    int refusal = -1;
    bool ok() const { return refusal < 0; }
};

// ---- issued cards ----------------------------------------------------------

// Card type titles of the type list, in the table's order, without the
// authorisation card and the titles "AUTHORIZED CARD" and "CARD"; the "all
// types" entry is the caller's.
QStringList GetDataTypeItems(const QSqlDatabase &db, QString *error);

struct TIssuedCardFilter
{
    QDate from;
    QDate to;
    QString typeTitle;       // empty: every type
    bool staffOnly = false;  // everything but guest cards
};

// The 13 columns: C_Title, Rom, Holder, Building, MakeUser, Room, InputTime,
// Floor, District, StartTime, EndTime, Explain, enOverride.
BuiltQuery MakeCardRecordQuery(const Dialect &d, const TIssuedCardFilter &f);

// ---- guest search ----------------------------------------------------------

// The radio group's entries, in their order.
enum class GuestState { InHouse = 0, All = 1, CheckedOut = 2 };

struct TGuestSearchFilter
{
    QString name;  // trimmed here; empty matches every name
    QString room;  // digits; empty leaves the room out
    QDate inFrom, inTo;
    bool dueTicked = false;
    QDate dueFrom, dueTo;
    bool outTicked = false;
    QDate outFrom, outTo;
    GuestState state = GuestState::InHouse;
};

// Whether the check-out range box can be used: only for all guests or
// checked-out guests. A ticked box that is greyed out does not filter.
constexpr bool CheckOutRangeEnabled(GuestState s)
{
    return s != GuestState::InHouse;
}

// The 11 columns: ID, GuestName, GuestID, Room, Rom, GuestInTime,
// GuestLeaveTime, LeaveTime, enOverride, InputUser, InputTime.
BuiltQuery GuestInRecordQuery(const Dialect &d, const TGuestSearchFilter &f);

// ---- data export -------------------------------------------------------------

// room, building, floor, district, title; by building, floor and room.
ReportQuery RoomListQuery();
// The guest cards in force: holder, GuestCode, room, building, floor,
// district, rom, starttime, endtime; by building, floor and room.
ReportQuery InForceGuestQuery();

// ---- shared --------------------------------------------------------------------

// "column >= ? and column < ?" for the days first..last, values appended.
QString DayRange(const Dialect &d, const QString &column, const QDate &first, const QDate &last, QVariantList *values);
