#pragma once

#include "network/unt_controls.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

// One networked lock to watch: a snapshot taken from the board, so the
// poller never touches board objects that a reload frees.
struct TProbeTarget
{
    int Room = 0;
    QString IpAddress;
    QString Mac;
    int DeviceType = 1;
};

// How a lock's presence is probed. The device server answers for its
// devices (OpenCon and TestLink) and is the default: only a site that turns
// ICMP on sends packets to the locks' own addresses.
enum class TLockProbe { DeviceServer = 0, Icmp = 1 };

// The setting that chooses it: [SystemInfo] LockProbe of Tamberlyn.ini
// (0 device server, 1 ICMP).
TLockProbe ReadLockProbe();

// The online poller: every interval (50 ms) it starts the probe of the next
// lock of its list, back to the first after the last, so a cycle takes
// interval x locks whatever the locks answer (probes overlap their
// timeouts). Results are signalled on the owner's thread.
class TCheckControlOnLine : public QObject
{
    Q_OBJECT
public:
    struct TSettings
    {
        TLockProbe Probe = TLockProbe::DeviceServer;
        TOperateSettings Server;  // address, port and token of the device server
        int IntervalMs = 50;
        int TimeoutMs = 1000;
    };

    TCheckControlOnLine(QVector<TProbeTarget> targets, TSettings settings, QObject *parent = nullptr);
    ~TCheckControlOnLine() override;

    void start();
    // Ends the loop and waits for the probes under way.
    void stop();
    // Messages 9045 and 9044.
    void suspend();
    void resume();
    bool running() const;
    // The loop is held by suspend(): it starts no probe until resume().
    bool parked() const { return m_parked; }
    const QVector<TProbeTarget> &targets() const { return m_targets; }

signals:
    // One probe's answer (its lock's new state).
    void probed(int room, bool online);
    // A cycle over every lock was started completely.
    void cycleStarted(int cycle);

private:
    class Loop;
    void probe(const TProbeTarget &target);

    QVector<TProbeTarget> m_targets;
    TSettings m_settings;
    std::unique_ptr<QThread> m_thread;
    QThreadPool m_pool;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_paused = false;
    std::atomic<bool> m_parked = false;
};
