/*
 * Connects report grids and list models to the xlsx writer. SaveGridAsExcel runs the query through
 * a QueryRowReader, asks for a file only when there are rows, and passes the grid's column
 * visibility along. ExportListToExcel first copies a model's display text into a ReportTable. Both
 * end in ExportGridToExcel, which runs WriteXlsx under a window-modal progress dialog whose Cancel
 * button is reported back to the writer, and shows any failure other than a cancel.
 */
#include "reports/ui/GridExport.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTableView>

namespace {
// Exports shorter than this show no progress bar.
constexpr int ProgressAfterMs = 400;
}  // namespace

QString WithXlsxSuffix(const QString &fileName)
{
    // An empty name from a cancelled dialog stays empty. "report.XLSX" is kept as it is, while
    // "report.xls" becomes "report.xls.xlsx".
    if (fileName.isEmpty() || QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return fileName;
    return fileName + QStringLiteral(".xlsx");
}

QVector<ReportColumn> GridColumns(const QTableView *grid, const QVector<ReportColumn> &columns)
{
    QVector<ReportColumn> c = columns;
    // A null grid leaves every column's visibility as given. Otherwise column i follows the grid's
    // column i, so the query's columns must be in the grid's order.
    for (int i = 0; grid && i < c.size(); ++i)
        c[i].visible = !grid->isColumnHidden(i);
    return c;
}

ExportResult ExportGridToExcel(QWidget *parent, const QVector<ReportColumn> &columns, RowReader &rows,
                               const QString &fileName)
{
    QProgressDialog progress(
        TxLanguage::FormatMessage(Language().GetValue(MsgReportExporting), QFileInfo(fileName).fileName()), QString(),
        0, 100, parent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setCancelButtonText(QApplication::translate("QDialogButtonBox", "Cancel"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressAfterMs);
    // Reaching the maximum neither closes nor resets the dialog, so it stays up until WriteXlsx
    // returns.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const ExportResult r = WriteXlsx(fileName, columns, rows, [&](qint64 done, qint64 total) {
        // Progress is a percentage, so 250 of 1000 rows shows 25. An unknown total sets the
        // maximum to 0, which makes the bar a busy indicator.
        if (total > 0) {
            progress.setMaximum(100);
            progress.setValue(int(done * 100 / total));
        } else {
            progress.setMaximum(0);
        }
        // Events are processed on every callback so the dialog repaints and a Cancel click is
        // seen; the callback returns false once Cancel has been pressed.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.close();
    // A cancelled export is not an error and shows no message.
    if (!r.ok && !r.cancelled)
        Prompt::instance().error(QLatin1String(ExcelErrorText), ExcelErrorMessage(r));
    return r;
}

void SaveGridAsExcel(QWidget *parent, const QTableView *grid, const QSqlDatabase &db, const ReportQuery &query)
{
    QueryRowReader rows(db, query);
    if (!rows.start()) {
        Prompt::instance().error(QLatin1String(ExcelErrorText),
                                 Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + rows.error());
        return;
    }
    // A query with no rows exports nothing and asks for no file.
    if (rows.expected() == 0)
        return;
    const QString file =
        WithXlsxSuffix(Prompt::instance().saveFileName(QString(), QString(), QLatin1String(ExcelFileFilter)));
    if (file.isEmpty())
        return;
    ExportGridToExcel(parent, GridColumns(grid, query.columns), rows, file);
}

ExportResult ExportListToExcel(QWidget *parent, const QAbstractItemModel *list, const QString &fileName)
{
    QVector<ReportColumn> columns;
    for (int c = 0; c < list->columnCount(); ++c)
        columns.append({QString::number(c), list->headerData(c, Qt::Horizontal).toString(), CellKind::Text, true});
    ReportTable table;
    table.columns = columns;
    for (int r = 0; r < list->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < list->columnCount(); ++c)
            row << list->index(r, c).data(Qt::DisplayRole);
        table.rows.append(row);
    }
    TableRowReader reader(table);
    return ExportGridToExcel(parent, columns, reader, fileName);
}
