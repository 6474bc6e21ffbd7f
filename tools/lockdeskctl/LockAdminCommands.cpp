#include "LockAdminCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/CardRecords.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "database/dm_unit.h"
#include "network/Collection.h"
#include "network/LockAdmin.h"

#include <QEventLoop>

#include <QJsonDocument>
#include <algorithm>

namespace {

const QString CollectAction = QStringLiteral("A_ReadControlData");
// The record search has no permission of its own: it is part of the collection.
const QString RecordSearchAction = QStringLiteral("A_ReadControlData");
const QString LockParameterAction = QStringLiteral("A_NetworkLockParameterset");
const QString DeviceInitAction = QStringLiteral("A_DeviceInit");

void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.word(0));
}

QDate dayOption(const Args &a, const QString &name)
{
    if (!a.has(name))
        return Clock::now().date();
    const QDate d = QDate::fromString(a.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1 takes a day as YYYY-MM-DD").arg(name)};
    return d;
}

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
    only(a, {"history", "json"});
    QList<int> rooms;
    for (int i = 1; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("\"collect\" needs at least one room")};
    openAndLogon({CollectAction});
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("The station is not set up for networked locks.")};
    QList<TCollectDevice> devices;
    QList<int> missing;
    QString error;
    if (!CollectDevicesOfRooms(dm().conn(), rooms, &devices, &missing, &error))
        throw Refusal{error};
    if (!missing.isEmpty())
        throw Refusal{QStringLiteral("Room %1 has no networked lock.").arg(missing.first())};

    const bool json = a.has(QStringLiteral("json"));
    TReadControlRecord collector(TOperateSettings::fromStation(), devices, a.has(QStringLiteral("history")));
    bool deviceFailed = false;
    QString storeError;
    QVector<TCollectedRecord> read;
    QObject::connect(&collector, &TReadControlRecord::progress, [&](int w, int l, int room) {
        if (w == TReadControlRecord::DeviceFailed)
            deviceFailed = true;
        if (w != TReadControlRecord::RecordRead)
            err(CollectionProgressText(w, l, room));
    });
    QObject::connect(&collector, &TReadControlRecord::recordCollected,
                     [&](const TCollectedRecord &r, bool) { read.append(r); });
    QObject::connect(&collector, &TReadControlRecord::storeFailed,
                     [&](const QString &e, int) { storeError = CollectionStoreFailedText(e); });
    QEventLoop loop;
    QObject::connect(&collector, &QThread::finished, &loop, &QEventLoop::quit);
    collector.start();
    loop.exec();
    printRecords(read, json);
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

void needNetworkMode()
{
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("The station is not set up for networked locks.")};
}

// The rooms' rows of the parameter list; a room without a networked lock is
// refused.
QVector<TLockParamRow> lockRows(const QList<int> &rooms)
{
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
    auto control = std::make_unique<TOperateControl>(TOperateSettings::fromStation());
    control->setProgressListener([](const TOperateProgress &p) {
        const QString text = LockAdminProgressText(p.Message, p.WParam, p.LParam, p.Room);
        if (!text.isEmpty())
            err(text);
    });
    control->start();
    return control;
}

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
    const TLockParamRow r = lockRows({room}).first();
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    auto control = startThread();
    return finish(ReloadLockUsers(r, CardsValidForRoom(room), *prompt, *control, {}, TOperateControl::NoTimeout),
                  *prompt);
}

// lock init ROOM... --option params|records|cards --yes
int lockInit(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    only(a, {"option", "yes"});
    QList<int> rooms;
    for (int i = 2; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("\"lock init\" needs at least one room")};
    const QString name = a.value(QStringLiteral("option"));
    const QStringList names = {QStringLiteral("params"), QStringLiteral("records"), QStringLiteral("cards")};
    const int option = names.indexOf(name);
    if (option < 0)
        throw UsageError{QStringLiteral("--option takes params, records or cards")};
    openAndLogon({DeviceInitAction});
    needNetworkMode();
    const QVector<TLockParamRow> rows = lockRows(rooms);
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    auto control = startThread();
    return finish(InitializeDevices(rows, option, *prompt, *control, {}, TOperateControl::NoTimeout), *prompt);
}

}  // namespace

bool IsLockAdminCommand(const Args &args)
{
    const QString w = args.word(0);
    if (w == QLatin1String("lock")) {
        const QString what = args.word(1);
        return what == QLatin1String("params") || what == QLatin1String("reload") || what == QLatin1String("init");
    }
    return w == QLatin1String("collect") || w == QLatin1String("switchlog") || w == QLatin1String("records");
}

int RunLockAdminCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    const QString w = args.word(0);
    if (w == QLatin1String("lock")) {
        const QString what = args.word(1);
        if (what == QLatin1String("params"))
            return lockParams(args, openAndLogon);
        if (what == QLatin1String("reload"))
            return lockReload(args, openAndLogon);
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
        "  lock init ROOM... --option params|records|cards --yes\n"
        "                                    clear the settings, stored records or card users of the locks\n"
        "  collect ROOM... [--history]       collect the stored records of the rooms' networked locks\n"
        "                                    (--history: every stored record, not only the new ones)\n"
        "  records [ROOM...] [--from D] [--to D]  the collected records of those days (default today)\n"
        "  switchlog [--from D] [--to D] [--room R]  the power switch log of those days\n");
}

QSet<QString> LockAdminCommandFlags()
{
    return {QStringLiteral("history"), QStringLiteral("yes")};
}

QSet<QString> LockAdminCommandValued()
{
    return {QStringLiteral("from"),       QStringLiteral("to"),        QStringLiteral("room"),
            QStringLiteral("door-delay"), QStringLiteral("save-mode"), QStringLiteral("invalid-swipes"),
            QStringLiteral("option")};
}
