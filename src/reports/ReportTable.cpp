/*
 * Runs ReportQuery objects against a QSqlDatabase and turns their cells into typed values and
 * display text. QueryRowReader and TableRowReader are the two RowReader sources. The first streams
 * a forward-only query after start(), optionally counting the rows first with a separate query.
 * The second walks a ReportTable that it only references. ReadReportTable fills a table through a
 * QueryRowReader, and ExecReportQuery hands a live query to a grid. TypedCell converts engine
 * values by column kind, and CellText formats the result.
 */
#include "reports/ReportTable.h"

#include "core/Dialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Linear search; if two columns share a field, the first match wins.
int ReportTable::column(const QString &field) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown field, an out-of-range row, or a row shorter than the column index gives an invalid
// QVariant.
QVariant ReportTable::value(int row, const QString &field) const
{
    const int c = column(field);
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row].value(c);
}

// The reader holds a reference, so the table must outlive the reader.
bool TableRowReader::next(QVariantList *row)
{
    if (m_next >= m_table.rows.size())
        return false;
    *row = m_table.rows[m_next++];
    return true;
}

namespace {
// Values are bound by position in list order, so they must follow the order of the ? marks in
// text.
bool prepareAndRun(QSqlQuery &q, const QString &text, const QVariantList &values, QString *error)
{
    if (!q.prepare(text)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}
}  // namespace

struct QueryRowReader::Impl
{
    QSqlDatabase db;
    ReportQuery query;
    QSqlQuery q;
    int columns = 0;
};

QueryRowReader::QueryRowReader(const QSqlDatabase &db, const ReportQuery &query)
    : d(new Impl{db, query, QSqlQuery(db), 0})
{}

QueryRowReader::~QueryRowReader()
{
    delete d;
}

// next() needs a successful start() first. With counted set, the count query runs before the main
// one, so the total is known before the first row; if the count fails, the main query never runs.
bool QueryRowReader::start(bool counted)
{
    if (counted) {
        m_expected = CountReportRows(d->db, d->query, &m_error);
        if (m_expected < 0)
            return false;
    }
    d->q.setForwardOnly(true);
    if (!prepareAndRun(d->q, d->query.text(), d->query.values, &m_error))
        return false;
    // The column count comes from the result record rather than query.columns, so each row follows
    // the select list.
    d->columns = d->q.record().count();
    return true;
}

bool QueryRowReader::next(QVariantList *row)
{
    // The end of the results and a read error both return false; the two are told apart by whether
    // lastError is valid.
    if (!d->q.next()) {
        if (d->q.lastError().isValid())
            m_error = d->q.lastError().text();
        return false;
    }
    row->resize(d->columns);
    for (int i = 0; i < d->columns; ++i)
        (*row)[i] = d->q.value(i);
    return true;
}

bool ExecReportQuery(const QSqlDatabase &db, const ReportQuery &query, QSqlQuery *out, QString *error)
{
    *out = QSqlQuery(db);
    return prepareAndRun(*out, query.text(), query.values, error);
}

bool ReadReportTable(const QSqlDatabase &db, const ReportQuery &query, ReportTable *out, QString *error)
{
    QueryRowReader r(db, query);
    out->columns = query.columns;
    out->rows.clear();
    if (!r.start(false)) {
        *error = r.error();
        return false;
    }
    QVariantList row;
    while (r.next(&row))
        out->rows.append(row);
    if (!r.error().isEmpty()) {
        *error = r.error();
        return false;
    }
    return true;
}

// countText wraps the body, so a grouped query counts its groups: OccupancyQuery over three room
// types gives 3. No result row gives 0.
qint64 CountReportRows(const QSqlDatabase &db, const ReportQuery &query, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!prepareAndRun(q, query.countText(), query.values, error))
        return -1;
    return q.next() ? q.value(0).toLongLong() : 0;
}

QVariant TypedCell(const QVariant &v, CellKind kind)
{
    // A null or invalid value gives an invalid QVariant, which CellText shows as empty text.
    if (v.isNull() || !v.isValid())
        return {};
    switch (kind) {
    case CellKind::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Text that is not a number stays text; for example, "12A" in a Number column.
        return ok ? QVariant(d) : QVariant(v.toString());
    }
    case CellKind::DateTime: {
        const QDateTime dt = Dialect::toDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant(v.toString());
    }
    case CellKind::Bool:
        return QVariant(v.toBool());
    case CellKind::Text:
        break;
    }
    return QVariant(v.toString());
}

QString CellText(const QVariant &v, CellKind kind)
{
    const QVariant t = TypedCell(v, kind);
    if (!t.isValid())
        return {};
    switch (t.typeId()) {
    case QMetaType::QDateTime:
        return t.toDateTime().toString(Dialect::dateFormat());
    case QMetaType::Double: {
        const double d = t.toDouble();
        // Whole numbers print without a decimal part: 205.0 gives "205", while 2.5 gives "2.5".
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QMetaType::Bool:
        return t.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return t.toString();
    }
}
