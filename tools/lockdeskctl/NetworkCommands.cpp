/*
 * Runs the commands that talk to networked locks and power switches directly: loading a card into
 * or deleting it from room locks, opening doors, switching power, probing locks, listing lock
 * events, and handling card users still waiting to be sent. Each device command finds its entries
 * through the lock lists and refuses rooms without a device. It then sends one message through a
 * TOperateControl thread, whose progress is printed as one text or JSON line per message.
 * RunNetworkCommand picks the command by its first word. StartCardCommandThread routes other card
 * commands' device work through such a thread for as long as its returned pointer lives.
 */
#include "NetworkCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/CardRecords.h"
#include "cards/LockMake.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/WindowMessages.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"
#include "network/DeviceMessages.h"
#include "network/LockEventLog.h"
#include "network/LockLists.h"
#include "network/PendingCards.h"
#include "network/unt_checkcontrolonline.h"
#include "network/unt_controls.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/StatusListener.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Action names passed to openAndLogon. The door, power, events and locks online commands pass an
// empty list instead.
const QString CheckInAction = QStringLiteral("AQ_GuestIn");
const QString CheckOutAction = QStringLiteral("AQ_GuestLeave");
const QString PendingAction = QStringLiteral("A_waitmakecard");

// Door arguments of the door commands.
constexpr int DoorOne = 1;
// The value set on each entry: open, hold-open and all-open use DoorOne, while release and
// all-release use DoorNormal.
constexpr int DoorNormal = 0;

// Names the command by its first two words, as in "lock add-user", in option errors.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
}

// A pending-card list becomes its entry count. Other values become an integer when toInt succeeds
// and a string otherwise, so "42" prints as 42 and "A1" as "A1".
QJsonValue jsonOf(const QVariant &v)
{
    if (v.canConvert<TWaitMakeCardList>() && v.userType() == qMetaTypeId<TWaitMakeCardList>())
        return int(v.value<TWaitMakeCardList>().size());
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? QJsonValue(n) : QJsonValue(v.toString());
}

// The text form of a value: a pending-card list becomes "N entries", and anything else becomes its
// string.
QString textOf(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<TWaitMakeCardList>())
        return QStringLiteral("%1 entries").arg(v.value<TWaitMakeCardList>().size());
    return v.toString();
}

// One line (or JSON object) per progress message.
void printProgress(const TOperateProgress &p, bool json, bool toStderr)
{
    QString line;
    if (json) {
        QJsonObject o{{QStringLiteral("command"), p.Command},
                      {QStringLiteral("message"), p.Message},
                      {QStringLiteral("wParam"), jsonOf(p.WParam)},
                      {QStringLiteral("lParam"), jsonOf(p.LParam)},
                      {QStringLiteral("room"), p.Room},
                      {QStringLiteral("mac"), p.Mac}};
        // The text is derived from the message, but ShowMessage carries its own text in WParam,
        // and that is used instead.
        const QString text = DeviceProgressText(p.Message, p.WParam.toInt(), p.LParam.toInt(), p.Room);
        if (p.Message == WindowMessage::ShowMessage)
            o.insert(QStringLiteral("text"), p.WParam.toString());
        else if (!text.isEmpty())
            o.insert(QStringLiteral("text"), text);
        line = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    } else {
        line = QStringLiteral("cmd=%1 msg=%2 w=%3 l=%4")
                   .arg(p.Command)
                   .arg(p.Message)
                   .arg(textOf(p.WParam), textOf(p.LParam));
        if (p.Room)
            line += QStringLiteral(" room=%1").arg(p.Room);
        if (!p.Mac.isEmpty())
            line += QStringLiteral(" mac=%1").arg(p.Mac);
        const QString text = p.Message == WindowMessage::ShowMessage
                                 ? p.WParam.toString()
                                 : DeviceProgressText(p.Message, p.WParam.toInt(), p.LParam.toInt(), p.Room);
        // For ShowMessage the text already appears in the w= field through textOf, so it is not
        // appended a second time.
        if (!text.isEmpty() && p.Message != WindowMessage::ShowMessage)
            line += QStringLiteral("  ") + text;
    }
    // Card command threads send progress to standard error, which keeps standard output for the
    // command that uses them.
    if (toStderr)
        err(line);
    else
        out(line + QLatin1Char('\n'));
}

std::unique_ptr<TOperateControl> startThread(bool json, bool toStderr)
{
    auto control = std::make_unique<TOperateControl>(TOperateSettings::fromStation());
    control->setProgressListener([json, toStderr](const TOperateProgress &p) { printProgress(p, json, toStderr); });
    control->start();
    return control;
}

// Parses every word from first onward as a room. Having none is a usage error that names the first
// two words.
QList<int> roomWords(const Args &a, int first)
{
    QList<int> rooms;
    for (int i = first; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{
            QStringLiteral("\"%1\" needs at least one room").arg(a.words().mid(0, 2).join(QLatin1Char(' ')))};
    return rooms;
}

// The card serial (eight hex digits) as the lock's decimal card number.
QString cardNumberOption(const Args &a)
{
    // The serial is trimmed and uppercased before the check, so lowercase hex is accepted. A
    // serial that CardNumberOfRom maps to 0 is refused. The decimal string returned is what lock
    // entries and card records are compared against.
    const QString serial = a.value(QStringLiteral("card")).trimmed().toUpper();
    if (!QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(serial).hasMatch())
        throw UsageError{QStringLiteral("--card takes the card serial, eight hex digits")};
    const quint32 n = CardNumberOfRom(serial);
    if (n == 0)
        throw UsageError{QStringLiteral("--card %1 has no card number for a lock").arg(serial)};
    return QString::number(n);
}

// The entries carry cardNumber. A room missing from the result refuses the whole command before
// anything is sent.
TTCPIPLockInfos roomLocks(const QList<int> &rooms, const QString &cardNumber)
{
    QString error;
    TTCPIPLockInfos locks = LocksOfRooms(rooms, cardNumber, &error);
    if (!error.isEmpty())
        throw Refusal{error};
    QList<int> found;
    for (const TNetworkLockInfo &e : locks)
        found << e.Room;
    for (int r : rooms)
        if (!found.contains(r))
            throw Refusal{QStringLiteral("Room %1 has no networked lock.").arg(r)};
    return locks;
}

void needNetwork()
{
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("This station has no networked locks (NetWorkLock is not 1).")};
}

// Each call gets a fresh thread, stopped after its single doIt. A doIt result of 1 becomes exit 0,
// and anything else exit 1.
int runOnThread(int message, const TTCPIPLockInfos &entries, bool json)
{
    auto control = startThread(json, false);
    const int r = control->doIt(message, entries, TOperateControl::NoTimeout, true);
    control->stop();
    return r == 1 ? 0 : 1;
}

int lockCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    // Anything other than add-user is treated as a delete.
    const bool add = a.word(1) == QLatin1String("add-user");
    only(a, {"card"});
    const QList<int> rooms = roomWords(a, 2);
    // The card is checked before logon, and logon asks for the check-in or check-out action to
    // match the subcommand.
    const QString cardNumber = cardNumberOption(a);
    openAndLogon({add ? CheckInAction : CheckOutAction});
    needNetwork();
    TTCPIPLockInfos entries = roomLocks(rooms, cardNumber);
    if (add) {
        // A lock is given only what the records say it holds: the card's
        // validity, deadbolt right and type come from its record in force
        // for the room, and a card without one is refused.
        for (TNetworkLockInfo &e : entries) {
            // Looked up again for each entry's room, and matched on the decimal card number from
            // cardNumberOption.
            const TTCPIPLockInfos valid = CardsValidForRoom(e.Room);
            const auto recorded = std::find_if(valid.cbegin(), valid.cend(),
                                               [&](const TNetworkLockInfo &v) { return v.CardNumber == cardNumber; });
            if (recorded == valid.cend())
                throw Refusal{QStringLiteral("Card %1 has no record in force that opens room %2; a lock is loaded "
                                             "only with recorded cards (\"lock reload %2\" loads all of them).")
                                  .arg(a.value(QStringLiteral("card")).trimmed().toUpper())
                                  .arg(e.Room)};
            e.UserCardType = recorded->UserCardType;
            e.BegDateTime = recorded->BegDateTime;
            e.EndDateTime = recorded->EndDateTime;
            e.DeadboltId = recorded->DeadboltId;
        }
    }
    return runOnThread(add ? LockControlMessage::AdderUser : LockControlMessage::DeleteUser, entries,
                       a.has(QStringLiteral("json")));
}

int doorCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {});
    const QString what = a.word(1);
    // Options and logon are handled before the subcommand is checked, so an unknown subcommand is
    // reported only after logon.
    openAndLogon({});
    needNetwork();
    // all-open and all-release take every TCP lock and send one message for all of them, differing
    // only in the door value.
    if (what == QLatin1String("all-open") || what == QLatin1String("all-release")) {
        if (a.words().size() != 2)
            throw UsageError{QStringLiteral("\"door %1\" takes no rooms").arg(what)};
        QString error;
        TTCPIPLockInfos entries = AllTCPLocks(QString(), &error);
        if (!error.isEmpty())
            throw Refusal{error};
        if (entries.isEmpty())
            throw Refusal{QStringLiteral("No room has a networked lock.")};
        for (TNetworkLockInfo &e : entries)
            e.DoorNumber = what == QLatin1String("all-open") ? DoorOne : DoorNormal;
        return runOnThread(LockControlMessage::LongOpenAllDoor, entries, a.has(QStringLiteral("json")));
    }
    // open sends a remote open on DoorOne. hold-open and release share LongOpenDoor and differ
    // only in the door value.
    int message = 0, doorNumber = DoorOne;
    if (what == QLatin1String("open")) {
        message = LockControlMessage::RmtOpenDoor;
    } else if (what == QLatin1String("hold-open")) {
        message = LockControlMessage::LongOpenDoor;
    } else if (what == QLatin1String("release")) {
        message = LockControlMessage::LongOpenDoor;
        doorNumber = DoorNormal;
    } else {
        throw UsageError{QStringLiteral("door takes open, hold-open, release, all-open or all-release")};
    }
    TTCPIPLockInfos entries = roomLocks(roomWords(a, 2), QString());
    for (TNetworkLockInfo &e : entries)
        e.DoorNumber = doorNumber;
    return runOnThread(message, entries, a.has(QStringLiteral("json")));
}

int powerCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString what = a.word(1);
    // --minutes is accepted only with on.
    if (what == QLatin1String("on"))
        only(a, {"minutes"});
    else
        only(a, {});
    if (what != QLatin1String("on") && what != QLatin1String("off") && what != QLatin1String("auto"))
        throw UsageError{QStringLiteral("power takes on, off or auto")};
    // A negative value is a usage error, and 0 behaves as if --minutes were absent.
    if (a.has(QStringLiteral("minutes")) && intOption(a, QStringLiteral("minutes")) < 0)
        throw UsageError{QStringLiteral("--minutes takes a number of minutes")};
    const QList<int> rooms = roomWords(a, 2);
    openAndLogon({});
    if (LockSystemInfo.NetWorkSwitch != 1)
        throw Refusal{QStringLiteral("This station has no power switches (NetWorkSwitch is not 1).")};
    QString error;
    TTCPIPLockInfos entries = SwitchesOfRooms(rooms, &error);
    if (!error.isEmpty())
        throw Refusal{error};
    // Every room must have a switch entry; otherwise the whole command is refused before anything
    // is sent.
    for (int r : rooms) {
        bool found = false;
        for (const TNetworkLockInfo &e : entries)
            found = found || e.Room == r;
        if (!found)
            throw Refusal{QStringLiteral("Room %1 has no power switch.").arg(r)};
    }
    // on sets Circuitry1 to 1, and off and auto set it to 0. Only auto sets SwitchAutoControl, and
    // Circuitry2 is cleared in every case.
    for (TNetworkLockInfo &e : entries) {
        e.SwitchAutoControl = what == QLatin1String("auto");
        e.Circuitry1 = what == QLatin1String("on") ? 1 : 0;
        e.Circuitry2 = 0;
    }
    const bool json = a.has(QStringLiteral("json"));
    // A failed send returns 1 before any switch log entry is written or any wait begins.
    if (runOnThread(LockControlMessage::SwitchOperator, entries, json) != 0)
        return 1;
    // The switch log of a hand command, as the board's power buttons keep it.
    if (what != QLatin1String("auto"))
        for (int r : rooms)
            if (!WriteSwitchLog(what == QLatin1String("on") ? HandPowerOnMode : HandPowerOffMode, r,
                                LockSystemInfo.MakeUser, QString()))
                err(QStringLiteral("The switch log of room %1 could not be written.").arg(r));
    const int minutes =
        what == QLatin1String("on") && a.has(QStringLiteral("minutes")) ? intOption(a, QStringLiteral("minutes")) : 0;
    if (minutes == 0)
        return 0;
    // The board's timed power-on: this command stays until the time is up
    // and then switches the power off; stopping it leaves the power on.
    const QDateTime end = QDateTime::currentDateTime().addSecs(60LL * minutes);
    err(QStringLiteral("The power stays on until %1; this command waits to switch it off then "
                       "(stopping it leaves the power on).")
            .arg(end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    for (qint64 left; (left = QDateTime::currentDateTime().msecsTo(end)) > 0;)
        QThread::msleep(ulong(qMin<qint64>(left, 1000)));
    // The same entries, with SwitchAutoControl still false, are sent again with the circuit off.
    // The result of this second send is the exit code.
    for (TNetworkLockInfo &e : entries)
        e.Circuitry1 = 0;
    return runOnThread(LockControlMessage::SwitchOperator, entries, json);
}

// Any status other than PendingStatus::Delete is shown as add, and the card column is
// PendingCardNumberText of the rom.
Table pendingTable(const TWaitMakeCardList &rows)
{
    Table t({QStringLiteral("id"), QStringLiteral("room"), QStringLiteral("card"), QStringLiteral("rom"),
             QStringLiteral("cardtype"), QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("operation"),
             QStringLiteral("mac")});
    for (const TWaitMakeCard &r : rows)
        t.add({r.ID, r.Room, PendingCardNumberText(r.Rom), r.Rom, r.CardType, r.StartTime, r.EndTime,
               r.CardStatus == PendingStatus::Delete ? QStringLiteral("delete") : QStringLiteral("add"), r.Mac});
    return t;
}

int pendingCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString what = a.word(1);
    const bool json = a.has(QStringLiteral("json"));
    if (what == QLatin1String("list")) {
        only(a, {});
        openAndLogon({PendingAction});
        TWaitMakeCardList rows;
        QString error;
        if (!LoadPendingCards(dm().conn(), &rows, &error))
            throw Refusal{error};
        const Table t = pendingTable(rows);
        // pending list, events and locks online print indented JSON, unlike the compact JSON of
        // the lock admin commands.
        if (json)
            out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
        else
            out(t.text());
        return 0;
    }
    if (what == QLatin1String("drop")) {
        only(a, {"card"});
        if (a.words().size() != 3)
            throw UsageError{QStringLiteral("\"pending drop\" takes one room")};
        const int room = intWord(a.word(2), QStringLiteral("ROOM"));
        QString rom;
        // Without --card, rom stays empty and is passed to MarkPendingDone as it is.
        if (a.has(QStringLiteral("card")))
            rom = cardNumberOption(a);
        openAndLogon({PendingAction});
        QString error;
        if (!MarkPendingDone(dm().conn(), room, rom, &error))
            throw Refusal{error};
        return 0;
    }
    if (what == QLatin1String("retry")) {
        only(a, {});
        openAndLogon({PendingAction});
        // Among the pending subcommands, only retry requires network mode.
        needNetwork();
        QList<int> rooms;
        if (a.words().size() > 2) {
            rooms = roomWords(a, 2);
        } else {
            TWaitMakeCardList rows;
            QString error;
            if (!LoadPendingCards(dm().conn(), &rows, &error))
                throw Refusal{error};
            // Without room words, every room with a pending row is retried once, in the order the
            // list gives.
            for (const TWaitMakeCard &r : rows)
                if (!rooms.contains(r.Room))
                    rooms << r.Room;
        }
        auto control = startThread(json, false);
        bool allDone = true;
        int sent = 0;
        for (int room : rooms) {
            // For each room, additions are sent before deletions, each kind as one doIt batch; a
            // kind with no entries is skipped.
            for (int status : {PendingStatus::Add, PendingStatus::Delete}) {
                TTCPIPLockInfos entries;
                QString error;
                if (!PendingCardLocks(dm().conn(), room, status, &entries, nullptr, &error))
                    throw Refusal{error};
                if (entries.isEmpty())
                    continue;
                sent += int(entries.size());
                // Each entry settles its own rows: a success retires them, a
                // failure stores the entry again as the pair's latest intent.
                const int r = control->doIt(status == PendingStatus::Add ? LockControlMessage::AdderUser
                                                                         : LockControlMessage::DeleteUser,
                                            entries, TOperateControl::NoTimeout, true);
                // A single batch that does not return 1 is enough to make the exit code 1.
                allDone = allDone && r == 1;
            }
        }
        control->stop();
        TWaitMakeCardList left;
        QString error;
        if (!LoadPendingCards(dm().conn(), &left, &error))
            throw Refusal{error};
        // After the thread stops, the list is reloaded. A retried room that still has rows also
        // makes the result 1, while rows of rooms that were not retried count only in the
        // still-pending number.
        for (const TWaitMakeCard &r : left)
            allDone = allDone && !rooms.contains(r.Room);
        // For example, sent 1 prints "1 entry sent" and sent 3 prints "3 entries sent".
        if (!json)
            err(QStringLiteral("%1 entr%2 sent, %3 still pending")
                    .arg(sent)
                    .arg(sent == 1 ? "y" : "ies")
                    .arg(left.size()));
        // With nothing pending and no rooms named, nothing is sent and the exit code is 0.
        return allDone ? 0 : 1;
    }
    throw UsageError{QStringLiteral("pending takes list, retry or drop")};
}

// A date ("YYYY-MM-DD", the whole day) or a date and time.
QDateTime dayOption(const Args &a, const QString &name, bool end)
{
    // A bare date covers the whole day, starting at 00:00 for --from and ending at 23:59:59 for
    // --to. Anything else is read by dateOption as a date and time.
    const QString v = a.value(name).trimmed();
    const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return end ? QDateTime(d, QTime(23, 59, 59)) : QDateTime(d, QTime(0, 0));
    return dateOption(a, name);
}

int eventsCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"from", "to", "room"});
    // An absent --from or --to is passed as a null QDateTime, and an absent --room as 0.
    const QDateTime from = a.has(QStringLiteral("from")) ? dayOption(a, QStringLiteral("from"), false) : QDateTime();
    const QDateTime to = a.has(QStringLiteral("to")) ? dayOption(a, QStringLiteral("to"), true) : QDateTime();
    const int room = a.has(QStringLiteral("room")) ? intOption(a, QStringLiteral("room")) : 0;
    openAndLogon({});
    QVector<TLockEventRow> rows;
    QString error;
    if (!LoadLockEvents(dm().conn(), from, to, room, LockEventListRows, &rows, &error))
        throw Refusal{error};
    Table t({QStringLiteral("time"), QStringLiteral("room"), QStringLiteral("card"), QStringLiteral("holder"),
             QStringLiteral("cardtype"), QStringLiteral("event"), QStringLiteral("mac")});
    for (const TLockEventRow &r : rows)
        t.add({r.BrushCardTime, r.Room, r.CardNumber, r.CardHolder, r.CardType, r.EventType, r.Mac});
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
    else
        out(t.text());
    return 0;
}

// One probe of every TCP networked lock, as the board's poller makes them.
int locksOnlineCommand(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {});
    openAndLogon({});
    needNetwork();
    QString error;
    // Takes every TCP lock, with an empty card number because only reachability is probed.
    const TTCPIPLockInfos locks = AllTCPLocks(QString(), &error);
    if (!error.isEmpty())
        throw Refusal{error};
    QVector<TProbeTarget> targets;
    for (const TNetworkLockInfo &l : locks)
        targets.append({l.Room, l.IpAdder, l.Mac, l.DeviceType});
    if (targets.isEmpty())
        throw Refusal{QStringLiteral("No room has a networked lock.")};
    TCheckControlOnLine::TSettings settings;
    settings.Probe = ReadLockProbe();
    settings.Server = TOperateSettings::fromStation();
    TCheckControlOnLine poller(targets, settings);
    QHash<int, bool> answers;
    QEventLoop loop;
    // Only the first answer per room counts. The loop ends as soon as the number of rooms that
    // answered equals the number of targets.
    QObject::connect(&poller, &TCheckControlOnLine::probed, &loop, [&](int room, bool online) {
        if (!answers.contains(room))
            answers.insert(room, online);
        if (answers.size() == targets.size())
            loop.quit();
    });
    poller.start();
    // A fallback timeout of one interval per target, plus two probe timeouts, plus one second. For
    // example, 10 targets with a 200 ms interval and a 3000 ms timeout give 2000 + 6000 + 1000 =
    // 9000 ms.
    QTimer::singleShot(settings.IntervalMs * int(targets.size()) + 2 * settings.TimeoutMs + 1000, &loop,
                       &QEventLoop::quit);
    loop.exec();
    poller.stop();
    Table t({QStringLiteral("room"), QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("online")});
    int offline = 0;
    for (const TProbeTarget &p : targets) {
        // A room with no answer by then counts as offline.
        const bool online = answers.value(p.Room, false);
        offline += online ? 0 : 1;
        t.add({p.Room, p.Mac, p.IpAddress, online ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
    else
        out(t.text());
    // Exits with 1 when any lock is offline or gave no answer.
    return offline == 0 ? 0 : 1;
}

}  // namespace

// lock is claimed only for add-user and delete-user, and locks only for online; the other lock
// subcommands are matched by the lock admin commands.
bool IsNetworkCommand(const Args &args)
{
    const QString c = args.word(0);
    return (c == QLatin1String("lock") &&
            (args.word(1) == QLatin1String("add-user") || args.word(1) == QLatin1String("delete-user"))) ||
           (c == QLatin1String("locks") && args.word(1) == QLatin1String("online")) || c == QLatin1String("events") ||
           c == QLatin1String("door") || c == QLatin1String("power") || c == QLatin1String("pending");
}

// Any first word not matched above is run as pending.
int RunNetworkCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    if (c == QLatin1String("lock"))
        return lockCommand(args, openAndLogon);
    if (c == QLatin1String("door"))
        return doorCommand(args, openAndLogon);
    if (c == QLatin1String("power"))
        return powerCommand(args, openAndLogon);
    if (c == QLatin1String("locks"))
        return locksOnlineCommand(args, openAndLogon);
    if (c == QLatin1String("events"))
        return eventsCommand(args, openAndLogon);
    return pendingCommand(args, openAndLogon);
}

QString NetworkCommandsUsage()
{
    return QStringLiteral(
        "  lock add-user ROOM... --card SERIAL\n"
        "  lock delete-user ROOM... --card SERIAL\n"
        "                                    load a recorded card into the rooms' networked locks (as its\n"
        "                                    record in force for the room says), or delete a card from them\n"
        "  door open|hold-open|release ROOM...\n"
        "  door all-open|all-release         open, hold open or give back to normal the doors\n"
        "  power on ROOM... [--minutes N] | power off ROOM... | power auto ROOM...\n"
        "                                    switch the rooms' power by hand, or back to automatic;\n"
        "                                    with --minutes the command waits N minutes and then\n"
        "                                    switches the power off (stopping it leaves the power on)\n"
        "  locks online                      probe every networked lock once (exit 1 when one is offline)\n"
        "  events [--from DATE] [--to DATE] [--room ROOM]\n"
        "                                    stored lock events, newest first (at most 500)\n"
        "  pending list                      card users still to be sent to networked locks\n"
        "  pending retry [ROOM...]           send them again (every room with pending entries)\n"
        "  pending drop ROOM [--card SERIAL] mark a room's pending entries (of one card) done\n"
        "                                    These commands print one line per device progress message\n"
        "                                    and exit 1 when no device did what was asked.\n");
}

QSet<QString> NetworkCommandFlags()
{
    return {QStringLiteral("deadbolt")};
}

// Option names these commands read with a value.
QSet<QString> NetworkCommandValued()
{
    return {QStringLiteral("card"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("minutes"),
            QStringLiteral("room")};
}

// Returns an empty pointer on a station without networked locks. Otherwise it starts a command
// thread that prints text progress to standard error and installs a card command sink over it.
// Both live as long as the returned pointer or any of its copies.
std::shared_ptr<void> StartCardCommandThread()
{
    if (LockSystemInfo.NetWorkLock != 1)
        return {};
    struct Running
    {
        std::unique_ptr<TOperateControl> control;
        std::unique_ptr<ScopedCardCommandSink> sink;
        // The sink holds the thread's raw pointer, so it is removed before the thread is stopped;
        // in this order no card command reaches a stopped thread.
        ~Running()
        {
            sink.reset();
            control->stop();
        }
    };
    auto running = std::make_shared<Running>();
    // Progress goes to standard error as text, leaving standard output to the command that uses
    // the sink.
    running->control = startThread(false, true);
    running->sink =
        std::make_unique<ScopedCardCommandSink>(std::make_shared<OperateControlCardSink>(running->control.get()));
    return running;
}
