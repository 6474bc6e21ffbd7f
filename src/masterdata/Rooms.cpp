/*
 * Manages room rows in table roominfo: reading them, checking and saving one room, adding the next
 * room after the highest number, deleting, flagging, spotting shared lock addresses, and importing
 * many rooms at once. RoomColumns/roomFrom and WrittenColumns/writtenValues are paired positional
 * lists that must stay in step. Each write path trims the texts and runs ValidateRoom before
 * writing. Because a room's ID only exists after its insert, the insert paths call RoomFitsCard
 * again with the real ID when UseRoomID is set. A single save or auto-number then deletes the row
 * again; an import rolls back.
 */
#include "masterdata/Rooms.h"

#include "cards/CardRoomLimit.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace {

using namespace RoomLimits;

// Each address part must be below IpPartLimit. LastHostPart is the highest final part
// NextIpAddress counts up to before moving to the next third part.
constexpr int IpPartLimit = 256;
constexpr int LastHostPart = 254;

// roomFrom reads these columns by position, so this order is part of its contract.
const QString RoomColumns = QStringLiteral(
    "ID, Room, room_str, Building, Floor, District, RoomType, RoomState, ipadder, SubnetMask, Gateway, mac, "
    "locktype, doordelaytime, datasavemode, hostilitybrushcard, switchmac, Flag, common_door, guest_sn, "
    "guest_count, port, Longopendoor");

// Reads by index in the order of RoomColumns. Adding or moving a column there needs the same
// change here.
TRoomRow roomFrom(const QSqlQuery &q)
{
    TRoomRow r;
    int i = 0;
    r.ID = q.value(i++).toInt();
    r.Room = q.value(i++).toInt();
    r.room_str = q.value(i++).toString();
    r.Building = q.value(i++).toInt();
    r.Floor = q.value(i++).toInt();
    r.District = q.value(i++).toInt();
    r.RoomType = q.value(i++).toInt();
    r.RoomState = q.value(i++).toInt();
    r.ipadder = q.value(i++).toString();
    r.SubnetMask = q.value(i++).toString();
    r.Gateway = q.value(i++).toString();
    r.mac = q.value(i++).toString();
    r.locktype = q.value(i++).toInt();
    r.doordelaytime = q.value(i++).toInt();
    r.datasavemode = q.value(i++).toInt();
    r.hostilitybrushcard = q.value(i++).toInt();
    r.switchmac = q.value(i++).toString();
    r.Flag = q.value(i++).toInt();
    r.common_door = q.value(i++).toInt();
    r.guest_sn = q.value(i++).toInt();
    r.guest_count = q.value(i++).toInt();
    r.port = q.value(i++).toInt();
    r.Longopendoor = q.value(i++).toInt();
    return r;
}

// The columns written by an insert or update, and their values in that order.
const QString WrittenColumns[] = {
    QStringLiteral("Room"),          QStringLiteral("room_str"),     QStringLiteral("Building"),
    QStringLiteral("Floor"),         QStringLiteral("District"),     QStringLiteral("RoomType"),
    QStringLiteral("RoomState"),     QStringLiteral("ipadder"),      QStringLiteral("SubnetMask"),
    QStringLiteral("Gateway"),       QStringLiteral("mac"),          QStringLiteral("locktype"),
    QStringLiteral("doordelaytime"), QStringLiteral("datasavemode"), QStringLiteral("hostilitybrushcard"),
    QStringLiteral("switchmac"),     QStringLiteral("Flag"),         QStringLiteral("common_door"),
    QStringLiteral("guest_sn"),      QStringLiteral("guest_count"),  QStringLiteral("port"),
    QStringLiteral("Longopendoor")};

// Keep in the order of WrittenColumns. ID is not included; updateSql expects it as one extra value
// after these.
QVariantList writtenValues(const TRoomRow &r)
{
    return {r.Room,      r.room_str,    r.Building,      r.Floor,        r.District,
            r.RoomType,  r.RoomState,   r.ipadder,       r.SubnetMask,   r.Gateway,
            r.mac,       r.locktype,    r.doordelaytime, r.datasavemode, r.hostilitybrushcard,
            r.switchmac, r.Flag,        r.common_door,   r.guest_sn,     r.guest_count,
            r.port,      r.Longopendoor};
}

QString insertSql(const Dialect &d)
{
    QStringList cols, marks;
    for (const QString &c : WrittenColumns) {
        cols << c;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into roominfo (%1) values (%2)")
               .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) +
           MasterData::returningId(d);
}

// The ID placeholder comes after every column, so the caller appends the ID as the last bound
// value.
QString updateSql()
{
    QStringList sets;
    for (const QString &c : WrittenColumns)
        sets << c + QStringLiteral("=?");
    return QStringLiteral("update roominfo set %1 where ID=?").arg(sets.join(QStringLiteral(", ")));
}

bool bindAndExec(QSqlQuery &q, const QVariantList &values)
{
    // Binds positionally, so the list must match the placeholder order of insertSql or updateSql.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    return q.exec();
}

bool isPlainHex(const QString &code)
{
    // At most 16 hex digits, so the value always fits the quint64 that NextMacCode converts it
    // into.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    return re.match(code).hasMatch();
}

// Splits a.b.c.d into four numbers; false when the text is anything else.
bool ipParts(const QString &ip, int parts[4])
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,10})\\.(\\d{1,10})\\.(\\d{1,10})\\.(\\d{1,10})$"));
    const QRegularExpressionMatch m = re.match(ip);
    if (!m.hasMatch())
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qlonglong v = m.captured(i + 1).toLongLong(&ok);
        if (!ok || v >= IpPartLimit)
            return false;
        parts[i] = int(v);
    }
    return true;
}

TMasterDataResult roomNotOnCard(int room)
{
    TMasterDataResult r = TMasterDataResult::refused(MasterDataMsg::RoomNotOnCard, QStringLiteral("Room"));
    r.arg = QString::number(room);
    return r;
}

// A room just inserted got its ID from the database; with UseRoomID that ID
// is what its cards carry, so a row whose ID does not fit is taken out again
// (the callers' transactions, where they have one, roll back with it).
TMasterDataResult keepInsertedRoom(QSqlDatabase db, const TRoomRow &row, const TRoomSettings &settings)
{
    // Uses the database's real ID. If the row must go and the delete fails as well, the refusal
    // still stands and carries the engine's text in detail.
    if (RoomFitsCard(row.Room, row.ID, settings.UseRoomID))
        return {};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from roominfo where ID=?"));
    q.addBindValue(row.ID);
    TMasterDataResult r = roomNotOnCard(row.Room);
    if (!q.exec())
        r.detail = MasterData::sqlErrorText(q.lastError());
    return r;
}

}  // namespace

bool IsValidIpAddress(const QString &ip)
{
    int parts[4];
    return ipParts(ip, parts);
}

QString NextIpAddress(const QString &ip)
{
    int p[4];
    if (!ipParts(ip, p))
        return ip;
    if (p[3] < LastHostPart)
        ++p[3];
    else if (p[2] + 1 < IpPartLimit) {
        ++p[2];
        p[3] = 1;
    } else {
        // a.b.256.1 is no address; the installer types the next one.
        return ip;
    }
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

QString NextMacCode(const QString &code)
{
    // An empty code, a non-hex code or one longer than 16 digits is returned unchanged.
    if (!isPlainHex(code))
        return code;
    bool ok = false;
    const quint64 value = code.toULongLong(&ok, 16);
    if (!ok)
        return code;
    // The result is padded to at least MacCodeDigits digits, or to the input's length if that is
    // longer, and is always upper case.
    const int width = std::max<int>(MacCodeDigits, int(code.size()));
    // The sum wraps within the code's width: FFFFFFFF is followed by 00000000.
    quint64 next = value + 1;
    // The mask keeps the sum within `width` hex digits. At 16 digits the quint64 addition wraps by
    // itself, and shifting by 64 bits would not be defined.
    if (width < 16)
        next &= (quint64(1) << (4 * width)) - 1;
    return QStringLiteral("%1").arg(next, width, 16, QLatin1Char('0')).toUpper();
}

TMasterDataResult ParseRoomNumber(const QString &text, int *room)
{
    bool ok = false;
    // Blanks are trimmed. Zero, negative and non-numeric texts are all refused with message 154,
    // and *room is left untouched when refused.
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v <= 0)
        return TMasterDataResult::refused(MasterDataMsg::RoomNumberEmpty, QStringLiteral("Room"));
    *room = v;
    return {};
}

void ApplyLockType(TRoomRow &row, int lockType, const TRoomSettings &settings)
{
    row.locktype = lockType;
    // An offline lock loses all network data and the three lock numbers become 0.
    if (lockType == LockKind::Offline) {
        row.ipadder.clear();
        row.SubnetMask.clear();
        row.Gateway.clear();
        row.mac.clear();
        row.doordelaytime = 0;
        row.datasavemode = 0;
        row.hostilitybrushcard = 0;
        return;
    }
    // Any type other than offline takes the configured lock numbers. Type 2 also clears the
    // address but keeps mask, gateway and mac.
    row.doordelaytime = settings.DoorDelayTime;
    row.datasavemode = settings.DataSaveMode;
    row.hostilitybrushcard = settings.HostilityBrushCard;
    if (lockType == LockKind::NetworkedNoIp)
        row.ipadder.clear();
}

TMasterDataResult ValidateRoom(const TRoomRow &row, const TRoomSettings &settings)
{
    using R = TMasterDataResult;
    // Only type 1 gets the address and range checks. An empty address or MAC is reported (13 or
    // 14) before the address format (16). The door delay and invalid-card limits are inclusive.
    if (row.locktype == LockKind::Networked) {
        if (row.ipadder.isEmpty())
            return R::refused(MasterDataMsg::IpEmpty, QStringLiteral("ipadder"));
        if (row.mac.isEmpty())
            return R::refused(MasterDataMsg::MacEmpty, QStringLiteral("mac"));
        if (row.doordelaytime < MinDoorDelay || row.doordelaytime > MaxDoorDelay)
            return R::refused(MasterDataMsg::DoorDelayRange, QStringLiteral("doordelaytime"));
        if (!IsValidIpAddress(row.ipadder))
            return R::refused(MasterDataMsg::IpInvalid, QStringLiteral("ipadder"));
        if (row.hostilitybrushcard < MinInvalidCards || row.hostilitybrushcard > MaxInvalidCards)
            return R::refused(MasterDataMsg::InvalidCardRange, QStringLiteral("hostilitybrushcard"));
    }
    // The switch code length is only enforced when switches are enabled, and an empty code is
    // always allowed.
    if (settings.NetWorkSwitch && !row.switchmac.isEmpty() && row.switchmac.size() != SwitchCodeLength)
        return R::refused(MasterDataMsg::SwitchCodeLength, QStringLiteral("switchmac"));
    if (row.Room <= 0)
        return R::refused(MasterDataMsg::RoomNumberEmpty, QStringLiteral("Room"));
    // For a new room row.ID is whatever the caller passed (normally 0). The insert paths repeat
    // this check with the real ID.
    if (!RoomFitsCard(row.Room, row.ID, settings.UseRoomID))
        return roomNotOnCard(row.Room);
    // Checked after every rule above, so a too-long text is reported only when nothing else is
    // wrong.
    const std::pair<const char *, const QString *> texts[] = {
        {"room_str", &row.room_str}, {"ipadder", &row.ipadder}, {"SubnetMask", &row.SubnetMask},
        {"Gateway", &row.Gateway},   {"mac", &row.mac},         {"switchmac", &row.switchmac}};
    for (const auto &[name, value] : texts)
        if (!MasterData::fitsColumn(*value, TextWidth))
            return MasterData::widthRefusal(QLatin1String(name), TextWidth);
    return {};
}

void TrimRoomTexts(TRoomRow &row)
{
    // Only these six texts are trimmed; numbers are untouched.
    for (QString *text : {&row.room_str, &row.ipadder, &row.SubnetMask, &row.Gateway, &row.mac, &row.switchmac})
        *text = text->trimmed();
}

TRoomRow NextRoomFrom(const TRoomRow &last, const TRoomSettings &settings)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    TRoomRow r;
    r.Room = last.Room + 1;
    // A name of digits only follows the new number ("101" gives "102"). Any other name, such as
    // "A-101", is copied as it is.
    r.room_str = digitsOnly.match(last.room_str).hasMatch() ? QString::number(last.Room + 1) : last.room_str;
    r.Building = last.Building;
    r.Floor = last.Floor;
    r.District = last.District;
    r.RoomType = last.RoomType;
    r.RoomState = 0;
    // Without networked locks, the address fields and lock numbers keep the TRoomRow defaults
    // instead of being copied from the last room.
    if (settings.NetWorkLock) {
        // A networked lock (type 1) needs an address of its own, so the next
        // room gets the next address; the other kinds have none to count on.
        r.ipadder = last.locktype == LockKind::Networked ? NextIpAddress(last.ipadder) : last.ipadder;
        r.SubnetMask = last.SubnetMask;
        r.Gateway = last.Gateway;
        r.mac = NextMacCode(last.mac);
        r.locktype = last.locktype;
        r.doordelaytime = last.doordelaytime;
        r.datasavemode = last.datasavemode;
        r.hostilitybrushcard = last.hostilitybrushcard;
    }
    if (settings.NetWorkSwitch)
        r.switchmac = NextMacCode(last.switchmac);
    return r;
}

bool ReadRooms(const QSqlDatabase &db, QVector<TRoomRow> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    // Forward-only because the rows are read once in order, which spares the driver from caching
    // them.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select %1 from roominfo order by Room").arg(RoomColumns))) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append(roomFrom(q));
    return true;
}

bool ReadRoom(const QSqlDatabase &db, int room, TRoomRow *out, QString *error)
{
    error->clear();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select %1 from roominfo where Room=?").arg(RoomColumns));
    q.addBindValue(room);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    // No such room returns false with *error left empty; a database failure returns false with
    // *error set.
    if (!q.next())
        return false;
    *out = roomFrom(q);
    return true;
}

TMasterDataResult SaveRoom(QSqlDatabase db, const Dialect &d, TRoomRow &row, const TRoomSettings &settings, bool adding)
{
    // Works on a copy, so the caller's row changes only after a successful save, when it receives
    // the trimmed texts and the ID.
    TRoomRow candidate = row;
    TrimRoomTexts(candidate);
    // An empty name takes the room number, but only when the number is valid; otherwise
    // ValidateRoom refuses the room first.
    if (candidate.room_str.isEmpty() && candidate.Room > 0)
        candidate.room_str = QString::number(candidate.Room);
    TMasterDataResult r = ValidateRoom(candidate, settings);
    if (!r.ok())
        return r;
    QSqlQuery q(db);
    q.prepare(adding ? insertSql(d) : updateSql());
    QVariantList values = writtenValues(candidate);
    if (!adding)
        values << candidate.ID;
    if (!bindAndExec(q, values))
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
    // An update that matched no row means the room was deleted meanwhile, and this is reported as
    // a failure.
    if (!adding && q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("The room is no longer there."));
    if (adding) {
        candidate.ID = MasterData::insertedId(q, d);
        // The insert is finished before keepInsertedRoom runs its delete on the same connection.
        q.finish();
        const TMasterDataResult kept = keepInsertedRoom(db, candidate, settings);
        if (!kept.ok())
            return kept;
    }
    row = candidate;
    r.id = row.ID;
    return r;
}

TMasterDataResult AutoNumberRoom(QSqlDatabase db, const Dialect &d, const TRoomSettings &settings, TRoomRow *added)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select %1 from roominfo order by Room desc").arg(RoomColumns) + d.firstRowOnly()))
        return TMasterDataResult::failed(MasterDataMsg::AutoNumberFailed, MasterData::sqlErrorText(q.lastError()));
    // An empty table gives a refusal with no message position and DatasetEmptyText as its detail.
    if (!q.next())
        return TMasterDataResult::refused(-1, QString(), DatasetEmptyText);
    const TRoomRow last = roomFrom(q);
    // The highest room number is already the largest int, so adding 1 would overflow.
    if (last.Room == std::numeric_limits<int>::max())
        return TMasterDataResult::failed(MasterDataMsg::AutoNumberFailed, QString());
    TRoomRow next = NextRoomFrom(last, settings);
    // Checked first with ID 0, before any insert. keepInsertedRoom checks again with the real ID
    // once the row exists.
    if (!RoomFitsCard(next.Room, 0, settings.UseRoomID))
        return roomNotOnCard(next.Room);
    QSqlQuery ins(db);
    ins.prepare(insertSql(d));
    if (!bindAndExec(ins, writtenValues(next)))
        return TMasterDataResult::failed(MasterDataMsg::AutoNumberFailed, MasterData::sqlErrorText(ins.lastError()));
    next.ID = MasterData::insertedId(ins, d);
    ins.finish();
    const TMasterDataResult kept = keepInsertedRoom(db, next, settings);
    if (!kept.ok())
        return kept;
    // added may be null when the caller needs only the new ID.
    if (added)
        *added = next;
    TMasterDataResult r;
    r.id = next.ID;
    return r;
}

TMasterDataResult DeleteRoom(QSqlDatabase db, int id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from roominfo where ID=?"));
    q.addBindValue(id);
    // Unlike DeleteRoomType, any engine error here is shown with the engine's own text.
    if (!q.exec())
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
    if (q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("The room is no longer there."));
    return {};
}

bool SetRoomFlag(QSqlDatabase db, int room, int flag, QString *error)
{
    QSqlQuery q(db);
    // Matches by room number, not ID. A number with no row still returns true.
    q.prepare(QStringLiteral("update roominfo set Flag=? where Room=?"));
    q.addBindValue(flag);
    q.addBindValue(room);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    return true;
}

int SharedAddressMessage(const QSqlDatabase &db, QString *error)
{
    error->clear();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ipadder, mac from roominfo where locktype=?"));
    q.addBindValue(LockKind::Networked);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return 0;
    }
    QSet<QString> ips, macs;
    bool sharedIp = false, sharedMac = false;
    // Each IP is trimmed and compared exactly. Each MAC is also upper-cased, so "aa01" and "AA01"
    // count as the same. Once a duplicate of a kind is found, that kind is no longer collected.
    while (q.next()) {
        const QString ip = q.value(0).toString().trimmed();
        const QString mac = q.value(1).toString().trimmed().toUpper();
        if (!ip.isEmpty() && !sharedIp) {
            sharedIp = ips.contains(ip);
            ips.insert(ip);
        }
        if (!mac.isEmpty() && !sharedMac) {
            sharedMac = macs.contains(mac);
            macs.insert(mac);
        }
    }
    // A shared IP outranks a shared MAC. Zero means nothing is shared, or that the query failed,
    // so the caller must check *error.
    if (sharedIp)
        return MasterDataMsg::SharedIp;
    return sharedMac ? MasterDataMsg::SharedMac : 0;
}

bool ReadNetworkLocks(const QSqlDatabase &db, QVector<TSetIpInfo> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Room, ipadder, mac from roominfo where locktype=? order by Room"));
    q.addBindValue(LockKind::Networked);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), false});
    return true;
}

namespace {
bool readIdTitles(const QSqlDatabase &db, const QString &sql, TIdTitles *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}
}  // namespace

bool ReadLockTypes(const QSqlDatabase &db, TIdTitles *out, QString *error)
{
    return readIdTitles(db, QStringLiteral("select ID, Type_title from locktype order by ID"), out, error);
}

bool ReadDataSaveModes(const QSqlDatabase &db, TIdTitles *out, QString *error)
{
    return readIdTitles(db, QStringLiteral("select ID, Mode_title from DataSaveMode order by ID"), out, error);
}

QString LocalIpAddress()
{
    // Returns the first IPv4 address of the first interface that is up and not loopback, in the
    // order the system lists them. If there is none, it returns 127.0.0.1.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

QVector<TImportProblem> CheckImportRooms(const QSqlDatabase &db, QVector<TImportLine> &lines,
                                         const TRoomSettings &settings, QString *error)
{
    // If a key query fails, this returns an empty problem list with *error set, so an empty list
    // alone does not mean the lines passed.
    error->clear();
    QVector<TImportProblem> problems;
    auto readKeys = [&](const QString &sql, QSet<int> *keys) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            *error = MasterData::sqlErrorText(q.lastError());
            return false;
        }
        while (q.next())
            keys->insert(q.value(0).toInt());
        return true;
    };
    QSet<int> stored, buildings, types, states;
    if (!readKeys(QStringLiteral("select Room from roominfo"), &stored) ||
        !readKeys(QStringLiteral("select building_id from building"), &buildings) ||
        !readKeys(QStringLiteral("select ID from roomtype"), &types) ||
        !readKeys(QStringLiteral("select ID from roomstatetype"), &states))
        return problems;

    QHash<int, int> firstLineOf;
    // Edits the lines in place (trimmed texts, empty names filled) so that ImportRooms inserts
    // exactly what was checked. Each line gets at most one reason, taken in the order below.
    for (TImportLine &l : lines) {
        TrimRoomTexts(l.row);
        if (l.row.room_str.isEmpty() && l.row.Room > 0)
            l.row.room_str = QString::number(l.row.Room);
        const TMasterDataResult v = ValidateRoom(l.row, settings);
        QString why;
        if (!v.ok())
            why = v.text();
        else if (stored.contains(l.row.Room))
            why = QStringLiteral("room %1 exists already").arg(l.row.Room);
        else if (firstLineOf.contains(l.row.Room))
            why = QStringLiteral("room %1 is also on line %2").arg(l.row.Room).arg(firstLineOf.value(l.row.Room));
        else if (!buildings.contains(l.row.Building))
            why = QStringLiteral("building %1 does not exist").arg(l.row.Building);
        else if (!types.contains(l.row.RoomType))
            why = QStringLiteral("room type %1 does not exist").arg(l.row.RoomType);
        else if (!states.contains(l.row.RoomState))
            why = QStringLiteral("room state %1 does not exist").arg(l.row.RoomState);
        if (!why.isEmpty())
            problems.append({l.line, why});
        firstLineOf.insert(l.row.Room, l.line);
    }
    return problems;
}

QVector<TImportProblem> ImportRooms(QSqlDatabase db, const Dialect &d, QVector<TImportLine> lines,
                                    const TRoomSettings &settings, QString *error)
{
    QVector<TImportProblem> problems = CheckImportRooms(db, lines, settings, error);
    // Nothing is written unless every line passed the check and the check itself did not fail.
    if (!problems.isEmpty() || !error->isEmpty())
        return problems;

    if (!db.transaction()) {
        *error = MasterData::sqlErrorText(db.lastError());
        return problems;
    }
    if (d.engine() == Dialect::PostgreSQL) {
        // All rooms in one statement, as one bound JSON document read with
        // the table's own row type: a round trip per room was most of the
        // import's time on a server.
        QJsonArray rows;
        for (const TImportLine &l : std::as_const(lines)) {
            const QVariantList values = writtenValues(l.row);
            QJsonObject row;
            for (int i = 0; i < values.size(); ++i)
                row.insert(WrittenColumns[i].toLower(), QJsonValue::fromVariant(values[i]));
            rows.append(row);
        }
        const QStringList columns(std::begin(WrittenColumns), std::end(WrittenColumns));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into roominfo (%1) select %1 from json_populate_recordset(null::roominfo, "
                                 "cast(? as json)) returning ID, Room")
                      .arg(columns.join(QStringLiteral(", "))));
        q.addBindValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        if (!q.exec()) {
            // A failure of the single statement cannot be traced to one row, so it is reported on
            // the first line (0 when there are no lines).
            problems.append({lines.isEmpty() ? 0 : lines.first().line, MasterData::sqlErrorText(q.lastError())});
        } else {
            // With UseRoomID the IDs only exist now; the whole import rolls back.
            QHash<int, int> lineOfRoom;
            for (const TImportLine &l : std::as_const(lines))
                lineOfRoom.insert(l.row.Room, l.line);
            while (q.next()) {
                const int id = q.value(0).toInt();
                const int room = q.value(1).toInt();
                // Only the first room whose new ID does not fit is reported; that one problem is
                // enough to roll the whole import back.
                if (!RoomFitsCard(room, id, settings.UseRoomID)) {
                    problems.append({lineOfRoom.value(room), roomNotOnCard(room).text()});
                    break;
                }
            }
        }
    } else {
        QSqlQuery q(db);
        // One prepared insert is reused for every line. The first failing line stops the loop, and
        // the transaction is then rolled back.
        q.prepare(insertSql(d));
        for (const TImportLine &l : std::as_const(lines)) {
            if (!bindAndExec(q, writtenValues(l.row))) {
                problems.append({l.line, MasterData::sqlErrorText(q.lastError())});
                break;
            }
            TRoomRow stored = l.row;
            stored.ID = MasterData::insertedId(q, d);
            // Finished before the next line rebinds and executes the same query.
            q.finish();
            // With UseRoomID the ID only exists now; the whole import rolls back.
            if (!RoomFitsCard(stored.Room, stored.ID, settings.UseRoomID)) {
                problems.append({l.line, roomNotOnCard(stored.Room).text()});
                break;
            }
        }
    }
    // The import commits only with no problems. A failed commit reports the engine's text in
    // *error, and every other outcome rolls back, so either all rooms are stored or none.
    if (problems.isEmpty() && db.commit())
        return problems;
    if (problems.isEmpty())
        *error = MasterData::sqlErrorText(db.lastError());
    db.rollback();
    return problems;
}
