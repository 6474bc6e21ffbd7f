/*
 * Carries lock and device commands to the device server on a thread of their own, one queued
 * command at a time, and reports their progress back on the owner's thread. doIt() builds a Job,
 * queues it to the Worker and, when asked to wait, spins a local event loop that ticks a wait
 * message until finishJob() quits it or the timeout passes. The Worker takes jobs in order, and
 * execute() wraps command() in DeviceSuspend/DeviceResume, reconnects once after an exception and
 * resumes at the entry that failed, then finish() posts each command's closing messages. Every
 * step goes through PostProgress(), which records the last message in Fstatus under m_statusMutex
 * and queues deliver() to hand it to the job's receivers and the listener. Card users a lock did
 * not take are kept in the database's pending list, and ones it took retire their pending rows.
 */
#include "network/unt_controls.h"

#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/dm_unit.h"
#include "network/RmtClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

// Results of the device server's calls that the thread tells apart.
constexpr int32_t RmtDone = 0;
constexpr int32_t RmtDoneLate = 37;       // done, the device confirmed late
constexpr int32_t RmtNoCardUser = 20;     // the lock has no such card user
constexpr int32_t RmtBadCardNumber = 21;  // not a card number a lock holds
// Reported for the entries a command could not reach because the device
// server itself failed (no connection to the device).
constexpr int32_t RmtNoConnection = 35;

// Progress steps (wParam of most messages).
constexpr int StepStart = 0;
constexpr int StepDone = 1;
constexpr int StepFailed = 2;
constexpr int StepFinished = 3;
// 9053: lParam names the control-event text shown before the ticks.
constexpr int WaitTickText = 1021;
// 9052: message-box style of an error.
constexpr int ErrorIcon = 16;
// The operator's words for a command the device server did not carry out.
constexpr int MsgDeviceCommandFailed = 429;
// The wait between the two tries of UDPLoadLinkInfo.
constexpr int LinkInfoRetryMs = 1000;
// Largest card number sent to a lock (16777215); zero, unparsable text and anything above it are
// refused with RmtBadCardNumber before any device call.
constexpr uint32_t MaxLockCardNumber = 0xFFFFFF;
// Turns of the wait loop's tick (9053 carries elapsed / 200).
constexpr int TickMs = 200;

// Accepted by remote open, clock, link test, long open and initialisation; the property,
// long-close, switch and card-user calls accept only RmtDone.
bool okOrLate(int32_t r)
{
    return r == RmtDone || r == RmtDoneLate;
}

// Thrown between entries when the thread is asked to end.
struct StopRequested
{
};

// Set by setInstance(); the destructor clears it only while it still points at that object, so a
// newer instance set meanwhile is kept.
std::atomic<TOperateControl *> g_instance{nullptr};

}  // namespace

TOperateSettings TOperateSettings::fromStation()
{
    TOperateSettings s;
    // A device server on this computer is always reached on the loopback.
    s.ServerAddress = LockSystemInfo.LocalServer == 1 ? QStringLiteral("127.0.0.1") : LockSystemInfo.ServerIp;
    // RmtPort is the designed 2008; the port key of [DeviceServer], which the
    // device server reads too, moves both when a site needs another port.
    const int port = IniFile(ProgramPaths::iniFile())
                         .readInteger(Rmt::Setting::Section, Rmt::Setting::Port,
                                      LockSystemInfo.RmtPort > 0 ? LockSystemInfo.RmtPort : DefaultRmtPort);
    // A configured port outside 1..65535 (0, or 70000) falls back to DefaultRmtPort.
    s.ServerPort = port > 0 && port <= 65535 ? quint16(port) : quint16(DefaultRmtPort);
    // The thread opens its own connection with these settings, taken from the live connection when
    // there is one, otherwise read from the client configuration.
    s.Database = dm().Connected() ? dm().Config() : ReadClientConfig();
    return s;
}

// One handed command.
struct TOperateControl::Job
{
    int message = 0;
    TTCPIPLockInfos list;
    int lParam = 0;
    // Guarded pointers, so a window closed while the command runs is skipped by deliver() instead
    // of being sent an event.
    QList<QPointer<QObject>> receivers;
    // 1 when any entry succeeded and 0 when none did, as execute() returns it; TimedOut for a job
    // stop() dropped before it started.
    int result = 0;
    // Main thread only: the command's messages have all been delivered.
    bool finished = false;
    // Set only while doIt() waits on it, so finishJob() quits a loop that still exists.
    QEventLoop *loop = nullptr;
};

// The thread itself. Everything below run() lives on it: the device server
// connection, the database connection and the command being worked on.
class TOperateControl::Worker : public QThread
{
public:
    Worker(TOperateControl *owner, TOperateSettings settings)
        : m_owner(owner)
        , m_settings(std::move(settings))
    {
        setObjectName(QStringLiteral("TOperateControl"));
    }

    // Jobs run in the order they were queued; one wake is enough since only the thread waits on
    // it.
    void enqueue(std::shared_ptr<Job> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_wake.notify_one();
    }

    // The jobs that never started are handed back (their callers are told).
    std::deque<std::shared_ptr<Job>> requestStop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A command under way sees this at its next entry through stopping() and ends with
        // StopRequested.
        m_stopping = true;
        std::deque<std::shared_ptr<Job>> dropped;
        dropped.swap(m_jobs);
        m_wake.notify_one();
        return dropped;
    }

protected:
    void run() override;

private:
    struct Run
    {
        // Kept across the reconnect in execute(), so the second try starts at the entry that threw
        // instead of repeating the ones already sent.
        int next = 0;  // first entry not worked through
        // The last device server result, reported with the StepFinished of the card-user commands.
        int32_t lastCode = 0;
        // Counted by openCommand() and by BarterLock/AddCommonDoor; only AddCommonDoor reports it,
        // in place of the last code.
        int failures = 0;
        bool anySuccess = false;
        // Each card user settled or pended, handed to the windows with CardUserListEnd.
        TWaitMakeCardList results;
    };

    bool stopping()
    {
        // Read under the mutex because requestStop() writes the flag from the owner's thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopping;
    }
    void InitCompant();
    RmtClient &rmt();
    int execute(Job &job);
    void command(Job &job, Run &run);
    void finish(Job &job, Run &run);
    void pendRest(Job &job, Run &run);
    void PostProgress(int msg, const QVariant &w, const QVariant &l, int room = 0, const QString &mac = {});

    void addUser(const TNetworkLockInfo &e, Run &run);
    void deleteUser(const TNetworkLockInfo &e, Run &run);
    bool lockCardNumber(const TNetworkLockInfo &e, const TWaitMakeCard &item, int progress, Run &run, uint *card);
    void settleCardUser(TWaitMakeCard item, const TNetworkLockInfo &e, int progress, bool done, int32_t code, Run &run);
    void openCommand(int msg, const TNetworkLockInfo &e, Run &run, bool closeDoor);
    void storePending(const TWaitMakeCard &item);
    void retirePending(const TWaitMakeCard &item);
    TWaitMakeCard itemOf(const TNetworkLockInfo &e, int cardStatus);
    void setLongOpen(int room, int value);

    TOperateControl *m_owner;
    TOperateSettings m_settings;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stopping = false;

    std::unique_ptr<RmtClient> Fsocktcon;
    QString m_dbName;
    QSqlDatabase m_db;
    // The job under way, from which PostProgress() takes the command and receivers; null between
    // jobs.
    Job *m_job = nullptr;
};

void TOperateControl::Worker::run()
{
    // A connection name of its own, since a Qt database connection is used only on the thread that
    // opened it.
    m_dbName = DbConnection::uniqueName(QStringLiteral("operatecontrol"));
    InitCompant();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping wins over queued jobs; requestStop() has already taken them out to report
            // them itself.
            if (m_stopping)
                break;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        m_job = job.get();
        job->result = execute(*job);
        m_job = nullptr;
        TOperateControl *owner = m_owner;
        // The shared pointer copied into the call keeps the job alive until finishJob() runs on
        // the owner's thread, even after a timed-out doIt() has returned.
        QMetaObject::invokeMethod(
            owner, [owner, job] { owner->finishJob(job); }, Qt::QueuedConnection);
    }
    Fsocktcon.reset();
    // The handle is dropped before its connection is removed, so no copy of it is left open on
    // removal.
    m_db = QSqlDatabase();
    DbConnection::remove(m_dbName);
}

void TOperateControl::Worker::InitCompant()
{
    try {
        Fsocktcon.reset();
    } catch (const std::exception &e) {
        DebugLog().SaveError(QStringLiteral("(TOperateControl.InitCompant Fsocktcon.Free error):") +
                             QString::fromUtf8(e.what()));
    }
    // The connection is opened by its first call, so a device server that is
    // down now is reached again by the next command.
    if (m_settings.Token.isEmpty())
        Fsocktcon =
            std::make_unique<RmtClient>(m_settings.ServerAddress, m_settings.ServerPort, m_settings.CallTimeoutMs);
    else
        Fsocktcon = std::make_unique<RmtClient>(m_settings.ServerAddress, m_settings.ServerPort, m_settings.Token,
                                                m_settings.CallTimeoutMs);
}

RmtClient &TOperateControl::Worker::rmt()
{
    // Rebuilds the client when none is held, so each call site can use it directly.
    if (!Fsocktcon)
        InitCompant();
    return *Fsocktcon;
}

void TOperateControl::Worker::PostProgress(int msg, const QVariant &w, const QVariant &l, int room, const QString &mac)
{
    TOperateProgress p;
    p.Message = msg;
    p.WParam = w;
    p.LParam = l;
    p.Room = room;
    p.Mac = mac;
    p.Command = m_job ? m_job->message : 0;
    {
        // Recorded for status(), which other threads read under the same mutex.
        QMutexLocker lock(&m_owner->m_statusMutex);
        m_owner->Fstatus.msg = msg;
        m_owner->Fstatus.msgWpara = w;
        m_owner->Fstatus.msgLpara = l;
    }
    TOperateControl *owner = m_owner;
    // Copied now, while m_job still names the command the message belongs to.
    const QList<QPointer<QObject>> receivers = m_job ? m_job->receivers : QList<QPointer<QObject>>();
    QMetaObject::invokeMethod(
        owner, [owner, p, receivers] { owner->deliver(p, receivers); }, Qt::QueuedConnection);
}

namespace {
bool suspends(int message)
{
    // The device server is suspended around every command except these three.
    return message != LockControlMessage::TestLink && message != LockControlMessage::LongCloseAllDoor &&
           message != LockControlMessage::AddCommonDoor;
}
bool cardUserCommand(int message)
{
    return message == LockControlMessage::AdderUser || message == LockControlMessage::DeleteUser;
}
}  // namespace

int TOperateControl::Worker::execute(Job &job)
{
    // The database is opened by the first command (and again by the next
    // one when it could not be), so a thread started before the database
    // exists never makes an empty file of it.
    if (!m_db.isOpen()) {
        QString error;
        if (!DbConnection::openConfigured(m_dbName, m_settings.Database, &error))
            DebugLog().SaveError(QStringLiteral("(TOperateControl) database: ") + error);
        // Fetched even when opening failed; the database steps check isOpen() and skip their work
        // then.
        m_db = QSqlDatabase::database(m_dbName, false);
    }
    const QString begin = QStringLiteral("OperateControl.Execute: msg=%1").arg(job.message);
    DebugLog().SaveLog(begin + QStringLiteral(" (begin)"));
    Run run;
    // At most two tries: an exception on the first rebuilds the client and reruns command() from
    // run.next; a second exception, or one while stopping, ends the command.
    for (int attempt = 0;; ++attempt) {
        const bool suspend = suspends(job.message);
        try {
            if (suspend)
                rmt().DeviceSuspend();
            command(job, run);
            if (suspend)
                rmt().DeviceResume();
            break;
        } catch (const StopRequested &) {
            // A stop leaves the remaining entries to pendRest(), which keeps the card users among
            // them as pending.
            DebugLog().SaveError(QStringLiteral("OperateControl.Execute: msg=%1 stopped at entry %2 of %3")
                                     .arg(job.message)
                                     .arg(run.next + 1)
                                     .arg(job.list.size()));
            pendRest(job, run);
            break;
        } catch (const std::exception &e) {
            const QString why = QStringLiteral("(TOperateControl.Execute) Error:") + QString::fromUtf8(e.what());
            DebugLog().SaveError(why);
            if (suspend) {
                try {
                    rmt().DeviceResume();
                } catch (const std::exception &) {
                    // The connection is gone; the server ends the batch with it.
                }
            }
            // A reconnect is tried only once per command and not when a stop has been asked.
            if (attempt == 0 && !stopping()) {
                InitCompant();
                continue;
            }
            // The operator reads the cause in the language chosen; the log keeps where it happened.
            PostProgress(WindowMessage::ShowMessage,
                         Language().GetValue(MsgDeviceCommandFailed) + QLatin1Char('\n') + QString::fromUtf8(e.what()),
                         ErrorIcon);
            pendRest(job, run);
            break;
        }
    }
    finish(job, run);
    DebugLog().SaveLog(begin + QStringLiteral(" (end)"));
    // One success is enough: three entries with one done returns 1.
    return run.anySuccess ? 1 : 0;
}

// Entries a failed command did not work through: card users go to the
// pending list (each reported as failed), the rest is only skipped.
void TOperateControl::Worker::pendRest(Job &job, Run &run)
{
    // Only card-user commands keep what they missed; the others just mark the list as worked
    // through, so finish() still closes them.
    if (!cardUserCommand(job.message)) {
        run.next = int(job.list.size());
        return;
    }
    const bool add = job.message == LockControlMessage::AdderUser;
    const int msg = add ? WindowMessage::CardUserAdd : WindowMessage::CardUserDelete;
    for (; run.next < job.list.size(); ++run.next) {
        const TNetworkLockInfo &e = job.list.at(run.next);
        // Entries without a MAC are passed over silently here, as no lock could ever take them.
        if (e.Mac.isEmpty())
            continue;
        TWaitMakeCard item = itemOf(e, add ? PendingStatus::Add : PendingStatus::Delete);
        item.IssusStaus = 0;
        run.results.append(item);
        storePending(item);
        // Entries failing at index 2 of 5 pend entries 2, 3 and 4, each reported failed with this
        // code.
        run.lastCode = RmtNoConnection;
        PostProgress(msg, StepFailed, RmtNoConnection, item.Room, e.Mac);
    }
}

// What each command posts after its list, also when it ended on an error
// (the windows leave their busy state on these).
void TOperateControl::Worker::finish(Job &job, Run &run)
{
    switch (job.message) {
    case LockControlMessage::AdderUser:
        PostProgress(WindowMessage::CardUserAdd, StepFinished, run.lastCode);
        // The full list of card users with their outcome in IssusStaus, for the window that shows
        // them.
        PostProgress(WindowMessage::CardUserListEnd, QVariant::fromValue(run.results), 0);
        break;
    case LockControlMessage::DeleteUser:
        PostProgress(WindowMessage::CardUserDelete, StepFinished, run.lastCode);
        PostProgress(WindowMessage::CardUserListEnd, QVariant::fromValue(run.results), 0);
        break;
    case LockControlMessage::RmtOpenDoor:
        PostProgress(WindowMessage::RemoteOpen, StepFinished, 0);
        break;
    case LockControlMessage::LongOpenDoor:
    case LockControlMessage::LongOpenAllDoor:
    case LockControlMessage::LongCloseAllDoor:
        PostProgress(WindowMessage::HoldOpenOrClosed, StepFinished, 0);
        break;
    case LockControlMessage::SetControlAllIp:
        PostProgress(WindowMessage::CardUserListEnd, 0, 0);
        break;
    case LockControlMessage::AddCommonDoor:
        // AddCommonDoor closes with its count of failed entries rather than the last result.
        PostProgress(WindowMessage::CardUserAdd, StepFinished, run.failures);
        break;
    case LockControlMessage::Initializedevice:
        PostProgress(WindowMessage::DeviceInitialisation, StepFinished, 0);
        break;
    case LockControlMessage::SwitchOperator:
        PostProgress(WindowMessage::SwitchCommand, StepFinished, 0);
        break;
    default:
        break;
    }
}

TWaitMakeCard TOperateControl::Worker::itemOf(const TNetworkLockInfo &e, int cardStatus)
{
    TWaitMakeCard item;
    // The room comes from the lock's MAC when the database knows it (a positive room), otherwise
    // from the entry: room 0 with a MAC of room 305 becomes 305.
    const int byMac = m_db.isOpen() ? LockRoomByMAC(m_db, e.Mac) : 0;
    item.Room = byMac > 0 ? byMac : e.Room;
    item.Rom = e.CardNumber;
    item.CardType = e.UserCardType;
    item.StartTime = e.BegDateTime;
    item.EndTime = e.EndDateTime;
    item.Deadbolt = e.DeadboltId == 1;
    item.CardStatus = cardStatus;
    item.IpAddress = e.IpAdder;
    item.Mac = e.Mac;
    return item;
}

void TOperateControl::Worker::storePending(const TWaitMakeCard &item)
{
    // The error shown when there is no open database to write to.
    QString error = QStringLiteral("no database connection");
    if (m_db.isOpen() && AddPendingCard(m_db, item, &error))
        return;
    // The localized text names the room and the card number; the database's own error is added
    // after it.
    const QString text = TxLanguage::FormatMessage(
        TxLanguage::FormatMessage(Language().GetValue(MsgPendingCardNotStored), QString::number(item.Room)),
        PendingCardNumberText(item.Rom));
    DebugLog().SaveError(text + QStringLiteral(" (") + error + QLatin1Char(')'));
    PostProgress(WindowMessage::ShowMessage, text + QLatin1Char('\n') + error, ErrorIcon, item.Room, item.Mac);
}

void TOperateControl::Worker::retirePending(const TWaitMakeCard &item)
{
    QString error;
    // Without a database nothing is retired and nothing is logged.
    if (m_db.isOpen() && !RetirePendingCards(m_db, item.Room, item.Rom, &error))
        DebugLog().SaveError(QStringLiteral("Pending cards of room %1: %2").arg(item.Room).arg(error));
}

void TOperateControl::Worker::setLongOpen(int room, int value)
{
    if (!m_db.isOpen())
        return;
    QSqlQuery q(m_db);
    // Only rooms whose locktype is 1 are changed.
    if (!ExecBound(q, QStringLiteral("update roominfo set Longopendoor = ? where locktype = 1 and room = ?"),
                   {value, room}))
        DebugLog().SaveError(QStringLiteral("Longopendoor of room %1: %2").arg(room).arg(q.lastError().text()));
}

void TOperateControl::Worker::addUser(const TNetworkLockInfo &e, Run &run)
{
    TWaitMakeCard item = itemOf(e, PendingStatus::Add);
    PostProgress(WindowMessage::CardUserAdd, StepStart, 1, item.Room, e.Mac);
    uint card = 0;
    if (!lockCardNumber(e, item, WindowMessage::CardUserAdd, run, &card))
        return;
    int32_t code = -1;
    // Two tries with RetryDelayMs between them; only RmtDone counts, not a late confirmation.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t cardType = e.CardType, door = e.DoorNumber, deadbolt = e.DeadboltId;
        QDateTime begin = e.BegDateTime, end = e.EndDateTime;
        code = rmt().UDPAddCardUser(e.Mac, int32_t(card), cardType, door, 0, 0, begin, end, 0, deadbolt);
        if (code == RmtDone)
            break;
        if (attempt == 0)
            QThread::msleep(ulong(m_settings.RetryDelayMs));
    }
    settleCardUser(item, e, WindowMessage::CardUserAdd, code == RmtDone, code, run);
}

void TOperateControl::Worker::deleteUser(const TNetworkLockInfo &e, Run &run)
{
    TWaitMakeCard item = itemOf(e, PendingStatus::Delete);
    // Two start posts, with lParam 0 and then 1, before the delete goes out.
    PostProgress(WindowMessage::CardUserDelete, StepStart, 0, item.Room, e.Mac);
    PostProgress(WindowMessage::CardUserDelete, StepStart, 1, item.Room, e.Mac);
    uint card = 0;
    // A number no lock holds ends the entry here without a device call or a pending row.
    if (!lockCardNumber(e, item, WindowMessage::CardUserDelete, run, &card))
        return;
    // Sent once, without the retry an add gets.
    const int32_t code = rmt().UDPDeleteCardUser(e.Mac, int32_t(card));
    // A lock without the card user is where a delete wants it.
    settleCardUser(item, e, WindowMessage::CardUserDelete, code == RmtDone || code == RmtNoCardUser, code, run);
}

// The card number a lock holds for the entry; false (reported, not kept for
// a retry: nothing a lock could ever take) when there is none.
bool TOperateControl::Worker::lockCardNumber(const TNetworkLockInfo &e, const TWaitMakeCard &item, int progress,
                                             Run &run, uint *card)
{
    bool numberOk = false;
    *card = e.CardNumber.toUInt(&numberOk);
    // "abc", "0" and "16777216" all fail this test.
    if (numberOk && *card != 0 && *card <= MaxLockCardNumber)
        return true;
    DebugLog().SaveError(
        QStringLiteral("Room %1: card number \"%2\" is not one a lock holds").arg(item.Room).arg(e.CardNumber));
    run.lastCode = RmtBadCardNumber;
    PostProgress(progress, StepFailed, RmtBadCardNumber, item.Room, e.Mac);
    return false;
}

// Records the outcome of one card user: done retires its pending rows, a
// failure keeps it pending.
void TOperateControl::Worker::settleCardUser(TWaitMakeCard item, const TNetworkLockInfo &e, int progress, bool done,
                                             int32_t code, Run &run)
{
    run.lastCode = code;
    item.IssusStaus = done ? 1 : 0;
    run.results.append(item);
    if (done) {
        // A card user the lock took needs none of its earlier pending rows for that room and card.
        retirePending(item);
        run.anySuccess = true;
        PostProgress(progress, StepDone, 0, item.Room, e.Mac);
    } else {
        // A card user the lock did not take waits in the pending list and is reported with the
        // device's code.
        storePending(item);
        PostProgress(progress, StepFailed, code, item.Room, e.Mac);
    }
}

// The commands that open one device at a time (OpenCon, the operation, CloseCon).
void TOperateControl::Worker::openCommand(int msg, const TNetworkLockInfo &e, Run &run, bool)
{
    const int room = e.Room;
    const QString &mac = e.Mac;
    int32_t type = e.DeviceType;
    QString ip = e.IpAdder;
    int progress = 0;
    switch (msg) {
    case LockControlMessage::RmtOpenDoor:
        progress = WindowMessage::RemoteOpen;
        break;
    case LockControlMessage::AdjustDateTime:
        progress = WindowMessage::ClockSetting;
        break;
    case LockControlMessage::TestLink:
        progress = WindowMessage::LinkTest;
        break;
    case LockControlMessage::SetControlProp:
        progress = WindowMessage::ControllerSettings;
        // The device is opened at the address it is being given.
        ip = e.NewIpAdr;
        break;
    case LockControlMessage::LongOpenDoor:
    case LockControlMessage::LongOpenAllDoor:
    case LockControlMessage::LongCloseAllDoor:
        progress = WindowMessage::HoldOpenOrClosed;
        break;
    case LockControlMessage::Initializedevice:
        progress = WindowMessage::DeviceInitialisation;
        break;
    case LockControlMessage::SwitchOperator:
        progress = WindowMessage::SwitchCommand;
        // A switch is reached by its MAC alone, with its own device type and no address.
        type = NetworkSwitchDeviceType;
        ip.clear();
        break;
    default:
        // A command without a progress message here is not sent at all.
        return;
    }
    const bool init = msg == LockControlMessage::Initializedevice;
    // Initialisation reports a failure with the MAC as wParam instead of StepFailed.
    auto fail = [&](int32_t code) {
        run.lastCode = code;
        ++run.failures;
        if (init)
            PostProgress(progress, mac, code, room, mac);
        else
            PostProgress(progress, StepFailed, code, room, mac);
    };
    auto done = [&](const QVariant &w, const QVariant &l) {
        run.anySuccess = true;
        run.lastCode = RmtDone;
        PostProgress(progress, w, l, room, mac);
    };

    if (init)
        PostProgress(progress, StepStart, mac, room, mac);
    else
        PostProgress(progress, StepStart, 0, room, mac);
    // Each operation needs the connection to its device first; a failed open reports its code and
    // skips the operation and CloseCon.
    const int32_t opened = rmt().OpenCon(type, mac, ip);
    if (opened != RmtDone) {
        fail(opened);
        return;
    }
    const bool holdDoor = msg == LockControlMessage::LongOpenDoor || msg == LockControlMessage::LongOpenAllDoor ||
                          msg == LockControlMessage::LongCloseAllDoor;
    // Second start post: the MAC for initialisation, 1 or 2 for hold by whether a door number is
    // set (door 0 gives 2), 1 for the rest, and none for a link test.
    if (init)
        PostProgress(progress, 1, mac, room, mac);
    else if (holdDoor)
        PostProgress(progress, StepStart, e.DoorNumber != 0 ? 1 : 2, room, mac);
    else if (msg != LockControlMessage::TestLink)
        PostProgress(progress, StepStart, 1, room, mac);

    switch (msg) {
    case LockControlMessage::RmtOpenDoor: {
        int32_t door = e.DoorNumber;
        const int32_t r = rmt().RmtOpenDoor(door);
        okOrLate(r) ? done(StepDone, 0) : fail(r);
        break;
    }
    case LockControlMessage::AdjustDateTime: {
        const int32_t r = rmt().LoadControlsTime();
        okOrLate(r) ? done(StepDone, 0) : fail(r);
        break;
    }
    case LockControlMessage::TestLink: {
        const int32_t r = rmt().TestLink();
        okOrLate(r) ? done(StepDone, 0) : fail(r);
        break;
    }
    case LockControlMessage::SetControlProp: {
        int32_t delay = e.DoorDelayTime, mode = e.datasavemode, count = e.hostilitybrushcard;
        // The three settings are sent in order and stop at the first result other than RmtDone:
        // when DataSaveMode fails, HostilityBrushCard is not sent and its code is reported.
        int32_t r = rmt().OpenDoorDelayTime(1, delay);
        if (r == RmtDone)
            r = rmt().DataSaveMode(mode);
        if (r == RmtDone)
            r = rmt().HostilityBrushCard(count);
        r == RmtDone ? done(StepDone, 0) : fail(r);
        break;
    }
    case LockControlMessage::LongOpenDoor:
    case LockControlMessage::LongOpenAllDoor: {
        int32_t door = e.DoorNumber;
        const int32_t r = rmt().ExigLongOpenDoor(door);
        if (okOrLate(r)) {
            // Door 0 gives the door back to normal: the room is no longer held open.
            setLongOpen(room, e.DoorNumber != 0 ? 1 : 0);
            done(StepDone, e.DoorNumber != 0 ? 1 : 0);
        } else {
            fail(r);
        }
        break;
    }
    case LockControlMessage::LongCloseAllDoor: {
        int32_t door = e.DoorNumber;
        const int32_t r = rmt().ExigLongCloseDoor(QString(), door);
        r == RmtDone ? done(StepDone, e.DoorNumber != 0 ? 1 : 0) : fail(r);
        break;
    }
    case LockControlMessage::Initializedevice: {
        int32_t option = e.InitializeOption;
        const int32_t r = rmt().InitializeControl(option);
        // Initialisation reports success with wParam 2 and the MAC as lParam.
        okOrLate(r) ? done(2, mac) : fail(r);
        break;
    }
    case LockControlMessage::SwitchOperator: {
        int32_t r;
        if (e.SwitchAutoControl) {
            r = rmt().AutoContol(1);
        } else {
            int32_t c1 = e.Circuitry1, c2 = e.Circuitry2;
            r = rmt().RmtOperatorPower(c1, c2);
        }
        r == RmtDone ? done(StepDone, 0) : fail(r);
        break;
    }
    default:
        break;
    }
    // Closed after every operation that got past OpenCon, whether it worked or not.
    rmt().CloseCon();
}

void TOperateControl::Worker::command(Job &job, Run &run)
{
    const int msg = job.message;
    if (msg == LockControlMessage::SetControlAllIp && run.next == 0)
        PostProgress(WindowMessage::IpSetting, 0, 0);
    for (; run.next < job.list.size(); ++run.next) {
        // Checked before each entry, so a stop ends the command between devices, never in the
        // middle of one.
        if (stopping())
            throw StopRequested{};
        const TNetworkLockInfo &e = job.list.at(run.next);
        switch (msg) {
        case LockControlMessage::AdderUser:
            // An entry without a MAC reaches no lock; the others still go out.
            if (e.Mac.isEmpty())
                DebugLog().SaveError(QStringLiteral("Room %1 has no lock MAC; its card user was not sent").arg(e.Room));
            else
                addUser(e, run);
            break;
        case LockControlMessage::DeleteUser:
            if (e.Mac.isEmpty())
                DebugLog().SaveError(QStringLiteral("Room %1 has no lock MAC; its card user was not sent").arg(e.Room));
            else
                deleteUser(e, run);
            break;
        case LockControlMessage::BarterLock:
        // One try with no pending row: a failure is counted and reported with its code, and a bad
        // card number with RmtBadCardNumber without any call.
        case LockControlMessage::AddCommonDoor: {
            PostProgress(WindowMessage::CardUserAdd, StepStart, 1, e.Room, e.Mac);
            bool numberOk = false;
            const uint card = e.CardNumber.toUInt(&numberOk);
            int32_t r = RmtBadCardNumber;
            if (numberOk && card > 0 && card <= MaxLockCardNumber) {
                int32_t cardType = e.CardType, door = e.DoorNumber, deadbolt = e.DeadboltId;
                QDateTime begin = e.BegDateTime, end = e.EndDateTime;
                r = rmt().UDPAddCardUser(e.Mac, int32_t(card), cardType, door, 0, 0, begin, end, 0, deadbolt);
            }
            run.lastCode = r;
            if (r == RmtDone) {
                run.anySuccess = true;
                PostProgress(WindowMessage::CardUserAdd, StepDone, 0, e.Room, e.Mac);
            } else {
                ++run.failures;
                PostProgress(WindowMessage::CardUserAdd, StepFailed, r, e.Room, e.Mac);
            }
            break;
        }
        case LockControlMessage::SetControlAllIp: {
            // Two tries, LinkInfoRetryMs apart; the progress carries the result code as wParam and
            // the MAC as lParam.
            int32_t r = rmt().UDPLoadLinkInfo(e.Mac, QString(), e.IpAdder, e.SubnetMask, QString());
            if (r != RmtDone) {
                QThread::msleep(LinkInfoRetryMs);
                r = rmt().UDPLoadLinkInfo(e.Mac, QString(), e.IpAdder, e.SubnetMask, QString());
            }
            run.lastCode = r;
            run.anySuccess = run.anySuccess || r == RmtDone;
            PostProgress(WindowMessage::IpSetting, r, e.Mac, e.Room, e.Mac);
            break;
        }
        default:
            openCommand(msg, e, run, false);
            break;
        }
    }
}

TOperateControl::TOperateControl(TOperateSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    // Registered so the card-user list can travel in a QVariant of a progress message.
    qRegisterMetaType<TWaitMakeCardList>();
}

TOperateControl::~TOperateControl()
{
    // Stops the thread first, so no queued call to this object is left to run.
    stop();
    TOperateControl *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

void TOperateControl::start()
{
    // A second start while the thread runs is ignored; a thread that has ended is replaced.
    if (m_worker && m_worker->isRunning())
        return;
    m_worker = std::make_unique<Worker>(this, m_settings);
    m_worker->start();
}

void TOperateControl::stop()
{
    if (!m_worker)
        return;
    // The command under way still finishes its current entry, pends the rest and posts its closing
    // messages before the thread ends.
    const auto dropped = m_worker->requestStop();
    if (!dropped.empty())
        DebugLog().SaveError(
            QStringLiteral("TOperateControl stopped with %1 command(s) not started").arg(dropped.size()));
    m_worker->wait();
    m_worker.reset();
    // Callers still waiting for a dropped command end their wait now.
    for (const auto &job : dropped) {
        // Completed here on the owner's thread, as the worker that would have done it is gone.
        job->result = TimedOut;
        finishJob(job);
    }
}

bool TOperateControl::running() const
{
    return m_worker && m_worker->isRunning();
}

int TOperateControl::doIt(int message, const TTCPIPLockInfos &list, int timeoutMs, bool wait,
                          const QList<QObject *> &receivers, int lParam)
{
    if (!running()) {
        DebugLog().SaveError(
            QStringLiteral("TOperateControl.doIt msg=%1: the command thread is not running").arg(message));
        // Nothing is queued when the thread is down; a waiting caller gets the same result as a
        // timeout.
        return TimedOut;
    }
    // An empty list keeps the receivers of the previous command; a non-empty one replaces them,
    // without its null entries.
    if (!receivers.isEmpty()) {
        FparentHandleList.clear();
        for (QObject *r : receivers)
            if (r)
                FparentHandleList.append(r);
    }
    auto job = std::make_shared<Job>();
    job->message = message;
    job->list = list;
    job->lParam = lParam;
    job->receivers = FparentHandleList;
    // Counts jobs queued and not yet finished; finishJob() takes each one off once.
    ++m_queued;
    m_worker->enqueue(job);
    if (!wait)
        return 1;

    // Counts nested waits, so Fstatus.idle turns true again only when the last one ends.
    ++m_waiting;
    {
        QMutexLocker lock(&m_statusMutex);
        Fstatus.idle = false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    job->loop = &loop;
    QTimer tick;
    tick.setInterval(TickMs);
    // The count stops with the work, also while a window opened by the
    // command's results keeps this loop from returning.
    connect(&tick, &QTimer::timeout, &loop, [&elapsed, &tick, job] {
        if (job->finished) {
            tick.stop();
            return;
        }
        // The elapsed time in ticks: after 1000 ms the text is "5".
        PostMainWindowMessage(WindowMessage::WaitTick, QString::number(elapsed.elapsed() / TickMs), WaitTickText);
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative timeout waits without a limit.
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    tick.start();
    // The loop is entered only for a job still open, since a quit() called before exec() would not
    // end it.
    if (!job->finished)
        loop.exec();
    // Cleared before the loop goes out of scope, so a job finishing after a timeout does not quit
    // a destroyed loop.
    job->loop = nullptr;
    if (--m_waiting == 0) {
        QMutexLocker lock(&m_statusMutex);
        Fstatus.idle = true;
    }
    if (!job->finished) {
        DebugLog().SaveError(QStringLiteral("TOperateControl.doIt timeout (after)"));
        // The job stays queued or running; its later finishJob() still marks it and lowers the
        // count.
        return TimedOut;
    }
    return job->result;
}

void TOperateControl::finishJob(const std::shared_ptr<Job> &job)
{
    // Guarded so a job is counted off and its state recorded only once.
    if (job->finished)
        return;
    job->finished = true;
    --m_queued;
    {
        QMutexLocker lock(&m_statusMutex);
        Fstatus.state = job->result;
    }
    if (job->loop)
        job->loop->quit();
}

void TOperateControl::deliver(const TOperateProgress &p, const QList<QPointer<QObject>> &receivers)
{
    for (const QPointer<QObject> &r : receivers) {
        if (!r)
            continue;
        TDeviceProgressEvent e(p.Message, p.WParam, p.LParam, p.Room, p.Mac, p.Command);
        // Sent at once to each receiver still alive, on the owner's thread.
        QCoreApplication::sendEvent(r, &e);
    }
    if (m_listener)
        m_listener(p);
}

TRocStatus TOperateControl::status() const
{
    QMutexLocker lock(&m_statusMutex);
    return Fstatus;
}

int TOperateControl::queued() const
{
    return m_queued.load();
}

void TOperateControl::setProgressListener(std::function<void(const TOperateProgress &)> listener)
{
    m_listener = std::move(listener);
}

TOperateControl *TOperateControl::instance()
{
    return g_instance.load();
}

void TOperateControl::setInstance(TOperateControl *control)
{
    g_instance.store(control);
}

int OperateControlCardSink::send(const THandedCardCommand &command)
{
    // Nothing is handed when there is no control or its thread is down; 0 tells the caller so.
    if (!m_control || !m_control->running())
        return 0;
    QList<QObject *> receivers;
    if (QObject *main = MainWindowReceiver())
        receivers << main;
    // The command's own receiver is added only when it is not the main window, so that window is
    // not sent each message twice.
    if (command.Receiver && command.Receiver.data() != MainWindowReceiver())
        receivers << command.Receiver.data();
    // Taken whatever the devices answer: an entry that fails waits in the
    // pending card list, and the progress tells the operator.
    m_control->doIt(command.Command, command.Entries, TOperateControl::DoItTimeoutMs, true, receivers);
    return 1;
}
