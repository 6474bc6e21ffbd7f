/*
 * Backs the report grid with a query model. The model formats display values by column kind and
 * keeps any titles set by the form's translation, which take priority over the query's own titles.
 * setReportQuery counts the rows separately, then runs the query and selects the first row. Row
 * changes from the selection model are re-emitted as currentRowChanged, and FollowGridPosition
 * turns that signal into the status panel's text.
 */
#include "reports/ui/ReportGrid.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QHeaderView>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

class ReportGrid::Model : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVector<ReportColumn> columns;
    QStringList titles;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display text is formatted by kind; other roles, and columns past the known list,
        // pass through unchanged.
        if (role != Qt::DisplayRole || index.column() >= columns.size())
            return QSqlQueryModel::data(index, role);
        return CellText(QSqlQueryModel::data(index, role), columns[index.column()].kind);
    }
    // Before its first query the grid shows the columns it was given, so
    // that the form's translation can title them.
    int columnCount(const QModelIndex &parent = {}) const override
    {
        const int n = QSqlQueryModel::columnCount(parent);
        // Without a query the base count is 0, so the grid shows one column per given
        // ReportColumn. Once a query has columns, its own count is used.
        return n > 0 || parent.isValid() ? n : int(columns.size());
    }
    bool setHeaderData(int section, Qt::Orientation o, const QVariant &value, int role) override
    {
        if (o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0)
            return false;
        // A title may be set for a section before the list reaches it; the list grows to fit.
        if (titles.size() <= section)
            titles.resize(section + 1);
        titles[section] = value.toString();
        emit headerDataChanged(o, section, section);
        return true;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Header order: a translated title, then the query column's title, then the model's
        // default.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < titles.size() && !titles[section].isEmpty())
            return titles[section];
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns.size())
            return columns[section].title;
        return QSqlQueryModel::headerData(section, o, role);
    }
};

ReportGrid::ReportGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { emit currentRowChanged(now.isValid() ? now.row() : -1); });
}

bool ReportGrid::setReportQuery(const QSqlDatabase &db, const ReportQuery &query)
{
    m_db = db;
    m_query = query;
    QString error;
    m_count = CountReportRows(db, query, &error);
    QSqlQuery q;
    // A failed count or query leaves an empty grid with a count of 0, and the row signal reports
    // -1 so position panels reset.
    if (m_count < 0 || !ExecReportQuery(db, query, &q, &error)) {
        m_model->clear();
        m_count = 0;
        Prompt::instance().error(Language().GetValue(MsgCaption),
                                 Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
        emit currentRowChanged(-1);
        return false;
    }
    m_model->columns = query.columns;
    m_model->setQuery(std::move(q));
    resizeColumnsToContents();
    // Selecting the first row fires currentRowChanged through the selection model. An empty result
    // selects nothing, so -1 is emitted by hand.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, 0));
    else
        emit currentRowChanged(-1);
    return true;
}

void ReportGrid::setColumns(const QVector<ReportColumn> &columns)
{
    m_model->columns = columns;
    // qMax keeps the range valid with no columns: 0 to 0, not 0 to -1.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, qMax(0, int(columns.size()) - 1));
}

int ReportGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

QVariant ReportGrid::value(int row, const QString &field) const
{
    for (int c = 0; c < m_query.columns.size(); ++c)
        if (m_query.columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return m_model->QSqlQueryModel::data(m_model->index(row, c), Qt::DisplayRole);
    return {};
}

bool ReportGrid::snapshot(ReportTable *out, QString *error) const
{
    // The whole result is read again from the database, not just the rows the grid has fetched.
    // Hidden columns and translated titles are then copied onto the result.
    if (!ReadReportTable(m_db, m_query, out, error))
        return false;
    for (int c = 0; c < out->columns.size(); ++c) {
        out->columns[c].visible = !isColumnHidden(c);
        if (c < m_model->titles.size() && !m_model->titles[c].isEmpty())
            out->columns[c].title = m_model->titles[c];
    }
    return true;
}

QString ReportGrid::positionText() const
{
    // With no current row this reads "0/count"; the fifth of 120 rows reads "5/120".
    return Language().GetValue(MsgRecordsShown) + QString::number(currentRow() + 1) + QLatin1Char('/') +
           QString::number(m_count);
}

void FollowGridPosition(ReportGrid *grid, QLabel *panel)
{
    // The panel is the connection's context, so the connection ends when the panel is destroyed.
    QObject::connect(grid, &ReportGrid::currentRowChanged, panel,
                     [grid, panel](int) { panel->setText(grid->positionText()); });
}
