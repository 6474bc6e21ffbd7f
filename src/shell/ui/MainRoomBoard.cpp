/*
 * Builds the room board panel for the main window and wires the two together in both directions.
 * The panel takes the window's room tree, legend parent, popup menu, icons and sort order. The
 * window's signals for colours, rooms, master data and language make the panel rebuild or refilter
 * its tree. Records from the panel's status listener become window messages that are sent to the
 * form synchronously, and the device command thread asks the panel which rooms are online. The
 * tree is built and filtered only after every connection is made, and the listener starts last; a
 * failed start is logged and shown, but the panel is still returned.
 */
#include "shell/ui/MainRoomBoard.h"

#include "cards/ui/GuestQuickIn_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "network/ui/DeviceCommands.h"
#include "roomboard/ui/RoomBoard.h"
#include "roomboard/ui/xsRoomGrid.h"
#include "shell/ui/Main.h"

#include <QCoreApplication>
#include <QSplitter>
#include <QTreeWidget>

namespace {}  // namespace

TRoomBoardPanel *InstallRoomBoard(TMainForm &form)
{
    // findChild returns null when the form has no child named "pnl1", and the panel then gets a
    // null legend parent.
    QWidget *legendParent = form.findChild<QWidget *>(QStringLiteral("pnl1"));
    auto *panel = new TRoomBoardPanel(form.TreeRoom(), legendParent, form.PopupMenu2());
    // The sort order starts from the form's value and is copied back on every change, so the form
    // always holds the last one chosen.
    panel->iRoomCompositor = form.iRoomCompositor;
    QObject::connect(panel, &TRoomBoardPanel::compositorChanged, &form, [&form](int c) { form.iRoomCompositor = c; });
    if (QTreeWidget *tree = form.TreeRoom()) {
        // The tree's image list is handed over as the dynamic property "images". Sorting is turned
        // off so the tree keeps the order in which the panel inserts items.
        tree->setProperty("images", QVariant::fromValue(form.TreeRoom_ImageList));
        tree->setSortingEnabled(false);
    }
    // Icons start from the program folder's files. Each form icon that is not null (one that
    // LoadICon filled) then replaces the matching cell icon, so a null form icon leaves the
    // folder's icon in place. The two door icons each serve two cell states.
    TRoomIcons icons = TRoomIcons::fromProgramFolder();
    const std::pair<TCellPlan::Icon, const QIcon *> shared[] = {{TCellPlan::stNormal, &form.FstNormalbmp},
                                                                {TCellPlan::stBad, &form.FstBadbmp},
                                                                {TCellPlan::stBooked, &form.FstBookedbmp},
                                                                {TCellPlan::stReserved, &form.FstReservedbmp},
                                                                {TCellPlan::stDirty, &form.FstDirtybmp},
                                                                {TCellPlan::Guest, &form.FGuestbmp},
                                                                {TCellPlan::ssDisconnect_, &form.FDisconnectbmp},
                                                                {TCellPlan::ssOff, &form.FSwitchOffbmp},
                                                                {TCellPlan::ssOn, &form.FSwitchOnbmp},
                                                                {TCellPlan::SwitchClosedDoor, &form.FntCloseDoorbmp},
                                                                {TCellPlan::SwitchOpenDoor, &form.FntOpenDoorbmp},
                                                                {TCellPlan::ntOnline, &form.FntOnlinebmp},
                                                                {TCellPlan::ntOffline, &form.FntOfflinebmp},
                                                                {TCellPlan::ntAlwaysOpen, &form.FntAlwaysOpenDoorbmp},
                                                                {TCellPlan::ntKeyOpen, &form.FntKeyOpenDoorbmp},
                                                                {TCellPlan::ntCardOpen, &form.FntCardOpenDoorbmp},
                                                                {TCellPlan::ntCloseDoor, &form.FntCloseDoorbmp},
                                                                {TCellPlan::ntOpenDoor, &form.FntOpenDoorbmp}};
    for (const auto &[icon, qicon] : shared)
        if (!qicon->isNull())
            icons.set(icon, *qicon);
    panel->FxdRoomGrid()->SetIcons(icons);
    form.setBoardWidget(panel);
    // The default check-in for every board opens the quick check-in window for that one room.
    TRoomBoardPanel::SetDefaultCheckInRunner(
        [](int room, QWidget *parent) { TGuestQuickIn_Form::Execute({room}, parent); });

    // The form becomes the window-message receiver only when none is set, so a receiver set
    // earlier is kept.
    if (!MainWindowReceiver())
        SetMainWindowReceiver(&form);
    // The panel filters the form's events and sees them before the form's own handlers do.
    form.installEventFilter(panel);
    // Records of the listener reach the main window while the listener waits.
    QObject::connect(panel, &TRoomBoardPanel::switchCommand, &form, [&form](const TWMSwitch &r) {
        // sendEvent delivers the event synchronously, so the form has handled the record before
        // the lambda returns.
        TWindowMessageEvent e(WindowMessage::SwitchState, QVariant::fromValue(r), 0);
        QCoreApplication::sendEvent(&form, &e);
    });
    QObject::connect(panel, &TRoomBoardPanel::lockEvent, &form, [&form](const TNetworkLockRecords &r) {
        TWindowMessageEvent e(WindowMessage::LockEvent, QVariant::fromValue(r), 0);
        QCoreApplication::sendEvent(&form, &e);
    });
    QObject::connect(&form, &TMainForm::roomColorsChanged, panel, &TRoomBoardPanel::ApplyTreeFilter);
    // The all-doors commands reach the locks the poller found online.
    if (auto *devices = form.findChild<TDeviceCommands *>()) {
        // The command thread gets a callback instead of a copied list, so it reads the panel's
        // current online rooms each time it asks.
        devices->setOnlineRooms([panel] { return panel->OnlineRooms(); });
        QObject::connect(devices, &TDeviceCommands::doorHeld, panel, [panel](int roomNo, bool held) {
            // A held door sets the room's network lock to Always and a released one sets it to
            // NoShow. An unknown room number, or a room with no network lock, is ignored.
            if (TRoom *room = panel->FxdRoomGrid()->board().FindRoom(roomNo))
                if (TNetworkLock *lock = room->NetworkLock())
                    lock->SetNLockOpenDoor(held ? Always : NoShow);
        });
    }
    // Check-in from the menu takes the rooms picked on the board (or the current one).
    form.setSelectedRoomsProvider([panel]() {
        // For example, with 101 and 102 selected the result is {101, 102}; with none selected and
        // 205 current it is {205}; with neither it is an empty list.
        QList<int> rooms;
        for (const auto &room : panel->FxdRoomGrid()->board().Rooms())
            if (room->Selected())
                rooms << room->RoomNo();
        if (rooms.isEmpty())
            if (TRoom *current = panel->FxdRoomGrid()->CurrentRoom())
                rooms << current->RoomNo();
        return rooms;
    });
    QObject::connect(&form, &TMainForm::roomsChanged, panel, &TRoomBoardPanel::ApplyTreeFilter);
    QObject::connect(&form, &TMainForm::masterDataChanged, panel, [panel] {
        panel->BuildRoomTree();
        panel->ApplyTreeFilter();
    });
    QObject::connect(&form, &TMainForm::languageChanged, panel, [panel] {
        panel->translate();
        panel->BuildRoomTree();
        panel->ApplyTreeFilter();
    });
    if (auto *splitter = form.findChild<QSplitter *>(QStringLiteral("Splitter1"))) {
        QObject::connect(splitter, &QSplitter::splitterMoved, panel, [panel, splitter] {
            QList<int> sizes = splitter->sizes();
            // The tree pane is never left narrower than 1 pixel. A drag to 0 is pushed back to 1
            // and written back to the splitter.
            if (!sizes.isEmpty() && sizes.first() < 1) {
                sizes.first() = 1;
                splitter->setSizes(sizes);
            }
            // The width is stored under "treewidth". When the write fails, the error is shown and
            // the filter is not reapplied.
            if (!WriteMainLayoutValue(QStringLiteral("treewidth"), sizes.value(0))) {
                Prompt::instance().error(Language().Msg(MsgCaption), TRoomBoardPanel::LayoutWriteFailedText());
                return;
            }
            panel->ApplyTreeFilter();
        });
    }

    panel->BuildRoomTree();
    panel->ApplyTreeFilter();
    QString error;
    // A listener that fails to start does not stop the board. The error is saved to the debug log
    // and shown as a warning.
    if (!panel->StartListener(TRoomBoardPanel::ListenerPort(), &error)) {
        DebugLog().SaveError(error);
        Prompt::instance().warn(Language().Msg(MsgCaption), error);
    }
    return panel;
}
