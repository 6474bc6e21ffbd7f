/*
 * Builds the issued-card search dialog. The card type, the issue date range and a staff-only box
 * filter a ReportGrid through MakeCardRecordQuery, and the grid is queried again on every change.
 * The type combo holds the titles from GetDataTypeItems followed by a final "all types" entry.
 * m_filling suppresses the queries that filling or resetting the combo would otherwise start. A
 * double click accepts the dialog when enSelectCardNumber is set, and Rom() reads the Rom column
 * of the current row.
 */
#include "reports/ui/MC_R_Unit.h"

#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "reports/ReportQueries.h"
#include "reports/ui/GridExport.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/ReportGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TMC_R_From)

namespace {
// The type list shows at most this many entries before it scrolls.
constexpr int TypeListRows = 15;
// Widths of the status bar's panels.
constexpr int PanelWidths[] = {200, 200, 50};
}  // namespace

TMC_R_From::TMC_R_From(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MC_R_From"));
    setWindowTitle(QStringLiteral("发卡查询"));
    auto *root = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    CardType_CB = named(new QComboBox(this), "CardType_CB");
    CardType_CB->setMaxVisibleItems(TypeListRows);
    CardType_CB->setMinimumContentsLength(14);
    DateStart_Dtp = named(new QDateEdit(Clock::now().date(), this), "DateStart_Dtp");
    DateEnd_Dtp = named(new QDateEdit(Clock::now().date(), this), "DateEnd_Dtp");
    for (QDateEdit *d : {DateStart_Dtp, DateEnd_Dtp}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));  // the same in every language
    }
    CheckBox_Staff = named(new QCheckBox(QStringLiteral("只显示员工卡"), this), "CheckBox_Staff", 1004);
    filter->addWidget(taggedLabel("Label1", 1001, QStringLiteral("卡类型："), this));
    filter->addWidget(CardType_CB);
    filter->addWidget(taggedLabel("Label2", 1002, QStringLiteral("发卡日期从："), this));
    filter->addWidget(DateStart_Dtp);
    filter->addWidget(taggedLabel("Label3", 1003, QStringLiteral("至"), this));
    filter->addWidget(DateEnd_Dtp);
    filter->addWidget(CheckBox_Staff);
    filter->addStretch();
    root->addLayout(filter);

    DBGrid1 = named(new ReportGrid(this), "DBGrid1", 1008);
    // Headed by the language file before the first query.
    DBGrid1->setColumns(
        MakeCardRecordQuery(dm().dialect(), {Clock::now().date(), Clock::now().date(), {}, false}).query.columns);
    root->addWidget(DBGrid1, 1);

    auto *buttons = new QHBoxLayout;
    Button1 = named(new QPushButton(QStringLiteral("打印(&P)"), this), "Button1", 1005);
    BtnExportToExcel = named(new QPushButton(QStringLiteral("导出至EXCEL文件(&E)"), this), "BtnExportToExcel", 1006);
    BitBtn2 = named(new QPushButton(QStringLiteral("关闭(&X)"), this), "BitBtn2", 1007);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(BtnExportToExcel);
    buttons->addWidget(BitBtn2);
    root->addLayout(buttons);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Only the 50-wide last panel stretches. The first panel created becomes m_position.
    for (int w : PanelWidths) {
        auto *panel = new QLabel(StatusBar1);
        panel->setMinimumWidth(w);
        StatusBar1->addWidget(panel, w == PanelWidths[2] ? 1 : 0);
        if (!m_position)
            m_position = panel;
    }
    root->addWidget(StatusBar1);
    FollowGridPosition(DBGrid1, m_position);

    // Every filter change runs the query straight away; there is no separate search button.
    connect(CardType_CB, &QComboBox::currentIndexChanged, this, &TMC_R_From::Check_BtClick);
    connect(DateStart_Dtp, &QDateEdit::dateChanged, this, &TMC_R_From::Check_BtClick);
    connect(DateEnd_Dtp, &QDateEdit::dateChanged, this, &TMC_R_From::Check_BtClick);
    // clicked fires only on user clicks, not when the box is checked from code.
    connect(CheckBox_Staff, &QCheckBox::clicked, this, &TMC_R_From::CheckBox_StaffClick);
    connect(Button1, &QPushButton::clicked, this, &TMC_R_From::Button1Click);
    connect(BtnExportToExcel, &QPushButton::clicked, this, &TMC_R_From::BtnExportToExcelClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TMC_R_From::DBGrid1DblClick);

    TranslateForm(this);
    resize(1000, 560);
    // The combo is filled before the first query, so "all types" is already selected.
    if (dm().Connected()) {
        GetDataTypeItems();
        MakeCardRecordList();
    }
}

void TMC_R_From::GetDataTypeItems()
{
    QString error;
    // The titles are used even when an error was reported.
    const QStringList titles = ::GetDataTypeItems(dm().conn(), &error);
    if (!error.isEmpty())
        Prompt::instance().error(Language().GetValue(MsgCaption),
                                 Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
    // clear, addItems and setCurrentIndex each emit currentIndexChanged. m_filling makes
    // Check_BtClick ignore these, and the last entry ends up selected.
    m_filling = true;
    CardType_CB->clear();
    CardType_CB->addItems(titles);
    CardType_CB->addItem(Language().GetValue(MsgAllCardTypes));
    CardType_CB->setCurrentIndex(CardType_CB->count() - 1);
    m_filling = false;
}

void TMC_R_From::MakeCardRecordList()
{
    TIssuedCardFilter f;
    f.from = DateStart_Dtp->date();
    f.to = DateEnd_Dtp->date();
    // The last entry stands for every type.
    if (CardType_CB->currentIndex() >= 0 && CardType_CB->currentIndex() < CardType_CB->count() - 1)
        f.typeTitle = CardType_CB->currentText();
    f.staffOnly = CheckBox_Staff->isChecked();
    const BuiltQuery b = MakeCardRecordQuery(dm().dialect(), f);
    if (!b.ok()) {
        Prompt::instance().warn(windowTitle(), Language().GetValue(b.refusal));
        return;
    }
    DBGrid1->setReportQuery(dm().conn(), b.query);
}

void TMC_R_From::Check_BtClick()
{
    if (!m_filling && dm().Connected())
        MakeCardRecordList();
}

void TMC_R_From::CheckBox_StaffClick()
{
    // Ticking or unticking resets the type to "all" without a query of its own. The combo stays
    // disabled while staff-only is on, and one query follows.
    m_filling = true;
    CardType_CB->setCurrentIndex(CardType_CB->count() - 1);
    m_filling = false;
    CardType_CB->setEnabled(!CheckBox_Staff->isChecked());
    MakeCardRecordList();
}

void TMC_R_From::Button1Click()
{
    // ConfirmLongPrint decides from the row count; false prints nothing.
    if (!ConfirmLongPrint(DBGrid1->count()))
        return;
    ReportTable rows;
    QString error;
    // Prints from a copy of the grid's rows; if the copy fails, the query error is shown.
    if (!DBGrid1->snapshot(&rows, &error)) {
        Prompt::instance().error(windowTitle(), Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
        return;
    }
    TPrint report;
    report.setPrintType(ptMakeCard);
    report.setRecordset(rows);
    report.setHotelName(LockSystemInfo.HotelName);
    report.Print(this);
}

void TMC_R_From::BtnExportToExcelClick()
{
    SaveGridAsExcel(this, DBGrid1, DBGrid1->database(), DBGrid1->reportQuery());
}

void TMC_R_From::DBGrid1DblClick()
{
    // A double click closes the dialog only in selection mode and only while a row is current.
    if (enSelectCardNumber && DBGrid1->currentRow() >= 0)
        accept();
}

QString TMC_R_From::Rom() const
{
    const int row = DBGrid1->currentRow();
    // With no current row the result is an empty string.
    return row < 0 ? QString() : DBGrid1->value(row, QStringLiteral("Rom")).toString();
}
