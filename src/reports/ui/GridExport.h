#pragma once

#include "reports/ExcelExport.h"
#include "reports/ReportTable.h"

#include <QSqlDatabase>

class QAbstractItemModel;
class QTableView;
class QWidget;

// The export of a grid window and of a list window, with the save dialog,
// a progress bar that can stop a long export, and "EXCEL ERROR" with the
// reason when the file cannot be written.

// The query's columns with the grid's hidden columns marked, so they keep
// their heading but get no values.
QVector<ReportColumn> GridColumns(const QTableView *grid, const QVector<ReportColumn> &columns);

// Writes rows to fileName behind a progress dialog; a failure is shown.
ExportResult ExportGridToExcel(QWidget *parent, const QVector<ReportColumn> &columns, RowReader &rows,
                               const QString &fileName);

// The "导出至EXCEL文件(&E)" action of a grid window: when the query has rows,
// asks for a file and exports the query again, row by row, as the grid shows
// its columns.
void SaveGridAsExcel(QWidget *parent, const QTableView *grid, const QSqlDatabase &db, const ReportQuery &query);

// A list window's export: every row of the model, column 1 the item's text,
// the others its sub-items, under the model's headings.
ExportResult ExportListToExcel(QWidget *parent, const QAbstractItemModel *list, const QString &fileName);

// The file a save dialog returned, with the extension the filter implies.
QString WithXlsxSuffix(const QString &fileName);
