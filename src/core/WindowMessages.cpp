/*
 * Posts numbered messages to one registered main-window receiver and packs TRoomStateChange into a
 * fixed block. The receiver is held in a function-local QPointer, so after the window is destroyed
 * a post finds null and queues nothing. The event type is registered once, on first use.
 */
#include "core/WindowMessages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtEndian>

namespace {

QPointer<QObject> &mainWindowReceiver()
{
    static QPointer<QObject> receiver;
    return receiver;
}

constexpr int RoomStateChangeBytes = 48;
constexpr int RoomStateChangeRoomsAt = 4;
// Layout: bytes 0–3 are zero, the rooms fill 4–35 (8 × 4 bytes), the states fill 36–43, and 44–47
// stay zero.
constexpr int RoomStateChangeStatesAt = RoomStateChangeRoomsAt + TRoomStateChange::Slots * 4;

}  // namespace

QEvent::Type TWindowMessageEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void SetMainWindowReceiver(QObject *receiver)
{
    mainWindowReceiver() = receiver;
}

QObject *MainWindowReceiver()
{
    return mainWindowReceiver().data();
}

bool PostMainWindowMessage(int number, const QVariant &wParam, const QVariant &lParam)
{
    QObject *receiver = MainWindowReceiver();
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new TWindowMessageEvent(number, wParam, lParam));
    return true;
}

QList<int> TRoomStateChange::rooms() const
{
    QList<int> out;
    // Empty slots are skipped: Rooms {101, 0, 205, 0…} gives [101, 205].
    for (int32_t r : Rooms)
        if (r > 0)
            out.append(r);
    return out;
}

QByteArray TRoomStateChange::toBytes() const
{
    QByteArray block(RoomStateChangeBytes, '\0');
    for (int i = 0; i < Slots; ++i) {
        qToLittleEndian<int32_t>(Rooms[size_t(i)], block.data() + RoomStateChangeRoomsAt + i * 4);
        block[RoomStateChangeStatesAt + i] = char(States[size_t(i)]);
    }
    return block;
}

TRoomStateChange TRoomStateChange::fromBytes(const QByteArray &block)
{
    TRoomStateChange c;
    // A block shorter than 48 bytes gives an all-zero change, whose rooms() list is empty.
    if (block.size() < RoomStateChangeBytes)
        return c;
    for (int i = 0; i < Slots; ++i) {
        c.Rooms[size_t(i)] = qFromLittleEndian<int32_t>(block.constData() + RoomStateChangeRoomsAt + i * 4);
        c.States[size_t(i)] = uint8_t(block[RoomStateChangeStatesAt + i]);
    }
    return c;
}
