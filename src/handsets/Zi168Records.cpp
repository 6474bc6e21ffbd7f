/*
 * Stores the records read from a breakfast reader in table Zi168record, lists them under a filter,
 * deletes them, and runs the "read records" and "clear records" flows with their prompts.
 * StoreZi168Records reads once what is already stored for the batch's time span, then inserts
 * inside one Transaction only the records whose key it has not seen. CollectZi168Records reads the
 * reader, stores the batch and clears the reader only after the commit succeeded. The Transaction
 * helper rolls back when it leaves scope without a successful commit, so every early error return
 * undoes the rows inserted so far.
 */
#include "handsets/Zi168Records.h"

#include "core/Dialect.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Stored rows and incoming records must give identical keys for the duplicate check to work, so
// both go through here with the same date format and an upper-cased card. Example: reader 3, room
// 1203, card "ab12cd34" gives "3|<time>|1203|AB12CD34".
QString recordKey(int readerId, const QDateTime &when, int room, const QString &card)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(readerId)
        .arg(when.toString(Dialect::dateFormat()))
        .arg(room)
        .arg(card.toUpper());
}

// Rolls back unless committed.
class Transaction
{
public:
    // m_ok holds the result of starting the transaction; when starting fails, the destructor does
    // not roll back.
    explicit Transaction(QSqlDatabase db)
        : m_db(std::move(db))
        , m_ok(m_db.transaction())
    {}
    // Rolls back only a transaction that was begun and not committed.
    ~Transaction()
    {
        if (m_ok && !m_done)
            m_db.rollback();
    }
    bool ok() const { return m_ok; }
    // A failed commit leaves m_done false, so the destructor still rolls back.
    bool commit()
    {
        m_done = m_db.commit();
        return m_done;
    }

private:
    QSqlDatabase m_db;
    bool m_ok;
    bool m_done = false;
};

// Copies the query's error text when the caller asked for it, and returns false so callers can
// write "return fail(...)".
bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

}  // namespace

// An empty list returns true with *added 0, without opening a transaction.
bool StoreZi168Records(QSqlDatabase db, const Dialect &dialect, const QList<TLA168Record> &records, int *added,
                       QString *error)
{
    if (added)
        *added = 0;
    if (records.isEmpty())
        return true;
    // The queries outlive the transaction: a server frees their statements
    // only after the failed transaction has been rolled back.
    QSqlQuery existing(db);
    QSqlQuery insert(db);
    Transaction tr(db);
    if (!tr.ok()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // The batch's earliest and latest times bound the lookup of stored rows; both bounds are
    // inclusive.
    QDateTime first = records.first().DateTime, last = first;
    for (const TLA168Record &r : records) {
        first = std::min(first, r.DateTime);
        last = std::max(last, r.DateTime);
    }
    // What is already stored for the batch's time span, read once.
    QSet<QString> known;
    // The same date placeholder fills both bounds; first is bound before last, in placeholder
    // order.
    existing.prepare(QStringLiteral("select Zi168ID, BrushCardDate, Room, Rom from Zi168record where BrushCardDate>=%1 "
                                    "and BrushCardDate<=%1")
                         .arg(dialect.dateParam()));
    existing.addBindValue(Dialect::dateValue(first));
    existing.addBindValue(Dialect::dateValue(last));
    if (!existing.exec())
        return fail(existing, error);
    while (existing.next())
        known.insert(recordKey(existing.value(0).toInt(), Dialect::toDateTime(existing.value(1)),
                               existing.value(2).toInt(), existing.value(3).toString()));

    if (!insert.prepare(QStringLiteral("insert into Zi168record(Room,Zi168ID,BrushCardDate,Rom) values(?,?,%1,?)")
                            .arg(dialect.dateParam())))
        return fail(insert, error);
    int count = 0;
    for (const TLA168Record &r : records) {
        const QString key = recordKey(r.HandsetID, r.DateTime, r.RoomNumber, r.CardNumber);
        if (known.contains(key))
            continue;
        // The key is added as well, so a record repeated inside the batch is inserted once.
        // Example: two identical records give count 1.
        known.insert(key);
        insert.bindValue(0, r.RoomNumber);
        insert.bindValue(1, r.HandsetID);
        insert.bindValue(2, Dialect::dateValue(r.DateTime));
        insert.bindValue(3, r.CardNumber.toUpper());
        if (!insert.exec())
            return fail(insert, error);
        ++count;
    }
    // A failed commit leaves *added at 0, because the count is only published after a commit.
    if (!tr.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (added)
        *added = count;
    return true;
}

// "(2<>1)" is always true, so each filter can simply append " and ...". The date range includes
// from and excludes to; room text is trimmed and toInt gives 0 for text that is not a number.
// *rows is cleared only after the query ran, so a failure leaves it untouched.
bool ListZi168Records(QSqlDatabase db, const Dialect &dialect, const TZi168Filter &filter, QVector<TZi168Row> *rows,
                      QString *error)
{
    QString sql = QStringLiteral("select BrushCardDate, Room, Rom, Zi168ID from Zi168record where (2<>1)");
    QVariantList values;
    if (filter.byDate) {
        sql += QStringLiteral(" and (BrushCardDate>=%1) and (BrushCardDate<%1)").arg(dialect.dateParam());
        values << Dialect::dateValue(filter.from) << Dialect::dateValue(filter.to);
    }
    if (!filter.roomText.trimmed().isEmpty()) {
        sql += QStringLiteral(" and (Room=?)");
        values << filter.roomText.trimmed().toInt();
    }
    sql += QStringLiteral(" order by BrushCardDate, ID");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q, error);
    // Values are bound in the order their placeholders were appended: the two dates, then the
    // room.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return fail(q, error);
    rows->clear();
    while (q.next())
        rows->append({Dialect::toDateTime(q.value(0)), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()});
    return true;
}

bool DeleteZi168Records(QSqlDatabase db, const Dialect &dialect, QString *error)
{
    QSqlQuery q(db);
    // The dialect builds the statement that empties the whole table.
    if (!q.exec(dialect.deleteFrom(QStringLiteral("Zi168record"))))
        return fail(q, error);
    return true;
}

TZi168Collect CollectZi168Records(TLA168 &reader, QSqlDatabase db, const Dialect &dialect, Prompt &prompt,
                                  const std::function<void(int message)> &panel)
{
    TZi168Collect result;
    const QString caption = Language().GetValue(MsgCaption);
    if (panel)
        panel(MsgReaderReadingRecords);
    QList<TLA168Record> records;
    reader.ReadRecordToList(&records);
    // The state is taken after the read; any state other than Done ends the flow with the handset
    // text and done false.
    result.state = reader.DeviceState();
    result.read = int(records.size());
    if (result.state != HandsetState::Done) {
        Language().HandsetEvtMsg(int16_t(result.state));
        return result;
    }
    if (records.isEmpty()) {
        prompt.inform(caption, Language().GetValue(MsgReaderHoldsNoRecords));
        return result;
    }
    if (panel)
        panel(MsgReaderSavingRecords);
    // Stored first: the reader keeps its records until they are safely in the database.
    QString error;
    if (!StoreZi168Records(db, dialect, records, &result.added, &error)) {
        prompt.error(caption, Language().GetValue(MsgReaderRecordsNotSaved) + QLatin1Char('\n') + error);
        return result;
    }
    result.done = true;
    // Clearing runs only after the records are committed, and its state replaces the read state in
    // the result.
    result.state = reader.ClearRecord();
    result.cleared = result.state == HandsetState::Done;
    if (!result.cleared) {
        prompt.warn(caption, Language().GetValue(MsgReaderNotCleared));
        Language().HandsetEvtMsg(int16_t(result.state));
    }
    return result;
}

// Returns false when the question is declined or the delete fails; true tells the caller to query
// again.
bool ClearZi168Records(QSqlDatabase db, const Dialect &dialect, Prompt &prompt)
{
    const QString caption = Language().GetValue(MsgCaption);
    if (!prompt.askYesNo(caption, Language().GetValue(MsgReaderDeleteRecords)))
        return false;
    QString error;
    if (!DeleteZi168Records(db, dialect, &error)) {
        prompt.error(caption, error);
        return false;
    }
    return true;
}
