#pragma once

#include "network/RmtProtocol.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QTcpSocket;

// Why a device server call did not produce a result.
class RmtError : public std::runtime_error
{
public:
    enum Kind {
        ConnectFailed,  // host unreachable, connection refused, connection lost
        Timeout,        // no (complete) answer within the call's time
        Malformed,      // the answer could not be read
        Refused,        // the server refused the access token (61)
        ServerError,    // the server answered with an error frame (60, 62)
    };

    RmtError(Kind kind, const QString &message, int32_t code = 0)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_code(code)
    {}
    Kind kind() const { return m_kind; }
    // The error code of an error answer (60, 61, 62), 0 otherwise.
    int32_t code() const { return m_code; }

private:
    Kind m_kind;
    int32_t m_code;
};

// One connection to the device server. Every method is one operation with the
// designed name and argument order; it returns the server's 32-bit result
// and writes the by-reference outputs back. Anything that keeps a result
// from arriving is thrown as RmtError; the connection is then dropped and
// the next call connects and authenticates again.
//
// Blocking: use the object only on the thread that created it (each of the
// command thread, the record collector and the data module has its own).
class RmtClient
{
public:
    // The token is read from (or first written to) Tamberlyn.ini.
    RmtClient(const QString &host, quint16 port, int timeoutMs = Rmt::DefaultTimeoutMs);
    RmtClient(const QString &host, quint16 port, const QString &token, int timeoutMs = Rmt::DefaultTimeoutMs);
    ~RmtClient();
    RmtClient(const RmtClient &) = delete;
    RmtClient &operator=(const RmtClient &) = delete;

    // Connects and authenticates now (calls do it on demand).
    void open();
    void close();
    bool isOpen() const;

    int timeout() const { return m_timeoutMs; }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // Device list and batches.
    int32_t DeviceSuspend();
    int32_t DeviceResume();
    int32_t CloseCon();
    int32_t ClearDeviceList();
    int32_t SaveDeviceList();
    int32_t StopScanControl();
    int32_t AddDeviceToList(const QString &ip, const QString &mac, int32_t deviceType);
    int32_t OpenCon(int32_t &deviceType, const QString &mac, const QString &ip);

    // The device opened with OpenCon.
    int32_t TestLink();
    int32_t LoadControlsTime();
    int32_t RmtOpenDoor(int32_t &doorNumber);
    int32_t ExigLongOpenDoor(int32_t &doorNumber);
    int32_t ExigLongCloseDoor(const QString &reserved, int32_t &doorNumber);
    int32_t OpenDoorDelayTime(int32_t which, int32_t &delay);
    int32_t DataSaveMode(int32_t &mode);
    int32_t HostilityBrushCard(int32_t &count);
    int32_t InitializeControl(int32_t &option);
    int32_t AutoContol(int32_t mode);
    int32_t RmtOperatorPower(int32_t &circuitry1, int32_t &circuitry2);

    // Addressed by MAC.
    int32_t UDPAddCardUser(const QString &mac, int32_t cardNumber, int32_t &cardType, int32_t &doorNumber,
                           int32_t reserved1, int32_t reserved2, QDateTime &begin, QDateTime &end, int32_t reserved3,
                           int32_t &deadbolt);
    int32_t UDPDeleteCardUser(const QString &mac, int32_t cardNumber);
    int32_t UDPLoadLinkInfo(const QString &mac, const QString &reserved1, const QString &ip, const QString &subnetMask,
                            const QString &reserved2);

    // Stored records.
    int32_t GetControlRecordCount(int32_t &deviceType, const QString &mac, const QString &ip, int32_t &count,
                                  bool readOldRecords);
    int32_t GetRecords(int32_t &deviceType, const QString &mac, const QString &ip, QString &record);

    // Physical events and simulation settings of dorvask (the card tool and
    // the tests play the hotel's guests and doors through these).
    int32_t InjectSwipe(const QString &mac, int32_t cardNumber, const QDateTime &when, int32_t &eventCode);
    int32_t InjectKeyOpen(const QString &mac, const QDateTime &when);
    int32_t InjectDoor(const QString &mac, bool open);
    int32_t InjectSwitchCard(const QString &mac, int32_t cardNumber, bool inserted);
    int32_t ConfigureDevice(const QString &mac, const QString &key, int32_t value);
    int32_t DeviceStatus(const QString &mac, QString &status);

    // Any request; the building block of the methods above (and of tests
    // that need to send what no method sends).
    Rmt::Answer call(const QString &operation, const Rmt::Values &args);

private:
    void ensureOpen();
    Rmt::Answer exchange(const Rmt::Request &request);
    [[noreturn]] void fail(RmtError::Kind kind, const QString &message, int32_t code = 0);

    QString m_host;
    quint16 m_port;
    QString m_token;
    bool m_tokenFromSettings;
    int m_timeoutMs;
    std::unique_ptr<QTcpSocket> m_socket;
    Rmt::FrameReader m_reader;
};
