/*
 * Builds the bar charts of room statistics and paints them onto paged devices. Each chart is a
 * StatChart, a QChart that keeps a bottom strip for a printed-at line. OccupancyChart sets rooms
 * against occupied rooms for each type. PeriodChart shows one count per type over a span of dates.
 * Both share the label and axis setup. PaintCharts renders a list of charts, one per landscape A4
 * page, at a fixed logical width.
 */
#include "reports/ui/StatCharts.h"

#include "core/MessagePositions.h"
#include "core/xLanguage.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QGraphicsScene>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSimpleTextItem>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QValueAxis>

#include <cmath>

namespace {
constexpr int TitlePoints = 12;
constexpr qreal FootHeight = 28;
// The size a chart is laid out at for a page; the page's shape, scaled.
constexpr qreal PageLayoutWidth = 1100;
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString label(const ReportTable &t, int row)
{
    // A type without a short name is labelled by its title.
    const QString shortName = t.value(row, QStringLiteral("logogram")).toString().trimmed();
    return shortName.isEmpty() ? t.value(row, QStringLiteral("title")).toString() : shortName;
}

void addAxes(StatChart *chart, QBarSeries *series, const QStringList &labels, qreal top)
{
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    // Whole numbers: a tick every so many cards, about eight of them.
    const qreal step = qMax<qreal>(1, std::ceil(top / 8));
    auto *y = new QValueAxis;
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(step);
    y->setRange(0, (std::floor(top / step) + 1) * step);
    y->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

void styleTitle(StatChart *chart)
{
    QFont f = chart->titleFont();
    f.setPointSize(TitlePoints);
    f.setBold(true);
    chart->setTitleFont(f);
}

QString footText(const QDateTime &printed)
{
    return QStringLiteral("%1 %2").arg(Language().GetValue(MsgPrintedAt), printed.toString(TimeFormat));
}
}  // namespace

StatChart::StatChart()
    : m_foot(new QGraphicsSimpleTextItem(this))
{
    setAnimationOptions(QChart::NoAnimation);
    legend()->setAlignment(Qt::AlignTop);
    QMargins m = margins();
    // The bottom margin is widened by the footer height, so the plot never covers the footer text.
    m.setBottom(m.bottom() + int(FootHeight));
    setMargins(m);
}

void StatChart::setFoot(const QString &text)
{
    m_foot->setText(text);
}

QString StatChart::foot() const
{
    return m_foot->text();
}

void StatChart::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QChart::resizeEvent(event);
    const QSizeF s = event->newSize();
    // The footer is kept 16 units in from the right edge, inside the reserved bottom strip, and is
    // placed again on every resize.
    m_foot->setPos(s.width() - m_foot->boundingRect().width() - 16, s.height() - FootHeight);
}

std::unique_ptr<StatChart> OccupancyChart(const ReportTable &t, const QString &hotelName, const QDateTime &printed)
{
    auto chart = std::make_unique<StatChart>();
    // trimmed() drops the leading spaces left when the hotel name is empty.
    chart->setTitle(QStringLiteral("%1  %2").arg(hotelName, Language().GetValue(MsgOccupancyTitle)).trimmed());
    styleTitle(chart.get());
    chart->setFoot(footText(printed));
    auto *rooms = new QBarSet(Language().GetValue(MsgSeriesRooms));
    auto *occupied = new QBarSet(Language().GetValue(MsgSeriesOccupied));
    QStringList labels;
    qreal top = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        labels << label(t, r);
        const qreal n = t.value(r, QStringLiteral("TotalRoomTypeCount")).toDouble();
        const qreal o = t.value(r, QStringLiteral("EngrossRoom")).toDouble();
        *rooms << n;
        *occupied << o;
        top = qMax(top, qMax(n, o));
    }
    auto *series = new QBarSeries;
    series->append(rooms);
    series->append(occupied);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    addAxes(chart.get(), series, labels, top);
    return chart;
}

std::unique_ptr<StatChart> PeriodChart(const ReportTable &t, const QString &hotelName, const QDate &first,
                                       const QDate &last, const QDateTime &printed)
{
    auto chart = std::make_unique<StatChart>();
    // The two-line title is rich text, so the translated pieces and the hotel name are
    // HTML-escaped, and <br> breaks the line.
    chart->setTitle(
        QStringLiteral("%1  %2<br>%3 %4 %5 %6")
            .arg(hotelName.toHtmlEscaped(), Language().GetValue(MsgPeriodTitle).toHtmlEscaped(),
                 Language().GetValue(MsgPeriodFrom).toHtmlEscaped(), first.toString(QStringLiteral("yyyy-MM-dd")),
                 Language().GetValue(MsgPeriodTo).toHtmlEscaped(), last.toString(QStringLiteral("yyyy-MM-dd"))));
    styleTitle(chart.get());
    chart->setFoot(footText(printed));
    auto *cards = new QBarSet(Language().GetValue(MsgPeriodTitle));
    QStringList labels;
    qreal top = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        labels << label(t, r);
        const qreal n = t.value(r, QStringLiteral("RoomTypeCount")).toDouble();
        *cards << n;
        top = qMax(top, n);
    }
    auto *series = new QBarSeries;
    series->append(cards);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    // With a single bar set, a legend would only repeat the title.
    chart->legend()->hide();
    addAxes(chart.get(), series, labels, top);
    return chart;
}

bool PaintCharts(QPagedPaintDevice &device, const QList<QChart *> &charts)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(0, 0, device.width(), device.height());
    // The logical height follows the page's aspect ratio: a page 2770 by 1900 units gives 1100 by
    // about 754. The chart is therefore laid out the same on any device resolution, and
    // IgnoreAspectRatio causes no distortion.
    const QSizeF logical(PageLayoutWidth, PageLayoutWidth * page.height() / page.width());
    bool first = true;
    for (QChart *chart : charts) {
        if (!first && !device.newPage())
            return false;
        first = false;
        QGraphicsScene *own = nullptr;
        QGraphicsScene *scene = chart->scene();
        const QSizeF before = chart->size();
        // A chart not yet in a scene is placed in a temporary one for rendering.
        if (!scene) {
            own = new QGraphicsScene;
            own->addItem(chart);
            scene = own;
        }
        chart->resize(logical);
        scene->render(&p, page, QRectF(chart->scenePos(), logical), Qt::IgnoreAspectRatio);
        // The chart's earlier size is restored, so a chart on screen keeps its layout after
        // printing.
        chart->resize(before);
        if (own) {
            // The chart is removed before the scene is deleted, because deleting a QGraphicsScene
            // also deletes its items, and the chart belongs to the caller.
            own->removeItem(chart);
            delete own;
        }
    }
    return p.end();
}
