#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>

// What dorvask simulates: the hotel's networked locks (on the network, or
// behind a controller), and room power switches. A device's memory (card
// users, stored records, settings) belongs to the device, not to the list:
// rebuilding the device list keeps the memory of every device that is added
// again, as real locks keep theirs when the server's list is rebuilt.
namespace Dorvask {

// Device types of the device list (AddDeviceToList).
enum ListType : int32_t {
    ListNetworkLock = 1,
    ListSwitch = 3,
    ListControllerLock = 4,
};

// Device types of OpenCon and the record calls.
enum ConnectType : int32_t {
    ConnectNetworkLock = 1,
    ConnectControllerLock = 2,
    ConnectSwitch = 3,
};

enum class DoorMode { Normal, HeldOpen, HeldClosed };

struct CardUser
{
    int32_t cardType = 0;
    int32_t doorNumber = 0;
    QDateTime begin;
    QDateTime end;
    bool deadbolt = false;
};

struct StoredRecord
{
    quint64 id = 0;
    int eventCode = 0;
    uint32_t cardNumber = 0;
    int cardType = 0;
    int doorNumber = 0;
    QDateTime time;
    bool collected = false;
};

struct Device
{
    int32_t listType = ListNetworkLock;
    QString mac;
    QString ip;
    QString subnetMask;

    // Simulation settings (ConfigureDevice, or keys of the device list file).
    bool online = true;
    bool lateConfirm = false;  // answers 37 where the workstation accepts it
    bool deadboltThrown = false;
    int cardCapacity = 0;
    qint64 clockSkewSecs = 0;  // lock clock minus the server's clock
    // The server goes down (as in a power cut) when this lock is next sent a
    // card user; the tests stop a batch in its middle with it. Not kept.
    bool stopOnCardUser = false;

    // Lock memory and state.
    std::map<uint32_t, CardUser> users;
    QVector<StoredRecord> records;
    DoorMode mode = DoorMode::Normal;
    bool doorOpen = false;
    int doorDelay = 0;
    int dataSaveMode = 0;
    int hostilityBrushCard = 0;
    int refusedInRow = 0;
    int remoteOpens = 0;

    // Power switch state.
    int circuitry1 = 0;
    int circuitry2 = 0;
    bool automatic = true;
    bool cardInserted = false;
    uint32_t switchCard = 0;

    bool isLock() const { return listType == ListNetworkLock || listType == ListControllerLock; }
    bool isSwitch() const { return listType == ListSwitch; }
};

// Per-connection state of the device-server session: the device opened with
// OpenCon and the records selected by GetControlRecordCount.
struct Session
{
    QString openMac;
    int suspendDepth = 0;
    QString recordMac;
    QVector<StoredRecord> recordQueue;
    // Records GetRecords handed over, by lock: they count as collected only
    // once the workstation confirms them with CloseCon (it has stored them by
    // then). A connection that ends without it leaves them to the next
    // collection.
    QHash<QString, QSet<quint64>> handedOver;
};

class DeviceStore
{
public:
    static constexpr int DefaultCardCapacity = 20000;
    static constexpr int MaxStoredRecords = 30000;
    static constexpr int DefaultDoorDelay = 5;
    static constexpr int DefaultDataSaveMode = 0;
    static constexpr int DefaultHostility = 10;
    static constexpr int MaxDoorNumber = 4;

    // Every status datagram goes through this.
    using Sink = std::function<void(const QByteArray &)>;
    void setSink(Sink sink) { m_sink = std::move(sink); }

    // Loads the device list file; false and *error when it cannot be read.
    bool load(const QString &fileName, QString *error);
    // Writes the device list atomically; false and *error on failure.
    bool save(const QString &fileName, QString *error) const;

    int listedCount() const { return int(m_listed.size()); }
    Device *listed(const QString &mac);

    // Device list operations.
    int32_t clearList();
    int32_t addToList(const QString &ip, const QString &mac, int32_t listType);

    // Operations of the session protocol (results as documented).
    int32_t openCon(Session &s, int32_t type, const QString &mac, const QString &ip);
    int32_t closeCon(Session &s);
    int32_t testLink(Session &s);
    int32_t loadControlsTime(Session &s);
    int32_t rmtOpenDoor(Session &s, int32_t door);
    int32_t longOpenDoor(Session &s, int32_t door);
    int32_t longCloseDoor(Session &s, int32_t door);
    int32_t openDoorDelayTime(Session &s, int32_t which, int32_t delay);
    int32_t dataSaveMode(Session &s, int32_t mode);
    int32_t hostilityBrushCard(Session &s, int32_t count);
    int32_t initializeControl(Session &s, int32_t option);
    int32_t autoControl(Session &s, int32_t mode);
    int32_t operatorPower(Session &s, int32_t c1, int32_t c2);
    int32_t addCardUser(const QString &mac, int32_t card, int32_t cardType, int32_t door, const QDateTime &begin,
                        const QDateTime &end, int32_t deadbolt);
    int32_t deleteCardUser(const QString &mac, int32_t card);
    int32_t loadLinkInfo(const QString &mac, const QString &ip, const QString &mask);
    int32_t recordCount(Session &s, int32_t type, const QString &mac, const QString &ip, bool old, int32_t *count);
    int32_t nextRecord(Session &s, int32_t type, const QString &mac, const QString &ip, QString *text);

    // Physical events and simulation settings.
    int32_t swipe(const QString &mac, int32_t card, const QDateTime &when, int32_t *event);
    int32_t keyOpen(const QString &mac, const QDateTime &when);
    int32_t door(const QString &mac, bool open);
    int32_t switchCard(const QString &mac, int32_t card, bool inserted);
    int32_t configure(const QString &mac, const QString &key, int32_t value);
    int32_t status(const QString &mac, QString *text);

    // The devices' memory (card users, records, settings, switch states) as
    // locks keep it through a power cut: saved while dorvask runs and read
    // back when it starts again. Devices not in the state are left as they are.
    QByteArray saveState() const;
    bool loadState(const QByteArray &json, QString *error);

    static bool validMac(const QString &mac);
    static bool validIp(const QString &ip);

private:
    Device &device(const QString &mac);
    void resetSettings(Device &d) const;
    // The device opened on the session, or a result code in *result.
    Device *opened(Session &s, int32_t *result);
    Device *openedLock(Session &s, int32_t *result);
    int32_t lateOr(const Device &d) const;
    QDateTime lockTime(const Device &d, const QDateTime &when) const;
    void store(Device &d, int event, uint32_t card, int cardType, const QDateTime &t);
    void sendLockEvent(const Device &d, int event, uint32_t card, const QDateTime &t);
    void sendSwitchReport(const Device &d);
    void emitDatagram(const QByteArray &b) const;

    std::map<QString, Device> m_devices;  // every device ever known, by MAC
    QStringList m_listed;                 // the device list, in order
    quint64 m_nextRecordId = 1;
    Sink m_sink;
};

}  // namespace Dorvask
