/*
 * Keeps the program's own device-server connection in one function-local Tdmrmt and opens it at
 * start-up or from the address window. DataModuleCreate reads the host and port from the ini file.
 * Connect builds a fresh RmtClient and opens it. ConnectRmtServer adds a wait for a server on this
 * computer and the failure path. ApplyServerAddress writes the window's choices before connecting.
 * Connect reads the port itself when DataModuleCreate has not run.
 */
#include "network/dm_rmt.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/UDebug.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

const QString DefaultServerIp = QStringLiteral("192.168.0.100");
const QString Loopback = QStringLiteral("127.0.0.1");
// How long a device server started on this computer may take to listen.
constexpr int LocalServerStartMs = 3000;
constexpr int LocalServerRetryMs = 200;

quint16 configuredPort()
{
    const int port =
        IniFile(ProgramPaths::iniFile()).readInteger(Rmt::Setting::Section, Rmt::Setting::Port, DefaultRmtPort);
    // Values outside 1..65535 fall back to the default: 0, -5 or 70000 all give DefaultRmtPort.
    return port > 0 && port <= 65535 ? quint16(port) : quint16(DefaultRmtPort);
}

}  // namespace

void Tdmrmt::DataModuleCreate()
{
    const IniFile ini(ProgramPaths::iniFile());
    m_serverIp = ini.readInteger(IniSection::SystemInfo, QStringLiteral("LocalServer"), 1) == 1
                     ? Loopback
                     : ini.readString(IniSection::SystemInfo, QStringLiteral("ServerIp"), DefaultServerIp);
    m_port = configuredPort();
}

bool Tdmrmt::Connect(const QString &host, QString *error)
{
    if (m_port == 0)
        m_port = configuredPort();
    // Each call replaces the previous client, and the new one stays in m_socket even when open
    // throws. m_reached is never cleared here, so a later failure leaves Reached() true.
    m_socket = std::make_unique<RmtClient>(host, m_port);
    try {
        m_socket->open();
        m_reached = true;
        return true;
    } catch (const RmtError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

Tdmrmt &dmrmt()
{
    static Tdmrmt module;
    return module;
}

bool ConnectRmtServer(Prompt &prompt, const std::function<void()> &addressDialog)
{
    Tdmrmt &m = dmrmt();
    m.DataModuleCreate();
    QString error;
    bool ok = m.Connect(m.ServerIp(), &error);
    // Only a loopback address is retried: about fifteen tries, 200 ms apart, within 3000 ms. The
    // calling thread is blocked meanwhile.
    if (!ok && m.ServerIp() == Loopback) {
        QElapsedTimer t;
        t.start();
        while (!ok && t.elapsed() < LocalServerStartMs) {
            QThread::msleep(LocalServerRetryMs);
            ok = m.Connect(m.ServerIp(), &error);
        }
    }
    if (ok)
        return true;
    DebugLog().SaveError(QStringLiteral("ConnectRmtServer: ") + error);
    prompt.warn(RmtConnectFailedCaption, RmtConnectFailedText);
    if (addressDialog)
        addressDialog();
    return false;
}

bool ApplyServerAddress(const QString &address, bool networkLock, bool localServer, Prompt &prompt, QString *error)
{
    IniFile ini(ProgramPaths::iniFile(), true);
    const QString host = localServer ? Loopback : address.trimmed();
    ini.writeStrings(IniSection::SystemInfo, {{QStringLiteral("ServerIp"), host},
                                              {QStringLiteral("NetWorkLock"), QString::number(networkLock ? 1 : 0)},
                                              {QStringLiteral("LocalServer"), QString::number(localServer ? 1 : 0)}});
    // The ini file is written in every case. LockSystemInfo and the connection change only with
    // the network box on; with it off, true comes back without connecting.
    if (!networkLock)
        return true;
    LockSystemInfo.ServerIp = host;
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.LocalServer = localServer ? 1 : 0;
    QString why;
    if (dmrmt().Connect(host, &why))
        return true;
    DebugLog().SaveError(QStringLiteral("ConnectRmtServer: ") + why);
    if (error)
        *error = why;
    prompt.warn(RmtConnectFailedCaption, RmtConnectFailedText);
    return false;
}
