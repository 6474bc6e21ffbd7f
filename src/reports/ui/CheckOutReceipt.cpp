/*
 * Draws the check-out receipt on a page rectangle. Every distance is a fraction of the page, so
 * the layout scales with the paper. PrintCheckOutReceipt and PreviewCheckOutReceipt build the same
 * TPrint of type ptCheckOut from the hotel name and the receipt. The first renders it to the given
 * printer and the second opens the preview.
 */
#include "reports/ui/CheckOutReceipt.h"

#include "reports/ui/PrintReport.h"

#include <QPainter>
#include <QPrinter>

namespace {
// Proportions of the page, so that the layout follows any paper size.
constexpr qreal Margin = 0.08;
constexpr qreal HotelLine = 0.05;
constexpr qreal TitleLine = 0.05;
constexpr qreal PairLine = 0.045;
constexpr qreal CaptionWidth = 0.30;
constexpr int HotelPoints = 18;
constexpr int TitlePoints = 16;
constexpr int PairPoints = 11;
}  // namespace

void PaintCheckOutReceipt(QPainter &painter, const QRectF &page, const QString &hotelName, const TLeaveRoom &r)
{
    // The margin comes from the width alone and is used on every side: 0.08 of a 600-unit page is
    // 48, leaving 504 for content.
    const qreal margin = page.width() * Margin;
    const qreal left = page.left() + margin;
    const qreal width = page.width() - 2 * margin;
    qreal y = page.top() + margin;

    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(HotelPoints);
    painter.setFont(font);
    // Line heights come from the page height, so a taller page spreads the text out.
    const qreal hotelHeight = page.height() * HotelLine;
    painter.drawText(QRectF(left, y, width, hotelHeight), Qt::AlignCenter, hotelName);
    y += hotelHeight;
    font.setPointSize(TitlePoints);
    painter.setFont(font);
    const qreal titleHeight = page.height() * TitleLine;
    painter.drawText(QRectF(left, y, width, titleHeight), Qt::AlignCenter, r.Title);
    // Half a title line of extra space separates the title from the boxes.
    y += titleHeight * 1.5;

    font.setBold(false);
    font.setPointSize(PairPoints);
    painter.setFont(font);
    const qreal line = page.height() * PairLine;
    const qreal captionWidth = width * CaptionWidth;
    // Six rows, each pairing a caption from the receipt with its value.
    const QList<QPair<QString, QString>> pairs{{r.Holder, r.Holder_value},     {r.Room, r.Room_value},
                                               {r.CheckIn, r.CheckIn_value},   {r.CheckOut, r.CheckOut_value},
                                               {r.Operator, r.Operator_value}, {r.PrintDate, r.PrintDate_value}};
    // Text is inset from the box edges by a fifth of the line height.
    const qreal pad = line * 0.2;
    // Each row is two framed boxes, the caption taking 30% of the width; y moves down one line per
    // row.
    for (const auto &p : pairs) {
        const QRectF caption(left, y, captionWidth, line);
        const QRectF value(left + captionWidth, y, width - captionWidth, line);
        painter.drawRect(caption);
        painter.drawRect(value);
        painter.drawText(caption.adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignLeft, p.first);
        painter.drawText(value.adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignLeft, p.second);
        y += line;
    }
}

namespace {
TPrint receiptReport(const QString &hotelName, const TLeaveRoom &receipt)
{
    TPrint report;
    report.setPrintType(ptCheckOut);
    report.setHotelName(hotelName);
    report.setFieldCaption(receipt);
    return report;
}
}  // namespace

bool PrintCheckOutReceipt(QPrinter &printer, const QString &hotelName, const TLeaveRoom &receipt)
{
    // Success only when Render returns a positive number.
    return receiptReport(hotelName, receipt).Render(printer) > 0;
}

void PreviewCheckOutReceipt(QWidget *parent, const QString &hotelName, const TLeaveRoom &receipt)
{
    receiptReport(hotelName, receipt).Print(parent);
}
