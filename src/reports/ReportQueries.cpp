/*
 * Builds the parameterised SQL for the issued-card list, the guest search and the data export's
 * room and in-force guest lists, and reads the titles for the card-type list. The builders check
 * the filter first. When a date range or room number cannot be used, they return a BuiltQuery
 * holding a message position instead of a query. Each user value is appended to
 * ReportQuery::values at the moment its ? enters the text, so a condition and its value must
 * always be added together and in order. Date conditions come from DayRange, whose placeholders
 * the Dialect supplies.
 */
#include "reports/ReportQueries.h"

#include "cards/CardTypes.h"
#include "core/MessagePositions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Type titles the list leaves out: they are never issued from this desk.
const QStringList HiddenTypeTitles{QStringLiteral("AUTHORIZED CARD"), QStringLiteral("CARD")};

// Text as long as a room number box takes.
constexpr int MaxRoomDigits = 10;

// Field and title are both the raw field name, and every column starts visible.
ReportColumn col(const char *field, CellKind kind = CellKind::Text)
{
    return ReportColumn{QLatin1String(field), QLatin1String(field), kind, true};
}

// Only two valid dates can count as reversed; callers check invalid dates separately. Equal dates
// are not reversed and give a one-day range.
bool reversed(const QDate &from, const QDate &to)
{
    return from.isValid() && to.isValid() && to < from;
}

}  // namespace

// With first = 1 March and last = 3 March, values gets 1 March 00:00 and then 4 March 00:00, so
// every time on 3 March is included. The column text goes into the SQL unbound, so callers pass
// only fixed identifiers.
QString DayRange(const Dialect &d, const QString &column, const QDate &first, const QDate &last, QVariantList *values)
{
    values->append(Dialect::dateValue(first.startOfDay()));
    values->append(Dialect::dateValue(last.addDays(1).startOfDay()));
    return QStringLiteral("%1 >= %2 and %1 < %3").arg(column, d.dateParam(), d.dateParam());
}

QStringList GetDataTypeItems(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QStringList titles;
    // On failure the error is set and an empty list is returned; on success *error is left
    // untouched.
    if (!q.exec(QStringLiteral("select ID, C_Title from CardType order by ID"))) {
        *error = q.lastError().text();
        return titles;
    }
    while (q.next()) {
        const QString t = q.value(1).toString();
        // The authorisation card is left out by its code as well: its title
        // comes from the language file and is seldom the English one.
        bool hidden = q.value(0).toInt() == int(CardType::Authorisation);
        // Titles are compared without case, so "card" is hidden but "Card 2" is not.
        for (const QString &h : HiddenTypeTitles)
            hidden = hidden || t.compare(h, Qt::CaseInsensitive) == 0;
        if (!hidden)
            titles << t;
    }
    return titles;
}

BuiltQuery MakeCardRecordQuery(const Dialect &d, const TIssuedCardFilter &f)
{
    BuiltQuery b;
    // A missing date is refused with the same message as a reversed range.
    if (!f.from.isValid() || !f.to.isValid() || reversed(f.from, f.to)) {
        b.refusal = MsgReportReversedDates;
        return b;
    }
    ReportQuery &q = b.query;
    q.columns = {col("C_Title"),
                 col("Rom"),
                 col("Holder"),
                 col("Building", CellKind::Number),
                 col("MakeUser"),
                 col("Room", CellKind::Number),
                 col("InputTime", CellKind::DateTime),
                 col("Floor", CellKind::Number),
                 col("District", CellKind::Number),
                 col("StartTime", CellKind::DateTime),
                 col("EndTime", CellKind::DateTime),
                 col("Explain"),
                 col("enOverride", CellKind::Number)};
    q.select = QStringLiteral("select C.C_Title, M.Rom, M.Holder, M.Building, M.MakeUser, M.Room, M.InputTime, "
                              "M.Floor, M.District, M.StartTime, M.EndTime, M.Explain, M.enOverride ");
    // The InputTime range is always present, so its two date values come before any type or staff
    // value.
    q.body = QStringLiteral("from MakeCardRecord M inner join CardType C on M.CardType = C.ID where ") +
             DayRange(d, QStringLiteral("M.InputTime"), f.from, f.to, &q.values);
    // A type title is ignored when staffOnly is set. staffOnly excludes only the guest type code,
    // so authorisation and other cards remain.
    if (!f.staffOnly && !f.typeTitle.isEmpty()) {
        q.body += QStringLiteral(" and M.CardType in (select ID from CardType where C_Title = ?)");
        q.values << f.typeTitle;
    }
    if (f.staffOnly) {
        q.body += QStringLiteral(" and M.CardType <> ?");
        q.values << int(CardType::Guest);
    }
    // M.ID orders records that share an InputTime, so repeated runs list rows in the same order.
    q.orderBy = QStringLiteral(" order by M.InputTime, M.ID");
    return b;
}

BuiltQuery GuestInRecordQuery(const Dialect &d, const TGuestSearchFilter &f)
{
    BuiltQuery b;
    const QString room = f.room.trimmed();
    // isDigit also accepts digits of other scripts, such as Arabic-Indic digits; the check against
    // '9' keeps only ASCII 0 to 9.
    for (const QChar c : room)
        if (!c.isDigit() || c.unicode() > '9') {
            b.refusal = MsgReportRoomNotNumber;
            return b;
        }
    bool roomOk = true;
    // An empty room gives 0 and adds no condition. toInt still fails when the value is out of int
    // range: "9999999999" passes the ten-digit limit but is refused here.
    const int roomNumber = room.isEmpty() ? 0 : room.toInt(&roomOk);
    if (room.size() > MaxRoomDigits || !roomOk) {
        b.refusal = MsgReportRoomNotNumber;
        return b;
    }
    // A ticked check-out box counts only when the state enables it, so an in-house search ignores
    // those dates even when they are invalid or reversed.
    const bool useOut = f.outTicked && CheckOutRangeEnabled(f.state);
    // The check-in range is always required; the due and out ranges are checked only when they
    // will filter.
    if (!f.inFrom.isValid() || !f.inTo.isValid() || reversed(f.inFrom, f.inTo) ||
        (f.dueTicked && (!f.dueFrom.isValid() || !f.dueTo.isValid() || reversed(f.dueFrom, f.dueTo))) ||
        (useOut && (!f.outFrom.isValid() || !f.outTo.isValid() || reversed(f.outFrom, f.outTo)))) {
        b.refusal = MsgReportReversedDates;
        return b;
    }

    ReportQuery &q = b.query;
    q.columns = {col("ID", CellKind::Number),
                 col("GuestName"),
                 col("GuestID"),
                 col("Room", CellKind::Number),
                 col("Rom"),
                 col("GuestInTime", CellKind::DateTime),
                 col("GuestLeaveTime", CellKind::DateTime),
                 col("LeaveTime", CellKind::DateTime),
                 col("enOverride", CellKind::Number),
                 col("InputUser"),
                 col("InputTime", CellKind::DateTime)};
    q.select = QStringLiteral("select ID, GuestName, GuestID, Room, Rom, GuestInTime, GuestLeaveTime, LeaveTime, "
                              "enOverride, InputUser, InputTime ");
    // The name is matched without regard to case on both engines.
    q.body = QStringLiteral("from GuestInRecord where lower(GuestName) like lower(?)");
    // The trimmed name is wrapped in %, so an empty name gives "%%" and matches every name; % or _
    // typed by the operator act as wildcards.
    q.values << QStringLiteral("%") + f.name.trimmed() + QStringLiteral("%");
    if (!room.isEmpty()) {
        q.body += QStringLiteral(" and Room = ?");
        q.values << roomNumber;
    }
    q.body += QStringLiteral(" and ") + DayRange(d, QStringLiteral("GuestInTime"), f.inFrom, f.inTo, &q.values);
    if (f.dueTicked)
        q.body +=
            QStringLiteral(" and ") + DayRange(d, QStringLiteral("GuestLeaveTime"), f.dueFrom, f.dueTo, &q.values);
    if (useOut)
        q.body += QStringLiteral(" and ") + DayRange(d, QStringLiteral("LeaveTime"), f.outFrom, f.outTo, &q.values);
    // InHouse binds enOverride 0 and CheckedOut binds 1; All adds no condition.
    if (f.state == GuestState::InHouse) {
        q.body += QStringLiteral(" and enOverride = ?");
        q.values << 0;
    } else if (f.state == GuestState::CheckedOut) {
        q.body += QStringLiteral(" and enOverride = ?");
        q.values << 1;
    }
    q.orderBy = QStringLiteral(" order by GuestInTime, ID");
    return b;
}

ReportQuery RoomListQuery()
{
    ReportQuery q;
    q.columns = {col("room", CellKind::Number), col("building", CellKind::Number), col("floor", CellKind::Number),
                 col("district", CellKind::Number), col("title")};
    q.select = QStringLiteral("select room, building, floor, district, title ");
    // The left join keeps rooms without a type; their title is null.
    q.body = QStringLiteral("from RoomInfo left join RoomType on RoomInfo.roomtype = RoomType.ID");
    q.orderBy = QStringLiteral(" order by building, floor, room");
    return q;
}

ReportQuery InForceGuestQuery()
{
    ReportQuery q;
    q.columns = {col("holder"),
                 col("GuestCode"),
                 col("room", CellKind::Number),
                 col("building", CellKind::Number),
                 col("floor", CellKind::Number),
                 col("district", CellKind::Number),
                 col("rom"),
                 col("starttime", CellKind::DateTime),
                 col("endtime", CellKind::DateTime)};
    q.select = QStringLiteral("select MC.holder, MC.GuestCode, MC.room, RI.building, RI.floor, RI.district, MC.rom, "
                              "MC.starttime, MC.endtime ");
    // The left join keeps cards whose room has no RoomInfo row; their building, floor and district
    // are null.
    q.body = QStringLiteral("from MakeCardRecord MC left join RoomInfo RI on MC.room = RI.room "
                            "where MC.cardtype = ? and MC.cardstatus = ?");
    q.values << int(CardType::Guest) << CardStatus::InForce;
    q.orderBy = QStringLiteral(" order by RI.building, RI.floor, MC.room");
    return q;
}
