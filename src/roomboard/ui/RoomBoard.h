#pragma once

#include "roomboard/RoomQueries.h"
#include "roomboard/StatusListener.h"
#include "roomboard/ui/xsRoomGrid.h"

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class TCheckControlOnLine;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

// The room board as the main window shows it: the grid with the room count
// and switch line under it, driven by the window's room tree, legend and
// popup menu. InstallRoomBoard puts it into a main window in one call.
class TRoomBoardPanel : public QWidget
{
    Q_OBJECT
public:
    // The switch panel's button captions in the chosen language.
    void TranslatePowerButtons();
    // tree and legendParent may be null (a board on its own, as in tests).
    explicit TRoomBoardPanel(QTreeWidget *tree, QWidget *legendParent, QMenu *popup, QWidget *parent = nullptr);
    ~TRoomBoardPanel() override;

    TxdRoomGrid *FxdRoomGrid() const { return m_grid; }
    TStatusHandler *statusHandler() const { return m_handler; }
    TStatusListener *listener() const { return m_listener.get(); }
    QTreeWidget *TreeRoom() const { return m_tree; }

    // Opens the listener on the port (the device server's address from the
    // settings); false with the system's message.
    bool StartListener(quint16 port = StatusListenerPort, QString *error = nullptr);

    void BuildRoomTree();
    void ApplyTreeFilter();
    void ExecSearchRoom(const TSqlFilter &filter);
    int iRoomCompositor = 0;
    // The filter texts of the last ApplyTreeFilter.
    const TTreeFilter &filter() const { return m_filter; }

    void OnRoomGridClient();
    void OnRoomGridDblClient();
    void PopupMenu1Popup();
    void mi_EdtRoomStateClick();
    void act1Execute() { setCompositor(SortByRoom); }
    void act2Execute() { setCompositor(SortByState); }
    void Timer1Timer();
    // Message 9048.
    void RoomStateRefresh(const TRoomStateChange &change);

    // Check-in of one room from the board: the runner the main window installs
    // as default (the quick check-in window) unless replaced (tests); an empty
    // runner brings the default back.
    using TCheckInRunner = std::function<void(int room, QWidget *parent)>;
    static void SetCheckInRunner(TCheckInRunner runner);
    static void SetDefaultCheckInRunner(TCheckInRunner runner);
    // Port InstallRoomBoard opens the listener on (tests take a free one with 0).
    static void SetListenerPort(quint16 port);
    static quint16 ListenerPort();
    static QString LayoutWriteFailedText();

    QLabel *pnlRoomCount() const { return m_roomCount; }
    QLabel *Panel8() const { return m_panel8; }
    QCheckBox *chk_autocontrol() const { return m_autoControl; }
    QMenu *popupMenu() const { return m_popup; }
    // Texts of the board from the current language file.
    void translate();
    // The power switch buttons: "通    电" for the chosen minutes, "断    电",
    // and "自控" (the check box). False when the switch did not take it (its
    // state and mode on the board are then as before).
    bool SendSwitchCommand(int mode, int minutes);
    void spdOnClick();
    void spdOffClick();
    void chk_autocontrolClick(bool checked);
    void RefreshSwitchPanel();
    QPushButton *spdOn() const { return m_spdOn; }
    QPushButton *spdOff() const { return m_spdOff; }

    // The online poller over the board's TCP networked locks (network mode):
    // stopped before every reload and started again after it.
    void RestartPoller();
    TCheckControlOnLine *poller() const { return m_poller.get(); }
    // Rooms whose lock answered its last probe.
    QSet<int> OnlineRooms() const;

signals:
    // Records of the listener for the main window (messages 9049 and 9050).
    void switchCommand(const TWMSwitch &record);
    void lockEvent(const TNetworkLockRecords &record);
    void compositorChanged(int compositor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCompositor(int c);
    void fillLegend();
    void addPopupActions();

    QPointer<QTreeWidget> m_tree;
    QPointer<QWidget> m_legendParent;
    QPointer<QMenu> m_popup;
    TxdRoomGrid *m_grid = nullptr;
    TStatusHandler *m_handler = nullptr;
    std::unique_ptr<TStatusListener> m_listener;
    QLabel *m_roomCount = nullptr;
    QLabel *m_panel8 = nullptr;
    QCheckBox *m_autoControl = nullptr;
    QPushButton *m_spdOn = nullptr;
    QPushButton *m_spdOff = nullptr;
    QTimer Timer1;
    QTimer m_relayout;
    TTreeFilter m_filter;
    bool m_building = false;
    std::unique_ptr<TCheckControlOnLine> m_poller;
};
