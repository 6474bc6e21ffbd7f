/*
 * Builds the statistics dialog with three tabs: the current occupancy chart, a period query with
 * its chart, a room-type grid and a detail grid, and a ranking of guests with a grid of each
 * guest's cards. The constructor wires buttons and grid row changes to the slots. QueryPeriod
 * stores the period in m_first and m_last, which the detail grid reuses whenever a room-type row
 * becomes current. QueryHolderRanking stores the searched name, which RankingReport reuses to read
 * the matching cards. Both chart print buttons go through PrintChart, which hands both charts to
 * PaintCharts in a single printer job.
 */
#include "reports/ui/Stat_Unit.h"

#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/ReportGrid.h"
#include "reports/ui/StatCharts.h"

#include <QApplication>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_stat)

namespace {
constexpr int PeriodDetailTag = 1010;
// Headings of the period's room types, the ranking and a guest's cards.
constexpr int PeriodTypesTag = 1016;
constexpr int RankingTag = 1017;
constexpr int RankingCardsTag = 1018;

// Creates a named, tagged page owned by the tab widget and adds it as a tab; the caller then gives
// the returned page its layout.
QWidget *page(QTabWidget *tabs, const char *name, int tag, const QString &text)
{
    auto *w = named(new QWidget(tabs), name, tag);
    tabs->addTab(w, text);
    return w;
}

// The minimum size keeps a chart readable when the dialog is narrowed, since each chart shares its
// row with a grid or a button.
QChartView *chartView(QWidget *parent, const char *name)
{
    auto *v = named(new QChartView(parent), name);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(360, 280);
    return v;
}
}  // namespace

Tfrm_stat::Tfrm_stat(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_stat"));
    setWindowTitle(QStringLiteral("统计中心"));
    auto *root = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    root->addWidget(PageControl1, 1);

    // Occupancy now.
    QWidget *p1 = page(PageControl1, "TabSheet1", 1001, QStringLiteral("当前客房入住率"));
    auto *l1 = new QVBoxLayout(p1);
    DBChart1 = chartView(p1, "DBChart1");
    BitBtn9 = named(new QPushButton(QStringLiteral("打印"), p1), "BitBtn9", 1004);
    l1->addWidget(DBChart1, 1);
    l1->addWidget(BitBtn9, 0, Qt::AlignRight);

    // A period.
    QWidget *p2 = page(PageControl1, "TabSheet2", 1002, QStringLiteral("客房入住率查询"));
    auto *l2 = new QVBoxLayout(p2);
    auto *filter = new QHBoxLayout;
    // Both dates start at the clock's today, so a query made at once covers a single day.
    dtpBegDateTime = named(new QDateEdit(Clock::now().date(), p2), "dtpBegDateTime");
    dtpEndDateTime = named(new QDateEdit(Clock::now().date(), p2), "dtpEndDateTime");
    for (QDateEdit *d : {dtpBegDateTime, dtpEndDateTime}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(d->sizeHint().width() + d->fontMetrics().averageCharWidth() * 2);
    }
    RadioGroup1 = named(new TRadioGroup(QStringLiteral("状态"),
                                        {QStringLiteral("全部"), QStringLiteral("在住"), QStringLiteral("离店")}, p2),
                        "RadioGroup1", 1007);
    RadioGroup1->setColumns(3);
    // Starting on item 0 gives the first query a valid status; BitBtn3Click still clamps a
    // negative index to 0.
    RadioGroup1->setItemIndex(0);
    BitBtn3 = named(new QPushButton(QStringLiteral("查询"), p2), "BitBtn3", 1008);
    BitBtn2 = named(new QPushButton(QStringLiteral("打印图表"), p2), "BitBtn2", 1009);
    filter->addWidget(taggedLabel("Label1", 1005, QStringLiteral("开始日期"), p2));
    filter->addWidget(dtpBegDateTime);
    filter->addWidget(taggedLabel("Label2", 1006, QStringLiteral("至"), p2));
    filter->addWidget(dtpEndDateTime);
    filter->addWidget(RadioGroup1);
    filter->addWidget(BitBtn3);
    filter->addWidget(BitBtn2);
    filter->addStretch();
    l2->addLayout(filter);
    auto *middle = new QHBoxLayout;
    DBChart2 = chartView(p2, "DBChart2");
    DBGrid1 = named(new ReportGrid(p2), "DBGrid1", PeriodTypesTag);
    // The chart takes half the window's width.
    middle->addWidget(DBChart2, 1);
    middle->addWidget(DBGrid1, 1);
    l2->addLayout(middle, 3);
    DBGrid2 = named(new ReportGrid(p2), "DBGrid2", PeriodDetailTag);
    l2->addWidget(DBGrid2, 2);

    // Regular guests.
    QWidget *p3 = page(PageControl1, "TabSheet3", 1003, QStringLiteral("常住客人排行榜"));
    auto *l3 = new QVBoxLayout(p3);
    auto *search = new QHBoxLayout;
    ectHolder = named(new QLineEdit(p3), "ectHolder");
    BitBtn4 = named(new QPushButton(QStringLiteral("查询"), p3), "BitBtn4", 1012);
    BitBtn5 = named(new QPushButton(QStringLiteral("刷新"), p3), "BitBtn5", 1013);
    BitBtn6 = named(new QPushButton(QStringLiteral("打印"), p3), "BitBtn6", 1014);
    search->addWidget(taggedLabel("Label3", 1011, QStringLiteral("宾客姓名："), p3));
    search->addWidget(ectHolder);
    search->addWidget(BitBtn4);
    search->addWidget(BitBtn5);
    search->addWidget(BitBtn6);
    search->addStretch();
    l3->addLayout(search);
    auto *lists = new QHBoxLayout;
    DBGrid3 = named(new ReportGrid(p3), "DBGrid3", RankingTag);
    DBGrid4 = named(new ReportGrid(p3), "DBGrid4", RankingCardsTag);
    lists->addWidget(DBGrid3, 1);
    lists->addWidget(DBGrid4, 2);
    l3->addLayout(lists, 1);

    BitBtn1 = named(new QPushButton(QStringLiteral("关闭"), this), "BitBtn1", 1015);
    root->addWidget(BitBtn1, 0, Qt::AlignRight);

    // Both print buttons share one slot, which prints both charts whichever tab is showing.
    connect(BitBtn9, &QPushButton::clicked, this, &Tfrm_stat::PrintChart);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_stat::PrintChart);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_stat::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_stat::BitBtn4Click);
    // Pressing Return in the name field runs the same search as the query button.
    connect(ectHolder, &QLineEdit::returnPressed, this, &Tfrm_stat::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_stat::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &Tfrm_stat::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // Row changes in the room-type and ranking grids load their detail grids.
    connect(DBGrid1, &ReportGrid::currentRowChanged, this, &Tfrm_stat::DataSource1DataChange);
    connect(DBGrid3, &ReportGrid::currentRowChanged, this, &Tfrm_stat::DataSource3DataChange);

    // The grids' columns exist before the translation heads them.
    const QDate today = Clock::now().date();
    // These queries are built only for their column lists, using today's dates, status All, type 0
    // and empty names; they must exist before TranslateForm so the translation can head the
    // columns.
    DBGrid1->setColumns(PeriodQuery(dm().dialect(), PeriodStatus::All, today, today).columns);
    DBGrid2->setColumns(PeriodDetailQuery(dm().dialect(), PeriodStatus::All, 0, today, today).columns);
    DBGrid3->setColumns(HolderRankingQuery(QString()).columns);
    DBGrid4->setColumns(HolderDetailQuery(QString()).columns);
    TranslateForm(this);
    PageControl1->setCurrentIndex(0);
    resize(1000, 680);
    // Without a connection the tabs stay empty and no error is shown.
    if (dm().Connected()) {
        ShowOccupancy();
        QueryHolderRanking(QString());
    }
}

Tfrm_stat::~Tfrm_stat() = default;

// On a failed read the error prompt shows the report message with the database error, and the
// chart keeps its earlier contents. On success the view takes the released chart.
void Tfrm_stat::ShowOccupancy()
{
    ReportTable t;
    QString error;
    if (!ReadReportTable(dm().conn(), OccupancyQuery(), &t, &error)) {
        Prompt::instance().error(windowTitle(), Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
        return;
    }
    DBChart1->setChart(OccupancyChart(t, LockSystemInfo.HotelName, Clock::now()).release());
}

void Tfrm_stat::QueryPeriod(PeriodStatus status, const QDate &first, const QDate &last)
{
    // Reversed dates only warn: the stored period, the grids and the chart keep their earlier
    // contents.
    if (last < first) {
        Prompt::instance().warn(windowTitle(), Language().GetValue(MsgReportReversedDates));
        return;
    }
    // The period is stored before the grid query runs, so it is kept even when that query fails.
    m_first = first;
    m_last = last;
    const ReportQuery q = PeriodQuery(dm().dialect(), status, first, last);
    // When the grid query fails, the chart keeps showing the previous period.
    if (!DBGrid1->setReportQuery(dm().conn(), q))
        return;
    ReportTable t;
    QString error;
    // The chart is drawn from a snapshot of the grid's rows, so chart and grid show the same data;
    // if the snapshot fails, the old chart stays.
    if (DBGrid1->snapshot(&t, &error))
        DBChart2->setChart(PeriodChart(t, LockSystemInfo.HotelName, first, last, Clock::now()).release());
}

void Tfrm_stat::BitBtn3Click()
{
    // The radio index is cast straight to PeriodStatus; qMax turns an index of -1, meaning nothing
    // chosen, into 0.
    QueryPeriod(PeriodStatus(qMax(0, RadioGroup1->itemIndex())), dtpBegDateTime->date(), dtpEndDateTime->date());
}

void Tfrm_stat::DataSource1DataChange(int row)
{
    // Nothing happens without a current row or before the first successful date check in
    // QueryPeriod.
    if (row < 0 || !m_first.isValid())
        return;
    // The detail follows the status chosen at the moment the row becomes current.
    const int type = DBGrid1->value(row, QStringLiteral("ID")).toInt();
    DBGrid2->setReportQuery(
        dm().conn(),
        PeriodDetailQuery(dm().dialect(), PeriodStatus(qMax(0, RadioGroup1->itemIndex())), type, m_first, m_last));
}

void Tfrm_stat::QueryHolderRanking(const QString &name)
{
    // An empty name, as BitBtn5Click passes, is remembered too, so RankingReport reads the cards
    // for the same search the grid shows.
    m_rankingName = name;
    DBGrid3->setReportQuery(dm().conn(), HolderRankingQuery(name));
}

void Tfrm_stat::DataSource3DataChange(int row)
{
    if (row < 0)
        return;
    // The detail is keyed by the holder column of the current ranking row.
    DBGrid4->setReportQuery(dm().conn(), HolderDetailQuery(DBGrid3->value(row, QStringLiteral("holder")).toString()));
}

void Tfrm_stat::BitBtn4Click()
{
    QueryHolderRanking(ectHolder->text());
}

void Tfrm_stat::BitBtn5Click()
{
    QueryHolderRanking(QString());
}

// An empty ranking gives false without a prompt. The master rows come from the grid as shown,
// while the cards are read again from the database for the remembered name. If either read fails,
// an error is shown and false is returned.
bool Tfrm_stat::RankingReport(TPrint *out) const
{
    if (DBGrid3->count() == 0)
        return false;
    ReportTable master, sub;
    QString error;
    if (!DBGrid3->snapshot(&master, &error) ||
        !ReadReportTable(dm().conn(), HolderRankingCardsQuery(m_rankingName), &sub, &error)) {
        Prompt::instance().error(windowTitle(), Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
        return false;
    }
    out->setPrintType(ptHolderTop);
    out->setMasterRecordset(master);
    out->setSubRecordset(sub);
    // Master and sub rows are linked on the holder field.
    out->setMasterFields(QStringLiteral("holder"));
    out->setIndexFieldNames(QStringLiteral("holder"));
    out->setHotelName(LockSystemInfo.HotelName);
    return true;
}

void Tfrm_stat::BitBtn6Click()
{
    TPrint report;
    if (RankingReport(&report))
        report.Print(this);
}

void Tfrm_stat::PrintChart()
{
    // Landscape is set before the dialog, so the dialog opens with it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor when PrintChart returns, whether or not painting succeeded.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    QList<QChart *> charts{DBChart1->chart(), DBChart2->chart()};
    if (!PaintCharts(printer, charts))
        Prompt::instance().error(windowTitle(), Language().GetValue(MsgReportPrintFailed));
}
