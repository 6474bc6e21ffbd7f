#pragma once

#include "reports/Statistics.h"

#include <QDialog>

class QChartView;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class ReportGrid;
class StatChart;
class TRadioGroup;

// The statistics centre: occupancy now, guest cards per room type in a
// period, and the ranking of regular guests.
class Tfrm_stat : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_stat(QWidget *parent = nullptr);
    ~Tfrm_stat() override;

    QTabWidget *PageControl1 = nullptr;
    QChartView *DBChart1 = nullptr;
    QChartView *DBChart2 = nullptr;
    QPushButton *BitBtn9 = nullptr;
    QDateEdit *dtpBegDateTime = nullptr;
    QDateEdit *dtpEndDateTime = nullptr;
    TRadioGroup *RadioGroup1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    ReportGrid *DBGrid1 = nullptr;
    ReportGrid *DBGrid2 = nullptr;
    ReportGrid *DBGrid3 = nullptr;
    ReportGrid *DBGrid4 = nullptr;
    QLineEdit *ectHolder = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    // The ranking report as the print button hands it over (for tests and
    // the PDF of lockdeskctl the same way).
    bool RankingReport(class TPrint *out) const;

public slots:
    void ShowOccupancy();
    void QueryPeriod(PeriodStatus status, const QDate &first, const QDate &last);
    void QueryHolderRanking(const QString &name);
    void PrintChart();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

private:
    void DataSource1DataChange(int row);
    void DataSource3DataChange(int row);
    QString m_rankingName;
    QDate m_first, m_last;
};
