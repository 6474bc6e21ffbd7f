/*
 * Builds and drives the common-door dialog. The constructor lays out a door grid, a two-page field
 * editor and the action buttons, shows or hides them by mode and network flag, then loadRows fills
 * m_rows from the database and mirrors it into the grid. A change of the current row goes through
 * rowChanged, which copies that record into the editors via showDoor and recomputes every enabled
 * state in enableButtons. shownDoor reads the editors back into a record for saving or for device
 * commands. The chosen-door mask m_doors lives only in the window and is flipped by cell clicks in
 * choosing mode. Device commands are wrapped in m_linkIdle and setBusy, so the window stays open
 * while their progress messages arrive through event.
 */
#include "cards/ui/CommonDoor_Unit.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "network/LockAdmin.h"
#include "network/RmtClient.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Registers the dialog with the form registry; its factory opens it in ModeEdit with an empty door
// mask.
LOCKDESK_REGISTER_FORM_WITH(TCommonDoor_Form,
                            []() -> QWidget * { return new TCommonDoor_Form(nullptr, TCommonDoor_Form::ModeEdit); })

namespace {
// Grid row r stands for door r + 1 in the mask, so rows from 32 on can neither be shown as chosen
// nor toggled.
constexpr int MaxCommonDoors = 32;
// The enabled column has the same index in the 4-column and the 6-column layout, because the
// network columns are appended after it.
constexpr int EnabledColumn = 3;
constexpr int CommonDoor_GridTag = 1004;
constexpr int MaxMacDigits = 8;
const QColor EnabledColour(0x90, 0xEE, 0x90);
const QColor FailedColour(0xFF, 0xC0, 0xC0);

// A maxLength of 0 leaves the QLineEdit default limit in place.
QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *e = named(new QLineEdit(parent), name);
    if (maxLength)
        e->setMaxLength(maxLength);
    return e;
}

QSpinBox *spin(QWidget *parent, const char *name, int max)
{
    // The range is wider than a lock takes: the checks say what is wrong
    // instead of the box silently clamping a typed value.
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(0, max);
    return s;
}
}  // namespace

// m_network is read from the global lock settings once, here, so a change of network mode only
// affects windows opened later.
TCommonDoor_Form::TCommonDoor_Form(QWidget *parent, int dataMode, const TCommonDoorMask &doors)
    : QDialog(parent)
    , m_mode(dataMode)
    , m_network(LockSystemInfo.NetWorkLock == 1)
    , m_doors(doors)
{
    setObjectName(QStringLiteral("CommonDoor_Form"));
    setWindowTitle(QStringLiteral("Common doors"));
    const bool editing = m_mode == ModeEdit;
    auto *root = new QVBoxLayout(this);
    Hint_Label =
        named(new QLabel(QStringLiteral("Please select default(auto) common doors"), this), "Hint_Label", 1001);
    Hint_Label->setVisible(m_mode == ModeChoose);
    root->addWidget(Hint_Label);
    CommonDoor_DBGrid = named(new QTableWidget(this), "CommonDoor_DBGrid", CommonDoor_GridTag);
    // In network mode the grid gains IP and MAC columns. loadRows must build the same number of
    // cells per row, because paintRow touches the item of every column.
    CommonDoor_DBGrid->setColumnCount(m_network ? 6 : 4);
    QStringList headers{QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("描述"), QStringLiteral("启用")};
    if (m_network)
        headers << QStringLiteral("IP") << QStringLiteral("MAC");
    CommonDoor_DBGrid->setHorizontalHeaderLabels(headers);
    CommonDoor_DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CommonDoor_DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    CommonDoor_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CommonDoor_DBGrid->verticalHeader()->hide();
    // The choice column means nothing while the doors are being kept.
    CommonDoor_DBGrid->setColumnHidden(EnabledColumn, editing);
    root->addWidget(CommonDoor_DBGrid, 1);

    // The door's fields: read-only outside mode 2.
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    auto *general = named(new QWidget(PageControl1), "TabSheet1", 1010);
    auto *generalForm = new QFormLayout(general);
    Title_Edit = edit(general, "Title_Edit", 30);
    Describe_Edit = edit(general, "Describe_Edit", 50);
    Note_Edit = edit(general, "Note_Edit", 50);
    generalForm->addRow(taggedLabel("Title_Label", 1011, QStringLiteral("名称"), general), Title_Edit);
    generalForm->addRow(taggedLabel("Describe_Label", 1012, QStringLiteral("描述"), general), Describe_Edit);
    generalForm->addRow(taggedLabel("Note_Label", 1013, QStringLiteral("备注"), general), Note_Edit);
    PageControl1->addTab(general, QStringLiteral("基本信息"));
    auto *network = named(new QWidget(PageControl1), "TabSheet2", 1020);
    auto *networkForm = new QFormLayout(network);
    LockType_Cb = named(new QComboBox(network), "DBLookupComboBox2");
    LockType_Cb->addItems(Language().GetLocktype());
    // Pads the lock-type list to at least four entries, each showing its own index, so a stored
    // LockType from 0 to 3 has an item even when the translated list is shorter. Larger values are
    // clamped by showDoor.
    while (LockType_Cb->count() < 4)
        LockType_Cb->addItem(QString::number(LockType_Cb->count()));
    Ip_Edit = edit(network, "Ip_Edit", 15);
    Mask_Edit = edit(network, "Mask_Edit", 15);
    Gateway_Edit = edit(network, "Gateway_Edit", 15);
    Mac_Edit = edit(network, "Mac_Edit", MaxMacDigits);
    // The validator accepts at most eight hex digits, matching MaxMacDigits; an empty field is
    // also accepted.
    Mac_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), Mac_Edit));
    DoorDelay_Edit = spin(network, "DoorDelay_Edit", 999);
    DataSaveMode_Cb = named(new QComboBox(network), "DataSaveMode_Cb");
    DataSaveMode_Cb->addItems(Language().GetDataSaveMode());
    Hostility_Edit = spin(network, "Hostility_Edit", 9999);
    networkForm->addRow(taggedLabel("LockType_Label", 1021, QStringLiteral("门锁类型"), network), LockType_Cb);
    networkForm->addRow(taggedLabel("Ip_Label", 1022, QStringLiteral("IP 地址"), network), Ip_Edit);
    networkForm->addRow(taggedLabel("Mask_Label", 1023, QStringLiteral("子网掩码"), network), Mask_Edit);
    networkForm->addRow(taggedLabel("Gateway_Label", 1024, QStringLiteral("网关"), network), Gateway_Edit);
    networkForm->addRow(taggedLabel("Mac_Label", 1025, QStringLiteral("MAC"), network), Mac_Edit);
    networkForm->addRow(taggedLabel("DoorDelay_Label", 1026, QStringLiteral("开门时间(秒)"), network), DoorDelay_Edit);
    networkForm->addRow(taggedLabel("DataSaveMode_Label", 1027, QStringLiteral("数据保存模式"), network),
                        DataSaveMode_Cb);
    networkForm->addRow(taggedLabel("Hostility_Label", 1028, QStringLiteral("非法刷卡次数"), network), Hostility_Edit);
    PageControl1->addTab(network, QStringLiteral("TCP/IP信息"));
    // The TCP/IP page stays in the tab widget and is only hidden, so its index stays 1 and
    // DBLookupComboBox2Click can switch to it.
    PageControl1->setTabVisible(1, m_network);
    root->addWidget(PageControl1);

    auto *actions = new QHBoxLayout;
    Add_Bt = named(new QPushButton(QStringLiteral("新增"), this), "Add_Bt", 1030);
    Post_Bt = named(new QPushButton(QStringLiteral("Save"), this), "Post_Bt", 1031);
    Delete_Bt = named(new QPushButton(QStringLiteral("删除"), this), "Delete_Bt", 1032);
    TestLink_BT = named(new QPushButton(QStringLiteral("测试连接"), this), "TestLink_BT", 1033);
    bit_setcontrolinfo = named(new QPushButton(QStringLiteral("设置门锁信息"), this), "bit_setcontrolinfo", 1034);
    BitBtn1 = named(new QPushButton(QStringLiteral("设置所有IP"), this), "BitBtn1", 1035);
    btnUpdateDevice = named(new QPushButton(QStringLiteral("更新至服务器"), this), "btnUpdateDevice", 1036);
    for (QPushButton *b : {Add_Bt, Post_Bt, Delete_Bt, TestLink_BT, bit_setcontrolinfo, BitBtn1, btnUpdateDevice})
        actions->addWidget(b);
    actions->addStretch();
    root->addLayout(actions);
    for (QPushButton *b : {Add_Bt, Post_Bt, Delete_Bt})
        b->setVisible(editing);
    for (QPushButton *b : {TestLink_BT, bit_setcontrolinfo, BitBtn1, btnUpdateDevice})
        b->setVisible(editing && m_network);

    auto *bottom = new QHBoxLayout;
    Pl7 = named(new QLabel(this), "Pl7");
    Pl7->setMinimumWidth(300);
    bottom->addWidget(Pl7, 1);
    Ok_Bt = named(new QPushButton(QStringLiteral("Ok"), this), "Ok_Bt", 1002);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1003);
    // In ModeViewOnly the Ok button is shown but disabled; in ModeEdit it is hidden; in the other
    // two modes it is usable.
    Ok_Bt->setEnabled(m_mode != ModeViewOnly);
    Ok_Bt->setVisible(!editing);
    bottom->addWidget(Ok_Bt);
    bottom->addWidget(Close_Bt);
    root->addLayout(bottom);

    connect(Ok_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Ok_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(CommonDoor_DBGrid, &QTableWidget::cellClicked, this,
            [this](int row, int) { CommonDoor_DBGridCellClick(row); });
    // currentCellChanged also fires on keyboard moves, while cellClicked only toggles the choice.
    // loadRows blocks both while it refills the grid and then calls rowChanged itself.
    connect(CommonDoor_DBGrid, &QTableWidget::currentCellChanged, this, [this] { rowChanged(); });
    connect(Add_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Add_BtClick);
    connect(Post_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Post_BtClick);
    connect(Delete_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::Delete_BtClick);
    connect(TestLink_BT, &QPushButton::clicked, this, &TCommonDoor_Form::TestLink_BTClick);
    connect(bit_setcontrolinfo, &QPushButton::clicked, this, &TCommonDoor_Form::bit_setcontrolinfoClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TCommonDoor_Form::BitBtn1Click);
    connect(btnUpdateDevice, &QPushButton::clicked, this, &TCommonDoor_Form::btnUpdateDeviceClick);
    connect(LockType_Cb, &QComboBox::activated, this, &TCommonDoor_Form::DBLookupComboBox2Click);
    TranslateForm(this);

    loadRows();
    resize(editing ? 760 : 560, editing ? 620 : 420);
}

// Reloads all doors and makes current the row whose ID equals selectId, falling back to the first
// row. With the default selectId of 0, the first row is chosen unless a door has ID 0. A failed
// load reports the error and still draws whatever m_rows then holds. Any pending add ends here, so
// the editors show the selected row again.
void TCommonDoor_Form::loadRows(int selectId)
{
    QString error;
    if (!LoadCommonDoors(dm().conn(), &m_rows, &error))
        Prompt::instance().error(Language().Msg(0), error);
    // Without the blocker, setItem and setCurrentCell would fire rowChanged against a half-filled
    // grid and a stale m_rows index.
    const QSignalBlocker block(CommonDoor_DBGrid);
    CommonDoor_DBGrid->setRowCount(int(m_rows.size()));
    int current = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const TCommonDoorRecord &d = m_rows.at(r);
        // The enabled cell is left blank here and filled by paintRow from m_doors; the table's own
        // enabled value is never read.
        QStringList cells{QString::number(d.ID), d.Title, d.Describe, QString()};
        if (m_network)
            cells << d.IpAddress << d.Mac;
        for (int c = 0; c < cells.size(); ++c)
            CommonDoor_DBGrid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        paintRow(r);
        if (d.ID == selectId)
            current = r;
    }
    CommonDoor_DBGrid->resizeColumnsToContents();
    if (current >= 0)
        CommonDoor_DBGrid->setCurrentCell(current, 0);
    m_adding = false;
    rowChanged();
}

// With door 3 in m_doors, row 2 gets the tick and EnabledColour across all columns. In edit mode,
// an unchosen row whose Flag is 2 gets FailedColour. A chosen door wins over a failed one, and any
// other row is reset to the default brush.
void TCommonDoor_Form::paintRow(int row)
{
    const bool chosen = row < MaxCommonDoors && CommonDoorChosen(m_doors, row + 1);
    CommonDoor_DBGrid->item(row, EnabledColumn)->setText(chosen ? QStringLiteral("✔") : QString());
    // While the doors are kept, a door whose lock did not take its last
    // setting is marked, as the rooms dialog marks its rooms.
    const bool failed = m_mode == ModeEdit && m_rows.at(row).Flag == 2;
    const QBrush brush = chosen ? QBrush(EnabledColour) : failed ? QBrush(FailedColour) : QBrush();
    for (int c = 0; c < CommonDoor_DBGrid->columnCount(); ++c)
        CommonDoor_DBGrid->item(row, c)->setBackground(brush);
}

void TCommonDoor_Form::showDoor(const TCommonDoorRecord &d)
{
    Title_Edit->setText(d.Title);
    Describe_Edit->setText(d.Describe);
    Note_Edit->setText(d.Note);
    // A stored lock type outside the list shows as the nearest end item. If the door is then
    // saved, shownDoor writes that clamped index back.
    LockType_Cb->setCurrentIndex(qBound(0, d.LockType, LockType_Cb->count() - 1));
    Ip_Edit->setText(d.IpAddress);
    Mask_Edit->setText(d.SubnetMask);
    Gateway_Edit->setText(d.Gateway);
    Mac_Edit->setText(d.Mac);
    DoorDelay_Edit->setValue(d.DoorDelayTime);
    // An out-of-range save mode leaves the combo unselected (-1), which shownDoor later stores as
    // 0.
    DataSaveMode_Cb->setCurrentIndex(d.DataSaveMode < DataSaveMode_Cb->count() ? d.DataSaveMode : -1);
    Hostility_Edit->setValue(d.HostilityBrushCard);
}

// Starts from the current row's record, so fields without an editor, such as ID and Flag, carry
// over into a save. While adding it starts from a default record instead.
TCommonDoorRecord TCommonDoor_Form::shownDoor() const
{
    TCommonDoorRecord d;
    const int row = CommonDoor_DBGrid->currentRow();
    if (!m_adding && row >= 0 && row < m_rows.size())
        d = m_rows.at(row);
    d.Title = Title_Edit->text();
    d.Describe = Describe_Edit->text();
    d.Note = Note_Edit->text();
    // An unselected combo reports -1; that is stored as lock type 0.
    d.LockType = LockType_Cb->currentIndex() < 0 ? 0 : LockType_Cb->currentIndex();
    d.IpAddress = Ip_Edit->text();
    d.SubnetMask = Mask_Edit->text();
    d.Gateway = Gateway_Edit->text();
    d.Mac = Mac_Edit->text();
    d.DoorDelayTime = DoorDelay_Edit->value();
    d.DataSaveMode = qMax(0, DataSaveMode_Cb->currentIndex());
    d.HostilityBrushCard = Hostility_Edit->value();
    return d;
}

// While adding, the editors hold the new door and must not be overwritten by a row change, so only
// the buttons are refreshed. Without a valid current row the editors are emptied with a default
// record.
void TCommonDoor_Form::rowChanged()
{
    const int row = CommonDoor_DBGrid->currentRow();
    if (!m_adding)
        showDoor(row >= 0 && row < m_rows.size() ? m_rows.at(row) : TCommonDoorRecord{});
    enableButtons();
}

// Every enabled state comes from the mode, m_busy, m_adding, m_linkIdle and the door in the
// editors. Because the door is read through shownDoor, this must run after showDoor. Example: in a
// networked edit window, a row with LockType 1, an IP and a MAC, an existing operate control and
// no running command enables the link test and parameter buttons. The same row with an empty IP
// keeps them disabled.
void TCommonDoor_Form::enableButtons()
{
    const bool editing = m_mode == ModeEdit && !m_busy;
    for (QWidget *w :
         {static_cast<QWidget *>(Title_Edit), static_cast<QWidget *>(Describe_Edit), static_cast<QWidget *>(Note_Edit)})
        w->setEnabled(editing);
    const TCommonDoorRecord d = shownDoor();
    // Lock type 0 counts as not networked, so its address fields stay locked even in network mode.
    const bool networked = editing && m_network && d.LockType != 0;
    LockType_Cb->setEnabled(editing && m_network);
    for (QWidget *w :
         {static_cast<QWidget *>(Ip_Edit), static_cast<QWidget *>(Mask_Edit), static_cast<QWidget *>(Gateway_Edit),
          static_cast<QWidget *>(Mac_Edit), static_cast<QWidget *>(DoorDelay_Edit),
          static_cast<QWidget *>(DataSaveMode_Cb), static_cast<QWidget *>(Hostility_Edit)})
        w->setEnabled(networked);
    const bool hasRow = CommonDoor_DBGrid->currentRow() >= 0 && !m_adding;
    // The link test, parameter and IP buttons need the operate-control instance; the upload button
    // does not.
    const bool thread = TOperateControl::instance() != nullptr;
    const bool addressed = !d.IpAddress.trimmed().isEmpty() && !d.Mac.trimmed().isEmpty() && d.LockType != 0;
    Add_Bt->setEnabled(editing && !m_adding);
    Post_Bt->setEnabled(editing);
    Delete_Bt->setEnabled(editing && hasRow);
    TestLink_BT->setEnabled(networked && hasRow && addressed && thread && m_linkIdle);
    bit_setcontrolinfo->setEnabled(networked && hasRow && addressed && thread && m_linkIdle);
    BitBtn1->setEnabled(editing && m_network && thread && m_linkIdle);
    btnUpdateDevice->setEnabled(editing && m_linkIdle);
    Close_Bt->setEnabled(!m_busy);
    CommonDoor_DBGrid->setEnabled(!m_busy);
}

// QApplication stacks override cursors, so every setBusy(true) needs a matching setBusy(false), or
// the wait cursor stays.
void TCommonDoor_Form::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    enableButtons();
}

// Command progress goes to the main window, when one exists, and to this dialog, whose event
// handler shows it in Pl7.
QList<QObject *> TCommonDoor_Form::receivers()
{
    QList<QObject *> to;
    if (QObject *main = MainWindowReceiver())
        to << main;
    to << this;
    return to;
}

// A row at 32 or above, or past the loaded rows, has no door bit. Example: clicking row 0 in
// choosing mode toggles door 1 in m_doors and repaints that row.
void TCommonDoor_Form::CommonDoor_DBGridCellClick(int row)
{
    // Only the choosing window flips doors; the view modes only show them.
    if (m_mode == ModeView || m_mode == ModeEdit || m_mode == ModeViewOnly || row < 0 || row >= MaxCommonDoors ||
        row >= m_rows.size())
        return;
    SetCommonDoorChosen(m_doors, row + 1, !CommonDoorChosen(m_doors, row + 1));
    paintRow(row);
}

// The record is rebuilt from the editors, passed through ApplyCommonDoorLockType with the newly
// activated index and shown again. Nothing is stored until Post. A nonzero type switches to the
// TCP/IP page.
void TCommonDoor_Form::DBLookupComboBox2Click()
{
    if (m_mode != ModeEdit)
        return;
    TCommonDoorRecord d = shownDoor();
    ApplyCommonDoorLockType(d, LockType_Cb->currentIndex());
    showDoor(d);
    if (d.LockType != 0)
        PageControl1->setCurrentIndex(1);
    enableButtons();
}

// Only the editors are cleared and m_adding is set; the grid keeps its rows until a successful
// Post, whose loadRows ends the add.
void TCommonDoor_Form::Add_BtClick()
{
    m_adding = true;
    showDoor(TCommonDoorRecord{});
    PageControl1->setCurrentIndex(0);
    Title_Edit->setFocus();
    enableButtons();
}

// After a successful save the grid is reloaded and the row with d.ID is reselected. When the save
// fails, the editors keep the typed values.
void TCommonDoor_Form::Post_BtClick()
{
    TCommonDoorRecord d = shownDoor();
    if (!SaveCommonDoor(dm().conn(), d, m_adding, Prompt::instance()))
        return;
    loadRows(d.ID);
}

// The reload gets no selectId, so the first remaining row becomes current.
void TCommonDoor_Form::Delete_BtClick()
{
    const int row = CommonDoor_DBGrid->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    if (DeleteCommonDoor(dm().conn(), m_rows.at(row).ID, Prompt::instance()))
        loadRows();
}

// m_linkIdle and m_busy are set for the length of the call. This keeps the device buttons grey and
// lets reject refuse to close; both are restored once the call returns, whatever its outcome.
void TCommonDoor_Form::TestLink_BTClick()
{
    TOperateControl *control = TOperateControl::instance();
    if (!control)
        return;
    Pl7->clear();
    m_linkIdle = false;
    setBusy(true);
    TestCommonDoorLink(shownDoor(), Prompt::instance(), *control, receivers());
    m_linkIdle = true;
    setBusy(false);
}

// The door is read before the call so that, after the reload, the same door can be reselected by
// its ID.
void TCommonDoor_Form::bit_setcontrolinfoClick()
{
    TOperateControl *control = TOperateControl::instance();
    if (!control)
        return;
    const TCommonDoorRecord d = shownDoor();
    Pl7->clear();
    m_linkIdle = false;
    setBusy(true);
    SetCommonDoorParams(dm().conn(), d, Prompt::instance(), *control, receivers());
    m_linkIdle = true;
    setBusy(false);
    loadRows(d.ID);
}

// The current door's ID is captured first so that it can be reselected after the reload. The
// per-door results are shown only when AssignIpAddresses returns nonzero.
void TCommonDoor_Form::BitBtn1Click()
{
    TOperateControl *control = TOperateControl::instance();
    if (!control)
        return;
    Pl7->clear();
    const int id = shownDoor().ID;
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    QVector<TIpResult> rows;
    // Close stays grey until every door has answered.
    m_linkIdle = false;
    setBusy(true);
    const int r =
        AssignIpAddresses(dm().conn(), TIpTarget::CommonDoors, Prompt::instance(), *control, &rows, &rmt, receivers());
    m_linkIdle = true;
    setBusy(false);
    loadRows(id);
    if (r != 0)
        ShowIpResults(this, rows);
}

// A successful upload accepts the dialog and then calls EndProgram; a failed one leaves the window
// open.
void TCommonDoor_Form::btnUpdateDeviceClick()
{
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    if (!UploadDevices(dm().conn(), rmt, Prompt::instance()))
        return;
    accept();
    EndProgram();
}

// The current door's ID and name are set only when a row is current; otherwise the earlier values
// (0 and empty at start) stay. The lock list is derived from all loaded rows together with the
// chosen mask.
void TCommonDoor_Form::Ok_BtClick()
{
    const int row = CommonDoor_DBGrid->currentRow();
    if (row >= 0 && row < m_rows.size()) {
        m_currentId = m_rows.at(row).ID;
        m_currentName = m_rows.at(row).Title;
    }
    QVector<TCommonDoorRow> rows;
    for (const TCommonDoorRecord &d : std::as_const(m_rows))
        rows.append({d.ID, d.Title, d.Describe, d.IpAddress, d.Mac, d.LockType});
    m_locks = CommonDoorLocksOfRows(rows, m_doors, QString());
    accept();
}

// Every window message is consumed here. Only the three device-progress kinds update Pl7, and an
// empty text keeps the previous line. room is 0 when the message carries no device progress.
bool TCommonDoor_Form::event(QEvent *e)
{
    if (e->type() != TWindowMessageEvent::eventType())
        return QDialog::event(e);
    const auto *m = static_cast<TWindowMessageEvent *>(e);
    const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
    const int room = p ? p->room() : 0;
    switch (m->number()) {
    case WindowMessage::ControllerSettings:
    case WindowMessage::LinkTest:
    case WindowMessage::IpSetting: {
        const QString text = DeviceSetupProgressText(m->number(), m->wParam(), m->lParam(), room);
        if (!text.isEmpty())
            Pl7->setText(text);
        return true;
    }
    default:
        return true;
    }
}

// Escape and Close_Bt both end up here.
void TCommonDoor_Form::reject()
{
    // A running command keeps the window: its messages come here.
    if (m_busy)
        return;
    QDialog::reject();
}
