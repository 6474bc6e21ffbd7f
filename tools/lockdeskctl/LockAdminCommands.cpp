/*
 * Runs the lock administration commands of the command-line tool: collecting and searching
 * records, networked lock settings, reload, clock and initialisation, common doors, IP assignment
 * and the device list upload. RunLockAdminCommand dispatches on the first one or two words. Each
 * command checks its options and words, calls openAndLogon with its action name, and then checks
 * the station's network mode before it looks up any device. Device work goes through a
 * TOperateControl thread made by startThread, which prints its progress to standard error; tables
 * and IDs go to standard output. Refusals and usage errors are thrown, and a returned 1 means some
 * device or row failed.
 */
#include "LockAdminCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/CardRecords.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/Collection.h"
#include "network/DeviceSetup.h"
#include "network/DeviceSetupMessages.h"
#include "network/LockAdmin.h"
#include "network/LockLists.h"
#include "network/RmtClient.h"

#include <QEventLoop>

#include <QJsonDocument>
#include <algorithm>

namespace {

// Action names handed to openAndLogon. Several commands share one name, so these constants decide
// which permission each command needs.
const QString CollectAction = QStringLiteral("A_ReadControlData");
// The record search has no permission of its own: it is part of the collection.
const QString RecordSearchAction = QStringLiteral("A_ReadControlData");
const QString LockParameterAction = QStringLiteral("A_NetworkLockParameterset");
const QString InstallCardAction = QStringLiteral("A_MC_Set");  // the clock button lives there
const QString DeviceInitAction = QStringLiteral("A_DeviceInit");
const QString CommonDoorAction = QStringLiteral("A_CommondoorSet");
const QString DefaultDoorsAction = QStringLiteral("A_DefaultCommonds");
const QString RoomAction = QStringLiteral("A_RoomInfo");

// Rejects any option outside names through onlyOptions, naming the command by its first word only;
// "lock params" is reported as "lock".
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.word(0));
}

// Reads a day option in the YYYY-MM-DD form. An absent option means today by Clock::now(), so
// records and switchlog with no --from or --to search the current day only. A value that is
// present but does not parse is a usage error, not a silent default.
QDate dayOption(const Args &a, const QString &name)
{
    if (!a.has(name))
        return Clock::now().date();
    const QDate d = QDate::fromString(a.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1 takes a day as YYYY-MM-DD").arg(name)};
    return d;
}

// Prints the records as one table, or under json as one compact JSON line ending in a newline.
// collect and records share it, so both give the same columns.
void printRecords(const QVector<TCollectedRecord> &rows, bool json)
{
    Table t({QStringLiteral("time"), QStringLiteral("room"), QStringLiteral("building"), QStringLiteral("floor"),
             QStringLiteral("card"), QStringLiteral("holder"), QStringLiteral("cardtype"), QStringLiteral("event")});
    for (const TCollectedRecord &r : rows)
        t.add({r.BrushCardTime, r.Room, r.Building, r.Floor, r.CardNumber, r.Holder, r.CardType, r.EventType});
    out(json ? QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
             : t.text());
}

// collect ROOM... [--history]: reads the rooms' locks, stores what is new,
// lists every record read. Exit 1 when a lock failed or storing failed.
int collect(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    // Options and room words are checked before logon, so a bad command line fails without
    // touching the station.
    only(a, {"history", "json"});
    QList<int> rooms;
    for (int i = 1; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("\"collect\" needs at least one room")};
    openAndLogon({CollectAction});
    // The network mode is checked after logon. A station that is not in networked-lock mode stops
    // here, before any device is looked up.
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("The station is not set up for networked locks.")};
    QList<TCollectDevice> devices;
    QList<int> missing;
    QString error;
    if (!CollectDevicesOfRooms(dm().conn(), rooms, &devices, &missing, &error))
        throw Refusal{error};
    // Any room without a networked lock refuses the whole command, naming the first such room,
    // before any lock is read.
    if (!missing.isEmpty())
        throw Refusal{QStringLiteral("Room %1 has no networked lock.").arg(missing.first())};

    const bool json = a.has(QStringLiteral("json"));
    // history is the collector's third argument. The usage text describes it as reading every
    // stored record instead of only new ones.
    TReadControlRecord collector(TOperateSettings::fromStation(), devices, a.has(QStringLiteral("history")));
    bool deviceFailed = false;
    QString storeError;
    QVector<TCollectedRecord> read;
    // The progress handler only records state. A DeviceFailed message sets the exit code to 1, and
    // every message except RecordRead is printed to standard error, which leaves per-record output
    // to the final table.
    QObject::connect(&collector, &TReadControlRecord::progress, [&](int w, int l, int room) {
        if (w == TReadControlRecord::DeviceFailed)
            deviceFailed = true;
        if (w != TReadControlRecord::RecordRead)
            err(CollectionProgressText(w, l, room));
    });
    // Every collected record is kept whatever its bool says, so the table lists all records read
    // and not only the new ones.
    QObject::connect(&collector, &TReadControlRecord::recordCollected,
                     [&](const TCollectedRecord &r, bool) { read.append(r); });
    // Only the last store failure's text is kept. It becomes a refusal after the table has been
    // printed.
    QObject::connect(&collector, &TReadControlRecord::storeFailed,
                     [&](const QString &e, int) { storeError = CollectionStoreFailedText(e); });
    // The collector runs as a thread. This local loop runs until the thread's finished signal
    // quits it, and the handlers above fill deviceFailed, storeError and read, all captured by
    // reference, in the meantime.
    QEventLoop loop;
    QObject::connect(&collector, &QThread::finished, &loop, &QEventLoop::quit);
    collector.start();
    loop.exec();
    // The table is printed before any refusal is thrown, so the records read still appear when
    // storing failed.
    printRecords(read, json);
    // The counts go to standard error, which keeps standard output to the table alone.
    err(QStringLiteral("%1 read, %2 new").arg(collector.readCount()).arg(collector.storedCount()));
    if (!storeError.isEmpty())
        throw Refusal{storeError};
    return deviceFailed ? 1 : 0;
}

// switchlog --from D --to D [--room R]
int switchLog(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"from", "to", "room", "json"});
    const QDate from = dayOption(a, QStringLiteral("from")), to = dayOption(a, QStringLiteral("to"));
    // An absent --room is passed to SearchSwitchLog as 0.
    const int room = a.has(QStringLiteral("room")) ? intOption(a, QStringLiteral("room")) : 0;
    openAndLogon({RecordSearchAction});
    QVector<TSwitchLogRow> rows;
    QString error;
    if (!SearchSwitchLog(dm().conn(), from, to, room, &rows, &error))
        throw Refusal{error};
    Table t({QStringLiteral("room"), QStringLiteral("time"), QStringLiteral("holder"), QStringLiteral("mode"),
             QStringLiteral("card")});
    for (const TSwitchLogRow &r : rows)
        t.add({r.Room, r.OperatorTime, r.Holder, r.OperatorMode, r.Rom});
    out(a.has(QStringLiteral("json"))
            ? QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
            : t.text());
    return 0;
}

// records --from D --to D [ROOM...]: the stored records of those days.
int records(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"from", "to", "json"});
    const QDate from = dayOption(a, QStringLiteral("from")), to = dayOption(a, QStringLiteral("to"));
    QList<int> rooms;
    // Unlike collect, rooms are optional here; an empty list is passed on to SearchBrushCardLog as
    // it is.
    for (int i = 1; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    openAndLogon({RecordSearchAction});
    QVector<TCollectedRecord> rows;
    QString error;
    if (!SearchBrushCardLog(dm().conn(), from, to, rooms, &rows, &error))
        throw Refusal{error};
    printRecords(rows, a.has(QStringLiteral("json")));
    return 0;
}

// Shared check for the commands that send to networked locks. lock params calls it only when
// something is to change, so showing settings needs only the database.
void needNetworkMode()
{
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("The station is not set up for networked locks.")};
}

// The rooms' rows of the parameter list; a room without a networked lock is
// refused.
QVector<TLockParamRow> lockRows(const QList<int> &rooms)
{
    // LoadLockParamRows is limited to the given rooms, and each room is then looked up in the
    // rows; the first one missing refuses the call. Because of this check, callers that ask for
    // one room can take first() safely.
    QVector<TLockParamRow> rows;
    QString error;
    if (!LoadLockParamRows(dm().conn(), &rows, &error, rooms))
        throw Refusal{error};
    for (int room : rooms) {
        const bool found =
            std::any_of(rows.cbegin(), rows.cend(), [room](const TLockParamRow &r) { return r.Room == room; });
        if (!found)
            throw Refusal{QStringLiteral("Room %1 has no networked lock.").arg(room)};
    }
    return rows;
}

// The device command thread of this process, its progress on standard error.
std::unique_ptr<TOperateControl> startThread()
{
    // Progress messages that DeviceSetupProgressText turns into empty text are dropped; the rest
    // go to standard error.
    auto control = std::make_unique<TOperateControl>(TOperateSettings::fromStation());
    control->setProgressListener([](const TOperateProgress &p) {
        const QString text = DeviceSetupProgressText(p.Message, p.WParam, p.LParam, p.Room);
        if (!text.isEmpty())
            err(text);
    });
    control->start();
    return control;
}

// Maps a core result to an exit code. A result of 0 throws the prompt's reason as a refusal, 1
// gives exit 0, and any other value gives exit 1. For example, a result of 2 exits with 1 and no
// message of its own.
int finish(int result, FlagPrompt &prompt)
{
    if (result == 0)
        throw Refusal{prompt.reason()};
    return result == 1 ? 0 : 1;
}

// lock params ROOM [--door-delay S --save-mode N --invalid-swipes N]: without
// options shows the stored settings; with any, stores and sends them.
int lockParams(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"door-delay", "save-mode", "invalid-swipes", "json"});
    if (a.words().size() != 3)
        throw UsageError{QStringLiteral("\"lock params\" takes one room")};
    const int room = intWord(a.word(2), QStringLiteral("ROOM"));
    openAndLogon({LockParameterAction});
    // The stored row is the base, so settings not given on the command line keep their stored
    // values when the row is sent.
    TLockParamRow r = lockRows({room}).first();
    const bool change = a.has(QStringLiteral("door-delay")) || a.has(QStringLiteral("save-mode")) ||
                        a.has(QStringLiteral("invalid-swipes"));
    if (change) {
        needNetworkMode();
        if (a.has(QStringLiteral("door-delay")))
            r.DoorDelayTime = intOption(a, QStringLiteral("door-delay"));
        if (a.has(QStringLiteral("save-mode")))
            r.DataSaveMode = intOption(a, QStringLiteral("save-mode"));
        if (a.has(QStringLiteral("invalid-swipes")))
            r.HostilityBrushCard = intOption(a, QStringLiteral("invalid-swipes"));
        // The prompt is built with false because this command has no --yes. ScopedPrompt installs
        // it only for this scope, and its reason is what finish reports on a 0 result.
        auto prompt = std::make_shared<FlagPrompt>(false);
        ScopedPrompt scoped(prompt);
        auto control = startThread();
        return finish(SetLockParams(dm().conn(), r, *prompt, *control, {}, TOperateControl::NoTimeout), *prompt);
    }
    Table t({QStringLiteral("room"), QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("door-delay"),
             QStringLiteral("save-mode"), QStringLiteral("invalid-swipes")});
    t.add({r.Room, r.IpAdder, r.Mac, r.DoorDelayTime, r.DataSaveMode, r.HostilityBrushCard});
    out(a.has(QStringLiteral("json"))
            ? QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
            : t.text());
    return 0;
}

// lock reload ROOM: the lock is loaded with every card valid for its room.
int lockReload(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {});
    if (a.words().size() != 3)
        throw UsageError{QStringLiteral("\"lock reload\" takes one room")};
    const int room = intWord(a.word(2), QStringLiteral("ROOM"));
    openAndLogon({LockParameterAction});
    needNetworkMode();
    // Unlike lock params, network mode is required before the row is even read.
    const TLockParamRow r = lockRows({room}).first();
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    auto control = startThread();
    // The card list comes from CardsValidForRoom, so the lock is loaded from the records alone.
    return finish(ReloadLockUsers(r, CardsValidForRoom(room), *prompt, *control, {}, TOperateControl::NoTimeout),
                  *prompt);
}

// lock time ROOM: sets the clock of the room's networked lock (1043).
int lockTime(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {});
    if (a.words().size() != 3)
        throw UsageError{QStringLiteral("\"lock time\" takes one room")};
    const int room = intWord(a.word(2), QStringLiteral("ROOM"));
    openAndLogon({InstallCardAction});
    needNetworkMode();
    // Called only for its check, which refuses a room without a networked lock; the rows it
    // returns are not used.
    lockRows({room});
    QString error;
    // The lock entry is built with an empty card number, because only the clock is set.
    const TTCPIPLockInfos entries = LocksOfRooms({room}, QString(), &error);
    if (!error.isEmpty())
        throw Refusal{error};
    auto control = startThread();
    // A doIt result of 1 counts as success, and the message printed comes from the language table.
    if (control->doIt(LockControlMessage::AdjustDateTime, entries, TOperateControl::NoTimeout, true) == 1) {
        err(Language().GetValue(72));
        return 0;
    }
    // On any other result, the thread's status holds a code in msgLpara, which ControlMsg turns
    // into the refusal's text.
    throw Refusal{Language().ControlMsg(int16_t(control->status().msgLpara.toInt()))};
}

// lock init ROOM... --option params|records|cards --yes
int lockInit(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"option", "yes"});
    QList<int> rooms;
    // Rooms start at the third word, after lock and init.
    for (int i = 2; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("\"lock init\" needs at least one room")};
    const QString name = a.value(QStringLiteral("option"));
    const QStringList names = {QStringLiteral("params"), QStringLiteral("records"), QStringLiteral("cards")};
    // The option's position in names is what InitializeDevices receives: params gives 0, records 1
    // and cards 2. Any other name gives -1 and a usage error.
    const int option = names.indexOf(name);
    if (option < 0)
        throw UsageError{QStringLiteral("--option takes params, records or cards")};
    openAndLogon({DeviceInitAction});
    needNetworkMode();
    const QVector<TLockParamRow> rows = lockRows(rooms);
    // Unlike the other device commands, here the prompt is built from --yes. A 0 result still
    // becomes a refusal carrying the prompt's reason.
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    auto control = startThread();
    return finish(InitializeDevices(rows, option, *prompt, *control, {}, TOperateControl::NoTimeout), *prompt);
}

// Prints compact JSON with a trailing newline under --json and the text table otherwise; the
// commondoor and IP commands print through it.
void printJsonOrText(const Table &t, const Args &a)
{
    out(a.has(QStringLiteral("json"))
            ? QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
            : t.text());
}

// Loads every common door and scans them for the ID. An unknown ID is a refusal, not a usage
// error.
TCommonDoorRecord findDoor(int id)
{
    QVector<TCommonDoorRecord> doors;
    QString error;
    if (!LoadCommonDoors(dm().conn(), &doors, &error))
        throw Refusal{error};
    for (const TCommonDoorRecord &d : std::as_const(doors))
        if (d.ID == id)
            return d;
    throw Refusal{QStringLiteral("There is no common door %1.").arg(id)};
}

// The door fields the options name; a lock type given takes the station's
// defaults first, as the window's lock-type box does.
void applyDoorOptions(const Args &a, TCommonDoorRecord &d)
{
    // The lock type is applied first, so any option handled after it overrides the defaults it
    // set; --lock-type with --door-delay keeps the delay that was given.
    if (a.has(QStringLiteral("lock-type")))
        ApplyCommonDoorLockType(d, intOption(a, QStringLiteral("lock-type")));
    if (a.has(QStringLiteral("name")))
        d.Title = a.value(QStringLiteral("name"));
    if (a.has(QStringLiteral("desc")))
        d.Describe = a.value(QStringLiteral("desc"));
    if (a.has(QStringLiteral("ip")))
        d.IpAddress = a.value(QStringLiteral("ip"));
    if (a.has(QStringLiteral("mac")))
        d.Mac = a.value(QStringLiteral("mac"));
    if (a.has(QStringLiteral("mask")))
        d.SubnetMask = a.value(QStringLiteral("mask"));
    if (a.has(QStringLiteral("gateway")))
        d.Gateway = a.value(QStringLiteral("gateway"));
    if (a.has(QStringLiteral("door-delay")))
        d.DoorDelayTime = intOption(a, QStringLiteral("door-delay"));
    if (a.has(QStringLiteral("save-mode")))
        d.DataSaveMode = intOption(a, QStringLiteral("save-mode"));
    if (a.has(QStringLiteral("invalid-swipes")))
        d.HostilityBrushCard = intOption(a, QStringLiteral("invalid-swipes"));
}

// Requires exactly three words: commondoor, the subcommand and the ID.
int doorId(const Args &a, const QString &command)
{
    if (a.words().size() != 3)
        throw UsageError{QStringLiteral("\"commondoor %1\" takes one door ID").arg(command)};
    return intWord(a.word(2), QStringLiteral("the door ID"));
}

void printIpResults(const QVector<TIpResult> &rows, const Args &a)
{
    Table t({QStringLiteral("number"), QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("result")});
    for (const TIpResult &r : rows)
        t.add({r.Number, r.IpAddress, r.Mac, IpResultText(r)});
    printJsonOrText(t, a);
}

// Requires network mode, builds a device server client from the station's address and port, starts
// a command thread, and leaves it to AssignIpAddresses to work through the target's devices.
int assignIp(const Args &a, TIpTarget target)
{
    needNetworkMode();
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    auto control = startThread();
    QVector<TIpResult> rows;
    const int r = AssignIpAddresses(dm().conn(), target, *prompt, *control, &rows, &rmt);
    // A 0 result is refused only when no rows came back. With rows, the table is printed and the
    // results of the rows decide the exit code.
    if (r == 0 && rows.isEmpty())
        throw Refusal{prompt->reason()};
    printIpResults(rows, a);
    // Exit 0 requires every row's YesOrNo to be set. An empty table from a nonzero result also
    // exits 0, because all_of holds over no rows.
    const bool all = std::all_of(rows.cbegin(), rows.cend(), [](const TIpResult &x) { return x.YesOrNo; });
    return all ? 0 : 1;
}

// commondoor list|add|change|delete|test|params|assign-ip|defaults
int commonDoor(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString what = a.word(1);
    if (what == QLatin1String("list")) {
        only(a, {});
        openAndLogon({CommonDoorAction});
        QVector<TCommonDoorRecord> doors;
        QString error;
        if (!LoadCommonDoors(dm().conn(), &doors, &error))
            throw Refusal{error};
        Table t({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("desc"), QStringLiteral("locktype"),
                 QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("door-delay"), QStringLiteral("save-mode"),
                 QStringLiteral("invalid-swipes"), QStringLiteral("flag")});
        for (const TCommonDoorRecord &d : std::as_const(doors))
            t.add({d.ID, d.Title, d.Describe, d.LockType, d.IpAddress, d.Mac, d.DoorDelayTime, d.DataSaveMode,
                   d.HostilityBrushCard, d.Flag});
        printJsonOrText(t, a);
        return 0;
    }
    if (what == QLatin1String("add") || what == QLatin1String("change")) {
        // add and change accept the same options; add takes no ID word, and change takes exactly
        // one.
        only(a, {"name", "desc", "ip", "mac", "mask", "gateway", "lock-type", "door-delay", "save-mode",
                 "invalid-swipes"});
        const bool adding = what == QLatin1String("add");
        if (adding && a.words().size() != 2)
            throw UsageError{QStringLiteral("\"commondoor add\" takes options only")};
        // A new door starts from a default record with ID 0, and no stored door is looked up.
        const int id = adding ? 0 : doorId(a, what);
        openAndLogon({CommonDoorAction});
        TCommonDoorRecord d = adding ? TCommonDoorRecord{} : findDoor(id);
        applyDoorOptions(a, d);
        auto prompt = std::make_shared<FlagPrompt>(false);
        ScopedPrompt scoped(prompt);
        if (!SaveCommonDoor(dm().conn(), d, adding, *prompt))
            throw Refusal{prompt->reason()};
        // Prints d.ID as it stands after SaveCommonDoor; this is the command's only line on
        // standard output.
        out(QStringLiteral("%1\n").arg(d.ID));
        return 0;
    }
    if (what == QLatin1String("delete")) {
        only(a, {"yes"});
        const int id = doorId(a, what);
        openAndLogon({CommonDoorAction});
        // delete answers the prompt from --yes.
        auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
        ScopedPrompt scoped(prompt);
        if (!DeleteCommonDoor(dm().conn(), id, *prompt))
            throw Refusal{prompt->reason()};
        return 0;
    }
    if (what == QLatin1String("test") || what == QLatin1String("params")) {
        const bool test = what == QLatin1String("test");
        // test accepts no options, so applyDoorOptions leaves the door unchanged for it. params
        // may change only the three lock settings, not the type or addresses.
        if (test)
            only(a, {});
        else
            only(a, {"door-delay", "save-mode", "invalid-swipes"});
        const int id = doorId(a, what);
        openAndLogon({CommonDoorAction});
        needNetworkMode();
        TCommonDoorRecord d = findDoor(id);
        applyDoorOptions(a, d);
        auto prompt = std::make_shared<FlagPrompt>(false);
        ScopedPrompt scoped(prompt);
        auto control = startThread();
        const int r = test ? TestCommonDoorLink(d, *prompt, *control, {}, TOperateControl::NoTimeout)
                           : SetCommonDoorParams(dm().conn(), d, *prompt, *control, {}, TOperateControl::NoTimeout);
        return finish(r, *prompt);
    }
    if (what == QLatin1String("assign-ip")) {
        only(a, {});
        openAndLogon({CommonDoorAction});
        return assignIp(a, TIpTarget::CommonDoors);
    }
    if (what == QLatin1String("defaults")) {
        only(a, {"doors"});
        openAndLogon({DefaultDoorsAction});
        // The four words hold doors 1..32, eight doors to a word in the low bits. Without --doors,
        // the stored set is shown unchanged.
        std::array<uint16_t, 4> mask = ReadDefaultCommonDoors();
        if (a.has(QStringLiteral("doors"))) {
            // A given --doors replaces the set instead of adding to it. A list with no numbers,
            // such as ",", clears every door.
            mask = {};
            const QStringList numbers = a.value(QStringLiteral("doors")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &n : numbers) {
                const int door = intWord(n.trimmed(), QStringLiteral("a door number"));
                if (door < 1 || door > int(mask.size()) * 8)
                    throw UsageError{QStringLiteral("--doors takes door numbers 1..32")};
                // Door n sets bit (n-1)%8 of word (n-1)/8. Door 10 gives word 1, bit 1, so mask[1]
                // |= 2; door 32 gives word 3, bit 7, which is 0x80.
                mask[size_t((door - 1) / 8)] |= uint16_t(1u << ((door - 1) % 8));
            }
            // The set is written only when --doors was given.
            if (!WriteDefaultCommonDoors(mask))
                throw Refusal{QStringLiteral("The settings file could not be written.")};
        }
        QStringList chosen;
        // Rebuilds the door numbers from the bits, in ascending order, for the doors column.
        for (int n = 1; n <= int(mask.size()) * 8; ++n)
            if (mask[size_t((n - 1) / 8)] & (1u << ((n - 1) % 8)))
                chosen << QString::number(n);
        Table t({QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"),
                 QStringLiteral("doors")});
        t.add({mask[0], mask[1], mask[2], mask[3], chosen.join(QLatin1Char(','))});
        printJsonOrText(t, a);
        return 0;
    }
    throw UsageError{QStringLiteral("commondoor takes list, add, change, delete, test, params, assign-ip or defaults")};
}

// devices upload --yes: the server's device list replaced by the station's.
int devicesUpload(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"yes"});
    // upload is the only subcommand, and it takes no further words.
    if (a.word(1) != QLatin1String("upload") || a.words().size() != 2)
        throw UsageError{QStringLiteral("devices takes upload")};
    // --yes is checked before logon, so without it nothing is opened, read or sent.
    if (!a.has(QStringLiteral("yes")))
        throw Refusal{QStringLiteral("The device server's list is replaced by this station's (answer with --yes).")};
    openAndLogon({RoomAction});
    // Networked locks or switches are each enough. The two flags then tell UploadDeviceList which
    // kinds of device to send.
    if (LockSystemInfo.NetWorkLock != 1 && LockSystemInfo.NetWorkSwitch != 1)
        throw Refusal{QStringLiteral("The station is not set up for networked locks or switches.")};
    const TOperateSettings settings = TOperateSettings::fromStation();
    RmtClient rmt(settings.ServerAddress, settings.ServerPort);
    const TUploadResult r =
        UploadDeviceList(dm().conn(), rmt, LockSystemInfo.NetWorkLock == 1, LockSystemInfo.NetWorkSwitch == 1);
    // Results are checked in this order: done, a shared message, bad rows, refused rows, then the
    // plain error text. The first one that applies is the one reported.
    if (r.Done) {
        err(QStringLiteral("%1 devices sent and saved").arg(r.Sent));
        return 0;
    }
    if (r.SharedMessage)
        throw Refusal{Language().Msg(r.SharedMessage)};
    if (!r.BadRows.isEmpty())
        throw Refusal{Language().Msg(MsgUploadBadRows) + QLatin1Char('\n') + r.BadRows.join(QLatin1Char('\n'))};
    if (!r.Refused.isEmpty())
        throw Refusal{Language().Msg(MsgUploadRefused) + QLatin1Char('\n') + r.Refused.join(QLatin1Char('\n'))};
    throw Refusal{r.Error};
}

}  // namespace

// lock add-user and lock delete-user are not taken here, and of room only assign-ip is.
bool IsLockAdminCommand(const Args &args)
{
    const QString w = args.word(0);
    if (w == QLatin1String("room"))
        return args.word(1) == QLatin1String("assign-ip");
    if (w == QLatin1String("commondoor") || w == QLatin1String("devices"))
        return true;
    if (w == QLatin1String("lock")) {
        const QString what = args.word(1);
        return what == QLatin1String("params") || what == QLatin1String("reload") || what == QLatin1String("init") ||
               what == QLatin1String("time");
    }
    return w == QLatin1String("collect") || w == QLatin1String("switchlog") || w == QLatin1String("records");
}

// Words not matched fall through: any other lock subcommand runs lockInit, and any other first
// word runs switchLog. Only words that IsLockAdminCommand accepts therefore reach the intended
// command.
int RunLockAdminCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    const QString w = args.word(0);
    if (w == QLatin1String("room")) {
        only(args, {});
        // room assign-ip uses the room action and takes no options.
        openAndLogon({RoomAction});
        return assignIp(args, TIpTarget::Rooms);
    }
    if (w == QLatin1String("commondoor"))
        return commonDoor(args, openAndLogon);
    if (w == QLatin1String("devices"))
        return devicesUpload(args, openAndLogon);
    if (w == QLatin1String("lock")) {
        const QString what = args.word(1);
        if (what == QLatin1String("params"))
            return lockParams(args, openAndLogon);
        if (what == QLatin1String("reload"))
            return lockReload(args, openAndLogon);
        if (what == QLatin1String("time"))
            return lockTime(args, openAndLogon);
        return lockInit(args, openAndLogon);
    }
    if (w == QLatin1String("collect"))
        return collect(args, openAndLogon);
    if (w == QLatin1String("records"))
        return records(args, openAndLogon);
    return switchLog(args, openAndLogon);
}

QString LockAdminCommandsUsage()
{
    return QStringLiteral(
        "  lock params ROOM [--door-delay S] [--save-mode N] [--invalid-swipes N]\n"
        "                                    show the lock's settings, or store and send new ones\n"
        "                                    (door time 1..25 s, invalid swipes 4..200)\n"
        "  lock reload ROOM                  load the lock with every card valid for its room\n"
        "  lock time ROOM                    set the clock of the room's networked lock\n"
        "  lock init ROOM... --option params|records|cards --yes\n"
        "                                    clear the settings, stored records or card users of the locks\n"
        "  collect ROOM... [--history]       collect the stored records of the rooms' networked locks\n"
        "                                    (--history: every stored record, not only the new ones)\n"
        "  records [ROOM...] [--from D] [--to D]  the collected records of those days (default today)\n"
        "  switchlog [--from D] [--to D] [--room R]  the power switch log of those days\n"
        "  commondoor list                   the common doors\n"
        "  commondoor add --name S [--desc S] [--lock-type N --ip A --mac M --mask A --gateway A\n"
        "                 --door-delay S --save-mode N --invalid-swipes N]\n"
        "  commondoor change ID [same options]\n"
        "  commondoor delete ID --yes\n"
        "  commondoor test ID                test the link to the door's lock\n"
        "  commondoor params ID [--door-delay S] [--save-mode N] [--invalid-swipes N]\n"
        "                                    store and send the door lock's settings\n"
        "  commondoor assign-ip              set the IP address of every networked common door\n"
        "  commondoor defaults [--doors N,N...]  show or set the default common doors (1..32)\n"
        "  room assign-ip                    set the IP address of every networked room lock\n"
        "  devices upload --yes              replace the device server's device list with this station's\n");
}

// Option names these commands take as bare switches, without a value.
QSet<QString> LockAdminCommandFlags()
{
    return {QStringLiteral("history"), QStringLiteral("yes")};
}

// Option names these commands read with a value.
QSet<QString> LockAdminCommandValued()
{
    return {QStringLiteral("from"),       QStringLiteral("to"),        QStringLiteral("room"),
            QStringLiteral("door-delay"), QStringLiteral("save-mode"), QStringLiteral("invalid-swipes"),
            QStringLiteral("option"),     QStringLiteral("doors")};
}
