#pragma once

#include "network/RmtClient.h"

#include <QString>
#include <functional>
#include <memory>

class Prompt;

// The program's own connection to the device server (start-up and the
// device list), beside the command thread's: Tdmrmt of the design.
class Tdmrmt
{
public:
    // Reads ServerIp ("192.168.0.100" when unset; 127.0.0.1 when this
    // computer hosts the server) and the port.
    void DataModuleCreate();

    QString ServerIp() const { return m_serverIp; }
    quint16 Port() const { return m_port; }

    // Points the connection at host and opens it; false and *error when the
    // server cannot be reached or refuses the token.
    bool Connect(const QString &host, QString *error = nullptr);
    RmtClient *SocketCon() const { return m_socket.get(); }
    // True once a connection succeeded: the program has found its device server.
    bool Reached() const { return m_reached; }

private:
    QString m_serverIp;
    quint16 m_port = 0;
    std::unique_ptr<RmtClient> m_socket;
    bool m_reached = false;
};

Tdmrmt &dmrmt();

// The warning of a failed connection, its caption and text.
inline const QString RmtConnectFailedCaption = QStringLiteral("wrong");
inline const QString RmtConnectFailedText = QStringLiteral("wrong 1 Server connect failed,please reset");

// ConnectRmtServer: connects the data module to ServerIp. A device server
// started on this computer a moment ago is given a few seconds to listen.
// On failure: the warning, then addressDialog (the "Network seting" window),
// and false.
bool ConnectRmtServer(Prompt &prompt, const std::function<void()> &addressDialog);

// What "Ok" of the address window does with its boxes: writes ServerIp,
// NetWorkLock and LocalServer, and with the network box connects to the
// address (127.0.0.1 with the local box). False with the warning shown when
// that connection fails; *error says why for the log.
bool ApplyServerAddress(const QString &address, bool networkLock, bool localServer, Prompt &prompt,
                        QString *error = nullptr);
