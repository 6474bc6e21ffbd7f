/*
 * Runs the group check-in dialog. The upper grid lists group bookings, the lower grid lists the
 * rooms of the selected booking, and the edits and date/time pickers mirror whichever rows are
 * selected. Data flows down one chain: loadBookings fetches m_bookings and fills its grid, then
 * bookingChosen copies the chosen booking into the edits and calls loadRooms. loadRooms fetches
 * m_rooms for that booking and calls roomChosen, which fills the room edits and ends in
 * updateButtons. Each grid's row index is an index into its vector, so the grids are filled only
 * from those vectors. Button handlers call a booking helper, then rerun part of the chain to show
 * the result.
 */
#include "cards/ui/GroupCheckIn_Unit.h"

#include "cards/ui/CardFormFields.h"
#include "cards/ui/GroupInfo_Unit.h"
#include "cards/ui/RoomList_Unit.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

// Forms made through the registry pass load false, so the constructor skips the database work at
// its end.
LOCKDESK_REGISTER_FORM_WITH(TGroupCheckIn_Form,
                            []() -> QWidget * { return new TGroupCheckIn_Form(nullptr, {}, false); })

namespace {
// Used by both grids for check-in and check-out times.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// Rooms that already have an open stay.
const QColor OpenStayColor(Qt::red);

// Builds a read-only grid that selects one whole row at a time, so currentRow names a single
// booking or room. The style sheet gives the selected row fixed navy and white colours.
QTableWidget *grid(QWidget *parent, const char *name, int tag, const QStringList &titles)
{
    auto *g = named(new QTableWidget(parent), name, tag);
    g->setColumnCount(int(titles.size()));
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: navy; color: white; }"));
    return g;
}
}  // namespace

TGroupCheckIn_Form::TGroupCheckIn_Form(QWidget *parent, const QList<int> &rooms, bool load)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GroupCheckIn_Form"));
    setWindowTitle(QStringLiteral("团队入住"));
    auto *root = new QVBoxLayout(this);

    GroupInfo_DBGrid = grid(this, "GroupInfo_DBGrid", 1020,
                            {QStringLiteral("记录号"), QStringLiteral("团队编号"), QStringLiteral("团队名称"),
                             QStringLiteral("入住时间"), QStringLiteral("离店时间")});
    root->addWidget(GroupInfo_DBGrid, 2);

    auto *booking = named(new QGroupBox(QStringLiteral("团队入住记录"), this), "GroupBox1", 1001);
    auto *b = new QGridLayout(booking);
    GroupID_Edit = named(new QLineEdit(booking), "GroupID_Edit");
    GroupName_Edit = named(new QLineEdit(booking), "GroupName_Edit");
    GroupID_Edit->setReadOnly(true);
    GroupName_Edit->setReadOnly(true);
    GroupID_Edit->setMaximumWidth(80);
    SelectGroup_Bt = named(new QPushButton(QStringLiteral("选择..."), booking), "SelectGroup_Bt", 1004);
    // The helper builds the four date/time pickers and two row layouts. Only the pickers are kept
    // as members; the row layouts are placed in the grid below.
    const StayPeriodFields period = AddStayPeriodFields(booking);
    StartDate_Dtp = period.startDate;
    StartTime_Dtp = period.startTime;
    EndDate_Dtp = period.endDate;
    EndTime_Dtp = period.endTime;
    EnOverride_CheckBox = named(new QCheckBox(QStringLiteral("应用挂失"), booking), "EnOverride_CheckBox", 1007);
    b->addWidget(taggedLabel("Label1", 1002, QStringLiteral("团队编号："), booking), 0, 0);
    b->addWidget(GroupID_Edit, 0, 1);
    b->addWidget(taggedLabel("Label2", 1003, QStringLiteral("团队名称："), booking), 0, 2);
    b->addWidget(GroupName_Edit, 0, 3);
    b->addWidget(SelectGroup_Bt, 0, 4);
    b->addWidget(taggedLabel("Label3", 1005, QStringLiteral("入住时间："), booking), 1, 0);
    b->addLayout(period.startRow, 1, 1);
    b->addWidget(taggedLabel("Label4", 1006, QStringLiteral("离店时间："), booking), 1, 2);
    b->addLayout(period.endRow, 1, 3);
    b->addWidget(EnOverride_CheckBox, 1, 4);
    auto *bookingButtons = new QHBoxLayout;
    Add_Bt = named(new QPushButton(QStringLiteral("新增记录"), booking), "Add_Bt", 1008);
    Save_Bt = named(new QPushButton(QStringLiteral("保存"), booking), "Save_Bt", 1009);
    CheckOut_Bt = named(new QPushButton(QStringLiteral("退房"), booking), "CheckOut_Bt", 1010);
    bookingButtons->addWidget(Add_Bt);
    bookingButtons->addWidget(Save_Bt);
    bookingButtons->addWidget(CheckOut_Bt);
    bookingButtons->addStretch();
    b->addLayout(bookingButtons, 2, 0, 1, 5);
    root->addWidget(booking);

    GroupRooms_DBGrid = grid(this, "GroupRooms_DBGrid", 1021,
                             {QStringLiteral("楼栋"), QStringLiteral("楼层"), QStringLiteral("房号"),
                              QStringLiteral("房型"), QStringLiteral("入住时间"), QStringLiteral("离店时间")});
    root->addWidget(GroupRooms_DBGrid, 3);

    auto *roomRow = new QHBoxLayout;
    Room_DBEdit = named(new QLineEdit(this), "Room_DBEdit");
    RoomType_DBEdit = named(new QLineEdit(this), "RoomType_DBEdit");
    Room_DBEdit->setReadOnly(true);
    RoomType_DBEdit->setReadOnly(true);
    Room_DBEdit->setMaximumWidth(90);
    AddRoom_Bt = named(new QPushButton(QStringLiteral("添加房间"), this), "AddRoom_Bt", 1013);
    DeleteRoom_Bt = named(new QPushButton(QStringLiteral("删除房间"), this), "DeleteRoom_Bt", 1014);
    Encode_Bt = named(new QPushButton(QStringLiteral("制卡(&E)"), this), "Encode_Bt", 1015);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1016);
    roomRow->addWidget(taggedLabel("Label5", 1011, QStringLiteral("房号："), this));
    roomRow->addWidget(Room_DBEdit);
    roomRow->addWidget(taggedLabel("Label6", 1012, QStringLiteral("房型："), this));
    roomRow->addWidget(RoomType_DBEdit);
    roomRow->addStretch();
    for (QPushButton *p : {AddRoom_Bt, DeleteRoom_Bt, Encode_Bt, Close_Bt})
        roomRow->addWidget(p);
    root->addLayout(roomRow);
    // With auto-default off, pressing Enter in the dialog does not click whichever button last had
    // focus.
    for (QPushButton *p :
         {SelectGroup_Bt, Add_Bt, Save_Bt, CheckOut_Bt, AddRoom_Bt, DeleteRoom_Bt, Encode_Bt, Close_Bt})
        p->setAutoDefault(false);

    // The default pickers open the real dialogs. An empty list, as from a cancelled picker, is
    // treated by every caller as nothing to add.
    pickRooms = [this] {
        TRoomList_Form picker(this, true);
        return picker.exec() == QDialog::Accepted ? picker.pickedRooms() : QList<int>();
    };
    pickGroup = [this] { return TGroupInfo_Form::Pick(this); };

    connect(GroupInfo_DBGrid, &QTableWidget::itemSelectionChanged, this, &TGroupCheckIn_Form::bookingChosen);
    connect(GroupRooms_DBGrid, &QTableWidget::itemSelectionChanged, this, &TGroupCheckIn_Form::roomChosen);
    // Double-clicking a room removes it from the booking, the same as the delete button.
    connect(GroupRooms_DBGrid, &QTableWidget::cellDoubleClicked, this, [this] { DeleteRoom_BtClick(); });
    connect(SelectGroup_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::SelectGroup_BtClick);
    connect(Add_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Add_BtClick);
    connect(Save_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Save_BtClick);
    connect(CheckOut_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::CheckOut_BtClick);
    connect(AddRoom_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::AddRoom_BtClick);
    connect(DeleteRoom_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::DeleteRoom_BtClick);
    connect(Encode_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::Encode_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // Save depends on the group ID text, so picking a group enables Save at once.
    connect(GroupID_Edit, &QLineEdit::textChanged, this, &TGroupCheckIn_Form::updateButtons);
    TranslateForm(this);
    resize(860, 620);

    // The default times are set before any booking exists so that NewGroupBooking below receives
    // them. bookingChosen later overwrites them with the selected booking's times.
    const TCheckInDefaults d = CheckInDefaults();
    setTimes(d.CheckIn, d.CheckOut);
    // Without loading or a connection, the grids stay empty and only the button states are set.
    if (!load || !dm().Connected()) {
        updateButtons();
        return;
    }
    // A booking left unsaved by this operator is dropped; the rooms picked on
    // the board become the new one.
    QString error;
    // A failure here is shown but does not stop the new booking from being made.
    if (!ClearUnsavedBookings(&error))
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
    // A positive RecID from NewGroupBooking is selected. Otherwise -1 lets loadBookings fall back
    // to the last row, e.g. row 3 when there are 4 bookings.
    const int rec = rooms.isEmpty() ? 0 : NewGroupBooking(rooms, startTime(), endTime());
    loadBookings(rec > 0 ? rec : -1);
}

// Opens the dialog modally; any rooms passed in become a new booking, as in the constructor.
void TGroupCheckIn_Form::Execute(QWidget *parent, const QList<int> &rooms)
{
    TGroupCheckIn_Form form(parent, rooms);
    form.exec();
}

// 0 stands for no booking, both when no row is selected and when the row lies outside m_bookings.
// Every handler checks for 0 before acting.
int TGroupCheckIn_Form::currentRecID() const
{
    const int row = GroupInfo_DBGrid->currentRow();
    return row >= 0 && row < m_bookings.size() ? m_bookings.at(row).RecID : 0;
}

// Returns 0 for no room, by the same rule as currentRecID.
int TGroupCheckIn_Form::currentRoom() const
{
    const int row = GroupRooms_DBGrid->currentRow();
    return row >= 0 && row < m_rooms.size() ? m_rooms.at(row).Room : 0;
}

// Selecting a row is not signal-blocked here, so bookingChosen runs and refreshes the rooms. If
// several rows share the RecID, the last one stays selected.
void TGroupCheckIn_Form::selectBooking(int recID)
{
    for (int row = 0; row < m_bookings.size(); ++row)
        if (m_bookings.at(row).RecID == recID)
            GroupInfo_DBGrid->selectRow(row);
}

// Joins the start date and time pickers into the value passed to NewGroupBooking and
// SaveGroupBooking.
QDateTime TGroupCheckIn_Form::startTime() const
{
    return ShownMinute(StartDate_Dtp, StartTime_Dtp);
}

QDateTime TGroupCheckIn_Form::endTime() const
{
    return ShownMinute(EndDate_Dtp, EndTime_Dtp);
}

// An invalid value leaves its pickers unchanged, so a booking or room with no stored time keeps
// whatever was shown before.
void TGroupCheckIn_Form::setTimes(const QDateTime &in, const QDateTime &out)
{
    if (in.isValid()) {
        StartDate_Dtp->setDate(in.date());
        StartTime_Dtp->setTime(in.time());
    }
    if (out.isValid()) {
        EndDate_Dtp->setDate(out.date());
        EndTime_Dtp->setTime(out.time());
    }
}

// On a fetch error the list is emptied, so the booking grid, the group edits and the room grid all
// clear.
void TGroupCheckIn_Form::loadBookings(int selectRecID)
{
    QString error;
    if (!GroupBookings(&m_bookings, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        m_bookings.clear();
    }
    // Signals are blocked while rows are rebuilt, so selectRow below does not call bookingChosen;
    // it is called once explicitly at the end instead.
    const QSignalBlocker block(GroupInfo_DBGrid);
    GroupInfo_DBGrid->setRowCount(int(m_bookings.size()));
    int select = int(m_bookings.size()) - 1;  // the last booking, as the list opens
    for (int row = 0; row < m_bookings.size(); ++row) {
        const GroupBooking &bk = m_bookings.at(row);
        // A booking with GroupID 0 shows an empty cell, the same way the group ID edit shows it.
        const QStringList cells{QString::number(bk.RecID), bk.GroupID ? QString::number(bk.GroupID) : QString(),
                                bk.GroupName, bk.InTime.toString(DateTimeFormat), bk.OutTime.toString(DateTimeFormat)};
        for (int c = 0; c < cells.size(); ++c)
            GroupInfo_DBGrid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        // A booking whose RecID equals selectRecID overrides the last-row default.
        if (bk.RecID == selectRecID)
            select = row;
    }
    GroupInfo_DBGrid->resizeColumnsToContents();
    // An empty list leaves select at -1, so no row is selected and bookingChosen clears the edits.
    if (select >= 0)
        GroupInfo_DBGrid->selectRow(select);
    bookingChosen();
}

// Runs on each selection change and after each reload. With no valid row it clears the group edits
// but leaves the pickers as they were.
void TGroupCheckIn_Form::bookingChosen()
{
    const int row = GroupInfo_DBGrid->currentRow();
    if (row >= 0 && row < m_bookings.size()) {
        const GroupBooking &bk = m_bookings.at(row);
        GroupID_Edit->setText(bk.GroupID ? QString::number(bk.GroupID) : QString());
        GroupName_Edit->setText(bk.GroupName);
        setTimes(bk.InTime, bk.OutTime);
    } else {
        GroupID_Edit->clear();
        GroupName_Edit->clear();
    }
    loadRooms();
}

void TGroupCheckIn_Form::loadRooms()
{
    const int rec = currentRecID();
    QString error;
    // With no booking selected, no query is made and the room grid empties.
    if (rec == 0) {
        m_rooms.clear();
    } else if (!GroupBookingRooms(rec, &m_rooms, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        m_rooms.clear();
    }
    const QSignalBlocker block(GroupRooms_DBGrid);
    GroupRooms_DBGrid->setRowCount(int(m_rooms.size()));
    for (int row = 0; row < m_rooms.size(); ++row) {
        const GroupBookingRoom &r = m_rooms.at(row);
        const QStringList cells{r.BuildingName, QString::number(r.Floor),          QString::number(r.Room),
                                r.RoomType,     r.InTime.toString(DateTimeFormat), r.OutTime.toString(DateTimeFormat)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Rooms flagged OpenStay are drawn in red in every column.
            if (r.OpenStay)
                item->setForeground(OpenStayColor);
            GroupRooms_DBGrid->setItem(row, c, item);
        }
    }
    GroupRooms_DBGrid->resizeColumnsToContents();
    // The first room is selected while signals are blocked, so roomChosen is called explicitly
    // below.
    if (!m_rooms.isEmpty())
        GroupRooms_DBGrid->selectRow(0);
    roomChosen();
}

void TGroupCheckIn_Form::roomChosen()
{
    const int row = GroupRooms_DBGrid->currentRow();
    if (row >= 0 && row < m_rooms.size()) {
        const GroupBookingRoom &r = m_rooms.at(row);
        Room_DBEdit->setText(QString::number(r.Room));
        RoomType_DBEdit->setText(r.RoomType);
        // These times are set after bookingChosen's, so when a room is selected the pickers show
        // that room's stay, and Save and Add then read those values.
        setTimes(r.InTime, r.OutTime);
    } else {
        Room_DBEdit->clear();
        RoomType_DBEdit->clear();
    }
    updateButtons();
}

// Save needs a booking and a group in the edit. Check-out, choosing a group and adding rooms need
// only a booking. Deleting needs a room.
void TGroupCheckIn_Form::updateButtons()
{
    const bool booking = currentRecID() != 0;
    const bool room = currentRoom() != 0;
    Save_Bt->setEnabled(booking && !GroupID_Edit->text().isEmpty());
    CheckOut_Bt->setEnabled(booking);
    SelectGroup_Bt->setEnabled(booking);
    AddRoom_Bt->setEnabled(booking);
    DeleteRoom_Bt->setEnabled(room);
    int row = GroupInfo_DBGrid->currentRow();
    // Encoding also requires the stored booking, not the edits, to carry a nonzero GroupID and a
    // group name. A group that was picked but not saved therefore leaves Encode disabled.
    const bool saved = row >= 0 && row < m_bookings.size() && m_bookings.at(row).GroupID != 0 &&
                       !m_bookings.at(row).GroupName.isEmpty();
    Encode_Bt->setEnabled(room && saved);
}

void TGroupCheckIn_Form::Add_BtClick()
{
    QString error;
    // Unsaved bookings are cleared first; if that fails, the handler stops before anything else
    // changes.
    if (!ClearUnsavedBookings(&error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    GroupID_Edit->clear();
    GroupName_Edit->clear();
    const QList<int> picked = pickRooms ? pickRooms() : QList<int>();
    // A cancelled pick still reloads, because clearing may have removed the booking being shown.
    // If that RecID is gone, the last row is selected.
    if (picked.isEmpty()) {
        loadBookings(currentRecID());
        return;
    }
    const int rec = NewGroupBooking(picked, startTime(), endTime());
    loadBookings(rec > 0 ? rec : -1);
}

void TGroupCheckIn_Form::SelectGroup_BtClick()
{
    // GroupID 0 means the picker closed without a choice. Only the edits change here; the choice
    // reaches the database when Save is pressed.
    const GuestGroup g = pickGroup ? pickGroup() : GuestGroup();
    if (g.GroupID == 0)
        return;
    GroupID_Edit->setText(QString::number(g.GroupID));
    GroupName_Edit->setText(g.Name);
}

void TGroupCheckIn_Form::Save_BtClick()
{
    const int rec = currentRecID();
    if (rec == 0 || GroupID_Edit->text().isEmpty())
        return;
    // GroupID_Edit is read-only and is filled only by QString::number, so toInt yields the chosen
    // ID. The grid reloads only on success, keeping the same booking selected.
    if (SaveGroupBooking(rec, GroupID_Edit->text().toInt(), startTime(), endTime()))
        loadBookings(rec);
}

void TGroupCheckIn_Form::AddRoom_BtClick()
{
    const int rec = currentRecID();
    if (rec == 0)
        return;
    const QList<int> picked = pickRooms ? pickRooms() : QList<int>();
    // Rooms are added in order and the loop stops at the first failure. Rooms added before the
    // failure stay, and the booking is reloaded either way.
    for (int room : picked)
        if (!AddRoomToBooking(rec, room))
            break;
    loadBookings(rec);
}

void TGroupCheckIn_Form::DeleteRoom_BtClick()
{
    const int rec = currentRecID();
    const int room = currentRoom();
    if (rec == 0 || room == 0)
        return;
    // The grid reloads only when the removal succeeded.
    if (RemoveRoomFromBooking(rec, room))
        loadBookings(rec);
}

void TGroupCheckIn_Form::Encode_BtClick()
{
    const int rec = currentRecID();
    const int room = currentRoom();
    if (rec == 0 || room == 0)
        return;
    // loadRooms reselects row 0, so the row is saved first and restored if it still exists. For
    // example, row 3 of 5 is reselected, and roomChosen runs because signals are not blocked here.
    const int row = GroupRooms_DBGrid->currentRow();
    EncodeGroupRoom(rec, room, EnOverride_CheckBox->isChecked(), this);
    // The rooms reload whatever EncodeGroupRoom did, so any change to OpenStay shows at once.
    loadRooms();
    if (row < GroupRooms_DBGrid->rowCount())
        GroupRooms_DBGrid->selectRow(row);
}

void TGroupCheckIn_Form::CheckOut_BtClick()
{
    const int rec = currentRecID();
    if (rec == 0)
        return;
    // After a successful check-out the list reloads with no RecID, so the last booking becomes
    // selected.
    if (CheckOutGroupBooking(rec, this).CheckedOut)
        loadBookings();
}
