/*
 * Gives SQL text and bound values for two engines, SQLite and PostgreSQL. One static instance
 * exists for each engine. forConnType maps a connection type to its instance and returns nullptr
 * for any other value. Callers insert the returned fragments into their queries and bind values in
 * the order of the placeholders.
 */
#include "core/Dialect.h"

const Dialect &Dialect::sqlite()
{
    static const Dialect d(SQLite);
    return d;
}

const Dialect &Dialect::postgresql()
{
    static const Dialect d(PostgreSQL);
    return d;
}

const Dialect *Dialect::forConnType(int connType)
{
    switch (connType) {
    case SQLite:
        return &sqlite();
    case PostgreSQL:
        return &postgresql();
    default:
        return nullptr;
    }
}

QString Dialect::driverName() const
{
    return m_engine == SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString Dialect::dateParam() const
{
    // PostgreSQL cannot guess the type of a parameter inside a function call.
    return m_engine == SQLite ? QStringLiteral("?") : QStringLiteral("CAST(? AS timestamp)");
}

QVariant Dialect::dateValue(const QDateTime &dt)
{
    // An invalid date is bound as a null string, so it is stored as NULL rather than as empty
    // text.
    if (!dt.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return dt.toString(dateFormat());
}

QDateTime Dialect::toDateTime(const QVariant &v)
{
    if (v.isNull())
        return {};
    // A driver that already returns a QDateTime is passed through. Text is read in dateFormat
    // first and then as ISO with milliseconds.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString();
    QDateTime dt = QDateTime::fromString(s, dateFormat());
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    return dt;
}

bool Dialect::parseDatePart(const QString &token, DatePart *out)
{
    QString t = token.trimmed().toLower();
    // Case and one pair of surrounding single quotes are ignored; for example, "'MI'" is read as
    // Minute.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        t = t.mid(1, t.size() - 2);
    DatePart p;
    if (t == QLatin1String("d") || t == QLatin1String("dd") || t == QLatin1String("day"))
        p = Day;
    else if (t == QLatin1String("n") || t == QLatin1String("mi") || t == QLatin1String("minute"))
        p = Minute;
    else if (t == QLatin1String("h") || t == QLatin1String("hh") || t == QLatin1String("hour"))
        p = Hour;
    else
        return false;
    // An unknown token returns false and leaves *out unchanged.
    if (out)
        *out = p;
    return true;
}

QString Dialect::dateDiff(const QString &partToken, const QString &from, const QString &to) const
{
    DatePart p = Day;
    // The result is ignored: an unknown token leaves p at its preset Day.
    parseDatePart(partToken, &p);
    return dateDiff(p, from, to);
}

QString Dialect::dateDiff(DatePart part, const QString &from, const QString &to) const
{
    // Boundaries crossed, not elapsed time: 23:59 to 00:01 is one day.
    // `from` comes first in the text so that "?" placeholders bind in the
    // order of the arguments.
    if (m_engine == SQLite) {
        if (part == Day)
            return QStringLiteral("CAST(-(julianday(date(%1)) - julianday(date(%2))) AS INTEGER)").arg(from, to);
        // Each timestamp is first divided down to whole minutes or hours. For example, 10:00:59 to
        // 10:01:00 counts as one minute.
        const int unit = part == Minute ? 60 : 3600;
        return QStringLiteral(
                   "(-(CAST(strftime('%s', %1) AS INTEGER) / %3 - CAST(strftime('%s', %2) AS INTEGER) / %3))")
            .arg(from, to)
            .arg(unit);
    }
    if (part == Day)
        return QStringLiteral("(-(CAST(%1 AS date) - CAST(%2 AS date)))").arg(from, to);
    const QString unit = part == Minute ? QStringLiteral("minute") : QStringLiteral("hour");
    const int secs = part == Minute ? 60 : 3600;
    // date_trunc rounds both timestamps down to the unit before the epoch difference is divided,
    // so boundaries are counted as in SQLite.
    return QStringLiteral("(-CAST(EXTRACT(EPOCH FROM (date_trunc('%3', %1) - date_trunc('%3', %2))) AS bigint) / %4)")
        .arg(from, to, unit)
        .arg(secs);
}

QString Dialect::numberToText(const QString &expr) const
{
    return m_engine == SQLite ? QStringLiteral("CAST(%1 AS TEXT)").arg(expr)
                              : QStringLiteral("CAST(%1 AS varchar(20))").arg(expr);
}

QString Dialect::lastCharacters(const QString &expr, int n) const
{
    // A negative start in SQLite's substr counts from the end; for example, n = 4 gives the last
    // four characters, as right() does in PostgreSQL.
    return m_engine == SQLite ? QStringLiteral("substr(%1, -%2)").arg(expr).arg(n)
                              : QStringLiteral("right(%1, %2)").arg(expr).arg(n);
}

QString Dialect::intSetParam() const
{
    // A single bound JSON array, such as "[101,102]", expands into one row for each element.
    return m_engine == SQLite
               ? QStringLiteral("select value from json_each(?)")
               : QStringLiteral("select cast(value as integer) from json_array_elements_text(cast(? as json))");
}

QString Dialect::textSetParam() const
{
    return m_engine == SQLite ? QStringLiteral("select value from json_each(?)")
                              : QStringLiteral("select value from json_array_elements_text(cast(? as json))");
}

QString Dialect::intPairSetParam() const
{
    // Each element is a two-number array; for example, "[[1,101],[2,205]]" gives the rows (1,101)
    // and (2,205).
    return m_engine == SQLite ? QStringLiteral("select json_extract(value, '$[0]'), json_extract(value, '$[1]') "
                                               "from json_each(?)")
                              : QStringLiteral("select cast(e->>0 as integer), cast(e->>1 as integer) "
                                               "from json_array_elements(cast(? as json)) e");
}

QString Dialect::deleteFrom(const QString &table) const
{
    return QStringLiteral("DELETE FROM ") + table;
}

QString Dialect::quoteIdentifier(const QString &name) const
{
    // PostgreSQL folds unquoted names to lower case, so lowering the name makes the quoted form
    // match tables created without quotes.
    return QLatin1Char('"') + (m_engine == PostgreSQL ? name.toLower() : name) + QLatin1Char('"');
}

QVariant Dialect::boolValue(bool b) const
{
    // SQLite binds 1 or 0, while PostgreSQL gets a real boolean.
    return m_engine == SQLite ? QVariant(b ? 1 : 0) : QVariant(b);
}

QString Dialect::boolLiteral(bool b) const
{
    if (m_engine == SQLite)
        return b ? QStringLiteral("1") : QStringLiteral("0");
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
