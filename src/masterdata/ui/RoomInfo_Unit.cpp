/*
 * Edits the room table: a grid of rooms over two pages of fields, room data on the first and the
 * networked lock's settings on the second. Building, room-type, lock-type and save-mode lookups
 * are read into combo boxes before the rooms, and the grid shows their titles in place of IDs. The
 * row being shown is kept in m_current, and shownRow lays the field texts over it, so fields the
 * dialog does not show keep their stored values on save. Extra buttons number a new room, assign
 * lock IP addresses and upload devices, each enabled only while browsing, and closing is held back
 * while two locks share an address.
 */
#include "masterdata/ui/RoomInfo_Unit.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "masterdata/Buildings.h"
#include "masterdata/RoomTypes.h"
#include "network/DeviceSetup.h"
#include "network/RmtClient.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TroomInfo_Form)

namespace {

// Indices of the grid columns in the order setColumns gives them; the constructor hides the
// network columns by these.
enum GridColumn {
    ColRoom,
    ColName,
    ColBuilding,
    ColFloor,
    ColDistrict,
    ColType,
    ColLockType,
    ColIp,
    ColMac,
    ColSwitch
};

// Up to eight hex digits of either case; an empty text passes.
QValidator *hexCode(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{0,8}$")), parent);
}
// Up to max decimal digits with no sign, e.g. max 4 builds ^\d{0,4}$; an empty text passes.
QValidator *digits(QObject *parent, int max)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,%1}$").arg(max)), parent);
}

// Nine digits keep a room number within int range: 999999999 is below 2147483647.
constexpr int RoomDigits = 9;
constexpr int SmallDigits = 4;

// Trimmed text that is not an integer, empty text included, gives the fallback: "" as a floor
// gives 1, " 12 " gives 12.
int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void selectData(QComboBox *c, int id)
{
    // An ID missing from the combo gives index -1 and so no selection; shownRow then falls back to
    // m_current's value.
    const int i = c->findData(id);
    c->setCurrentIndex(i);
}

}  // namespace

TroomInfo_Form::TroomInfo_Form(QWidget *parent)
    : TMasterDataForm(parent)
{
    setObjectName(QStringLiteral("roomInfo_Form"));
    setWindowTitle(QStringLiteral("客房资料"));
    // Read once when the dialog opens; SaveRoom, AutoNumberRoom and ApplyLockType all use this
    // copy.
    m_settings = TRoomSettings::from(LockSystemInfo);
    Grid->setProperty("tag", 1001);
    setColumns({QStringLiteral("房号"), QStringLiteral("房间名称"), QStringLiteral("楼栋"), QStringLiteral("楼层"),
                QStringLiteral("区域"), QStringLiteral("房型"), QStringLiteral("门锁类型"), QStringLiteral("IP 地址"),
                QStringLiteral("MAC"), QStringLiteral("开关编码")});

    auto *root = new QVBoxLayout(this);
    root->addWidget(Grid, 1);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    TabSheet1 = named(new QWidget, "TabSheet1", 1002);
    TabSheet2 = named(new QWidget, "TabSheet2", 1003);
    PageControl1->addTab(TabSheet1, QStringLiteral("客房信息"));
    PageControl1->addTab(TabSheet2, QStringLiteral("TCP/IP信息"));
    buildRoomPage(TabSheet1);
    buildNetworkPage(TabSheet2);
    root->addWidget(PageControl1);

    QHBoxLayout *buttons = buildButtons();
    AutoAdd_Bt = named(new QPushButton(QStringLiteral("自动增加房号(&Z)"), this), "AutoAdd_Bt", 1030);
    SetIp_Bt = named(new QPushButton(QStringLiteral("分配IP地址"), this), "SetIp_Bt", 1031);
    Upload_Bt = named(new QPushButton(QStringLiteral("更新至服务器"), this), "Upload_Bt", 1032);
    // Each extra button goes just before Close, at++ keeping their order: AutoAdd, SetIp, Upload,
    // Close.
    int at = buttons->indexOf(Close_Bt);
    for (QPushButton *b : {AutoAdd_Bt, SetIp_Bt, Upload_Bt}) {
        b->setAutoDefault(false);
        buttons->insertWidget(at++, b);
    }
    root->addLayout(buttons);
    connect(AutoAdd_Bt, &QPushButton::clicked, this, &TroomInfo_Form::AutoAdd_BtClick);
    connect(SetIp_Bt, &QPushButton::clicked, this, &TroomInfo_Form::SetIp_BtClick);
    connect(Upload_Bt, &QPushButton::clicked, this, &TroomInfo_Form::Upload_BtClick);

    // Translated only after every tagged widget, including the extra buttons and both pages,
    // exists.
    TranslateForm(this);

    // The network parts follow the installation's networked devices.
    const bool locks = m_settings.NetWorkLock;
    const bool switches = m_settings.NetWorkSwitch;
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), locks);
    SetIp_Bt->setVisible(locks);
    Switch_Gb->setVisible(switches);
    Upload_Bt->setVisible(locks || switches);
    // The lock type, IP and MAC columns show only with networked locks, the switch code column
    // only with networked switches.
    Grid->setColumnHidden(ColLockType, !locks);
    Grid->setColumnHidden(ColIp, !locks);
    Grid->setColumnHidden(ColMac, !locks);
    Grid->setColumnHidden(ColSwitch, !switches);
    LocalIp_Label->setText(LocalIpAddress());

    resize(820, 620);
    // Lookups load before the rows because loadRows turns IDs into combo titles; without them the
    // grid would show bare numbers.
    if (dm().conn().isOpen()) {
        loadLookups();
        reload();
    } else {
        setState(Browse);
    }
}

void TroomInfo_Form::Execute(QWidget *parent)
{
    TroomInfo_Form f(parent);
    f.exec();
}

void TroomInfo_Form::buildRoomPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    Room_Edit = named(new QLineEdit(page), "Room_Edit");
    Room_Edit->setValidator(digits(Room_Edit, RoomDigits));
    RoomStr_Edit = named(new QLineEdit(page), "RoomStr_Edit");
    RoomStr_Edit->setMaxLength(RoomLimits::TextWidth);
    Building_Cb = named(new QComboBox(page), "Building_Cb");
    Floor_Edit = named(new QLineEdit(page), "Floor_Edit");
    Floor_Edit->setValidator(digits(Floor_Edit, SmallDigits));
    District_Edit = named(new QLineEdit(page), "District_Edit");
    District_Edit->setValidator(digits(District_Edit, SmallDigits));
    RoomType_Cb = named(new QComboBox(page), "RoomType_Cb");
    form->addRow(taggedLabel("Label1", 1011, QStringLiteral("房号"), page), Room_Edit);
    form->addRow(taggedLabel("Label2", 1012, QStringLiteral("房间名称"), page), RoomStr_Edit);
    form->addRow(taggedLabel("Label3", 1013, QStringLiteral("楼栋"), page), Building_Cb);
    form->addRow(taggedLabel("Label4", 1014, QStringLiteral("楼层"), page), Floor_Edit);
    form->addRow(taggedLabel("Label5", 1015, QStringLiteral("区域"), page), District_Edit);
    form->addRow(taggedLabel("Label6", 1016, QStringLiteral("房型"), page), RoomType_Cb);
    Switch_Gb = named(new QGroupBox(QStringLiteral("联网开关"), page), "Switch_Gb", 1020);
    auto *sw = new QFormLayout(Switch_Gb);
    SwitchMac_Edit = named(new QLineEdit(Switch_Gb), "SwitchMac_Edit");
    SwitchMac_Edit->setValidator(hexCode(SwitchMac_Edit));
    sw->addRow(taggedLabel("Label7", 1021, QStringLiteral("开关编码"), Switch_Gb), SwitchMac_Edit);
    form->addRow(Switch_Gb);

    for (QLineEdit *e : {Room_Edit, RoomStr_Edit, Floor_Edit, District_Edit, SwitchMac_Edit})
        connect(e, &QLineEdit::textEdited, this, &TroomInfo_Form::fieldEdited);
    // Combos use activated, which only the operator's choice emits, so selecting by code is no
    // edit.
    for (QComboBox *c : {Building_Cb, RoomType_Cb})
        connect(c, &QComboBox::activated, this, &TroomInfo_Form::fieldEdited);
    // Clicks into these four fields go through eventFilter.
    for (QLineEdit *e : {Room_Edit, RoomStr_Edit, Floor_Edit, District_Edit})
        e->installEventFilter(this);
}

void TroomInfo_Form::buildNetworkPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    LockType_Cb = named(new QComboBox(page), "LockType_Cb");
    LockType_Label = taggedLabel("Label10", 1040, QStringLiteral("门锁类型"), page);
    Ip_Edit = named(new QLineEdit(page), "Ip_Edit");
    Ip_Edit->setMaxLength(RoomLimits::TextWidth);
    Mask_Edit = named(new QLineEdit(page), "Mask_Edit");
    Mask_Edit->setMaxLength(RoomLimits::TextWidth);
    Gateway_Edit = named(new QLineEdit(page), "Gateway_Edit");
    Gateway_Edit->setMaxLength(RoomLimits::TextWidth);
    Mac_Edit = named(new QLineEdit(page), "Mac_Edit");
    Mac_Edit->setValidator(hexCode(Mac_Edit));
    DoorDelay_Edit = named(new QLineEdit(page), "DoorDelay_Edit");
    DoorDelay_Edit->setValidator(digits(DoorDelay_Edit, SmallDigits));
    DataSaveMode_Cb = named(new QComboBox(page), "DataSaveMode_Cb");
    Hostility_Edit = named(new QLineEdit(page), "Hostility_Edit");
    Hostility_Edit->setValidator(digits(Hostility_Edit, SmallDigits));
    LocalIp_Label = named(new QLabel(page), "LocalIp_Label");
    form->addRow(LockType_Label, LockType_Cb);
    form->addRow(taggedLabel("Label11", 1041, QStringLiteral("IP 地址"), page), Ip_Edit);
    form->addRow(taggedLabel("Label12", 1042, QStringLiteral("子网掩码"), page), Mask_Edit);
    form->addRow(taggedLabel("Label13", 1043, QStringLiteral("网关"), page), Gateway_Edit);
    form->addRow(taggedLabel("Label14", 1044, QStringLiteral("MAC"), page), Mac_Edit);
    form->addRow(taggedLabel("Label15", 1045, QStringLiteral("开门延时(秒)"), page), DoorDelay_Edit);
    form->addRow(taggedLabel("Label16", 1046, QStringLiteral("数据保存方式"), page), DataSaveMode_Cb);
    form->addRow(taggedLabel("Label17", 1047, QStringLiteral("非法刷卡次数"), page), Hostility_Edit);
    form->addRow(taggedLabel("Label18", 1048, QStringLiteral("本机IP地址"), page), LocalIp_Label);

    for (QLineEdit *e : {Ip_Edit, Mask_Edit, Gateway_Edit, Mac_Edit, DoorDelay_Edit, Hostility_Edit})
        connect(e, &QLineEdit::textEdited, this, &TroomInfo_Form::fieldEdited);
    connect(DataSaveMode_Cb, &QComboBox::activated, this, &TroomInfo_Form::fieldEdited);
    // The lock type goes to LockType_CbChange, which starts editing itself after adjusting the
    // dependent fields.
    connect(LockType_Cb, &QComboBox::activated, this, &TroomInfo_Form::LockType_CbChange);
}

void TroomInfo_Form::loadLookups()
{
    QString error;
    QVector<TBuildingRow> buildings;
    QVector<TRoomTypeRow> types;
    TIdTitles lockTypes, modes;
    // The reads stop at the first failure; the error is shown and the combos keep what they held
    // before.
    if (!ReadBuildings(dm().conn(), &buildings, &error) ||
        !ReadRoomTypes(dm().conn(), dm().dialect(), &types, &error) ||
        !ReadLockTypes(dm().conn(), &lockTypes, &error) || !ReadDataSaveModes(dm().conn(), &modes, &error)) {
        Prompt::instance().error(Language().GetValue(MasterDataMsg::Caption), error);
        return;
    }
    Building_Cb->clear();
    for (const TBuildingRow &b : buildings)
        Building_Cb->addItem(b.building_name, b.building_id);
    RoomType_Cb->clear();
    for (const TRoomTypeRow &t : types)
        RoomType_Cb->addItem(t.Title, t.ID);
    LockType_Cb->clear();
    for (const auto &[id, title] : lockTypes)
        LockType_Cb->addItem(title, id);
    DataSaveMode_Cb->clear();
    for (const auto &[id, title] : modes)
        DataSaveMode_Cb->addItem(title, id);
}

bool TroomInfo_Form::loadRows(QVector<Row> *rows, QString *error)
{
    if (!ReadRooms(dm().conn(), &m_rooms, error))
        return false;
    for (const TRoomRow &r : std::as_const(m_rooms)) {
        const int b = Building_Cb->findData(r.Building);
        const int t = RoomType_Cb->findData(r.RoomType);
        const int l = LockType_Cb->findData(r.locktype);
        // The key is the row ID, not the room number; a building, type or lock type missing from
        // its combo shows as its number, and Flag passes through for the row colour.
        rows->append({r.ID,
                      {r.Room, r.room_str, b >= 0 ? Building_Cb->itemText(b) : QString::number(r.Building), r.Floor,
                       r.District, t >= 0 ? RoomType_Cb->itemText(t) : QString::number(r.RoomType),
                       l >= 0 ? LockType_Cb->itemText(l) : QString::number(r.locktype), r.ipadder, r.mac, r.switchmac},
                      r.Flag});
    }
    return true;
}

void TroomInfo_Form::showFields(const TRoomRow &r)
{
    // A room number of 0 or below shows as blank.
    Room_Edit->setText(r.Room > 0 ? QString::number(r.Room) : QString());
    RoomStr_Edit->setText(r.room_str);
    selectData(Building_Cb, r.Building);
    Floor_Edit->setText(QString::number(r.Floor));
    District_Edit->setText(QString::number(r.District));
    selectData(RoomType_Cb, r.RoomType);
    SwitchMac_Edit->setText(r.switchmac);
    selectData(LockType_Cb, r.locktype);
    Ip_Edit->setText(r.ipadder);
    Mask_Edit->setText(r.SubnetMask);
    Gateway_Edit->setText(r.Gateway);
    Mac_Edit->setText(r.mac);
    DoorDelay_Edit->setText(QString::number(r.doordelaytime));
    selectData(DataSaveMode_Cb, r.datasavemode);
    Hostility_Edit->setText(QString::number(r.hostilitybrushcard));
    // Setting the combos by code emits no activated signal, so the enabling is refreshed here.
    enableNetworkFields();
}

TRoomRow TroomInfo_Form::shownRow() const
{
    // Fields the dialog does not show keep their stored values.
    TRoomRow r = m_current;
    // Empty or non-numeric text falls back: room 0, floor and district 1, door delay and the
    // hostility count 0; a combo with no selection keeps m_current's ID.
    r.Room = numberOr(Room_Edit->text(), 0);
    r.room_str = RoomStr_Edit->text();
    r.Building = Building_Cb->currentIndex() >= 0 ? Building_Cb->currentData().toInt() : m_current.Building;
    r.Floor = numberOr(Floor_Edit->text(), 1);
    r.District = numberOr(District_Edit->text(), 1);
    r.RoomType = RoomType_Cb->currentIndex() >= 0 ? RoomType_Cb->currentData().toInt() : m_current.RoomType;
    r.switchmac = SwitchMac_Edit->text();
    r.locktype = LockType_Cb->currentIndex() >= 0 ? LockType_Cb->currentData().toInt() : m_current.locktype;
    r.ipadder = Ip_Edit->text();
    r.SubnetMask = Mask_Edit->text();
    r.Gateway = Gateway_Edit->text();
    r.mac = Mac_Edit->text();
    r.doordelaytime = numberOr(DoorDelay_Edit->text(), 0);
    r.datasavemode =
        DataSaveMode_Cb->currentIndex() >= 0 ? DataSaveMode_Cb->currentData().toInt() : m_current.datasavemode;
    r.hostilitybrushcard = numberOr(Hostility_Edit->text(), 0);
    return r;
}

void TroomInfo_Form::showRow(const QVariant &key)
{
    m_current = TRoomRow();
    // No break, so with duplicate IDs the last match wins; no match leaves the default row.
    for (const TRoomRow &r : std::as_const(m_rooms))
        if (key.isValid() && r.ID == key.toInt())
            m_current = r;
    // With no key the room number is forced to 0, which showFields shows as blank.
    if (!key.isValid())
        m_current.Room = 0;
    showFields(m_current);
}

void TroomInfo_Form::startInsert()
{
    PageControl1->setCurrentWidget(TabSheet1);
    m_current = TRoomRow();  // the defaults of a new room
    showFields(m_current);
    Room_Edit->clear();
    // Focus goes to the floor rather than the room number, which is left cleared.
    Floor_Edit->setFocus();
}

TMasterDataResult TroomInfo_Form::post(bool adding)
{
    TRoomRow r = shownRow();
    // A new row always goes in with ID 0, whatever m_current held.
    if (adding)
        r.ID = 0;
    // An empty room number is 0 here, which the rules refuse (message 154)
    // after the network fields, as the dialog always checked them.
    const TMasterDataResult saved = SaveRoom(dm().conn(), dm().dialect(), r, m_settings, adding);
    // m_current takes the saved row only on success, so later fallbacks in shownRow use what was
    // stored.
    if (saved.ok())
        m_current = r;
    return saved;
}

TMasterDataResult TroomInfo_Form::removeCurrent(const QVariant &key)
{
    return DeleteRoom(dm().conn(), key.toInt());
}

void TroomInfo_Form::focusField(const QString &field)
{
    // Room_Edit for any field not listed below, including an empty name.
    QWidget *w = Room_Edit;
    if (field == QLatin1String("ipadder"))
        w = Ip_Edit;
    else if (field == QLatin1String("mac"))
        w = Mac_Edit;
    else if (field == QLatin1String("doordelaytime"))
        w = DoorDelay_Edit;
    else if (field == QLatin1String("hostilitybrushcard"))
        w = Hostility_Edit;
    else if (field == QLatin1String("switchmac"))
        w = SwitchMac_Edit;
    else if (field == QLatin1String("room_str"))
        w = RoomStr_Edit;
    else if (field == QLatin1String("SubnetMask"))
        w = Mask_Edit;
    else if (field == QLatin1String("Gateway"))
        w = Gateway_Edit;
    // The page holding the field is brought forward first so the focused field is visible.
    PageControl1->setCurrentWidget(TabSheet2->isAncestorOf(w) ? TabSheet2 : TabSheet1);
    w->setFocus();
}

void TroomInfo_Form::stateChanged()
{
    // Numbering, IP assignment and upload are offered only while browsing.
    AutoAdd_Bt->setEnabled(state() == Browse);
    SetIp_Bt->setEnabled(state() == Browse);
    Upload_Bt->setEnabled(state() == Browse);
    enableNetworkFields();
}

void TroomInfo_Form::enableNetworkFields()
{
    // The combo's choice, or m_current's type when nothing is selected.
    const int type = LockType_Cb->currentIndex() >= 0 ? LockType_Cb->currentData().toInt() : m_current.locktype;
    // Offline disables every network field; the IP field needs exactly LockKind::Networked, so
    // other non-offline types enable the rest but not the IP.
    const bool networked = type != LockKind::Offline;
    for (QWidget *w : {static_cast<QWidget *>(Mask_Edit), static_cast<QWidget *>(Gateway_Edit),
                       static_cast<QWidget *>(Mac_Edit), static_cast<QWidget *>(DoorDelay_Edit),
                       static_cast<QWidget *>(DataSaveMode_Cb), static_cast<QWidget *>(Hostility_Edit)})
        w->setEnabled(networked);
    Ip_Edit->setEnabled(type == LockKind::Networked);
}

void TroomInfo_Form::LockType_CbChange()
{
    TRoomRow r = shownRow();
    // ApplyLockType adjusts the row read from the fields for the chosen type and the installation
    // settings; the fields are then refilled from it.
    ApplyLockType(r, LockType_Cb->currentData().toInt(), m_settings);
    // With a selected row this puts the dialog into Edit before the adjusted values appear;
    // m_loading keeps the refill itself from counting as an edit.
    fieldEdited();
    m_loading = true;
    showFields(r);
    m_loading = false;
    // Any networked type switches to the network page, where its settings are.
    if (r.locktype != LockKind::Offline)
        PageControl1->setCurrentWidget(TabSheet2);
}

bool TroomInfo_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // A click into an empty room name copies the room number into it as a default and counts
        // as an edit.
        if (edit == RoomStr_Edit && RoomStr_Edit->text().isEmpty() && !Room_Edit->text().isEmpty()) {
            RoomStr_Edit->setText(Room_Edit->text());
            fieldEdited();
        } else if (edit && edit != RoomStr_Edit) {
            // Deferred to the event loop so selectAll runs after the press has placed the cursor,
            // which would otherwise undo the selection.
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        }
    }
    // The event is passed on, not consumed, so the click still acts normally.
    return TMasterDataForm::eventFilter(watched, event);
}

void TroomInfo_Form::AutoAdd_BtClick()
{
    // Pending edits are dropped first.
    if (state() != Browse)
        reload(currentKey());
    TRoomRow added;
    const TMasterDataResult r = AutoNumberRoom(dm().conn(), dm().dialect(), m_settings, &added);
    // A failure with a negative message shows the empty-dataset prompt, a refusal shows its own
    // message, and any other failure shows AutoNumberFailed.
    if (!r.ok() && r.message < 0) {
        Prompt::instance().message(DatasetEmptyCaption, DatasetEmptyText, Prompt::Critical, Prompt::Ok, Prompt::Ok);
        return;
    }
    if (r.kind == TMasterDataResult::Refused) {
        // A next room that no card could carry says so rather than "failed".
        MasterData::show(r, Prompt::instance(), Prompt::Information);
        return;
    }
    if (!r.ok()) {
        Prompt::instance().message(Language().GetValue(MasterDataMsg::Caption),
                                   Language().GetValue(MasterDataMsg::AutoNumberFailed), Prompt::Information,
                                   Prompt::Ok, Prompt::Ok);
        return;
    }
    // Success reloads and selects the new room by its ID.
    reload(added.ID);
}

int TroomInfo_Form::checkSharedAddresses()
{
    QString error;
    // msg is 0 when no two locks share an address; a read error is shown instead of the message.
    const int msg = SharedAddressMessage(dm().conn(), &error);
    if (!error.isEmpty())
        Prompt::instance().error(Language().GetValue(MasterDataMsg::Caption), error);
    else if (msg)
        Prompt::instance().message(Language().GetValue(MasterDataMsg::Caption), Language().GetValue(msg),
                                   Prompt::Information, Prompt::Ok, Prompt::Ok);
    // The caller gets msg even after a read error, and reject stays open only for a nonzero value.
    return msg;
}

void TroomInfo_Form::SetIp_BtClick()
{
    TOperateControl *control = TOperateControl::instance();
    // Without the control instance the button does nothing.
    if (!control)
        return;
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    QList<QObject *> receivers;
    // The main window, when there is one, is passed to AssignIpAddresses as a receiver.
    if (QObject *main = MainWindowReceiver())
        receivers << main;
    // Close and the buttons stay grey until every lock has answered; each
    // lock's Flag is written as its answer comes.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<TIpResult> rows;
    const int r =
        AssignIpAddresses(dm().conn(), TIpTarget::Rooms, Prompt::instance(), *control, &rows, &rmt, receivers);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // Reloading with the shown row's ID keeps it selected and repaints the Flag colours the
    // assignment wrote.
    reload(m_current.ID);
    // The results window shows only for a nonzero return.
    if (r != 0)
        ShowIpResults(this, rows);
}

void TroomInfo_Form::Upload_BtClick()
{
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    if (!UploadDevices(dm().conn(), rmt, Prompt::instance()))
        return;
    // A successful upload closes the dialog with accept and ends the program; a failed one leaves
    // it open.
    accept();
    EndProgram();
}

// accept does not pass through here, so only closing is held back by the shared-address check.
void TroomInfo_Form::reject()
{
    // The dialog stays open while two networked locks share an address.
    if (dm().conn().isOpen() && checkSharedAddresses())
        return;
    TMasterDataForm::reject();
}
