/*
 * Lays out and paints the printed reports. Render turns the kind's layout and the stored rows into
 * paged text: a flat list, a guest-by-guest ranking, or the check-out receipt. Print and
 * PrintToPdf choose where those pages go. Print renders straight to the default printer, opens a
 * modal preview that calls Render whenever it needs pages, or hands a copy of the object to a
 * preview that deletes itself on close. PrintToPdf paints into a save file that replaces the
 * target only once painting succeeds.
 */
#include "reports/ui/PrintReport.h"

#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "reports/ui/CheckOutReceipt.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <memory>

namespace {

constexpr qreal MarginMm = 12;
constexpr int HeadingPoints = 16;
constexpr int HotelPoints = 12;
constexpr int BodyPoints = 9;
// The row pitch is each font's height scaled by this: a body font 20 units tall gives rows 27
// units apart.
constexpr qreal LineSpacing = 1.35;

// One printed line: its cells, and whether it heads a group (the guest of
// the ranking).
struct Line
{
    QStringList cells;
    bool group = false;
};

// Formats the cell by its column's kind. A field the table lacks gives an empty cell rather than
// an error, so a layout may name columns a table does not have.
QString cellText(const ReportTable &t, int row, const QString &field)
{
    const int c = t.column(field);
    if (c < 0)
        return {};
    return CellText(t.rows[row].value(c), t.columns[c].kind);
}

// One line per table row, with cells in the layout's column order. group is never set here, so
// every line prints in the body font.
QVector<Line> listLines(const ReportTable &t, const PrintLayout &l)
{
    QVector<Line> lines;
    lines.reserve(t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r) {
        Line line;
        for (const PrintColumn &c : l.columns)
            line.cells << cellText(t, r, c.field);
        lines.append(line);
    }
    return lines;
}

// The ranking: a line per guest (name and passport), under it the rooms and
// dates of each of the guest's cards.
QVector<Line> masterDetailLines(const ReportTable &master, const ReportTable &sub, const QString &masterField,
                                const QString &indexField)
{
    // Sub rows are inserted last to first because QMultiHash returns a key's values newest first.
    // That way values() hands them back in the sub table's own order: rows 0, 3, 5 are inserted as
    // 5, 3, 0 and come back as 0, 3, 5.
    QMultiHash<QString, int> byKey;
    for (int r = sub.rowCount() - 1; r >= 0; --r)
        byKey.insert(cellText(sub, r, indexField), r);
    QVector<Line> lines;
    for (int m = 0; m < master.rowCount(); ++m) {
        const QString key = cellText(master, m, masterField);
        const QList<int> rows = byKey.values(key);
        // The passport comes from the guest's first matching row. A guest with no sub rows still
        // gets a heading line, with an empty passport and nothing under it.
        const QString passport = rows.isEmpty() ? QString() : cellText(sub, rows.first(), QStringLiteral("GuestCode"));
        // Five cells in each line: the key and passport on the group line, then room, start and
        // end on each detail line beneath it.
        lines.append(Line{{key, passport, QString(), QString(), QString()}, true});
        for (int r : rows)
            lines.append(
                Line{{QString(), QString(), cellText(sub, r, QStringLiteral("Room")),
                      cellText(sub, r, QStringLiteral("StartTime")), cellText(sub, r, QStringLiteral("EndTime"))},
                     false});
    }
    return lines;
}

QFont font(int points, bool bold = false)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

void setUp(QPagedPaintDevice &device, bool landscape)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter));
}

}  // namespace

int TPrint::Render(QPagedPaintDevice &device) const
{
    const PrintLayout layout = Layout();
    setUp(device, layout.landscape);
    QPainter p;
    if (!p.begin(&device))
        return -1;
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));

    // The check-out receipt has its own painter and is counted as one page.
    if (m_type == ptCheckOut) {
        PaintCheckOutReceipt(p, page, m_hotelName, m_receipt);
        p.end();
        return 1;
    }

    const QVector<Line> lines = m_type == ptHolderTop
                                    ? masterDetailLines(m_master, m_sub, m_masterFields, m_indexFieldNames)
                                    : listLines(m_rows, layout);

    const QFont headingFont = font(HeadingPoints, true), hotelFont = font(HotelPoints), bodyFont = font(BodyPoints),
                boldFont = font(BodyPoints, true);
    const qreal headingH = QFontMetricsF(headingFont, &device).height() * LineSpacing;
    const qreal hotelH = layout.hotelInHeading ? QFontMetricsF(hotelFont, &device).height() * LineSpacing : 0;
    const qreal lineH = QFontMetricsF(bodyFont, &device).height() * LineSpacing;
    // The space reserved above the rows is the heading, the optional hotel line and the column
    // titles, plus a quarter line of gap on each side of the titles (1.5 lines).
    const qreal top = headingH + hotelH + lineH * 1.5;  // heading, hotel, column titles
    const qreal bottom = lineH * 1.5;                   // footer
    // Rows per page never drop below one, and pages is a ceiling division. For example, 250 lines
    // at 47 per page give (250 + 46) / 47 = 6 pages, the last holding 15. No lines at all still
    // give one page with its heading and footer.
    const int perPage = qMax(1, int((page.height() - top - bottom) / lineH));
    const int pages = qMax<int>(1, int((lines.size() + perPage - 1) / perPage));

    qreal totalWeight = 0;
    for (const PrintColumn &c : layout.columns)
        totalWeight += c.weight;
    QVector<QRectF> cols;
    qreal x = 0;
    for (const PrintColumn &c : layout.columns) {
        // Each column's share of the page width follows its weight: weights 2, 1, 1 on a page 4000
        // units wide give 2000, 1000 and 1000.
        const qreal w = page.width() * c.weight / totalWeight;
        cols.append(QRectF(x, 0, w, lineH));
        x += w;
    }
    const qreal pad = lineH * 0.15;
    // Cells beyond the last column are skipped, and so are columns beyond the last cell. Text
    // wider than its padded cell is cut with an ellipsis rather than running into the next cell.
    auto drawCells = [&](const QStringList &cells, qreal y) {
        const QFontMetricsF fm(p.font(), &device);
        for (int i = 0; i < cols.size() && i < cells.size(); ++i) {
            const QRectF r = cols[i].translated(0, y).adjusted(pad, 0, -pad, 0);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(cells[i], Qt::ElideRight, r.width()));
        }
    };
    // A print time that has been set keeps the footer fixed across renders. Otherwise the clock is
    // read once here, so every page shows the same time.
    const QDateTime printed = m_printTime.isValid() ? m_printTime : Clock::now();
    const QString printTime = QStringLiteral("Print time: ") + printed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    for (int pg = 0; pg < pages; ++pg) {
        if (pg > 0 && !device.newPage()) {
            p.end();
            return -1;
        }
        qreal y = 0;
        p.setFont(headingFont);
        p.drawText(QRectF(0, y, page.width(), headingH), Qt::AlignCenter, layout.heading);
        y += headingH;
        if (layout.hotelInHeading) {
            p.setFont(hotelFont);
            p.drawText(QRectF(0, y, page.width(), hotelH), Qt::AlignCenter, m_hotelName);
            y += hotelH;
        }
        y += lineH * 0.25;
        p.setFont(boldFont);
        QStringList captions;
        for (const PrintColumn &c : layout.columns)
            captions << c.caption;
        drawCells(captions, y);
        y += lineH;
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
        y += lineH * 0.25;
        const int first = pg * perPage;
        const int last = qMin<int>(int(lines.size()), first + perPage);
        for (int i = first; i < last; ++i) {
            p.setFont(lines[i].group ? boldFont : bodyFont);
            drawCells(lines[i].cells, y);
            y += lineH;
        }
        const qreal footY = page.height() - lineH;
        p.setFont(bodyFont);
        p.drawLine(QPointF(0, footY - lineH * 0.2), QPointF(page.width(), footY - lineH * 0.2));
        p.drawText(QRectF(0, footY, page.width(), lineH), Qt::AlignVCenter | Qt::AlignLeft, printTime);
        p.drawText(QRectF(0, footY, page.width(), lineH), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("Page %1 of %2").arg(pg + 1).arg(pages));
    }
    return p.end() ? pages : -1;
}

bool TPrint::PrintToPdf(const QString &fileName, QString *error) const
{
    // QSaveFile writes aside and replaces fileName only on commit, so a failed paint leaves any
    // earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // A report lists guests and staff: the operators' alone.
    if (!ProgramPaths::makePrivate(fileName, file.handle(), error)) {
        file.cancelWriting();
        return false;
    }
    {
        // The writer is scoped to this block, so it is gone before the file is committed.
        QPdfWriter pdf(&file);
        pdf.setTitle(Layout().heading);
        pdf.setCreator(QStringLiteral("LockDesk"));
        pdf.setResolution(300);
        if (Render(pdf) < 0) {
            file.cancelWriting();
            *error = QStringLiteral("The PDF could not be painted.");
            return false;
        }
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool ConfirmLongPrint(qint64 rows)
{
    // Reaching the limit does not trigger the question: 5000 rows print at once, and 5001 ask
    // first.
    if (rows <= LongPrintRows)
        return true;
    return Prompt::instance().askOkCancel(
        Language().GetValue(MsgCaption),
        TxLanguage::FormatMessage(Language().GetValue(MsgReportLongPrint), QString::number(rows)));
}

namespace {

// A preview that stays open after its caller has gone on: it owns the
// printer and a copy of the report.
class OwnedPreview : public QPrintPreviewDialog
{
public:
    // The base dialog gets the raw printer pointer before m_printer takes ownership. Moving a
    // unique_ptr does not move the printer, so the pointer stays valid for the dialog's lifetime.
    OwnedPreview(std::unique_ptr<QPrinter> printer, std::shared_ptr<const TPrint> report, QWidget *parent)
        : QPrintPreviewDialog(printer.get(), parent)
        , m_printer(std::move(printer))
        , m_report(std::move(report))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        // Closing deletes the dialog, together with its printer and its share of the report. Each
        // page request renders from that copy, not from the caller's object.
        connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { m_report->Render(*p); });
    }

private:
    std::unique_ptr<QPrinter> m_printer;
    std::shared_ptr<const TPrint> m_report;
};

}  // namespace

void TPrint::Print(QWidget *parent) const
{
    const PrintLayout layout = Layout();
    const QString caption = layout.heading;
    // Printing at once sends the pages to the default printer with no dialog. When no printer is
    // installed, the operator is warned and nothing is rendered.
    if (layout.output == PrintLayout::PrintAtOnce) {
        if (QPrinterInfo::defaultPrinter().isNull()) {
            Prompt::instance().warn(caption, Language().GetValue(MsgReportNoPrinter));
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (Render(printer) < 0)
            Prompt::instance().error(caption, Language().GetValue(MsgReportPrintFailed));
        return;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUp(*printer, layout.landscape);
    if (layout.output == PrintLayout::NonModalPreview) {
        // The preview receives its own copy of this report, so the caller may destroy or reuse its
        // TPrint while the window stays open.
        auto *preview = new OwnedPreview(std::move(printer), std::make_shared<const TPrint>(*this), parent);
        preview->setObjectName(QStringLiteral("PrintPreview"));
        preview->setWindowTitle(caption);
        preview->setModal(false);
        preview->show();
        return;
    }
    QPrintPreviewDialog preview(printer.get(), parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(caption);
    // The lambda refers to this and to caption, which outlive it because exec() below does not
    // return until the dialog closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [this, &caption](QPrinter *p) {
        if (Render(*p) < 0)
            Prompt::instance().error(caption, Language().GetValue(MsgReportPrintFailed));
    });
    preview.exec();
}
