/*
 * Receives status datagrams from the device server on a UDP socket that runs on its own thread,
 * keeps those that pass the sender, seal and decode checks, and queues them under a mutex. The
 * main thread drains the queue in slices and hands each report to TStatusHandler. The handler
 * dispatches on the report kind. Door bytes update a room's network lock, lock events become
 * records emitted for the event list, and switch reports become a TSwitchDecision whose power
 * command, state change, logs and card data the handler carries out. Prefetch fills the lock-place
 * and card caches for one slice, and EndBatch empties them again.
 */
#include "roomboard/StatusListener.h"

#include "cards/CardRecords.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "network/RmtProtocol.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/SwitchDecision.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <exception>
#include <memory>

namespace {

// Key-opened events are treated as having no card, both when prefetching and when the record is
// built.
constexpr quint8 EventCardOpened = 50;
constexpr quint8 EventKeyOpened = 53;
// Card numbers that mean no card: such events get an empty CardNumber and no holder lookup.
const QString NoCardAll = QStringLiteral("FFFFFFFF");
const QString NoCardZero = QStringLiteral("00000000");
// Room text of a switch that belongs to no room.
const QString NoSwitchRoom = QStringLiteral("0");
// A burst from the device server (a whole floor's switches at once) must not
// overflow the socket while the main thread is busy.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
// Names this unit in every debug-log error written here and in start's error text.
const QString UnitName = QStringLiteral("xsRoomGrid");
// Reports handled in one turn of the main thread's event loop.
constexpr int DrainSlice = 200;

// Sets the lock's open-door mode from a report's door byte. A byte other than DoorOpen or
// DoorClosed, a null room, or a room without a network lock leaves it unchanged.
void applyDoorByte(TRoom *room, quint8 doorByte)
{
    if (!room)
        return;
    TNetworkLock *lock = room->NetworkLock();
    if (!lock)
        return;
    if (doorByte == StatusDatagram::DoorOpen)
        lock->SetNLockOpenDoor(omOpen);
    else if (doorByte == StatusDatagram::DoorClosed)
        lock->SetNLockOpenDoor(omClose);
}

}  // namespace

TStatusHandler::TStatusHandler(TRoomBoard *board, QObject *parent)
    : QObject(parent)
    , m_board(board)
{
    // Registering the record types lets them travel through queued signal connections and
    // QVariant.
    qRegisterMetaType<TWMSwitch>();
    qRegisterMetaType<TNetworkLockRecords>();
}

// The counter behind handled() also counts Invalid reports, which are then ignored.
void TStatusHandler::UDPRead(const StatusDatagram::Decoded &d)
{
    ++m_handled;
    switch (d.kind) {
    case StatusDatagram::Kind::DoorState:
        doorState(d.door);
        break;
    case StatusDatagram::Kind::LockEvent:
        lockEventReport(d.event);
        break;
    case StatusDatagram::Kind::SwitchReport:
        switchReport(d.switchReport);
        break;
    case StatusDatagram::Kind::Invalid:
        break;
    }
}

// Collects the MAC of every lock event, plus each card number that lockEventReport would look up,
// and fetches each set with one query. The caches are replaced rather than merged. Door and switch
// reports never read them.
void TStatusHandler::Prefetch(const QList<StatusDatagram::Decoded> &batch)
{
    QStringList macs, cards;
    for (const StatusDatagram::Decoded &d : batch) {
        if (d.kind != StatusDatagram::Kind::LockEvent)
            continue;
        macs << d.event.mac;
        if (d.event.cardNumber != NoCardAll && d.event.cardNumber != NoCardZero && d.event.eventCode != EventKeyOpened)
            cards << d.event.cardNumber;
    }
    macs.removeDuplicates();
    cards.removeDuplicates();
    m_places = LockPlacesByMAC(macs);
    m_cards = LockCardInfos(cards);
}

void TStatusHandler::EndBatch()
{
    m_places.clear();
    m_cards.clear();
}

// m_board is a QPointer, so it is null once the board is destroyed, and door reports are then
// dropped.
void TStatusHandler::doorState(const StatusDatagram::DoorStateReportData &d)
{
    if (!m_board)
        return;
    applyDoorByte(m_board->FindRoomByMAC(d.mac), d.doorState);
}

void TStatusHandler::lockEventReport(const StatusDatagram::LockEventData &e)
{
    const auto known = m_places.constFind(e.mac);
    // A MAC missing from the prefetch cache costs one LockPlaceByMAC query.
    const TLockPlace place = known != m_places.constEnd() ? *known : LockPlaceByMAC(e.mac);
    const QString &roomText = place.room;
    const int building = place.building;
    const int floor = place.floor;
    QString card = e.cardNumber;
    const QString eventText = Language().CardEvtMsg(int16_t(e.eventCode));

    TRoom *room = nullptr;
    bool numeric = false;
    // Only numeric room text is looked up on the board. For example, "0305" finds room 305, while
    // "A12" leaves room null, so no lock state changes.
    const int roomNo = roomText.toInt(&numeric);
    if (m_board && numeric)
        room = m_board->FindRoom(roomNo);
    // The door byte is applied first. Card and key openings then overwrite the open-door mode with
    // Card or Key.
    applyDoorByte(room, e.doorState);
    if (room && room->NetworkLock()) {
        if (e.eventCode == EventCardOpened)
            room->NetworkLock()->SetNLockOpenDoor(Card);
        else if (e.eventCode == EventKeyOpened)
            room->NetworkLock()->SetNLockOpenDoor(Key);
    }

    QString holder;
    QString cardType;
    // For no-card values and key openings, the card number, holder and type all stay empty.
    // Otherwise the holder comes from the cache or from one LockCardInfo query, and the card type
    // is kept only for card openings.
    if (card == NoCardAll || card == NoCardZero || e.eventCode == EventKeyOpened) {
        card.clear();
    } else {
        const auto cached = m_cards.constFind(card);
        TLockCardInfo info = cached != m_cards.constEnd() ? *cached : LockCardInfo(card);
        holder = std::move(info.holder);
        if (e.eventCode == EventCardOpened)
            cardType = std::move(info.cardType);
    }

    // A lock whose room text is empty or blank emits no record.
    if (roomText.trimmed().isEmpty())
        return;
    // IPAddress and DoorState keep their defaults.
    TNetworkLockRecords r;
    r.MACAddress = e.mac;
    r.BrushCardTime = e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r.RoomNumber = roomText;
    r.Floor = QString::number(floor);
    r.Building = QString::number(building);
    r.CardNumber = card;
    r.CardType = cardType;
    r.EventType = eventText;
    r.CardHolder = holder;
    emit lockEvent(r);
}

void TStatusHandler::switchReport(const StatusDatagram::SwitchReportData &s)
{
    // NoSwitchRoom means the switch belongs to no room, and its report is ignored.
    const QString roomText = SwitchRoomByMAC(s.mac);
    if (roomText == NoSwitchRoom)
        return;

    // Gathers everything DecideSwitch needs: the reported status and circuit, whether the room is
    // on the board and has a switch object, the switch's mode and state, and the switch-state list
    // entry for the MAC.
    TSwitchSituation sit;
    sit.status = s.switchStatus;
    sit.circuitry1 = s.circuitry1;
    TRoom *room = m_board ? m_board->FindRoom(roomText.toInt()) : nullptr;
    TRoomSwitch *sw = room ? room->RoomSwitch() : nullptr;
    sit.onBoard = room != nullptr;
    sit.hasSwitch = sw != nullptr;
    if (sw) {
        sit.mode = sw->CommandState();
        sit.state = sw->SwitchState();
    }
    if (const TSW_TimeInfo *info = SwitchStateItems().FindSwitch(s.mac)) {
        sit.hasTimeInfo = true;
        sit.timeInfoState = info->SwitchState;
    }
    // Only an inserted card needs the card records; hand operation ignores them.
    QString rom;
    // The card is checked only when one is inserted and the switch is in automatic mode or has no
    // switch object. Otherwise rom stays empty and cardValid stays false.
    if (s.switchStatus == StatusDatagram::SwitchCardInserted && (!sw || sit.mode == csAutoOperator)) {
        // The switch reports the lock card number (the serial's last six
        // digits); the card records know the whole serial.
        rom = RomOfCardNumber(s.cardNumber);
        sit.cardValid = IsCardValidAtSwitch(s.mac, rom);
    }

    // DecideSwitch has no side effects. The steps below carry out its fields in order: power
    // command, state, logs, card data, repaint.
    TSwitchDecision d = DecideSwitch(sit);
    if (d.power != TSwitchDecision::NoPower) {
        TWMSwitch cmd;
        cmd.RoomNumber = roomText;
        cmd.MACAddress = s.mac;
        cmd.Circuitry1 = d.power == TSwitchDecision::PowerOn ? 1 : 0;
        cmd.Circuitry2 = 0;
        // Every copy of cmd shares Done, so whoever carries the command out can set it. If nobody
        // did, it is still false and AfterPowerCommand treats the command as not taken.
        emit switchCommand(cmd);
        // Only what the switch took is shown and logged as done.
        d = AfterPowerCommand(d, sit, *cmd.Done);
        // The main window handled the command meanwhile and may have refilled
        // the board: look the switch up again.
        room = m_board ? m_board->FindRoom(roomText.toInt()) : nullptr;
        sw = room ? room->RoomSwitch() : nullptr;
    }
    // A room off the board, or one without a switch object, stops here after any power command.
    if (!sw)
        return;
    if (d.setState)
        sw->SetSwitchState(d.newState);
    // Both logs look up the holder of rom, which is empty when the card was not checked.
    if (d.writeLog)
        WriteSwitchLog(AutoPowerOnMode, roomText.toInt(), GetCardHolder(rom), s.cardNumber);
    if (d.writeFailedLog)
        WriteSwitchLog(AutoPowerOnFailedMode, roomText.toInt(), GetCardHolder(rom), s.cardNumber);
    if (d.storeCard) {
        sw->SetMCState(s.doorContact);
        sw->SetAlarmState(s.alarmState);
        sw->SetCardNumber(s.cardNumber);
    }
    // DecideSwitch never sets both storeCard and clearCard in the same decision.
    if (d.clearCard)
        sw->SetCardNumber(QString());
    if (d.repaintGrid)
        emit repaintAll();
}

// Returns localhost when localServer is 1. Otherwise the text is parsed as an address; a host name
// is resolved synchronously and its first IPv4 address is taken. Empty text, or a name without an
// IPv4 address, gives a null address, and start's filter then rejects every datagram.
QHostAddress DeviceServerAddress(const QString &serverIp, int localServer)
{
    if (localServer == 1)
        return QHostAddress(QHostAddress::LocalHost);
    const QString host = serverIp.trimmed();
    QHostAddress a(host);
    if (!a.isNull() || host.isEmpty())
        return a;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &candidate : info.addresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return candidate;
    return {};
}

TStatusListener::TStatusListener(TStatusHandler *handler, const QHostAddress &deviceServer, quint16 port,
                                 QObject *parent, const QString &token)
    : QObject(parent)
    , m_handler(handler)
    , m_server(deviceServer)
    , m_token(token)
    , m_port(port)
{
    m_thread.setObjectName(QStringLiteral("UDPRead"));
}

TStatusListener::~TStatusListener()
{
    stop();
}

// Returns at once while already active. The socket's parent is moved to m_thread together with the
// socket, and both are deleted there when the thread finishes. The bind runs on that thread as a
// blocking call, which is why the lambda may capture bound and message by reference.
bool TStatusListener::start(QString *error)
{
    if (m_active)
        return true;
    m_thread.start();
    m_worker = new QObject;
    auto *socket = new QUdpSocket(m_worker);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    bool bound = false;
    QString message;
    const quint16 port = m_port;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            bound = socket->bind(QHostAddress::AnyIPv4, port);
            if (!bound)
                message = socket->errorString();
            else
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
        },
        Qt::BlockingQueuedConnection);
    if (!bound) {
        // For example, a port already in use yields the system message followed by "
        // (xsRoomGrid)". stop then ends the thread.
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(message, UnitName);
        stop();
        return false;
    }
    // Port 0 lets the system choose a port, which is read back so that port() reports it.
    if (m_port == 0)
        m_port = socket->localPort();

    const QHostAddress server = m_server;
    // Used on the socket's thread only.
    const QString token = m_token.isEmpty() ? Rmt::deviceServerToken() : m_token;
    if (token.isEmpty())
        DebugLog().SaveError(
            QStringLiteral("%1: no device-server token, every status report is refused").arg(UnitName));
    // Held in a shared_ptr captured by the connection, so its state persists between datagrams and
    // each seal is judged against the earlier ones.
    auto seal = std::make_shared<StatusDatagram::SealCheck>(StatusDatagram::sealKey(token));
    connect(socket, &QUdpSocket::readyRead, m_worker, [this, socket, server, seal] {
        bool wasEmpty = false;
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram dg = socket->receiveDatagram();
            m_received.fetch_add(1);
            bool sameHost = false;
            // toIPv4Address also accepts an IPv4-mapped IPv6 sender. sameHost is its success flag,
            // so senders with no IPv4 form are rejected.
            const QHostAddress from(dg.senderAddress().toIPv4Address(&sameHost));
            // Only the device server may report: anyone else could power a room.
            if (server.isNull() || !sameHost || from != server) {
                m_rejected.fetch_add(1);
                continue;
            }
            // ... and only with the token: a forged source address is easy.
            QByteArray bytes;
            const StatusDatagram::SealCheck::Verdict verdict = seal->check(dg.data(), &bytes);
            // Replays count under replayed and any other failed verdict under forged; both also
            // count as rejected.
            if (verdict != StatusDatagram::SealCheck::Accepted) {
                (verdict == StatusDatagram::SealCheck::Replayed ? m_replayed : m_forged).fetch_add(1);
                m_rejected.fetch_add(1);
                continue;
            }
            const StatusDatagram::Decoded d = StatusDatagram::decode(bytes);
            if (d.kind == StatusDatagram::Kind::Invalid) {
                m_rejected.fetch_add(1);
                continue;
            }
            QMutexLocker lock(&m_queueMutex);
            // While the queue is not empty, a drain is already pending, because drain empties it
            // or requeues itself. Only a round that found the queue empty posts a new drain to the
            // listener's thread.
            wasEmpty = wasEmpty || m_queue.isEmpty();
            m_queue.enqueue(d);
        }
        if (wasEmpty && m_handler)
            QMetaObject::invokeMethod(this, &TStatusListener::drain, Qt::QueuedConnection);
    });
    m_active = true;
    return true;
}

void TStatusListener::drain()
{
    // A slice at a time, so that a flood of reports leaves the window
    // responsive; the rest follows in the next turn of the event loop. The
    // slice's look-ups go to the database together.
    QList<StatusDatagram::Decoded> slice;
    {
        QMutexLocker lock(&m_queueMutex);
        while (!m_queue.isEmpty() && slice.size() < DrainSlice)
            slice.append(m_queue.dequeue());
    }
    if (slice.isEmpty())
        return;
    // Logs and swallows whatever a handler step throws, so one bad report does not stop the rest
    // of the slice.
    auto guarded = [this](const auto &work) {
        try {
            work();
        } catch (const std::exception &e) {
            DebugLog().SaveError(QStringLiteral("%1: %2").arg(UnitName, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            // Whatever a handler throws, the queue goes on: the next reports must not stall.
            DebugLog().SaveError(QStringLiteral("%1: a report handler failed").arg(UnitName));
        }
    };
    // m_active is checked again before each report, so a stop during the slice skips the remaining
    // reports.
    if (m_handler && m_active)
        guarded([&] { m_handler->Prefetch(slice); });
    for (const StatusDatagram::Decoded &d : std::as_const(slice)) {
        if (!m_handler || !m_active)
            continue;
        guarded([&] { m_handler->UDPRead(d); });
    }
    // EndBatch runs even when Prefetch threw, so cached lookups never carry over into the next
    // slice.
    if (m_handler)
        m_handler->EndBatch();
    // A full slice may leave reports behind, so drain queues itself again. For example, 450 queued
    // reports run as 200, 200 and 50 over three turns.
    if (slice.size() == DrainSlice)
        QMetaObject::invokeMethod(this, &TStatusListener::drain, Qt::QueuedConnection);
}

void TStatusListener::stop()
{
    // Clearing m_active first makes a drain in progress skip its remaining reports. The queue is
    // emptied last, so reports left over from before are not handled after a restart. The
    // destructor also calls this.
    m_active = false;
    m_worker = nullptr;  // deleted on its thread when the thread ends
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    QMutexLocker lock(&m_queueMutex);
    m_queue.clear();
}
