#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <variant>

// The wire format spoken between the workstation and the device server
// (dorvask). docs/device-server-protocol.md describes it for people; this
// header is the one place both sides take it from.
//
// A frame is a 4-byte big-endian payload length followed by the payload. The
// payload starts with one byte saying what it is (request, answer, error
// answer) and carries typed values: 32-bit integers, UTF-8 texts, date-times
// and Booleans, each with a one-byte type tag.
namespace Rmt {

// TCP port of the device server (the workstation's RmtPort) and the UDP port
// the workstation listens on for status datagrams.
inline constexpr quint16 DefaultPort = 2008;
inline constexpr quint16 DefaultStatusPort = 7800;

// No request or answer comes anywhere near this; a bigger length is garbage
// or an attack and is refused before anything is buffered.
inline constexpr quint32 MaxPayload = 64 * 1024;
inline constexpr int HeaderSize = 4;

// Default time a client waits for one answer.
inline constexpr int DefaultTimeoutMs = 3000;

// Device server results. 0 is success; 37 also counts where the caller allows it.
enum Result : int32_t {
    Done = 0,
    DeviceNotInList = 1,
    DeviceNoAnswer = 2,
    DeviceBusy = 3,
    DeviceRefused = 4,
    InvalidArgument = 5,
    StoreFailed = 6,
    NoRecords = 9,
    CardMemoryFull = 15,
    CardUserNotFound = 20,
    InvalidCardNumber = 21,
    InvalidDate = 22,
    NotConnected = 35,
    WrongDeviceType = 36,
    DoneLate = 37,
    DoorModeNotSupported = 38,
    InvalidCircuit = 40,
    SwitchOffline = 41,
    MalformedRequest = 60,
    NotAuthenticated = 61,
    UnknownOperation = 62,
};

// A short English description of a result, for tools and logs (the program
// itself shows the ControlEvent texts of the language file).
QString resultText(int32_t result);

// First byte of a payload.
enum class MessageKind : quint8 {
    Request = 1,
    Answer = 2,
    ErrorAnswer = 3,
};

// Type tags of the values.
enum class ValueType : quint8 {
    Integer = 1,   // int32, big-endian
    Text = 2,      // uint32 byte count, UTF-8 bytes
    DateTime = 3,  // uint16 year, then month, day, hour, minute, second as bytes; all zero = no date.
                   // A wall-clock time without a zone; decoded values carry Qt::UTC as their spec.
    Boolean = 4,   // one byte, 0 or 1
};

using Value = std::variant<int32_t, QString, QDateTime, bool>;
using Values = QVector<Value>;

ValueType typeOf(const Value &v);
QString typeName(ValueType t);

struct Request
{
    QString operation;
    Values args;
};

struct Answer
{
    int32_t result = 0;
    Values outputs;  // the by-reference arguments of the operation, in order
};

struct ErrorAnswer
{
    int32_t code = MalformedRequest;
    QString message;
};

using Message = std::variant<Request, Answer, ErrorAnswer>;

// Whole frames (header included).
QByteArray encodeFrame(const Message &m);

// Decodes one payload (without its header). Returns nullopt and sets *error to
// a short reason when the bytes are not exactly one well-formed message.
std::optional<Message> decodePayload(const QByteArray &payload, QString *error);

// Splits a byte stream into payloads. feed() appends what arrived; next()
// hands out complete payloads one at a time. A length of zero or above
// MaxPayload makes the stream unusable (there is no way to find the next
// frame), which broken() then reports: the owner answers and drops the peer.
class FrameReader
{
public:
    void feed(const QByteArray &bytes);
    // True and the payload in *payload when a whole frame is buffered.
    bool next(QByteArray *payload);
    bool broken() const { return m_broken; }
    QString brokenReason() const { return m_reason; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_broken = false;
    QString m_reason;
};

// The shared access token: [DeviceServer] Token in Tamberlyn.ini of the
// program folder. When the key is missing, 32 random bytes (hex) are written
// there first, so the workstation and a dorvask in the same folder agree
// without anyone typing a secret. Empty when the file cannot be written.
QString deviceServerToken();

// Constant-time comparison of two tokens (their lengths do not leak either).
bool tokensEqual(const QString &a, const QString &b);

// Names of the settings shared by the server and its tools.
namespace Setting {
inline const QString Section = QStringLiteral("DeviceServer");
inline const QString Token = QStringLiteral("Token");
inline const QString ListenAddress = QStringLiteral("ListenAddress");
inline const QString Port = QStringLiteral("Port");
inline const QString StatusPort = QStringLiteral("StatusPort");
}  // namespace Setting

// The authentication request every connection sends first.
inline const QString AuthenticateOperation = QStringLiteral("Authenticate");

}  // namespace Rmt
