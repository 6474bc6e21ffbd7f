/*
 * Fakes a folder of plugged-in devices for tests and watches how the code under test opens them.
 * CountingTransport forwards enumerate and open to a SimulatedHidTransport on the folder. It wraps
 * each device it opens in Counted, whose constructor and destructor move a counter the transport
 * owns, so openHandles gives the handles alive now while opened keeps the total of successful
 * opens. SimDevices owns a temporary folder with one <name>.hid file per device, and each reading
 * or writing helper opens that file afresh, so changes made between calls are seen. hexBytes
 * renders a byte range for readable comparisons.
 */
#pragma once

#include "handsets/HidTransport.h"
#include "handsets/SimulatedHandset.h"

#include <QDir>
#include <QtTest>

// Simulated handsets and readers in a folder, reached through the real
// transport interface. Counts the handles that are open at any moment, so a
// test sees a handle that a rescan forgot to close.
class CountingTransport : public HidTransport
{
public:
    explicit CountingTransport(const QString &folder)
        : m_sim(folder)
    {}
    QVector<HidDeviceInfo> enumerate() override { return m_sim.enumerate(); }
    std::unique_ptr<HidDevice> open(const QString &path) override
    {
        auto d = m_sim.open(path);
        if (!d)
            return nullptr;
        ++opened;
        // Counted keeps a pointer to open_ and decrements it when destroyed, so every handle must
        // be destroyed before this transport is.
        return std::make_unique<Counted>(std::move(d), &open_);
    }
    int openHandles() const { return open_; }
    // Only ever grows: five rescans of one plugged handset end at 6, while openHandles stays at 1.
    int opened = 0;

private:
    class Counted : public HidDevice
    {
    public:
        Counted(std::unique_ptr<HidDevice> d, int *count)
            : m_d(std::move(d))
            , m_count(count)
        {
            ++*m_count;
        }
        ~Counted() override { --*m_count; }
        bool writeReport(const uint8_t *data, int length) override { return m_d->writeReport(data, length); }
        bool getInputReport(uint8_t *data, int length) override { return m_d->getInputReport(data, length); }
        // Zero whatever the wrapped device would report; the two report calls are forwarded
        // unchanged.
        int blockPauseMs() const override { return 0; }

    private:
        std::unique_ptr<HidDevice> m_d;
        int *m_count;
    };
    SimulatedHidTransport m_sim;
    int open_ = 0;
};

class SimDevices
{
public:
    // On a failed check QVERIFY records the failure and returns from the constructor; the object
    // still exists without a usable folder.
    SimDevices() { QVERIFY(m_dir.isValid()); }
    QString folder() const { return m_dir.path(); }
    // For example file("lma") gives "<folder>/lma.hid", which is why the scan test checks the
    // device path for the ending "b-reader.hid".
    QString file(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".hid"); }

    void plug(const QString &name, simhid::Kind kind, const QString &product = {})
    {
        QString error;
        // An empty product falls back to the kind's own name.
        QVERIFY2(simhid::DeviceFile::create(file(name), kind,
                                            product.isEmpty() ? simhid::DeviceFile::kindName(kind) : product, &error),
                 qPrintable(error));
    }
    void unplug(const QString &name) { QFile::remove(file(name)); }

    // Sets header values of a device file (faults, counters).
    void set(const QString &name, const QMap<QString, QString> &values)
    {
        simhid::DeviceFile f(file(name));
        QVERIFY(f.open());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            f.setValue(it.key(), it.value());
        QVERIFY(f.saveHeader());
    }
    QString value(const QString &name, const QString &key)
    {
        simhid::DeviceFile f(file(name));
        // An empty result also means the file could not be opened, as after unplug.
        return f.open() ? f.value(key) : QString();
    }
    QByteArray memory(const QString &name, int address, int length)
    {
        simhid::DeviceFile f(file(name));
        return f.open() ? f.readMemory(address, length) : QByteArray();
    }
    void writeMemory(const QString &name, int address, const QByteArray &data)
    {
        simhid::DeviceFile f(file(name));
        QVERIFY(f.open());
        QVERIFY(f.writeMemory(address, data));
    }
    void addRecord(const QString &name, const QDateTime &when, int id, int room, const QByteArray &card)
    {
        simhid::DeviceFile f(file(name));
        QVERIFY(f.open());
        QVERIFY(f.appendRecord(simhid::packReaderRecord(when, id, room, card)));
    }
    int recordCount(const QString &name)
    {
        simhid::DeviceFile f(file(name));
        // -1 when the file cannot be opened.
        return f.open() ? f.recordCount() : -1;
    }

private:
    QTemporaryDir m_dir;
};

// The bytes as "24 03 04 ..." for readable comparisons.
inline QString hexBytes(const uint8_t *data, int from, int to)
{
    QStringList parts;
    // Both ends are included, so from 1 to 4 gives four bytes; each is two upper-case hex digits,
    // so 10 shows as "0A".
    for (int i = from; i <= to; ++i)
        parts << QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}
