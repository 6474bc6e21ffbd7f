/*
 * Writes a QTreeWidget's top-level rows to an .xlsx file the user picks. The header texts become
 * the column titles, each cell is written as shown, and child items are left out.
 */
#include "network/ui/ListExport.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "reports/ExcelExport.h"

#include <QTreeWidget>

void ExportListToXlsx(const QTreeWidget *l)
{
    if (l->topLevelItemCount() == 0)
        return;
    // A cancelled dialog gives an empty name and ends the export here.
    QString file = Prompt::instance().saveFileName(QString(), QString(), QLatin1String(ExcelFileFilter));
    if (file.isEmpty())
        return;
    // Any case of the extension counts, so "list.XLSX" is kept as typed.
    if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += QLatin1String(".xlsx");
    QVector<ReportColumn> columns;
    for (int c = 0; c < l->columnCount(); ++c)
        columns.append({QStringLiteral("c%1").arg(c), l->headerItem()->text(c)});
    QVector<QStringList> items;
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < l->columnCount(); ++c)
            texts << l->topLevelItem(i)->text(c);
        items.append(texts);
    }
    const ExportResult r = WriteListXlsx(file, columns, items);
    // A write the user cancelled is not reported.
    if (!r.ok && !r.cancelled)
        Prompt::instance().error(Language().Msg(0), ExcelErrorMessage(r));
}
