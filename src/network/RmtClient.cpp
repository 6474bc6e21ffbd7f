/*
 * Blocking client for the device server: each operation is one request frame on a TCP socket,
 * answered by exactly one answer frame. A typed method calls call, which connects and
 * authenticates through open when no connection is up, then hands the request to exchange.
 * exchange writes the frame, feeds received bytes to the frame reader until a whole payload is
 * there, and decodes it. The typed methods send their arguments in declaration order and copy
 * by-reference outputs back by index. Every failure goes through fail, which drops the socket and
 * the reader's buffered bytes before throwing, so the next call starts on a fresh, authenticated
 * connection.
 */
#include "network/RmtClient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

using namespace Rmt;

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// The by-reference outputs of an answer, checked against what the operation
// promises before anything is written back to the caller.
template <typename T> T output(const Answer &a, int index, const QString &operation)
{
    // An index past the outputs, or a value of another type, throws Malformed. The message counts
    // from 1, so index 1 is reported as output 2. Outputs are taken one at a time, so in a method
    // with several, those before the failing one are already written.
    if (index >= a.outputs.size() || !std::holds_alternative<T>(a.outputs[index]))
        throw RmtError(
            RmtError::Malformed,
            QStringLiteral("answer to %1 lacks output %2 of the expected type").arg(operation).arg(index + 1));
    return std::get<T>(a.outputs[index]);
}

// Dates come off the wire as zone-less wall-clock values; the caller's
// dates are local times.
QDateTime localOutput(const Answer &a, int index, const QString &operation)
{
    const QDateTime d = output<QDateTime>(a, index, operation);
    // Rebuilding from date and time gives a QDateTime in local time, dropping any zone or UTC spec
    // the decoded value carried. An invalid value is passed through as it came.
    return d.isValid() ? QDateTime(d.date(), d.time()) : d;
}

}  // namespace

// The token stays empty here; open reads it from the settings the first time it is needed.
RmtClient::RmtClient(const QString &host, quint16 port, int timeoutMs)
    : m_host(host)
    , m_port(port)
    , m_tokenFromSettings(true)
    , m_timeoutMs(timeoutMs)
{}

// The given token is used as is, and settings are never consulted, even when it is empty.
RmtClient::RmtClient(const QString &host, quint16 port, const QString &token, int timeoutMs)
    : m_host(host)
    , m_port(port)
    , m_token(token)
    , m_tokenFromSettings(false)
    , m_timeoutMs(timeoutMs)
{}

RmtClient::~RmtClient() = default;

bool RmtClient::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RmtClient::close()
{
    if (m_socket) {
        // abort drops the socket without flushing unsent data.
        m_socket->abort();
        m_socket.reset();
    }
    // The reader is reset so the bytes of a half-received frame cannot be read as the start of the
    // first answer on the next connection.
    m_reader = FrameReader();
}

void RmtClient::fail(RmtError::Kind kind, const QString &message, int32_t code)
{
    // After any failure the stream position is unknown (a late answer could
    // arrive for the wrong call), so the connection goes.
    close();
    throw RmtError(kind, message, code);
}

void RmtClient::open()
{
    close();
    // The token is read once: after the first open it stays cached, and later reconnects reuse it.
    if (m_tokenFromSettings && m_token.isEmpty())
        m_token = deviceServerToken();
    m_socket = std::make_unique<QTcpSocket>();
    // Turns off Nagle's delay so each small request frame leaves at once instead of waiting to be
    // combined.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->connectToHost(m_host, m_port);
    if (!m_socket->waitForConnected(m_timeoutMs)) {
        // A connect that did not finish in time is reported as Timeout; a refused or unreachable
        // host is reported as ConnectFailed.
        const bool timedOut = m_socket->error() == QAbstractSocket::SocketTimeoutError;
        fail(timedOut ? RmtError::Timeout : RmtError::ConnectFailed,
             QStringLiteral("device server %1:%2: %3").arg(m_host).arg(m_port).arg(m_socket->errorString()));
    }
    // Authentication goes straight to exchange because the socket is already connected. A result
    // other than Done fails with the not-authenticated code and drops the connection.
    const Answer a = exchange({AuthenticateOperation, {m_token}});
    if (a.result != Done)
        fail(RmtError::Refused, QStringLiteral("device server %1:%2 refused the access token").arg(m_host).arg(m_port),
             NotAuthenticated);
}

void RmtClient::ensureOpen()
{
    if (!isOpen())
        open();
}

Answer RmtClient::exchange(const Request &request)
{
    const QByteArray frame = encodeFrame(request);
    // One deadline covers both sending and waiting for the answer, so a slow write leaves less
    // time for the read.
    QDeadlineTimer deadline(m_timeoutMs);
    m_socket->write(frame);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            fail(m_socket->error() == QAbstractSocket::SocketTimeoutError ? RmtError::Timeout : RmtError::ConnectFailed,
                 QStringLiteral("%1: sending failed: %2").arg(request.operation, m_socket->errorString()));
    }
    QByteArray payload;
    // next is tried before any wait because bytes from an earlier feed may already hold a whole
    // frame. Each round then checks for a broken stream and an expired deadline before waiting.
    while (!m_reader.next(&payload)) {
        if (m_reader.broken())
            fail(RmtError::Malformed, QStringLiteral("%1: %2").arg(request.operation, m_reader.brokenReason()));
        if (deadline.hasExpired())
            fail(RmtError::Timeout,
                 QStringLiteral("%1: no answer within %2 ms").arg(request.operation).arg(m_timeoutMs));
        // The wait is clamped to at least 1 ms, so a remaining time of 0, or -1, which Qt reads as
        // no limit, never reaches waitForReadyRead. The loop then checks the deadline again.
        if (!m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A failed wait counts as a timeout when the socket reports one or the deadline has
            // passed. Anything else means the peer closed the connection or the link broke.
            if (m_socket->error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
                fail(RmtError::Timeout,
                     QStringLiteral("%1: no answer within %2 ms").arg(request.operation).arg(m_timeoutMs));
            fail(RmtError::ConnectFailed,
                 QStringLiteral("%1: connection lost: %2").arg(request.operation, m_socket->errorString()));
        }
        m_reader.feed(m_socket->readAll());
    }
    QString why;
    // A payload decodes to an answer, an error answer or a request; only an answer is returned.
    const std::optional<Message> m = decodePayload(payload, &why);
    if (!m)
        fail(RmtError::Malformed, QStringLiteral("%1: unreadable answer: %2").arg(request.operation, why));
    if (const auto *e = std::get_if<ErrorAnswer>(&*m)) {
        // NotAuthenticated becomes Refused so callers can tell a bad token from other server
        // errors. The server's code is kept in the exception.
        fail(e->code == NotAuthenticated ? RmtError::Refused : RmtError::ServerError,
             QStringLiteral("%1: device server error %2: %3").arg(request.operation).arg(e->code).arg(e->message),
             e->code);
    }
    if (!std::holds_alternative<Answer>(*m))
        fail(RmtError::Malformed, QStringLiteral("%1: the server sent a request").arg(request.operation));
    return std::get<Answer>(*m);
}

Answer RmtClient::call(const QString &operation, const Values &args)
{
    // Connects and authenticates on the first call and again after any failure has dropped the
    // connection.
    ensureOpen();
    return exchange({operation, args});
}

int32_t RmtClient::DeviceSuspend()
{
    // Methods without by-reference arguments return only the server's result; any outputs in the
    // answer are ignored.
    return call(S("DeviceSuspend"), {}).result;
}

int32_t RmtClient::DeviceResume()
{
    return call(S("DeviceResume"), {}).result;
}

int32_t RmtClient::CloseCon()
{
    return call(S("CloseCon"), {}).result;
}

int32_t RmtClient::ClearDeviceList()
{
    return call(S("ClearDeviceList"), {}).result;
}

int32_t RmtClient::SaveDeviceList()
{
    return call(S("SaveDeviceList"), {}).result;
}

int32_t RmtClient::StopScanControl()
{
    return call(S("StopScanControl"), {}).result;
}

int32_t RmtClient::AddDeviceToList(const QString &ip, const QString &mac, int32_t deviceType)
{
    return call(S("AddDeviceToList"), {ip, mac, deviceType}).result;
}

int32_t RmtClient::OpenCon(int32_t &deviceType, const QString &mac, const QString &ip)
{
    const QString op = S("OpenCon");
    // deviceType is sent, then replaced by the server's output 0.
    const Answer a = call(op, {deviceType, mac, ip});
    deviceType = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::TestLink()
{
    return call(S("TestLink"), {}).result;
}

int32_t RmtClient::LoadControlsTime()
{
    return call(S("LoadControlsTime"), {}).result;
}

int32_t RmtClient::RmtOpenDoor(int32_t &doorNumber)
{
    const QString op = S("RmtOpenDoor");
    const Answer a = call(op, {doorNumber});
    doorNumber = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::ExigLongOpenDoor(int32_t &doorNumber)
{
    const QString op = S("ExigLongOpenDoor");
    const Answer a = call(op, {doorNumber});
    doorNumber = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::ExigLongCloseDoor(const QString &reserved, int32_t &doorNumber)
{
    const QString op = S("ExigLongCloseDoor");
    const Answer a = call(op, {reserved, doorNumber});
    doorNumber = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::OpenDoorDelayTime(int32_t which, int32_t &delay)
{
    const QString op = S("OpenDoorDelayTime");
    const Answer a = call(op, {which, delay});
    delay = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::DataSaveMode(int32_t &mode)
{
    const QString op = S("DataSaveMode");
    const Answer a = call(op, {mode});
    mode = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::HostilityBrushCard(int32_t &count)
{
    const QString op = S("HostilityBrushCard");
    const Answer a = call(op, {count});
    count = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::InitializeControl(int32_t &option)
{
    const QString op = S("InitializeControl");
    const Answer a = call(op, {option});
    option = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::AutoContol(int32_t mode)
{
    return call(S("AutoContol"), {mode}).result;
}

int32_t RmtClient::RmtOperatorPower(int32_t &circuitry1, int32_t &circuitry2)
{
    const QString op = S("RmtOperatorPower");
    // Both circuits are sent, and outputs 0 and 1 replace them in the same order.
    const Answer a = call(op, {circuitry1, circuitry2});
    circuitry1 = output<int32_t>(a, 0, op);
    circuitry2 = output<int32_t>(a, 1, op);
    return a.result;
}

int32_t RmtClient::UDPAddCardUser(const QString &mac, int32_t cardNumber, int32_t &cardType, int32_t &doorNumber,
                                  int32_t reserved1, int32_t reserved2, QDateTime &begin, QDateTime &end,
                                  int32_t reserved3, int32_t &deadbolt)
{
    const QString op = S("UDPAddCardUser");
    // Ten arguments go in the declared order. Five outputs come back at indexes 0 to 4 as
    // cardType, doorNumber, begin, end and deadbolt, with both dates made local.
    const Answer a =
        call(op, {mac, cardNumber, cardType, doorNumber, reserved1, reserved2, begin, end, reserved3, deadbolt});
    cardType = output<int32_t>(a, 0, op);
    doorNumber = output<int32_t>(a, 1, op);
    begin = localOutput(a, 2, op);
    end = localOutput(a, 3, op);
    deadbolt = output<int32_t>(a, 4, op);
    return a.result;
}

int32_t RmtClient::UDPDeleteCardUser(const QString &mac, int32_t cardNumber)
{
    return call(S("UDPDeleteCardUser"), {mac, cardNumber}).result;
}

int32_t RmtClient::UDPLoadLinkInfo(const QString &mac, const QString &reserved1, const QString &ip,
                                   const QString &subnetMask, const QString &reserved2)
{
    return call(S("UDPLoadLinkInfo"), {mac, reserved1, ip, subnetMask, reserved2}).result;
}

int32_t RmtClient::GetControlRecordCount(int32_t &deviceType, const QString &mac, const QString &ip, int32_t &count,
                                         bool readOldRecords)
{
    const QString op = S("GetControlRecordCount");
    const Answer a = call(op, {deviceType, mac, ip, count, readOldRecords});
    deviceType = output<int32_t>(a, 0, op);
    count = output<int32_t>(a, 1, op);
    return a.result;
}

int32_t RmtClient::GetRecords(int32_t &deviceType, const QString &mac, const QString &ip, QString &record)
{
    const QString op = S("GetRecords");
    // record is sent as well as received: output 0 replaces the device type and output 1 replaces
    // record.
    const Answer a = call(op, {deviceType, mac, ip, record});
    deviceType = output<int32_t>(a, 0, op);
    record = output<QString>(a, 1, op);
    return a.result;
}

int32_t RmtClient::InjectSwipe(const QString &mac, int32_t cardNumber, const QDateTime &when, int32_t &eventCode)
{
    const QString op = S("InjectSwipe");
    // eventCode is sent and replaced by output 0; the other arguments are inputs only.
    const Answer a = call(op, {mac, cardNumber, when, eventCode});
    eventCode = output<int32_t>(a, 0, op);
    return a.result;
}

int32_t RmtClient::InjectKeyOpen(const QString &mac, const QDateTime &when)
{
    return call(S("InjectKeyOpen"), {mac, when}).result;
}

int32_t RmtClient::InjectDoor(const QString &mac, bool open)
{
    return call(S("InjectDoor"), {mac, open}).result;
}

int32_t RmtClient::InjectSwitchCard(const QString &mac, int32_t cardNumber, bool inserted)
{
    return call(S("InjectSwitchCard"), {mac, cardNumber, inserted}).result;
}

int32_t RmtClient::ConfigureDevice(const QString &mac, const QString &key, int32_t value)
{
    return call(S("ConfigureDevice"), {mac, key, value}).result;
}

int32_t RmtClient::DeviceStatus(const QString &mac, QString &status)
{
    const QString op = S("DeviceStatus");
    // status is sent and replaced by the server's output 0.
    const Answer a = call(op, {mac, status});
    status = output<QString>(a, 0, op);
    return a.result;
}
