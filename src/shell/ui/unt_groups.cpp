/*
 * Edits permission groups: a grid of groups with name and remark editors on the left, and tabs of
 * checkable permission entries and rooms on the right. The name part, the permission tab and the
 * room tab each switch between browsing and editing. Every save, cancel or delete ends in reload,
 * which re-reads the groups, reselects one and, through currentGroupChanged, refills the editors
 * and check marks and returns all parts to browsing. FLoading is set while the code itself changes
 * widgets, so their signals neither start editing nor refill the group. The supervisor group is
 * shown but cannot be renamed, edited or deleted.
 */
#include "shell/ui/unt_groups.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_goups)

namespace {
// Longest group name, in characters, that the name editor accepts.
constexpr int GroupNameWidth = 20;

// Shows the error under the logon caption; an empty text shows nothing, so callers can pass it
// without checking.
void showError(const QString &error)
{
    if (!error.isEmpty())
        Prompt::instance().error(Language().GetValue(LogonMsg::Caption), error);
}

// Items run top to bottom and wrap into further columns as the list is resized.
QListWidget *checkList(const char *name, QWidget *parent)
{
    auto *l = named(new QListWidget(parent), name);
    l->setFlow(QListView::TopToBottom);
    l->setWrapping(true);
    l->setResizeMode(QListView::Adjust);
    l->setSpacing(2);
    return l;
}
}  // namespace

Tfrm_goups::Tfrm_goups(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_goups"));
    setWindowTitle(QStringLiteral("权限组管理"));
    resize(900, 560);
    auto *root = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    DBGrid1 = named(new QTableWidget(0, 2, this), "DBGrid1", 1001);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("权限组名称"), QStringLiteral("备注")});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    left->addWidget(DBGrid1, 1);
    auto *form = new QFormLayout;
    DBEdit1 = named(new QLineEdit(this), "DBEdit1");
    DBEdit1->setMaxLength(GroupNameWidth);
    DBMemo1 = named(new QPlainTextEdit(this), "DBMemo1");
    DBMemo1->setMaximumHeight(60);
    form->addRow(taggedLabel("Label1", 1002, QStringLiteral("权限组名称"), this), DBEdit1);
    form->addRow(taggedLabel("Label2", 1003, QStringLiteral("备注"), this), DBMemo1);
    left->addLayout(form);
    auto *buttons = new QHBoxLayout;
    AddandPost_BT = named(new QPushButton(this), "AddandPost_BT");
    Cancel_Bt = named(new QPushButton(QStringLiteral("取消"), this), "Cancel_Bt", 1004);
    Delete_Bt = named(new QPushButton(QStringLiteral("删除"), this), "Delete_Bt", 1005);
    auto *close = named(new QPushButton(QStringLiteral("关闭"), this), "Close_Bt", 1006);
    // Auto-default is off so that Enter in the editors does not click one of these buttons.
    for (QPushButton *b : {AddandPost_BT, Cancel_Bt, Delete_Bt, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    left->addLayout(buttons);
    root->addLayout(left, 2);

    auto *pages = named(new QTabWidget(this), "PageControl1");
    auto *menuPage = named(new QWidget, "TabSheet1", 1007);
    auto *roomPage = named(new QWidget, "TabSheet2", 1010);
    pages->addTab(menuPage, QStringLiteral("操作权限"));
    pages->addTab(roomPage, QStringLiteral("客房权限"));
    // Builds one tab: the list, a select-all box, the edit/save button and the cancel button. Each
    // widget is stored through the reference parameters and tagged with the given numbers.
    auto page = [this](QWidget *p, QListWidget *&list, const char *listName, QPushButton *&edit, const char *editName,
                       QPushButton *&clear, const char *clearName, int clearTag, QCheckBox *&all, const char *allName,
                       int allTag) {
        auto *l = new QVBoxLayout(p);
        list = checkList(listName, p);
        l->addWidget(list, 1);
        auto *row = new QHBoxLayout;
        all = named(new QCheckBox(QStringLiteral("全选"), p), allName, allTag);
        edit = named(new QPushButton(p), editName);
        clear = named(new QPushButton(QStringLiteral("取消"), p), clearName, clearTag);
        edit->setAutoDefault(false);
        clear->setAutoDefault(false);
        row->addWidget(all);
        row->addStretch();
        row->addWidget(edit);
        row->addWidget(clear);
        l->addLayout(row);
    };
    page(menuPage, clbMenuList, "clbMenuList", spdEdit, "spdEdit", spdClear, "spdClear", 1008, cbxMenu, "cbxMenu",
         1009);
    page(roomPage, clbRoomList, "clbRoomList", spdRoomEdit, "spdRoomEdit", spdRoomClean, "spdRoomClean", 1011, cbxRoom,
         "cbxRoom", 1012);
    root->addWidget(pages, 3);

    connect(AddandPost_BT, &QPushButton::clicked, this, &Tfrm_goups::AddandPost_BTClick);
    connect(Cancel_Bt, &QPushButton::clicked, this, &Tfrm_goups::Cancel_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &Tfrm_goups::Delete_BtClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(spdEdit, &QPushButton::clicked, this, &Tfrm_goups::spdEditClick);
    connect(spdClear, &QPushButton::clicked, this, &Tfrm_goups::spdClearClick);
    connect(spdRoomEdit, &QPushButton::clicked, this, &Tfrm_goups::spdRoomEditClick);
    connect(spdRoomClean, &QPushButton::clicked, this, &Tfrm_goups::spdRoomCleanClick);
    // reload changes the rows and the current cell with FLoading set, so these signals are ignored
    // and reload refreshes the group once itself.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] {
        if (!FLoading)
            currentGroupChanged();
    });
    auto setAll = [](QListWidget *list, bool on) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(cbxMenu, &QCheckBox::toggled, this, [this, setAll](bool on) { setAll(clbMenuList, on); });
    connect(cbxRoom, &QCheckBox::toggled, this, [this, setAll](bool on) { setAll(clbRoomList, on); });
    // Typing in the name or the remark starts data editing, except while loading, when already
    // editing, or on the supervisor group.
    auto startEdit = [this] {
        if (!FLoading && !FDataEditing && currentId() != Permissions::SupervisorGroupID)
            setDataEditing(true);
    };
    connect(DBEdit1, &QLineEdit::textEdited, this, startEdit);
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, startEdit);

    TranslateForm(this);

    // The permission entries in the order of the columns; the networked-lock
    // entry only where networked locks are installed.
    const QStringList names = Language().GetSystemMenu();
    // Each item keeps its column position in UserRole, so rows and positions differ once the
    // networked-lock entry is skipped: with that entry at position k, the entry at position k+1
    // lands in row k. An entry with no translated name shows its column name.
    for (int i = 0; i < Permissions::PermissionCount; ++i) {
        if (i == Permissions::NetworkLockParameterPosition && LockSystemInfo.NetWorkLock != 1)
            continue;
        auto *item = new QListWidgetItem(
            i < names.size() ? names.at(i) : QString::fromLatin1(Permissions::PermissionColumns[size_t(i)].Column),
            clbMenuList);
        item->setData(Qt::UserRole, i);
        item->setCheckState(Qt::Unchecked);
    }
    // Rooms are read once per dialog; reloading the groups only changes their check marks.
    if (dm().Connected()) {
        QString error;
        FRooms = ReadAllRooms(dm().conn(), &error);
        showError(error);
    }
    for (int room : FRooms) {
        auto *item = new QListWidgetItem(QString::number(room), clbRoomList);
        item->setData(Qt::UserRole, room);
        item->setCheckState(Qt::Unchecked);
    }
    // Starts on the supervisor group, or on the first row when that group is not found.
    reload(Permissions::SupervisorGroupID);
}

// Zero means no group is current; the enabling of delete and of the edit buttons treats it like
// the supervisor group.
int Tfrm_goups::currentId() const
{
    const int row = DBGrid1->currentRow();
    return row >= 0 && row < FGroups.size() ? FGroups.at(row).ID : 0;
}

void Tfrm_goups::reload(int selectId)
{
    FLoading = true;
    QString error;
    // Without a connection the grid is emptied.
    FGroups = dm().Connected() ? ReadGroups(dm().conn(), &error) : QVector<TGroupInfo>();
    showError(error);
    DBGrid1->setRowCount(int(FGroups.size()));
    // Row 0 is kept when selectId is absent, for example after that group was deleted or when
    // selectId is 0.
    int select = 0;
    for (int i = 0; i < FGroups.size(); ++i) {
        DBGrid1->setItem(i, 0, new QTableWidgetItem(FGroups.at(i).groupname));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(FGroups.at(i).explain));
        if (FGroups.at(i).ID == selectId)
            select = i;
    }
    if (!FGroups.isEmpty())
        DBGrid1->setCurrentCell(select, 0);
    FLoading = false;
    currentGroupChanged();
}

void Tfrm_goups::currentGroupChanged()
{
    FLoading = true;
    const int row = DBGrid1->currentRow();
    // With no current row, a default group clears the editors and unticks every entry.
    const TGroupInfo group = row >= 0 && row < FGroups.size() ? FGroups.at(row) : TGroupInfo();
    DBEdit1->setText(group.groupname);
    DBMemo1->setPlainText(group.explain);
    for (int i = 0; i < clbMenuList->count(); ++i) {
        QListWidgetItem *item = clbMenuList->item(i);
        const int pos = item->data(Qt::UserRole).toInt();
        // Group permissions are keyed by lower-case column name; a missing key reads as false.
        const QString column = QString::fromLatin1(Permissions::PermissionColumns[size_t(pos)].Column).toLower();
        item->setCheckState(group.Columns.value(column) ? Qt::Checked : Qt::Unchecked);
    }
    QSet<int> ticked;
    // Rooms are queried only for a real group; with ID 0 every room stays unticked.
    if (group.ID && dm().Connected()) {
        QString error;
        ticked = ReadGroupRooms(dm().conn(), group.ID, &error);
        showError(error);
    }
    for (int i = 0; i < clbRoomList->count(); ++i) {
        QListWidgetItem *item = clbRoomList->item(i);
        item->setCheckState(ticked.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
    FLoading = false;
    setBrowsing();
}

void Tfrm_goups::setBrowsing()
{
    FDataEditing = FInserting = false;
    setDataEditing(false);
    setMenuEditing(false);
    setRoomEditing(false);
}

void Tfrm_goups::setDataEditing(bool editing)
{
    FDataEditing = editing;
    AddandPost_BT->setText(Language().GetValue(editing ? LogonMsg::PostCaption : LogonMsg::AddCaption));
    Cancel_Bt->setEnabled(editing);
    // clearSelection in AddandPost_BTClick leaves the current row as it was, so currentId can
    // still be the supervisor while inserting; FInserting keeps the editors writable then.
    const bool changeable = currentId() != Permissions::SupervisorGroupID || FInserting;
    DBEdit1->setReadOnly(!changeable);
    DBMemo1->setReadOnly(!changeable);
    // Delete is allowed only while browsing a real group other than the supervisor.
    Delete_Bt->setEnabled(!editing && currentId() != Permissions::SupervisorGroupID && currentId() != 0);
    // The grid is disabled while editing, so the current group cannot change under the edit.
    DBGrid1->setEnabled(!editing);
}

void Tfrm_goups::setMenuEditing(bool editing)
{
    FMenuEditing = editing;
    // The edit button is live for every real non-supervisor group, even while browsing; the list,
    // the select-all box and the cancel button are live only while editing.
    const bool editable = currentId() != Permissions::SupervisorGroupID && currentId() != 0;
    spdEdit->setEnabled(editable);
    spdEdit->setText(Language().GetValue(editing ? LogonMsg::SaveButton : LogonMsg::EditButton));
    spdClear->setEnabled(editing);
    clbMenuList->setEnabled(editing);
    cbxMenu->setEnabled(editing);
}

void Tfrm_goups::setRoomEditing(bool editing)
{
    FRoomEditing = editing;
    const bool editable = currentId() != Permissions::SupervisorGroupID && currentId() != 0;
    spdRoomEdit->setEnabled(editable);
    spdRoomEdit->setText(Language().GetValue(editing ? LogonMsg::SaveButton : LogonMsg::EditButton));
    spdRoomClean->setEnabled(editing);
    clbRoomList->setEnabled(editing);
    cbxRoom->setEnabled(editing);
}

// The first click starts a new group with empty editors; the next click, made while editing, posts
// the new group or the edited one.
void Tfrm_goups::AddandPost_BTClick()
{
    if (!FDataEditing) {
        FInserting = true;
        DBGrid1->clearSelection();
        // FLoading keeps the clears from reaching startEdit. Unchecking the select-all boxes
        // unticks every entry of any list whose box was checked.
        FLoading = true;
        DBEdit1->clear();
        DBMemo1->clear();
        cbxMenu->setChecked(false);
        cbxRoom->setChecked(false);
        FLoading = false;
        setDataEditing(true);
        DBEdit1->setFocus();
        return;
    }
    // A name of only spaces counts as empty, and nothing is saved.
    const QString name = DBEdit1->text().trimmed();
    if (name.isEmpty()) {
        Prompt::instance().message(Language().GetValue(LogonMsg::Caption),
                                   Language().GetValue(LogonMsg::GroupNameEmpty), Prompt::Information, Prompt::Ok,
                                   Prompt::Ok);
        return;
    }
    QString error;
    int id = currentId();
    // InsertGroup returns the new ID, which is negative on failure; an update keeps the current
    // ID.
    if (FInserting) {
        id = InsertGroup(dm().conn(), name, DBMemo1->toPlainText(), &error);
        if (id < 0)
            return showError(error);
    } else if (!UpdateGroup(dm().conn(), id, name, DBMemo1->toPlainText(), &error)) {
        return showError(error);
    }
    // reload selects the saved group and returns every part to browsing.
    reload(id);
}

void Tfrm_goups::Cancel_BtClick()
{
    // Re-reading the group discards the unsaved name and remark.
    reload(currentId());
}

void Tfrm_goups::Delete_BtClick()
{
    const int id = currentId();
    // Does nothing for no group or for the supervisor, whatever the state of the button.
    if (id == 0 || id == Permissions::SupervisorGroupID)
        return;
    // Deletes only when the box returns Ok; Cancel is the default button.
    if (Prompt::instance().message(QStringLiteral("MBWT"), Language().GetValue(LogonMsg::ConfirmDelete),
                                   Prompt::Critical, Prompt::Ok | Prompt::Cancel, Prompt::Cancel) != Prompt::Ok)
        return;
    QString error;
    if (!DeleteGroup(dm().conn(), id, &error))
        showError(error);
    // Reloads even after a failed delete, selecting the supervisor group or row 0.
    reload(Permissions::SupervisorGroupID);
}

void Tfrm_goups::spdEditClick()
{
    if (!FMenuEditing) {
        setMenuEditing(true);
        return;
    }
    // Starts from the group's stored value at every position, so a position with no list item,
    // such as the skipped networked-lock entry, keeps its stored value. Ticked items then
    // overwrite their own positions.
    QVector<bool> states(Permissions::PermissionCount, false);
    const int row = DBGrid1->currentRow();
    // Needs a current row; the edit button is enabled only when currentId is not 0.
    const TGroupInfo &group = FGroups.at(row);
    for (int i = 0; i < Permissions::PermissionCount; ++i)
        states[i] =
            group.Columns.value(QString::fromLatin1(Permissions::PermissionColumns[size_t(i)].Column).toLower());
    for (int i = 0; i < clbMenuList->count(); ++i)
        states[clbMenuList->item(i)->data(Qt::UserRole).toInt()] = clbMenuList->item(i)->checkState() == Qt::Checked;
    QString error;
    // Whether networked locks are installed is passed along with the states.
    if (!SaveGroupPermissions(dm().conn(), group.ID, states, LockSystemInfo.NetWorkLock == 1, &error))
        showError(error);
    reload(group.ID);
}

void Tfrm_goups::spdClearClick()
{
    // Re-reading the group discards the unsaved permission ticks.
    reload(currentId());
}

void Tfrm_goups::spdRoomEditClick()
{
    if (!FRoomEditing) {
        setRoomEditing(true);
        return;
    }
    // Collects the room numbers held in UserRole by the ticked items.
    QVector<int> rooms;
    for (int i = 0; i < clbRoomList->count(); ++i)
        if (clbRoomList->item(i)->checkState() == Qt::Checked)
            rooms.append(clbRoomList->item(i)->data(Qt::UserRole).toInt());
    // The wait cursor covers only the database call and is restored before any error box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = ReplaceGroupRooms(dm().conn(), currentId(), rooms, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        showError(error);
    reload(currentId());
}

void Tfrm_goups::spdRoomCleanClick()
{
    // Re-reading the group discards the unsaved room ticks.
    reload(currentId());
}
