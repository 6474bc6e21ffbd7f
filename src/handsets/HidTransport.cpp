/*
 * Implements the HID transports. HidapiTransport works over hidapi, SimulatedHidTransport over
 * *.hid files read through simhid::DeviceFile, and SystemHidTransport joins the two and routes
 * open by the "sim:" prefix. DefaultHidTransport hands out an installed transport, or else a
 * static SystemHidTransport. HidDeviceWatch turns directory changes in /dev and in watched folders
 * into a single devicesChanged after a quiet period. Each device object owns its handle until it
 * is destroyed.
 */
#include "handsets/HidTransport.h"

#include "core/ProgramPaths.h"
#include "handsets/SimulatedHandset.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <hidapi.h>

namespace {

// Reported by real devices as blockPauseMs; simulated devices report 0.
constexpr int RealBlockPauseMs = 100;
// Device changes come in bursts (a node and its siblings); one rescan follows.
constexpr int SettleMs = 300;

QString fromWide(const wchar_t *s)
{
    // A null string becomes an empty QString.
    return s ? QString::fromWCharArray(s) : QString();
}

class HidapiDevice : public HidDevice
{
public:
    explicit HidapiDevice(hid_device *d)
        : m_device(d)
    {}
    // Closing the handle here is what makes destroying the device the same as closing it.
    ~HidapiDevice() override { hid_close(m_device); }
    bool writeReport(const uint8_t *data, int length) override
    {
        // Succeeds only when every byte was written; a short write counts as failure.
        return hid_write(m_device, data, size_t(length)) == length;
    }
    bool getInputReport(uint8_t *data, int length) override
    {
        // The report ID goes in the first byte; hidapi fills the rest.
        data[0] = 0;
        // A result of 0 or -1 counts as no report.
        return hid_get_input_report(m_device, data, size_t(length)) > 0;
    }
    int blockPauseMs() const override { return RealBlockPauseMs; }

private:
    hid_device *m_device;
};

// One exchange with a simulated device: the file is opened per report, so
// that the handset tool can unplug it or script a fault between two reports.
class SimulatedDevice : public HidDevice
{
public:
    explicit SimulatedDevice(QString fileName)
        : m_fileName(std::move(fileName))
    {}
    bool writeReport(const uint8_t *data, int length) override
    {
        // Cleared first, so a failed write never leaves an earlier reply for the next read.
        m_replyReady = false;
        simhid::DeviceFile f(m_fileName);
        if (!f.open())
            return false;
        // Each scripted write fault uses up one count and fails this write.
        if (consume(f, QStringLiteral("fail-writes")))
            return false;
        const int unplugAfter = f.intValue(QStringLiteral("unplug-after"));
        // With unplug-after 3, the first two writes count it down to 2 and then 1, and the third
        // deletes the file and fails.
        if (unplugAfter > 0) {
            if (unplugAfter == 1) {
                QFile::remove(m_fileName);
                return false;
            }
            f.setIntValue(QStringLiteral("unplug-after"), unplugAfter - 1);
            f.saveHeader();
        }
        // The fault counters tick before the length check, so scripted faults are used up even by
        // writes of the wrong length.
        if (length != HidReportLength)
            return false;
        // The write counts as sent even when no answer is produced; the following read then fails.
        m_replyReady = f.answer(data, m_reply);
        return true;
    }
    bool getInputReport(uint8_t *data, int length) override
    {
        simhid::DeviceFile f(m_fileName);
        // The reply stays ready after a read, so a second read returns the same bytes.
        if (!f.open() || consume(f, QStringLiteral("fail-reads")) || !m_replyReady || length != HidReportLength)
            return false;
        std::copy(m_reply, m_reply + HidReportLength, data);
        return true;
    }
    int blockPauseMs() const override { return 0; }

private:
    // Takes one from a scripted fault counter; true when one was left.
    static bool consume(simhid::DeviceFile &f, const QString &key)
    {
        const int left = f.intValue(key);
        // Zero or negative counters mean no fault is scripted.
        if (left <= 0)
            return false;
        f.setIntValue(key, left - 1);
        // Saved at once, so the count survives the reopening for each report.
        f.saveHeader();
        return true;
    }

    QString m_fileName;
    uint8_t m_reply[HidReportLength] = {};
    bool m_replyReady = false;
};

// Not owned here; the caller of SetDefaultHidTransport keeps it alive.
HidTransport *installedTransport = nullptr;

}  // namespace

HidapiTransport::HidapiTransport()
    : m_initialised(hid_init() == 0)
{}

HidapiTransport::~HidapiTransport()
{
    if (m_initialised)
        hid_exit();
}

QVector<HidDeviceInfo> HidapiTransport::enumerate()
{
    QVector<HidDeviceInfo> list;
    if (!m_initialised)
        return list;
    // Vendor 0 and product 0 list every device.
    hid_device_info *all = hid_enumerate(0, 0);
    for (hid_device_info *d = all; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QString::fromLocal8Bit(d->path);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.versionNumber = d->release_number;
        info.manufacturer = fromWide(d->manufacturer_string);
        info.product = fromWide(d->product_string);
        info.serialNumber = fromWide(d->serial_number);
        list.append(info);
    }
    // Freed only after every field has been copied into Qt strings.
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidDevice> HidapiTransport::open(const QString &path)
{
    if (!m_initialised)
        return nullptr;
    hid_device *d = hid_open_path(path.toLocal8Bit().constData());
    return d ? std::make_unique<HidapiDevice>(d) : nullptr;
}

SimulatedHidTransport::SimulatedHidTransport(QString folder)
    : m_folder(std::move(folder))
{}

QVector<HidDeviceInfo> SimulatedHidTransport::enumerate()
{
    QVector<HidDeviceInfo> list;
    // Sorted by name, so the listing order is stable.
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.hid")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        simhid::DeviceFile f(fi.absoluteFilePath());
        // Files that cannot be opened are left out of the list.
        if (!f.open())
            continue;
        HidDeviceInfo info;
        // "sim:" followed by the absolute file path, which is what open() takes.
        info.path = pathPrefix() + fi.absoluteFilePath();
        info.vendorId = f.vendorId();
        info.productId = f.productId();
        info.manufacturer = f.value(QStringLiteral("manufacturer"));
        info.product = f.value(QStringLiteral("product"));
        info.serialNumber = f.value(QStringLiteral("serial"));
        // The report lengths default to HidReportLength when the file sets none.
        info.inputReportLength = f.intValue(QStringLiteral("input-report-length"), HidReportLength);
        info.outputReportLength = f.intValue(QStringLiteral("output-report-length"), HidReportLength);
        list.append(info);
    }
    return list;
}

std::unique_ptr<HidDevice> SimulatedHidTransport::open(const QString &path)
{
    // Paths without the prefix, such as hidraw nodes, give null.
    if (!path.startsWith(pathPrefix()))
        return nullptr;
    const QString fileName = path.mid(pathPrefix().size());
    simhid::DeviceFile f(fileName);
    // Opened once only to check that the device is there; the device itself reopens the file for
    // each report.
    if (!f.open())
        return nullptr;
    return std::make_unique<SimulatedDevice>(fileName);
}

SystemHidTransport::SystemHidTransport() = default;

QVector<HidDeviceInfo> SystemHidTransport::enumerate()
{
    QVector<HidDeviceInfo> list = m_hidapi.enumerate();
    // A simulated transport is built on each call, so files added since the last call are listed,
    // after the real devices.
    list += SimulatedHidTransport(SimulatedHandsetFolder()).enumerate();
    return list;
}

std::unique_ptr<HidDevice> SystemHidTransport::open(const QString &path)
{
    if (path.startsWith(SimulatedHidTransport::pathPrefix()))
        return SimulatedHidTransport(SimulatedHandsetFolder()).open(path);
    return m_hidapi.open(path);
}

QString SimulatedHandsetFolder()
{
    return ProgramPaths::path(QStringLiteral("handsets"));
}

HidTransport &DefaultHidTransport()
{
    if (installedTransport)
        return *installedTransport;
    // Built on first use, and only when no transport is installed.
    static SystemHidTransport system;
    return system;
}

void SetDefaultHidTransport(HidTransport *transport)
{
    // Null puts the system transport back.
    installedTransport = transport;
}

HidDeviceWatch::HidDeviceWatch(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &HidDeviceWatch::devicesChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &HidDeviceWatch::folderChanged);
    // /dev is watched only where it exists as a folder.
    if (QFileInfo(QStringLiteral("/dev")).isDir())
        m_watcher->addPath(QStringLiteral("/dev"));
}

void HidDeviceWatch::watchFolder(const QString &folder)
{
    // The folder is created first so the watcher has an existing path to watch.
    QDir().mkpath(folder);
    m_watcher->addPath(folder);
}

void HidDeviceWatch::folderChanged()
{
    // Restarting the timer pushes devicesChanged back until changes stop for SettleMs.
    m_settle.start();
}
