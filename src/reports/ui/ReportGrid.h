#pragma once

#include "reports/ReportTable.h"

#include <QSqlQueryModel>
#include <QTableView>

class QLabel;

// A read-only grid over a report query with whole-row selection. Rows are
// fetched as the grid scrolls; the row count comes from a count of its own,
// so the first screen of a long result shows at once.
class ReportGrid : public QTableView
{
    Q_OBJECT

public:
    explicit ReportGrid(QWidget *parent = nullptr);

    // Runs the query; a database error is shown and leaves the grid empty.
    bool setReportQuery(const QSqlDatabase &db, const ReportQuery &query);
    const ReportQuery &reportQuery() const { return m_query; }
    QSqlDatabase database() const { return m_db; }
    // Rows of the whole result (not only those fetched).
    qint64 count() const { return m_count; }
    // The current row (-1 when none) and its value of a field.
    int currentRow() const;
    QVariant value(int row, const QString &field) const;
    // Every row of the result, read again, with the grid's hidden columns
    // marked (for printing).
    bool snapshot(ReportTable *out, QString *error) const;
    // The columns shown before the first query (the form's translation
    // titles them through the model).
    void setColumns(const QVector<ReportColumn> &columns);
    // "Records: " + current row + "/" + count, as the status panels show it.
    QString positionText() const;

signals:
    // The current row changed (also to -1 after a new query).
    void currentRowChanged(int row);

private:
    class Model;
    Model *m_model;
    QSqlDatabase m_db;
    ReportQuery m_query;
    qint64 m_count = 0;
};

// The status bar panel that follows a grid's current row.
void FollowGridPosition(ReportGrid *grid, QLabel *panel);
