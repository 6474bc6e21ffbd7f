#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>

// The three status datagrams the device server sends to the workstation's UDP
// port 7800 (layout byte for byte in docs/device-server-protocol.md), and the
// seal that authenticates them.
// MACs and card numbers travel as 4 bytes and are written here as 8
// upper-case hex digits in datagram order.
namespace StatusDatagram {

inline constexpr quint8 Marker = 2;   // byte 0 of every datagram
inline constexpr quint8 Trailer = 3;  // byte 21 of a lock report, byte 15 of a switch report

// Byte 1: who reports.
enum Source : quint8 {
    NetworkLock = 1,     // a lock on the network (lock type 1)
    PowerSwitch = 2,     // a room power switch
    ControllerLock = 3,  // a lock behind a controller (lock type 2)
};

// Byte 2 of a lock report.
enum LockReportKind : quint8 {
    DoorStateReport = 1,
    LockEventReport = 2,
};

// Door state byte of a lock report.
enum DoorState : quint8 {
    DoorUnknown = 0,
    DoorClosed = 1,
    DoorOpen = 3,
};

// Switch status byte of a switch report.
enum SwitchStatus : quint8 {
    SwitchOffline = 1,
    SwitchNoCard = 2,
    SwitchCardInserted = 3,
};

// Event codes of a lock event (and of a stored record).
enum EventCode : quint8 {
    EventCardUnknown = 0x30,     // card is not a card user of this lock
    EventCardNotValid = 0x31,    // card user outside its validity
    EventCardOpened = 0x32,      // card opened the door
    EventDoorHeldClosed = 0x34,  // door held closed or deadbolted: card refused
    EventKeyOpened = 0x35,       // mechanical key opened the door
    EventSwipeAlarm = 0x38,      // too many refused swipes in a row
};

inline constexpr int LockReportSize = 22;
inline constexpr int SwitchReportSize = 16;

struct DoorStateReportData
{
    quint8 source = NetworkLock;
    QString mac;
    quint8 doorState = DoorUnknown;
};

struct LockEventData
{
    quint8 source = NetworkLock;
    QString mac;
    QString cardNumber;  // 8 hex digits
    quint8 eventCode = 0;
    quint8 doorNumber = 0;  // byte 12, which the workstation does not read
    QDateTime time;         // seconds precision, years 2000..2255
    quint8 doorState = DoorUnknown;
};

struct SwitchReportData
{
    QString mac;
    QString cardNumber;
    quint8 circuitry1 = 0;
    quint8 circuitry2 = 0;
    quint8 alarmState = 0;
    quint8 switchStatus = SwitchNoCard;
    quint8 doorContact = 0;  // 0 closed, 1 open
};

enum class Kind { Invalid, DoorState, LockEvent, SwitchReport };

struct Decoded
{
    Kind kind = Kind::Invalid;
    DoorStateReportData door;
    LockEventData event;
    SwitchReportData switchReport;
};

QByteArray encodeDoorState(const DoorStateReportData &d);
QByteArray encodeLockEvent(const LockEventData &e);
QByteArray encodeSwitchReport(const SwitchReportData &s);

// Turns the bytes of one datagram into fields, with the checks every
// receiver needs (markers, lengths, a real calendar date). Anything that
// fails them is Kind::Invalid. No side effects.
Decoded decode(const QByteArray &datagram);

// --- Authentication ---
//
// Every datagram travels sealed: its bytes as above, then a sequence number
// (8 bytes, big-endian) and an HMAC-SHA256 (32 bytes) over both, keyed with
// the device-server token. The workstation takes a datagram only when the
// HMAC is right and its sequence number is above every one it took before,
// so a forged report and a recorded one sent again are both dropped.

inline constexpr int SequenceSize = 8;
inline constexpr int TagSize = 32;
inline constexpr int SealSize = SequenceSize + TagSize;

// The HMAC key of a token (its UTF-8 bytes).
QByteArray sealKey(const QString &token);

// datagram, sequence number and HMAC.
QByteArray seal(const QByteArray &datagram, quint64 sequence, const QByteArray &key);

// The sender's sequence numbers: the microseconds since 1970 at each datagram
// and above the last one, so that a restarted sender goes on above what it
// sent before (as long as its clock does not go back).
class SealSequence
{
public:
    quint64 next();

private:
    quint64 m_last = 0;
};

// The receiving end: checks the HMAC in constant time and that the sequence
// number rises. Not thread-safe: one per socket.
class SealCheck
{
public:
    explicit SealCheck(QByteArray key)
        : m_key(std::move(key))
    {}
    enum Verdict { Accepted, Forged, Replayed };
    // Accepted: *datagram holds the bytes without the seal.
    Verdict check(const QByteArray &sealed, QByteArray *datagram);
    quint64 lastSequence() const { return m_last; }

private:
    QByteArray m_key;
    quint64 m_last = 0;
};

// "0A0B1101" <-> 4 bytes; false when the text is not exactly 8 hex digits.
bool hexToBytes4(const QString &hex, QByteArray *out);
QString bytesToHex(const char *bytes, int count);

// The card number as the locks know it (the decimal value of the last six hex
// digits of the card serial) in the 8-digit form of the datagrams.
QString cardNumberHex(uint32_t cardNumber);

}  // namespace StatusDatagram
