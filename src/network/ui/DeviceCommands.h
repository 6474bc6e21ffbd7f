#pragma once

#include "network/PendingCards.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TOperateControl;
class TLockEventWriter;
class TWindowMessageEvent;

// The main window's side of the networked devices: runs the device command
// thread (and makes it take the card windows' commands), turns the thread's
// progress messages into status texts, message boxes and the result list,
// and sends the door commands of the board's popup and the door tool button.
class TDeviceCommands : public QObject
{
    Q_OBJECT
public:
    struct TWiring
    {
        QWidget *MainWindow = nullptr;  // gets the messages (an event filter is put on it)
        QLabel *StatusPanel = nullptr;  // status panel 1
        QWidget *DoorPanel = nullptr;   // Panel6: the door tool button goes there
        std::function<QList<int>()> PickedRooms;
    };

    explicit TDeviceCommands(TWiring wiring, QObject *parent = nullptr);
    ~TDeviceCommands() override;

    // Stops the thread and waits for it (at exit).
    void stop();
    // The all-doors items in the current language.
    void translate();
    TOperateControl *control() const { return m_control.get(); }

    // Rooms whose networked lock answered the last probe; the all-doors
    // commands reach only these. Without a provider every TCP lock counts.
    void setOnlineRooms(std::function<QSet<int>()> provider) { m_onlineRooms = std::move(provider); }

    // "远程开门" (1042, door 1), "常开门" (1046, door 1), "关门" (1046, door 0)
    // for the rooms picked on the board; the caller does not wait.
    void SendDoorCommand(int message, int doorNumber);
    // The all-doors commands (1056/1057) for every online TCP lock, waiting.
    void SendAllDoorsCommand(int message, int doorNumber);
    // A power command for one switch (message 9049 of the status listener),
    // waiting; false when the switch did not take it.
    bool SendSwitchCommand(int room, const QString &mac, int circuitry1, int circuitry2, bool automatic);

    QAction *atnAllDoorOpen = nullptr;
    QAction *atnCleanDoorOpen = nullptr;
    QToolButton *SpeedButton1 = nullptr;

    // Result windows open with or without "执    行" (the main window hides it).
    static constexpr bool HideExecuteOnResults = true;

signals:
    // A door command reached the lock of the room: held open (1) or back to
    // normal (0). The board shows it (a door given back is not "held open").
    void doorHeld(int room, bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WndProc(const TWindowMessageEvent &m);
    // Message 9050: stores the event; false when it was stored before (or
    // names no room) and is not listed again.
    bool LogLockEvent(const TWindowMessageEvent &m);
    void FlushLockEvents();
    void setAllDoorsEnabled(bool on);

    TWiring m_wiring;
    std::unique_ptr<TOperateControl> m_control;
    std::function<QSet<int>()> m_onlineRooms;
    QMenu *PopupMenu3 = nullptr;
    // A message box of the thread is open; result lists that came meanwhile.
    bool m_showingMessage = false;
    QList<TWaitMakeCardList> m_deferredResults;
    std::unique_ptr<TLockEventWriter> m_events;
    QTimer m_eventFlush;
};
