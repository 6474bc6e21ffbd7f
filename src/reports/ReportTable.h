#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class QSqlQuery;

// What a cell holds, so that a spreadsheet or a printed list can type it:
// numbers stay numbers and date-times stay date-times whichever engine
// returned them (the embedded database hands date-times back as text).
enum class CellKind { Text, Number, DateTime, Bool };

// A column of a query or of a list: the field it reads, the title it shows
// and, for a grid, whether it is shown.
struct ReportColumn
{
    QString field;
    QString title;
    CellKind kind = CellKind::Text;
    bool visible = true;
};

// Rows under columns, held by value: a print preview or an export that
// outlives the window it came from owns its own copy.
struct ReportTable
{
    QVector<ReportColumn> columns;
    QVector<QVariantList> rows;

    // Position of a field (case ignored), -1 when the table has none.
    int column(const QString &field) const;
    QVariant value(int row, const QString &field) const;
    int rowCount() const { return int(rows.size()); }
};

// A read-only query: the select list, everything from "from" on, the order
// and the bound values. Only identifiers and dialect pieces are in the text.
struct ReportQuery
{
    QVector<ReportColumn> columns;
    QString select;   // "select ... "
    QString body;     // "from ... where ..."
    QString orderBy;  // " order by ..." or empty
    QVariantList values;

    QString text() const { return select + body + orderBy; }
    // Counts the rows of any body, grouped ones included.
    QString countText() const
    {
        return QStringLiteral("select count(*) from (select 1 as one ") + body + QStringLiteral(") counted");
    }
};

// Hands rows one at a time (a query being read, a table, a list window's items).
class RowReader
{
public:
    virtual ~RowReader() = default;
    // The next row into *row; false at the end or on an error.
    virtual bool next(QVariantList *row) = 0;
    // Rows expected in all, -1 when unknown.
    virtual qint64 expected() const { return -1; }
    // Set after next() returned false because of an error.
    virtual QString error() const { return {}; }
};

class TableRowReader : public RowReader
{
public:
    explicit TableRowReader(const ReportTable &t)
        : m_table(t)
    {}
    bool next(QVariantList *row) override;
    qint64 expected() const override { return m_table.rows.size(); }

private:
    const ReportTable &m_table;
    int m_next = 0;
};

// Reads a ReportQuery forward only, row by row, so that a long result is
// never held in memory whole.
class QueryRowReader : public RowReader
{
public:
    QueryRowReader(const QSqlDatabase &db, const ReportQuery &q);
    ~QueryRowReader() override;
    // False with error() when the query could not run.
    bool start(bool counted = true);
    bool next(QVariantList *row) override;
    qint64 expected() const override { return m_expected; }
    QString error() const override { return m_error; }

private:
    struct Impl;
    Impl *d;
    qint64 m_expected = -1;
    QString m_error;
};

// Runs the query for a grid that fetches its rows as it scrolls; false with
// *error on a database error.
bool ExecReportQuery(const QSqlDatabase &db, const ReportQuery &q, QSqlQuery *out, QString *error);
// Runs the query into a table; false with *error on a database error.
bool ReadReportTable(const QSqlDatabase &db, const ReportQuery &q, ReportTable *out, QString *error);
// Rows the query returns, -1 with *error on a database error.
qint64 CountReportRows(const QSqlDatabase &db, const ReportQuery &q, QString *error);
// The value of a cell as its column's kind (date-time text read as a date-time).
QVariant TypedCell(const QVariant &v, CellKind kind);
// The text a grid or a printed list shows for a cell.
QString CellText(const QVariant &v, CellKind kind);
