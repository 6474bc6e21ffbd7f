#pragma once

#include "core/Info_Unit.h"
#include "core/WindowMessages.h"
#include "network/CardCommands.h"
#include "network/PendingCards.h"
#include "network/TNetworkLockInfo.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// One progress message of the device command thread, as the windows get it:
// the number and parameters of the design, plus the room and MAC of the
// entry it is about (so a window never has to ask which device the thread
// is on by now). A 9051 carries a copy of the result list in wParam.
class TDeviceProgressEvent : public TWindowMessageEvent
{
public:
    TDeviceProgressEvent(int number, QVariant wParam, QVariant lParam, int room, QString mac, int command = 0)
        : TWindowMessageEvent(number, std::move(wParam), std::move(lParam))
        , m_room(room)
        , m_mac(std::move(mac))
        , m_command(command)
    {}
    int room() const { return m_room; }
    const QString &mac() const { return m_mac; }
    // The thread message of the command the progress belongs to.
    int command() const { return m_command; }

private:
    int m_room;
    QString m_mac;
    int m_command;
};

// The same, for listeners that are not windows (lockdeskctl, tests).
struct TOperateProgress
{
    int Message = 0;
    QVariant WParam;
    QVariant LParam;
    int Room = 0;
    QString Mac;
    int Command = 0;  // the thread message of the command it belongs to
};

// The last progress message and the result of the last command.
struct TRocStatus
{
    bool idle = true;  // no caller waits in doIt
    int msg = 0;
    QVariant msgWpara;
    QVariant msgLpara;
    int state = 0;  // 1 when at least one device of the last command succeeded
};

// Where and how the thread reaches its device server and database.
struct TOperateSettings
{
    QString ServerAddress;                // ServerIp
    quint16 ServerPort = DefaultRmtPort;  // RmtPort
    QString Token;                        // empty: the program folder's token
    int CallTimeoutMs = 3000;             // each device-server call
    int RetryDelayMs = 100;               // between the two tries of a card user
    TClientConfig Database;

    // The station's settings (LockSystemInfo and the program folder's INI).
    static TOperateSettings fromStation();
};

// The device command thread: one background thread with its own device
// server connection and its own database connection. Callers hand it a
// command (a thread message 1040 ... 1059) with a list of targets; commands
// run one at a time in the order they were handed, and each caller that
// waits gets the result of its own command. Progress goes to the windows
// the caller named as TDeviceProgressEvent (sent on the main thread, in the
// order the thread made them).
class TOperateControl : public QObject
{
    Q_OBJECT
public:
    // What every window passes as the wait of doIt.
    static constexpr int DoItTimeoutMs = 3000;
    // doIt's result when the wait ran out (the command goes on).
    static constexpr int TimedOut = -1000;
    // Wait without a limit (lockdeskctl: the command decides the exit code).
    static constexpr int NoTimeout = -1;

    explicit TOperateControl(TOperateSettings settings, QObject *parent = nullptr);
    // Stops the thread and waits for it.
    ~TOperateControl() override;

    void start();
    // Asks the thread to end after the command it is on, drops what is still
    // queued and waits for it.
    void stop();
    bool running() const;

    // Hands a command to the thread. receivers replace the windows that get
    // progress; an empty list keeps those of the previous command. With
    // wait, the caller's event loop keeps running (posting 9053 to the main
    // window) until its own command is done: 1 when at least one device
    // succeeded, another value when none did, TimedOut when timeoutMs ran out
    // first. Without wait: 1 when the command was queued, TimedOut when the
    // thread is not running.
    int doIt(int message, const TTCPIPLockInfos &list, int timeoutMs, bool wait, const QList<QObject *> &receivers = {},
             int lParam = 0);

    TRocStatus status() const;
    // Commands handed and not finished yet.
    int queued() const;

    // Called on the main thread for every progress message (after the windows).
    void setProgressListener(std::function<void(const TOperateProgress &)> listener);

    // The one thread of the program (null outside network mode).
    static TOperateControl *instance();
    static void setInstance(TOperateControl *control);

private:
    struct Job;
    class Worker;

    void deliver(const TOperateProgress &p, const QList<QPointer<QObject>> &receivers);
    void finishJob(const std::shared_ptr<Job> &job);

    TOperateSettings m_settings;
    std::unique_ptr<Worker> m_worker;
    QList<QPointer<QObject>> FparentHandleList;
    std::function<void(const TOperateProgress &)> m_listener;
    mutable QMutex m_statusMutex;
    TRocStatus Fstatus;
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_queued{0};
    quint64 m_nextJob = 0;
};

// The card-command seam filled by the thread: check-in, check-out, the card
// window and the function cards hand their commands to it and wait.
class OperateControlCardSink : public CardCommandSink
{
public:
    explicit OperateControlCardSink(TOperateControl *control)
        : m_control(control)
    {}
    int send(const THandedCardCommand &command) override;

private:
    QPointer<TOperateControl> m_control;
};
