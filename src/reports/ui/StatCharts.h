#pragma once

#include "reports/ReportTable.h"

#include <QChart>
#include <QDate>
#include <QDateTime>
#include <memory>

class QGraphicsSimpleTextItem;
class QPagedPaintDevice;

// A bar chart with a line at its foot (the print time).
class StatChart : public QChart
{
    Q_OBJECT
public:
    StatChart();
    void setFoot(const QString &text);
    QString foot() const;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;

private:
    QGraphicsSimpleTextItem *m_foot;
};

// The current occupancy per room type: the rooms and the occupied places
// (series titles 127 and 128), labelled by the types' short names.
std::unique_ptr<StatChart> OccupancyChart(const ReportTable &occupancy, const QString &hotelName,
                                          const QDateTime &printed);
// Guest cards per room type in a period.
std::unique_ptr<StatChart> PeriodChart(const ReportTable &period, const QString &hotelName, const QDate &first,
                                       const QDate &last, const QDateTime &printed);

// Paints each chart on a landscape page of its own, stretched over the page;
// false when the device could not be painted on. The charts are laid out
// anew for the page and given back as they were.
bool PaintCharts(QPagedPaintDevice &device, const QList<QChart *> &charts);
