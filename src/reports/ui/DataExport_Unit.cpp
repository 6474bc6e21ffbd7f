/*
 * Shows two ready-made lists, the rooms and the guests whose cards are in force, in two grids of
 * which only one is visible at a time, chosen by the radio group. m_exportGrid always points at
 * the visible grid and is what the export button writes. Both grids get their headings before any
 * query and are filled at opening when connected. Switching lists queries the chosen grid again.
 */
#include "reports/ui/DataExport_Unit.h"

#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"
#include "reports/ReportQueries.h"
#include "reports/ui/GridExport.h"
#include "reports/ui/ReportGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TDataExport_Form)

TDataExport_Form::TDataExport_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DataExport_Form"));
    setWindowTitle(QStringLiteral("数据导出"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    RadioGroup1 = named(
        new TRadioGroup(QStringLiteral("导出选项"), {QStringLiteral("房间资料"), QStringLiteral("客人资料")}, this),
        "RadioGroup1", 1001);
    RadioGroup1->setColumns(2);
    RadioGroup1->setItemIndex(0);
    BtnExportToExcel = named(new QPushButton(QStringLiteral("导出至EXCEL文件(&E)"), this), "BtnExportToExcel", 1002);
    top->addWidget(RadioGroup1);
    top->addStretch();
    top->addWidget(BtnExportToExcel, 0, Qt::AlignBottom);
    root->addLayout(top);
    // The grids are headed by the language file, before their first query.
    DBGrid1 = named(new ReportGrid(this), "DBGrid1", 1003);
    DBGrid2 = named(new ReportGrid(this), "DBGrid2", 1004);
    DBGrid1->setColumns(RoomListQuery().columns);
    DBGrid2->setColumns(InForceGuestQuery().columns);
    root->addWidget(DBGrid1, 1);
    root->addWidget(DBGrid2, 1);
    StatusPanel = named(new QLabel(this), "StatusPanel");
    btnClose = named(new QPushButton(QStringLiteral("关闭"), this), "btnClose", 1005);
    // Keeps the close button from becoming the dialog's default button when Enter is pressed.
    btnClose->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(StatusPanel, 1);
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FollowGridPosition(DBGrid1, StatusPanel);
    // Both grids report to the same status label, so the hidden grid can also write to it.
    FollowGridPosition(DBGrid2, StatusPanel);
    connect(RadioGroup1, &TRadioGroup::itemIndexChanged, this, &TDataExport_Form::RadioGroup1Click);
    connect(BtnExportToExcel, &QPushButton::clicked, this, &TDataExport_Form::BtnExportToExcelClick);

    TranslateForm(this);
    resize(900, 520);
    // The guest grid starts hidden to match item 0, the room list.
    DBGrid2->hide();
    m_exportGrid = DBGrid1;
    if (dm().Connected()) {
        DBGrid1->setReportQuery(dm().conn(), RoomListQuery());
        DBGrid2->setReportQuery(dm().conn(), InForceGuestQuery());
        // Shows the room grid's position at once, without waiting for it to move.
        StatusPanel->setText(DBGrid1->positionText());
    }
}

void TDataExport_Form::RadioGroup1Click()
{
    // Only item 1 selects the guests; any other index, -1 included, shows the rooms.
    const bool guests = RadioGroup1->itemIndex() == 1;
    m_exportGrid = guests ? DBGrid2 : DBGrid1;
    DBGrid1->setVisible(!guests);
    DBGrid2->setVisible(guests);
    // The chosen list is queried again on each switch, so it reflects the current data.
    if (dm().Connected())
        m_exportGrid->setReportQuery(dm().conn(), guests ? InForceGuestQuery() : RoomListQuery());
    StatusPanel->setText(m_exportGrid->positionText());
}

void TDataExport_Form::BtnExportToExcelClick()
{
    // Exports whichever grid is currently visible, using its own database and query.
    SaveGridAsExcel(this, m_exportGrid, m_exportGrid->database(), m_exportGrid->reportQuery());
}
