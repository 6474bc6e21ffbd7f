#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <cstdint>
#include <memory>

class QFileSystemWatcher;

// The HID transport under the handset and the record reader: enumerate the
// attached devices, open one, write an output report, fetch an input report,
// close it. Real devices go through hidapi (hidraw); the simulated handset and
// reader (files in the program folder's handsets/ folder) go through the same
// interface, so everything above it runs unchanged against either.

// Reports are at most this long: the report ID byte and 64 bytes.
inline constexpr int HidReportLength = 65;

struct HidDeviceInfo
{
    QString path;  // what open() takes
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
    QString manufacturer;
    QString product;
    QString serialNumber;
    int inputReportLength = HidReportLength;
    int outputReportLength = HidReportLength;
};

// An open device. Closing it is destroying it.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    // One output report, report ID first; false when the device refused it or is gone.
    virtual bool writeReport(const uint8_t *data, int length) = 0;
    // One input report of `length` bytes, report ID first; false when none came.
    virtual bool getInputReport(uint8_t *data, int length) = 0;
    // How long the device needs after a block write before it answers
    // (100 ms for the real handset; nothing for the simulated one).
    virtual int blockPauseMs() const = 0;
};

class HidTransport
{
public:
    virtual ~HidTransport() = default;
    virtual QVector<HidDeviceInfo> enumerate() = 0;
    // Null when the device cannot be opened for reading and writing.
    virtual std::unique_ptr<HidDevice> open(const QString &path) = 0;
};

// Real devices through hidapi's hidraw back-end.
class HidapiTransport : public HidTransport
{
public:
    HidapiTransport();
    ~HidapiTransport() override;
    QVector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const QString &path) override;

private:
    bool m_initialised = false;
};

// The simulated devices: every *.hid file of `folder` is a plugged-in device
// (docs/handsets.md). Paths are "sim:" followed by the file's path.
class SimulatedHidTransport : public HidTransport
{
public:
    explicit SimulatedHidTransport(QString folder);
    QVector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const QString &path) override;
    const QString &folder() const { return m_folder; }

    static QString pathPrefix() { return QStringLiteral("sim:"); }

private:
    QString m_folder;
};

// What the program uses: the real devices first, then the simulated ones of
// the program folder.
class SystemHidTransport : public HidTransport
{
public:
    SystemHidTransport();
    QVector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const QString &path) override;

private:
    HidapiTransport m_hidapi;
};

// The folder of the simulated devices: <program folder>/handsets.
QString SimulatedHandsetFolder();

// The process-wide transport (a SystemHidTransport unless one was installed).
HidTransport &DefaultHidTransport();
// Installs a transport for the whole process (tests, benchmarks); null puts
// the system transport back. The caller keeps ownership.
void SetDefaultHidTransport(HidTransport *transport);

// Stands for the device-change broadcast: watches /dev (hidraw nodes come and
// go as devices are plugged in and out) and the simulated devices' folder, and
// reports a change once things have settled.
class HidDeviceWatch : public QObject
{
    Q_OBJECT
public:
    explicit HidDeviceWatch(QObject *parent = nullptr);
    // Also watch this folder (made when missing).
    void watchFolder(const QString &folder);

signals:
    void devicesChanged();

private:
    void folderChanged();

    QFileSystemWatcher *m_watcher;
    QTimer m_settle;
};
