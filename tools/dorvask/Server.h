#pragma once

#include "Devices.h"

#include "network/RmtProtocol.h"
#include "network/StatusDatagram.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace Dorvask {

// One operation of the protocol: its argument types, which of them are by
// reference (sent back in the answer), and the code that runs it.
struct Operation
{
    QVector<Rmt::ValueType> types;
    QVector<bool> byRef;
    std::function<int32_t(Session &, Rmt::Values &)> run;
};

struct ServerOptions
{
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 port = Rmt::DefaultPort;
    quint16 statusPort = Rmt::DefaultStatusPort;
    QString token;
    QString deviceListFile;  // where SaveDeviceList writes
    QString stateFile;       // where the devices' memory is kept
};

// The device server: accepts workstation connections, checks their token,
// runs their requests against the simulated devices and sends the status
// datagrams to every workstation that holds an authenticated connection.
class Server : public QObject
{
    Q_OBJECT
public:
    Server(DeviceStore &store, ServerOptions options, QObject *parent = nullptr);
    ~Server() override;

    // False and *error (with the system's reason) when the port cannot be taken.
    bool listen(QString *error);
    quint16 port() const;

    // Datagrams sent so far (for the log and the benchmark).
    quint64 datagramsSent() const { return m_datagrams; }

    // Writes the devices' memory now (at exit); false and *error on failure.
    bool saveState(QString *error);

private:
    struct Connection
    {
        QTcpSocket *socket = nullptr;
        Rmt::FrameReader reader;
        bool authenticated = false;
        QHostAddress peer;
        Session session;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void handlePayload(Connection &c, const QByteArray &payload);
    void send(Connection &c, const Rmt::Message &m);
    void refuse(Connection &c, int32_t code, const QString &message, bool drop);
    // True (and the server on its way down) when the lock asked to stop there.
    bool stopsHere(const QString &mac);
    void registerPeer(const QHostAddress &a);
    void unregisterPeer(const QHostAddress &a);
    void sendStatus(const QByteArray &datagram);
    void buildOperations();

    DeviceStore &m_store;
    ServerOptions m_options;
    QTcpServer *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<QString, int> m_peers;  // workstation address -> authenticated connections from it
    QHash<QString, Operation> m_operations;
    quint64 m_datagrams = 0;
    // Every datagram goes out sealed with the token (StatusDatagram::seal).
    QByteArray m_sealKey;
    StatusDatagram::SealSequence m_sealSequence;
    QTimer *m_saveTimer = nullptr;
};

}  // namespace Dorvask
