/*
 * Runs read-only queries over makecardrecord, joined with cardtype for the type title, and over
 * guestinrecord. Each query binds its filters as parameters and maps the rows into TIssuedCard or
 * TOpenStay lists. The three card queries share one select list, one ordering and one row reader,
 * so the column order in CardSelect and the indexes in readCards must stay in step.
 */
#include "masterdata/CardLookup.h"

#include "core/Dialect.h"
#include "masterdata/MasterData.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The left join keeps cards whose type has no cardtype row; their title comes back empty. The
// trailing space lets a where clause be appended directly.
const QString CardSelect = QStringLiteral(
    "select m.ID, m.rom, m.room, m.room_str, m.cardtype, t.c_title, m.holder, m.starttime, m.endtime, "
    "m.inputtime, m.cardstatus, m.makeuser from makecardrecord m left join cardtype t on t.ID = m.cardtype ");
// Cards with the same inputtime are ordered by ID, descending, so the order is repeatable.
const QString NewestFirst = QStringLiteral(" order by m.inputtime desc, m.ID desc");

bool readCards(QSqlQuery &q, QVector<TIssuedCard> *out, QString *error)
{
    // Cleared before exec, so a failed query leaves out empty.
    out->clear();
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next()) {
        TIssuedCard c;
        c.ID = q.value(0).toInt();
        c.rom = q.value(1).toString();
        c.room = q.value(2).toInt();
        c.room_str = q.value(3).toString();
        c.cardtype = q.value(4).toInt();
        c.cardTypeTitle = q.value(5).toString();
        c.holder = q.value(6).toString();
        c.starttime = Dialect::toDateTime(q.value(7));
        c.endtime = Dialect::toDateTime(q.value(8));
        c.inputtime = Dialect::toDateTime(q.value(9));
        c.cardstatus = q.value(10).toInt();
        c.makeuser = q.value(11).toString();
        out->append(c);
    }
    return true;
}

}  // namespace

namespace CardLookup {

bool IssuedCards(const QSqlDatabase &db, bool all, QVector<TIssuedCard> *out, QString *error)
{
    QSqlQuery q(db);
    // Rows are read once, in order, so a forward-only query is enough.
    q.setForwardOnly(true);
    if (all) {
        q.prepare(CardSelect + NewestFirst);
    } else {
        q.prepare(CardSelect + QStringLiteral("where m.cardstatus=?") + NewestFirst);
        q.addBindValue(InForce);
    }
    return readCards(q, out, error);
}

bool CardsBySerial(const QSqlDatabase &db, const QString &rom, QVector<TIssuedCard> *out, QString *error)
{
    QSqlQuery q(db);
    q.prepare(CardSelect + QStringLiteral("where m.rom=?") + NewestFirst);
    // Trimmed and upper-cased, so " ab12cd34" matches a stored "AB12CD34".
    q.addBindValue(rom.trimmed().toUpper());
    return readCards(q, out, error);
}

bool CardsOfRoom(const QSqlDatabase &db, int room, QVector<TIssuedCard> *out, QString *error)
{
    QSqlQuery q(db);
    q.prepare(CardSelect + QStringLiteral("where m.room=? and m.cardstatus=?") + NewestFirst);
    q.addBindValue(room);
    q.addBindValue(InForce);
    return readCards(q, out, error);
}

bool OpenStays(const QSqlDatabase &db, int room, QVector<TOpenStay> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    // Only rows with enoverride=0 are returned, oldest check-in first, unlike the newest-first
    // card lists.
    q.prepare(QStringLiteral("select guestname, guestid, rom, guestintime, guestleaveTime, inputuser "
                             "from guestinrecord where room=? and enoverride=0 order by guestintime"));
    q.addBindValue(room);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     Dialect::toDateTime(q.value(3)), Dialect::toDateTime(q.value(4)), q.value(5).toString()});
    return true;
}

}  // namespace CardLookup
