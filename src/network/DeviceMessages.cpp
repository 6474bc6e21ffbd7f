/*
 * Turns the progress messages of the device command thread into status-bar lines: the room number
 * followed by a language text picked by message and step, or the lock's control message for a
 * failure code.
 */
#include "network/DeviceMessages.h"

#include "core/MessagePositions.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"

namespace {

constexpr int MsgSending = 20;
constexpr int MsgLoadingUsers = 42;
constexpr int MsgDeletingUsers = 46;
constexpr int MsgSucceeded = 72;

QString roomText(int room, int position)
{
    return QStringLiteral("%1 %2").arg(room).arg(Language().GetValue(position));
}

QString failedText(int room, int code)
{
    return QStringLiteral("%1 %2").arg(room).arg(Language().ControlMsg(int16_t(code)));
}

}  // namespace

QString DeviceProgressText(int message, int wParam, int lParam, int room)
{
    enum { Start = 0, Done = 1, Failed = 2, Finished = 3 };
    // Messages other than the five device commands show nothing.
    if (message != WindowMessage::CardUserAdd && message != WindowMessage::CardUserDelete &&
        message != WindowMessage::RemoteOpen && message != WindowMessage::HoldOpenOrClosed &&
        message != WindowMessage::SwitchCommand)
        return {};
    switch (wParam) {
    case Failed:
        return failedText(room, lParam);
    case Finished:
        // The end of a card-user list says "succeeded" only when its last
        // entry did; a list that failed keeps the failure's text.
        if (message != WindowMessage::CardUserAdd)
            return {};
        return lParam == 0 ? Language().GetValue(MsgSucceeded) : Language().ControlMsg(int16_t(lParam));
    case Done:
        // A hold command's lParam tells the door's new state: 1 held open, anything else released.
        if (message == WindowMessage::HoldOpenOrClosed)
            return roomText(room, lParam == 1 ? MsgDoorHeldOpen : MsgDoorReleased);
        return roomText(room, MsgSucceeded);
    case Start:
        // lParam 0 is the sending step of every command; otherwise the text names what the lock
        // now does, e.g. CardUserDelete with lParam 1 reads as the room and the deleting-users
        // text.
        if (lParam == 0)
            return roomText(room, MsgSending);
        switch (message) {
        case WindowMessage::CardUserAdd:
            return roomText(room, MsgLoadingUsers);
        case WindowMessage::CardUserDelete:
            return roomText(room, MsgDeletingUsers);
        case WindowMessage::RemoteOpen:
            return roomText(room, MsgOpeningDoor);
        case WindowMessage::HoldOpenOrClosed:
            return roomText(room, lParam == 1 ? MsgHoldingDoorOpen : MsgReleasingDoor);
        default:
            return roomText(room, MsgSending);
        }
    default:
        return {};
    }
}

QString DeviceWaitText(const QString &ticks)
{
    // The ticks fill the waiting text's placeholder.
    return TxLanguage::FormatMessage(Language().GetValue(MsgWaitingForDevices), ticks);
}
