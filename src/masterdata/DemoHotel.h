#pragma once

#include "masterdata/MasterData.h"

#include <QSqlDatabase>
#include <QString>

// The demo hotel a newcomer's first board shows: buildings 1..3, floors 1..4,
// five rooms a floor numbered building*1000 + floor*100 + n (1101 .. 3405),
// of the four default room types in turn. Rooms 1101..1105 have networked
// locks and power switches, and common door 1 a networked lock, exactly as
// the device server's demo device list has them.
namespace DemoHotel {

inline constexpr int Buildings = 3;
inline constexpr int Floors = 4;
inline constexpr int RoomsPerFloor = 5;
inline constexpr int RoomTypes = 4;
inline constexpr int RoomCount = Buildings * Floors * RoomsPerFloor;

inline const QString SubnetMask = QStringLiteral("255.255.255.0");
inline const QString Gateway = QStringLiteral("192.168.1.1");
inline constexpr int FirstNetworkedRoom = 1101;
inline constexpr int LastNetworkedRoom = 1105;
inline constexpr int CommonDoorId = 1;
inline const QString CommonDoorIp = QStringLiteral("192.168.1.201");
inline const QString CommonDoorMac = QStringLiteral("0A0B0001");
// Lock parameters when the station's settings hold none that a save accepts.
inline constexpr int DefaultDoorDelay = 5;
inline constexpr int DefaultInvalidCards = 10;

// The room number of building b, floor f, room n.
inline int roomNumber(int b, int f, int n)
{
    return b * 1000 + f * 100 + n;
}
// Networked devices of room 11nn: lock IP 192.168.1.1nn, lock MAC 0A0B11nn,
// switch 0C0D11nn.
QString lockIp(int room);
QString lockMac(int room);
QString switchCode(int room);

// Fills a database without rooms, in one transaction. Refuses (nothing
// written) when the database has rooms already or fewer than four room types.
TMasterDataResult Create(QSqlDatabase db, const Dialect &d, const TRoomSettings &settings);

}  // namespace DemoHotel
