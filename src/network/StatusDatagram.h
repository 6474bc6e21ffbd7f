#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

// The three status datagrams the device server sends to the workstation's UDP
// port 7800 (layout byte for byte in docs/device-server-protocol.md).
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

// "0A0B1101" <-> 4 bytes; false when the text is not exactly 8 hex digits.
bool hexToBytes4(const QString &hex, QByteArray *out);
QString bytesToHex(const char *bytes, int count);

// The card number as the locks know it (the decimal value of the last six hex
// digits of the card serial) in the 8-digit form of the datagrams.
QString cardNumberHex(uint32_t cardNumber);

}  // namespace StatusDatagram
