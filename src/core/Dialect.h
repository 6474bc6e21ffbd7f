#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The pieces of SQL that differ between the embedded database (ConnType 0,
// SQLite) and the database server (ConnType 1, PostgreSQL). Everything else
// in a query is the same text on both; values are always bound parameters,
// never spliced into the text.
class Dialect
{
public:
    enum Engine { SQLite = 0, PostgreSQL = 1 };
    enum DatePart { Day, Minute, Hour };

    // The dialect of a ConnType; nullptr for a ConnType that has no database.
    static const Dialect *forConnType(int connType);
    static const Dialect &sqlite();
    static const Dialect &postgresql();

    Engine engine() const { return m_engine; }
    int connType() const { return m_engine; }
    // The QtSql driver name.
    QString driverName() const;

    // A bound date-time value in the place of a column expression
    // ("?" with the cast the engine needs to type it).
    QString dateParam() const;
    // The value to bind for a date-time: text in the one stored format
    // ("yyyy-MM-dd HH:mm:ss"); an invalid date-time binds NULL.
    static QVariant dateValue(const QDateTime &dt);
    // Reads a date-time column back, whichever engine returned it.
    static QDateTime toDateTime(const QVariant &v);
    static QString dateFormat() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }

    // Number of day, minute or hour boundaries from `from` to `to` (positive
    // when `to` is later), like the DateDiff of the older databases. `from`
    // appears before `to` in the text, so "?" placeholders bind in that order.
    QString dateDiff(DatePart part, const QString &from, const QString &to) const;
    // The same with the part given as a token: "d"/"'d'", "n"/"'n'"/"mi", "h"/"'h'"/"hh".
    QString dateDiff(const QString &partToken, const QString &from, const QString &to) const;
    static bool parseDatePart(const QString &token, DatePart *out);

    // A number expression converted to text.
    QString numberToText(const QString &expr) const;
    // The last n characters of a text expression. The lock card number
    // index is built on exactly this expression, so look-ups must use it.
    QString lastCharacters(const QString &expr, int n) const;
    // A subquery over one bound parameter holding a JSON array of integers
    // ("[1,2,3]"): "x in (<this>)" tests x against the whole set at once.
    QString intSetParam() const;
    // The same for a JSON array of texts ('["0A0B0C01","0A0B0C02"]').
    QString textSetParam() const;
    // The same for a JSON array of integer pairs ("[[1,2],[1,3]]"):
    // "(a, b) in (<this>)".
    QString intPairSetParam() const;
    // Appended to a SELECT to keep only its first row.
    QString firstRowOnly() const { return QStringLiteral(" LIMIT 1"); }
    // "DELETE FROM table" (no "delete * from" on either engine).
    QString deleteFrom(const QString &table) const;

    // Column names that are keywords (Limit) are quoted; on PostgreSQL the
    // quoted name is the folded lower-case one, so unquoted spellings of the
    // other columns and this one name the same thing.
    QString quoteIdentifier(const QString &name) const;
    QString limitColumn() const { return quoteIdentifier(QStringLiteral("Limit")); }

    // Booleans: the value to bind and the literal for SQL text (defaults).
    QVariant boolValue(bool b) const;
    QString boolLiteral(bool b) const;

private:
    explicit Dialect(Engine e)
        : m_engine(e)
    {}
    Engine m_engine;
};
