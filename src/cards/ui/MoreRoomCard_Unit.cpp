/*
 * Builds two dialogs for task cards. The first is a room picker that moves rows between a left
 * list of rooms still free to choose and a right list of chosen rooms. The second is the task-card
 * window, which gathers a kind, a start and end time and a set of rooms, then has TTask write the
 * card. The card window keeps its rooms in m_rooms, opens the picker seeded with them, and on
 * acceptance takes the picker's right list as the new set. The picker's constructor fills only the
 * right list, so LoadRooms must be called before exec to fill the left one.
 */
#include "cards/ui/MoreRoomCard_Unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_MoreRoomItems)
LOCKDESK_REGISTER_FORM(Tfrm_MoreRoomCard)

namespace {

// QDialog buttons are autoDefault unless told otherwise, so Enter in the dialog would press
// whichever button last had focus; turning it off stops that.
QPushButton *button(const char *name, int tag, const char *text, QWidget *parent)
{
    auto *b = named(new QPushButton(QString::fromUtf8(text), parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

// ExtendedSelection lets Shift and Ctrl pick several rows, so one click of a move button can carry
// them all.
QTreeWidget *roomList(const char *name, int tag, QWidget *parent)
{
    auto *l = named(new QTreeWidget(parent), name, tag);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setHeaderLabels({QStringLiteral("楼层"), QStringLiteral("房间名称"), QStringLiteral("房号")});
    return l;
}

// The room number is also kept as int data on column 0, so roomOf reads it without parsing the
// shown text.
QTreeWidgetItem *itemOf(const TMoreRoomItems &r)
{
    auto *i = new QTreeWidgetItem({QString::number(r.Floor), r.RoomName, QString::number(r.RoomNumber)});
    i->setData(0, Qt::UserRole, r.RoomNumber);
    return i;
}

// Rebuilds the room from the row: the name from column 1, the number from the data itemOf stored,
// and the floor parsed back from column 0's text.
TMoreRoomItems roomOf(const QTreeWidgetItem *i)
{
    return {i->text(1), i->data(0, Qt::UserRole).toInt(), i->text(0).toInt()};
}

// Gathers all items first and inserts them in one call instead of one insert per room.
void addAll(QTreeWidget *list, const QVector<TMoreRoomItems> &rooms)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(rooms.size());
    for (const TMoreRoomItems &r : rooms)
        items << itemOf(r);
    list->addTopLevelItems(items);
}

// Moves the selected (or all) rows from one list to the end of the other.
void moveRows(QTreeWidget *from, QTreeWidget *to, bool all)
{
    // Walks from the last row to the first so that taking a row never shifts the indices still to
    // visit. prepend keeps the original top-to-bottom order: with rows 0 to 3 and rows 1 and 3
    // selected, row 3 is taken first, then row 1 is put in front, giving [1, 3].
    QList<QTreeWidgetItem *> items;
    for (int i = from->topLevelItemCount() - 1; i >= 0; --i)
        if (all || from->topLevelItem(i)->isSelected())
            items.prepend(from->takeTopLevelItem(i));
    // The moved rows arrive unselected, so a following move the other way does not carry them
    // straight back with the operator's new pick.
    for (QTreeWidgetItem *i : std::as_const(items))
        i->setSelected(false);
    to->addTopLevelItems(items);
}

}  // namespace

// Only the already chosen rooms are placed here; the left list stays empty until LoadRooms runs.
Tfrm_MoreRoomItems::Tfrm_MoreRoomItems(const QVector<TMoreRoomItems> &chosen, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_MoreRoomItems"));
    setWindowTitle(QStringLiteral("选择客房"));
    resize(720, 480);
    auto *root = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    lvLeft = roomList("lvLeft", 1001, this);
    lbLeftCount = named(new QLabel(this), "lbLeftCount");
    left->addWidget(lvLeft, 1);
    left->addWidget(lbLeftCount);
    auto *middle = new QVBoxLayout;
    auto *add = button("btnAdd", 0, ">>", this);
    auto *remove = button("btnRemove", 0, "<<", this);
    auto *addAllButton = button("btnAddAll", 0, ">>|", this);
    auto *removeAll = button("btnRemoveAll", 0, "|<<", this);
    middle->addStretch();
    for (QPushButton *b : {add, remove, addAllButton, removeAll})
        middle->addWidget(b);
    middle->addStretch();
    auto *right = new QVBoxLayout;
    lvRight = roomList("lvRight", 1002, this);
    lbRightCount = named(new QLabel(this), "lbRightCount");
    right->addWidget(lvRight, 1);
    right->addWidget(lbRightCount);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    root->addLayout(lists, 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = button("btnOk", 1003, "确定", this);
    auto *cancel = button("btnCancel", 1004, "取消", this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    addAll(lvRight, chosen);
    connect(add, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::btnAddClick);
    connect(remove, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::btnRemoveClick);
    connect(addAllButton, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::btnAddAllClick);
    connect(removeAll, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::btnRemoveAllClick);
    // A double-click also selects the row it hits, so this moves that row along with any others
    // still selected.
    connect(lvLeft, &QTreeWidget::itemDoubleClicked, this, &Tfrm_MoreRoomItems::btnAddClick);
    connect(lvRight, &QTreeWidget::itemDoubleClicked, this, &Tfrm_MoreRoomItems::btnRemoveClick);
    connect(ok, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
    showCounts();
}

// Sends the right list's room numbers to TaskRoomsToChoose, which fills rooms with the ones left
// to offer. On failure it returns false with *error set and leaves the left list as it was. The
// list is cleared before refilling, so a second call does not duplicate rows.
bool Tfrm_MoreRoomItems::LoadRooms(QString *error)
{
    QList<int> chosen;
    for (const TMoreRoomItems &r : Chosen())
        chosen << r.RoomNumber;
    QVector<TMoreRoomItems> rooms;
    if (!TaskRoomsToChoose(chosen, &rooms, error))
        return false;
    lvLeft->clear();
    addAll(lvLeft, rooms);
    showCounts();
    return true;
}

// The order is the right list's order, which is appends in move order after the seeded rooms.
QVector<TMoreRoomItems> Tfrm_MoreRoomItems::Chosen() const
{
    QVector<TMoreRoomItems> rooms;
    for (int i = 0; i < lvRight->topLevelItemCount(); ++i)
        rooms << roomOf(lvRight->topLevelItem(i));
    return rooms;
}

void Tfrm_MoreRoomItems::showCounts()
{
    lbLeftCount->setText(QString::number(lvLeft->topLevelItemCount()));
    lbRightCount->setText(QString::number(lvRight->topLevelItemCount()));
}

void Tfrm_MoreRoomItems::btnAddClick()
{
    moveRows(lvLeft, lvRight, false);
    showCounts();
}

void Tfrm_MoreRoomItems::btnRemoveClick()
{
    moveRows(lvRight, lvLeft, false);
    // Only the single remove re-sorts. The rows are sorted by the text of the room-number column,
    // so returned rooms fall back among the others.
    lvLeft->sortItems(2, Qt::AscendingOrder);
    showCounts();
}

void Tfrm_MoreRoomItems::btnAddAllClick()
{
    moveRows(lvLeft, lvRight, true);
    showCounts();
}

void Tfrm_MoreRoomItems::btnRemoveAllClick()
{
    moveRows(lvRight, lvLeft, true);
    showCounts();
}

// AcceptTaskRooms judges the number of chosen rooms and may prompt. When it refuses, the picker
// stays open.
void Tfrm_MoreRoomItems::btnOkClick()
{
    if (AcceptTaskRooms(lvRight->topLevelItemCount(), Prompt::instance()))
        accept();
}

// The window starts at now with one day. The end date is derived from the start through
// TaskEndOfDays, and the end time copies the start time.
Tfrm_MoreRoomCard::Tfrm_MoreRoomCard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_MoreRoomCard"));
    setWindowTitle(QStringLiteral("新任务卡"));
    resize(560, 480);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbKind = named(new QComboBox(this), "cbKind");
    const QStringList kinds = Language().GetMoreRoomCardType();
    cbKind->addItems(kinds);
    // The third kind is preselected only when the translated list has at least three entries;
    // otherwise the combo keeps its first entry.
    if (cbKind->count() > 2)
        cbKind->setCurrentIndex(2);
    form->addRow(taggedLabel("Label1", 1001, QStringLiteral("卡类"), this), cbKind);

    const QDateTime now = QDateTime::currentDateTime();
    dtpStartDate = named(new QDateEdit(now.date(), this), "dtpStartDate");
    dtpStartTime = named(new QTimeEdit(now.time(), this), "dtpStartTime");
    seDays = named(new QSpinBox(this), "seDays");
    seDays->setRange(0, 3650);
    seDays->setValue(1);
    // The end follows the shown days from the start.
    dtpEndDate = named(new QDateEdit(TaskEndOfDays(now.date(), 1), this), "dtpEndDate");
    dtpEndTime = named(new QTimeEdit(now.time(), this), "dtpEndTime");
    for (QDateEdit *d : {dtpStartDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *t : {dtpStartTime, dtpEndTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *start = new QHBoxLayout;
    start->addWidget(dtpStartDate, 1);
    start->addWidget(dtpStartTime);
    form->addRow(taggedLabel("Label2", 1002, QStringLiteral("开始时间"), this), start);
    form->addRow(taggedLabel("Label3", 1003, QStringLiteral("天数"), this), seDays);
    auto *end = new QHBoxLayout;
    end->addWidget(dtpEndDate, 1);
    end->addWidget(dtpEndTime);
    form->addRow(taggedLabel("Label4", 1004, QStringLiteral("结束时间"), this), end);
    root->addLayout(form);

    lvRooms = roomList("lvRooms", 1005, this);
    root->addWidget(lvRooms, 1);
    auto *buttons = new QHBoxLayout;
    btnChoose = button("btnChoose", 1006, "选择客房", this);
    btnMake = button("btnMake", 1007, "制开门卡", this);
    auto *close = button("btnClose", 1008, "关闭", this);
    buttons->addWidget(btnChoose);
    buttons->addStretch();
    buttons->addWidget(btnMake);
    buttons->addWidget(close);
    root->addLayout(buttons);

    // Setting the end date fires dateChanged, which would recompute and set seDays again. m_inStep
    // makes that nested call return at once. For example, choosing 3 days sets the end to
    // TaskEndOfDays(start, 3), and the resulting dateChanged does nothing.
    connect(seDays, &QSpinBox::valueChanged, this, [this](int days) {
        if (m_inStep)
            return;
        m_inStep = true;
        dtpEndDate->setDate(TaskEndOfDays(dtpStartDate->date(), days));
        m_inStep = false;
    });
    auto datesChanged = [this] {
        if (m_inStep)
            return;
        m_inStep = true;
        // An end before the start would give a negative day count; it is shown as 0 instead.
        seDays->setValue(std::max(0, TaskDaysBetween(dtpStartDate->date(), dtpEndDate->date())));
        m_inStep = false;
    };
    // A change of the start date recomputes the days and leaves the end date where it is.
    connect(dtpStartDate, &QDateEdit::dateChanged, this, datesChanged);
    connect(dtpEndDate, &QDateEdit::dateChanged, this, datesChanged);
    connect(btnChoose, &QPushButton::clicked, this, &Tfrm_MoreRoomCard::btnChooseClick);
    connect(btnMake, &QPushButton::clicked, this, &Tfrm_MoreRoomCard::btnMakeClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

// m_rooms is what btnMakeClick writes to the card; the list only shows it.
void Tfrm_MoreRoomCard::SetRooms(const QVector<TMoreRoomItems> &rooms)
{
    m_rooms = rooms;
    lvRooms->clear();
    addAll(lvRooms, rooms);
}

void Tfrm_MoreRoomCard::btnChooseClick()
{
    // The picker starts with the current rooms on its right side.
    Tfrm_MoreRoomItems chooser(m_rooms, this);
    QString error;
    if (!chooser.LoadRooms(&error)) {
        Prompt::instance().error(Language().GetValue(0), error);
        return;
    }
    // A picker closed with no rooms chosen leaves the previous rooms in place, so this path never
    // empties m_rooms.
    if (chooser.exec() == QDialog::Accepted && !chooser.Chosen().isEmpty())
        SetRooms(chooser.Chosen());
}

// Builds a TTask from the controls: the kind code comes from the combo index through TaskKindCode,
// and the start and end are each a date joined with its time. The room numbers go in m_rooms
// order. Nothing returns between setting and restoring the cursor, so the hourglass always ends.
// The result is CreateMoreRoomCard's status.
int Tfrm_MoreRoomCard::btnMakeClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TTask task;
    task.SetCardType(TaskKindCode(cbKind->currentIndex()));
    task.SetStartTime(QDateTime(dtpStartDate->date(), dtpStartTime->time()));
    task.SetEndTime(QDateTime(dtpEndDate->date(), dtpEndTime->time()));
    QList<int> rooms;
    for (const TMoreRoomItems &r : std::as_const(m_rooms))
        rooms << r.RoomNumber;
    task.SetRooms(rooms);
    const int r = task.CreateMoreRoomCard(Prompt::instance());
    QApplication::restoreOverrideCursor();
    return r;
}
