#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QString>
#include <cstdint>

// A simulated handset or record reader kept as one file: a text header of
// fixed size (key=value lines) followed by the device's memory (handset) or
// its records (reader). The file's presence is the device being plugged in.
// The layout and the status answers are described in docs/handsets.md.
namespace simhid {

inline constexpr int HeaderSize = 1024;
inline constexpr char Magic[] = "LockDesk simulated HID device 1";
inline constexpr int HandsetMemorySize = 0x24000;  // up to the end of log slot 9
inline constexpr int ReaderRecordSize = 13;        // bytes 7..19 of the answer to "read record"
inline constexpr int ReaderCapacity = 65535;

inline constexpr uint16_t VendorId = 0x1981;
inline constexpr uint16_t HandsetProductId = 0x114A;
inline constexpr uint16_t ReaderProductId = 0x0001;

enum class Kind { Handset, Reader, Other };

// Status bytes the simulated devices answer with besides success (0).
inline constexpr uint8_t StatusBadFrame = 0x01;     // wrong length, unknown command, bad value
inline constexpr uint8_t StatusBadChecksum = 0x03;  // the payload's checksum does not match
inline constexpr uint8_t StatusOutOfRange = 0xF2;   // an address outside the area the command may touch

class DeviceFile
{
public:
    // A new device file; a handset's memory starts erased (0xFF).
    static bool create(const QString &fileName, Kind kind, const QString &product, QString *error);
    static QString kindName(Kind kind);
    static bool parseKind(const QString &name, Kind *kind);

    explicit DeviceFile(QString fileName);
    // Opens the file and reads the header; false when it is gone or not a device file.
    bool open(QString *error = nullptr);
    bool saveHeader();

    Kind kind() const { return m_kind; }
    uint16_t vendorId() const;
    uint16_t productId() const;
    QString value(const QString &key, const QString &def = {}) const { return m_values.value(key, def); }
    int intValue(const QString &key, int def = 0) const;
    void setValue(const QString &key, const QString &value) { m_values.insert(key, value); }
    void setIntValue(const QString &key, int value) { m_values.insert(key, QString::number(value)); }

    // Handset memory (24-bit addresses).
    QByteArray readMemory(int address, int length);
    bool writeMemory(int address, const QByteArray &data);

    // Reader records (13 bytes each).
    int recordCount() const { return intValue(QStringLiteral("record-count")); }
    QByteArray record(int index);
    bool appendRecord(const QByteArray &record);
    bool clearRecords();

    // The device's answer to one output report (65 bytes, report ID first).
    // False when the device ignores the report (another device's code).
    bool answer(const uint8_t *report, uint8_t *reply);

    // The reader's clock: the workstation's clock moved by the offset set last.
    QDateTime readerClock() const;

private:
    uint8_t handsetCommand(const uint8_t *r, uint8_t *reply);
    uint8_t readerCommand(const uint8_t *r, uint8_t *reply);

    QString m_fileName;
    QFile m_file;
    Kind m_kind = Kind::Other;
    QMap<QString, QString> m_values;
};

// BCD of a two-digit value, and back (-1 for a byte that is not two decimal digits).
uint8_t toBcd(int value);
int fromBcd(uint8_t b);

// A reader record as it is kept and answered.
QByteArray packReaderRecord(const QDateTime &time, int readerId, int room, const QByteArray &card4);

// A log slot image (8192 bytes) holding the given records after the header.
struct LogRecord
{
    QByteArray card;  // 4 bytes, highest first as printed
    int kind = 1;     // opening kind, 2..10
    QDateTime time;
};
QByteArray packLogSlot(int building, int room, int floor, const QVector<LogRecord> &records);

}  // namespace simhid
