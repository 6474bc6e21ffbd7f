#pragma once

#include "roomboard/RoomQueries.h"

#include "network/StatusDatagram.h"
#include "roomboard/RoomModel.h"

#include <QHash>
#include <QHostAddress>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QThread>

#include <atomic>
#include <memory>

// Record of message 9049: a power command for one switch.
struct TWMSwitch
{
    QString RoomNumber;
    QString MACAddress;
    quint8 Circuitry1 = 0;  // 1 = power on
    quint8 Circuitry2 = 0;
    // Set by whoever carries the command out: true once the switch took it.
    // The copies the message makes share it, so the sender reads the outcome
    // when the (blocking) hand-over returns; nobody set it = not carried out.
    std::shared_ptr<bool> Done = std::make_shared<bool>(false);
};
Q_DECLARE_METATYPE(TWMSwitch)

// Record of message 9050: one lock event for the main window's event list.
struct TNetworkLockRecords
{
    QString IPAddress;
    QString MACAddress;
    QString BrushCardTime;  // yyyy-MM-dd hh:mm:ss
    QString RoomNumber;
    QString Floor;
    QString Building;
    QString CardNumber;
    QString CardType;
    QString EventType;
    QString CardHolder;
    quint8 DoorState = 0;
};
Q_DECLARE_METATYPE(TNetworkLockRecords)

// The UDP port the device server reports to.
inline constexpr quint16 StatusListenerPort = 7800;
// Mode text of the switch log for an automatic power-on.
inline const QString AutoPowerOnMode = QStringLiteral("自动开电");
// ... and for an automatic power-on the switch did not take.
inline const QString AutoPowerOnFailedMode = QStringLiteral("自动开电失败");
// ... and for the operator's power commands.
inline const QString HandPowerOnMode = QStringLiteral("手动开电");
inline const QString HandPowerOffMode = QStringLiteral("手动断电");

// Carries out one decoded datagram on the main thread: the database
// look-ups, the room and switch changes and the records for the main window
// (signals, delivered directly, so the listener waits until they are handled).
class TStatusHandler : public QObject
{
    Q_OBJECT
public:
    explicit TStatusHandler(TRoomBoard *board, QObject *parent = nullptr);

    void UDPRead(const StatusDatagram::Decoded &d);
    // Looks the lock places and card holders of a run of reports up at once
    // (one round trip each); the reports handled until EndBatch use them
    // instead of looking up one by one.
    void Prefetch(const QList<StatusDatagram::Decoded> &batch);
    void EndBatch();

    quint64 handled() const { return m_handled; }

signals:
    void switchCommand(const TWMSwitch &record);        // message 9049
    void lockEvent(const TNetworkLockRecords &record);  // message 9050
    void repaintAll();

private:
    void doorState(const StatusDatagram::DoorStateReportData &d);
    void lockEventReport(const StatusDatagram::LockEventData &e);
    void switchReport(const StatusDatagram::SwitchReportData &s);

    QPointer<TRoomBoard> m_board;
    quint64 m_handled = 0;
    QHash<QString, TLockPlace> m_places;
    QHash<QString, TLockCardInfo> m_cards;
};

// The device server's address the listener accepts datagrams from: 127.0.0.1
// when this computer hosts the server, else ServerIp (a name is resolved).
QHostAddress DeviceServerAddress(const QString &serverIp, int localServer);

// The status listener: a UDP socket on its own thread. It takes datagrams
// only from the device server's address and only sealed with the device
// server's token, each newer than the last (StatusDatagram::SealCheck), drops
// what does not decode, and
// queues the rest for the handler on the main thread, which takes them in
// the order they came. The socket thread never waits for the main thread, so
// a burst is not lost in the socket while the window is busy.
class TStatusListener : public QObject
{
    Q_OBJECT
public:
    // token: the device-server token the datagrams are sealed with; empty
    // reads it from the settings when the listener starts.
    TStatusListener(TStatusHandler *handler, const QHostAddress &deviceServer, quint16 port = StatusListenerPort,
                    QObject *parent = nullptr, const QString &token = {});
    ~TStatusListener() override;

    // Opens the socket; false with the system's message when it cannot.
    bool start(QString *error = nullptr);
    void stop();
    bool Active() const { return m_active.load(); }
    quint16 port() const { return m_port; }

    quint64 received() const { return m_received.load(); }
    // Every datagram not taken; forged() and replayed() count those whose
    // seal was wrong and those sent again (or out of order).
    quint64 rejected() const { return m_rejected.load(); }
    quint64 forged() const { return m_forged.load(); }
    quint64 replayed() const { return m_replayed.load(); }

private:
    void drain();

    QPointer<TStatusHandler> m_handler;
    QMutex m_queueMutex;
    QQueue<StatusDatagram::Decoded> m_queue;
    QHostAddress m_server;
    QString m_token;
    quint16 m_port;
    QThread m_thread;
    QObject *m_worker = nullptr;
    std::atomic<bool> m_active{false};
    std::atomic<quint64> m_received{0};
    std::atomic<quint64> m_rejected{0};
    std::atomic<quint64> m_forged{0};
    std::atomic<quint64> m_replayed{0};
};
