#pragma once

#include "reports/ReportTable.h"

#include <QString>
#include <QStringList>
#include <functional>

// The text every failed export starts with; the reason follows it.
inline constexpr char ExcelErrorText[] = "EXCEL ERROR";
// The save dialog's filter of every export.
inline constexpr char ExcelFileFilter[] = "Excel File (*.xlsx)";

// Told how far an export is (rows written, rows in all or -1); returning
// false stops it and nothing is left behind.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult
{
    bool ok = false;
    bool cancelled = false;
    qint64 rows = 0;
    QString error;  // why it failed, for the operator
};

// Writes an .xlsx workbook of one sheet: row 1 the column titles, then one
// row per row read, cells typed by their column's kind (numbers as numbers,
// date-times as date cells, text as text). A column that is not visible keeps
// its title but gets no values. The sheet is written in constant-memory mode
// into a file beside the target and renamed over it only when complete, so a
// failed or stopped export leaves the target as it was.
ExportResult WriteXlsx(const QString &fileName, const QVector<ReportColumn> &columns, RowReader &rows,
                       const ExportProgress &progress = {});

// A list window's items: column 1 the caption, the others its sub-items.
ExportResult WriteListXlsx(const QString &fileName, const QVector<ReportColumn> &columns,
                           const QVector<QStringList> &items, const ExportProgress &progress = {});

// "EXCEL ERROR" and the reason, as shown to the operator.
QString ExcelErrorMessage(const ExportResult &r);
