/*
 * Runs the team check-in dialog. Its room grid is filtered by type, building, floor and state, and
 * it has stay-period, team and option fields. Query_BtClick fills m_lines from TeamRoomLines and
 * redraws the grid row for row. markedRooms turns the selection back into room numbers, and
 * MakeCard_BtClick passes them, with the period and options, to MakeTeamCards before requerying.
 * The days box and the end date are kept in step with each other. Signal blockers stop the two
 * updates from triggering each other or redrawing the grid twice.
 */
#include "cards/ui/TeamQuickIn_Unit.h"

#include "cards/GroupMessagePositions.h"
#include "cards/ui/CardFormFields.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

// The registered factory passes load false, so the combo boxes stay empty and no query runs until
// Query_Bt is pressed.
LOCKDESK_REGISTER_FORM_WITH(TTeamQuickIn_Form, []() -> QWidget * { return new TTeamQuickIn_Form(nullptr, false); })

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
const QColor OccupiedColor(Qt::red);
// The validator's upper bound for the days field.
constexpr int MaxDays = 3650;
}  // namespace

TTeamQuickIn_Form::TTeamQuickIn_Form(QWidget *parent, bool load)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TeamQuickIn_Form"));
    setWindowTitle(QStringLiteral("团队入住"));
    auto *root = new QVBoxLayout(this);

    auto *filter = new QHBoxLayout;
    RoomType_CB = named(new QComboBox(this), "RoomType_CB");
    Buiding_CB = named(new QComboBox(this), "Buiding_CB");
    Floor_CB = named(new QComboBox(this), "Floor_CB");
    RoomStatus_RadioGroup = named(new QComboBox(this), "RoomStatus_RadioGroup", 1004);
    RoomStatus_RadioGroup->addItems(
        {QStringLiteral("所有空房"), QStringLiteral("所有客房"), QStringLiteral("已入住客房")});
    Query_Bt = named(new QPushButton(QStringLiteral("查  询(&Q)"), this), "Query_Bt", 1005);
    filter->addWidget(taggedLabel("Label1", 1001, QStringLiteral("客房类型："), this));
    filter->addWidget(RoomType_CB);
    filter->addWidget(taggedLabel("Label2", 1002, QStringLiteral("楼栋："), this));
    filter->addWidget(Buiding_CB);
    filter->addWidget(taggedLabel("Label3", 1003, QStringLiteral("楼层："), this));
    filter->addWidget(Floor_CB);
    filter->addWidget(taggedLabel("Label4", 1017, QStringLiteral("客房状态："), this));
    filter->addWidget(RoomStatus_RadioGroup);
    filter->addWidget(Query_Bt);
    filter->addStretch();
    root->addLayout(filter);

    RoomInfo_DBGrid = named(new QTableWidget(this), "RoomInfo_DBGrid", 1006);
    RoomInfo_DBGrid->setColumnCount(10);
    RoomInfo_DBGrid->setHorizontalHeaderLabels({QStringLiteral("房号"), QStringLiteral("楼栋"), QStringLiteral("楼层"),
                                                QStringLiteral("区域"), QStringLiteral("房型"), QStringLiteral("人数"),
                                                QStringLiteral("房态"), QStringLiteral("宾客"),
                                                QStringLiteral("入住时间"), QStringLiteral("离店时间")});
    RoomInfo_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RoomInfo_DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RoomInfo_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RoomInfo_DBGrid->verticalHeader()->hide();
    RoomInfo_DBGrid->horizontalHeader()->setStretchLastSection(true);
    RoomInfo_DBGrid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: navy; color: white; }"));
    root->addWidget(RoomInfo_DBGrid, 1);
    StatusBar = named(new QLabel(this), "StatusBar");
    root->addWidget(StatusBar);

    auto *stay = new QGridLayout;
    const StayPeriodFields period = AddStayPeriodFields(this);
    StartDate_Dtp = period.startDate;
    StartTime_Dtp = period.startTime;
    EndDate_Dtp = period.endDate;
    EndTime_Dtp = period.endTime;
    Days_Edit = named(new QLineEdit(QStringLiteral("1"), this), "Days_Edit");
    // Intermediate text such as an empty field still passes the validator, which is why
    // daysChanged ignores values below 1.
    Days_Edit->setValidator(new QIntValidator(1, MaxDays, Days_Edit));
    Days_Edit->setMaximumWidth(60);
    GuestName_Edit = named(new QLineEdit(this), "GuestName_Edit");
    GuestName_Edit->setMaxLength(GroupHolderWidth);
    GuestCode_Edit = named(new QLineEdit(QStringLiteral("1"), this), "GuestCode_Edit");
    GuestCode_Edit->setMaxLength(GroupHolderWidth);
    EnOverride_CheckBox = named(new QCheckBox(QStringLiteral("应用挂失"), this), "EnOverride_CheckBox", 1007);
    en_CardType_CB = named(new QCheckBox(QStringLiteral("按客房类型制卡"), this), "en_CardType_CB", 1008);
    stay->addWidget(taggedLabel("Label5", 1009, QStringLiteral("入住时间："), this), 0, 0);
    stay->addLayout(period.startRow, 0, 1);
    stay->addWidget(taggedLabel("Label6", 1010, QStringLiteral("天数："), this), 0, 2);
    stay->addWidget(Days_Edit, 0, 3);
    stay->addWidget(taggedLabel("Label7", 1011, QStringLiteral("离店时间："), this), 1, 0);
    stay->addLayout(period.endRow, 1, 1);
    stay->addWidget(taggedLabel("Label8", 1012, QStringLiteral("团队名称："), this), 2, 0);
    stay->addWidget(GuestName_Edit, 2, 1);
    stay->addWidget(taggedLabel("Label9", 1013, QStringLiteral("证件号码："), this), 2, 2);
    stay->addWidget(GuestCode_Edit, 2, 3);
    stay->addWidget(EnOverride_CheckBox, 3, 1);
    stay->addWidget(en_CardType_CB, 3, 3);
    root->addLayout(stay);

    auto *buttons = new QHBoxLayout;
    MakeCard_Bt = named(new QPushButton(QStringLiteral("制卡(&M)"), this), "MakeCard_Bt", 1014);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1015);
    buttons->addStretch();
    buttons->addWidget(MakeCard_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);
    // QDialog buttons are auto-default by default; turning that off stops Enter in a text field
    // from querying, making cards or closing the dialog.
    for (QPushButton *b : {Query_Bt, MakeCard_Bt, Close_Bt})
        b->setAutoDefault(false);

    // The validity: now to tomorrow at the leave time; the start no earlier than yesterday.
    const TCheckInDefaults d = CheckInDefaults();
    // All of these are set before the connections below exist, so daysChanged and endChanged do
    // not fire during setup. The initial one-day span matches the "1" in Days_Edit.
    StartDate_Dtp->setMinimumDate(Clock::now().date().addDays(-1));
    StartDate_Dtp->setDate(d.CheckIn.date());
    StartTime_Dtp->setTime(d.CheckIn.time());
    EndDate_Dtp->setDate(d.CheckIn.date().addDays(1));
    EndTime_Dtp->setTime(d.CheckOut.time());

    connect(Query_Bt, &QPushButton::clicked, this, &TTeamQuickIn_Form::Query_BtClick);
    connect(RoomStatus_RadioGroup, &QComboBox::activated, this, &TTeamQuickIn_Form::Query_BtClick);
    connect(MakeCard_Bt, &QPushButton::clicked, this, &TTeamQuickIn_Form::MakeCard_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires only on user typing, not on the setText in endChanged, so the two handlers
    // cannot call each other in a loop.
    connect(Days_Edit, &QLineEdit::textEdited, this, &TTeamQuickIn_Form::daysChanged);
    connect(StartDate_Dtp, &QDateEdit::dateChanged, this, &TTeamQuickIn_Form::daysChanged);
    // Only an end-date change requeries; daysChanged blocks this signal when it moves the end date
    // itself.
    connect(EndDate_Dtp, &QDateEdit::dateChanged, this, &TTeamQuickIn_Form::endChanged);
    connect(RoomInfo_DBGrid, &QTableWidget::itemSelectionChanged, this, &TTeamQuickIn_Form::showCount);
    TranslateForm(this);
    resize(900, 620);
    // Without load or a connection the form stays empty, as the registry factory requires.
    if (!load || !dm().Connected())
        return;
    RoomType_CB->addItem(QString());
    RoomType_CB->addItems(TeamRoomTypes());
    Buiding_CB->addItem(QString());
    // Each building and floor entry carries its number as item data. The empty first entry has no
    // data, so currentData().toInt() gives 0 for "any".
    for (int b : TeamBuildings())
        Buiding_CB->addItem(QString::number(b), b);
    Floor_CB->addItem(QString());
    for (int f : TeamFloors())
        Floor_CB->addItem(QString::number(f), f);
    Query_BtClick();
}

void TTeamQuickIn_Form::Execute(QWidget *parent)
{
    // Built with load left at true, so the filter boxes are filled and a first query runs before
    // the modal loop.
    TTeamQuickIn_Form form(parent);
    form.exec();
}

void TTeamQuickIn_Form::daysChanged()
{
    // toInt returns 0 for text that is not a number, so such text and a value of 0 are both
    // ignored by the check below.
    const int days = Days_Edit->text().toInt();
    if (days < 1)
        return;
    // Blocking the end date keeps endChanged from rewriting the days box the user is typing in and
    // from requerying on each keystroke.
    const QSignalBlocker block(EndDate_Dtp);
    // For example, 3 days sets the end date three days after the start date; the end time is left
    // as it was.
    EndDate_Dtp->setDate(StartDate_Dtp->date().addDays(days));
}

void TTeamQuickIn_Form::endChanged()
{
    const qint64 days = StartDate_Dtp->date().daysTo(EndDate_Dtp->date());
    // An end date before the start date gives a negative difference, which is clamped to 0 days.
    Days_Edit->setText(QString::number(std::max<qint64>(days, 0)));
    Query_BtClick();
}

void TTeamQuickIn_Form::Query_BtClick()
{
    TeamRoomFilter f;
    f.RoomType = RoomType_CB->currentText();
    f.Building = Buiding_CB->currentData().toInt();
    f.Floor = Floor_CB->currentData().toInt();
    // While the box has no current entry its index is -1; clamping it to 0 means the first choice
    // is used instead.
    f.Choice = TeamRoomChoice(std::max(0, RoomStatus_RadioGroup->currentIndex()));
    QString error;
    if (!TeamRoomLines(f, &m_lines, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        // Unlike the room list, a failed query empties the grid instead of keeping the previous
        // rows.
        m_lines.clear();
    }
    const QStringList states = Language().GetRoomState();
    // Blocking the grid suppresses itemSelectionChanged during the rebuild; showCount runs once at
    // the end instead.
    const QSignalBlocker block(RoomInfo_DBGrid);
    RoomInfo_DBGrid->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const TeamRoomLine &l = m_lines.at(row);
        // The state text comes from the language's list by index; when the index is outside that
        // list, the row's own RoomState text is used.
        const QStringList cells{QString::number(l.Room),
                                QString::number(l.Building),
                                QString::number(l.Floor),
                                QString::number(l.District),
                                l.RoomType,
                                QString::number(l.GuestCount),
                                states.value(l.State, l.RoomState),
                                l.GuestName,
                                l.GuestInTime.toString(DateTimeFormat),
                                l.GuestLeaveTime.toString(DateTimeFormat)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Every cell of an occupied room is drawn red, so the whole row stands out.
            if (l.Occupied())
                item->setForeground(OccupiedColor);
            RoomInfo_DBGrid->setItem(row, c, item);
        }
    }
    RoomInfo_DBGrid->resizeColumnsToContents();
    showCount();
}

void TTeamQuickIn_Form::showCount()
{
    const int marked = int(RoomInfo_DBGrid->selectionModel()->selectedRows().size());
    // Shows marked rows over listed rows; for example, "3 / 40".
    StatusBar->setText(QStringLiteral("%1 / %2").arg(marked).arg(m_lines.size()));
}

QList<int> TTeamQuickIn_Form::markedRooms() const
{
    QList<int> rooms;
    QModelIndexList rows = RoomInfo_DBGrid->selectionModel()->selectedRows();
    // selectedRows comes in selection order; sorting by row gives the rooms in the order the grid
    // shows them.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    // With zero or one marked row the current row is used even if it is not selected. The result
    // is empty when there is no current row.
    if (rows.size() < 2) {
        const int row = RoomInfo_DBGrid->currentRow();
        if (row >= 0 && row < m_lines.size())
            rooms << m_lines.at(row).Room;
        return rooms;
    }
    for (const QModelIndex &i : rows)
        if (i.row() < m_lines.size())
            rooms << m_lines.at(i.row()).Room;
    return rooms;
}

void TTeamQuickIn_Form::MakeCard_BtClick()
{
    TeamCardRequest r;
    r.Rooms = markedRooms();
    r.CheckIn = ShownMinute(StartDate_Dtp, StartTime_Dtp);
    r.CheckOut = ShownMinute(EndDate_Dtp, EndTime_Dtp);
    r.TeamName = GuestName_Edit->text();
    r.DocumentNumber = GuestCode_Edit->text();
    r.Override = EnOverride_CheckBox->isChecked();
    r.ByRoomType = en_CardType_CB->isChecked();
    const TeamCardResult result = MakeTeamCards(r, this);
    // The requery shows the new room states and rewrites the status bar with the "marked / total"
    // count. The written-card count is then appended to that text.
    Query_BtClick();
    StatusBar->setText(
        StatusBar->text() + QStringLiteral("    ") +
        TxLanguage::FormatMessage(Language().GetValue(MsgTeamCardsWritten), QString::number(result.Written)));
}
