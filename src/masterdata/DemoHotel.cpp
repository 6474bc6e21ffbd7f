/*
 * Seeds a database that has no rooms with the demo hotel, inside one transaction. Create opens the
 * transaction and fill does every check and write; any refusal or error rolls back, so nothing
 * partial stays. fill first requires an empty roominfo table and at least four room types, adds
 * whichever of buildings 1..3 are missing, and saves each room through SaveRoom. Rooms in the
 * networked range get networked locks and addresses derived from the room number. Finally common
 * door 1 is set to a networked lock.
 */
#include "masterdata/DemoHotel.h"

#include "masterdata/Rooms.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

namespace DemoHotel {

QString lockIp(int room)
{
    // The room number modulo 1000 becomes the last octet, so room 1101 gives 101.
    return QStringLiteral("192.168.1.%1").arg(room % 1000);
}

QString lockMac(int room)
{
    // Zero-padded to four digits: room 1101 gives "0A0B1101", and room 7 would give "0A0B0007".
    return QStringLiteral("0A0B%1").arg(room, 4, 10, QLatin1Char('0'));
}

QString switchCode(int room)
{
    return QStringLiteral("0C0D%1").arg(room, 4, 10, QLatin1Char('0'));
}

namespace {

TMasterDataResult fail(const QString &why)
{
    return TMasterDataResult::failed(MasterDataMsg::SaveFailed, why);
}

TMasterDataResult fill(QSqlDatabase db, const Dialect &d, const TRoomSettings &settings)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from roominfo")) || !q.next())
        return fail(MasterData::sqlErrorText(q.lastError()));
    // Refused with message -1, so text() shows only the detail string.
    if (q.value(0).toInt() > 0)
        return TMasterDataResult::refused(-1, QString(),
                                          QStringLiteral("The database has rooms already; the demo hotel needs one "
                                                         "without rooms."));
    QVector<int> types;
    if (!q.exec(QStringLiteral("select ID from roomtype order by ID")))
        return fail(MasterData::sqlErrorText(q.lastError()));
    // Only the four lowest IDs are taken; any further types are ignored.
    while (q.next() && types.size() < RoomTypes)
        types.append(q.value(0).toInt());
    if (types.size() < RoomTypes)
        return TMasterDataResult::refused(-1, QString(),
                                          QStringLiteral("The demo hotel needs the four default room types."));

    for (int b = 1; b <= Buildings; ++b) {
        QSqlQuery has(db);
        has.prepare(QStringLiteral("select count(*) from building where building_id=?"));
        has.addBindValue(b);
        if (!has.exec() || !has.next())
            return fail(MasterData::sqlErrorText(has.lastError()));
        // An existing building is left as it is; a missing one is inserted with its number as its
        // name.
        if (has.value(0).toInt() == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"));
            ins.addBindValue(b);
            ins.addBindValue(QString::number(b));
            if (!ins.exec())
                return fail(MasterData::sqlErrorText(ins.lastError()));
        }
    }

    // A copy of the settings with the switch forced on. A door delay or invalid-card limit outside
    // RoomLimits is replaced by the defaults so that SaveRoom accepts it. The caller's settings
    // are not changed.
    TRoomSettings networked = settings;
    networked.NetWorkSwitch = true;
    if (networked.DoorDelayTime < RoomLimits::MinDoorDelay || networked.DoorDelayTime > RoomLimits::MaxDoorDelay)
        networked.DoorDelayTime = DefaultDoorDelay;
    if (networked.HostilityBrushCard < RoomLimits::MinInvalidCards ||
        networked.HostilityBrushCard > RoomLimits::MaxInvalidCards)
        networked.HostilityBrushCard = DefaultInvalidCards;

    for (int b = 1; b <= Buildings; ++b)
        for (int f = 1; f <= Floors; ++f)
            for (int n = 1; n <= RoomsPerFloor; ++n) {
                TRoomRow r;
                r.Room = roomNumber(b, f, n);
                r.Building = b;
                r.Floor = f;
                // Types repeat by position on the floor: n=1..4 take types[0..3], and n=5 wraps
                // back to types[0].
                r.RoomType = types[(n - 1) % RoomTypes];
                // Only rooms 1101..1105, in building 1 on floor 1, fall in this range.
                if (r.Room >= FirstNetworkedRoom && r.Room <= LastNetworkedRoom) {
                    ApplyLockType(r, LockKind::Networked, networked);
                    r.ipadder = lockIp(r.Room);
                    r.SubnetMask = SubnetMask;
                    r.Gateway = Gateway;
                    r.mac = lockMac(r.Room);
                    r.switchmac = switchCode(r.Room);
                }
                // Every room is saved with the networked copy of the settings. The first failure
                // returns at once, and Create rolls back everything written so far.
                const TMasterDataResult saved = SaveRoom(db, d, r, networked, true);
                if (!saved.ok())
                    return saved;
            }

    QSqlQuery door(db);
    // The door gets the same clamped delay and invalid-card limit as the rooms.
    door.prepare(QStringLiteral("update commondoor set ipaddress=?, SubnetMask=?, Gateway=?, mac=?, locktype=?, "
                                "doordelaytime=?, datasavemode=?, hostilitybrushcard=? where ID=?"));
    door.addBindValue(CommonDoorIp);
    door.addBindValue(SubnetMask);
    door.addBindValue(Gateway);
    door.addBindValue(CommonDoorMac);
    door.addBindValue(LockKind::Networked);
    door.addBindValue(networked.DoorDelayTime);
    door.addBindValue(networked.DataSaveMode);
    door.addBindValue(networked.HostilityBrushCard);
    door.addBindValue(CommonDoorId);
    if (!door.exec())
        return fail(MasterData::sqlErrorText(door.lastError()));
    return {};
}

}  // namespace

TMasterDataResult Create(QSqlDatabase db, const Dialect &d, const TRoomSettings &settings)
{
    if (!db.transaction())
        return fail(MasterData::sqlErrorText(db.lastError()));
    TMasterDataResult r = fill(db, d, settings);
    // A failed commit turns a success into a failure, so the rollback below still runs.
    if (r.ok() && !db.commit())
        r = fail(MasterData::sqlErrorText(db.lastError()));
    if (!r.ok())
        db.rollback();
    return r;
}

}  // namespace DemoHotel
