/*
 * Shows the system settings in a tabbed dialog, tracks whether they differ from what is stored,
 * and hands them to ApplySystemInfo. The constructor builds six pages and a hidden panel,
 * translates the form, fills the combo lists from the language file, then loads the stored values
 * into FStored and the controls. Every control's change signal goes to settingChanged, nameChanged
 * or backupTimeChanged. These rebuild the values from the controls with shownValues, compare them
 * with FStored and enable Apply only when they differ. The handset page and its buttons follow the
 * attached devices given to SetHandsets.
 */
#include "shell/ui/SystemInfo_unit.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"
#include "handsets/HandsetActions.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "handsets/ui/Zi168_Unit.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TSystemInfo_Form)

namespace {
// Item 0 is No and item 1 is Yes, so a yes/no group's item index is the stored 0/1 value itself.
const QStringList NoYes = {QStringLiteral("No"), QStringLiteral("Yes")};

// An untitled No/Yes radio group with both choices side by side, named and tagged like the other
// controls.
TRadioGroup *yesNoGroup(const char *name, int tag, QWidget *parent)
{
    auto *g = named(new TRadioGroup(QString(), NoYes, parent), name, tag);
    g->setColumns(2);
    return g;
}

// A combo with no current item (-1) keeps the stored value. For example, a stored 7 with only
// three items shows no choice in showValues and is written back as 7.
int indexOrStored(const QComboBox *c, int stored)
{
    return c->currentIndex() >= 0 ? c->currentIndex() : stored;
}
}  // namespace

TSystemInfo_Form::TSystemInfo_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SystemInfo_Form"));
    setWindowTitle(QStringLiteral("系统配置"));
    // The dialog object outlives its closing, so the caller can still read Terminate() after exec
    // returns.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *root = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    // Every page's tab stays in view: the dialog is as wide as its tabs in
    // every language, never hiding the last pages behind scroll arrows.
    PageControl1->setUsesScrollButtons(false);
    root->addWidget(PageControl1);
    // The six pages in tab order. The build calls below rely on this order: index 3 is the network
    // page and index 4 is the handset page.
    const struct
    {
        const char *name;
        int tag;
        const char *text;
    } pages[] = {{"TabSheet1", 1001, "常规设置"},   {"TabSheet2", 1002, "系统选项"},
                 {"TabSheet3", 1003, "房态设置"},   {"TabSheet4", 1004, "联网门锁设置"},
                 {"TabSheet5", 1005, "手持机设置"}, {"TabSheet6", 1006, "数据备份"}};
    QWidget *page[6];
    for (int i = 0; i < 6; ++i) {
        page[i] = named(new QWidget, pages[i].name, pages[i].tag);
        PageControl1->addTab(page[i], QString::fromUtf8(pages[i].text));
    }
    // Both pages are kept so their tabs can be shown or hidden later through indexOf.
    TabSheet4 = page[3];
    TabSheet5 = page[4];
    buildGeneralPage(page[0]);
    buildOptionsPage(page[1]);
    buildRoomStatePage(page[2]);
    buildNetworkPage(page[3]);
    buildHandsetPage(page[4]);
    buildBackupPage(page[5]);
    // The hidden panel's controls are never shown, but they still carry their values through
    // showValues and shownValues.
    buildHiddenPanel();

    // The label stays hidden. After TranslateForm, its text is the prefix of the bad-value message
    // in Action1Execute.
    lbBadValue = taggedLabel("lbBadValue", 1080, QStringLiteral("This value is not valid:"), this);
    lbBadValue->hide();

    // Button1 triggers Action1, and Action1's changed signal copies the action's enabled state
    // onto Button1. Enabling the action therefore enables the button as well.
    Action1 = named(new QAction(QStringLiteral("应用"), this), "Action1", 1070);
    auto *buttons = new QHBoxLayout;
    Button4 = named(new QPushButton(QStringLiteral("恢复默认(&D)"), this), "Button4", 1071);
    Button1 = named(new QPushButton(QStringLiteral("应用"), this), "Button1", 1070);
    auto *close = named(new QPushButton(QStringLiteral("关闭"), this), "Button3", 1072);
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(close);
    root->addLayout(buttons);
    // Enter in an edit field must not press Apply or the defaults button.
    Button1->setAutoDefault(false);
    Button4->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, Action1, &QAction::trigger);
    connect(Action1, &QAction::changed, this, [this] { Button1->setEnabled(Action1->isEnabled()); });
    connect(Action1, &QAction::triggered, this, &TSystemInfo_Form::Action1Execute);
    connect(Button4, &QPushButton::clicked, this, &TSystemInfo_Form::Button4Click);
    // Closing rejects. The dialog is accepted only when an apply asks the program to end.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    TranslateForm(this);
    // The lists from the language file, read once the form's language is set.
    const std::pair<QComboBox *, QStringList> lists[] = {{cmbCheckMCDevice, Language().GetNetworkDevice()},
                                                         {cbx_DoorAlarmSound, Language().GetAlarmDetect()},
                                                         {cb_DataSaveMode, Language().GetDataSaveMode()}};
    for (const auto &[combo, items] : lists) {
        combo->clear();
        combo->addItems(items);
    }
    // Loading runs after the lists are filled. showValues turns an index at or beyond an empty
    // combo's count into -1, so loading earlier would lose those stored choices from the display.
    GetAmbersolInfo();

    // The network pages follow the installation's networked devices.
    const bool network = LockSystemInfo.NetWorkLock == 1 || LockSystemInfo.NetWorkSwitch == 1;
    // The networked-lock page is shown only for networked locks. The door-state check also shows
    // for a networked switch.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), LockSystemInfo.NetWorkLock == 1);
    chk_checkdoorstate->setVisible(network);
    // The handset page starts hidden, with its send buttons off, until SetHandsets reports an
    // attached handset.
    SetHandsetAttached(false);
    updateDependentStates();
}

// Builds the hotel name, checkout time, day count, time tolerance, card type, port and door-state
// controls. Each of them reports its changes to settingChanged.
void TSystemInfo_Form::buildGeneralPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    HotelName_Edit = named(new QLineEdit(page), "HotelName_Edit");
    LeaveTime_Edit = named(new QLineEdit(page), "LeaveTime_Edit");
    DayCount_SE = named(new QSpinBox(page), "DayCount_SE");
    DayCount_SE->setRange(0, 100000);
    TimeTolerance_SE = named(new QSpinBox(page), "TimeTolerance_SE");
    // The full int range lets any stored tolerance show without QSpinBox clamping it, which would
    // otherwise count as a change.
    TimeTolerance_SE->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    form->addRow(taggedLabel("Label1", 1010, QStringLiteral("酒店名称"), page), HotelName_Edit);
    form->addRow(taggedLabel("Label2", 1011, QStringLiteral("默认退房时间"), page), LeaveTime_Edit);
    form->addRow(taggedLabel("Label3", 1012, QStringLiteral("默认入住天数"), page), DayCount_SE);
    form->addRow(taggedLabel("Label4", 1013, QStringLiteral("时间偏差补偿"), page), TimeTolerance_SE);
    // The item index is the card technology. updateDependentStates compares it with
    // CardTechnology::IC and CardTechnology::Mifare, so the order of these items matters.
    LockType_RG = named(new TRadioGroup(QStringLiteral("卡片类型"),
                                        {QStringLiteral("TM"), QStringLiteral("IC"), QStringLiteral("AT"),
                                         QStringLiteral("TI"), QStringLiteral("Mifare"), QStringLiteral("CPU")},
                                        page),
                        "LockType_RG", 1014);
    LockType_RG->setColumns(3);
    CommPort_RG = named(new TRadioGroup(QStringLiteral("使用端口"),
                                        {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                                         QStringLiteral("COM4")},
                                        page),
                        "CommPort_RG", 1015);
    CommPort_RG->setColumns(4);
    form->addRow(LockType_RG);
    form->addRow(CommPort_RG);
    chk_checkdoorstate = named(new QCheckBox(QStringLiteral("检测门磁信号"), page), "chk_checkdoorstate", 1016);
    form->addRow(chk_checkdoorstate);
    // The label and the combo share one panel, so updateDependentStates shows or hides them
    // together.
    pnlCheckMCDevice = named(new QWidget(page), "pnlCheckMCDevice");
    auto *dev = new QHBoxLayout(pnlCheckMCDevice);
    dev->setContentsMargins(0, 0, 0, 0);
    cmbCheckMCDevice = named(new QComboBox(pnlCheckMCDevice), "cmbCheckMCDevice");
    dev->addWidget(taggedLabel("Label5", 1017, QStringLiteral("门磁检测设备"), pnlCheckMCDevice));
    dev->addWidget(cmbCheckMCDevice, 1);
    form->addRow(pnlCheckMCDevice);

    for (QLineEdit *e : {HotelName_Edit, LeaveTime_Edit})
        connect(e, &QLineEdit::textChanged, this, &TSystemInfo_Form::settingChanged);
    for (QSpinBox *s : {DayCount_SE, TimeTolerance_SE})
        connect(s, &QSpinBox::valueChanged, this, &TSystemInfo_Form::settingChanged);
    for (TRadioGroup *g : {LockType_RG, CommPort_RG})
        connect(g, &TRadioGroup::itemIndexChanged, this, &TSystemInfo_Form::settingChanged);
    connect(chk_checkdoorstate, &QCheckBox::toggled, this, &TSystemInfo_Form::settingChanged);
    connect(cmbCheckMCDevice, &QComboBox::currentIndexChanged, this, &TSystemInfo_Form::settingChanged);
}

// Builds the yes/no options, the maximum door count and the settings-card group. Each control
// reports to settingChanged.
void TSystemInfo_Form::buildOptionsPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    DataExtension_RG = yesNoGroup("DataExtension_RG", 1020, page);
    Lift_RG = yesNoGroup("Lift_RG", 1021, page);
    EncodeDirectly_RG = yesNoGroup("EncodeDirectly_RG", 1022, page);
    MoreGuestCards_RG = yesNoGroup("MoreGuestCards_RG", 1023, page);
    // The group stays hidden, but its value is still loaded and written back.
    MoreGuestCards_RG->hide();
    EnNormalOpen_RG = yesNoGroup("EnNormalOpen_RG", 1024, page);
    DeadboltOverride_RG = yesNoGroup("DeadboltOverride_RG", 1025, page);
    grid->addWidget(DataExtension_RG, 0, 0);
    grid->addWidget(Lift_RG, 0, 1);
    grid->addWidget(EncodeDirectly_RG, 1, 0);
    grid->addWidget(EnNormalOpen_RG, 1, 1);
    grid->addWidget(DeadboltOverride_RG, 2, 0);
    grid->addWidget(MoreGuestCards_RG, 2, 1);

    auto *doors = new QHBoxLayout;
    cbx_RoomExtension = named(new QComboBox(page), "cbx_RoomExtension");
    // Index 0 stands for 4 doors and index 1 for 8. showValues selects only a stored 0 or 1.
    cbx_RoomExtension->addItems({QStringLiteral("4"), QStringLiteral("8")});
    doors->addWidget(taggedLabel("Label6", 1026, QStringLiteral("客人卡最大开门数"), page));
    doors->addWidget(cbx_RoomExtension, 1);
    grid->addLayout(doors, 3, 0, 1, 2);

    auto *box = named(new QGroupBox(QStringLiteral("应用于设置卡"), page), "GroupBox1", 1027);
    auto *bf = new QFormLayout(box);
    cbx_MotorInterval = named(new QComboBox(box), "cbx_MotorInterval");
    // Entry i reads 0.2×(i+1) seconds, while the stored value counts from 1. A stored 1 shows
    // "0.20", and a stored 5 shows index 4, "1.00".
    for (int i = 0; i < MotorIntervalEntries; ++i)
        cbx_MotorInterval->addItem(QString::number(0.2 * (i + 1), 'f', 2));
    // 63 entries: a scrolling list of a dozen, not a popup the height of the screen.
    cbx_MotorInterval->setMaxVisibleItems(12);
    // Without combobox-popup: 0, some styles open a popup that ignores setMaxVisibleItems.
    cbx_MotorInterval->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    cbx_DoorAlarmSound = named(new QComboBox(box), "cbx_DoorAlarmSound");
    bf->addRow(taggedLabel("Label7", 1028, QStringLiteral("电机运行时间(秒)"), box), cbx_MotorInterval);
    bf->addRow(taggedLabel("Label8", 1029, QStringLiteral("门未关报警"), box), cbx_DoorAlarmSound);
    grid->addWidget(box, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);

    for (TRadioGroup *g :
         {DataExtension_RG, Lift_RG, EncodeDirectly_RG, MoreGuestCards_RG, EnNormalOpen_RG, DeadboltOverride_RG})
        connect(g, &TRadioGroup::itemIndexChanged, this, &TSystemInfo_Form::settingChanged);
    for (QComboBox *c : {cbx_RoomExtension, cbx_MotorInterval, cbx_DoorAlarmSound})
        connect(c, &QComboBox::currentIndexChanged, this, &TSystemInfo_Form::settingChanged);
}

// Builds a colour button and a name edit for each room state. Each row's pointers write the
// created widgets into their members, so the loop fills twelve fields. Colour buttons open
// chooseColor, and name edits report to nameChanged.
void TSystemInfo_Form::buildRoomStatePage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    grid->addWidget(taggedLabel("Label20", 1036, QStringLiteral("颜色"), page), 0, 1);
    grid->addWidget(taggedLabel("Label21", 1037, QStringLiteral("名称"), page), 0, 2);
    const struct
    {
        const char *label, *box, *edit;
        int tag;
        const char *text;
        QPushButton **boxField;
        QLineEdit **editField;
    } rows[] = {
        {"Label22", "clrbxNormal", "Edit_Normal", 1030, "空房", &clrbxNormal, &Edit_Normal},
        {"Label23", "clrbxChecked", "Edit_Occupied", 1031, "入住", &clrbxChecked, &Edit_Occupied},
        {"Label24", "clrbxBooked", "Edit_Booked", 1032, "预订", &clrbxBooked, &Edit_Booked},
        {"Label25", "clrbxReserved", "Edit_Reserved", 1033, "保留", &clrbxReserved, &Edit_Reserved},
        {"Label26", "clrbxDirty", "Edit_Dirty", 1034, "脏房", &clrbxDirty, &Edit_Dirty},
        {"Label27", "clrbxService", "Edit_Bad", 1035, "维修", &clrbxService, &Edit_Bad},
    };
    int r = 1;
    for (const auto &row : rows) {
        grid->addWidget(taggedLabel(row.label, row.tag, QString::fromUtf8(row.text), page), r, 0);
        QPushButton *box = named(new QPushButton(page), row.box);
        box->setMinimumWidth(80);
        box->setAutoDefault(false);
        QLineEdit *edit = named(new QLineEdit(page), row.edit);
        grid->addWidget(box, r, 1);
        grid->addWidget(edit, r, 2);
        *row.boxField = box;
        *row.editField = edit;
        // Each lambda captures its own button, so the colour dialog starts from and writes back to
        // that row's colour.
        connect(box, &QPushButton::clicked, this, [this, box] { chooseColor(box); });
        connect(edit, &QLineEdit::textChanged, this, &TSystemInfo_Form::nameChanged);
        ++r;
    }
    grid->setRowStretch(r, 1);
}

// Builds the server address, local-server check, alarm count, door delay and record save mode
// controls. The two numeric entries are kept as text.
void TSystemInfo_Form::buildNetworkPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    edt_IpAdder = named(new QLineEdit(page), "edt_IpAdder");
    chk_localserver = named(new QCheckBox(QStringLiteral("本机作为服务器"), page), "chk_localserver", 1041);
    edt_HostilityBrushCard = named(new QLineEdit(page), "edt_HostilityBrushCard");
    edt_DoorDelayTime = named(new QLineEdit(page), "edt_DoorDelayTime");
    cb_DataSaveMode = named(new QComboBox(page), "cb_DataSaveMode");
    form->addRow(taggedLabel("Label30", 1040, QStringLiteral("服务器地址"), page), edt_IpAdder);
    form->addRow(chk_localserver);
    form->addRow(taggedLabel("Label31", 1042, QStringLiteral("非法刷卡报警次数"), page), edt_HostilityBrushCard);
    form->addRow(taggedLabel("Label32", 1043, QStringLiteral("开门延时时间范围1-25秒"), page), edt_DoorDelayTime);
    form->addRow(taggedLabel("Label33", 1044, QStringLiteral("记录保存方式"), page), cb_DataSaveMode);
    for (QLineEdit *e : {edt_IpAdder, edt_HostilityBrushCard, edt_DoorDelayTime})
        connect(e, &QLineEdit::textChanged, this, &TSystemInfo_Form::settingChanged);
    connect(chk_localserver, &QCheckBox::toggled, this, &TSystemInfo_Form::settingChanged);
    connect(cb_DataSaveMode, &QComboBox::currentIndexChanged, this, &TSystemInfo_Form::settingChanged);
}

// Builds the handset page. The read-only hotel code shows LockSystemInfo.Pass, a four-hex-digit
// password can be sent, and a read-only clock runs. Every button starts disabled.
// SetHandsetAttached enables the three send buttons, and handsetsChanged shows the reader button.
void TSystemInfo_Form::buildHandsetPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    edtHDPass = named(new QLineEdit(page), "edtHDPass");
    edtHDPass->setReadOnly(true);
    auto *set = named(new QPushButton(QStringLiteral("设置"), page), "BitBtn2", 1051);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(edtHDPass, 1);
    row1->addWidget(set);
    form->addRow(taggedLabel("Label40", 1050, QStringLiteral("酒店编码"), page), row1);
    edtHDPassword = named(new QLineEdit(page), "edtHDPassword");
    edtHDPassword->setMaxLength(4);
    // The validator and the maximum length together allow zero to four hex digits. For example,
    // "1aF0" is accepted and "12G" is refused.
    edtHDPassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]{0,4}")), edtHDPassword));
    auto *setPw = named(new QPushButton(QStringLiteral("设置"), page), "BitBtn1", 1054);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(edtHDPassword, 1);
    row2->addWidget(setPw);
    form->addRow(taggedLabel("Label41", 1053, QStringLiteral("手持机密码"), page), row2);
    edtHDDateTime = named(new QLineEdit(page), "edtHDDateTime");
    edtHDDateTime->setReadOnly(true);
    auto *sendTime = named(new QPushButton(QStringLiteral("发送时间"), page), "BitBtn3", 1052);
    auto *row3 = new QHBoxLayout;
    row3->addWidget(edtHDDateTime, 1);
    row3->addWidget(sendTime);
    form->addRow(taggedLabel("Label42", 1055, QStringLiteral("当前时间"), page), row3);
    auto *reader = named(new QPushButton(QStringLiteral("手持机管理"), page), "BitBtn12", 1056);
    reader->hide();
    form->addRow(reader);
    for (QPushButton *b : {set, setPw, sendTime, reader}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
    }
    BitBtn1 = setPw;
    BitBtn2 = set;
    BitBtn3 = sendTime;
    BitBtn12 = reader;
    connect(BitBtn1, &QPushButton::clicked, this, &TSystemInfo_Form::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TSystemInfo_Form::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TSystemInfo_Form::BitBtn3Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TSystemInfo_Form::BitBtn12Click);
    // The timer refreshes the shown time each second while a handset is attached. BitBtn3 sends
    // the current time at the moment of the click, not the shown text.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        edtHDDateTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
}

// The backup path is read-only and changes only through the browse button. A change of backup time
// goes to backupTimeChanged.
void TSystemInfo_Form::buildBackupPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    Memo_DatabaseBackup = named(new QLineEdit(page), "Memo_DatabaseBackup");
    Memo_DatabaseBackup->setReadOnly(true);
    auto *browse = named(new QPushButton(QStringLiteral("浏览"), page), "btnBrowse", 1061);
    browse->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(Memo_DatabaseBackup, 1);
    row->addWidget(browse);
    form->addRow(taggedLabel("Label50", 1060, QStringLiteral("备份路径"), page), row);
    DateTimePicker_DatabaseBackup = named(new QTimeEdit(page), "DateTimePicker_DatabaseBackup");
    DateTimePicker_DatabaseBackup->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    form->addRow(taggedLabel("Label51", 1062, QStringLiteral("备份时间"), page), DateTimePicker_DatabaseBackup);
    connect(browse, &QPushButton::clicked, this, &TSystemInfo_Form::btnBrowseClick);
    connect(DateTimePicker_DatabaseBackup, &QTimeEdit::timeChanged, this, &TSystemInfo_Form::backupTimeChanged);
}

void TSystemInfo_Form::buildHiddenPanel()
{
    auto *panel = named(new QWidget(this), "Panel_Hidden");
    panel->hide();
    auto *l = new QHBoxLayout(panel);
    Sector_CB = named(new QComboBox(panel), "Sector_CB");
    // Sectors 0 to 15, with their index equal to the stored number.
    for (int i = 0; i < 16; ++i)
        Sector_CB->addItem(QString::number(i));
    Block_CB = named(new QComboBox(panel), "Block_CB");
    // Blocks 0 to 3 within a sector.
    for (int i = 0; i < 4; ++i)
        Block_CB->addItem(QString::number(i));
    // The whole sector key (twelve hex digits): a shorter edit would cut the
    // stored key on the next apply.
    KeyStr_Edit = named(new QLineEdit(panel), "KeyStr_Edit");
    KeyStr_Edit->setMaxLength(12);
    KeyType_RG =
        named(new TRadioGroup(QString(), {QStringLiteral("KEY A"), QStringLiteral("KEY B")}, panel), "KeyType_RG");
    UseRoomID_Chk = named(new QCheckBox(panel), "UseRoomID_Chk");
    for (QWidget *w : std::initializer_list<QWidget *>{Sector_CB, Block_CB, KeyStr_Edit, KeyType_RG, UseRoomID_Chk})
        l->addWidget(w);
}

// The QPointer fields make a deleted device read as null. Each non-null device's deviceChanged
// signal keeps the page in step with attaching and detaching, and the final call applies the
// current state at once. Either argument may be null.
void TSystemInfo_Form::SetHandsets(TLMA *handset, TLA168 *reader)
{
    FLMA = handset;
    FLA168 = reader;
    for (TDeviceHandset *d : std::initializer_list<TDeviceHandset *>{handset, reader})
        if (d)
            connect(d, &TDeviceHandset::deviceChanged, this, &TSystemInfo_Form::handsetsChanged);
    handsetsChanged();
}

// The handset page depends on the TLMA alone. The reader button depends only on the TLA168.
void TSystemInfo_Form::handsetsChanged()
{
    SetHandsetAttached(FLMA && FLMA->HasHandset());
    const bool reader = FLA168 && FLA168->HasHandset();
    BitBtn12->setVisible(reader);
    BitBtn12->setEnabled(reader);
}

void TSystemInfo_Form::BitBtn1Click()
{
    // The typed password is sent as it stands, which may be fewer than four digits or empty.
    if (FLMA)
        SendHandsetPassword(*FLMA, edtHDPassword->text(), Prompt::instance());
}

void TSystemInfo_Form::BitBtn2Click()
{
    // Sends the stored hotel code, the same value shown read-only on the page, together with
    // HandsetSector().
    if (FLMA)
        SendHandsetHotel(*FLMA, LockSystemInfo.Pass, HandsetSector(), Prompt::instance());
}

void TSystemInfo_Form::BitBtn3Click()
{
    if (FLMA)
        SendHandsetTime(*FLMA, QDateTime::currentDateTime());
}

void TSystemInfo_Form::BitBtn12Click()
{
    // The reader is checked again because it can be detached after the button was shown.
    if (FLA168 && FLA168->HasHandset())
        Tfrm_Zi168::Execute(FLA168, this);
}

// On attaching, fills in the hotel code and the current time and starts the clock. On detaching,
// stops the clock so it does not tick on a hidden page.
void TSystemInfo_Form::SetHandsetAttached(bool attached)
{
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), attached);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(attached);
    if (attached) {
        edtHDPass->setText(LockSystemInfo.Pass);
        edtHDDateTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        Timer1->start();
    } else {
        Timer1->stop();
    }
}

// Looks up the field by its object name, as ApplySystemInfo reports it. It first tries a label
// whose buddy is the field, then a form-layout row label. It falls back to the object name itself.
// Ampersands are removed so mnemonic markers do not appear in the message.
QString TSystemInfo_Form::fieldCaption(const QString &fieldName) const
{
    const QWidget *field = findChild<QWidget *>(fieldName);
    if (!field)
        return fieldName;
    for (const QLabel *l : findChildren<QLabel *>())
        if (l->buddy() == field)
            return l->text().remove(QLatin1Char('&'));
    // The pages are form layouts: the label of a row is the field's caption.
    for (const QFormLayout *form : findChildren<QFormLayout *>())
        if (const auto *l = qobject_cast<const QLabel *>(form->labelForField(const_cast<QWidget *>(field))))
            return l->text().remove(QLatin1Char('&'));
    return fieldName;
}

// Makes the stored settings the new baseline for change tracking. This also runs after a
// successful apply, so Apply turns off until the next edit.
void TSystemInfo_Form::GetAmbersolInfo()
{
    FStored = LoadSystemInfoValues();
    showValues(FStored);
    setChanged(false);
}

// The Windows-format colour is kept unchanged in a property, so colorOf returns exactly what was
// stored. Only the button background is converted to RGB.
void TSystemInfo_Form::setColorBox(QPushButton *box, uint32_t winColor)
{
    box->setProperty("winColor", QVariant::fromValue(winColor));
    const QColor c = QColor::fromRgb(WinColorToRgb(winColor));
    box->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

uint32_t TSystemInfo_Form::colorOf(const QPushButton *box) const
{
    return box->property("winColor").value<uint32_t>();
}

void TSystemInfo_Form::chooseColor(QPushButton *box)
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(WinColorToRgb(colorOf(box))), this);
    if (!chosen.isValid())
        return;
    // rgb() includes alpha as 0xAARRGGBB. The mask keeps only the 24 colour bits before
    // conversion.
    setColorBox(box, RgbToWinColor(chosen.rgb() & 0xFFFFFF));
    settingChanged();
}

// While FLoading is set, the change handlers ignore the signals this method causes, so loading
// never marks the settings as changed. An index that is out of range becomes -1, meaning no
// choice, so shownValues keeps the stored value. The dependent states are updated once at the end.
void TSystemInfo_Form::showValues(const TSystemInfoValues &v)
{
    FLoading = true;
    HotelName_Edit->setText(v.HotelName);
    LeaveTime_Edit->setText(v.LeaveTimeText);
    DayCount_SE->setValue(v.DayCount);
    TimeTolerance_SE->setValue(v.TimeTolerance);
    LockType_RG->setItemIndex(v.LockType);
    CommPort_RG->setItemIndex(v.CommProt);
    chk_checkdoorstate->setChecked(v.CheckDoorState == 1);
    cmbCheckMCDevice->setCurrentIndex(v.CheckMCDevice < cmbCheckMCDevice->count() ? v.CheckMCDevice : -1);
    DataExtension_RG->setItemIndex(v.DataExtension);
    Lift_RG->setItemIndex(v.Lift);
    EncodeDirectly_RG->setItemIndex(v.EncodeDirectly);
    MoreGuestCards_RG->setItemIndex(v.MoreGuestCards);
    EnNormalOpen_RG->setItemIndex(v.EnNormalOpen);
    DeadboltOverride_RG->setItemIndex(v.DeadboltOverride);
    cbx_RoomExtension->setCurrentIndex(v.RoomExtension >= 0 && v.RoomExtension < 2 ? v.RoomExtension : -1);
    cbx_MotorInterval->setCurrentIndex(
        v.MotorInterval >= 1 && v.MotorInterval <= MotorIntervalEntries ? v.MotorInterval - 1 : -1);
    // Reverse lookup of the stored alarm code in DoorAlarmCodes. A code found at position 2
    // selects index 2, but only if the language list has at least three items. An unknown code
    // leaves the combo with no choice.
    int alarm = -1;
    for (int i = 0; i < 4; ++i)
        if (DoorAlarmCodes[i] == v.DoorAlarmSound)
            alarm = i;
    cbx_DoorAlarmSound->setCurrentIndex(alarm < cbx_DoorAlarmSound->count() ? alarm : -1);
    setColorBox(clrbxNormal, v.Colors.Normal);
    setColorBox(clrbxChecked, v.Colors.CheckedIn);
    setColorBox(clrbxBooked, v.Colors.Booked);
    setColorBox(clrbxReserved, v.Colors.Reserved);
    setColorBox(clrbxDirty, v.Colors.Dirty);
    setColorBox(clrbxService, v.Colors.Service);
    Edit_Normal->setText(v.Names.strNormalName);
    Edit_Occupied->setText(v.Names.strOccupiedName);
    Edit_Booked->setText(v.Names.strBookedName);
    Edit_Reserved->setText(v.Names.strReservedName);
    Edit_Dirty->setText(v.Names.strDirtyName);
    Edit_Bad->setText(v.Names.strBadName);
    edt_IpAdder->setText(v.ServerIp);
    chk_localserver->setChecked(v.LocalServer == 1);
    edt_HostilityBrushCard->setText(v.HostilityBrushCardText);
    edt_DoorDelayTime->setText(v.DoorDelayTimeText);
    cb_DataSaveMode->setCurrentIndex(v.DataSaveMode < cb_DataSaveMode->count() ? v.DataSaveMode : -1);
    Memo_DatabaseBackup->setText(v.PathDatabaseBackup);
    DateTimePicker_DatabaseBackup->setTime(v.TimeDatabaseBackup);
    Sector_CB->setCurrentIndex(v.Sector);
    Block_CB->setCurrentIndex(v.Block);
    KeyStr_Edit->setText(v.KeyStr);
    KeyType_RG->setItemIndex(v.KeyType);
    UseRoomID_Chk->setChecked(v.UseRoomID);
    FLoading = false;
    updateDependentStates();
}

TSystemInfoValues TSystemInfo_Form::shownValues() const
{
    // Controls without a choice keep what is stored, so an unknown stored
    // value is not replaced by a guess.
    TSystemInfoValues v = FStored;
    v.HotelName = HotelName_Edit->text();
    v.LeaveTimeText = LeaveTime_Edit->text();
    v.DayCount = DayCount_SE->value();
    v.TimeTolerance = TimeTolerance_SE->value();
    auto radio = [](const TRadioGroup *g, int stored) { return g->itemIndex() >= 0 ? g->itemIndex() : stored; };
    v.LockType = radio(LockType_RG, FStored.LockType);
    v.CommProt = radio(CommPort_RG, FStored.CommProt);
    v.CheckDoorState = chk_checkdoorstate->isChecked() ? 1 : 0;
    v.CheckMCDevice = indexOrStored(cmbCheckMCDevice, FStored.CheckMCDevice);
    v.DataExtension = radio(DataExtension_RG, FStored.DataExtension);
    v.Lift = radio(Lift_RG, FStored.Lift);
    v.EncodeDirectly = radio(EncodeDirectly_RG, FStored.EncodeDirectly);
    v.MoreGuestCards = radio(MoreGuestCards_RG, FStored.MoreGuestCards);
    v.EnNormalOpen = radio(EnNormalOpen_RG, FStored.EnNormalOpen);
    v.DeadboltOverride = radio(DeadboltOverride_RG, FStored.DeadboltOverride);
    v.RoomExtension = indexOrStored(cbx_RoomExtension, FStored.RoomExtension);
    // Converts back to 1-based counting: index 4 is stored as 5.
    v.MotorInterval =
        cbx_MotorInterval->currentIndex() >= 0 ? cbx_MotorInterval->currentIndex() + 1 : FStored.MotorInterval;
    // Maps the chosen index back to its alarm code. With no choice, the stored code stays.
    v.DoorAlarmSound = cbx_DoorAlarmSound->currentIndex() >= 0 && cbx_DoorAlarmSound->currentIndex() < 4
                           ? DoorAlarmCodes[cbx_DoorAlarmSound->currentIndex()]
                           : FStored.DoorAlarmSound;
    // This is listed in the same order as the Colors fields filled in showValues: normal, checked
    // in, booked, reserved, dirty, service.
    v.Colors = {colorOf(clrbxNormal),   colorOf(clrbxChecked), colorOf(clrbxBooked),
                colorOf(clrbxReserved), colorOf(clrbxDirty),   colorOf(clrbxService)};
    v.Names.strNormalName = Edit_Normal->text();
    v.Names.strOccupiedName = Edit_Occupied->text();
    v.Names.strBookedName = Edit_Booked->text();
    v.Names.strReservedName = Edit_Reserved->text();
    v.Names.strDirtyName = Edit_Dirty->text();
    v.Names.strBadName = Edit_Bad->text();
    v.ServerIp = edt_IpAdder->text();
    v.LocalServer = chk_localserver->isChecked() ? 1 : 0;
    v.HostilityBrushCardText = edt_HostilityBrushCard->text();
    v.DoorDelayTimeText = edt_DoorDelayTime->text();
    v.DataSaveMode = indexOrStored(cb_DataSaveMode, FStored.DataSaveMode);
    v.PathDatabaseBackup = Memo_DatabaseBackup->text();
    v.TimeDatabaseBackup = DateTimePicker_DatabaseBackup->time();
    v.Block = Block_CB->currentIndex();
    v.KeyType = radio(KeyType_RG, FStored.KeyType);
    v.KeyStr = KeyStr_Edit->text();
    v.UseRoomID = UseRoomID_Chk->isChecked();
    return v;
}

// Data extension and lift are enabled only for IC or Mifare cards, so they are also disabled when
// no card type is chosen. The server address is disabled when this computer is the server. The
// door-sensor device choice needs a networked lock, a networked switch and door-state checking,
// all three.
void TSystemInfo_Form::updateDependentStates()
{
    const int tech = LockType_RG->itemIndex();
    const bool commonDoorCards = tech == CardTechnology::IC || tech == CardTechnology::Mifare;
    DataExtension_RG->setEnabled(commonDoorCards);
    Lift_RG->setEnabled(commonDoorCards);
    edt_IpAdder->setEnabled(!chk_localserver->isChecked());
    pnlCheckMCDevice->setVisible(LockSystemInfo.NetWorkLock == 1 && LockSystemInfo.NetWorkSwitch == 1 &&
                                 chk_checkdoorstate->isChecked());
}

void TSystemInfo_Form::setChanged(bool changed)
{
    // Button1 is set directly as well as through Action1's changed signal.
    Action1->setEnabled(changed);
    Button1->setEnabled(changed);
}

// The whole value set is compared with what is stored, so undoing an edit by hand disables Apply
// again.
void TSystemInfo_Form::settingChanged()
{
    if (FLoading)
        return;
    updateDependentStates();
    setChanged(SettingsDiffer(shownValues(), FStored));
}

void TSystemInfo_Form::nameChanged()
{
    // Only the room-state names are compared here.
    if (!FLoading)
        setChanged(RoomStateNamesDiffer(shownValues().Names, FStored.Names));
}

void TSystemInfo_Form::backupTimeChanged()
{
    if (!FLoading)
        setChanged(BackupTimeDiffers(shownValues(), FStored));
}

// The folder dialog starts at the current backup path. A cancelled dialog returns an empty string
// and changes nothing. A trailing slash is added, so "D:/backup" becomes "D:/backup/".
void TSystemInfo_Form::btnBrowseClick()
{
    const QString start = ProgramPaths::path(Memo_DatabaseBackup->text());
    QString folder = Prompt::instance().existingDirectory(windowTitle(), start);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    Memo_DatabaseBackup->setText(folder);
    setChanged(BackupPathDiffers(shownValues(), FStored));
}

// The defaults are derived from the values on screen and only shown. Nothing is stored until
// Apply, and Apply is enabled only if the defaults differ from what is stored.
void TSystemInfo_Form::Button4Click()
{
    const TSystemInfoValues proposed = DefaultSystemInfoValues(shownValues());
    showValues(proposed);
    setChanged(SettingsDiffer(proposed, FStored));
}

// There are four outcomes. A bad field gets a message naming its caption, its page is selected and
// it takes the focus. An apply that did not happen leaves everything as it is. An apply that needs
// the program to end sets Terminate and accepts. Any other apply reloads the stored values as the
// new baseline.
void TSystemInfo_Form::Action1Execute()
{
    const TSystemInfoApply r = ApplySystemInfo(shownValues(), FStored, Prompt::instance());
    if (!r.badField.isEmpty()) {
        Prompt::instance().error(Language().GetValue(SystemInfoMsg::Caption),
                                 lbBadValue->text() + QLatin1Char(' ') + fieldCaption(r.badField));
        if (QWidget *field = findChild<QWidget *>(r.badField)) {
            // Walks up from the field until a parent is one of the tab pages. Only page widgets
            // have an index in the tab widget.
            for (QWidget *p = field->parentWidget(); p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0)
                    PageControl1->setCurrentWidget(p);
            field->setFocus();
        }
        return;
    }
    if (!r.applied)
        return;
    if (r.terminate) {
        FTerminate = true;
        accept();
        return;
    }
    GetAmbersolInfo();
}
