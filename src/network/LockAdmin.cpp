/*
 * Reads the rooms with a networked lock and the save-mode table from the database, and checks,
 * stores and sends a lock's controller settings. It also reloads a lock's user cards and
 * initialises locks. Each command checks or asks first and returns 0 when it refuses; otherwise it
 * returns the result of TOperateControl::doIt. LockParamEntry builds the device entry that both
 * the settings command and the initialisation send. LockAdminProgressText turns the progress
 * messages of these commands into status-line text and passes any other message on to
 * DeviceProgressText.
 */
#include "network/LockAdmin.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "network/DeviceMessages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int MsgTitle = 0;
constexpr int MsgDoorTimeRange = 15;
constexpr int MsgInvalidSwipesRange = 17;
constexpr int MsgSettingUp = 19;
constexpr int MsgSending = 20;
constexpr int MsgSettingsSaved = 22;
constexpr int MsgInitialiseQuestion = 32;
constexpr int MsgInitialising = 34;
constexpr int MsgInitialised = 35;
constexpr int MsgInitialisationDone = 36;
constexpr int MsgNoValidCards = 37;

// Copies the query's error text into *error when one is given and returns false, so callers can
// end with `return fail(q, error)`.
bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

// Room number first, then the message text; room 1101 with message 20 gives "1101 " followed by
// the text of message 20.
QString roomText(int room, int position)
{
    return QStringLiteral("%1 %2").arg(room).arg(Language().Msg(position));
}

}  // namespace

bool LoadLockParamRows(const QSqlDatabase &db, QVector<TLockParamRow> *out, QString *error, const QList<int> &rooms)
{
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select Room, room_str, Building, Floor, ipadder, mac, locktype, doordelaytime, "
                               "datasavemode, hostilitybrushcard, Flag from roominfo where locktype = 1 "
                               "order by Room")))
        return fail(q, error);
    while (q.next()) {
        TLockParamRow r;
        r.Room = q.value(0).toInt();
        // The room filter is applied here, not in SQL: an empty list keeps every row, and the
        // query itself already restricts rows to lock type 1.
        if (!rooms.isEmpty() && !rooms.contains(r.Room))
            continue;
        r.RoomStr = q.value(1).toString();
        r.Building = q.value(2).toInt();
        r.Floor = q.value(3).toInt();
        // IP and MAC are trimmed so stray blanks in roominfo do not reach the device entry.
        r.IpAdder = q.value(4).toString().trimmed();
        r.Mac = q.value(5).toString().trimmed();
        r.LockType = q.value(6).toInt();
        r.DoorDelayTime = q.value(7).toInt();
        r.DataSaveMode = q.value(8).toInt();
        r.HostilityBrushCard = q.value(9).toInt();
        r.Flag = q.value(10).toInt();
        out->append(r);
    }
    return true;
}

bool LoadDataSaveModes(const QSqlDatabase &db, QVector<QPair<int, QString>> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select ID, Mode_title from DataSaveMode order by ID")))
        return fail(q, error);
    while (q.next())
        out->append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}

bool CheckLockParams(const TLockParamRow &row, Prompt &prompt)
{
    // The door time must be 1..25 and the invalid-swipe count 4..200. Only the first failing check
    // is shown: a door time of 30 gives message 15, and the swipe count is then not looked at.
    if (row.DoorDelayTime < MinDoorDelayTime || row.DoorDelayTime > MaxDoorDelayTime) {
        prompt.warn(Language().Msg(MsgTitle), Language().Msg(MsgDoorTimeRange));
        return false;
    }
    if (row.HostilityBrushCard < MinHostilityBrushCard || row.HostilityBrushCard > MaxHostilityBrushCard) {
        prompt.warn(Language().Msg(MsgTitle), Language().Msg(MsgInvalidSwipesRange));
        return false;
    }
    return true;
}

TNetworkLockInfo LockParamEntry(const TLockParamRow &row)
{
    TNetworkLockInfo e;
    e.Room = row.Room;
    e.IpAdder = row.IpAdder;
    // Both the current and the new address carry the row's stored IP.
    e.NewIpAdr = row.IpAdder;
    e.Mac = row.Mac;
    e.DeviceType = row.LockType;
    e.DoorDelayTime = row.DoorDelayTime;
    e.datasavemode = row.DataSaveMode;
    e.hostilitybrushcard = row.HostilityBrushCard;
    return e;
}

int SetLockParams(const QSqlDatabase &db, const TLockParamRow &row, Prompt &prompt, TOperateControl &control,
                  const QList<QObject *> &receivers, int timeoutMs)
{
    if (!CheckLockParams(row, prompt))
        return 0;
    // The edit is posted before the command goes, as the grid does.
    QSqlQuery q(db);
    // A failed prepare or exec shows the database error and returns 0, so nothing is sent. Because
    // the values are written before doIt, roominfo keeps them even if the lock does not take them.
    if (!q.prepare(QStringLiteral("update roominfo set doordelaytime = ?, datasavemode = ?, hostilitybrushcard = ? "
                                  "where Room = ?"))) {
        prompt.error(Language().Msg(MsgTitle), q.lastError().text());
        return 0;
    }
    q.addBindValue(row.DoorDelayTime);
    q.addBindValue(row.DataSaveMode);
    q.addBindValue(row.HostilityBrushCard);
    q.addBindValue(row.Room);
    if (!q.exec()) {
        prompt.error(Language().Msg(MsgTitle), q.lastError().text());
        return 0;
    }
    return control.doIt(LockControlMessage::SetControlProp, {LockParamEntry(row)}, timeoutMs, true, receivers);
}

// The cards arrive by value, so each entry can be overwritten with this room's address, type, door
// and card type without touching the caller's list.
int ReloadLockUsers(const TLockParamRow &row, TTCPIPLockInfos cards, Prompt &prompt, TOperateControl &control,
                    const QList<QObject *> &receivers, int timeoutMs)
{
    if (cards.isEmpty()) {
        prompt.warn(Language().Msg(MsgTitle), Language().Msg(MsgNoValidCards));
        return 0;
    }
    for (TNetworkLockInfo &e : cards) {
        e.IpAdder = row.IpAdder;
        e.Mac = row.Mac;
        e.DeviceType = row.LockType;
        e.Room = row.Room;
        e.DoorNumber = NetworkLockUserDoor;
        e.CardType = NetworkLockUserCardType;
    }
    return control.doIt(LockControlMessage::BarterLock, cards, timeoutMs, true, receivers);
}

int InitializeDevices(const QVector<TLockParamRow> &rooms, int option, Prompt &prompt, TOperateControl &control,
                      const QList<QObject *> &receivers, int timeoutMs)
{
    // An empty room list or an option outside 0..2 returns 0 at once, without asking the question.
    if (rooms.isEmpty() || option < InitDeviceParameters || option > InitUserCards)
        return 0;
    if (!prompt.askYesNo(Language().Msg(MsgTitle), Language().Msg(MsgInitialiseQuestion), Prompt::Warning))
        return 0;
    TTCPIPLockInfos list;
    for (const TLockParamRow &r : rooms) {
        TNetworkLockInfo e = LockParamEntry(r);
        // Every room gets the same option; the rest of the entry is the room's settings entry.
        e.InitializeOption = option;
        list.append(e);
    }
    return control.doIt(LockControlMessage::Initializedevice, list, timeoutMs, true, receivers);
}

QString LockAdminProgressText(int message, const QVariant &wParam, const QVariant &lParam, int room)
{
    // wParam carries the phase of the command. For the settings command, lParam 0 at Start selects
    // message 20 and any other value selects 19. For Failed, lParam is a control-message code cut
    // to int16_t.
    enum { Start = 0, Done = 1, Failed = 2, Finished = 3 };
    if (message == WindowMessage::ControllerSettings) {
        switch (wParam.toInt()) {
        case Start:
            return roomText(room, lParam.toInt() == 0 ? MsgSending : MsgSettingUp);
        case Done:
            return Language().Msg(MsgSettingsSaved);
        case Failed:
            return Language().ControlMsg(int16_t(lParam.toInt()));
        default:
            return {};
        }
    }
    if (message == WindowMessage::DeviceInitialisation) {
        bool number = false;
        const int w = wParam.toInt(&number);
        // A wParam that is not a number, or is above 3, names the device that failed; the room and
        // the control message of lParam are shown.
        if (!number || w > Finished)  // a MAC: that device failed
            return QStringLiteral("%1 %2").arg(room).arg(Language().ControlMsg(int16_t(lParam.toInt())));
        switch (w) {
        case Start:
            return roomText(room, MsgSending);
        case Done:
            return roomText(room, MsgInitialising);
        case Failed:
            return roomText(room, MsgInitialised);
        default:
            // Finished (3) shows message 36 without a room.
            return Language().Msg(MsgInitialisationDone);
        }
    }
    // Every other message is handled by the shared device texts, with both parameters taken as
    // ints.
    return DeviceProgressText(message, wParam.toInt(), lParam.toInt(), room);
}
