/*
 * Builds the statistics queries: occupancy by room type, guest cards per room type over a period
 * with their details, and the ranking of guest card holders with their cards and details. Each
 * function returns a ReportQuery whose bound values follow the order of their placeholders, so a
 * helper that appends a condition also appends its value. The period queries share the status
 * filter and a DayRange on the card start time. The two ranking queries share rankingWhere, so the
 * card list covers the same holders as the counts.
 */
#include "reports/Statistics.h"

#include "cards/CardTypes.h"
#include "core/RoomStates.h"
#include "reports/ReportQueries.h"

namespace {

// The holder of a card that was issued without a name.
const QString NoHolder = QStringLiteral("empty");

// Field and title are both the raw field name, and every column starts visible.
ReportColumn col(const char *field, CellKind kind = CellKind::Text)
{
    return ReportColumn{QLatin1String(field), QLatin1String(field), kind, true};
}

// The card status condition of a period query, with its value.
QString statusCondition(PeriodStatus s, QVariantList *values)
{
    // All adds neither a condition nor a value; the other statuses add one of each.
    if (s == PeriodStatus::All)
        return {};
    // Any status other than InForce binds the cancelled status.
    values->append(s == PeriodStatus::InForce ? CardStatus::InForce : CardStatus::Cancelled);
    return QStringLiteral(" and A.cardstatus = ?");
}

// A name of only whitespace counts as no name.
bool named(const QString &name)
{
    return !name.trimmed().isEmpty();
}

// The holders of the ranking, with their values appended.
QString rankingWhere(const QString &name, QVariantList *values)
{
    // The guest type is appended first because cardtype = ? comes first in both returned
    // conditions.
    values->append(int(CardType::Guest));
    // With a name, any holder containing it, in any case, is ranked; without one, every holder
    // except the unnamed-card placeholder is ranked.
    if (named(name)) {
        values->append(QStringLiteral("%") + name + QStringLiteral("%"));
        return QStringLiteral("cardtype = ? and lower(holder) like lower(?)");
    }
    values->append(NoHolder);
    return QStringLiteral("cardtype = ? and holder <> ?");
}

}  // namespace

ReportQuery OccupancyQuery()
{
    ReportQuery q;
    q.columns = {col("ID", CellKind::Number), col("title"), col("TotalRoomTypeCount", CellKind::Number),
                 col("logogram"), col("EngrossRoom", CellKind::Number)};
    // Occupied rooms are counted as the room board counts them: by the
    // room's state, once per room however many guest cards it has.
    q.select = QStringLiteral("select A.ID, A.title, count(*) as TotalRoomTypeCount, A.logogram, "
                              "sum(case when B.roomstate = %1 then 1 else 0 end) as EngrossRoom ")
                   .arg(int(Engross));
    q.body = QStringLiteral("from roomtype A inner join roominfo B on A.ID = B.roomtype "
                            "group by A.ID, A.title, A.logogram");
    q.orderBy = QStringLiteral(" order by A.ID");
    return q;
}

ReportQuery PeriodQuery(const Dialect &d, PeriodStatus status, const QDate &first, const QDate &last)
{
    ReportQuery q;
    q.columns = {col("ID", CellKind::Number), col("title"), col("logogram"), col("RoomTypeCount", CellKind::Number)};
    // The left join keeps every room type, and coalesce shows types with no cards in the period as
    // 0 instead of null.
    q.select = QStringLiteral("select T.ID, T.title, T.logogram, coalesce(C.RoomTypeCount, 0) as RoomTypeCount ");
    q.values << int(CardType::Guest);
    // The inner query's values are the guest type, then the status if any, then the two dates. The
    // outer text has no ? of its own, so this is the whole list.
    QString inner = QStringLiteral("select R.roomtype as RoomTypeID, count(*) as RoomTypeCount from MakeCardRecord A "
                                   "inner join RoomInfo R on A.room = R.room where A.cardtype = ?");
    inner += statusCondition(status, &q.values);
    inner += QStringLiteral(" and ") + DayRange(d, QStringLiteral("A.starttime"), first, last, &q.values);
    inner += QStringLiteral(" group by R.roomtype");
    q.body = QStringLiteral("from roomtype T left join (%1) C on T.ID = C.RoomTypeID").arg(inner);
    q.orderBy = QStringLiteral(" order by T.ID");
    return q;
}

ReportQuery PeriodDetailQuery(const Dialect &d, PeriodStatus status, int roomType, const QDate &first,
                              const QDate &last)
{
    ReportQuery q;
    q.columns = {col("Holder"), col("Rom"), col("StartTime", CellKind::DateTime), col("EndTime", CellKind::DateTime)};
    q.select = QStringLiteral("select A.Holder, A.Rom, A.StartTime, A.EndTime ");
    q.body = QStringLiteral("from MakeCardRecord A inner join RoomInfo R on A.room = R.room "
                            "where R.roomtype = ? and A.cardtype = ?");
    // roomType comes before the guest type, matching the order of the two ? marks in the body.
    q.values << roomType << int(CardType::Guest);
    q.body += statusCondition(status, &q.values);
    q.body += QStringLiteral(" and ") + DayRange(d, QStringLiteral("A.starttime"), first, last, &q.values);
    q.orderBy = QStringLiteral(" order by A.starttime, A.room");
    return q;
}

ReportQuery HolderRankingQuery(const QString &name)
{
    ReportQuery q;
    q.columns = {col("holder"), col("holdercount", CellKind::Number)};
    q.select = QStringLiteral("select holder, count(*) as holdercount ");
    q.body = QStringLiteral("from MakeCardRecord where ") + rankingWhere(name, &q.values) +
             QStringLiteral(" group by holder");
    // Holders with equal counts are ordered by name.
    q.orderBy = QStringLiteral(" order by count(*) desc, holder");
    return q;
}

ReportQuery HolderRankingCardsQuery(const QString &name)
{
    ReportQuery q;
    q.columns = {col("holder"), col("GuestCode"), col("Room", CellKind::Number), col("StartTime", CellKind::DateTime),
                 col("EndTime", CellKind::DateTime)};
    q.select = QStringLiteral("select holder, GuestCode, Room, StartTime, EndTime ");
    q.body = QStringLiteral("from MakeCardRecord where ") + rankingWhere(name, &q.values);
    q.orderBy = QStringLiteral(" order by holder, StartTime");
    return q;
}

ReportQuery HolderDetailQuery(const QString &holder)
{
    ReportQuery q;
    q.columns = {col("room", CellKind::Number), col("rom"), col("starttime", CellKind::DateTime),
                 col("endtime", CellKind::DateTime), col("holder")};
    // distinct shows identical rows once, for example a card issued twice with the same room, card
    // number, times and holder. The holder here must match exactly, unlike the ranking's like.
    q.select = QStringLiteral("select distinct room, rom, starttime, endtime, holder ");
    q.body = QStringLiteral("from MakeCardRecord where holder = ?");
    q.values << holder;
    q.orderBy = QStringLiteral(" order by starttime, room");
    return q;
}
