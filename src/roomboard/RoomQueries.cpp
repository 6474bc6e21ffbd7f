/*
 * Reads and writes the room board's data through Qt SQL, and turns query rows into board objects.
 * The room tree's rows feed the operator's check boxes. ApplyTreeChecks turns those boxes into a
 * filter, SearchRoomSql and ExecSearchRoom run the room query with it, and FillBoard builds rooms,
 * locks and switches from the resulting rows. ChangeRoomStates writes new states and returns a
 * block naming the changed rooms, which ApplyRoomStateChange later re-reads onto a board. The
 * remaining functions map lock MACs, switch MACs and card numbers to rooms, places, holders and
 * card types, one at a time or in batches.
 */
#include "roomboard/RoomQueries.h"

#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/KeywrightAbi.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "database/Schema.h"
#include "database/dm_unit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

// Filter of a group with nothing checked: matches no room.
const QString NoBuilding = QStringLiteral(" and i.Building =-100000 and i.Floor=-100000");
const QString NoRoomType = QStringLiteral(" and i.roomtype= -100000");
const QString NoRoomState = QStringLiteral(" and i.roomstate= -100000");
// Slots of message 9048.
constexpr int MaxChangedRooms = TRoomStateChange::Slots;

// An invalid, default-constructed connection stands for "none given", so the `{}` default of every
// public function lands on dm().conn().
QSqlDatabase use(QSqlDatabase db)
{
    return db.isValid() ? db : dm().conn();
}

// Only a driver whose name equals the PostgreSQL dialect's gets that dialect; every other driver,
// including an unknown one, gets the SQLite text.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

// Values bind positionally in list order, so their count and order must match the statement's
// placeholders. On false, the reason is left in q.lastError() for the caller to read.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Gives the first column of the first row, or an invalid QVariant when the statement fails or
// returns no row. Callers test that with isValid(), or let toInt() turn it into 0.
QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!run(q, sql, values) || !q.next())
        return {};
    return q.value(0);
}

}  // namespace

QString FloorCaption(int floor)
{
    // Floor 127 gives "G"; any other number gets the F prefix, so 3 gives "F3" and 0 gives "F0".
    return floor == GroundFloor ? QStringLiteral("G") : QStringLiteral("F%1").arg(floor);
}

QVector<int> FloorsInTreeOrder(QVector<int> floors)
{
    // "G" is kept as floor 127 in the rooms' data; it sorts as floor 0.
    auto rank = [](int floor) { return floor == GroundFloor ? 0 : floor; };
    // For example, {5, 127, 2} ranks as {5, 0, 2} and comes out as {127, 2, 5}. The stable sort
    // keeps repeated floors in their input order.
    std::stable_sort(floors.begin(), floors.end(), [&rank](int a, int b) { return rank(a) < rank(b); });
    return floors;
}

// Appends to the lists already in `data` and never clears them, so a reused structure accumulates
// rows. The work costs three queries plus one per building.
bool ReadRoomTree(TRoomTreeData *data, QString *error, QSqlDatabase db)
{
    db = use(db);
    QSqlQuery q(db);
    // The lambda reads the shared query's last error, so it must run right after the failing
    // statement, before `q` is prepared again.
    auto fail = [&]() {
        if (error)
            *error = q.lastError().text();
        return false;
    };
    if (!run(q, QStringLiteral("Select id,state_title from roomstatetype group by id,state_title order by id"), {}))
        return fail();
    while (q.next())
        data->states.append({q.value(0).toInt(), q.value(1).toString()});
    if (!run(q, QStringLiteral("Select ID,title from roomtype group by id,title order by title"), {}))
        return fail();
    while (q.next())
        data->types.append({q.value(0).toInt(), q.value(1).toString()});
    if (!run(q,
             QStringLiteral("Select building_id,building_name from building group by building_id,building_name "
                            "order by building_id,building_name"),
             {}))
        return fail();
    while (q.next())
        data->buildings.append({q.value(0).toInt(), q.value(1).toString(), {}});
    // Each building's floors come from a separate statement on the same query object; `b` is a
    // reference, so the floors land in `data` directly.
    for (auto &b : data->buildings) {
        if (!run(q, QStringLiteral("Select distinct floor from roominfo where (building=?) order by floor desc"),
                 {b.id}))
            return fail();
        while (q.next())
            b.floors.append(q.value(0).toInt());
    }
    return true;
}

// The first pass propagates check-box changes; the second gathers the checked leaves into sets.
TTreeFilter ApplyTreeChecks(QList<TTreeNodeState> &nodes, const Dialect *dialect)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        TTreeNodeState &n = nodes[i];
        // A node whose box still matches its stored state is skipped, so only changes made since
        // the last call travel down to the children.
        if (n.checked == n.room.bChecked)
            continue;
        const TTreetype t = n.room.Treetype;
        // Floors, child types and child states are leaves and carry nothing further. Only direct
        // children (parent == i) are set here; grandchildren follow when the loop reaches their
        // changed parent.
        if (t == TtRoom || t == TtBuilding || t == TtRoomType || t == TtRoomState) {
            // Children come after their parent, so a change reaches the
            // floors below a building in this same pass.
            for (qsizetype c = i + 1; c < nodes.size(); ++c)
                if (nodes[c].parent == i)
                    nodes[c].checked = n.checked;
        }
        // Recording the new state makes the next call treat this node as unchanged.
        n.room.bChecked = n.checked;
    }

    // The ticked floors, types and states go to the statement as sets, one
    // bound JSON array each, whatever their number: a chain of one term per
    // floor grew with the hotel until the engine refused it.
    QJsonArray floors, types, states;
    for (const TTreeNodeState &n : std::as_const(nodes)) {
        if (!n.checked)
            continue;
        switch (n.room.Treetype) {
        case TtFloor: {
            // A floor without a parent pairs with building 0.
            const int building = n.parent >= 0 ? nodes[n.parent].room.id : 0;
            // Floor 3 of building 2 becomes [2,3], so that group's bound text reads like
            // [[2,3],[2,127]].
            floors.append(QJsonArray{building, n.room.id});
            break;
        }
        case TtChildType:
            types.append(n.room.id);
            break;
        case TtChildState:
            states.append(n.room.id);
            break;
        default:
            break;
        }
    }
    const Dialect &d = dialect ? *dialect : dm().dialect();
    // An empty set yields the matching `none` text with no bound value, so an all-unchecked group
    // shows no room. Otherwise the set binds as compact JSON text, so types 1 and 4 bind "[1,4]".
    auto group = [](const QJsonArray &set, const QString &test, const QString &none) -> TSqlFilter {
        if (set.isEmpty())
            return {none, {}};
        return {test, {QString::fromUtf8(QJsonDocument(set).toJson(QJsonDocument::Compact))}};
    };
    // TTreeFilter::all() joins the groups as building, type, state, which keeps the texts and
    // their bound values in the same order.
    TTreeFilter f;
    f.fsBuilding =
        group(floors, QStringLiteral(" and (i.Building, i.floor) in (%1) ").arg(d.intPairSetParam()), NoBuilding);
    f.fsRoomType = group(types, QStringLiteral(" and i.roomtype in (%1) ").arg(d.intSetParam()), NoRoomType);
    f.fsRoomState = group(states, QStringLiteral(" and i.roomstate in (%1) ").arg(d.intSetParam()), NoRoomState);
    return f;
}

// The filter is appended straight after the WHERE conditions, so it must begin with " and"; its
// values bind after none of the query's own, since the query has no placeholders.
QString SearchRoomSql(const QString &filter, int compositor)
{
    // One row per room, and per open stay where a room has several: the
    // room with its state, type and building (a room lacking one of them is
    // not shown), its open stay, and for a room with an open stay the guest
    // cards in force and the pending cards. Only the columns the board reads
    // are fetched. The rooms lead (SQLite keeps the order of a cross join),
    // the open stays are found through the index that leads with enoverride,
    // the counts through the indexes that lead with the card state: the plan
    // is the same with or without the planner's statistics.
    QString sql = QStringLiteral(
        "select I.Room, I.room_str, T.logogram, I.Building, I.Floor, I.locktype, I.mac, I.ipadder, I.Longopendoor, "
        "I.switchmac, S.ID as RoomStateID, D.enOverride, "
        "case when D.Room is not null then (select count(*) from makecardrecord K where K.cardstatus = 0 "
        "and K.cardtype = 4 and K.room = I.Room) end as GuestCount, "
        "case when D.Room is not null then (select count(*) from waitmakecard H where H.cardstatus <> 2 "
        "and H.Room = I.Room) end as waitmakecardcount "
        "from RoomInfo I cross join RoomStateType S cross join RoomType T cross join building B "
        "left join GuestInRecord D on D.Room = I.Room and D.enOverride = 0 "
        "where I.RoomState = S.ID and I.RoomType = T.ID and I.building = B.building_id");
    sql += filter;
    // Rooms without an open stay have no enOverride: they sort after those
    // with one on both engines (PostgreSQL would put them first otherwise).
    sql += compositor == SortByRoom
               ? QStringLiteral(" order by I.Room")
               : QStringLiteral(" order by D.enOverride desc nulls last, RoomStateID desc, I.Room");
    return sql;
}

// Appends to `rows` without clearing it; a failure leaves the rows untouched.
bool ExecSearchRoom(const TSqlFilter &filter, int compositor, QList<TBoardRow> *rows, QString *error, QSqlDatabase db)
{
    db = use(db);
    QSqlQuery q(db);
    // Rows are read once in order, so the driver need not keep earlier rows for scrolling back.
    q.setForwardOnly(true);
    if (!run(q, SearchRoomSql(filter.text, compositor), filter.values)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Columns are found by name, and QSqlRecord compares names without regard to case. That makes
    // the lower-case names fit PostgreSQL's folded aliases as well as SQLite's.
    const QSqlRecord rec = q.record();
    const int cRoom = rec.indexOf(QStringLiteral("room"));
    const int cStr = rec.indexOf(QStringLiteral("room_str"));
    const int cLogo = rec.indexOf(QStringLiteral("logogram"));
    const int cGuests = rec.indexOf(QStringLiteral("guestcount"));
    const int cWait = rec.indexOf(QStringLiteral("waitmakecardcount"));
    const int cState = rec.indexOf(QStringLiteral("roomstateid"));
    const int cBuilding = rec.indexOf(QStringLiteral("building"));
    const int cFloor = rec.indexOf(QStringLiteral("floor"));
    const int cLock = rec.indexOf(QStringLiteral("locktype"));
    const int cMac = rec.indexOf(QStringLiteral("mac"));
    const int cIp = rec.indexOf(QStringLiteral("ipadder"));
    const int cLong = rec.indexOf(QStringLiteral("longopendoor"));
    const int cSwitch = rec.indexOf(QStringLiteral("switchmac"));
    const int cStay = rec.indexOf(QStringLiteral("enoverride"));
    while (q.next()) {
        TBoardRow r;
        r.Room = q.value(cRoom).toInt();
        r.room_str = q.value(cStr).toString();
        r.logogram = q.value(cLogo).toString();
        // The two counts are NULL for a room without an open stay, and toInt() turns them into 0.
        r.GuestCount = q.value(cGuests).toInt();
        r.waitmakecardcount = q.value(cWait).toInt();
        r.RoomStateID = q.value(cState).toInt();
        r.Building = q.value(cBuilding).toInt();
        r.Floor = q.value(cFloor).toInt();
        r.locktype = q.value(cLock).toInt();
        r.mac = q.value(cMac).toString();
        r.ipadder = q.value(cIp).toString();
        r.Longopendoor = q.value(cLong).toInt();
        r.switchmac = q.value(cSwitch).toString();
        // The left join leaves enOverride NULL exactly when the room has no open stay.
        r.openStay = !q.value(cStay).isNull();
        rows->append(r);
    }
    return true;
}

// Copies the global lock-system flags and room colours into one value, converting each Windows
// colour to RGB, so FillBoard depends only on its arguments.
TBoardSettings CurrentBoardSettings()
{
    TBoardSettings s;
    s.NetWorkLock = LockSystemInfo.NetWorkLock;
    s.NetWorkSwitch = LockSystemInfo.NetWorkSwitch;
    s.CheckDoorState = LockSystemInfo.CheckDoorState;
    s.CheckMCDevice = LockSystemInfo.CheckMCDevice;
    s.colors.BackColor = WinColorToRgb(RoomColors.Normal);
    s.colors.EgtColor = WinColorToRgb(RoomColors.CheckedIn);
    s.colors.BookedColor = WinColorToRgb(RoomColors.Booked);
    s.colors.ReservedColor = WinColorToRgb(RoomColors.Reserved);
    s.colors.DirtyColor = WinColorToRgb(RoomColors.Dirty);
    s.colors.ServiceColor = WinColorToRgb(RoomColors.Service);
    return s;
}

void FillBoard(TRoomBoard &board, const QList<TBoardRow> &rows, int width, const TBoardSettings &s)
{
    // The board is emptied and sized for this row set before any room is added; each room is
    // created with the board as its parent.
    board.ClearRoom();
    board.SetRoomCount(int(rows.size()), width);
    board.CheckDoorState = s.CheckDoorState == 1;
    board.Colors = s.colors;
    // With both networked locks and switches on, the stored choice stands if it names the lock,
    // otherwise the switch. With either off, the switch is chosen only when switches are on; for
    // example, both off gives cmcNetWorkLock.
    if (s.NetWorkLock == 1 && s.NetWorkSwitch == 1)
        board.CheckMCDevice = s.CheckMCDevice == cmcNetWorkLock ? cmcNetWorkLock : cmcNetWorkSwitch;
    else
        board.CheckMCDevice = s.NetWorkSwitch != 1 ? cmcNetWorkLock : cmcNetWorkSwitch;

    for (const TBoardRow &r : rows) {
        auto room = std::make_unique<TRoom>(&board);
        room->SetRoomNo(r.Room);
        room->SetRoomName(r.room_str);
        room->SetRoomType(r.logogram);
        room->SetGuestCount(r.GuestCount);
        room->SetExistfailedCard(r.waitmakecardcount);
        // A state code outside 0..RoomStateCount-1, such as -1, shows as FstNormal.
        room->SetRoomState(r.RoomStateID >= 0 && r.RoomStateID < RoomStateCount ? TRoomState(r.RoomStateID)
                                                                                : FstNormal);
        room->SetBuilding(r.Building);
        room->SetFloor(r.Floor);

        // Any lock type other than these three leaves the room without a lock.
        switch (r.locktype) {
        case lkStandard: {
            auto lock = std::make_unique<TLock>();
            lock->SetLockType(lkStandard);
            room->SetLock(std::move(lock));
            break;
        }
        case lkTCPNetworkLock: {
            auto lock = std::make_unique<TTCPNetworkLock>();
            lock->SetLockType(lkTCPNetworkLock);
            lock->SetMACAddress(r.mac);
            lock->SetIPAddress(r.ipadder);
            // A door held open stays shown so after a reload (the door
            // commands keep Longopendoor of networked locks).
            if (r.Longopendoor == Always)
                lock->SetNLockOpenDoor(Always);
            room->SetLock(std::move(lock));
            break;
        }
        case lkRS485NetworkLock: {
            auto lock = std::make_unique<TRS485NetwokLock>();
            lock->SetLockType(lkRS485NetworkLock);
            lock->SetMACAddress(r.mac);
            const int mode = r.Longopendoor;
            // A mode outside the NoShow..omOpen range, for example a negative one, shows as
            // NoShow.
            lock->SetNLockOpenDoor(mode >= NoShow && mode <= omOpen ? TNLockOpenDoorMode(mode) : NoShow);
            room->SetLock(std::move(lock));
            break;
        }
        default:
            break;
        }

        // With networked switches off, no switch is built and the room's switch visibility is left
        // as the room sets it.
        if (s.NetWorkSwitch == 1) {
            // A MAC made only of spaces counts as none.
            const QString mac = r.switchmac.trimmed();
            room->SetSwitchVisible(!mac.isEmpty());
            if (!mac.isEmpty()) {
                auto sw = std::make_unique<TRoomSwitch>(room.get());
                sw->SetMac(r.switchmac);
                if (const TSW_TimeInfo *info = SwitchStateItems().FindSwitch(r.switchmac)) {
                    sw->SetCommandState(info->CommandState);
                    sw->SetSwitchState(info->SwitchState);
                    sw->SetBegTime(info->BegTime);
                    sw->SetOperatorTime(info->OperatorTime);
                    sw->SetEndTime(info->EndTime);
                    // Enabled last: a running timed power-on keeps its timer.
                    sw->SetEnabled(info->Enabled);
                } else {
                    // A switch not yet in the switch-state list is registered there, with its
                    // begin and end times both now, so the next fill finds it. The switch built
                    // for this fill keeps its defaults.
                    TSW_TimeInfo fresh;
                    fresh.BegTime = fresh.EndTime = Clock::now();
                    fresh.Mac = r.switchmac;
                    SwitchStateItems().AddDevice(fresh);
                }
                room->SetSwitchmac(r.switchmac);
                room->SetRoomSwitch(std::move(sw));
            }
        }
        // Ownership of the room, with its lock and switch, passes to the board.
        board.AddRoom(std::move(room));
    }
}

int ReadRoomState(int room, QSqlDatabase db)
{
    // Returns 0 when the room does not exist or the query fails.
    return scalar(use(db), QStringLiteral("select roomstate from roominfo where room=?"), {room}).toInt();
}

bool WriteRoomState(int state, int room, QSqlDatabase db)
{
    QSqlQuery q(use(db));
    // Succeeds even when no room has this number, because an update that touches no row still
    // executes.
    return run(q, QStringLiteral("Update roominfo set roomstate=? where room=?"), {state, room});
}

int CountRoomsInState(int state, QSqlDatabase db)
{
    // Returns 0 on failure as well as when no room is in this state.
    return scalar(use(db), QStringLiteral("select count(*)as counts from RoomInfo where Roomstate = ?"), {state})
        .toInt();
}

int CountAllRooms(QSqlDatabase db)
{
    return scalar(use(db), QStringLiteral("select count(*)as counts from RoomInfo"), {}).toInt();
}

std::array<int, RoomStateCount> LegendCounts(QSqlDatabase db)
{
    // States with no rooms stay 0; codes outside the array's range are dropped, and a failed query
    // yields all zeros.
    std::array<int, RoomStateCount> counts{};
    QSqlQuery q(use(db));
    if (run(q, QStringLiteral("select roomstate, count(*) from RoomInfo group by roomstate"), {}))
        while (q.next()) {
            const int s = q.value(0).toInt();
            if (s >= 0 && s < RoomStateCount)
                counts[size_t(s)] = q.value(1).toInt();
        }
    return counts;
}

// Each pair is (room number, current state). At most MaxChangedRooms entries are examined, so
// later rooms are ignored even when earlier ones were skipped. For example, [101 Engross, 102,
// 103] fills slots 0 and 1 with 102 and 103.
TRoomStateChange ChangeRoomStates(const QList<QPair<int, int>> &rooms, int newState, QString *error, QSqlDatabase db)
{
    db = use(db);
    TRoomStateChange change;
    int slot = 0;
    // Only the first eight rooms are looked at, as the block has eight slots;
    // an occupied room keeps its state and takes no slot.
    for (qsizetype i = 0; i < rooms.size() && i < MaxChangedRooms; ++i) {
        if (rooms[i].second == Engross)
            continue;
        // Each room is a separate update with no transaction, so rooms written before a failure
        // keep their new state.
        QSqlQuery q(db);
        if (!run(q, QStringLiteral("Update roominfo set roomstate=? where room=?"), {newState, rooms[i].first})) {
            // A failed room takes no slot and the loop goes on. Only the last failure's message
            // remains in *error.
            if (error)
                *error = q.lastError().text();
            continue;
        }
        change.Rooms[size_t(slot)] = rooms[i].first;
        // The state is stored in one byte per slot.
        change.States[size_t(slot)] = uint8_t(newState);
        ++slot;
    }
    return change;
}

void ApplyRoomStateChange(TRoomBoard &board, const TRoomStateChange &change, QSqlDatabase db)
{
    db = use(db);
    // Rooms in the block that are not on this board are skipped.
    for (int roomNo : change.rooms()) {
        TRoom *room = board.FindRoom(roomNo);
        if (!room)
            continue;
        // Counts every in-force guest card of the room, without the room query's open-stay
        // condition.
        room->SetGuestCount(
            scalar(db,
                   QStringLiteral("select count(*) from makecardrecord where cardstatus=? and cardtype=? and room=?"),
                   {CardStatus::InForce, int(CardType::Guest), roomNo})
                .toInt());
        const int s = ReadRoomState(roomNo, db);
        // An unknown state code again falls back to FstNormal.
        room->SetRoomState(s >= 0 && s < RoomStateCount ? TRoomState(s) : FstNormal);
    }
}

QString LockRoomByMAC(const QString &mac, QSqlDatabase db)
{
    db = use(db);
    // The room table is searched first and the common doors only after it; an empty string means
    // neither has the MAC. Without an ORDER BY, a repeated MAC answers with whichever row the
    // engine returns first.
    QVariant v = scalar(
        db, QStringLiteral("select room from roominfo where locktype=1 and mac=?") + dialectOf(db).firstRowOnly(),
        {mac});
    if (v.isValid())
        return v.toString();
    v = scalar(db,
               QStringLiteral("select ID from commondoor where locktype=1 and mac=?") + dialectOf(db).firstRowOnly(),
               {mac});
    return v.isValid() ? v.toString() : QString();
}

bool RoomBuildingFloor(const QString &room, int *building, int *floor, QSqlDatabase db)
{
    bool ok = false;
    // Text that is not a whole number, such as the empty answer of LockRoomByMAC, fails before any
    // query. On false, *building and *floor are left untouched.
    const int n = room.toInt(&ok);
    if (!ok)
        return false;
    QSqlQuery q(use(db));
    if (!run(q, QStringLiteral("select building, floor from roominfo where room=?"), {n}) || !q.next())
        return false;
    *building = q.value(0).toInt();
    *floor = q.value(1).toInt();
    return true;
}

TLockPlace LockPlaceByMAC(const QString &mac, QSqlDatabase db)
{
    db = use(db);
    TLockPlace place;
    QSqlQuery q(db);
    // ORDER BY ID picks the lowest-ID room among rooms sharing the MAC.
    if (run(q,
            QStringLiteral("select room, building, floor from roominfo where locktype=1 and mac=? order by ID") +
                dialectOf(db).firstRowOnly(),
            {mac}) &&
        q.next()) {
        place.room = q.value(0).toString();
        place.building = q.value(1).toInt();
        place.floor = q.value(2).toInt();
        return place;
    }
    // On a miss, the place is rebuilt from the single look-ups; building and floor stay 0 when
    // RoomBuildingFloor finds nothing.
    place.room = LockRoomByMAC(mac, db);
    RoomBuildingFloor(place.room, &place.building, &place.floor, db);
    return place;
}

TLockCardInfo LockCardInfo(const QString &cardNumber, QSqlDatabase db)
{
    db = use(db);
    // Only text of the prefix length plus the lock card digits takes the one-query path. Any other
    // length, like a failed query, falls back to the two separate look-ups.
    if (cardNumber.size() != 2 + Schema::LockCardNumberDigits)
        return {GetCardHolder(cardNumber), CardTypeNameOfCardNumber(cardNumber, db)};
    // Every record in force with this lock card number, oldest first: the
    // holder is that of the card with exactly this serial if there is one,
    // else the oldest's; the card type is the oldest's.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("select m.rom, m.holder, c.C_Title from makecardrecord m left join cardtype c on "
                            "c.id = m.cardtype where m.cardstatus = ? and ") +
                 Schema::lockCardNumberOf(dialectOf(db), QStringLiteral("m.rom")) +
                 QStringLiteral(" = ? order by m.ID"),
             {CardStatus::InForce, cardNumber.right(Schema::LockCardNumberDigits)}))
        return {GetCardHolder(cardNumber), CardTypeNameOfCardNumber(cardNumber, db)};
    TLockCardInfo info;
    bool first = true;
    bool exact = false;
    // The scan stops once a serial equals the whole card number. For example, rows (X, holder P,
    // type T1) then (the card number, holder Q) give holder Q and type T1.
    while (q.next() && !exact) {
        exact = q.value(0).toString() == cardNumber;
        if (first || exact)
            info.holder = q.value(1).toString();
        if (first)
            info.cardType = q.value(2).toString();
        first = false;
    }
    // No in-force record leaves the type empty and marks the holder as unauthorized.
    if (first)
        info.holder = UnauthorizedCardHolder;
    return info;
}

namespace {

// Packs the strings as one compact JSON array, bound as a single value in the dialect's text-set
// placeholder.
QString jsonTexts(const QStringList &texts)
{
    QJsonArray a;
    for (const QString &t : texts)
        a.append(t);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

}  // namespace

QHash<QString, TLockPlace> LockPlacesByMAC(const QStringList &macs, QSqlDatabase db)
{
    db = use(db);
    QHash<QString, TLockPlace> places;
    // An empty list returns at once, without touching the database.
    if (macs.isEmpty())
        return places;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (run(q,
            QStringLiteral("select mac, room, building, floor from roominfo where locktype=1 and mac in (%1) "
                           "order by ID")
                .arg(dialectOf(db).textSetParam()),
            {jsonTexts(macs)})) {
        while (q.next()) {
            const QString mac = q.value(0).toString();
            // Rows come by ascending ID, and only the first per MAC is kept, matching
            // LockPlaceByMAC's choice of the lowest ID.
            if (!places.contains(mac))
                places.insert(mac, {q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt()});
        }
    }
    // Common doors and whatever the set look-up could not answer: one by one.
    for (const QString &mac : macs)
        if (!places.contains(mac))
            places.insert(mac, LockPlaceByMAC(mac, db));
    return places;
}

QHash<QString, TLockCardInfo> LockCardInfos(const QStringList &cardNumbers, QSqlDatabase db)
{
    db = use(db);
    QHash<QString, TLockCardInfo> infos;
    QStringList digits;
    // Only card numbers of the lock-card length contribute digits to the set query.
    for (const QString &c : cardNumbers)
        if (c.size() == 2 + Schema::LockCardNumberDigits)
            digits << c.right(Schema::LockCardNumberDigits);
    struct Row
    {
        QString rom, holder, type;
    };
    QHash<QString, QList<Row>> byDigits;  // oldest first
    bool read = false;
    if (!digits.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const QString lockCard = Schema::lockCardNumberOf(dialectOf(db), QStringLiteral("m.rom"));
        read = run(q,
                   QStringLiteral("select m.rom, m.holder, c.C_Title, %1 from makecardrecord m left join cardtype c "
                                  "on c.id = m.cardtype where m.cardstatus = ? and %1 in (%2) order by m.ID")
                       .arg(lockCard, dialectOf(db).textSetParam()),
                   {CardStatus::InForce, jsonTexts(digits)});
        // Rows are grouped under the lock card number computed by the query, which must equal
        // c.right(...) for the look-up below. Each group stays in ID order, oldest first.
        while (read && q.next())
            byDigits[q.value(3).toString()].append(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    for (const QString &c : cardNumbers) {
        // A card number repeated in the input is answered once.
        if (infos.contains(c))
            continue;
        // When the set query was not run or failed, or the number has another length, LockCardInfo
        // answers for it alone.
        if (!read || c.size() != 2 + Schema::LockCardNumberDigits) {
            infos.insert(c, LockCardInfo(c, db));
            continue;
        }
        // As LockCardInfo: the holder of this very serial if it is among
        // them, else the oldest's; the card type is the oldest's.
        const QList<Row> rows = byDigits.value(c.right(Schema::LockCardNumberDigits));
        TLockCardInfo info;
        if (rows.isEmpty()) {
            info.holder = UnauthorizedCardHolder;
        } else {
            info.holder = rows.first().holder;
            info.cardType = rows.first().type;
            for (const Row &r : rows)
                if (r.rom == c) {
                    info.holder = r.holder;
                    break;
                }
        }
        infos.insert(c, info);
    }
    return infos;
}

QString SwitchRoomByMAC(const QString &mac, QSqlDatabase db)
{
    db = use(db);
    const QVariant v =
        scalar(db, QStringLiteral("select room from roominfo where switchmac=?") + dialectOf(db).firstRowOnly(), {mac});
    // "0", not an empty string, is returned when no room has this switch MAC or the query fails.
    return v.isValid() ? v.toString() : QStringLiteral("0");
}

namespace {

// The in-force records whose serial ends with `digits`: an index look-up on
// the lock card number when `digits` is one, a suffix search otherwise.
QString endsWithCondition(const Dialect &d, const QString &digits, QVariant *value)
{
    // Text exactly as long as a lock card number compares with the number computed from rom.
    // Shorter or longer text becomes a suffix pattern, so "12" binds "%12" and matches any serial
    // ending in 12.
    if (digits.size() == Schema::LockCardNumberDigits) {
        *value = digits;
        return Schema::lockCardNumberOf(d, QStringLiteral("rom")) + QStringLiteral(" = ?");
    }
    *value = QStringLiteral("%") + digits;
    return QStringLiteral("rom like ?");
}

}  // namespace

QString CardTypeNameOfCardNumber(const QString &cardNumber, QSqlDatabase db)
{
    db = use(db);
    QVariant digits;
    // The first two characters are dropped before the match. The oldest in-force match supplies
    // the card type id, and a second query turns it into its title.
    const QString condition = endsWithCondition(dialectOf(db), cardNumber.mid(2), &digits);
    const QVariant type = scalar(db,
                                 QStringLiteral("select cardtype from makecardrecord where cardstatus=? and ") +
                                     condition + QStringLiteral(" order by ID") + dialectOf(db).firstRowOnly(),
                                 {CardStatus::InForce, digits});
    if (!type.isValid())
        return {};
    return scalar(db, QStringLiteral("select C_Title from cardtype where id=?"), {type.toInt()}).toString();
}

QString RomOfCardNumber(const QString &cardNumber, QSqlDatabase db)
{
    db = use(db);
    QVariant digits;
    // The last six characters choose between the equality test and the suffix pattern by their
    // length. The oldest in-force match's serial wins; with none, the card number comes back
    // unchanged.
    const QString condition = endsWithCondition(dialectOf(db), cardNumber.right(6), &digits);
    const QVariant rom = scalar(db,
                                QStringLiteral("select rom from makecardrecord where cardstatus=? and ") + condition +
                                    QStringLiteral(" order by ID") + dialectOf(db).firstRowOnly(),
                                {CardStatus::InForce, digits});
    return rom.isValid() ? rom.toString() : cardNumber;
}

bool WriteSwitchLog(const QString &mode, int room, const QString &holder, const QString &cardNumber, QSqlDatabase db)
{
    db = use(db);
    QSqlQuery q(db);
    // Values bind in the column order Room, Rom, Holder, OperatorTime, OperatorMode, so the card
    // number lands in Rom. The time comes from Clock::now() through the dialect's date placeholder
    // and value.
    return run(
        q,
        QStringLiteral("Insert into NetworkSwitchOperator(Room,Rom,Holder,OperatorTime,OperatorMode)values(?,?,?,") +
            dialectOf(db).dateParam() + QStringLiteral(",?)"),
        {room, cardNumber, holder, Dialect::dateValue(Clock::now()), mode});
}
