/*
 * Writes lock events (time, MAC, card, event type, room, card type, holder) to brushcardlog and
 * reads them back. TLockEventWriter::add queues a row unless its key is among the most recent
 * keys. flush then writes the queued rows in one transaction, first reading the keys the table
 * already holds within the batch's time span and skipping those rows. LogLockEvent checks and
 * inserts a single row without a batch. LoadLockEvents reads with optional filters, newest first.
 * The dialect is chosen from the driver name and supplies the date placeholder and the conversion
 * of date values.
 */
#include "network/LockEventLog.h"

#include "core/Dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The PostgreSQL dialect is used only when the driver name matches; every other driver gets the
// SQLite dialect.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

QString keyOf(const TLockEventRow &r)
{
    // Room, card type and holder are not part of the key. The 0x1f separator keeps neighbouring
    // fields from running together unless a field itself holds that character.
    return r.BrushCardTime + QLatin1Char('\x1f') + r.Mac + QLatin1Char('\x1f') + r.CardNumber + QLatin1Char('\x1f') +
           r.EventType;
}

// True when the table holds the event already.
bool known(const QSqlDatabase &db, const TLockEventRow &row, bool *found, QString *error)
{
    const Dialect &d = dialectOf(db);
    // BrushCardTime must be text in Dialect::dateFormat for the comparison to find a match.
    const QDateTime when = QDateTime::fromString(row.BrushCardTime, Dialect::dateFormat());
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select count(*) from brushcardlog where brushcardtime = %1 and mac = ? and "
                                  "cardno = ? and eventtype = ?")
                       .arg(d.dateParam())))
        return fail(q, error);
    q.addBindValue(Dialect::dateValue(when));
    q.addBindValue(row.Mac);
    q.addBindValue(row.CardNumber);
    q.addBindValue(row.EventType);
    // A failed exec, or a count query that returns no row, counts as a database error.
    if (!q.exec() || !q.next())
        return fail(q, error);
    *found = q.value(0).toInt() > 0;
    return true;
}

bool prepareInsert(QSqlQuery &insert, const Dialect &d, QString *error)
{
    // Returns true when prepare succeeds; otherwise fail records the error and returns false.
    return insert.prepare(QStringLiteral("insert into brushcardlog (brushcardtime, Room, cardno, mac, eventtype, "
                                         "cardtype, holder) values (%1, ?, ?, ?, ?, ?, ?)")
                              .arg(d.dateParam())) ||
           fail(insert, error);
}

// Runs the prepared insert for one row.
bool insertRow(QSqlQuery &insert, const TLockEventRow &row, QString *error)
{
    insert.addBindValue(Dialect::dateValue(QDateTime::fromString(row.BrushCardTime, Dialect::dateFormat())));
    insert.addBindValue(row.Room);
    insert.addBindValue(row.CardNumber);
    insert.addBindValue(row.Mac);
    insert.addBindValue(row.EventType);
    insert.addBindValue(row.CardType);
    insert.addBindValue(row.CardHolder);
    // Bound values are positional, so their order must follow the column list of prepareInsert.
    return insert.exec() || fail(insert, error);
}

}  // namespace

bool TLockEventWriter::add(const TLockEventRow &row)
{
    const QString key = keyOf(row);
    // A key still in the recent window makes add return false, and the row is not queued.
    if (m_recent.contains(key))
        return false;
    m_recent.insert(key);
    m_order.append(key);
    // m_order keeps the keys in arrival order, with m_oldest indexing the oldest key still in
    // m_recent. Once more than RecentKeys keys are live, the oldest leaves the set. The used-up
    // front of m_order is dropped only after more than RecentKeys keys have gone, so the list is
    // not shifted on every add. A key that has left the window can be added again.
    if (m_order.size() - m_oldest > RecentKeys) {
        m_recent.remove(m_order.at(m_oldest++));
        if (m_oldest > RecentKeys) {
            m_order.remove(0, m_oldest);
            m_oldest = 0;
        }
    }
    m_rows.append(row);
    return true;
}

bool TLockEventWriter::flush(QString *error, int *written)
{
    if (written)
        *written = 0;
    // An empty batch succeeds with 0 written and no database work.
    if (m_rows.isEmpty())
        return true;
    // The connection is looked up by name without being opened.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const Dialect &d = dialectOf(db);
    // What the table holds already in the batch's time span (an event the
    // lock reported again after a restart of the program).
    QString first = m_rows.first().BrushCardTime, last = first;
    // first and last are the smallest and largest time strings, compared as text.
    for (const TLockEventRow &r : std::as_const(m_rows)) {
        first = qMin(first, r.BrushCardTime);
        last = qMax(last, r.BrushCardTime);
    }
    QSet<QString> stored;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Both %1 become the dialect's date placeholder; the two bound values are the ends of the
        // span, in that order.
        if (!q.prepare(QStringLiteral("select brushcardtime, mac, cardno, eventtype from brushcardlog where "
                                      "brushcardtime >= %1 and brushcardtime <= %1")
                           .arg(d.dateParam())))
            return fail(q, error);
        q.addBindValue(Dialect::dateValue(QDateTime::fromString(first, Dialect::dateFormat())));
        q.addBindValue(Dialect::dateValue(QDateTime::fromString(last, Dialect::dateFormat())));
        if (!q.exec())
            return fail(q, error);
        while (q.next()) {
            TLockEventRow r;
            // Stored times are turned back into the same text format as the queued rows, so their
            // keys can match.
            r.BrushCardTime = Dialect::toDateTime(q.value(0)).toString(Dialect::dateFormat());
            r.Mac = q.value(1).toString();
            r.CardNumber = q.value(2).toString();
            r.EventType = q.value(3).toString();
            stored.insert(keyOf(r));
        }
    }
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    int count = 0;
    QSqlQuery ins(db);
    if (!prepareInsert(ins, d, error)) {
        db.rollback();
        return false;
    }
    // Rows already in the table are skipped and not counted: in a batch of 5 where 2 are stored,
    // written becomes 3.
    for (const TLockEventRow &r : std::as_const(m_rows)) {
        if (stored.contains(keyOf(r)))
            continue;
        // Any failed insert rolls back the whole batch; m_rows stays intact, so a later flush
        // retries it.
        if (!insertRow(ins, r, error)) {
            db.rollback();
            return false;
        }
        ++count;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    // The queue is cleared only after a successful commit.
    m_rows.clear();
    if (written)
        *written = count;
    return true;
}

// *stored is true only when a row was inserted. A row already in the table returns true with
// *stored false.
bool LogLockEvent(const QSqlDatabase &db, const TLockEventRow &row, bool *stored, QString *error)
{
    if (stored)
        *stored = false;
    bool found = false;
    if (!known(db, row, &found, error))
        return false;
    if (found)
        return true;
    QSqlQuery ins(db);
    if (!prepareInsert(ins, dialectOf(db), error) || !insertRow(ins, row, error))
        return false;
    if (stored)
        *stored = true;
    return true;
}

bool LoadLockEvents(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to, int room, int limit,
                    QVector<TLockEventRow> *out, QString *error)
{
    out->clear();
    const Dialect &d = dialectOf(db);
    QString sql = QStringLiteral("select brushcardtime, Room, cardno, mac, eventtype, cardtype, holder "
                                 "from brushcardlog where 1 = 1");
    QVariantList values;
    // Each filter is added only when it is given: an invalid date or a room of 0 or less adds no
    // condition. The values are collected in the same order as their placeholders.
    if (from.isValid()) {
        sql += QStringLiteral(" and brushcardtime >= %1").arg(d.dateParam());
        values << Dialect::dateValue(from);
    }
    if (to.isValid()) {
        sql += QStringLiteral(" and brushcardtime <= %1").arg(d.dateParam());
        values << Dialect::dateValue(to);
    }
    if (room > 0) {
        sql += QStringLiteral(" and Room = ?");
        values << room;
    }
    // Rows with the same time come out in descending ID order; the limit is always bound.
    sql += QStringLiteral(" order by brushcardtime desc, ID desc LIMIT ?");
    values << limit;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q, error);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return fail(q, error);
    while (q.next()) {
        TLockEventRow r;
        r.BrushCardTime = Dialect::toDateTime(q.value(0)).toString(Dialect::dateFormat());
        r.Room = q.value(1).toInt();
        r.CardNumber = q.value(2).toString();
        r.Mac = q.value(3).toString();
        r.EventType = q.value(4).toString();
        r.CardType = q.value(5).toString();
        r.CardHolder = q.value(6).toString();
        out->append(r);
    }
    return true;
}
