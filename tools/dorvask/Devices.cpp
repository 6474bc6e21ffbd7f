/*
 * Keeps the state of simulated locks and power switches. Every device ever seen is held in a map
 * keyed by normalized MAC, with a separate ordered list of the devices currently listed. openCon
 * records the connected MAC on a Session. The per-session calls then check through opened or
 * openedLock that the device is still listed, online and of the right kind before changing it and
 * answering Done or DoneLate. Calls by MAC (swipe, keyOpen, door, switchCard) simulate events:
 * they store records on a lock and pass encoded status datagrams to the sink. Records are read
 * with recordCount then nextRecord, and are marked collected only at closeCon.
 */
#include "Devices.h"

#include "core/IniFile.h"
#include "network/ControlRecord.h"
#include "network/RmtProtocol.h"
#include "network/StatusDatagram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Rmt;
namespace SD = StatusDatagram;

namespace Dorvask {

namespace {

// Card numbers run from 1 to this value in addCardUser and deleteCardUser; swipe also accepts 0.
constexpr uint32_t MaxCardNumber = 0xFFFFFF;  // six hex digits of the card serial
constexpr int MaxCardType = 15;
// Inclusive ranges the setters accept; anything outside them answers InvalidArgument.
constexpr int MinDoorDelay = 1, MaxDoorDelay = 25;
constexpr int MinHostility = 4, MaxHostility = 200;
constexpr int MaxDataSaveMode = 3;
// With this data save mode only openings by card or key are stored.
constexpr int DataSaveOpeningsOnly = 1;
// Every stored record and every lock event carries door 1.
constexpr int LockDoorNumber = 1;

// Values accepted by initializeControl; any other option answers InvalidArgument.
enum InitOption { InitParameters = 0, InitRecords = 1, InitCardUsers = 2 };

// Trims and upper-cases, so " aa01 " and "AA01" reach the same device.
QString norm(const QString &mac)
{
    return mac.trimmed().toUpper();
}

quint8 doorByte(const Device &d)
{
    return d.doorOpen ? SD::DoorOpen : SD::DoorClosed;
}

quint8 lockSource(const Device &d)
{
    // Controller locks report themselves as such; every other device is reported as a network
    // lock.
    return d.listType == ListControllerLock ? SD::ControllerLock : SD::NetworkLock;
}

QString modeName(DoorMode m)
{
    // Gives the door mode's text for status; Normal and any unnamed value both give "normal".
    switch (m) {
    case DoorMode::HeldOpen:
        return QStringLiteral("held-open");
    case DoorMode::HeldClosed:
        return QStringLiteral("held-closed");
    case DoorMode::Normal:
        break;
    }
    return QStringLiteral("normal");
}

bool matchesConnectType(const Device &d, int32_t type)
{
    // The requested connection type must match the device's list type; an unknown type never
    // matches.
    switch (type) {
    case ConnectNetworkLock:
        return d.listType == ListNetworkLock;
    case ConnectControllerLock:
        return d.listType == ListControllerLock;
    case ConnectSwitch:
        return d.listType == ListSwitch;
    default:
        return false;
    }
}

}  // namespace

// Valid when StatusDatagram's hexToBytes4 accepts the trimmed text; the decoded bytes are
// discarded.
bool DeviceStore::validMac(const QString &mac)
{
    QByteArray bytes;
    return SD::hexToBytes4(mac.trimmed(), &bytes);
}

bool DeviceStore::validIp(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255)
            return false;
        // The digit check rejects text that toInt would still accept, such as "+1".
        for (const QChar c : p) {
            if (!c.isDigit())
                return false;
        }
    }
    return true;
}

// Restores door delay, save mode and hostility to their defaults, sets the door back to normal and
// clears the refusal count; users and records stay.
void DeviceStore::resetSettings(Device &d) const
{
    d.doorDelay = DefaultDoorDelay;
    d.dataSaveMode = DefaultDataSaveMode;
    d.hostilityBrushCard = DefaultHostility;
    d.mode = DoorMode::Normal;
    d.refusedInRow = 0;
}

// Finds or creates the device; a new one gets the default card capacity and settings. Being in the
// map does not mean being listed.
Device &DeviceStore::device(const QString &mac)
{
    const QString key = norm(mac);
    auto it = m_devices.find(key);
    if (it == m_devices.end()) {
        Device d;
        d.mac = key;
        d.cardCapacity = DefaultCardCapacity;
        resetSettings(d);
        it = m_devices.emplace(key, std::move(d)).first;
    }
    return it->second;
}

// Null for any device that is not on the list. The map lookup finds every listed MAC, because
// addToList creates the device before listing it.
Device *DeviceStore::listed(const QString &mac)
{
    const QString key = norm(mac);
    if (!m_listed.contains(key))
        return nullptr;
    return &m_devices.at(key);
}

// Replaces the device list with the file's entries, numbered [Device1] to [DeviceN].
bool DeviceStore::load(const QString &fileName, QString *error)
{
    if (!QFile::exists(fileName)) {
        *error = QStringLiteral("%1 does not exist").arg(fileName);
        return false;
    }
    const IniFile ini(fileName);
    // A missing Count reads as -1 and fails; Count 0 gives an empty list.
    const int count = ini.readInteger(QStringLiteral("Devices"), QStringLiteral("Count"), -1);
    if (count < 0) {
        *error = QStringLiteral("%1 has no [Devices] Count").arg(fileName);
        return false;
    }
    // The list is cleared before the entries are read, so a bad entry stops the load with only the
    // earlier entries listed.
    m_listed.clear();
    for (int i = 1; i <= count; ++i) {
        const QString sec = QStringLiteral("Device%1").arg(i);
        const QString mac = ini.readString(sec, QStringLiteral("MAC"));
        const QString ip = ini.readString(sec, QStringLiteral("IP"));
        const int type = ini.readInteger(sec, QStringLiteral("Type"), 0);
        if (addToList(ip, mac, type) != Done) {
            *error = QStringLiteral("%1: [%2] is not a valid device").arg(fileName, sec);
            return false;
        }
        Device &d = device(mac);
        // Optional keys fall back to the device's current values, so a known device keeps its
        // settings when a key is absent.
        d.subnetMask = ini.readString(sec, QStringLiteral("SubnetMask"), d.subnetMask);
        d.online = ini.readBool(sec, QStringLiteral("Online"), d.online);
        d.lateConfirm = ini.readBool(sec, QStringLiteral("LateConfirm"), d.lateConfirm);
        d.cardCapacity = ini.readInteger(sec, QStringLiteral("CardCapacity"), d.cardCapacity);
    }
    return true;
}

// Writes the list in order, numbered from 1, with only the values that differ from their defaults.
// QSaveFile replaces the file only when every write and the commit succeed.
bool DeviceStore::save(const QString &fileName, QString *error) const
{
    QByteArray text = "; Device list of dorvask, written by SaveDeviceList.\r\n[Devices]\r\n";
    text += "Count=" + QByteArray::number(m_listed.size()) + "\r\n";
    int i = 0;
    for (const QString &mac : m_listed) {
        const Device &d = m_devices.at(mac);
        text += "\r\n[Device" + QByteArray::number(++i) + "]\r\n";
        text += "Type=" + QByteArray::number(d.listType) + "\r\n";
        text += "MAC=" + d.mac.toUtf8() + "\r\n";
        text += "IP=" + d.ip.toUtf8() + "\r\n";
        if (!d.subnetMask.isEmpty())
            text += "SubnetMask=" + d.subnetMask.toUtf8() + "\r\n";
        if (!d.online)
            text += "Online=0\r\n";
        if (d.lateConfirm)
            text += "LateConfirm=1\r\n";
        if (d.cardCapacity != DefaultCardCapacity)
            text += "CardCapacity=" + QByteArray::number(d.cardCapacity) + "\r\n";
    }
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

// Only the list is emptied; devices keep their users and records in the map, and adding one again
// brings them back.
int32_t DeviceStore::clearList()
{
    m_listed.clear();
    return Done;
}

// Checks run in order: MAC, list type, then the address, which a network lock must have and every
// other type must leave empty.
int32_t DeviceStore::addToList(const QString &ip, const QString &mac, int32_t listType)
{
    if (!validMac(mac))
        return InvalidArgument;
    if (listType != ListNetworkLock && listType != ListSwitch && listType != ListControllerLock)
        return InvalidArgument;
    // Only locks on the network have an address; the others are reached by MAC.
    if (listType == ListNetworkLock ? !validIp(ip.trimmed()) : !ip.trimmed().isEmpty())
        return InvalidArgument;
    // Adding a listed MAC again updates its type and address without a second list entry.
    Device &d = device(mac);
    d.listType = listType;
    d.ip = ip.trimmed();
    if (!m_listed.contains(d.mac))
        m_listed.append(d.mac);
    return Done;
}

// Devices set to confirm late answer DoneLate where the call succeeds.
int32_t DeviceStore::lateOr(const Device &d) const
{
    return d.lateConfirm ? DoneLate : Done;
}

// A valid caller time is used as given. Otherwise the local time, with milliseconds dropped, is
// labelled UTC and shifted by the clock skew: 14:05:30.750 with a skew of 60 gives 14:06:30 UTC.
QDateTime DeviceStore::lockTime(const Device &d, const QDateTime &when) const
{
    if (when.isValid())
        return when;
    // Times on the wire are zone-less wall-clock values (decoded as UTC);
    // the lock's own clock is read the same way so the two compare.
    const QDateTime local = QDateTime::currentDateTime();
    const QTime now = local.time();
    return QDateTime(local.date(), QTime(now.hour(), now.minute(), now.second()), Qt::UTC).addSecs(d.clockSkewSecs);
}

// The open MAC is cleared first, so a failed open leaves the session unconnected.
int32_t DeviceStore::openCon(Session &s, int32_t type, const QString &mac, const QString &ip)
{
    s.openMac.clear();
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!matchesConnectType(*d, type))
        return WrongDeviceType;
    // A lock asked for at another address is not there to answer.
    if (!d->online || (!ip.trimmed().isEmpty() && !d->ip.isEmpty() && ip.trimmed() != d->ip))
        return d->isSwitch() ? SwitchOffline : DeviceNoAnswer;
    // Stores the normalized MAC, which is the form listed() and nextRecord compare against.
    s.openMac = d->mac;
    return Done;
}

// Disconnects, then marks as collected each record that nextRecord handed out, and forgets what
// was handed out.
int32_t DeviceStore::closeCon(Session &s)
{
    s.openMac.clear();
    // The workstation has stored what it was handed: now the locks mark it.
    for (auto it = s.handedOver.cbegin(); it != s.handedOver.cend(); ++it) {
        // A device taken off the list since its records were handed out is skipped, and its
        // records stay uncollected.
        Device *d = listed(it.key());
        if (!d)
            continue;
        for (StoredRecord &stored : d->records)
            if (it.value().contains(stored.id))
                stored.collected = true;
    }
    s.handedOver.clear();
    return Done;
}

// Checks in order that the session is connected, the device is still listed and it is online; each
// failure sets its own result.
Device *DeviceStore::opened(Session &s, int32_t *result)
{
    if (s.openMac.isEmpty()) {
        *result = NotConnected;
        return nullptr;
    }
    Device *d = listed(s.openMac);
    if (!d) {
        *result = DeviceNotInList;
        return nullptr;
    }
    if (!d->online) {
        *result = d->isSwitch() ? SwitchOffline : DeviceNoAnswer;
        return nullptr;
    }
    *result = Done;
    return d;
}

// The device opened on this session when it is a lock; otherwise null with
// the result to answer.
Device *DeviceStore::openedLock(Session &s, int32_t *result)
{
    Device *d = opened(s, result);
    if (d && !d->isLock()) {
        *result = WrongDeviceType;
        return nullptr;
    }
    return d;
}

// Works for switches as well as locks.
int32_t DeviceStore::testLink(Session &s)
{
    int32_t r;
    Device *d = opened(s, &r);
    return d ? lateOr(*d) : r;
}

// Setting the lock's time puts its clock back in step: the skew becomes 0.
int32_t DeviceStore::loadControlsTime(Session &s)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    d->clockSkewSecs = 0;
    return lateOr(*d);
}

int32_t DeviceStore::rmtOpenDoor(Session &s, int32_t door)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    // Door numbers start at 1 here; longOpenDoor and longCloseDoor also accept 0.
    if (door < 1 || door > MaxDoorNumber)
        return InvalidArgument;
    ++d->remoteOpens;
    return lateOr(*d);
}

int32_t DeviceStore::longOpenDoor(Session &s, int32_t door)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    if (door < 0 || door > MaxDoorNumber)
        return InvalidArgument;
    // Door number 0 gives the door back to normal operation.
    d->mode = door == 0 ? DoorMode::Normal : DoorMode::HeldOpen;
    return lateOr(*d);
}

// Answers plain Done on success, even when the device confirms late.
int32_t DeviceStore::longCloseDoor(Session &s, int32_t door)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    // Locks behind a controller cannot lock guests out.
    if (d->listType == ListControllerLock)
        return DoorModeNotSupported;
    if (door < 0 || door > MaxDoorNumber)
        return InvalidArgument;
    d->mode = door == 0 ? DoorMode::Normal : DoorMode::HeldClosed;
    return Done;
}

int32_t DeviceStore::openDoorDelayTime(Session &s, int32_t which, int32_t delay)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    // Only delay set 1 is accepted.
    if (which != 1 || delay < MinDoorDelay || delay > MaxDoorDelay)
        return InvalidArgument;
    d->doorDelay = delay;
    return Done;
}

int32_t DeviceStore::dataSaveMode(Session &s, int32_t mode)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    if (mode < 0 || mode > MaxDataSaveMode)
        return InvalidArgument;
    d->dataSaveMode = mode;
    return Done;
}

int32_t DeviceStore::hostilityBrushCard(Session &s, int32_t count)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    if (count < MinHostility || count > MaxHostility)
        return InvalidArgument;
    d->hostilityBrushCard = count;
    return Done;
}

// Each option clears only its part: settings, stored records or card users.
int32_t DeviceStore::initializeControl(Session &s, int32_t option)
{
    int32_t r;
    Device *d = openedLock(s, &r);
    if (!d)
        return r;
    switch (option) {
    case InitParameters:
        resetSettings(*d);
        break;
    case InitRecords:
        d->records.clear();
        break;
    case InitCardUsers:
        d->users.clear();
        break;
    default:
        return InvalidArgument;
    }
    return lateOr(*d);
}

// Only switches take automatic control, and only mode 1.
int32_t DeviceStore::autoControl(Session &s, int32_t mode)
{
    int32_t r;
    Device *d = opened(s, &r);
    if (!d)
        return r;
    if (!d->isSwitch())
        return WrongDeviceType;
    if (mode != 1)
        return InvalidArgument;
    d->automatic = true;
    return Done;
}

// Takes the switch out of automatic control; a report is sent only when a circuit actually
// changed.
int32_t DeviceStore::operatorPower(Session &s, int32_t c1, int32_t c2)
{
    int32_t r;
    Device *d = opened(s, &r);
    if (!d)
        return r;
    if (!d->isSwitch())
        return WrongDeviceType;
    if ((c1 != 0 && c1 != 1) || (c2 != 0 && c2 != 1))
        return InvalidCircuit;
    d->automatic = false;
    const bool changed = d->circuitry1 != c1 || d->circuitry2 != c2;
    d->circuitry1 = c1;
    d->circuitry2 = c2;
    if (changed)
        sendSwitchReport(*d);
    return Done;
}

// Checks run in order: listed, lock, online, card number, dates, then the other arguments.
int32_t DeviceStore::addCardUser(const QString &mac, int32_t card, int32_t cardType, int32_t door,
                                 const QDateTime &begin, const QDateTime &end, int32_t deadbolt)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->isLock())
        return WrongDeviceType;
    if (!d->online)
        return DeviceNoAnswer;
    if (card <= 0 || uint32_t(card) > MaxCardNumber)
        return InvalidCardNumber;
    if (!begin.isValid() || !end.isValid() || end < begin)
        return InvalidDate;
    if (cardType < 1 || cardType > MaxCardType || door < 0 || door > MaxDoorNumber || (deadbolt != 0 && deadbolt != 1))
        return InvalidArgument;
    // Capacity limits only new cards: with capacity 2 holding cards 5 and 6, writing card 5 again
    // succeeds while card 7 answers CardMemoryFull.
    const auto it = d->users.find(uint32_t(card));
    if (it == d->users.end() && int(d->users.size()) >= d->cardCapacity)
        return CardMemoryFull;
    d->users[uint32_t(card)] = CardUser{cardType, door, begin, end, deadbolt == 1};
    return Done;
}

int32_t DeviceStore::deleteCardUser(const QString &mac, int32_t card)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->isLock())
        return WrongDeviceType;
    if (!d->online)
        return DeviceNoAnswer;
    if (card <= 0 || uint32_t(card) > MaxCardNumber)
        return InvalidCardNumber;
    // erase returns the number of removed entries, 0 when the card was not there.
    return d->users.erase(uint32_t(card)) ? Done : CardUserNotFound;
}

// Network locks only; both the address and the mask must pass validIp.
int32_t DeviceStore::loadLinkInfo(const QString &mac, const QString &ip, const QString &mask)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (d->listType != ListNetworkLock)
        return WrongDeviceType;
    if (!d->online)
        return DeviceNoAnswer;
    if (!validIp(ip.trimmed()) || !validIp(mask.trimmed()))
        return InvalidArgument;
    d->ip = ip.trimmed();
    d->subnetMask = mask.trimmed();
    return Done;
}

// Clears the session's queue and count before checking, so a failure leaves nothing queued. A
// throwaway session is used for openCon so the session's own connection is left alone.
int32_t DeviceStore::recordCount(Session &s, int32_t type, const QString &mac, const QString &ip, bool old,
                                 int32_t *count)
{
    s.recordQueue.clear();
    s.recordMac.clear();
    *count = 0;
    Session probe;
    const int32_t r = openCon(probe, type, mac, ip);
    if (r != Done)
        return r;
    // openCon succeeded, so the device is listed.
    const Device &d = *listed(mac);
    // With old set, records already collected are queued again as well.
    for (const StoredRecord &rec : d.records) {
        if (old || !rec.collected)
            s.recordQueue.append(rec);
    }
    s.recordMac = d.mac;
    *count = int32_t(s.recordQueue.size());
    return Done;
}

// The device is checked again on each call, and the queue must belong to the same MAC; otherwise
// the answer is NoRecords.
int32_t DeviceStore::nextRecord(Session &s, int32_t type, const QString &mac, const QString &ip, QString *text)
{
    Session probe;
    const int32_t r = openCon(probe, type, mac, ip);
    if (r != Done)
        return r;
    if (s.recordMac != norm(mac) || s.recordQueue.isEmpty())
        return NoRecords;
    // The queue was copied at recordCount, so records stored afterwards are not in it.
    const StoredRecord rec = s.recordQueue.takeFirst();
    // The id is remembered so closeCon can mark that record collected.
    s.handedOver[s.recordMac].insert(rec.id);
    *text =
        formatControlRecord(rec.eventCode, SD::cardNumberHex(rec.cardNumber), rec.cardType, rec.doorNumber, rec.time);
    return Done;
}

// In openings-only mode other events are dropped. A full lock drops its oldest record first, and
// ids keep rising across all devices.
void DeviceStore::store(Device &d, int event, uint32_t card, int cardType, const QDateTime &t)
{
    const bool opening = event == SD::EventCardOpened || event == SD::EventKeyOpened;
    if (d.dataSaveMode == DataSaveOpeningsOnly && !opening)
        return;
    if (d.records.size() >= MaxStoredRecords)
        d.records.removeFirst();
    d.records.append(StoredRecord{m_nextRecordId++, event, card, cardType, LockDoorNumber, t, false});
}

void DeviceStore::sendLockEvent(const Device &d, int event, uint32_t card, const QDateTime &t)
{
    SD::LockEventData e;
    e.source = lockSource(d);
    e.mac = d.mac;
    e.cardNumber = SD::cardNumberHex(card);
    e.eventCode = quint8(event);
    e.doorNumber = LockDoorNumber;
    e.time = t;
    e.doorState = doorByte(d);
    emitDatagram(SD::encodeLockEvent(e));
}

void DeviceStore::sendSwitchReport(const Device &d)
{
    SD::SwitchReportData r;
    r.mac = d.mac;
    // The card number is 0 when no card is in the switch.
    r.cardNumber = SD::cardNumberHex(d.cardInserted ? d.switchCard : 0);
    r.circuitry1 = quint8(d.circuitry1);
    r.circuitry2 = quint8(d.circuitry2);
    // Offline takes precedence over the card state.
    r.switchStatus = !d.online ? SD::SwitchOffline : d.cardInserted ? SD::SwitchCardInserted : SD::SwitchNoCard;
    r.doorContact = d.doorOpen ? 1 : 0;
    emitDatagram(SD::encodeSwitchReport(r));
}

// Without a sink the datagram is dropped.
void DeviceStore::emitDatagram(const QByteArray &b) const
{
    if (m_sink)
        m_sink(b);
}

// The event is decided in order: an unknown card gives CardUnknown, a time outside the card's
// period gives CardNotValid, and a door held closed, or a thrown deadbolt against a card without
// deadbolt, gives DoorHeldClosed. Anything else opens. Card 0 is accepted here and is always
// unknown.
int32_t DeviceStore::swipe(const QString &mac, int32_t card, const QDateTime &when, int32_t *event)
{
    *event = 0;
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->isLock())
        return WrongDeviceType;
    if (!d->online)
        return DeviceNoAnswer;
    if (card < 0 || uint32_t(card) > MaxCardNumber)
        return InvalidCardNumber;
    const QDateTime t = lockTime(*d, when);
    const auto it = d->users.find(uint32_t(card));
    int code = SD::EventCardOpened;
    int cardType = 0;
    if (it == d->users.end()) {
        code = SD::EventCardUnknown;
    } else {
        const CardUser &u = it->second;
        cardType = u.cardType;
        // The period includes both its first and last second.
        if (t < u.begin || t > u.end)
            code = SD::EventCardNotValid;
        else if (d->mode == DoorMode::HeldClosed || (d->deadboltThrown && !u.deadbolt))
            code = SD::EventDoorHeldClosed;
    }
    store(*d, code, uint32_t(card), cardType, t);
    sendLockEvent(*d, code, uint32_t(card), t);
    // Each refusal counts up: with hostility 4, the fourth refusal in a row also stores and sends
    // a swipe alarm and restarts the count, and an opening resets it.
    if (code == SD::EventCardOpened) {
        d->refusedInRow = 0;
    } else if (++d->refusedInRow >= d->hostilityBrushCard) {
        d->refusedInRow = 0;
        store(*d, SD::EventSwipeAlarm, uint32_t(card), cardType, t);
        sendLockEvent(*d, SD::EventSwipeAlarm, uint32_t(card), t);
    }
    *event = code;
    return Done;
}

// A key opening always succeeds, carries card 0 and type 0, and leaves the refusal count as it
// was.
int32_t DeviceStore::keyOpen(const QString &mac, const QDateTime &when)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->isLock())
        return WrongDeviceType;
    if (!d->online)
        return DeviceNoAnswer;
    const QDateTime t = lockTime(*d, when);
    store(*d, SD::EventKeyOpened, 0, 0, t);
    sendLockEvent(*d, SD::EventKeyOpened, 0, t);
    return Done;
}

// Any listed device: a switch sends its full report, a lock sends a door-state report.
int32_t DeviceStore::door(const QString &mac, bool open)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->online)
        return d->isSwitch() ? SwitchOffline : DeviceNoAnswer;
    d->doorOpen = open;
    if (d->isSwitch()) {
        sendSwitchReport(*d);
    } else {
        SD::DoorStateReportData r;
        r.source = lockSource(*d);
        r.mac = d->mac;
        r.doorState = doorByte(*d);
        emitDatagram(SD::encodeDoorState(r));
    }
    return Done;
}

// Taking a card out needs no card number and leaves 0 as the switch's card.
int32_t DeviceStore::switchCard(const QString &mac, int32_t card, bool inserted)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    if (!d->isSwitch())
        return WrongDeviceType;
    if (!d->online)
        return SwitchOffline;
    if (inserted && (card <= 0 || uint32_t(card) > MaxCardNumber))
        return InvalidCardNumber;
    d->cardInserted = inserted;
    d->switchCard = inserted ? uint32_t(card) : 0;
    // Under automatic control the switch cuts the room's power itself when
    // the card is taken out; switching on is the workstation's decision.
    if (!inserted && d->automatic) {
        d->circuitry1 = 0;
        d->circuitry2 = 0;
    }
    sendSwitchReport(*d);
    return Done;
}

// The key is case-insensitive. Flags accept only 0 or 1, card capacity 1 to ten times the default,
// and clock skew any value; an unknown key or value answers InvalidArgument. This works while the
// device is offline, and lowering capacity removes no users.
int32_t DeviceStore::configure(const QString &mac, const QString &key, int32_t value)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    const QString k = key.trimmed().toLower();
    const bool flag = value == 1;
    const bool isFlag = value == 0 || value == 1;
    // A switch going online or offline sends a report so the change is seen.
    if (k == QLatin1String("online") && isFlag) {
        const bool changed = d->online != flag;
        d->online = flag;
        if (changed && d->isSwitch())
            sendSwitchReport(*d);
    } else if (k == QLatin1String("lateconfirm") && isFlag) {
        d->lateConfirm = flag;
    } else if (k == QLatin1String("deadbolt") && isFlag && d->isLock()) {
        d->deadboltThrown = flag;
    } else if (k == QLatin1String("cardcapacity") && value >= 1 && value <= DefaultCardCapacity * 10) {
        d->cardCapacity = value;
    } else if (k == QLatin1String("stoponcarduser") && isFlag && d->isLock()) {
        d->stopOnCardUser = flag;
    } else if (k == QLatin1String("clockskew")) {
        d->clockSkewSecs = value;
    } else {
        return InvalidArgument;
    }
    return Done;
}

// Answers space-separated key=value fields; locks and switches each have their own set.
int32_t DeviceStore::status(const QString &mac, QString *text)
{
    Device *d = listed(mac);
    if (!d)
        return DeviceNotInList;
    QStringList f;
    f << QStringLiteral("mac=%1").arg(d->mac) << QStringLiteral("type=%1").arg(d->listType)
      << QStringLiteral("online=%1").arg(d->online ? 1 : 0);
    if (d->isLock()) {
        // Counts the records not yet marked collected by closeCon.
        int unread = 0;
        for (const StoredRecord &r : d->records)
            unread += r.collected ? 0 : 1;
        f << QStringLiteral("ip=%1").arg(d->ip) << QStringLiteral("mask=%1").arg(d->subnetMask)
          << QStringLiteral("mode=%1").arg(modeName(d->mode))
          << QStringLiteral("door=%1").arg(d->doorOpen ? QStringLiteral("open") : QStringLiteral("closed"))
          << QStringLiteral("deadbolt=%1").arg(d->deadboltThrown ? 1 : 0)
          << QStringLiteral("users=%1").arg(d->users.size()) << QStringLiteral("records=%1").arg(d->records.size())
          << QStringLiteral("unread=%1").arg(unread) << QStringLiteral("delay=%1").arg(d->doorDelay)
          << QStringLiteral("savemode=%1").arg(d->dataSaveMode)
          << QStringLiteral("hostility=%1").arg(d->hostilityBrushCard)
          << QStringLiteral("clockskew=%1").arg(d->clockSkewSecs)
          << QStringLiteral("remoteopens=%1").arg(d->remoteOpens);
    } else {
        f << QStringLiteral("circuitry1=%1").arg(d->circuitry1) << QStringLiteral("circuitry2=%1").arg(d->circuitry2)
          << QStringLiteral("auto=%1").arg(d->automatic ? 1 : 0)
          << QStringLiteral("card=%1").arg(d->cardInserted ? SD::cardNumberHex(d->switchCard) : QStringLiteral("none"))
          << QStringLiteral("door=%1").arg(d->doorOpen ? QStringLiteral("open") : QStringLiteral("closed"));
    }
    *text = f.join(QLatin1Char(' '));
    return Done;
}

namespace {

// Seconds resolution with no zone, matching the zone-less times of lockTime.
const QString StampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(StampFormat) : QString();
}

// The parsed time is labelled UTC, like lockTime's; an empty or malformed string gives an invalid
// time.
QDateTime unstamp(const QJsonValue &v)
{
    QDateTime t = QDateTime::fromString(v.toString(), StampFormat);
    t.setTimeSpec(Qt::UTC);
    return t;
}

}  // namespace

// Saves every known device, listed or not. The list, address, mask, list type, refusal count,
// remote opens and record ids are not saved, and card numbers and skew go out as JSON numbers.
QByteArray DeviceStore::saveState() const
{
    QJsonArray devices;
    for (const auto &[mac, d] : m_devices) {
        QJsonObject o;
        o[QStringLiteral("mac")] = mac;
        o[QStringLiteral("online")] = d.online;
        o[QStringLiteral("lateConfirm")] = d.lateConfirm;
        o[QStringLiteral("deadbolt")] = d.deadboltThrown;
        o[QStringLiteral("cardCapacity")] = d.cardCapacity;
        o[QStringLiteral("clockSkew")] = double(d.clockSkewSecs);
        o[QStringLiteral("mode")] = int(d.mode);
        o[QStringLiteral("doorOpen")] = d.doorOpen;
        o[QStringLiteral("doorDelay")] = d.doorDelay;
        o[QStringLiteral("dataSaveMode")] = d.dataSaveMode;
        o[QStringLiteral("hostility")] = d.hostilityBrushCard;
        o[QStringLiteral("circuitry1")] = d.circuitry1;
        o[QStringLiteral("circuitry2")] = d.circuitry2;
        o[QStringLiteral("automatic")] = d.automatic;
        o[QStringLiteral("cardInserted")] = d.cardInserted;
        o[QStringLiteral("switchCard")] = double(d.switchCard);
        QJsonArray users;
        for (const auto &[card, u] : d.users)
            users.append(QJsonArray{double(card), u.cardType, u.doorNumber, stamp(u.begin), stamp(u.end), u.deadbolt});
        o[QStringLiteral("users")] = users;
        QJsonArray records;
        for (const StoredRecord &r : d.records)
            records.append(
                QJsonArray{r.eventCode, double(r.cardNumber), r.cardType, r.doorNumber, stamp(r.time), r.collected});
        o[QStringLiteral("records")] = records;
        devices.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson(QJsonDocument::Compact);
}

// Merges into the known devices without changing the list. An entry with an invalid MAC is
// skipped, and a missing field takes its default: online and automatic default to true. It fails
// only when the text is not a JSON object.
bool DeviceStore::loadState(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        *error = pe.errorString();
        return false;
    }
    for (const QJsonValue &dv : doc.object().value(QStringLiteral("devices")).toArray()) {
        const QJsonObject o = dv.toObject();
        const QString mac = o.value(QStringLiteral("mac")).toString();
        if (!validMac(mac))
            continue;
        Device &d = device(mac);
        d.online = o.value(QStringLiteral("online")).toBool(true);
        d.lateConfirm = o.value(QStringLiteral("lateConfirm")).toBool();
        d.deadboltThrown = o.value(QStringLiteral("deadbolt")).toBool();
        d.cardCapacity = o.value(QStringLiteral("cardCapacity")).toInt(DefaultCardCapacity);
        d.clockSkewSecs = qint64(o.value(QStringLiteral("clockSkew")).toDouble());
        // Out-of-range modes are clamped between 0 and HeldClosed: -1 becomes 0.
        d.mode = DoorMode(qBound(0, o.value(QStringLiteral("mode")).toInt(), int(DoorMode::HeldClosed)));
        d.doorOpen = o.value(QStringLiteral("doorOpen")).toBool();
        d.doorDelay = o.value(QStringLiteral("doorDelay")).toInt(DefaultDoorDelay);
        d.dataSaveMode = o.value(QStringLiteral("dataSaveMode")).toInt(DefaultDataSaveMode);
        d.hostilityBrushCard = o.value(QStringLiteral("hostility")).toInt(DefaultHostility);
        d.circuitry1 = o.value(QStringLiteral("circuitry1")).toInt();
        d.circuitry2 = o.value(QStringLiteral("circuitry2")).toInt();
        d.automatic = o.value(QStringLiteral("automatic")).toBool(true);
        d.cardInserted = o.value(QStringLiteral("cardInserted")).toBool();
        d.switchCard = uint32_t(o.value(QStringLiteral("switchCard")).toDouble());
        // The saved users and records replace the device's own rather than adding to them.
        d.users.clear();
        for (const QJsonValue &uv : o.value(QStringLiteral("users")).toArray()) {
            const QJsonArray u = uv.toArray();
            d.users[uint32_t(u.at(0).toDouble())] =
                CardUser{u.at(1).toInt(), u.at(2).toInt(), unstamp(u.at(3)), unstamp(u.at(4)), u.at(5).toBool()};
        }
        d.records.clear();
        for (const QJsonValue &rv : o.value(QStringLiteral("records")).toArray()) {
            const QJsonArray r = rv.toArray();
            // Loaded records get fresh ids from the shared counter, so ids from before the save
            // are not kept.
            d.records.append(StoredRecord{m_nextRecordId++, r.at(0).toInt(), uint32_t(r.at(1).toDouble()),
                                          r.at(2).toInt(), r.at(3).toInt(), unstamp(r.at(4)), r.at(5).toBool()});
        }
    }
    return true;
}

}  // namespace Dorvask
