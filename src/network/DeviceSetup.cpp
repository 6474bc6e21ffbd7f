/*
 * Keeps the common-door table and the networked locks' device setup: it loads, checks, saves and
 * deletes common doors, sends link tests, lock parameters and IP assignments through
 * TOperateControl, and builds the device list from roominfo and commondoor for upload to the
 * device server through RmtClient. Rows of both tables become TNetworkLockInfo entries, and the
 * locks' answers to an IP assignment return as window message events that IpResultCollector writes
 * back as each row's Flag. The checks run before any command, so a refused row never reaches a
 * lock. Two process-wide callbacks, the IP result viewer and the program end, are set once and
 * called later.
 */
#include "network/DeviceSetup.h"

#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "network/DeviceSetupMessages.h"
#include "network/LockAdmin.h"
#include "network/RmtClient.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int MsgTitle = 0;
constexpr int NetworkedLock = 1;   // lock type of a lock with its own IP
constexpr int ControllerLock = 2;  // lock type of a lock behind a controller
// Device types of the server's device list.
constexpr int ListLockWithIp = 1;
constexpr int ListControllerLock = 4;
constexpr int ListSwitch = 3;
constexpr int MacDigits = 8;
constexpr int IpParts = 4;
constexpr int MaxIpPart = 255;
constexpr int32_t RmtDone = 0;
const QString ScanStopFailed = QStringLiteral("Error");

// Picks the insert path of SaveCommonDoor: PostgreSQL hands the new ID back through "returning
// ID", other drivers through lastInsertId.
bool isPostgres(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName();
}

// Prepares, binds the values to the ? marks in order and runs; false when preparing or running
// fails, with the reason left in q.lastError().
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

QString msg(int position)
{
    return Language().Msg(position);
}

QString named(int position, const QString &value)
{
    return TxLanguage::FormatMessage(msg(position), value);
}

// The room or door label of a row; it serves as a log prefix and as the whole error text when an
// ID no longer exists.
QString rowName(TIpTarget target, int number)
{
    return named(target == TIpTarget::Rooms ? MsgDeviceRoom : MsgDeviceDoor, QString::number(number));
}

// Collects the 9042 of one IP assignment: each answer marks the row of its
// MAC and that row's Flag in the table it came from.
class IpResultCollector : public QObject
{
public:
    // Indexes the rows by their normalised MAC so an answer finds its row whatever its case or
    // blanks; rows with the same MAC keep only the later index, and AssignIpAddresses refuses
    // shared MACs before a collector is built. rows is not owned and must outlive the collector.
    IpResultCollector(const QSqlDatabase &db, TIpTarget target, QVector<TIpResult> *rows)
        : m_db(db)
        , m_target(target)
        , m_rows(rows)
    {
        for (int i = 0; i < rows->size(); ++i)
            m_byMac.insert(NormalisedMac(rows->at(i).Mac), i);
    }

    // Other event types go on to QObject; every window message is taken here, but only an
    // IpSetting answer whose lParam is a known MAC changes a row: wParam 0 (RmtDone) makes it a
    // success, anything else a failure, and its Flag is written at once.
    bool event(QEvent *e) override
    {
        if (e->type() != TWindowMessageEvent::eventType())
            return QObject::event(e);
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        if (m->number() != WindowMessage::IpSetting)
            return true;
        const auto it = m_byMac.constFind(NormalisedMac(m->lParam().toString()));
        if (it == m_byMac.cend())
            return true;  // the start message carries no MAC
        TIpResult &row = (*m_rows)[it.value()];
        row.YesOrNo = m->wParam().toInt() == RmtDone;
        m_answered.insert(it.value());
        mark(row);
        return true;
    }

    // Rows without an answer (the command ended on an error) are failures.
    void finish()
    {
        // Answered rows are skipped, so each row's Flag is written once; an unanswered row is set
        // false and flagged 2.
        for (int i = 0; i < m_rows->size(); ++i) {
            if (m_answered.contains(i))
                continue;
            (*m_rows)[i].YesOrNo = false;
            mark(m_rows->at(i));
        }
    }

private:
    void mark(const TIpResult &row)
    {
        QSqlQuery q(m_db);
        const QString sql = m_target == TIpTarget::Rooms
                                ? QStringLiteral("update roominfo set Flag = ? where Room = ?")
                                : QStringLiteral("update commondoor set Flag = ? where ID = ?");
        // Flag 1 for success, 2 for failure; Number is the Room or the ID by target. A failed
        // update is only logged and the result row keeps its value.
        if (!run(q, sql, {row.YesOrNo ? 1 : 2, row.Number}))
            DebugLog().SaveError(QStringLiteral("IP assignment flag of %1: %2")
                                     .arg(rowName(m_target, row.Number), q.lastError().text()));
    }

    QSqlDatabase m_db;
    TIpTarget m_target;
    // Not owned: the caller's result rows, indexed by m_byMac.
    QVector<TIpResult> *m_rows;
    QHash<QString, int> m_byMac;
    // Indexes of rows that got an answer, read by finish().
    QSet<int> m_answered;
};

// The command entry of one common door: its ID goes in the Room field, the new address equals the
// current one, and card type and door take NetworkLockUserCardType and NetworkLockUserDoor.
TNetworkLockInfo doorEntry(const TCommonDoorRecord &d)
{
    TNetworkLockInfo e;
    e.Room = d.ID;
    e.IpAdder = d.IpAddress.trimmed();
    e.NewIpAdr = e.IpAdder;
    e.Mac = NormalisedMac(d.Mac);
    e.DeviceType = d.LockType;
    e.SubnetMask = d.SubnetMask.trimmed();
    e.Gateway = d.Gateway.trimmed();
    e.DoorDelayTime = d.DoorDelayTime;
    e.datasavemode = d.DataSaveMode;
    e.hostilitybrushcard = d.HostilityBrushCard;
    e.CardType = NetworkLockUserCardType;
    e.DoorNumber = NetworkLockUserDoor;
    return e;
}

// Shows the information box and returns false so a caller can return its result directly.
bool refuse(Prompt &prompt, int position)
{
    prompt.message(msg(MsgTitle), msg(position), Prompt::Information, Prompt::Ok, Prompt::Ok);
    return false;
}

// True when the update ran; a failure is logged with the door ID and gives false.
bool setDoorFlag(const QSqlDatabase &db, int id, int flag)
{
    QSqlQuery q(db);
    if (run(q, QStringLiteral("update commondoor set Flag = ? where ID = ?"), {flag, id}))
        return true;
    DebugLog().SaveError(QStringLiteral("Flag of common door %1: %2").arg(id).arg(q.lastError().text()));
    return false;
}

}  // namespace

bool LoadCommonDoors(const QSqlDatabase &db, QVector<TCommonDoorRecord> *out, QString *error)
{
    // Cleared first, so a failed query leaves out empty.
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("select ID, cd_title, cd_describe, cd_note, ipaddress, SubnetMask, Gateway, port, mac, "
                               "doordelaytime, datasavemode, hostilitybrushcard, locktype, Flag from commondoor "
                               "order by ID"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        TCommonDoorRecord d;
        d.ID = q.value(0).toInt();
        d.Title = q.value(1).toString();
        d.Describe = q.value(2).toString();
        d.Note = q.value(3).toString();
        d.IpAddress = q.value(4).toString().trimmed();
        d.SubnetMask = q.value(5).toString().trimmed();
        d.Gateway = q.value(6).toString().trimmed();
        // A null port reads as 2008.
        d.Port = q.value(7).isNull() ? 2008 : q.value(7).toInt();
        d.Mac = q.value(8).toString().trimmed();
        d.DoorDelayTime = q.value(9).toInt();
        d.DataSaveMode = q.value(10).toInt();
        d.HostilityBrushCard = q.value(11).toInt();
        d.LockType = q.value(12).toInt();
        d.Flag = q.value(13).toInt();
        out->append(d);
    }
    return true;
}

bool IsValidIPAddress(const QString &ip)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"));
    if (!form.match(ip).hasMatch())
        return false;
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != IpParts)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        // Long runs of digits would overflow before the range check.
        if (p.size() > 3 || p.toInt(&ok) > MaxIpPart || !ok)
            return false;
    }
    return true;
}

QString NormalisedMac(const QString &mac)
{
    // Removes every whitespace character anywhere and uppercases: " 0a 1b2c3d " gives "0A1B2C3D".
    QString m = mac;
    m.remove(QRegularExpression(QStringLiteral("\\s")));
    return m.toUpper();
}

bool IsDeviceMac(const QString &mac)
{
    // Exactly eight hex digits after normalising: "0a1b 2c3d" passes, "0A1B2C3" and "0A1B2C3G"
    // fail.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{%1}$").arg(MacDigits));
    return hex.match(NormalisedMac(mac)).hasMatch();
}

int CommonDoorCheckMessage(const TCommonDoorRecord &door, bool settings)
{
    // Returns the message position of the first problem, 0 when none: empty IP, empty MAC,
    // malformed IP, then, only with settings, the door time and invalid-swipe ranges. The MAC's
    // form is not checked here.
    if (door.IpAddress.trimmed().isEmpty())
        return MsgIpEmpty;
    if (NormalisedMac(door.Mac).isEmpty())
        return MsgMacEmpty;
    if (!IsValidIPAddress(door.IpAddress.trimmed()))
        return MsgIpInvalid;
    if (!settings)
        return 0;
    if (door.DoorDelayTime < MinDoorDelayTime || door.DoorDelayTime > MaxDoorDelayTime)
        return MsgDoorTimeOutOfRange;
    if (door.HostilityBrushCard < MinHostilityBrushCard || door.HostilityBrushCard > MaxHostilityBrushCard)
        return MsgInvalidSwipesOutOfRange;
    return 0;
}

void ApplyCommonDoorLockType(TCommonDoorRecord &door, int lockType)
{
    door.LockType = lockType;
    // Lock type 0 has no network side, so its address, MAC and lock settings are cleared; any
    // other type takes subnet, gateway and the three settings from LockSystemInfo and keeps its
    // own IP and MAC.
    if (lockType == 0) {
        door.IpAddress.clear();
        door.SubnetMask.clear();
        door.Gateway.clear();
        door.Mac.clear();
        door.DoorDelayTime = 0;
        door.DataSaveMode = 0;
        door.HostilityBrushCard = 0;
        return;
    }
    door.SubnetMask = LockSystemInfo.Subnetmask;
    door.Gateway = LockSystemInfo.Gateway;
    door.DoorDelayTime = LockSystemInfo.DoorDelayTime;
    door.DataSaveMode = LockSystemInfo.DataSaveMode;
    door.HostilityBrushCard = LockSystemInfo.HostilityBrushCard;
}

bool SaveCommonDoor(const QSqlDatabase &db, TCommonDoorRecord &door, bool adding, Prompt &prompt)
{
    // A door without a lock skips the checks and has its network fields cleared; any other must
    // pass the full check, including the setting ranges.
    if (door.LockType == 0) {
        ApplyCommonDoorLockType(door, 0);
    } else if (const int m = CommonDoorCheckMessage(door, true)) {
        return refuse(prompt, m);
    }
    // The trimmed IP and normalised MAC are written back into door, so the caller holds what was
    // saved.
    door.IpAddress = door.IpAddress.trimmed();
    door.Mac = NormalisedMac(door.Mac);
    const QVariantList values{door.Title.trimmed(),
                              door.Describe,
                              door.Note,
                              door.IpAddress,
                              door.SubnetMask,
                              door.Gateway,
                              door.Port,
                              door.Mac,
                              door.DoorDelayTime,
                              door.DataSaveMode,
                              door.HostilityBrushCard,
                              door.LockType};
    QSqlQuery q(db);
    bool ok;
    if (adding) {
        // A new row starts with Flag 0; an update leaves Flag as it was.
        ok = run(q,
                 QStringLiteral("insert into commondoor (cd_title, cd_describe, cd_note, ipaddress, SubnetMask, "
                                "Gateway, port, mac, doordelaytime, datasavemode, hostilitybrushcard, locktype, "
                                "Flag) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)") +
                     (isPostgres(db) ? QStringLiteral(" returning ID") : QString()),
                 values);
        // With PostgreSQL a missing returned row leaves ID 0.
        if (ok)
            door.ID = isPostgres(db) ? (q.next() ? q.value(0).toInt() : 0) : q.lastInsertId().toInt();
    } else {
        ok = run(q,
                 QStringLiteral("update commondoor set cd_title = ?, cd_describe = ?, cd_note = ?, ipaddress = ?, "
                                "SubnetMask = ?, Gateway = ?, port = ?, mac = ?, doordelaytime = ?, "
                                "datasavemode = ?, hostilitybrushcard = ?, locktype = ? where ID = ?"),
                 QVariantList(values) << door.ID);
        // No row touched means the ID is gone; the error shows the door's label.
        if (ok && q.numRowsAffected() == 0) {
            prompt.error(msg(MsgTitle), rowName(TIpTarget::CommonDoors, door.ID));
            return false;
        }
    }
    if (!ok) {
        prompt.error(msg(MsgTitle), q.lastError().text());
        return false;
    }
    return true;
}

bool DeleteCommonDoor(const QSqlDatabase &db, int id, Prompt &prompt)
{
    // Answering no returns false without touching the database; a delete that removes no row is
    // reported like a missing door.
    if (!prompt.askYesNo(msg(MsgTitle), named(MsgDeleteCommonDoor, QString::number(id))))
        return false;
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("delete from commondoor where ID = ?"), {id})) {
        prompt.error(msg(MsgTitle), q.lastError().text());
        return false;
    }
    if (q.numRowsAffected() == 0) {
        prompt.error(msg(MsgTitle), rowName(TIpTarget::CommonDoors, id));
        return false;
    }
    return true;
}

int TestCommonDoorLink(const TCommonDoorRecord &door, Prompt &prompt, TOperateControl &control,
                       const QList<QObject *> &receivers, int timeoutMs)
{
    // Only IP and MAC are checked here; a refusal returns 0 and sends nothing.
    if (const int m = CommonDoorCheckMessage(door, false)) {
        refuse(prompt, m);
        return 0;
    }
    return control.doIt(LockControlMessage::TestLink, {doorEntry(door)}, timeoutMs, true, receivers);
}

int SetCommonDoorParams(const QSqlDatabase &db, const TCommonDoorRecord &door, Prompt &prompt, TOperateControl &control,
                        const QList<QObject *> &receivers, int timeoutMs)
{
    if (const int m = CommonDoorCheckMessage(door, true)) {
        refuse(prompt, m);
        return 0;
    }
    QSqlQuery q(db);
    // The settings are stored before they are sent, so the table keeps them even when the lock
    // refuses; a database error returns 0 and sends nothing.
    if (!run(q,
             QStringLiteral("update commondoor set doordelaytime = ?, datasavemode = ?, hostilitybrushcard = ? "
                            "where ID = ?"),
             {door.DoorDelayTime, door.DataSaveMode, door.HostilityBrushCard, door.ID})) {
        prompt.error(msg(MsgTitle), q.lastError().text());
        return 0;
    }
    TNetworkLockInfo e = doorEntry(door);
    e.ServerIpAdr.clear();
    // Flag 1 when doIt returns 1, 2 for any other answer but a timeout.
    const int r = control.doIt(LockControlMessage::SetControlProp, {e}, timeoutMs, true, receivers);
    // A wait that ran out says nothing about the lock yet.
    if (r != TOperateControl::TimedOut)
        setDoorFlag(db, door.ID, r == 1 ? 1 : 2);
    return r;
}

int SharedDeviceAddressMessage(const QSqlDatabase &db, QString *error)
{
    // error is cleared first; since 0 also means no sharing, a caller must read error to tell a
    // failed query from no sharing.
    error->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("select ipadder, mac from roominfo where locktype = ? "
                            "union all select ipaddress, mac from commondoor where locktype = ?"),
             {NetworkedLock, NetworkedLock})) {
        *error = q.lastError().text();
        return 0;
    }
    QSet<QString> ips, macs;
    bool sharedIp = false, sharedMac = false;
    while (q.next()) {
        const QString ip = q.value(0).toString().trimmed();
        const QString mac = NormalisedMac(q.value(1).toString());
        if (!ip.isEmpty()) {
            sharedIp = sharedIp || ips.contains(ip);
            ips.insert(ip);
        }
        if (!mac.isEmpty()) {
            sharedMac = sharedMac || macs.contains(mac);
            macs.insert(mac);
        }
    }
    if (sharedIp)
        return MsgSharedIp;
    return sharedMac ? MsgSharedMac : 0;
}

bool IpAssignmentList(const QSqlDatabase &db, TIpTarget target, TTCPIPLockInfos *entries, QVector<TIpResult> *rows,
                      QString *error)
{
    // Only networked-lock rows (lock type 1); entries and rows line up index by index, each row
    // starting as a failure until an answer comes.
    entries->clear();
    rows->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = target == TIpTarget::Rooms
                            ? QStringLiteral("select Room, ipadder, mac, locktype, SubnetMask, Gateway from roominfo "
                                             "where locktype = ? order by Room")
                            : QStringLiteral("select ID, ipaddress, mac, locktype, SubnetMask, Gateway from commondoor "
                                             "where locktype = ? order by ID");
    if (!run(q, sql, {NetworkedLock})) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        TNetworkLockInfo e;
        e.Room = q.value(0).toInt();
        e.IpAdder = q.value(1).toString().trimmed();
        e.NewIpAdr = e.IpAdder;
        e.Mac = NormalisedMac(q.value(2).toString());
        e.DeviceType = q.value(3).toInt();
        e.SubnetMask = q.value(4).toString().trimmed();
        e.Gateway = q.value(5).toString().trimmed();
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        entries->append(e);
        rows->append({target, e.Room, e.IpAdder, e.Mac, false});
    }
    return true;
}

int AssignIpAddresses(const QSqlDatabase &db, TIpTarget target, Prompt &prompt, TOperateControl &control,
                      QVector<TIpResult> *results, RmtClient *rmt, const QList<QObject *> &receivers, int timeoutMs)
{
    // Steps in order: refuse shared addresses, list the locks, stop the server's scan when rmt is
    // given, then send. 0 means refused or failed before sending.
    results->clear();
    QString error;
    const int shared = SharedDeviceAddressMessage(db, &error);
    if (!error.isEmpty()) {
        prompt.error(msg(MsgTitle), error);
        return 0;
    }
    if (shared) {
        refuse(prompt, shared);
        return 0;
    }
    TTCPIPLockInfos entries;
    if (!IpAssignmentList(db, target, &entries, results, &error)) {
        prompt.error(msg(MsgTitle), error);
        return 0;
    }
    if (entries.isEmpty()) {
        refuse(prompt, MsgNoNetworkedLocks);
        return 0;
    }
    if (rmt) {
        try {
            if (rmt->StopScanControl() != RmtDone) {
                prompt.error(msg(MsgTitle), ScanStopFailed);
                return 0;
            }
        } catch (const RmtError &e) {
            prompt.error(msg(MsgTitle), ScanStopFailed + QLatin1String(": ") + QString::fromUtf8(e.what()));
            return 0;
        }
    }
    IpResultCollector collector(db, target, results);
    QList<QObject *> to = receivers;
    // The collector lives on the stack, so it is a receiver only for this call.
    to.prepend(&collector);
    const int r = control.doIt(LockControlMessage::SetControlAllIp, entries, timeoutMs, true, to);
    // After a timeout no flags are written for unanswered rows and they stay false; otherwise
    // finish() marks them failed.
    if (r != TOperateControl::TimedOut)
        collector.finish();
    return r;
}

QString IpResultText(const TIpResult &row)
{
    return msg(row.YesOrNo ? MsgIpSucceeded : MsgIpFailed);
}

bool BuildDeviceList(const QSqlDatabase &db, bool networkLock, bool networkSwitch, QVector<TDeviceListEntry> *out,
                     QStringList *bad, QString *error)
{
    out->clear();
    bad->clear();
    // A row with a bad MAC, or an own-IP lock with a bad IP, goes to bad by name and is left out;
    // only own-IP locks carry their IP into the list, so controller locks and switches go with an
    // empty IP.
    const auto take = [&](const QString &name, const QString &ip, const QString &mac, int type) {
        if (!IsDeviceMac(mac)) {
            bad->append(named(MsgUploadBadMac, name));
            return;
        }
        if (type == ListLockWithIp && !IsValidIPAddress(ip)) {
            bad->append(named(MsgUploadBadIp, name));
            return;
        }
        out->append({name, type == ListLockWithIp ? ip : QString(), NormalisedMac(mac), type});
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Stores the query's error text and returns false, for a direct return.
    const auto failed = [&] {
        if (error)
            *error = q.lastError().text();
        return false;
    };
    if (networkLock) {
        // Rooms with lock type 1 become ListLockWithIp, lock type 2 ListControllerLock; only
        // type-1 common doors are read, as ListLockWithIp.
        if (!run(q,
                 QStringLiteral("select Room, ipadder, mac, locktype from roominfo where locktype = ? or locktype = ? "
                                "order by Room"),
                 {NetworkedLock, ControllerLock}))
            return failed();
        while (q.next()) {
            const bool ownIp = q.value(3).toInt() == NetworkedLock;
            take(named(MsgDeviceRoom, q.value(0).toString()), q.value(1).toString().trimmed(), q.value(2).toString(),
                 ownIp ? ListLockWithIp : ListControllerLock);
        }
        if (!run(q, QStringLiteral("select ID, ipaddress, mac from commondoor where locktype = ? order by ID"),
                 {NetworkedLock}))
            return failed();
        while (q.next())
            take(named(MsgDeviceDoor, q.value(0).toString()), q.value(1).toString().trimmed(), q.value(2).toString(),
                 ListLockWithIp);
    }
    if (networkSwitch) {
        if (!run(q, QStringLiteral("select Room, switchmac from roominfo where switchmac is not null and "
                                   "switchmac <> '' order by Room")))
            return failed();
        while (q.next()) {
            // A code of blanks only is no switch.
            if (NormalisedMac(q.value(1).toString()).isEmpty())
                continue;
            take(named(MsgDeviceSwitch, q.value(0).toString()), QString(), q.value(1).toString(), ListSwitch);
        }
    }
    return true;
}

TUploadResult UploadDeviceList(const QSqlDatabase &db, RmtClient &rmt, bool networkLock, bool networkSwitch)
{
    TUploadResult result;
    // The shared-address check runs only when locks are part of the list.
    if (networkLock) {
        result.SharedMessage = SharedDeviceAddressMessage(db, &result.Error);
        if (!result.Error.isEmpty() || result.SharedMessage)
            return result;
    }
    QVector<TDeviceListEntry> devices;
    // Any bad row stops the upload before the server is touched.
    if (!BuildDeviceList(db, networkLock, networkSwitch, &devices, &result.BadRows, &result.Error) ||
        !result.BadRows.isEmpty())
        return result;
    try {
        int32_t r = rmt.ClearDeviceList();
        if (r != RmtDone) {
            result.Error = QStringLiteral("ClearDeviceList: ") + Language().ControlMsg(int16_t(r));
            return result;
        }
        // A refused device does not end the loop, so every refusal is named in Refused.
        for (const TDeviceListEntry &d : std::as_const(devices)) {
            r = rmt.AddDeviceToList(d.Ip, d.Mac, d.Type);
            if (r == RmtDone)
                ++result.Sent;
            else
                result.Refused.append(d.Name + QLatin1String(": ") + Language().ControlMsg(int16_t(r)));
        }
        // A list the server did not take whole is not saved: its saved list
        // stays the last complete one.
        if (!result.Refused.isEmpty())
            return result;
        r = rmt.SaveDeviceList();
        if (r != RmtDone) {
            result.Error = QStringLiteral("SaveDeviceList: ") + Language().ControlMsg(int16_t(r));
            return result;
        }
    } catch (const RmtError &e) {
        result.Error = named(MsgDeviceServerFailed, QString::fromUtf8(e.what()));
        return result;
    }
    // Done only after the list was cleared, filled without refusal and saved.
    result.Done = true;
    return result;
}

bool UploadDevices(const QSqlDatabase &db, RmtClient &rmt, Prompt &prompt)
{
    // Which kinds go into the list follows the NetWorkLock and NetWorkSwitch settings being 1.
    const TUploadResult r =
        UploadDeviceList(db, rmt, LockSystemInfo.NetWorkLock == 1, LockSystemInfo.NetWorkSwitch == 1);
    if (r.Done) {
        prompt.warn(msg(MsgTitle), msg(MsgDeviceListUploaded));
        return true;
    }
    if (r.SharedMessage)
        return refuse(prompt, r.SharedMessage);
    // Bad rows are shown before server refusals, and those before any other error.
    if (!r.BadRows.isEmpty())
        prompt.error(msg(MsgTitle), msg(MsgUploadBadRows) + QLatin1Char('\n') + r.BadRows.join(QLatin1Char('\n')));
    else if (!r.Refused.isEmpty())
        prompt.error(msg(MsgTitle), msg(MsgUploadRefused) + QLatin1Char('\n') + r.Refused.join(QLatin1Char('\n')));
    else
        prompt.error(msg(MsgTitle), r.Error);
    return false;
}

bool WriteDefaultCommonDoors(const std::array<uint16_t, 4> &doors)
{
    QVector<QPair<QString, QString>> values;
    // Keys D0..D3 carry the door numbers: {5, 0, 0, 0} writes D0=5, D1=0, D2=0, D3=0.
    for (size_t i = 0; i < doors.size(); ++i)
        values.append({QStringLiteral("D%1").arg(i), QString::number(doors[i])});
    return IniFile(ProgramPaths::iniFile(), true).writeStrings(IniSection::DefaultCommonDoors, values);
}

namespace {
// Empty until SetIpResultViewer and SetProgramEnd are called; ShowIpResults then does nothing and
// EndProgram exits the event loop with 0.
IpResultViewer g_ipResultViewer;
std::function<void()> g_programEnd;
}  // namespace

void SetIpResultViewer(IpResultViewer viewer)
{
    g_ipResultViewer = std::move(viewer);
}

void ShowIpResults(QObject *owner, const QVector<TIpResult> &rows)
{
    if (g_ipResultViewer)
        g_ipResultViewer(owner, rows);
}

void SetProgramEnd(std::function<void()> end)
{
    g_programEnd = std::move(end);
}

void EndProgram()
{
    // Queued: the window that asked is still in its own event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (g_programEnd)
                g_programEnd();
            else
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

QString DeviceSetupProgressText(int message, const QVariant &wParam, const QVariant &lParam, int room)
{
    constexpr int MsgSending = 20;
    constexpr int MsgLinkPassed = 21;
    constexpr int MsgSettingIp = 23;
    const auto roomText = [room](const QString &text) { return QStringLiteral("%1 %2").arg(room).arg(text); };
    // LinkTest: step 0 is sending, 1 a passed test shown without the room, and any other step a
    // failure whose lParam is the control message code.
    if (message == WindowMessage::LinkTest) {
        switch (wParam.toInt()) {
        case 0:
            return roomText(msg(MsgSending));
        case 1:
            return msg(MsgLinkPassed);
        default:
            return roomText(Language().ControlMsg(int16_t(lParam.toInt())));
        }
    }
    if (message == WindowMessage::IpSetting) {
        // IpSetting for room 0 is the start message; otherwise wParam is the answer code, 0
        // (RmtDone) being success.
        if (room == 0)
            return msg(MsgSettingIp);
        const int32_t code = wParam.toInt();
        return roomText(code == RmtDone ? msg(MsgIpSucceeded) : Language().ControlMsg(int16_t(code)));
    }
    // Every other message gets the lock administration's text.
    return LockAdminProgressText(message, wParam, lParam, room);
}
