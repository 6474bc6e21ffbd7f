/*
 * Two dialogs over the networked locks' parameter rows from LoadLockParamRows.
 * Tfrm_networklockparameterset lists every lock in a grid whose last three columns are edited in
 * place. It sends the current row's values through SetLockParams, or reloads its card users
 * through ReloadLockUsers, on the published TOperateControl. Tfrm_Initialize lists the same rows
 * with check boxes and clears the chosen kind of data from the ticked devices. Both windows wait
 * in the thread's doIt and show its progress messages in their own label, while the main window
 * gets the messages too.
 */
#include "network/ui/unt_networklockparameterset.h"

#include "cards/CardRecords.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_networklockparameterset)
LOCKDESK_REGISTER_FORM(Tfrm_Initialize)

namespace {

// Msg index used for every caption in these windows.
constexpr int MsgTitle = 0;
// Column order of the grid; ColumnCount gives the number of columns and has to stay last.
enum Column { ColRoom, ColName, ColBuilding, ColFloor, ColIp, ColMac, ColDelay, ColMode, ColSwipes, ColumnCount };

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Display title of a save mode. An unknown ID or a mode with an empty title shows the number, so
// ID 7 missing from the table shows "7".
QString saveModeTitle(const QVector<QPair<int, QString>> &modes, int id)
{
    for (const auto &m : modes)
        if (m.first == id && !m.second.isEmpty())
            return m.second;
    return QString::number(id);
}

// The save mode is chosen from table DataSaveMode in a box that exists only
// while the cell is edited; the cell keeps the mode's ID.
class SaveModeDelegate : public QStyledItemDelegate
{
public:
    SaveModeDelegate(const QVector<QPair<int, QString>> *modes, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_modes(modes)
    {}

    // The box lists every mode with its ID as item data; the cell's text is only a copy of the
    // title.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        for (const auto &m : *m_modes)
            box->addItem(m.second.isEmpty() ? QString::number(m.first) : m.second, m.first);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // An ID that is not in the list makes findData return -1, which leaves the box with
        // nothing chosen.
        box->setCurrentIndex(box->findData(index.data(Qt::UserRole)));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // With nothing chosen, the cell keeps its old ID and text.
        if (box->currentIndex() < 0)
            return;
        // The ID goes into UserRole, which currentRow reads; the title goes into DisplayRole for
        // showing.
        model->setData(index, box->currentData(), Qt::UserRole);
        model->setData(index, box->currentText(), Qt::DisplayRole);
    }

private:
    const QVector<QPair<int, QString>> *m_modes;
};

// Gives the named children their language tags (the form's section keys).
void tagChildren(QWidget *form, std::initializer_list<std::pair<const char *, int>> tags)
{
    // Names that are not found are skipped. Both constructors set the tags before calling
    // TranslateForm.
    for (const auto &[name, tag] : tags)
        if (QObject *o = form->findChild<QObject *>(QLatin1String(name)))
            o->setProperty("tag", tag);
}

// The windows wait in doIt; a station outside network mode has no thread.
TOperateControl *controlOrSay()
{
    // Null when no command thread was published; the warning is shown and the callers return.
    TOperateControl *c = TOperateControl::instance();
    if (!c)
        Prompt::instance().warn(Language().Msg(MsgTitle),
                                QStringLiteral("The station is not set up for networked locks."));
    return c;
}

// The main window (the board follows) and the window itself.
QList<QObject *> receiversOf(QWidget *w)
{
    QList<QObject *> out;
    // A window without a parent gets only its own messages.
    if (w->parentWidget())
        out << w->parentWidget()->window();
    out << w;
    return out;
}

}  // namespace

Tfrm_networklockparameterset::Tfrm_networklockparameterset(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_networklockparameterset"));
    setWindowTitle(QStringLiteral("联网锁参数设置"));
    resize(900, 520);
    auto *root = new QVBoxLayout(this);
    grid = new QTableWidget(0, ColumnCount, this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setHorizontalHeaderLabels({QStringLiteral("房号"), QStringLiteral("房间名称"), QStringLiteral("楼栋"),
                                     QStringLiteral("楼层"), QStringLiteral("IP地址"), QStringLiteral("MAC"),
                                     QStringLiteral("开门时间(秒)"), QStringLiteral("数据保存模式"),
                                     QStringLiteral("非法刷卡次数")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(grid, 1);
    Pl7 = new QLabel(this);
    Pl7->setObjectName(QStringLiteral("Pl7"));
    root->addWidget(Pl7);
    auto *buttons = new QHBoxLayout;
    bit_setcontrolinfo = button(this, "bit_setcontrolinfo", QStringLiteral("设置门锁信息"));
    BarterLock_BT = button(this, "BarterLock_BT", QStringLiteral("重载用户资料"));
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("刷新"));
    Exit_Bt = button(this, "Exit_Bt", QStringLiteral("关闭(&C)"));
    buttons->addWidget(bit_setcontrolinfo);
    buttons->addWidget(BarterLock_BT);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Exit_Bt);
    root->addLayout(buttons);
    connect(bit_setcontrolinfo, &QPushButton::clicked, this, &Tfrm_networklockparameterset::bit_setcontrolinfoClick);
    connect(BarterLock_BT, &QPushButton::clicked, this, &Tfrm_networklockparameterset::BarterLock_BTClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_networklockparameterset::BitBtn1Click);
    connect(Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
    tagChildren(this, {{"DBGrid1", 1001},
                       {"bit_setcontrolinfo", 1002},
                       {"BarterLock_BT", 1003},
                       {"BitBtn1", 1004},
                       {"Exit_Bt", 1005}});
    TranslateForm(this);
    LoadDataSaveModes(dm().conn(), &m_modes);
    // The delegate keeps a pointer to m_modes, so the modes are loaded first and stay in the
    // member. The grid owns the delegate.
    grid->setItemDelegateForColumn(ColMode, new SaveModeDelegate(&m_modes, grid));
    // The first load happens in the constructor. A later click reloads from the database and drops
    // any edits not yet sent.
    BitBtn1Click();
}

void Tfrm_networklockparameterset::BitBtn1Click()
{
    QString error;
    // After a failed load, the error is shown and the grid is rebuilt from whatever m_rows then
    // holds.
    if (!LoadLockParamRows(dm().conn(), &m_rows, &error))
        Prompt::instance().error(Language().Msg(MsgTitle), error);
    // Setting the count to 0 first drops the old items before the new count is set.
    grid->setRowCount(0);
    grid->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const TLockParamRow &r = m_rows.at(i);
        const QStringList texts = {QString::number(r.Room),  r.RoomStr, QString::number(r.Building),
                                   QString::number(r.Floor), r.IpAdder, r.Mac};
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            // The first six columns are read-only; the other three stay editable.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(i, c, item);
        }
        // Edited in place (plain items: thousands of rooms open at once);
        // the range is checked before anything is sent.
        auto *delay = new QTableWidgetItem;
        // Stored as an int in EditRole, so the default editor is a spin box.
        delay->setData(Qt::EditRole, r.DoorDelayTime);
        grid->setItem(i, ColDelay, delay);
        // Mode cell: the title is shown and the ID sits in UserRole for the delegate and
        // currentRow.
        auto *mode = new QTableWidgetItem(saveModeTitle(m_modes, r.DataSaveMode));
        mode->setData(Qt::UserRole, r.DataSaveMode);
        grid->setItem(i, ColMode, mode);
        auto *swipes = new QTableWidgetItem;
        swipes->setData(Qt::EditRole, r.HostilityBrushCard);
        grid->setItem(i, ColSwipes, swipes);
    }
    grid->resizeColumnsToContents();
    if (!m_rows.isEmpty())
        grid->selectRow(0);
    // With no rows, both send buttons are off.
    bit_setcontrolinfo->setEnabled(!m_rows.isEmpty());
    BarterLock_BT->setEnabled(!m_rows.isEmpty());
}

TLockParamRow Tfrm_networklockparameterset::currentRow() const
{
    const int i = grid->currentRow();
    // With no current row, a default row comes back, and its Room of 0 is what the click handlers
    // test.
    if (i < 0 || i >= m_rows.size())
        return {};
    TLockParamRow r = m_rows.at(i);
    // The database row with the three cells' current values laid over it: edits are not in m_rows
    // until a send succeeds.
    r.DoorDelayTime = grid->item(i, ColDelay)->data(Qt::EditRole).toInt();
    r.DataSaveMode = grid->item(i, ColMode)->data(Qt::UserRole).toInt();
    r.HostilityBrushCard = grid->item(i, ColSwipes)->data(Qt::EditRole).toInt();
    return r;
}

void Tfrm_networklockparameterset::bit_setcontrolinfoClick()
{
    const TLockParamRow r = currentRow();
    if (r.Room == 0)
        return;
    TOperateControl *c = controlOrSay();
    if (!c)
        return;
    // The wait cursor covers the whole SetLockParams call, which waits in doIt.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<QObject *> receivers = receiversOf(this);
    const int result = SetLockParams(dm().conn(), r, Prompt::instance(), *c, receivers);
    QApplication::restoreOverrideCursor();
    // A non-zero result keeps the sent values as the row's state. On 0 the cells keep the edits,
    // but m_rows keeps the old values.
    if (result != 0)
        m_rows[grid->currentRow()] = r;
}

void Tfrm_networklockparameterset::BarterLock_BTClick()
{
    const TLockParamRow r = currentRow();
    if (r.Room == 0)
        return;
    TOperateControl *c = controlOrSay();
    if (!c)
        return;
    const QList<QObject *> receivers = receiversOf(this);
    // The cards valid for the room are looked up at click time and sent again to its lock.
    ReloadLockUsers(r, CardsValidForRoom(r.Room), Prompt::instance(), *c, receivers);
}

bool Tfrm_networklockparameterset::event(QEvent *e)
{
    if (e->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
        // Every thread message is consumed here; only those that give a text change the label.
        const QString text = LockAdminProgressText(m->number(), m->wParam(), m->lParam(), p ? p->room() : 0);
        if (!text.isEmpty())
            Pl7->setText(text);
        return true;
    }
    return QDialog::event(e);
}

Tfrm_Initialize::Tfrm_Initialize(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Initialize"));
    setWindowTitle(QStringLiteral("初始化设备"));
    resize(640, 480);
    auto *root = new QVBoxLayout(this);
    lstview_device = new QTreeWidget(this);
    lstview_device->setObjectName(QStringLiteral("lstview_device"));
    lstview_device->setRootIsDecorated(false);
    lstview_device->setHeaderLabels({QStringLiteral("房号"), QStringLiteral("IP地址"), QStringLiteral("MAC")});
    root->addWidget(lstview_device, 1);
    auto *ticks = new QHBoxLayout;
    auto *all = button(this, "btnSelectAll", QStringLiteral("全选"));
    auto *none = button(this, "btnSelectNone", QStringLiteral("取消全选"));
    auto *invert = button(this, "btnInvert", QStringLiteral("反选"));
    ticks->addWidget(all);
    ticks->addWidget(none);
    ticks->addWidget(invert);
    ticks->addStretch();
    root->addLayout(ticks);
    auto *options = new QGroupBox(QStringLiteral("初始化选项"), this);
    options->setObjectName(QStringLiteral("rgInitOptions"));
    auto *optionRow = new QHBoxLayout(options);
    rgOptions = new QButtonGroup(this);
    // Button IDs 0..2 follow this order, and option() returns the checked ID. The group is
    // exclusive, and the InitSwipeRecords button starts checked.
    const QString titles[] = {QStringLiteral("设备参数"), QStringLiteral("刷卡记录数据"), QStringLiteral("用户卡片")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(titles[i], options);
        r->setObjectName(QStringLiteral("rbOption%1").arg(i));
        rgOptions->addButton(r, i);
        optionRow->addWidget(r);
    }
    rgOptions->button(InitSwipeRecords)->setChecked(true);
    root->addWidget(options);
    auto *warning =
        new QLabel(QStringLiteral("请谨慎使用该功能，初始化后设备中对应的数据将被清除，并且不能还原。"), this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setStyleSheet(QStringLiteral("color: #b00020;"));
    warning->setWordWrap(true);
    root->addWidget(warning);
    pnlInfoMation = new QLabel(this);
    pnlInfoMation->setObjectName(QStringLiteral("pnlInfoMation"));
    root->addWidget(pnlInfoMation);
    auto *buttons = new QHBoxLayout;
    btnInitialize = button(this, "atnInitilizedevice", QStringLiteral("初始化设备"));
    btnClose = button(this, "btnClose", QStringLiteral("关闭"));
    buttons->addStretch();
    buttons->addWidget(btnInitialize);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);

    connect(all, &QPushButton::clicked, this, [this] { SelectAll(0); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(1); });
    connect(invert, &QPushButton::clicked, this, [this] { SelectAll(2); });
    connect(lstview_device, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item, int column) {
        // Clicks in the other columns toggle the box; column 0 holds the box itself.
        if (item && column != 0)
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(btnInitialize, &QPushButton::clicked, this, &Tfrm_Initialize::atnInitilizedeviceExecute);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    tagChildren(this, {{"lstview_device", 1001},
                       {"btnSelectAll", 1002},
                       {"btnSelectNone", 1003},
                       {"btnInvert", 1004},
                       {"rgInitOptions", 1005},
                       {"lblWarning", 1006},
                       {"atnInitilizedevice", 1007},
                       {"btnClose", 1008}});
    TranslateForm(this);

    QString error;
    if (!LoadLockParamRows(dm().conn(), &m_rows, &error))
        Prompt::instance().error(Language().Msg(MsgTitle), error);
    // Items are added in m_rows order and never reordered, so item i stands for m_rows[i] in
    // atnInitilizedeviceExecute.
    for (const TLockParamRow &r : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(lstview_device, {QString::number(r.Room), r.IpAdder, r.Mac});
        // Setting a check state is what makes the box appear.
        item->setCheckState(0, Qt::Unchecked);
    }
}

int Tfrm_Initialize::option() const
{
    return rgOptions->checkedId();
}

void Tfrm_Initialize::SelectAll(int how)
{
    for (int i = 0; i < lstview_device->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstview_device->topLevelItem(i);
        // how is 0 to tick all, 1 to clear all and 2 to invert each item; any other value clears,
        // like 1.
        const bool on = how == 0 || (how == 2 && item->checkState(0) != Qt::Checked);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
}

void Tfrm_Initialize::atnInitilizedeviceExecute()
{
    QVector<TLockParamRow> ticked;
    for (int i = 0; i < lstview_device->topLevelItemCount(); ++i)
        if (lstview_device->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked.append(m_rows.at(i));
    // With nothing ticked, there is no thread lookup and no warning.
    if (ticked.isEmpty())
        return;
    TOperateControl *c = controlOrSay();
    if (!c)
        return;
    const QList<QObject *> receivers = receiversOf(this);
    // Waits in doIt. The progress reaches event() in the meantime and turns the buttons off at the
    // first device.
    InitializeDevices(ticked, option(), Prompt::instance(), *c, receivers);
    // doIt has come back: whatever the devices said, the window is usable again.
    btnInitialize->setEnabled(true);
    btnClose->setEnabled(true);
}

bool Tfrm_Initialize::event(QEvent *e)
{
    if (e->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        if (m->number() == WindowMessage::DeviceInitialisation) {
            const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
            bool number = false;
            // wParam 0 starts the run and 3 ends it; a payload that is not a number changes only
            // the text.
            const int w = m->wParam().toInt(&number);
            // The buttons rest from the first device to the end of the list.
            if (number && w == 0) {
                btnInitialize->setEnabled(false);
                btnClose->setEnabled(false);
            } else if (number && w == 3) {
                btnInitialize->setEnabled(true);
                btnClose->setEnabled(true);
            }
            pnlInfoMation->setText(LockAdminProgressText(m->number(), m->wParam(), m->lParam(), p ? p->room() : 0));
        }
        // Every thread message is consumed, including numbers other than DeviceInitialisation,
        // which leave the window unchanged.
        return true;
    }
    return QDialog::event(e);
}
