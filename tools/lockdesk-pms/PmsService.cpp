/*
 * Runs the TCP link between a PMS and the key desk, either listening for the PMS or connecting out
 * to it, depending on LinkMode. Bytes from the single current socket, m_socket, go into Pms::Link.
 * The link replies through the send hook, passes key requests to m_desk and reports events. A 500
 * ms timer checks the link for silence and starts pending reconnects. dropConnection is the one
 * place that clears m_socket, and each state change is written as JSON to the state file. While a
 * multi-card key is being encoded, waitForNextCard runs nested event loops so the link is still
 * served.
 */
#include "PmsService.h"

#include "cards/Encoder.h"
#include "cards/LockMake.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

namespace {

constexpr int TickMs = 500;
constexpr int CardPollMs = 300;

}  // namespace

// m_desk gets waitForNextCard as its callback for multi-card keys. The send hook drops bytes when
// no socket is attached. m_clock starts here, so every time given to the link is milliseconds
// since construction. The link's silence limit is AliveSeconds converted to milliseconds.
PmsService::PmsService(const Pms::Settings &settings, QHash<QString, bool> enabledActions, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_desk(std::move(enabledActions),
             [this](int key, int keys, const QString &previousRom) { return waitForNextCard(key, keys, previousRom); })
{
    m_clock.start();
    Pms::Link::Hooks hooks;
    hooks.send = [this](const QByteArray &bytes) {
        if (m_socket)
            m_socket->write(bytes);
    };
    hooks.keyRequest = [this](const Pms::Record &r) { return m_desk.serve(r); };
    hooks.event = [this](const QString &text) { event(text); };
    m_link = std::make_unique<Pms::Link>(hooks, m_settings.AliveSeconds * 1000);
    connect(&m_server, &QTcpServer::newConnection, this, &PmsService::onNewConnection);
    connect(&m_tick, &QTimer::timeout, this, &PmsService::onTick);
}

// Marks the state file "stopped" however the service ends.
PmsService::~PmsService()
{
    writeState(QStringLiteral("stopped"));
}

// error is written only on failure. In Connect mode this returns true at once, and the outcome of
// the attempt arrives later through socket signals and events. In listen mode the state becomes
// "waiting" once the server listens.
bool PmsService::start(QString *error)
{
    const QHostAddress address(m_settings.Address);
    if (address.isNull()) {
        *error = QStringLiteral("The link address \"%1\" is not an IP address.").arg(m_settings.Address);
        return false;
    }
    m_tick.start(TickMs);
    if (m_settings.LinkMode == Pms::Settings::Mode::Connect) {
        connectToPms();
        return true;
    }
    if (!m_server.listen(address, m_settings.Port)) {
        *error = QStringLiteral("Cannot listen on %1:%2: %3")
                     .arg(m_settings.Address)
                     .arg(m_settings.Port)
                     .arg(m_server.errorString());
        return false;
    }
    writeState(QStringLiteral("waiting"));
    return true;
}

// Returns the port actually bound while listening, which differs from the setting when Port is 0
// and the system chose one.
quint16 PmsService::port() const
{
    return m_server.isListening() ? m_server.serverPort() : m_settings.Port;
}

// Takes every pending connection. A peer other than PmsAddress is refused, and TolerantConversion
// lets an IPv4-mapped IPv6 peer match an IPv4 setting. A second PMS is refused while one is
// attached. A refused socket gets a Busy answer with the reason, is closed, and is deleted once it
// reports disconnected.
void PmsService::onNewConnection()
{
    while (QTcpSocket *incoming = m_server.nextPendingConnection()) {
        const QHostAddress peer = incoming->peerAddress();
        const QHostAddress allowed(m_settings.PmsAddress);
        QString refusal;
        if (!peer.isEqual(allowed, QHostAddress::TolerantConversion))
            refusal = QStringLiteral("Connections are accepted only from the configured PMS address.");
        else if (m_socket)
            refusal = QStringLiteral("Another PMS is connected; one link at a time.");
        if (!refusal.isEmpty()) {
            event(QStringLiteral("connection from %1 refused: %2").arg(peer.toString(), refusal));
            incoming->write(Pms::KeyAnswer({}, Pms::Status::Busy, refusal).encode());
            incoming->disconnectFromHost();
            connect(incoming, &QTcpSocket::disconnected, incoming, &QObject::deleteLater);
            continue;
        }
        attach(incoming);
        event(QStringLiteral("PMS connected from %1").arg(peer.toString()));
        m_link->connected(m_clock.elapsed(), false);
        writeState(QStringLiteral("connected"));
    }
}

void PmsService::attach(QTcpSocket *socket)
{
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &PmsService::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &PmsService::onDisconnected);
}

// Signals from sockets that are no longer current are ignored. When the link has ended, flush
// pushes its last reply out before the drop. "up" is written only on the change into Up, not on
// every read.
void PmsService::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_socket)
        return;
    m_link->receive(socket->readAll(), m_clock.elapsed());
    if (m_link->state() == Pms::Link::State::Ended && m_socket == socket) {
        socket->flush();
        dropConnection();
    } else if (m_link->state() == Pms::Link::State::Up && m_state != QLatin1String("up")) {
        writeState(QStringLiteral("up"));
    }
}

// A disconnect from a stale socket is ignored, because dropConnection already detached it.
void PmsService::onDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_socket)
        return;
    event(QStringLiteral("PMS disconnected"));
    dropConnection();
}

// m_socket is cleared and the socket's signals to this object are cut first, so its own
// disconnected or error signals cannot re-enter here. deleteLater is used because this can run
// inside that socket's signal handler. In Connect mode a reconnect is due ReconnectSeconds later,
// checked on the 500 ms tick, so 5 s can become up to 5.5 s.
void PmsService::dropConnection()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    if (m_settings.LinkMode == Pms::Settings::Mode::Connect) {
        m_reconnectAt = m_clock.elapsed() + m_settings.ReconnectSeconds * 1000;
        writeState(QStringLiteral("reconnecting"));
    } else {
        writeState(QStringLiteral("waiting"));
    }
}

// Only a fully connected socket is checked, so a connection attempt still in progress is never
// judged silent.
void PmsService::onTick()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_link->tick(m_clock.elapsed())) {
        // A silent link: the connection is dropped and opened again (by the
        // PMS when it connects to us, by us when we connect to it).
        dropConnection();
        return;
    }
    // The due time is set to -1 once used, so each drop leads to a single attempt.
    if (!m_socket && m_reconnectAt >= 0 && m_clock.elapsed() >= m_reconnectAt) {
        m_reconnectAt = -1;
        connectToPms();
    }
}

// The socket is attached before connecting, so its reads and disconnects reach the handlers above.
// The two lambdas ignore a socket that has been replaced. Errors on an already connected socket
// are left to the disconnected path. A failed attempt goes through dropConnection, which schedules
// the next try.
void PmsService::connectToPms()
{
    auto *socket = new QTcpSocket(this);
    attach(socket);
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        event(QStringLiteral("connected to the PMS at %1:%2").arg(m_settings.Address).arg(m_settings.Port));
        m_link->connected(m_clock.elapsed(), true);
        writeState(QStringLiteral("connected"));
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket != m_socket || socket->state() == QAbstractSocket::ConnectedState)
            return;
        event(QStringLiteral("cannot reach the PMS: %1").arg(socket->errorString()));
        dropConnection();
    });
    writeState(QStringLiteral("connecting"));
    socket->connectToHost(QHostAddress(m_settings.Address), m_settings.Port);
}

// Returns true when a new card is found and false on timeout or when the link is lost. It polls
// every 300 ms in a nested event loop so socket signals and the tick keep running; with
// CardWaitSeconds 30 that is about 100 polls. A card counts only when ReadCard does not report
// KW_NoCard and its ROM text is non-empty, differs from the previous card's and is not all zeros.
bool PmsService::waitForNextCard(int key, int keys, const QString &previousRom)
{
    event(QStringLiteral("place the card for key %1 of %2 on the encoder (card %3 is done)")
              .arg(key)
              .arg(keys)
              .arg(previousRom));
    const qint64 deadline = m_clock.elapsed() + m_settings.CardWaitSeconds * 1000;
    while (m_clock.elapsed() < deadline) {
        // The link stays served meanwhile: LA is answered, other requests
        // are refused as busy.
        QEventLoop loop;
        QTimer::singleShot(CardPollMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!m_socket)
            return false;
        TLock_Make lying;
        const int16_t status = Encoder::ReadCard(lying);
        const QString rom = RomText(lying);
        if (status != KW_NoCard && !rom.isEmpty() && rom != previousRom && rom != QLatin1String("00000000"))
            return true;
    }
    return false;
}

// The text goes through Pms::OneLine before the timestamp is added. The event file is reopened in
// append mode on every call. If it cannot be opened the line is still printed to stdout, and the
// flush keeps the output prompt when stdout is piped.
void PmsService::event(const QString &text)
{
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + Pms::OneLine(text);
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
    QFile log(Pms::EventFile());
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

// m_state is updated even when the file cannot be opened, because onReadyRead compares against it.
// QSaveFile writes to a temporary file and replaces the state file only on commit, so a reader
// never sees a partly written object. The object holds the state, the process id and an ISO
// timestamp.
void PmsService::writeState(const QString &state)
{
    m_state = state;
    QSaveFile f(Pms::StateFile());
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QJsonObject o{{QStringLiteral("state"), state},
                        {QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())},
                        {QStringLiteral("since"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    f.commit();
}
