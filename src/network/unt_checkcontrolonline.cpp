/*
 * Checks whether networked locks are online by probing a list of targets in turn, either by ICMP
 * ping or by opening a connection through the device server and testing its link. One scheduler
 * thread walks the targets round robin at a fixed interval and hands each probe to a thread pool,
 * so a slow probe does not delay the next. Results return as probed signals queued to the object's
 * thread, and cycleStarted marks each pass from the first target. suspend, resume and stop share
 * one mutex and condition variable with the scheduler.
 */
#include "network/unt_checkcontrolonline.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "network/RmtClient.h"
#include "network/unt_ping.h"

#include <QElapsedTimer>

#include <chrono>
#include <map>

namespace {

// OpenCon must return RmtDone; TestLink counts as online with either value.
constexpr int32_t RmtDone = 0;
constexpr int32_t RmtDoneLate = 37;

// One device-server connection per pool thread, kept for its next probes.
RmtClient &serverClient(const TOperateSettings &s)
{
    // Keyed by address and port, so each pool thread opens one client per server and reuses it
    // until the thread ends.
    thread_local std::map<QString, std::unique_ptr<RmtClient>> clients;
    const QString key = QStringLiteral("%1:%2").arg(s.ServerAddress).arg(s.ServerPort);
    auto &c = clients[key];
    if (!c) {
        // An empty token selects the constructor without a token.
        if (s.Token.isEmpty())
            c = std::make_unique<RmtClient>(s.ServerAddress, s.ServerPort, s.CallTimeoutMs);
        else
            c = std::make_unique<RmtClient>(s.ServerAddress, s.ServerPort, s.Token, s.CallTimeoutMs);
    }
    return *c;
}

}  // namespace

TLockProbe ReadLockProbe()
{
    // LockProbe 1 selects ping; absent or any other value selects the device server.
    return IniFile(ProgramPaths::iniFile()).readInteger(IniSection::SystemInfo, QStringLiteral("LockProbe"), 0) == 1
               ? TLockProbe::Icmp
               : TLockProbe::DeviceServer;
}

TCheckControlOnLine::TCheckControlOnLine(QVector<TProbeTarget> targets, TSettings settings, QObject *parent)
    : QObject(parent)
    , m_targets(std::move(targets))
    , m_settings(std::move(settings))
{
    // Device-server calls time out with the probe timeout.
    m_settings.Server.CallTimeoutMs = m_settings.TimeoutMs;
    // Enough threads for every probe that can still be waiting for its
    // answer when the next one starts.
    m_pool.setMaxThreadCount(qMax(2, m_settings.TimeoutMs / qMax(1, m_settings.IntervalMs) + 4));
}

TCheckControlOnLine::~TCheckControlOnLine()
{
    stop();
}

void TCheckControlOnLine::probe(const TProbeTarget &t)
{
    bool online = false;
    if (m_settings.Probe == TLockProbe::Icmp) {
        // Pings the target's IP address; only Reachable counts as online.
        online = TNetPing().Ping(t.IpAddress, m_settings.TimeoutMs) == TNetPing::Reachable;
    } else {
        RmtClient &c = serverClient(m_settings.Server);
        try {
            int32_t type = t.DeviceType;
            if (c.OpenCon(type, t.Mac, t.IpAddress) == RmtDone) {
                const int32_t r = c.TestLink();
                online = r == RmtDone || r == RmtDoneLate;
                // The connection is closed only when it was opened.
                c.CloseCon();
            }
        } catch (const std::exception &) {
            // A device server that does not answer cannot vouch for the lock.
            online = false;
        }
    }
    const int room = t.Room;
    // Queued to the object's thread so receivers of probed do not run on a pool thread.
    QMetaObject::invokeMethod(
        this, [this, room, online] { emit probed(room, online); }, Qt::QueuedConnection);
}

void TCheckControlOnLine::start()
{
    // Does nothing while running or with no targets, which also keeps the modulo below from
    // dividing by zero.
    if (m_thread || m_targets.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_thread.reset(QThread::create([this] {
        int i = 0, cycle = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 next = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Paced by the clock, not by the probes: a lock that does not
                // answer holds up nothing.
                const auto wait = std::chrono::milliseconds(qMax<qint64>(0, next - clock.elapsed()));
                // Waits until the next slot is due or stop is requested; then, while paused, parks
                // until resumed or stopped, with m_parked true meanwhile.
                m_wake.wait_for(lock, wait, [this] { return m_stop; });
                m_parked = m_paused && !m_stop;
                m_wake.wait(lock, [this] { return m_stop || !m_paused; });
                m_parked = false;
                if (m_stop)
                    return;
            }
            if (i == 0) {
                const int c = cycle++;
                QMetaObject::invokeMethod(
                    this, [this, c] { emit cycleStarted(c); }, Qt::QueuedConnection);
            }
            const TProbeTarget target = m_targets.at(i);
            m_pool.start([this, target] { probe(target); });
            i = (i + 1) % int(m_targets.size());
            // Slots advance by IntervalMs but never trail the clock by more than one interval, so
            // after a long stall only a couple of probes start back to back rather than one for
            // each missed interval.
            next = qMax(next + m_settings.IntervalMs, clock.elapsed() - m_settings.IntervalMs);
        }
    }));
    m_thread->setObjectName(QStringLiteral("TCheckControlOnLine"));
    m_thread->start();
}

void TCheckControlOnLine::stop()
{
    // Sets the flag under the mutex, wakes and joins the scheduler, then waits for probes in
    // flight; their queued probed signals are delivered later by the event loop.
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread->wait();
    m_thread.reset();
    m_pool.waitForDone();
}

void TCheckControlOnLine::suspend()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The scheduler parks at its next wake-up; probes already started still finish.
    m_paused = true;
}

void TCheckControlOnLine::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = false;
    }
    // Wakes a parked scheduler.
    m_wake.notify_all();
}

bool TCheckControlOnLine::running() const
{
    // False before start, after stop, and once the scheduler thread has returned.
    return m_thread && m_thread->isRunning();
}
