/*
 * Serves the simulated devices over TCP. Each accepted socket gets a Connection whose FrameReader
 * splits the byte stream into payloads. handlePayload demands the access token first, then checks
 * each request's name, argument count and types against the table buildOperations fills, and runs
 * it on the DeviceStore with the connection's Session. The answer carries the result plus the
 * by-reference arguments. Dispatched requests arm a one-second save of the state file. The store
 * pushes status datagrams through a sink into sendStatus, which seals each one and sends it by UDP
 * to every address holding an authenticated connection.
 */
#include "Server.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

using namespace Rmt;

namespace Dorvask {

namespace {

// Under a stream of requests the memory is written at most once a second.
constexpr int StateSaveDelayMs = 1000;

constexpr auto I = ValueType::Integer;
constexpr auto T = ValueType::Text;
constexpr auto D = ValueType::DateTime;
constexpr auto B = ValueType::Boolean;

// These accessors are used by the operation lambdas. std::get throws on a mismatched alternative,
// so they rely on handlePayload having checked every argument's type first. i returns a reference
// so a lambda can write an output straight into a by-reference slot, as GetControlRecordCount does
// with argument 4.
int32_t &i(Values &a, int n)
{
    return std::get<int32_t>(a[n]);
}
const QString &t(Values &a, int n)
{
    return std::get<QString>(a[n]);
}
const QDateTime &d(Values &a, int n)
{
    return std::get<QDateTime>(a[n]);
}
bool b(Values &a, int n)
{
    return std::get<bool>(a[n]);
}

// Peers are kept as plain IPv4 where possible so a workstation that connects
// over IPv4-mapped IPv6 is still one address.
QHostAddress plain(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

}  // namespace

Server::Server(DeviceStore &store, ServerOptions options, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_options(std::move(options))
{
    buildOperations();
    // The seal key is derived once from the token copied into m_options, so it follows that copy,
    // not later changes elsewhere.
    m_sealKey = StatusDatagram::sealKey(m_options.token);
    m_udp = new QUdpSocket(this);
    m_saveTimer = new QTimer(this);
    // handlePayload starts the timer only when it is idle and never restarts it. The first request
    // of a burst therefore fixes the write one second later.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(StateSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        QString error;
        // A failed background save is only reported. The next dispatched request arms the timer
        // again.
        if (!saveState(&error))
            std::fprintf(stderr, "dorvask: %s\n", qPrintable(error));
    });
    // From here on every status datagram the store produces goes through sendStatus. The
    // destructor removes the sink so the store never calls into a destroyed Server.
    m_store.setSink([this](const QByteArray &datagram) { sendStatus(datagram); });
}

Server::~Server()
{
    m_store.setSink({});
}

bool Server::listen(QString *error)
{
    // m_tcp is created only here, so port() reports 0 until listen has been called. Port 0 in the
    // options lets the system choose, and port() then tells which port was taken.
    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(m_options.listenAddress, m_options.port)) {
        *error = m_tcp->errorString();
        // The system's message is kept for every other failure. An address in use gets a message
        // naming the port and the address instead.
        if (m_tcp->serverError() == QAbstractSocket::AddressInUseError)
            *error = QStringLiteral("port %1 on %2 is already in use (is another device server running?)")
                         .arg(m_options.port)
                         .arg(m_options.listenAddress.toString());
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &Server::onNewConnection);
    return true;
}

bool Server::saveState(QString *error)
{
    // Any pending timed save is cancelled because this call writes the same state now.
    m_saveTimer->stop();
    // With no state file configured nothing is kept, and the call still succeeds.
    if (m_options.stateFile.isEmpty())
        return true;
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // short write therefore leaves the previous state file intact.
    QSaveFile f(m_options.stateFile);
    const QByteArray json = m_store.saveState();
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_options.stateFile, f.errorString());
        return false;
    }
    return true;
}

quint16 Server::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

void Server::onNewConnection()
{
    // The loop drains every pending connection, since one newConnection signal can stand for
    // several.
    while (QTcpSocket *s = m_tcp->nextPendingConnection()) {
        // Nagle's algorithm is disabled so each small answer frame is sent at once.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Connection c;
        c.socket = s;
        c.peer = plain(s->peerAddress());
        m_connections.insert(s, std::move(c));
        // The socket pointer is the key into m_connections. Each handler looks the record up again
        // rather than holding it, because inserting into a QHash can move its entries.
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // Queued: a refusal hangs up from inside the read handler, which must
        // not lose its connection record underneath it.
        connect(
            s, &QTcpSocket::disconnected, this, [this, s] { onDisconnected(s); }, Qt::QueuedConnection);
    }
}

void Server::onDisconnected(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Only authenticated connections were counted in m_peers, so only they are taken off.
    if (it->authenticated)
        unregisterPeer(it->peer);
    m_connections.erase(it);
    // deleteLater defers the delete to the event loop, so no code still running with this pointer
    // sees it freed.
    socket->deleteLater();
}

void Server::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it;
    // All available bytes go to the reader, which keeps a partial frame until the rest arrives.
    c.reader.feed(socket->readAll());
    QByteArray payload;
    // The state check stops handling further frames once a refusal with drop has started closing
    // the socket, so a rejected client gets no more answers.
    while (socket->state() == QAbstractSocket::ConnectedState && c.reader.next(&payload))
        handlePayload(c, payload);
    // A bad length leaves no way to find the next frame: answer, then hang up.
    if (c.reader.broken() && socket->state() == QAbstractSocket::ConnectedState)
        refuse(c, MalformedRequest, c.reader.brokenReason(), true);
}

void Server::send(Connection &c, const Message &m)
{
    c.socket->write(encodeFrame(m));
}

void Server::refuse(Connection &c, int32_t code, const QString &message, bool drop)
{
    // The error answer is queued before the hang-up. disconnectFromHost waits until pending data
    // is written, so the client still receives the reason.
    send(c, ErrorAnswer{code, message});
    if (drop)
        c.socket->disconnectFromHost();
}

void Server::handlePayload(Connection &c, const QByteArray &payload)
{
    QString why;
    // A payload that cannot be decoded is refused without hanging up. Its frame length was sound,
    // so the next frame can still be found.
    const std::optional<Message> m = decodePayload(payload, &why);
    if (!m) {
        refuse(c, MalformedRequest, why, false);
        return;
    }
    const auto *req = std::get_if<Request>(&*m);
    if (!req) {
        refuse(c, MalformedRequest, QStringLiteral("only requests are accepted"), false);
        return;
    }
    if (req->operation == AuthenticateOperation) {
        // The token must be the only argument and must be text. An empty configured token never
        // matches, so a server without a token admits no one.
        const bool good = req->args.size() == 1 && std::holds_alternative<QString>(req->args[0]) &&
                          !m_options.token.isEmpty() && tokensEqual(std::get<QString>(req->args[0]), m_options.token);
        if (!good) {
            refuse(c, NotAuthenticated, QStringLiteral("wrong access token"), true);
            return;
        }
        // A repeated authenticate on the same connection answers Done without counting the peer
        // again, so m_peers counts connections, not authentications.
        if (!c.authenticated) {
            c.authenticated = true;
            registerPeer(c.peer);
        }
        send(c, Answer{Done, {}});
        return;
    }
    // Nothing but the token is listened to before the token.
    if (!c.authenticated) {
        refuse(c, NotAuthenticated, QStringLiteral("authenticate first"), true);
        return;
    }
    const auto op = m_operations.constFind(req->operation);
    if (op == m_operations.constEnd()) {
        // The name is cut to 64 characters in the message so an overlong name cannot bloat the
        // error answer.
        refuse(c, UnknownOperation, QStringLiteral("unknown operation \"%1\"").arg(req->operation.left(64)), false);
        return;
    }
    // Checking count and types here keeps the accessors in the lambdas from ever meeting a wrong
    // alternative. For example, OpenCon with a text first argument is refused as argument 1 having
    // the wrong type.
    if (req->args.size() != op->types.size()) {
        refuse(c, MalformedRequest,
               QStringLiteral("%1 takes %2 arguments, got %3")
                   .arg(req->operation)
                   .arg(op->types.size())
                   .arg(req->args.size()),
               false);
        return;
    }
    for (int n = 0; n < op->types.size(); ++n) {
        if (typeOf(req->args[n]) != op->types[n]) {
            refuse(c, MalformedRequest,
                   QStringLiteral("%1: argument %2 must be %3, got %4")
                       .arg(req->operation)
                       .arg(n + 1)
                       .arg(typeName(op->types[n]), typeName(typeOf(req->args[n]))),
                   false);
            return;
        }
    }
    // For these two operations argument 1 is the device MAC. When stopsHere fires, the request is
    // neither run nor answered.
    if ((req->operation == QLatin1String("UDPAddCardUser") || req->operation == QLatin1String("UDPDeleteCardUser")) &&
        stopsHere(std::get<QString>(req->args.at(0))))
        return;
    // The operation writes its outputs into this copy, since req is const.
    Values args = req->args;
    Answer a;
    a.result = op->run(c.session, args);
    // The timer is armed for every request that reaches an operation, whether or not it changed
    // anything.
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
    // Outputs are the by-reference arguments after the run, in order. OpenCon, marked {true,
    // false, false}, answers with one output: its first argument.
    for (int n = 0; n < args.size(); ++n) {
        if (op->byRef[n])
            a.outputs.append(args[n]);
    }
    send(c, a);
}

bool Server::stopsHere(const QString &mac)
{
    Device *d = m_store.listed(mac);
    if (!d || !d->stopOnCardUser)
        return false;
    // The setting is cleared before stopping so it triggers once.
    d->stopOnCardUser = false;
    std::fprintf(stderr, "dorvask: going down before the card user of %s (StopOnCardUser)\n", qPrintable(mac));
    // The devices keep what they learnt up to here (main saves them on the
    // way out); this request is never answered.
    m_tcp->close();
    // quit takes effect when control returns to the event loop.
    QCoreApplication::quit();
    return true;
}

void Server::registerPeer(const QHostAddress &a)
{
    // Counting is per address text. Two connections from one workstation give a count of 2, but
    // each status still goes once to that address.
    ++m_peers[a.toString()];
}

void Server::unregisterPeer(const QHostAddress &a)
{
    const QString key = a.toString();
    // operator[] inserts 0 for an unknown key, which then drops to -1 and is removed, so an
    // unmatched call leaves no entry.
    if (--m_peers[key] <= 0)
        m_peers.remove(key);
}

void Server::sendStatus(const QByteArray &datagram)
{
    // With no listener the datagram is dropped before sealing, so the sequence does not advance.
    if (m_peers.isEmpty())
        return;
    // One sequence number is used per status, and the same sealed bytes go to every address.
    const QByteArray sealed = StatusDatagram::seal(datagram, m_sealSequence.next(), m_sealKey);
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        // Only complete writes are counted: three peers that all accept add 3.
        if (m_udp->writeDatagram(sealed, QHostAddress(it.key()), m_options.statusPort) == sealed.size())
            ++m_datagrams;
    }
}

void Server::buildOperations()
{
    // An empty byRef list means no argument is by reference. It is filled with false to the
    // argument count so handlePayload can index it for every argument.
    auto add = [this](const char *name, QVector<ValueType> types, QVector<bool> byRef,
                      std::function<int32_t(Session &, Values &)> run) {
        if (byRef.isEmpty())
            byRef.fill(false, types.size());
        m_operations.insert(QString::fromLatin1(name), Operation{std::move(types), std::move(byRef), std::move(run)});
    };
    DeviceStore &st = m_store;
    ServerOptions &opt = m_options;

    // Batches: the simulated devices need no pause, the depth is only counted.
    add("DeviceSuspend", {}, {}, [](Session &s, Values &) {
        ++s.suspendDepth;
        return int32_t(Done);
    });
    add("DeviceResume", {}, {}, [](Session &s, Values &) {
        // The depth is clamped at zero so an extra resume cannot make it negative.
        s.suspendDepth = qMax(0, s.suspendDepth - 1);
        return int32_t(Done);
    });
    add("StopScanControl", {}, {}, [](Session &, Values &) { return int32_t(Done); });
    add("CloseCon", {}, {}, [&st](Session &s, Values &) { return st.closeCon(s); });
    add("ClearDeviceList", {}, {}, [&st](Session &, Values &) { return st.clearList(); });
    add("SaveDeviceList", {}, {}, [&st, &opt](Session &, Values &) {
        QString error;
        if (!st.save(opt.deviceListFile, &error)) {
            std::fprintf(stderr, "dorvask: %s\n", qPrintable(error));
            return int32_t(StoreFailed);
        }
        return int32_t(Done);
    });
    add("AddDeviceToList", {T, T, I}, {},
        [&st](Session &, Values &a) { return st.addToList(t(a, 0), t(a, 1), i(a, 2)); });
    add("OpenCon", {I, T, T}, {true, false, false},
        [&st](Session &s, Values &a) { return st.openCon(s, i(a, 0), t(a, 1), t(a, 2)); });
    add("TestLink", {}, {}, [&st](Session &s, Values &) { return st.testLink(s); });
    add("LoadControlsTime", {}, {}, [&st](Session &s, Values &) { return st.loadControlsTime(s); });
    add("RmtOpenDoor", {I}, {true}, [&st](Session &s, Values &a) { return st.rmtOpenDoor(s, i(a, 0)); });
    add("ExigLongOpenDoor", {I}, {true}, [&st](Session &s, Values &a) { return st.longOpenDoor(s, i(a, 0)); });
    // The first, text argument is accepted but not passed on. Only the second comes back.
    add("ExigLongCloseDoor", {T, I}, {false, true},
        [&st](Session &s, Values &a) { return st.longCloseDoor(s, i(a, 1)); });
    add("OpenDoorDelayTime", {I, I}, {false, true},
        [&st](Session &s, Values &a) { return st.openDoorDelayTime(s, i(a, 0), i(a, 1)); });
    add("DataSaveMode", {I}, {true}, [&st](Session &s, Values &a) { return st.dataSaveMode(s, i(a, 0)); });
    add("HostilityBrushCard", {I}, {true}, [&st](Session &s, Values &a) { return st.hostilityBrushCard(s, i(a, 0)); });
    add("InitializeControl", {I}, {true}, [&st](Session &s, Values &a) { return st.initializeControl(s, i(a, 0)); });
    add("AutoContol", {I}, {}, [&st](Session &s, Values &a) { return st.autoControl(s, i(a, 0)); });
    add("RmtOperatorPower", {I, I}, {true, true},
        [&st](Session &s, Values &a) { return st.operatorPower(s, i(a, 0), i(a, 1)); });
    // This operation takes ten arguments. The lambda passes seven of them to addCardUser, and
    // arguments 3, 4, 7, 8 and 10 come back as outputs.
    add("UDPAddCardUser", {T, I, I, I, I, I, D, D, I, I},
        {false, false, true, true, false, false, true, true, false, true}, [&st](Session &, Values &a) {
            return st.addCardUser(t(a, 0), i(a, 1), i(a, 2), i(a, 3), d(a, 6), d(a, 7), i(a, 9));
        });
    add("UDPDeleteCardUser", {T, I}, {}, [&st](Session &, Values &a) { return st.deleteCardUser(t(a, 0), i(a, 1)); });
    // Arguments 2 and 5 are type-checked as text but not passed on.
    add("UDPLoadLinkInfo", {T, T, T, T, T}, {},
        [&st](Session &, Values &a) { return st.loadLinkInfo(t(a, 0), t(a, 2), t(a, 3)); });
    add("GetControlRecordCount", {I, T, T, I, B}, {true, false, false, true, false},
        [&st](Session &s, Values &a) { return st.recordCount(s, i(a, 0), t(a, 1), t(a, 2), b(a, 4), &i(a, 3)); });
    // The record text fills a local string that then replaces argument 4, the by-reference slot
    // returned to the client.
    add("GetRecords", {I, T, T, T}, {true, false, false, true}, [&st](Session &s, Values &a) {
        QString text;
        const int32_t r = st.nextRecord(s, i(a, 0), t(a, 1), t(a, 2), &text);
        a[3] = text;
        return r;
    });

    // Physical events and simulation settings.
    add("InjectSwipe", {T, I, D, I}, {false, false, false, true},
        [&st](Session &, Values &a) { return st.swipe(t(a, 0), i(a, 1), d(a, 2), &i(a, 3)); });
    add("InjectKeyOpen", {T, D}, {}, [&st](Session &, Values &a) { return st.keyOpen(t(a, 0), d(a, 1)); });
    add("InjectDoor", {T, B}, {}, [&st](Session &, Values &a) { return st.door(t(a, 0), b(a, 1)); });
    add("InjectSwitchCard", {T, I, B}, {},
        [&st](Session &, Values &a) { return st.switchCard(t(a, 0), i(a, 1), b(a, 2)); });
    add("ConfigureDevice", {T, T, I}, {},
        [&st](Session &, Values &a) { return st.configure(t(a, 0), t(a, 1), i(a, 2)); });
    // The status text replaces argument 2 and is returned as the only output.
    add("DeviceStatus", {T, T}, {false, true}, [&st](Session &, Values &a) {
        QString text;
        const int32_t r = st.status(t(a, 0), &text);
        a[1] = text;
        return r;
    });
}

}  // namespace Dorvask
