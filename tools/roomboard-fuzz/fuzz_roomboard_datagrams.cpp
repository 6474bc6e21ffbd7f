// Any bytes as a status datagram: decoded, and handed to the listener's
// handler when they decode, on a board with a networked lock and a switch.
#include "network/StatusDatagram.h"
#include "roomboard/StatusListener.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct Board
{
    Board()
    {
        board.SetRoomCount(2, 160);
        auto room = std::make_unique<TRoom>();
        room->SetRoomNo(1101);
        auto lock = std::make_unique<TTCPNetworkLock>();
        lock->SetLockType(lkTCPNetworkLock);
        lock->SetMACAddress(QStringLiteral("0A0B1101"));
        room->SetLock(std::move(lock));
        room->SetRoomSwitch(std::make_unique<TRoomSwitch>(room.get()));
        room->SetSwitchVisible(true);
        board.AddRoom(std::move(room));
    }
    TRoomBoard board;
    TStatusHandler handler{&board};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_roomboard_datagrams";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Board b;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const StatusDatagram::Decoded d = StatusDatagram::decode(bytes);
    if (d.kind != StatusDatagram::Kind::Invalid)
        b.handler.UDPRead(d);
    return 0;
}
