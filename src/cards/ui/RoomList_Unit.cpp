/*
 * Runs the room-status dialog, which has two modes. The constructor builds a filter row, a
 * read-only twelve-column grid and OK/Close buttons, then runs a first query if the database is
 * connected. Query_BtClick turns the filter widgets into a TRoomListFilter and fills m_lines
 * through RoomListLines. It then rebuilds the grid so that grid row r always shows m_lines[r].
 * pickedRooms and rowChosen rely on that row-to-line match. In pick mode the dialog returns the
 * selected rooms; otherwise a double-click opens the quick check-in dialog for that room and then
 * refreshes the grid.
 */
#include "cards/ui/RoomList_Unit.h"

#include "cards/ui/GuestQuickIn_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The registered factory always builds the browsing form (pickMode false), so the OK button stays
// hidden and a double-click opens check-in.
LOCKDESK_REGISTER_FORM_WITH(TRoomList_Form, []() -> QWidget * { return new TRoomList_Form(nullptr, false); })

namespace {
constexpr int GroundFloor = 127;
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The status box's entry as a choice. Nothing chosen (index -1, while the
// box is being refilled) or an entry the list does not know shows every
// room; the index is never cast to the enumeration unchecked.
TRoomListChoice choiceOfIndex(int index)
{
    switch (index) {
    case int(TRoomListChoice::Vacant):
        return TRoomListChoice::Vacant;
    case int(TRoomListChoice::Occupied):
        return TRoomListChoice::Occupied;
    default:
        return TRoomListChoice::All;
    }
}
}  // namespace

TRoomList_Form::TRoomList_Form(QWidget *parent, bool pickMode)
    : QDialog(parent)
    , m_pick(pickMode)
{
    setObjectName(QStringLiteral("RoomList_Form"));
    setWindowTitle(QStringLiteral("客房情况"));
    auto *root = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    RoomName_Edit = named(new QLineEdit(this), "RoomName_Edit");
    Building_CB = named(new QComboBox(this), "Building_CB");
    // The empty first entry lets the user choose no building; its empty text is passed on as
    // BuildingName.
    Building_CB->addItem(QString());
    Building_CB->addItems(LiftBuildingNames());
    Floor_Edit = named(new QLineEdit(this), "Floor_Edit");
    Floor_Edit->setMaximumWidth(60);
    RoomStatus_RadioGroup = named(new QComboBox(this), "RoomStatus_RadioGroup", 1004);
    RoomStatus_RadioGroup->addItems(
        {QStringLiteral("所有空房"), QStringLiteral("所有客房"), QStringLiteral("已住客房")});
    auto *query = named(new QPushButton(QStringLiteral("查询"), this), "Query_Bt", 1005);
    filter->addWidget(taggedLabel("Label1", 1001, QStringLiteral("房号："), this));
    filter->addWidget(RoomName_Edit);
    filter->addWidget(taggedLabel("Label2", 1002, QStringLiteral("楼栋："), this));
    filter->addWidget(Building_CB);
    filter->addWidget(taggedLabel("Label3", 1003, QStringLiteral("楼层："), this));
    filter->addWidget(Floor_Edit);
    filter->addWidget(RoomStatus_RadioGroup);
    filter->addWidget(query);
    root->addLayout(filter);

    Room_Grid = named(new QTableWidget(this), "Room_Grid", 1008);
    Room_Grid->setColumnCount(12);
    Room_Grid->setHorizontalHeaderLabels(
        {QStringLiteral("房号"), QStringLiteral("楼栋"), QStringLiteral("楼层"), QStringLiteral("区域"),
         QStringLiteral("房型"), QStringLiteral("人数"), QStringLiteral("状态"), QStringLiteral("宾客"),
         QStringLiteral("证件号码"), QStringLiteral("入住时间"), QStringLiteral("离店时间"), QStringLiteral("操作员")});
    Room_Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only pick mode allows several rows to be selected; browsing keeps to one row because a
    // double-click acts on a single room.
    Room_Grid->setSelectionMode(pickMode ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    Room_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Room_Grid->verticalHeader()->hide();
    root->addWidget(Room_Grid);

    auto *buttons = new QHBoxLayout;
    auto *ok = named(new QPushButton(QStringLiteral("确定(&Y)"), this), "Ok_Bt", 1006);
    auto *close = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1007);
    // OK is shown only in pick mode, where accepting lets the caller read pickedRooms.
    ok->setVisible(pickMode);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(query, &QPushButton::clicked, this, &TRoomList_Form::Query_BtClick);
    // activated fires only on a user's choice, not on programmatic index changes, so changing the
    // status reruns the query without a separate button press.
    connect(RoomStatus_RadioGroup, &QComboBox::activated, this, &TRoomList_Form::Query_BtClick);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Room_Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowChosen(row); });
    TranslateForm(this);
    resize(900, 480);
    // Without a connection the grid starts empty; a later click on Query_Bt fills it.
    if (dm().Connected())
        Query_BtClick();
}

void TRoomList_Form::Query_BtClick()
{
    TRoomListFilter f;
    f.RoomName = RoomName_Edit->text();
    f.BuildingName = Building_CB->currentText();
    f.Floor = Floor_Edit->text();
    f.Choice = choiceOfIndex(RoomStatus_RadioGroup->currentIndex());
    QString error;
    // On failure the error is shown and the grid keeps the rows it already had.
    if (!RoomListLines(f, &m_lines, &error)) {
        Prompt::instance().error(Language().GetValue(0), error);
        return;
    }
    const QStringList states = Language().GetRoomState();
    // Sorting is never enabled, so grid row r stays bound to m_lines[r] until the next query.
    Room_Grid->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const TRoomListLine &l = m_lines.at(r);
        // A blank room name falls back to the room number. Floor 127 is shown as "G". A state past
        // the end of the language's state list shows as its number; for example, state 9 with a
        // five-entry list shows "9".
        const QStringList cells{l.RoomName.isEmpty() ? QString::number(l.Room) : l.RoomName,
                                l.BuildingName,
                                l.Floor == GroundFloor ? QStringLiteral("G") : QString::number(l.Floor),
                                QString::number(l.District),
                                l.RoomType,
                                QString::number(l.GuestCount),
                                states.value(l.State, QString::number(l.State)),
                                l.Guest,
                                l.GuestID,
                                l.GuestIn.toString(DateTimeFormat),
                                l.GuestLeave.toString(DateTimeFormat),
                                l.InputUser};
        for (int c = 0; c < cells.size(); ++c)
            Room_Grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    Room_Grid->resizeColumnsToContents();
}

QList<int> TRoomList_Form::pickedRooms() const
{
    QList<int> rooms;
    // Rows past the end of m_lines are skipped, and a room number that appears on two selected
    // rows is returned only once.
    for (const QModelIndex &i : Room_Grid->selectionModel()->selectedRows())
        if (i.row() < m_lines.size() && !rooms.contains(m_lines.at(i.row()).Room))
            rooms << m_lines.at(i.row()).Room;
    return rooms;
}

void TRoomList_Form::rowChosen(int row)
{
    // In pick mode a double-click ends the dialog with the current selection, which the click
    // itself has just extended to that row.
    if (m_pick) {
        accept();
        return;
    }
    if (row >= 0 && row < m_lines.size())
        TGuestQuickIn_Form::Execute({m_lines.at(row).Room}, this);
    // The grid is refreshed even when no check-in dialog was opened, so the state shown is current
    // after the double-click.
    Query_BtClick();
}
