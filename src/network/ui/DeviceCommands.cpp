/*
 * Owns the device command thread (TOperateControl) for the main window's life. The constructor
 * starts it, makes it the shared instance and the card command sink, and builds the all-doors menu
 * and tool button; stop() takes these back. The thread's progress arrives as TWindowMessageEvent
 * on the main window. The event filter sends the listed numbers into WndProc and lock events into
 * a writer that a single-shot timer flushes. Door, all-doors and switch commands build
 * TNetworkLockInfo lists and hand them to doIt. Result lists that arrive while a thread message
 * box is open are held and shown together once it closes.
 */
#include "network/ui/DeviceCommands.h"

#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"
#include "network/DeviceMessages.h"
#include "network/LockEventLog.h"
#include "network/LockLists.h"
#include "network/ui/unt_waitmakecard.h"
#include "network/unt_controls.h"
#include "roomboard/RoomModel.h"
#include "roomboard/StatusListener.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QToolButton>
#include <utility>

namespace {

// wParam steps of the hold-open progress message: 1 means a lock took the command, 2 failed and 3
// the run is over. Steps 2 and 3 turn the all-doors items back on.
constexpr int StepDone = 1;
constexpr int StepFailed = 2;
constexpr int StepFinished = 3;
// lParam of a ShowMessage event that picks the error box instead of the information box.
constexpr int ErrorStyle = 16;
// DeviceType of a TCP lock; only these get the all-doors commands.
constexpr int TcpLockType = 1;
// DoorNumber values of door commands: 1 opens or holds the door, 0 returns it to normal.
constexpr int DoorOne = 1;
constexpr int DoorNormal = 0;
constexpr int EventFlushMs = 200;

}  // namespace

TDeviceCommands::TDeviceCommands(TWiring wiring, QObject *parent)
    : QObject(parent)
    , m_wiring(std::move(wiring))
{
    setObjectName(QStringLiteral("DeviceCommands"));
    // Events of a burst are written together, a moment after they came.
    m_eventFlush.setSingleShot(true);
    m_eventFlush.setInterval(EventFlushMs);
    connect(&m_eventFlush, &QTimer::timeout, this, &TDeviceCommands::FlushLockEvents);
    // The thread starts here and runs until stop(). Other windows reach it through instance(), and
    // card windows reach it through the installed sink.
    m_control = std::make_unique<TOperateControl>(TOperateSettings::fromStation());
    m_control->start();
    TOperateControl::setInstance(m_control.get());
    InstallCardCommandSink(std::make_shared<OperateControlCardSink>(m_control.get()));
    // The filter is how the thread's messages to the main window reach WndProc; without a main
    // window none are seen.
    if (m_wiring.MainWindow)
        m_wiring.MainWindow->installEventFilter(this);

    QWidget *owner = m_wiring.MainWindow;
    atnAllDoorOpen = new QAction(QStringLiteral("所有门常开"), owner);
    atnAllDoorOpen->setObjectName(QStringLiteral("atnAllDoorOpen"));
    atnCleanDoorOpen = new QAction(QStringLiteral("取消常开"), owner);
    atnCleanDoorOpen->setObjectName(QStringLiteral("atnCleanDoorOpen"));
    connect(atnAllDoorOpen, &QAction::triggered, this,
            [this] { SendAllDoorsCommand(LockControlMessage::LongOpenAllDoor, DoorOne); });
    // Both all-doors items send message 1056 and differ only in the door number: 1 holds every
    // door open, 0 releases it.
    connect(atnCleanDoorOpen, &QAction::triggered, this,
            [this] { SendAllDoorsCommand(LockControlMessage::LongOpenAllDoor, DoorNormal); });
    PopupMenu3 = new QMenu(owner);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu3->addAction(atnAllDoorOpen);
    PopupMenu3->addAction(atnCleanDoorOpen);
    if (m_wiring.DoorPanel) {
        SpeedButton1 = new QToolButton(m_wiring.DoorPanel);
        SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
        SpeedButton1->setToolTip(QStringLiteral("所有门常开 / 取消常开"));
        const QIcon door(ProgramPaths::path(QStringLiteral("pic/build/bmpbtndoor.bmp")));
        // A missing or unreadable bitmap gives an icon with no sizes, and the button then shows
        // text instead.
        if (!door.availableSizes().isEmpty())
            SpeedButton1->setIcon(door);
        else
            SpeedButton1->setText(QStringLiteral("门"));
        SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(SpeedButton1, &QToolButton::clicked, this, [this] {
            // Just below the button, at the mouse's horizontal position.
            const QPoint below = SpeedButton1->mapToGlobal(QPoint(0, SpeedButton1->height()));
            PopupMenu3->popup(QPoint(QCursor::pos().x(), below.y()));
        });
        if (QLayout *l = m_wiring.DoorPanel->layout())
            l->addWidget(SpeedButton1);
    }
    translate();
    // The door items of the board's popup are found by object name among the main window's
    // children. A name that is not found is skipped and gets no connection.
    if (owner) {
        const struct
        {
            const char *name;
            int message;
            int door;
        } items[] = {{"menuRmtOpenDoor", LockControlMessage::RmtOpenDoor, DoorOne},
                     {"menuLongopendoor", LockControlMessage::LongOpenDoor, DoorOne},
                     {"menuClosedoor", LockControlMessage::LongOpenDoor, DoorNormal}};
        for (const auto &i : items) {
            if (auto *a = owner->findChild<QAction *>(QLatin1String(i.name))) {
                const int message = i.message, door = i.door;
                connect(a, &QAction::triggered, this, [this, message, door] { SendDoorCommand(message, door); });
            }
        }
    }
}

TDeviceCommands::~TDeviceCommands()
{
    stop();
}

void TDeviceCommands::stop()
{
    // Pending lock events are written even when no thread was made, and before the sink goes away.
    m_eventFlush.stop();
    FlushLockEvents();
    if (!m_control)
        return;
    // The card sink is removed before the thread stops. The instance is cleared only while it
    // still points at this thread.
    InstallCardCommandSink(nullptr);
    if (TOperateControl::instance() == m_control.get())
        TOperateControl::setInstance(nullptr);
    m_control->stop();
}

void TDeviceCommands::translate()
{
    const QString holdAll = Language().GetValue(MsgHoldAllDoorsItem);
    const QString releaseAll = Language().GetValue(MsgReleaseAllDoorsItem);
    // An empty language text keeps the built-in text. The tooltip changes only when both texts
    // exist.
    if (!holdAll.isEmpty())
        atnAllDoorOpen->setText(holdAll);
    if (!releaseAll.isEmpty())
        atnCleanDoorOpen->setText(releaseAll);
    if (SpeedButton1 && !holdAll.isEmpty() && !releaseAll.isEmpty())
        SpeedButton1->setToolTip(holdAll + QStringLiteral(" / ") + releaseAll);
}

void TDeviceCommands::setAllDoorsEnabled(bool on)
{
    atnAllDoorOpen->setEnabled(on);
    atnCleanDoorOpen->setEnabled(on);
}

void TDeviceCommands::SendDoorCommand(int message, int doorNumber)
{
    // Without a room provider the list is empty and nothing is sent.
    const QList<int> rooms = m_wiring.PickedRooms ? m_wiring.PickedRooms() : QList<int>();
    QString error;
    TTCPIPLockInfos entries = LocksOfRooms(rooms, QString(), &error);
    if (!error.isEmpty()) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    for (TNetworkLockInfo &e : entries)
        e.DoorNumber = doorNumber;
    if (entries.isEmpty())
        return;
    m_control->doIt(message, entries, TOperateControl::DoItTimeoutMs, false, {m_wiring.MainWindow});
}

void TDeviceCommands::SendAllDoorsCommand(int message, int doorNumber)
{
    QString error;
    TTCPIPLockInfos all = AllTCPLocks(QString(), &error);
    if (!error.isEmpty()) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    // With a provider, a lock whose room is not in its set is skipped. Without one, every lock
    // with DeviceType 1 is sent.
    const QSet<int> online = m_onlineRooms ? m_onlineRooms() : QSet<int>();
    TTCPIPLockInfos entries;
    for (TNetworkLockInfo &e : all) {
        if (e.DeviceType != TcpLockType || (m_onlineRooms && !online.contains(e.Room)))
            continue;
        e.DoorNumber = doorNumber;
        entries.append(e);
    }
    if (entries.isEmpty())
        return;
    // The items are disabled only when something is sent. WndProc turns them back on at step 2 or
    // 3 of the hold-open progress, and an empty send would never produce that.
    setAllDoorsEnabled(false);
    m_control->doIt(message, entries, TOperateControl::DoItTimeoutMs, true, {m_wiring.MainWindow});
}

bool TDeviceCommands::SendSwitchCommand(int room, const QString &mac, int circuitry1, int circuitry2, bool automatic)
{
    TNetworkLockInfo e;
    e.DeviceType = NetworkSwitchDeviceType;
    e.Room = room;
    e.Mac = mac;
    e.Circuitry1 = circuitry1;
    e.Circuitry2 = circuitry2;
    e.SwitchAutoControl = automatic;
    // Success means doIt returned exactly 1; any other value counts as not taken.
    return m_control->doIt(LockControlMessage::SwitchOperator, {e}, TOperateControl::DoItTimeoutMs, true,
                           {m_wiring.MainWindow}) == 1;
}

bool TDeviceCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Only the thread's window messages on the main window are handled here. The listed numbers
    // are consumed, so the main window never sees them; every other event passes on.
    if (watched == m_wiring.MainWindow && event->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(event);
        switch (m->number()) {
        case WindowMessage::CardUserDelete:
        case WindowMessage::CardUserAdd:
        case WindowMessage::RemoteOpen:
        case WindowMessage::HoldOpenOrClosed:
        case WindowMessage::SwitchCommand:
        case WindowMessage::CardUserListEnd:
        case WindowMessage::ShowMessage:
        case WindowMessage::WaitTick:
        case WindowMessage::SwitchState:
            WndProc(*m);
            return true;
        case WindowMessage::LockEvent:
            // Stored once; a repeat of a stored event is not listed again.
            return !LogLockEvent(*m);
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TDeviceCommands::LogLockEvent(const TWindowMessageEvent &m)
{
    // A payload of another type returns true, so the filter passes the event on to the main window
    // without storing it.
    if (!m.wParam().canConvert<TNetworkLockRecords>())
        return true;
    const TNetworkLockRecords r = m.wParam().value<TNetworkLockRecords>();
    // A blank room number is neither stored nor passed on.
    if (r.RoomNumber.trimmed().isEmpty())
        return false;
    TLockEventRow row;
    row.BrushCardTime = r.BrushCardTime;
    row.Room = r.RoomNumber.toInt();
    row.CardNumber = r.CardNumber;
    row.Mac = r.MACAddress;
    row.EventType = r.EventType;
    row.CardType = r.CardType;
    row.CardHolder = r.CardHolder;
    // The writer is made on first use, on the data module's connection name.
    if (!m_events)
        m_events = std::make_unique<TLockEventWriter>(dm().conn().connectionName());
    const bool isNew = m_events->add(row);
    // The single-shot timer starts with the first new event and is not restarted by later ones.
    // Events within 200 ms of that first one go out in one flush.
    if (isNew && !m_eventFlush.isActive())
        m_eventFlush.start();
    return isNew;
}

void TDeviceCommands::FlushLockEvents()
{
    QString error;
    // On a failed flush the rows stay with the writer. The next flush comes at the next new event
    // or at stop().
    if (m_events && !m_events->flush(&error))
        DebugLog().SaveError(
            QStringLiteral("Lock events (%1 kept for the next try): %2").arg(m_events->pending()).arg(error));
}

void TDeviceCommands::WndProc(const TWindowMessageEvent &m)
{
    // Only a TDeviceProgressEvent carries a room and a command; for a plain message, room is 0.
    const auto *progress = dynamic_cast<const TDeviceProgressEvent *>(&m);
    const int room = progress ? progress->room() : 0;
    const int w = m.wParam().toInt(), l = m.lParam().toInt();
    switch (m.number()) {
    case WindowMessage::CardUserDelete:
    case WindowMessage::CardUserAdd:
    case WindowMessage::RemoteOpen:
    case WindowMessage::SwitchCommand:
        if (m_wiring.StatusPanel)
            m_wiring.StatusPanel->setText(DeviceProgressText(m.number(), w, l, room));
        break;
    case WindowMessage::HoldOpenOrClosed:
        if (m_wiring.StatusPanel)
            m_wiring.StatusPanel->setText(DeviceProgressText(m.number(), w, l, room));
        // doorHeld is sent for each lock that took the command (step 1), with held set when lParam
        // is 1. Progress of LongCloseAllDoor never sends it.
        if (w == StepDone && progress && progress->command() != LockControlMessage::LongCloseAllDoor)
            emit doorHeld(room, l == 1);
        // Steps 2 and 3 end an all-doors run, so the items disabled in SendAllDoorsCommand come
        // back.
        if (w == StepFailed || w == StepFinished)
            setAllDoorsEnabled(true);
        break;
    case WindowMessage::CardUserListEnd:
        // The card users of the last add or delete: shown once, in the open
        // result window or a new one. While a message of the thread is on
        // the screen the list waits for it: a window opened over the message
        // box would keep the box from being closed.
        if (m.wParam().userType() == qMetaTypeId<TWaitMakeCardList>()) {
            if (m_showingMessage)
                m_deferredResults.append(m.wParam().value<TWaitMakeCardList>());
            else
                Tfrm_waitmakecard::ShowResults(m_wiring.MainWindow, m.wParam().value<TWaitMakeCardList>(),
                                               HideExecuteOnResults);
        }
        // Set at every list end, even one without a card list, so the board gets refreshed.
        BoardRefreshPending = true;
        break;
    case WindowMessage::ShowMessage: {
        // nested records a box that was already open when this one came, so closing the inner box
        // does not end the outer box's hold on the result lists.
        const bool nested = m_showingMessage;
        m_showingMessage = true;
        if (l == ErrorStyle)
            Prompt::instance().error(ApplicationTitle, m.wParam().toString());
        else
            Prompt::instance().inform(ApplicationTitle, m.wParam().toString());
        m_showingMessage = nested;
        // Only the outermost box shows the held lists. std::exchange empties the holder first,
        // then all the lists are joined into one result window.
        if (!nested && !m_deferredResults.isEmpty()) {
            TWaitMakeCardList results;
            for (const TWaitMakeCardList &list : std::exchange(m_deferredResults, {}))
                results += list;
            Tfrm_waitmakecard::ShowResults(m_wiring.MainWindow, results, HideExecuteOnResults);
        }
        break;
    }
    case WindowMessage::WaitTick:
        // A tick queued just before the wait ended would cover the
        // command's result with a wait that is over.
        if (m_wiring.StatusPanel && !m_control->status().idle)
            m_wiring.StatusPanel->setText(DeviceWaitText(m.wParam().toString()));
        break;
    case WindowMessage::SwitchState:
        if (m.wParam().canConvert<TWMSwitch>()) {
            const TWMSwitch s = m.wParam().value<TWMSwitch>();
            // Power commands from the status listener are always sent as manual (automatic false)
            // and wait for the switch.
            const bool done = SendSwitchCommand(s.RoomNumber.toInt(), s.MACAddress, s.Circuitry1, s.Circuitry2, false);
            // Done, when given, is where the listener reads the result.
            if (s.Done)
                *s.Done = done;
            if (!done)
                DebugLog().SaveError(
                    TxLanguage::FormatMessage(Language().GetValue(MsgPowerCommandFailed), s.RoomNumber));
        }
        break;
    default:
        break;
    }
}
