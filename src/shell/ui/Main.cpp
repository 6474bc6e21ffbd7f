/*
 * Builds the main window from fixed tables. Every menu item, loose action and popup item becomes a
 * named QAction kept in FActions; menus are assembled from those actions, tool buttons reuse them,
 * and handlers are attached by name. The constructor runs a numbered sequence: debug switch and
 * layout file, then actions, menus, layout and handlers, then translation, network-mode
 * adjustments, the device command thread, handsets, icons and colours, and a second translation.
 * InitMenu enables actions for the operator's group; many dialogs elsewhere reach this window's
 * windows through static setter hooks. The close box only minimises or hides the window to the
 * tray, and the program ends through A_SysExitExecute.
 */
#include "shell/ui/Main.h"

#include "cards/GroupMessagePositions.h"
#include "cards/ui/CheckCard_Unit.h"
#include "cards/ui/CommonDoor_Unit.h"
#include "cards/ui/CopyCard_Unit.h"
#include "cards/ui/GroupCheckIn_Unit.h"
#include "cards/ui/GroupInfo_Unit.h"
#include "cards/ui/GuestChangeValidDate_Unit.h"
#include "cards/ui/GuestLeave_Unit.h"
#include "cards/ui/GuestQuickIn_Unit.h"
#include "cards/ui/Lift_Unit.h"
#include "cards/ui/MakeInstallCard_Unit.h"
#include "cards/ui/ModifyCard_Unit.h"
#include "cards/ui/MoreRoomCard_Unit.h"
#include "cards/ui/OpenDoorRecord_Unit.h"
#include "cards/ui/ReadMoreRoomCard_Unit.h"
#include "cards/ui/RoomList_Unit.h"
#include "cards/ui/TeamQuickIn_Unit.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/DbMaintenance.h"
#include "database/dm_unit.h"
#include "database/ui/OldDateClear_Unit.h"
#include "database/ui/conndata_unit.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/ui/FailSafeCard_Unit.h"
#include "functioncards/ui/FunctionCardWindows.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "functioncards/ui/PacketCard_Unit.h"
#include "functioncards/ui/PacketInfo_Unit.h"
#include "functioncards/ui/Unit_RenewExpiry.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "handsets/HidTransport.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "handsets/ui/Zi168_Unit.h"
#include "masterdata/ui/BuildingInfo_Unit.h"
#include "masterdata/ui/RoomInfo_Unit.h"
#include "masterdata/ui/RoomType_Unit.h"
#include "masterdata/ui/camera_unit.h"
#include "masterdata/ui/dept_unit.h"
#include "masterdata/ui/staffer_unit.h"
#include "network/ui/DeviceCommands.h"
#include "network/ui/unt_ipinfo.h"
#include "network/ui/unt_networklockparameterset.h"
#include "network/ui/unt_opendoorecord.h"
#include "network/ui/unt_readcontroldata.h"
#include "network/ui/unt_waitmakecard.h"
#include "pms/PmsMessagePositions.h"
#include "pms/PmsStation.h"
#include "reports/ui/CheckGuestInRecord_Unit.h"
#include "reports/ui/CheckOutReceipt.h"
#include "reports/ui/DataExport_Unit.h"
#include "reports/ui/GridExport.h"
#include "reports/ui/MC_R_Unit.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/Stat_Unit.h"
#include "roomboard/StatusListener.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/Logon.h"
#include "shell/ShellMessagePositions.h"
#include "shell/SystemStartup.h"
#include "shell/UserGuide.h"
#include "shell/ui/AboutForm.h"
#include "shell/ui/ChangePassword_Unit.h"
#include "shell/ui/Operator_Unit.h"
#include "shell/ui/SystemInfo_unit.h"
#include "shell/ui/syslogon_unit.h"
#include "shell/ui/unt_groups.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

LOCKDESK_REGISTER_FORM(TMainForm)

namespace {

// A top-level menu: its object name, translation tag and default caption.
struct TMenuEntry
{
    const char *name;
    int tag;
    const char *caption;
};
// One menu entry. menu names its parent in MainMenus and item is its own object name. When action
// is set, the QAction is named after the action and is also stored under the item name, so a
// look-up by either name finds it.
struct TMenuItemEntry
{
    const char *menu;
    const char *item;
    const char *action;  // empty: the item has no action of its own
    int tag;
    const char *caption;
    // A hidden item still gets its action and handler; only its menu entry is invisible.
    bool hidden;
};
struct TActionEntry
{
    const char *name;
    int tag;
    const char *caption;
};
// A speed button: its object name, the action it shows, and its tag, which also keys its short
// caption in translate().
struct TToolEntry
{
    const char *name;
    const char *action;
    int tag;
};

// The order here is the menu bar's order. N15 is created like the others but hidden in
// createMenus.
const TMenuEntry MainMenus[] = {
    {"MenuItem51", 1001, "系统管理[&M]"},     {"MenuItem64", 1002, "客房管理[&R]"}, {"MenuItem70", 1003, "设置[&O]"},
    {"ManageCared_Menu", 1004, "功能卡[&F]"}, {"MenuItem76", 1005, "制  卡[&M]"},   {"N15", 1006, "任务卡"},
    {"MenuItem104", 1007, "帮  助[&H]"},
};
// Order within each menu is the display order. createMenus adds separators before MenuItem63,
// MenuItem73 and MasterCard_Menu, and turns N10 into the language submenu.
const TMenuItemEntry MainMenuItems[] = {
    {"MenuItem51", "SystemSetting_Menu", "A_SetSys", 1101, "系统设置", false},
    {"MenuItem51", "Zi168_Menu", "A_Zi168", 1109, "早餐机管理", false},
    {"MenuItem51", "MenuSysPasCard", "A_MC_SysPas", 1102, "制授权卡", false},
    {"MenuItem51", "MenuItem54", "A_ReadChiefCard", 1103, "读授权卡", true},
    {"MenuItem51", "DataConn_Menu", "A_ConnData", 1104, "数据库链接", false},
    {"MenuItem51", "N10", "", 1008, "语言选项", false},
    {"MenuItem51", "OldDataClear_Menu", "A_ClearData", 1105, "数据清理", true},
    {"MenuItem51", "MenuItem59", "A_Data_BackUp", 1106, "数据备份", false},
    {"MenuItem51", "N8", "A_BackUpToData", 1107, "数据恢复", false},
    {"MenuItem51", "MenuItem63", "A_SysExit", 1108, "退出", false},
    {"MenuItem64", "RoomType_Menu", "A_RoomType", 1110, "客房类型", false},
    {"MenuItem64", "BuildingInfo_Menu", "A_BuildingSet", 1111, "楼号设置", false},
    {"MenuItem64", "RoomSetting_Menu", "A_RoomInfo", 1112, "客房资料", false},
    {"MenuItem64", "CommondoorSetting_Menu", "A_CommondoorSet", 1113, "公共门", false},
    {"MenuItem64", "DefaultCommonDoors_Menu", "A_DefaultCommonds", 1114, "设置默认公共门", false},
    {"MenuItem64", "GroupInfo_Menu", "A_GroupInfo", 1115, "团队设置", false},
    {"MenuItem64", "MenuItem_PacketSetting", "A_PacketSetting", 1116, "分组设置", false},
    {"MenuItem64", "memInitializedevice", "A_DeviceInit", 1117, "设备初始化", false},
    {"MenuItem64", "N17", "A_NetworkLockParameterset", 1118, "联网锁参数", false},
    {"MenuItem70", "mlDept", "A_Dept", 1120, "部门管理", false},
    {"MenuItem70", "mlStaffer", "A_Staffer", 1121, "员工管理", false},
    {"MenuItem70", "OperatorManage_Menu", "A_UserData", 1122, "员工资料", false},
    {"MenuItem70", "N7", "A_Groups", 1123, "权限管理", false},
    {"MenuItem70", "MenuItem73", "A_SysLogon", 1124, "用户注销", false},
    {"MenuItem70", "MenuItem75", "A_ChangPass", 1125, "更改密码", false},
    {"ManageCared_Menu", "MenuTimeCard", "A_MC_Time", 1130, "制时间卡", false},
    {"ManageCared_Menu", "MenuSetCard", "A_MC_Set", 1131, "制设置卡", false},
    {"ManageCared_Menu", "CheckOutCard_Menu", "A_MC_GuestLeave", 1132, "制退房卡", false},
    {"ManageCared_Menu", "DataCard_Menu", "A_MC_Data", 1133, "制数据卡", false},
    {"ManageCared_Menu", "MenuEndCard", "A_MC_Lost", 1134, "卡终止使用", false},
    {"ManageCared_Menu", "MenuItem_FailSafeCard", "A_MC_FailSafeCard", 1135, "制备份卡", false},
    {"ManageCared_Menu", "ReadControlData_menu", "A_ReadControlData", 1136, "数据采集", false},
    {"ManageCared_Menu", "menu_waitmakecard", "A_waitmakecard", 1137, "发卡失败列表", false},
    {"ManageCared_Menu", "N29", "A_SearchGuest", 1138, "客人查询", false},
    {"ManageCared_Menu", "N30", "A_SearchRoom", 1139, "客房查询", false},
    {"ManageCared_Menu", "OpenDoorRecord_Menu", "A_ReadDataCard", 1140, "读数据卡", false},
    {"ManageCared_Menu", "N13", "A_Stat", 1141, "统计中心", false},
    {"ManageCared_Menu", "N21", "A_SwitchRecord", 1142, "开关日志", false},
    {"ManageCared_Menu", "MenuItem_DataExport", "A_DataExport", 1143, "数据导出", false},
    {"MenuItem76", "CheckIn_Menu", "AQ_GuestIn", 1150, "发客人卡", false},
    {"MenuItem76", "Groupcheckin_Menu", "A_GroupCheckIn", 1151, "团队入住", false},
    {"MenuItem76", "ModifyGuestCard_Menu", "AQ_GuestContinueIn", 1152, "宾客续住", false},
    {"MenuItem76", "CopyGuestCard_Menu", "AQ_CopyCard", 1153, "复制房卡", true},
    {"MenuItem76", "CheckOut_Menu", "AQ_GuestLeave", 1154, "宾客退房", false},
    {"MenuItem76", "N16", "A_ModifyCard", 1155, "修改卡片", false},
    {"MenuItem76", "MenuItem101", "A_CheckCard", 1156, "卡片操作", false},
    {"MenuItem76", "MenuItem103", "A_Search_MC", 1157, "发卡查询", false},
    {"MenuItem76", "MasterCard_Menu", "A_MC_Chief", 1158, "制总控卡", false},
    {"MenuItem76", "DistrictCard_Menu", "A_MC_District", 1159, "制区域卡", false},
    {"MenuItem76", "BuildingCard_Menu", "A_MC_Buiding", 1160, "制楼号卡", false},
    {"MenuItem76", "MenuItem_PacketCard", "A_MC_PacketCard", 1161, "制分组卡", false},
    {"MenuItem76", "FloorCard_Menu", "A_MC_Floor", 1162, "制楼层卡", false},
    {"MenuItem76", "LongOpenCard_Menu", "A_MC_LongOpen", 1163, "制常开卡", false},
    {"MenuItem76", "EmergentCard_Menu", "A_MC_Emergent", 1164, "制应急卡", false},
    {"MenuItem76", "menuRenewExpiry", "", 1165, "Renew expiry", true},
    {"N15", "N18", "A_NewTask", 1170, "新任务卡", false},
    {"N15", "N19", "A_ReadTask", 1171, "读任务卡", false},
    {"N15", "N20", "A_ReadRecord", 1172, "读取开门数据", false},
    {"MenuItem104", "N12", "", 1180, "帮助主题", false},
    {"MenuItem104", "MenuItem105", "A_About", 1181, "关  于...  ", false},
};
// Actions with no menu entry of their own; other code reaches them only by name through action().
const TActionEntry LooseActions[] = {
    {"AQ_Team", 1190, "团队发卡"},    {"A_TidyUp", 1191, "数据整理"},
    {"A_RealTime", 1192, "实时监控"}, {"A_BrushCardLog", 1193, "刷卡记录查询"},
    {"A_HELP", 1194, "A_HELP"},       {"A_LongOpenDoors", 1195, "所有门常开"},
};
// Each button takes its text, icon and enabled state from its action through setDefaultAction, so
// enabling or disabling the action also covers the button.
const TToolEntry ToolButtons[] = {
    {"GuestContinueIn_SpeedButton", "AQ_GuestContinueIn", 2001},
    {"GuestQuit_SpeedBt", "AQ_GuestLeave", 2002},
    {"CheckCard_SpeedBt", "A_CheckCard", 2003},
    {"SystemLogin_SpeedBt", "A_SysLogon", 2004},
    {"SpeedButton2", "A_ModifyCard", 2005},
    {"QuitSystem_SpeedBt", "A_SysExit", 2006},
};

// Actions that exist but have no handler at all: always disabled.
const char *const NoHandlerActions[] = {"A_TidyUp", "A_RealTime", "A_BrushCardLog", "A_HELP", "A_LongOpenDoors"};
// Enabled only with networked locks (the permissions narrow them further).
const char *const NetworkLockActions[] = {"A_RealTime", "A_ReadControlData", "A_DeviceInit", "A_BrushCardLog",
                                          "A_NetworkLockParameterset"};
// Shown only with networked locks.
const char *const NetworkLockVisible[] = {
    "menuRmtOpenDoor",   "menuLongopendoor",  "menuClosedoor",  "menuReadData",  "A_RealTime",
    "A_ReadControlData", "A_BrushCardLog",    "A_waitmakecard", "A_DeviceInit",  "A_NetworkLockParameterset",
    "mi_AllLongOpen",    "mi_CancelLongOpen", "mi_AllClose",    "mi_CancelClose"};
// Room-board popup items that follow the permissions or the network mode.
const struct
{
    const char *name;
    const char *caption;
    int tag;  // 0: the text is a numbered message (translate())
} PopupItems[] = {{"mi_GuestIn", "入住", 1196},           {"mi_GuestLeave", "退房", 0},
                  {"mi_GroupCheckIn", "团队入住", 0},     {"menuRmtOpenDoor", "远程开门", 0},
                  {"menuLongopendoor", "常开", 0},        {"menuClosedoor", "关门", 0},
                  {"mi_AllLongOpen", "所有门常开", 1197}, {"mi_CancelLongOpen", "取消常开", 1198},
                  {"mi_AllClose", "所有门常关", 1199},    {"mi_CancelClose", "取消常关", 1200},
                  {"menuReadData", "开门记录", 0}};
// The board popup's all-doors items: command and door number.
const struct
{
    const char *name;
    // message and door are copied into each item's handler and handed to SendAllDoorsCommand
    // unchanged.
    int message;
    int door;
} AllDoorsItems[] = {
    {"mi_AllLongOpen", 1056, 1}, {"mi_CancelLongOpen", 1056, 0}, {"mi_AllClose", 1057, 1}, {"mi_CancelClose", 1057, 0}};

// Image list slots of the room tree, in their fixed order.
const char *const TreeImageFiles[] = {"tviNode.bmp",  "tvAllState.BMP", "tviBuilding.BMP", "tviFloor.BMP",
                                      "siNormal.ico", "siBad.ico",      "siBooked.ico",    "siReserved.ico",
                                      "siDirty.ico",  "CheckIn.ico"};

// The icon tray identifier and tip.
const QString TrayTip = QStringLiteral("Hotel lock system");
// Entries of the switch-time box: 10, 20, ... 240 minutes.
constexpr int SwitchTimeEntries = 24;
// Panel6 takes this part of the window's width.
constexpr double DoorPanelShare = 0.2;
// Status bar panel widths.
constexpr int PanelWidths[] = {50, 350, 150, 150, 150, 150};

// A picture file below pic/build/; a missing or unreadable file gives a null icon.
QIcon loadPicture(const QString &file)
{
    // Checking for the file first keeps QImageReader from being given a missing path. A read
    // failure, including an unsupported format, also gives a null icon, and callers test for that
    // with isNull.
    const QString path = ProgramPaths::path(QStringLiteral("pic/build/") + file);
    if (!QFileInfo::exists(path))
        return {};
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

// Built on first use, so SetLogonRunner may be called before any main window exists.
TMainForm::TLogonRunner &logonRunner()
{
    static TMainForm::TLogonRunner runner;
    return runner;
}

}  // namespace

void TMainForm::SetLogonRunner(TLogonRunner runner)
{
    // An empty runner makes RunLogon fall back to the default logon dialog.
    logonRunner() = std::move(runner);
}

bool TMainForm::RunLogon(QWidget *parent)
{
    // A runner that is set replaces the dialog entirely, and its result is taken as the logon
    // outcome.
    if (logonRunner())
        return logonRunner()(parent);
    // Default path: the modal logon dialog, where only Accepted counts as a successful logon.
    TLogonForm form(parent);
    return form.exec() == QDialog::Accepted;
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("酒店智能门锁管理系统"));
    setMinimumSize(800, 600);
    resize(1016, 726);

    // 1. debug switch, 2. layout file
    TDebugLog::SetSwitch(
        IniFile(ProgramPaths::iniFile(), true).readBool(IniSection::SystemInfo, QStringLiteral("DebugSaveLog"), false));
    // The layout file is read once here. iRoomCompositor is written back in the destructor, and
    // treewidth and MemInitDeive are used further down.
    const TMainLayout layout = ReadMainLayout();
    iRoomCompositor = layout.RoomCompositor;

    // Actions must exist before the menus, the layout and the handlers, because those look actions
    // up by name and action() returns null for a name it does not know.
    createActions();
    createMenus();
    createLayout();
    connectHandlers();

    // 5. translation, 7. language menu, 8. status panels
    Language().SetLanguageID(LockSystemInfo.LanguageID);
    if (LockSystemInfo.LSet)
        SetForm(this);
    LanguageSelectMenu();
    fillStatusPanels();

    // 11. the event list, door buttons and switch box follow the networked devices
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    // Both panels are hidden unless networked locks are in use; the PMS watcher can show Panel4
    // again later.
    Panel4->setVisible(networkLock);
    Panel6->setVisible(networkLock);
    pnlSwitchOperator->setVisible(LockSystemInfo.NetWorkSwitch == 1);
    // 13. network commands
    for (const char *name : NetworkLockActions)
        action(QLatin1String(name))->setEnabled(networkLock);
    action(QStringLiteral("A_SwitchRecord"))->setVisible(LockSystemInfo.NetWorkSwitch == 1);
    // 15. device initialisation is offered only where the layout file asks for it
    action(QStringLiteral("memInitializedevice"))->setVisible(networkLock && layout.MemInitDeive != 0);
    // A zero minimum lets the splitter shrink the tree below its content width; the width stored
    // in the layout file then sets its starting size.
    pnTree->setMinimumWidth(0);
    pnTree->resize(layout.treewidth, pnTree->height());
    // 16. switch times
    fillSwitchTimes();
    // The device command thread: card windows, door items and power commands reach the devices through it.
    if (networkLock || LockSystemInfo.NetWorkSwitch == 1)
        FDeviceCommands = new TDeviceCommands(
            {this, FPanels.value(1), Panel6, [this] { return FSelectedRooms ? FSelectedRooms() : QList<int>(); }},
            this);
    // 17. the handset and the breakfast reader, rescanned on every device change
    createHandsets();

    // Cleared again in the destructor, but only while it still points at this window.
    SetMessageBoxReceiver(this);
    // Icons are loaded here and again on every show.
    LoadICon();
    ApplyRoomColors();

    // 18. maximised, 19. translated again, caption kept
    translate();
    // Maximised is OR-ed into the current state, so any other state flags set so far are kept.
    setWindowState(windowState() | Qt::WindowMaximized);

    // The backup timer runs only with a live database connection and ConnType 0; otherwise
    // Timer_DatabaseBackup stays unset, and A_SysExitExecute checks it before stopping it.
    if (dm().Connected() && LockSystemInfo.ConnType == 0) {
        Timer_DatabaseBackup = new TDatabaseBackupTimer(this);
        Timer_DatabaseBackup->setObjectName(QStringLiteral("Timer_DatabaseBackup"));
        Timer_DatabaseBackup->start();
    }

    // 20. backup cards about to run out
    if (dm().Connected())
        CheckBackupCardExpiry(dm().conn(), Prompt::instance());
}

TMainForm::~TMainForm()
{
    // The receiver is cleared only if it still points here, so a receiver set for another window
    // is left alone.
    if (MessageBoxReceiver() == this)
        SetMessageBoxReceiver(nullptr);
    // The tray icon is hidden explicitly when the window is destroyed.
    if (FTray)
        FTray->hide();
    // The room board's ordering choice is saved on every destruction, including the one after
    // A_SysExitExecute.
    WriteMainLayoutValue(QStringLiteral("RoomCompositor"), iRoomCompositor);
}

void TMainForm::createActions()
{
    // Each action is parented to the window, named, tagged and registered in FActions under its
    // name; make returns it for any further setup.
    auto make = [this](const char *name, int tag, const char *caption) {
        auto *a = named(new QAction(QString::fromUtf8(caption), this), name, tag);
        FActions.insert(QString::fromLatin1(name), a);
        return a;
    };
    for (const TMenuItemEntry &e : MainMenuItems) {
        // An item with no action of its own (N10, N12 and menuRenewExpiry) gets an action named
        // after the item itself.
        QAction *a = make(*e.action ? e.action : e.item, e.tag, e.caption);
        // The menuItem property keeps the item name on the action even when the action is named
        // after its A_ name.
        a->setProperty("menuItem", QString::fromLatin1(e.item));
        // Registering the action under the item name as well lets look-ups such as the
        // constructor's memInitializedevice call reach it by either name.
        if (*e.action)
            FActions.insert(QString::fromLatin1(e.item), a);
        if (e.hidden)
            a->setVisible(false);
    }
    for (const TActionEntry &e : LooseActions)
        make(e.name, e.tag, e.caption);
    // Runs after the LooseActions loop, because all five names are created there and action()
    // would return null before that.
    for (const char *name : NoHandlerActions)
        action(QLatin1String(name))->setEnabled(false);

    FPopupMenu2 = named(new QMenu(this), "PopupMenu2");
    for (const auto &p : PopupItems) {
        auto *a = named(new QAction(QString::fromUtf8(p.caption), FPopupMenu2), p.name, p.tag);
        // Separators go before the remote-door group and before the all-doors group, which splits
        // the popup into three sections.
        if (QLatin1String(p.name) == QLatin1String("menuRmtOpenDoor") ||
            QLatin1String(p.name) == QLatin1String("mi_AllLongOpen"))
            FPopupMenu2->addSeparator();
        FPopupMenu2->addAction(a);
        // Popup actions share the FActions map, so InitMenu, InitializeItem and translate reach
        // them by name just like menu actions.
        FActions.insert(QString::fromLatin1(p.name), a);
    }
}

void TMainForm::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Supervisor_Menu"));
    for (const TMenuEntry &m : MainMenus) {
        auto *menu = named(new QMenu(QString::fromUtf8(m.caption), bar), m.name, m.tag);
        FMenus.insert(QString::fromLatin1(m.name), menu);
        bar->addMenu(menu);
    }
    // N15 is hidden as a whole menu; its actions still exist and keep their handlers.
    FMenus.value(QStringLiteral("N15"))->menuAction()->setVisible(false);
    for (const TMenuItemEntry &e : MainMenuItems) {
        QMenu *menu = FMenus.value(QString::fromLatin1(e.menu));
        // N10 becomes the language submenu that LanguageSelectMenu fills later. The placeholder
        // action createActions made for it is taken out of FActions and deleted, so action("N10")
        // returns null from then on.
        if (QLatin1String(e.item) == QLatin1String("N10")) {
            auto *languages = named(new QMenu(QString::fromUtf8(e.caption), menu), "N10", e.tag);
            FMenus.insert(QStringLiteral("N10"), languages);
            menu->addMenu(languages);
            delete FActions.take(QStringLiteral("N10"));
            continue;
        }
        if (QLatin1String(e.item) == QLatin1String("MenuItem63") ||
            QLatin1String(e.item) == QLatin1String("MenuItem73") ||
            QLatin1String(e.item) == QLatin1String("MasterCard_Menu"))
            menu->addSeparator();
        // Looked up by item name, which createActions registered for every entry, including the
        // entries named after their action.
        menu->addAction(FActions.value(QString::fromLatin1(e.item)));
    }
}

void TMainForm::createLayout()
{
    auto *central = named(new QWidget(this), "Panel1");
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    // Panel3 is the top strip: the tool bar on the left and the door panel, Panel6, on the right.
    auto *Panel3 = named(new QWidget(central), "Panel3");
    auto *top = new QHBoxLayout(Panel3);
    top->setContentsMargins(0, 0, 0, 0);
    CoolBar1 = named(new QToolBar(Panel3), "CoolBar1");
    CoolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CoolBar1->setIconSize(QSize(32, 32));
    for (const TToolEntry &t : ToolButtons) {
        auto *b = named(new QToolButton(CoolBar1), t.name, t.tag);
        b->setDefaultAction(action(QLatin1String(t.action)));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumWidth(72);
        CoolBar1->addWidget(b);
    }
    top->addWidget(CoolBar1);
    top->addStretch();
    Panel6 = named(new QWidget(Panel3), "Panel6");
    // Panel6 gets an empty row layout; the constructor hands Panel6 to TDeviceCommands.
    new QHBoxLayout(Panel6);
    top->addWidget(Panel6);
    root->addWidget(Panel3);

    auto *body = named(new QSplitter(Qt::Horizontal, central), "Splitter1");
    pnTree = named(new QWidget(body), "pnTree");
    auto *treeLayout = new QVBoxLayout(pnTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    FTreeRoom = named(new QTreeWidget(pnTree), "TreeRoom");
    FTreeRoom->setHeaderHidden(true);
    treeLayout->addWidget(FTreeRoom);
    body->addWidget(pnTree);

    auto *right = new QWidget(body);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Splitter2 stacks the board area above the event list, with a 3:1 stretch.
    Splitter2 = named(new QSplitter(Qt::Vertical, right), "Splitter2");
    Panel5 = named(new QWidget(Splitter2), "Panel5");
    FBoardLayout = new QVBoxLayout(Panel5);
    FBoardLayout->setContentsMargins(0, 0, 0, 0);
    // This is a placeholder until setBoardWidget swaps in the real board at the same layout
    // position.
    FBoard = named(new QWidget(Panel5), "BoardPlaceholder");
    FBoard->setAutoFillBackground(true);
    FBoard->setBackgroundRole(QPalette::Base);
    FBoardLayout->addWidget(FBoard, 1);
    pnl1 = named(new QWidget(Panel5), "pnl1");
    auto *legend = new QHBoxLayout(pnl1);
    legend->setContentsMargins(4, 2, 4, 2);
    // Six legend labels are registered in FLegend under their names; ApplyRoomColors sets their
    // text and colour through the same names.
    for (const char *name :
         {"pnlBackColor", "pnlEgtColor", "pnlBookedColor", "pnlReservedColor", "pnlDirtyColor", "pnlServiceColor"}) {
        auto *l = named(new QLabel(pnl1), name);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(90);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        legend->addWidget(l);
        FLegend.insert(QString::fromLatin1(name), l);
    }
    legend->addStretch();
    FBoardLayout->addWidget(pnl1);
    Splitter2->addWidget(Panel5);

    Panel4 = named(new QWidget(Splitter2), "Panel4");
    auto *events = new QVBoxLayout(Panel4);
    events->setContentsMargins(0, 0, 0, 0);
    lvt = named(new QTreeWidget(Panel4), "lvt", 1010);
    lvt->setRootIsDecorated(false);
    lvt->setColumnCount(8);
    lvt->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("房号"), QStringLiteral("楼号"),
                          QStringLiteral("楼层"), QStringLiteral("卡号"), QStringLiteral("姓名"),
                          QStringLiteral("卡类"), QStringLiteral("事件")});
    // Wide enough for a time, a card number and a name; the event text takes the rest.
    const int eventColumnWidths[] = {140, 60, 60, 50, 90, 120, 90};
    for (int c = 0; c < int(std::size(eventColumnWidths)); ++c)
        lvt->setColumnWidth(c, eventColumnWidths[c]);
    events->addWidget(lvt);
    // The two list actions are parented to lvt and shown through ActionsContextMenu. They are not
    // in FActions, so translate finds them with lvt->findChild.
    auto *clearEvents = named(new QAction(QStringLiteral("清除"), lvt), "atnClearMonitorData");
    auto *exportEvents = named(new QAction(QStringLiteral("导出至EXCEL文件"), lvt), "antExportToexcel");
    connect(clearEvents, &QAction::triggered, this, &TMainForm::atnClearMonitorDataExecute);
    connect(exportEvents, &QAction::triggered, this, &TMainForm::antExportToexcelExecute);
    lvt->addActions({clearEvents, exportEvents});
    lvt->setContextMenuPolicy(Qt::ActionsContextMenu);
    Splitter2->addWidget(Panel4);
    Splitter2->setStretchFactor(0, 3);
    Splitter2->setStretchFactor(1, 1);
    rightLayout->addWidget(Splitter2, 1);

    pnlSwitchOperator = named(new QWidget(right), "pnlSwitchOperator");
    auto *sw = new QHBoxLayout(pnlSwitchOperator);
    sw->setContentsMargins(0, 0, 0, 0);
    cbx_switchtime = named(new QComboBox(pnlSwitchOperator), "cbx_switchtime");
    sw->addWidget(cbx_switchtime);
    sw->addStretch();
    rightLayout->addWidget(pnlSwitchOperator);
    // Created with the form so it is translated with it, but hidden at once.
    lbMinutes = taggedLabel("lbMinutes", 1011, QStringLiteral("分钟"), pnlSwitchOperator);
    lbMinutes->hide();

    body->addWidget(right);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    // Starting widths of about 177 pixels for the tree; the constructor then resizes pnTree to the
    // width from the layout file.
    body->setSizes({177, 800});
    root->addWidget(body, 1);
    setCentralWidget(central);

    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setProperty("tag", 1009);
    // Six permanent panels, indexed 0 to 5 in FPanels: 1 holds the hotel name, 2 the sale info, 3
    // the operator, and 4 and 5 the two handsets' product names. Panel 1 is also handed to the
    // device command thread; this window writes no text into panel 0.
    for (int w : PanelWidths) {
        auto *panel = new QLabel(sb);
        panel->setMinimumWidth(w);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Only the panel whose width equals PanelWidths[1], that is index 1, gets a stretch factor
        // and takes up the spare width.
        sb->addPermanentWidget(panel, w == PanelWidths[1] ? 1 : 0);
        FPanels.append(panel);
    }

    // The PMS link's state while its service runs on this station, and its
    // key requests and answers in the event list.
    auto *pmsPanel = named(new QLabel(sb), "PmsLinkPanel");
    pmsPanel->setFrameShape(QFrame::Panel);
    pmsPanel->setFrameShadow(QFrame::Sunken);
    pmsPanel->hide();
    sb->addPermanentWidget(pmsPanel);
    // The watcher is owned by the window, and its two signals drive the PMS panel and the event
    // list.
    auto *pmsLink = new Pms::StationWatcher(this);
    connect(pmsLink, &Pms::StationWatcher::stateChanged, pmsPanel, [this, pmsPanel](const QString &state) {
        const QString text = Pms::StationStateText(state);
        pmsPanel->setText(text);
        pmsPanel->setToolTip(text);
        // The state is read whole: the panel never gives way to the others.
        pmsPanel->setMinimumWidth(pmsPanel->fontMetrics().horizontalAdvance(text) + 12);
        // An empty state hides the panel again.
        pmsPanel->setVisible(!state.isEmpty());
        // The event list is shown for the link even without networked locks.
        Panel4->setVisible(LockSystemInfo.NetWorkLock == 1 || !state.isEmpty());
    });
    connect(pmsLink, &Pms::StationWatcher::stationEvent, this, [this](const Pms::StationEvent &e) {
        // The same 500-row cap as AddLockEvent: the oldest rows at the bottom are dropped.
        constexpr int MaxEventRows = 500;
        const QString kind = e.Answer ? Language().GetValue(MsgPmsAnswerEvent) + QLatin1Char(' ') + e.Status
                                      : Language().GetValue(MsgPmsRequestEvent);
        // PMS rows fill the time, room, card-number and holder columns plus the event kind;
        // building, floor and card type stay empty.
        auto *item = new QTreeWidgetItem(
            {e.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.Room, {}, {}, e.Keys, e.Holder, {}, kind});
        // Every cell's tooltip is the whole record, not the cell's own text as it is for lock
        // events.
        for (int c = 0; c < item->columnCount(); ++c)
            item->setToolTip(c, e.Record);
        lvt->insertTopLevelItem(0, item);
        while (lvt->topLevelItemCount() > MaxEventRows)
            delete lvt->takeTopLevelItem(lvt->topLevelItemCount() - 1);
        // A key made or cancelled for the PMS changes stays and room states:
        // the board shows them at once, as after a check-in at the desk.
        if (e.Answer)
            emit roomsChanged({});
    });

    FPmIcon = named(new QMenu(this), "pmIcon");
    auto *show = named(new QAction(QStringLiteral("Show Main window"), FPmIcon), "mitShowIock");
    auto *exit = named(new QAction(QStringLiteral("Exit"), FPmIcon), "mitClose");
    FPmIcon->addAction(show);
    FPmIcon->addAction(exit);
    // Restores the window from its minimised or hidden state and brings it forward.
    connect(show, &QAction::triggered, this, [this] {
        showNormal();
        activateWindow();
    });
    connect(exit, &QAction::triggered, this, &TMainForm::A_SysExitExecute);
}

void TMainForm::connectHandlers()
{
    // on connects a named action to a member slot. An unknown name gives connect a null sender, so
    // every name used here must exist in the tables.
    auto on = [this](const char *name, void (TMainForm::*handler)()) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, handler);
    };
    on("A_SetSys", &TMainForm::A_SetSysExecute);
    // FLA168 is created later in the constructor, in createHandsets; the lambda reads the member
    // when it is triggered, not when it is connected.
    connect(action(QStringLiteral("A_Zi168")), &QAction::triggered, this,
            [this] { Tfrm_Zi168::Execute(FLA168, this); });
    on("A_ConnData", &TMainForm::A_ConnDataExecute);
    on("A_SysExit", &TMainForm::A_SysExitExecute);
    on("A_UserData", &TMainForm::A_UserDataExecute);
    on("A_Groups", &TMainForm::A_GroupsExecute);
    on("A_SysLogon", &TMainForm::A_SysLogonExecute);
    on("A_ChangPass", &TMainForm::A_ChangPassExecute);
    on("A_About", &TMainForm::A_AboutExecute);
    on("N12", &TMainForm::N12Click);
    // The master-data windows share one shape: run the modal Execute, then emit masterDataChanged,
    // whatever the dialog's outcome.
    auto masterData = [this](const char *name, void (*execute)(QWidget *)) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, [this, execute] {
            execute(this);
            emit masterDataChanged();
        });
    };
    masterData("A_RoomType", &TRoomType_Form::Execute);
    masterData("A_BuildingSet", &TBuildingInfo_Form::Execute);
    masterData("A_RoomInfo", &TroomInfo_Form::Execute);
    masterData("A_Dept", &Tfrm_dept::Execute);
    masterData("A_Staffer", &Tfrm_staffer::Execute);
    // Check-in starts from the rooms picked on the board; with none the
    // operator is told so instead of the command doing nothing.
    const auto checkIn = [this] {
        const QList<int> picked = FSelectedRooms ? FSelectedRooms() : QList<int>();
        if (picked.isEmpty()) {
            Prompt::instance().inform(Language().GetValue(0), Language().GetValue(ShellMsg::PickRoomFirst));
            return;
        }
        // Execute returns the rooms actually checked in; only a non-empty result emits
        // roomsChanged, and only for those rooms.
        const QList<int> rooms = TGuestQuickIn_Form::Execute(picked, this);
        if (!rooms.isEmpty())
            emit roomsChanged(rooms);
    };
    // The menu action and the board popup item share one handler, so they behave the same way.
    connect(action(QStringLiteral("AQ_GuestIn")), &QAction::triggered, this, checkIn);
    connect(action(QStringLiteral("mi_GuestIn")), &QAction::triggered, this, checkIn);
    const auto checkOut = [this] {
        // The checkout window calls back for its receipt preview, which uses the hotel name from
        // LockSystemInfo.
        const auto preview = [](QWidget *owner, const TLeaveRoom &receipt) {
            PreviewCheckOutReceipt(owner, LockSystemInfo.HotelName, receipt);
        };
        // A true result means a checkout happened; an empty list is emitted because the rooms
        // concerned are not known here.
        if (TGuestLeave_Form::Execute(this, preview))
            emit roomsChanged({});
    };
    connect(action(QStringLiteral("AQ_GuestLeave")), &QAction::triggered, this, checkOut);
    connect(action(QStringLiteral("mi_GuestLeave")), &QAction::triggered, this, checkOut);
    // The rooms with their state and guest; a double-click checks a guest in.
    connect(action(QStringLiteral("A_SearchRoom")), &QAction::triggered, this, [this] {
        // The second argument is false here, while the room pickers in this file pass true and
        // read pickedRooms afterwards.
        TRoomList_Form form(this, false);
        form.exec();
        emit roomsChanged({});
    });
    // Locking the building down (or opening it up) reaches every online
    // networked lock through the device command thread.
    for (const auto &item : AllDoorsItems) {
        // Copied into locals so that each lambda captures its own pair by value.
        const int message = item.message, door = item.door;
        connect(action(QLatin1String(item.name)), &QAction::triggered, this, [this, message, door] {
            // Without networked locks or switches no command thread exists, and these items do
            // nothing.
            if (FDeviceCommands)
                FDeviceCommands->SendAllDoorsCommand(message, door);
        });
    }
    connect(action(QStringLiteral("AQ_GuestContinueIn")), &QAction::triggered, this, [this] {
        TGuestChangeValidDate_Form::Execute(this);
        emit roomsChanged({});
    });
    connect(action(QStringLiteral("A_ModifyCard")), &QAction::triggered, this,
            [this] { Tfrm_ModifyCard::Execute(this); });
    connect(action(QStringLiteral("AQ_CopyCard")), &QAction::triggered, this, [this] {
        TCopyCard_Form::Execute(this);
        emit roomsChanged({});
    });
    connect(action(QStringLiteral("A_GroupInfo")), &QAction::triggered, this,
            [this] { TGroupInfo_Form::Execute(this); });
    connect(action(QStringLiteral("A_GroupCheckIn")), &QAction::triggered, this, [this] {
        TGroupCheckIn_Form::Execute(this);
        emit roomsChanged({});
    });
    // The board's picked rooms become a new booking of the group window.
    connect(action(QStringLiteral("mi_GroupCheckIn")), &QAction::triggered, this, [this] {
        TGroupCheckIn_Form::Execute(this, FSelectedRooms ? FSelectedRooms() : QList<int>());
        emit roomsChanged({});
    });
    // Recomputed each time the popup opens: the board items follow both the menu action's enabled
    // state and whether any room is picked.
    connect(FPopupMenu2, &QMenu::aboutToShow, this, [this] {
        const bool picked = FSelectedRooms && !FSelectedRooms().isEmpty();
        action(QStringLiteral("mi_GroupCheckIn"))
            ->setEnabled(action(QStringLiteral("A_GroupCheckIn"))->isEnabled() && picked);
        action(QStringLiteral("mi_GuestIn"))->setEnabled(action(QStringLiteral("AQ_GuestIn"))->isEnabled() && picked);
    });
    connect(action(QStringLiteral("AQ_Team")), &QAction::triggered, this, [this] {
        TTeamQuickIn_Form::Execute(this);
        emit roomsChanged({});
    });
    connect(action(QStringLiteral("A_CheckCard")), &QAction::triggered, this,
            [this] { TCheckCardForm::Execute(this); });
    connect(action(QStringLiteral("A_waitmakecard")), &QAction::triggered, this, [this] {
        Tfrm_waitmakecard form(this);
        form.exec();
    });
    // Record lists printed elsewhere are printed here with the hotel name; ConfirmLongPrint, given
    // the row count, can stop the print first.
    SetRecordListPrinter([](QWidget *parent, TLockPrint kind, const ReportTable &rows, const QString &title,
                            const TPrintFeild &captions) {
        if (!ConfirmLongPrint(rows.rowCount()))
            return;
        TPrint p;
        p.setPrintType(kind);
        p.setRecordset(rows);
        p.setHotelName(LockSystemInfo.HotelName);
        p.setTitle(title);
        p.setPrintFeild(captions);
        p.Print(parent);
    });
    TOpenDoorRecord_Form::SetPrinter([](QWidget *parent, const ReportTable &rows) {
        if (!ConfirmLongPrint(rows.rowCount()))
            return;
        TPrint p;
        p.setPrintType(ptOpenDoorRecord);
        p.setRecordset(rows);
        p.setHotelName(LockSystemInfo.HotelName);
        p.Print(parent);
    });
    connect(action(QStringLiteral("A_ReadDataCard")), &QAction::triggered, this,
            [this] { TOpenDoorRecord_Form::Execute(FLMA, this); });
    connect(action(QStringLiteral("A_MC_Set")), &QAction::triggered, this, [this] {
        // LoadRooms runs before exec, so the list is already filled when the dialog first shows.
        TMakeInstallCard_Form form(FLMA, this);
        form.LoadRooms();
        form.exec();
    });
    connect(action(QStringLiteral("A_NewTask")), &QAction::triggered, this, [this] {
        Tfrm_MoreRoomCard form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_ReadTask")), &QAction::triggered, this, [this] {
        Tfrm_ReadMordRoomCard form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_ReadRecord")), &QAction::triggered, this, [this] {
        Tfrm_MoreRoomOpenDoorRecord form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_NetworkLockParameterset")), &QAction::triggered, this, [this] {
        Tfrm_networklockparameterset form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_DeviceInit")), &QAction::triggered, this, [this] {
        Tfrm_Initialize form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_ReadControlData")), &QAction::triggered, this, [this] {
        Tfrm_readcontroldata form(this);
        form.exec();
    });
    // The board's item searches the collected records of the picked rooms
    // that have a networked lock; with none it does nothing.
    connect(action(QStringLiteral("menuReadData")), &QAction::triggered, this, [this] {
        // NetworkedRooms filters the picked rooms. An empty result, whether nothing was picked or
        // no picked room is networked, returns without opening a window.
        const QList<int> rooms = Tfrm_opendoorecord::NetworkedRooms(FSelectedRooms ? FSelectedRooms() : QList<int>());
        if (rooms.isEmpty())
            return;
        Tfrm_opendoorecord form(rooms, this);
        form.exec();
    });
    connect(action(QStringLiteral("A_SwitchRecord")), &QAction::triggered, this, [this] {
        Tfrm_SwitchOperatorRecord form(this);
        form.exec();
    });
    // Keeping the common doors starts from no choice; the defaults are the
    // doors of the settings file, written back on "Ok".
    connect(action(QStringLiteral("A_CommondoorSet")), &QAction::triggered, this, [this] {
        TCommonDoor_Form form(this, TCommonDoor_Form::ModeEdit, {});
        form.exec();
    });
    connect(action(QStringLiteral("A_DefaultCommonds")), &QAction::triggered, this, [this] {
        TCommonDoor_Form form(this, TCommonDoor_Form::ModeChoose, ReadDefaultCommonDoors());
        // After OK, a failed write reports the settings file's path; cancelling writes nothing.
        if (form.exec() == QDialog::Accepted && !WriteDefaultCommonDoors(form.DefaultCommonDoors()))
            Prompt::instance().error(Language().Msg(0), ProgramPaths::iniFile());
    });
    // The list is parented to the owner only when the owner is a widget; otherwise qobject_cast
    // gives null.
    SetIpResultViewer([](QObject *owner, const QVector<TIpResult> &rows) {
        Tfrm_ipinfo form(qobject_cast<QWidget *>(owner), rows);
        form.exec();
    });
    // Code elsewhere ends the program through the same path as the Exit menu item.
    SetProgramEnd([this] { A_SysExitExecute(); });
    connectFunctionCards();
    connectReports();
    connect(action(QStringLiteral("A_ClearData")), &QAction::triggered, this,
            [this] { TOldDateClear_From::Execute(this); });
    // Backup and restore run with the prompt only; no window of this form is opened.
    connect(action(QStringLiteral("A_Data_BackUp")), &QAction::triggered, this, [] { DataBackUp(Prompt::instance()); });
    connect(action(QStringLiteral("A_BackUpToData")), &QAction::triggered, this,
            [] { BackUpToData(Prompt::instance()); });
}

void TMainForm::connectFunctionCards()
{
    // Each function-card action opens the dialog on its kind's page.
    for (int page = 0; page < FunctionCardKinds; ++page) {
        // The loop index serves as both the kind and the dialog page; each kind's info names the
        // action to connect.
        const TFunctionCardKindInfo &kind = FunctionCardKindInfo(TFunctionCardKind(page));
        connect(action(QLatin1String(kind.Action)), &QAction::triggered, this, [this, page] {
            TMakeCard_Form::Execute(this, page);
            emit roomsChanged({});
        });
    }
    // The authorisation card replaces the hotel code: the program ends so
    // that the next start uses it.
    const auto authorisation = [this] {
        // Only a Done status ends the program; any other outcome leaves it running.
        if (ReadAuthorisationCard().Status == KW_Done)
            A_SysExitExecute();
    };
    // Making and reading the authorisation card share this handler.
    connect(action(QStringLiteral("A_MC_SysPas")), &QAction::triggered, this, authorisation);
    connect(action(QStringLiteral("A_ReadChiefCard")), &QAction::triggered, this, authorisation);
    TMakeCard_Form::SetProgramEnd([this] { A_SysExitExecute(); });
    // The check-in window takes the guest's photo with the staff records' camera window.
    TGuestQuickIn_Form::SetCameraRunner([](QWidget *owner) { return Tfrm_camera::Execute(owner); });
    // The dialog reaches the windows of the card area through here.
    TMakeCard_Form::SetCommonDoorChooser([](QWidget *owner, TCommonDoorMask &doors) {
        // The caller's mask is the dialog's starting choice and is overwritten only on OK; false
        // tells the caller that nothing changed.
        TCommonDoor_Form form(owner, TCommonDoor_Form::ModeChoose, doors);
        if (form.exec() != QDialog::Accepted)
            return false;
        doors = form.DefaultCommonDoors();
        return true;
    });
    TMakeCard_Form::SetLiftChooser([](QWidget *owner, TLiftEntries &entries) {
        // Same pattern as the door chooser: the entries are replaced only when the dialog is
        // accepted.
        TLift_Form form(owner, entries);
        if (form.exec() != QDialog::Accepted)
            return false;
        entries = form.entries();
        return true;
    });
    // The "..." beside the holder lists: the staff window, for an operator
    // who may keep the staff; the card windows read their lists again after it.
    TMakeCard_Form::SetStaffWindowOpener([main = QPointer<TMainForm>(this)](QWidget *owner) {
        if (main && main->action(QStringLiteral("A_Staffer"))->isEnabled())
            Tfrm_staffer::Execute(owner);
    });
    TMakeCard_Form::SetCardWindowOpener([this](QWidget *owner) {
        // The card window opens only while the A_CheckCard action is enabled for the operator.
        if (action(QStringLiteral("A_CheckCard"))->isEnabled())
            TCheckCardForm::Execute(owner);
    });
    // Backup and packet cards, packets and the expiry renewal.
    connect(action(QStringLiteral("A_MC_FailSafeCard")), &QAction::triggered, this,
            [this] { TFailSafeCard_Form::Execute(this); });
    connect(action(QStringLiteral("A_MC_PacketCard")), &QAction::triggered, this,
            [this] { TPacketCard_Form::Execute(this); });
    connect(action(QStringLiteral("A_PacketSetting")), &QAction::triggered, this,
            [this] { TPacketInfo_Form::Execute(this); });
    connect(action(QStringLiteral("menuRenewExpiry")), &QAction::triggered, this, [this] {
        Tfrm_RenewExpiry::Execute(this);
        emit roomsChanged({});
    });
    FunctionCardWindows::SetRoomPicker([](QWidget *owner, bool multiSelect) {
        // The room list opens in picking mode. With multiSelect false only the first picked room
        // is returned, and cancelling gives an empty list.
        TRoomList_Form rooms(owner, true);
        if (rooms.exec() != QDialog::Accepted)
            return QList<int>();
        const QList<int> picked = rooms.pickedRooms();
        // mid(0, 1) on an empty list is also empty, so a pick of nothing needs no special case.
        return multiSelect ? picked : picked.mid(0, 1);
    });
    FunctionCardWindows::SetCardListPrinter([](QWidget *owner, const ReportTable &rows, const QString &title) {
        if (!ConfirmLongPrint(rows.rowCount()))
            return;
        TPrint p;
        p.setPrintType(ptMakeCard);
        p.setRecordset(rows);
        p.setHotelName(LockSystemInfo.HotelName);
        p.setTitle(title);
        p.Print(owner);
    });
}

void TMainForm::connectReports()
{
    // The issued-card list: one window while it is shown.
    connect(action(QStringLiteral("A_Search_MC")), &QAction::triggered, this, [this] {
        // Static guarded pointer: the window deletes itself when it finishes, the pointer clears,
        // and the next trigger creates a new window. While the window is shown, a trigger only
        // raises it.
        static QPointer<TMC_R_From> shown;
        if (!shown) {
            shown = new TMC_R_From(this);
            connect(shown, &QDialog::finished, shown, &QObject::deleteLater);
        }
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
    connect(action(QStringLiteral("A_SearchGuest")), &QAction::triggered, this, [this] {
        // The guest search's room button returns the first picked room, or 0 when the list is
        // cancelled or nothing is picked.
        TCheckGuestInRecord_Form form(this, [](QWidget *owner) {
            TRoomList_Form rooms(owner, true);
            if (rooms.exec() != QDialog::Accepted || rooms.pickedRooms().isEmpty())
                return 0;
            return rooms.pickedRooms().first();
        });
        form.exec();
    });
    connect(action(QStringLiteral("A_Stat")), &QAction::triggered, this, [this] {
        Tfrm_stat form(this);
        form.exec();
    });
    connect(action(QStringLiteral("A_DataExport")), &QAction::triggered, this, [this] {
        TDataExport_Form form(this);
        form.exec();
    });
    TMakeCard_Form::SetCardNumberPicker([](QWidget *owner) {
        TMC_R_From picker(owner);
        // In selection mode the issued-card list returns the chosen card through Rom(); cancelling
        // gives an empty string.
        picker.enSelectCardNumber = true;
        return picker.exec() == QDialog::Accepted ? picker.Rom() : QString();
    });
}

// An unknown name gives null; callers that dereference the result directly rely on the tables
// containing that name.
QAction *TMainForm::action(const QString &name) const
{
    return FActions.value(name, nullptr);
}

QMenu *TMainForm::menu(const QString &name) const
{
    return FMenus.value(name, nullptr);
}

QLabel *TMainForm::statusPanel(int index) const
{
    // Gives null for an index outside the six panels.
    return index >= 0 && index < FPanels.size() ? FPanels.at(index) : nullptr;
}

void TMainForm::setBoardWidget(QWidget *board)
{
    // A null widget or the current board is ignored, so calling again with the same widget never
    // deletes it.
    if (!board || board == FBoard)
        return;
    // replaceWidget keeps the board's position in the layout; the placeholder or previous board is
    // deleted right after.
    FBoardLayout->replaceWidget(FBoard, board);
    delete FBoard;
    FBoard = board;
    // Reparented to Panel5 explicitly before it is shown, so the panel owns it.
    board->setParent(Panel5);
    board->show();
}

void TMainForm::translate()
{
    SetForm(this);
    // showEvent sets the window title back to this translated caption on every show.
    FMainCaption = windowTitle();
    // A speed button shows its own short caption; kept as the action's
    // icon text, it survives every change of the action (the menu keeps
    // the long one).
    for (const TToolEntry &t : ToolButtons)
        if (auto *b = findChild<QToolButton *>(QLatin1String(t.name))) {
            // The short caption's key is the tag followed by C; for example, tag 2001 reads key
            // 2001C under the form's object name. An empty entry keeps the current icon text.
            const QString caption = Language().ReadKey(objectName(), QString::number(t.tag) + QLatin1Char('C'));
            if (!caption.isEmpty())
                b->defaultAction()->setIconText(caption);
        }
    // The board popup's items and the event list's items are numbered
    // messages (the form's own texts have no entries for them).
    const QPair<QAction *, int> numbered[] = {
        {action(QStringLiteral("menuRmtOpenDoor")), MsgRemoteOpenItem},
        {action(QStringLiteral("menuLongopendoor")), MsgHoldOpenItem},
        {action(QStringLiteral("menuClosedoor")), MsgReleaseDoorItem},
        {action(QStringLiteral("menuReadData")), MsgCollectRecordsItem},
        {action(QStringLiteral("mi_GuestLeave")), MsgCheckOutItem},
        {action(QStringLiteral("mi_GroupCheckIn")), MsgGroupCheckInItem},
        {lvt->findChild<QAction *>(QStringLiteral("atnClearMonitorData")), MsgClearEventsItem},
        {lvt->findChild<QAction *>(QStringLiteral("antExportToexcel")), MsgExportEventsItem}};
    // A missing item or an empty message leaves the old text in place.
    for (const auto &[item, message] : numbered)
        if (const QString text = Language().GetValue(message); item && !text.isEmpty())
            item->setText(text);
    if (FDeviceCommands)
        FDeviceCommands->translate();
    // With no TRoomBoardPanel among the children, this step is skipped.
    if (auto *board = findChild<TRoomBoardPanel *>())
        board->TranslatePowerButtons();
    // Status panels, switch times and legend texts all carry translated text, so they are rebuilt
    // after each translation.
    fillStatusPanels();
    fillSwitchTimes();
    ApplyRoomColors();
}

void TMainForm::fillStatusPanels()
{
    // Indexes follow createLayout's six panels; DeviceChanges fills panels 4 and 5.
    FPanels[1]->setText(LockSystemInfo.HotelName);
    FPanels[2]->setText(ReadSaleInfo(3));
    FPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);
    DeviceChanges();
}

void TMainForm::createHandsets()
{
    // Created after connectHandlers, so the handlers that use FLMA or FLA168 read them only when
    // they are triggered.
    FLMA = new TLMA(nullptr, this);
    FLA168 = new TLA168(nullptr, this);
    // The product-name panels are updated whenever FLA168 reports a device change.
    FLA168->SetOnDeviceChange([this] { DeviceChanges(); });
    // Plugging a device in or out shows as a change below /dev (hidraw) or
    // in the simulated devices' folder.
    auto *watch = new HidDeviceWatch(this);
    watch->watchFolder(SimulatedHandsetFolder());
    // Any change seen in the watched folders rescans both handsets.
    connect(watch, &HidDeviceWatch::devicesChanged, this, &TMainForm::RescanHandsets);
}

void TMainForm::RescanHandsets()
{
    // Guards against calls that arrive before createHandsets has run.
    if (!FLMA || !FLA168)
        return;
    FLMA->DoDeviceChange();
    FLA168->DoDeviceChange();
}

void TMainForm::DeviceChanges()
{
    // The constructor reaches this through fillStatusPanels before createHandsets, so panels 4 and
    // 5 stay empty until a later call.
    if (!FLMA || !FLA168)
        return;
    // A missing handset clears its panel instead of keeping the last product name.
    FPanels[4]->setText(FLMA->HasHandset() ? FLMA->ProductName() : QString());
    FPanels[5]->setText(FLA168->HasHandset() ? FLA168->ProductName() : QString());
}

void TMainForm::fillSwitchTimes()
{
    cbx_switchtime->clear();
    // Entry i reads 10*i+10 followed by the text of message 113: index 0 gives 10 and index 23
    // gives 240.
    for (int i = 0; i < SwitchTimeEntries; ++i)
        cbx_switchtime->addItem(QString::number(10 * i + 10) + Language().GetValue(113));
    // Rebuilding resets the choice to the first entry, 10, including after every translation.
    cbx_switchtime->setCurrentIndex(0);
}

void TMainForm::ApplyRoomColors()
{
    const TRoomStateNames names = ReadRoomStateNames();
    const struct
    {
        const char *panel;
        uint32_t color;
        QString name;
    } legend[] = {{"pnlBackColor", RoomColors.Normal, names.strNormalName},
                  {"pnlEgtColor", RoomColors.CheckedIn, names.strOccupiedName},
                  {"pnlBookedColor", RoomColors.Booked, names.strBookedName},
                  {"pnlReservedColor", RoomColors.Reserved, names.strReservedName},
                  {"pnlDirtyColor", RoomColors.Dirty, names.strDirtyName},
                  {"pnlServiceColor", RoomColors.Service, names.strBadName}};
    for (const auto &l : legend) {
        QLabel *label = FLegend.value(QLatin1String(l.panel));
        // Stored colours are converted with WinColorToRgb before use.
        const QColor c = QColor::fromRgb(WinColorToRgb(l.color));
        label->setText(l.name);
        // The text colour is chosen by gray level: below 140 gives white, otherwise black. For
        // example, pure blue has a gray of 39 and gets white text, while yellow has a gray of 215
        // and gets black.
        label->setStyleSheet(
            QStringLiteral("background-color: %1; color: %2;")
                .arg(c.name(), qGray(c.rgb()) < 140 ? QStringLiteral("white") : QStringLiteral("black")));
    }
    // Emitted on every call, including the calls from translate and from the settings handler.
    emit roomColorsChanged();
}

void TMainForm::LoadICon()
{
    const struct
    {
        const char *file;
        QIcon *icon;
    } icons[] = {{"CheckIn.ico", &FGuestbmp},
                 {"siBooked.ico", &FstBookedbmp},
                 {"siReserved.ico", &FstReservedbmp},
                 {"siDirty.ico", &FstDirtybmp},
                 {"siBad.ico", &FstBadbmp},
                 {"siNormal.ico", &FstNormalbmp},
                 {"Onlinerror.ico", &FntOfflinebmp},
                 {"Online.ico", &FntOnlinebmp},
                 {"OpenDoor.ico", &FntOpenDoorbmp},
                 {"CloseDoor.ico", &FntCloseDoorbmp},
                 {"KeyOpenDoor.ico", &FntKeyOpenDoorbmp},
                 {"CardOpenDoor.ico", &FntCardOpenDoorbmp},
                 {"AlwaysOpenDoor.ico", &FntAlwaysOpenDoorbmp},
                 {"Switchon.ico", &FSwitchOnbmp},
                 {"Switchoff.ico", &FSwitchOffbmp},
                 {"Switchdisconnect.ico", &FDisconnectbmp}};
    // A missing icon keeps what it had.
    for (const auto &i : icons) {
        const QIcon loaded = loadPicture(QLatin1String(i.file));
        if (!loaded.isNull())
            *i.icon = loaded;
    }
    // Every slot is filled, so that the indexes never shift.
    TreeRoom_ImageList.clear();
    for (const char *file : TreeImageFiles) {
        const QIcon loaded = loadPicture(QLatin1String(file));
        TreeRoom_ImageList.append(loaded.isNull() ? windowIcon() : loaded);
    }
    ilimg.clear();
    const QIcon door = loadPicture(QStringLiteral("bmpbtndoor.bmp"));
    // The door image list also falls back to the window icon, so it always holds exactly one
    // entry.
    ilimg.append(door.isNull() ? windowIcon() : door);

    const struct
    {
        const char *action;
        const char *file;
    } toolIcons[] = {{"AQ_GuestContinueIn", "tbContinue.png"}, {"AQ_GuestLeave", "tbCheckOut.png"},
                     {"A_CheckCard", "tbReadCard.png"},        {"A_SysLogon", "tbLogoff.png"},
                     {"A_ModifyCard", "tbModify.png"},         {"A_SysExit", "tbExit.png"}};
    for (const auto &t : toolIcons) {
        const QIcon icon = loadPicture(QLatin1String(t.file));
        // The icon is set on the action, so the tool button and the menu entry both show it.
        if (!icon.isNull())
            action(QLatin1String(t.action))->setIcon(icon);
    }
}

void TMainForm::LanguageSelectMenu()
{
    // Rebuilt from scratch on each call; clear removes the old language entries before the new
    // ones are added.
    QMenu *n10 = menu(QStringLiteral("N10"));
    n10->clear();
    // The group makes the language entries exclusive, so only one shows a check mark.
    auto *group = new QActionGroup(n10);
    for (const TLanguageMenuEntry &e : ::LanguageSelectMenu()) {
        auto *a = new QAction(e.Caption, n10);
        a->setCheckable(true);
        a->setChecked(e.Checked);
        a->setData(e.Tag);
        group->addAction(a);
        n10->addAction(a);
        // Copied into a local so the lambda captures the tag by value and not through e.
        const int tag = e.Tag;
        connect(a, &QAction::triggered, this, [this, tag] { LanguageMenuClick(tag); });
    }
}

void TMainForm::LanguageMenuClick(int tag)
{
    // A false result leaves everything unchanged.
    if (!::LanguageMenuClick(tag))
        return;
    // The look-up titles (room states of the tree, lock types and saving
    // modes of the rooms window) follow now, not at the next logon.
    if (dm().Connected()) {
        QString error;
        if (!RefreshLookupTitles(dm().conn(), CurrentLookupTitles(), false, &error))
            Prompt::instance().error(Language().GetValue(0), error);
    }
    // translate runs first, then the menu is rebuilt so the check mark moves, and then
    // languageChanged is emitted.
    translate();
    LanguageSelectMenu();
    emit languageChanged();
}

bool TMainForm::InitMenu()
{
    // Panel 3 is refreshed here as well, so the current operator's name shows after each call.
    FPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);
    Permissions::TGroupRow row;
    QString error;
    // A failed group read ends the program; an error box appears only when an error text came
    // back.
    if (!Permissions::ReadGroupRow(dm().conn(), LockSystemInfo.GroupID, &row, &error)) {
        if (!error.isEmpty())
            Prompt::instance().error(Language().GetValue(0), error);
        // Terminate only asks the event loop to exit; the false return lets the caller stop its
        // own work.
        Terminate();
        return false;
    }
    const int lockType =
        IniFile(ProgramPaths::iniFile(), true).readInteger(IniSection::Config, QStringLiteral("LockType"), 0);
    // Maps action names to enabled or disabled. Names with no action are skipped, and actions not
    // named in the rules keep their state.
    const QHash<QString, bool> rules = Permissions::InitMenuRules(row, LockSystemInfo.GroupID, lockType);
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        QAction *a = action(it.key());
        if (!a)
            continue;
        bool on = it.value();
        // Network-only actions stay disabled without networked locks even when the group allows
        // them, the same as in the constructor.
        for (const char *n : NetworkLockActions)
            if (it.key() == QLatin1String(n))
                on = on && networkLock;
        a->setEnabled(on);
    }
    return true;
}

bool TMainForm::CheckOperatorPermission(const std::array<int, 8> &rooms) const
{
    // The eight room values are passed unchanged to the permission check for the current group.
    return Permissions::CheckOperatorPermission(dm().conn(), LockSystemInfo.GroupID, rooms);
}

void TMainForm::InitializeItem()
{
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    // Shown only with networked locks; A_DeviceInit also needs a non-zero MemInitDeive, and the
    // layout file is read again for it on each call.
    for (const char *name : NetworkLockVisible)
        if (QAction *a = action(QLatin1String(name)))
            a->setVisible(networkLock &&
                          (QLatin1String(name) != QLatin1String("A_DeviceInit") || ReadMainLayout().MemInitDeive != 0));
    // Without a tray the window must stay reachable: it is then only minimised.
    if (!FTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Created only once, because later calls find FTray already set.
        FTray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        FTray->setObjectName(QStringLiteral("TrayIcon"));
        FTray->setToolTip(TrayTip);
        FTray->setContextMenu(FPmIcon);
        // Only a plain click (Trigger) restores the window; other activations, such as opening the
        // context menu, do not.
        connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger) {
                showNormal();
                activateWindow();
            }
        });
        FTray->show();
    }
}

void TMainForm::Terminate()
{
    // closeEvent checks this flag, so the close that follows the exit is accepted.
    FTerminated = true;
    QCoreApplication::exit(0);
}

void TMainForm::A_SysExitExecute()
{
    // Safe to run twice: the close that follows the end of the program comes here again.
    if (FExiting)
        return;
    FExiting = true;
    if (Timer_DatabaseBackup)
        Timer_DatabaseBackup->stop();
    if (FDeviceCommands)
        FDeviceCommands->stop();
    if (FTray) {
        FTray->hide();
        // Deleted rather than only hidden. A null FTray also stops closeEvent and changeEvent from
        // hiding the window.
        delete FTray;
        FTray = nullptr;
    }
    Terminate();
}

void TMainForm::A_SysLogonExecute()
{
    // A cancelled or failed logon ends the program; a successful one applies permissions again.
    if (RunLogon(this))
        PopedomSet();
    else
        A_SysExitExecute();
}

void TMainForm::N12Click()
{
    // UserGuideFile falls back to English and returns empty when neither guide exists; the warning
    // then names the guide folder with native separators.
    const QString guide = UserGuideFile(LockSystemInfo.LanguageID);
    if (guide.isEmpty()) {
        Prompt::instance().warn(Language().GetValue(0),
                                TxLanguage::FormatMessage(Language().GetValue(ShellMsg::HelpMissing),
                                                          QDir::toNativeSeparators(UserGuideFolder())));
        return;
    }
    // If openUrl fails, the error shows the page's path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        Prompt::instance().error(Language().GetValue(0),
                                 Language().GetValue(ShellMsg::HelpNotOpened) + QLatin1Char('\n') + guide);
}

// Called from resizeEvent. Panel6 is pinned to a fifth of the window's width: a 1016-pixel window
// gives 203.2, which rounds to 203.
void TMainForm::FormResize()
{
    // Halves go to the even neighbour, as the layout has always rounded.
    Panel6->setFixedWidth(int(std::nearbyint(width() * DoorPanelShare)));
}

void TMainForm::A_SetSysExecute()
{
    bool terminate = false;
    {
        // The form lives in its own block, so it is destroyed before the program ends or the
        // panels are refreshed.
        TSystemInfo_Form form(this);
        form.SetHandsets(FLMA, FLA168);
        form.exec();
        // Read while the form still exists.
        terminate = form.Terminate();
    }
    if (terminate) {
        A_SysExitExecute();
        return;
    }
    // After the settings window, permissions, status panels and legend colours are all refreshed.
    PopedomSet();
    fillStatusPanels();
    ApplyRoomColors();
}

void TMainForm::A_ConnDataExecute()
{
    // New connection settings take effect at the next start.
    if (TCdForm::Execute(this))
        A_SysExitExecute();
}

void TMainForm::A_UserDataExecute()
{
    TOperator_Form form(this);
    form.exec();
}

void TMainForm::A_GroupsExecute()
{
    Tfrm_goups form(this);
    form.exec();
}

void TMainForm::A_ChangPassExecute()
{
    TChangePassword_Form form(this);
    form.exec();
}

void TMainForm::A_AboutExecute()
{
    TAboutForm::Execute(this);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Icons are reloaded on each show; permissions are applied again only with a database
    // connection.
    LoadICon();
    if (dm().Connected())
        PopedomSet();
    // Restores the title that translate saved.
    setWindowTitle(FMainCaption);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // After A_SysExitExecute or Terminate the close is accepted, which lets the program end.
    if (FExiting || FTerminated) {
        event->accept();
        return;
    }
    // The close box never ends the program: it goes to the tray.
    event->ignore();
    // The window is minimised first; with a tray icon it is also hidden, so only the tray icon
    // remains.
    showMinimized();
    if (FTray)
        hide();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Queued, so the hide runs from the event loop after this state-change handling has returned.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FTray)
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

bool TMainForm::event(QEvent *event)
{
    // Message requests arrive as custom events and are answered with an information box; returning
    // true ends the handling there.
    if (event->type() == TShowMessageEvent::eventType()) {
        const auto *m = static_cast<TShowMessageEvent *>(event);
        Prompt::instance().message(ApplicationTitle, m->text(), Prompt::Information, Prompt::Ok, Prompt::Ok);
        return true;
    }
    if (event->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(event);
        // Only a LockEvent whose payload converts to TNetworkLockRecords is consumed; any other
        // window message goes on to the base class.
        if (m->number() == WindowMessage::LockEvent && m->wParam().canConvert<TNetworkLockRecords>()) {
            AddLockEvent(m->wParam().value<TNetworkLockRecords>());
            return true;
        }
    }
    return QMainWindow::event(event);
}

void TMainForm::atnClearMonitorDataExecute()
{
    lvt->clear();
}

void TMainForm::antExportToexcelExecute()
{
    // An empty list has nothing to export.
    if (lvt->topLevelItemCount() == 0)
        return;
    const QString file =
        WithXlsxSuffix(Prompt::instance().saveFileName(QString(), QString(), QLatin1String(ExcelFileFilter)));
    // The name is checked after the suffix has been applied.
    if (!file.isEmpty())
        ExportListToExcel(this, lvt->model(), file);
}

void TMainForm::AddLockEvent(const TNetworkLockRecords &r)
{
    // Newest first; the list is a live view, not the record store.
    constexpr int MaxEventRows = 500;
    // Columns follow the header's order: time, room, building, floor, card number, holder, card
    // type and event.
    auto *item = new QTreeWidgetItem(
        {r.BrushCardTime, r.RoomNumber, r.Building, r.Floor, r.CardNumber, r.CardHolder, r.CardType, r.EventType});
    // A column too narrow for its text still lets the operator read it whole.
    for (int c = 0; c < item->columnCount(); ++c)
        item->setToolTip(c, item->text(c));
    lvt->insertTopLevelItem(0, item);
    // Rows beyond 500 are removed one by one from the bottom, the oldest end. takeTopLevelItem
    // hands ownership back, hence the delete.
    while (lvt->topLevelItemCount() > MaxEventRows)
        delete lvt->takeTopLevelItem(lvt->topLevelItemCount() - 1);
}
