/*
 * Builds the guest search dialog in code, shows the results in a ReportGrid, and offers printing
 * and Excel export. FindGuestInData collects every filter widget into a TGuestSearchFilter and
 * asks GuestInRecordQuery for the query. A refusal is shown as a warning and the grid keeps its
 * previous rows. The two optional date ranges start disabled and are switched by their check
 * boxes. The check-out box itself is enabled only for the guest states that CheckOutRangeEnabled
 * accepts. Printing uses a snapshot of the grid's rows, while export runs the grid's query again.
 */
#include "reports/ui/CheckGuestInRecord_Unit.h"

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
#include "reports/ReportQueries.h"
#include "reports/ui/GridExport.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/ReportGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TCheckGuestInRecord_Form)

namespace {
// Maximum lengths of the guest name and room number fields.
constexpr int NameLength = 20;
constexpr int RoomLength = 10;
}  // namespace

TCheckGuestInRecord_Form::TCheckGuestInRecord_Form(QWidget *parent, TRoomPicker pickRoom)
    : QDialog(parent)
    , m_pickRoom(std::move(pickRoom))
{
    setObjectName(QStringLiteral("CheckGuestInRecord_Form"));
    setWindowTitle(QStringLiteral("客人查询"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;

    E_GuestName = named(new QLineEdit(this), "E_GuestName");
    E_GuestName->setMaxLength(NameLength);
    E_RoomNo = named(new QLineEdit(this), "E_RoomNo");
    E_RoomNo->setMaxLength(RoomLength);
    // Only digits can be typed; the pattern also accepts an empty field, which is then passed on
    // as an empty room filter.
    E_RoomNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E_RoomNo));
    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("..."));
    // Without a picker the button stays disabled, which matches the early return in
    // SpeedButton1Click.
    SpeedButton1->setEnabled(bool(m_pickRoom));
    auto date = [this](const char *name) {
        auto *d = named(new QDateEdit(Clock::now().date(), this), name);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Gives each date box two average characters of width beyond its size hint.
        d->setMinimumWidth(d->sizeHint().width() + d->fontMetrics().averageCharWidth() * 2);
        return d;
    };
    Start_Date_GI = date("Start_Date_GI");
    End_Date_GI = date("End_Date_GI");
    CheckBox2 = named(new QCheckBox(QStringLiteral("预离日期从"), this), "CheckBox2", 1005);
    Input_Start_Date_GL = date("Input_Start_Date_GL");
    Input_End_Date_GL = date("Input_End_Date_GL");
    CheckBox3 = named(new QCheckBox(QStringLiteral("退房日期从"), this), "CheckBox3", 1007);
    Start_Date_GL = date("Start_Date_GL");
    End_Date_GL = date("End_Date_GL");
    // Both check-out ranges and the actual check-out box start disabled. Their handlers are
    // connected only after setItemIndex(0), so the initial selection does not enable any of them.
    for (QWidget *w : {static_cast<QWidget *>(Input_Start_Date_GL), static_cast<QWidget *>(Input_End_Date_GL),
                       static_cast<QWidget *>(Start_Date_GL), static_cast<QWidget *>(End_Date_GL),
                       static_cast<QWidget *>(CheckBox3)})
        w->setEnabled(false);

    auto *room = new QHBoxLayout;
    room->addWidget(E_RoomNo);
    room->addWidget(SpeedButton1);
    grid->addWidget(taggedLabel("Label1", 1001, QStringLiteral("客人姓名："), this), 0, 0);
    grid->addWidget(E_GuestName, 0, 1);
    grid->addWidget(taggedLabel("Label2", 1002, QStringLiteral("房号："), this), 0, 2);
    grid->addLayout(room, 0, 3);
    grid->addWidget(taggedLabel("Label3", 1003, QStringLiteral("入住日期从"), this), 1, 0);
    grid->addWidget(Start_Date_GI, 1, 1);
    grid->addWidget(taggedLabel("Label4", 1004, QStringLiteral("至"), this), 1, 2);
    grid->addWidget(End_Date_GI, 1, 3);
    grid->addWidget(CheckBox2, 2, 0);
    grid->addWidget(Input_Start_Date_GL, 2, 1);
    grid->addWidget(taggedLabel("Label5", 1006, QStringLiteral("至"), this), 2, 2);
    grid->addWidget(Input_End_Date_GL, 2, 3);
    grid->addWidget(CheckBox3, 3, 0);
    grid->addWidget(Start_Date_GL, 3, 1);
    grid->addWidget(taggedLabel("Label6", 1008, QStringLiteral("至"), this), 3, 2);
    grid->addWidget(End_Date_GL, 3, 3);
    RecordFilter_RG = named(
        new TRadioGroup(QStringLiteral("客人状态"),
                        {QStringLiteral("在住客人"), QStringLiteral("所有客人"), QStringLiteral("退房客人")}, this),
        "RecordFilter_RG", 1009);
    RecordFilter_RG->setColumns(3);
    RecordFilter_RG->setItemIndex(0);
    // The radio group spans rows 0–1 of column 4 and the buttons span rows 2–3; column 5 takes the
    // spare width.
    grid->addWidget(RecordFilter_RG, 0, 4, 2, 1);
    auto *actions = new QHBoxLayout;
    Find_Bt = named(new QPushButton(QStringLiteral("查询(&F)"), this), "Find_Bt", 1010);
    BtnExportToExcel = named(new QPushButton(QStringLiteral("导出至EXCEL文件(&E)"), this), "BtnExportToExcel", 1011);
    BitBtn1 = named(new QPushButton(QStringLiteral("打印(&P)"), this), "BitBtn1", 1012);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&X)"), this), "Close_Bt", 1013);
    actions->addWidget(Find_Bt);
    actions->addWidget(BtnExportToExcel);
    actions->addWidget(BitBtn1);
    actions->addWidget(Close_Bt);
    grid->addLayout(actions, 2, 4, 2, 1);
    grid->setColumnStretch(5, 1);
    root->addLayout(grid);

    GuestInRecord_DBGrid = named(new ReportGrid(this), "GuestInRecord_DBGrid", 1014);
    // Headed by the language file before the first query.
    {
        // Only the columns of the query built from this filter are used; the query itself is never
        // run.
        TGuestSearchFilter all;
        all.inFrom = all.inTo = Clock::now().date();
        GuestInRecord_DBGrid->setColumns(GuestInRecordQuery(dm().dialect(), all).query.columns);
    }
    root->addWidget(GuestInRecord_DBGrid, 1);
    StatusPanel = named(new QLabel(this), "StatusPanel");
    root->addWidget(StatusPanel);
    FollowGridPosition(GuestInRecord_DBGrid, StatusPanel);

    connect(Find_Bt, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::Find_BtClick);
    connect(CheckBox2, &QCheckBox::toggled, this, &TCheckGuestInRecord_Form::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TCheckGuestInRecord_Form::CheckBox3Click);
    connect(RecordFilter_RG, &TRadioGroup::itemIndexChanged, this, &TCheckGuestInRecord_Form::RecordFilter_RGClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCheckGuestInRecord_Form::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::BitBtn1Click);
    connect(BtnExportToExcel, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::BtnExportToExcelClick);
    // Closing accepts the dialog.
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::accept);

    // Runs once every widget has been created and named.
    TranslateForm(this);
    resize(1000, 600);
    // When not connected, the grid shows only its headings until Find is pressed.
    if (dm().Connected())
        FindGuestInData();
}

// Reads the current widget values into a filter, including the date ranges that are switched off
// along with their ticked flags, and hands the built query to the grid.
void TCheckGuestInRecord_Form::FindGuestInData()
{
    TGuestSearchFilter f;
    f.name = E_GuestName->text();
    f.room = E_RoomNo->text();
    f.inFrom = Start_Date_GI->date();
    f.inTo = End_Date_GI->date();
    f.dueTicked = CheckBox2->isChecked();
    f.dueFrom = Input_Start_Date_GL->date();
    f.dueTo = Input_End_Date_GL->date();
    f.outTicked = CheckBox3->isChecked();
    f.outFrom = Start_Date_GL->date();
    f.outTo = End_Date_GL->date();
    // itemIndex can be -1 when nothing is selected; qMax maps that to index 0, the first state.
    f.state = GuestState(qMax(0, RecordFilter_RG->itemIndex()));
    const BuiltQuery b = GuestInRecordQuery(dm().dialect(), f);
    // The refusal is a language key. A refused filter leaves the previous rows in the grid.
    if (!b.ok()) {
        Prompt::instance().warn(windowTitle(), Language().GetValue(b.refusal));
        return;
    }
    GuestInRecord_DBGrid->setReportQuery(dm().conn(), b.query);
}

// The expected check-out dates follow their box, with no dependence on the guest state.
void TCheckGuestInRecord_Form::CheckBox2Click()
{
    Input_Start_Date_GL->setEnabled(CheckBox2->isChecked());
    Input_End_Date_GL->setEnabled(CheckBox2->isChecked());
}

void TCheckGuestInRecord_Form::CheckBox3Click()
{
    // The box must also be enabled, so a box left ticked while the state rules out a check-out
    // range keeps its dates disabled.
    const bool on = CheckBox3->isChecked() && CheckBox3->isEnabled();
    Start_Date_GL->setEnabled(on);
    End_Date_GL->setEnabled(on);
}

void TCheckGuestInRecord_Form::RecordFilter_RGClick()
{
    // Re-evaluates whether a check-out range applies to the newly chosen state.
    CheckBox3->setEnabled(CheckOutRangeEnabled(GuestState(qMax(0, RecordFilter_RG->itemIndex()))));
    // Updates the date fields, because the box's enabled state may have just changed.
    CheckBox3Click();
}

void TCheckGuestInRecord_Form::SpeedButton1Click()
{
    if (!m_pickRoom)
        return;
    // A result of 0 or less means nothing was picked and leaves the field unchanged.
    const int room = m_pickRoom(this);
    if (room > 0)
        E_RoomNo->setText(QString::number(room));
}

void TCheckGuestInRecord_Form::BitBtn1Click()
{
    // ConfirmLongPrint decides from the grid's row count; false prints nothing.
    if (!ConfirmLongPrint(GuestInRecord_DBGrid->count()))
        return;
    ReportTable rows;
    QString error;
    // Prints from a copy of the grid's rows; if the copy fails, the query error is shown instead.
    if (!GuestInRecord_DBGrid->snapshot(&rows, &error)) {
        Prompt::instance().error(windowTitle(), Language().GetValue(MsgReportQueryFailed) + QLatin1Char('\n') + error);
        return;
    }
    TPrint report;
    report.setPrintType(ptGuestInRecord);
    report.setRecordset(rows);
    report.setHotelName(LockSystemInfo.HotelName);
    report.Print(this);
}

void TCheckGuestInRecord_Form::BtnExportToExcelClick()
{
    // Runs the grid's current query again against the grid's database, instead of copying the rows
    // on screen.
    SaveGridAsExcel(this, GuestInRecord_DBGrid, GuestInRecord_DBGrid->database(), GuestInRecord_DBGrid->reportQuery());
}
