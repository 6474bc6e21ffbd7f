#pragma once

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QVector>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QTreeWidget;
class QVBoxLayout;
class TDatabaseBackupTimer;
class TDeviceCommands;
class TLA168;
class TLMA;
struct TNetworkLockRecords;

// The main window: menus, tool bar, room board area, event list, status bar
// and tray icon. Commands open their dialogs; every action is reachable by its
// designed name through action(), and the room board is placed with
// setBoardWidget().
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // An action by its name (A_SetSys) or by the name of its menu item
    // (SystemSetting_Menu); null when there is none.
    QAction *action(const QString &name) const;
    // A top-level menu or the language submenu by its designed name.
    QMenu *menu(const QString &name) const;
    // The room-board popup menu (its items follow the permissions too).
    QMenu *PopupMenu2() const { return FPopupMenu2; }

    // The room board (grid) in the area above the legend; the window owns it.
    void setBoardWidget(QWidget *board);
    QWidget *boardWidget() const { return FBoard; }
    // Rooms picked on the board, handed to check-in; set by the board.
    void setSelectedRoomsProvider(std::function<QList<int>()> provider) { FSelectedRooms = std::move(provider); }
    // The room tree on the left.
    QTreeWidget *TreeRoom() const { return FTreeRoom; }
    // Status bar panel 0..5.
    QLabel *statusPanel(int index) const;
    // The lock programming handset and the breakfast reader, for the whole run.
    TLMA *Handset() const { return FLMA; }
    TLA168 *Reader() const { return FLA168; }
    // Rescans both devices (the device-change watch calls it).
    void RescanHandsets();
    // Panels 4 and 5 show the attached devices' product names.
    void DeviceChanges();

    // Run once after creation: network-mode visibility and the tray icon.
    void InitializeItem();
    // Applies the logged-on operator's group to every governed command.
    // False (and the program ends) when the group no longer exists.
    bool InitMenu();
    void PopedomSet() { InitMenu(); }
    bool CheckOperatorPermission(const std::array<int, 8> &rooms) const;

    void A_SysExitExecute();
    void A_SysLogonExecute();
    void LoadICon();
    void N12Click();
    void LanguageSelectMenu();
    void LanguageMenuClick(int tag);
    // Panel6 takes a fifth of the window's width.
    void FormResize();
    // A lock event of the status listener (message 9050) into the live event list.
    void AddLockEvent(const TNetworkLockRecords &record);
    QTreeWidget *EventList() const { return lvt; }
    // The event list's popup: "清除" empties the list (the stored events stay),
    // "导出至EXCEL文件" writes it to a workbook the operator names.
    void atnClearMonitorDataExecute();
    void antExportToexcelExecute();
    // Colours of the room states into the legend (and the board, through the signal).
    void ApplyRoomColors();

    // True once the program was asked to end.
    bool Terminated() const { return FTerminated; }

    // The logon dialog as the re-logon runs it; tests replace it.
    using TLogonRunner = std::function<bool(QWidget *parent)>;
    static void SetLogonRunner(TLogonRunner runner);
    static bool RunLogon(QWidget *parent);

    // Icons of the room board, filled by LoadICon.
    QIcon FGuestbmp, FstBookedbmp, FstReservedbmp, FstDirtybmp, FstBadbmp, FstNormalbmp, FntOfflinebmp, FntOnlinebmp,
        FntOpenDoorbmp, FntCloseDoorbmp, FntKeyOpenDoorbmp, FntCardOpenDoorbmp, FntAlwaysOpenDoorbmp, FSwitchOffbmp,
        FSwitchOnbmp, FDisconnectbmp;
    // The tree's ten images (fixed order) and the tool bar's image list.
    QVector<QIcon> TreeRoom_ImageList;
    QVector<QIcon> ilimg;
    int iRoomCompositor = 0;

signals:
    // The room colours changed (after the settings dialog).
    void roomColorsChanged();
    // The language changed and the window was translated again.
    void languageChanged();
    // Room types, buildings or rooms were edited: the board must be rebuilt.
    void masterDataChanged();
    // Guests checked in or out of these rooms: the board re-reads them.
    void roomsChanged(const QList<int> &rooms);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void connectHandlers();
    void connectFunctionCards();
    void connectReports();
    void translate();
    void fillStatusPanels();
    void fillSwitchTimes();
    void createHandsets();
    void Terminate();

    void A_SetSysExecute();
    void A_ConnDataExecute();
    void A_UserDataExecute();
    void A_GroupsExecute();
    void A_ChangPassExecute();
    void A_AboutExecute();

    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
    QMenu *FPopupMenu2 = nullptr;
    QMenu *FPmIcon = nullptr;
    QToolBar *CoolBar1 = nullptr;
    QWidget *Panel6 = nullptr;
    QWidget *Panel4 = nullptr;
    QWidget *Panel5 = nullptr;
    QWidget *pnTree = nullptr;
    QWidget *pnl1 = nullptr;
    QWidget *pnlSwitchOperator = nullptr;
    QSplitter *Splitter2 = nullptr;
    QTreeWidget *FTreeRoom = nullptr;
    QTreeWidget *lvt = nullptr;
    QComboBox *cbx_switchtime = nullptr;
    QLabel *lbMinutes = nullptr;
    QVBoxLayout *FBoardLayout = nullptr;
    QWidget *FBoard = nullptr;
    QHash<QString, QLabel *> FLegend;
    QVector<QLabel *> FPanels;
    QSystemTrayIcon *FTray = nullptr;
    TDatabaseBackupTimer *Timer_DatabaseBackup = nullptr;
    // The device command thread and its messages (network mode only).
    TDeviceCommands *FDeviceCommands = nullptr;
    TLMA *FLMA = nullptr;
    TLA168 *FLA168 = nullptr;
    QString FMainCaption;
    std::function<QList<int>()> FSelectedRooms;
    bool FTerminated = false;
    bool FExiting = false;
};
