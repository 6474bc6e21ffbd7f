/*
 * Turns lock control records into brushcardlog rows and reads those logs back.
 * DescribeControlRecord parses a record's text and resolves the room's floor and building and the
 * card's holder. StoreCollectedRecord inserts a row unless an equal one exists, and
 * CollectedRecordStore groups these inserts into transactions committed by count or elapsed time.
 * The TReadControlRecord thread walks the devices: it suspends, opens each one, counts and reads
 * its records one by one, describes and stores them in a batch, commits, and only then confirms to
 * the lock with CloseCon. Each step emits progress that CollectionProgressText renders; the
 * remaining functions query the logs and the lock rooms.
 */
#include "network/Collection.h"

#include "core/Dialect.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/Schema.h"
#include "network/ControlRecord.h"
#include "network/RmtClient.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A card that is recorded in force (makecardrecord.cardstatus).
constexpr int CardRecordInForce = 0;
// The event of a card that opened, and of a key opening.
constexpr int CardOpenedEvent = 0x32;
// Key openings carry no card to look up, so DescribeControlRecord returns before the holder query
// for them, as it does for NoCard.
constexpr int KeyOpenedEvent = 0x35;
const QString NoCard = QStringLiteral("00000000");
// The holder of a card the hotel has no record in force of (as the card
// inspection and the live event list name it).
const QString UnknownCardHolder = QStringLiteral("Unauthorization card");
// Read by recordPauseMs from the Rmt::Setting::Section of the program's ini file; it is the wait
// in milliseconds before each record is read.
const QString PauseKey = QStringLiteral("RecordPauseMs");
constexpr int DefaultRecordPauseMs = 100;

// Any driver other than PostgreSQL's is treated as SQLite.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

// Always returns false, so a caller can end with return fail(q, error); error may be null.
bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

// Values are bound positionally in list order. A failed prepare leaves its error in lastError,
// where fail reads it.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// An empty text is stored as an empty text, not as NULL (the duplicate rule
// compares card numbers with "=", which NULL never satisfies).
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Day ranges: [from 00:00:00, the day after to 00:00:00).
QVariantList dayRange(const QDate &from, const QDate &to)
{
    // from equal to to covers exactly one day, from that midnight up to but not including the
    // next.
    return {Dialect::dateValue(from.startOfDay()), Dialect::dateValue(to.addDays(1).startOfDay())};
}

}  // namespace

// Gives nullopt only when the text does not parse. A failed room or holder lookup still returns a
// record with the fields already filled.
std::optional<TCollectedRecord> DescribeControlRecord(const QSqlDatabase &db, int room, const QString &mac,
                                                      const QString &text)
{
    const std::optional<ControlRecord> parsed = parseControlRecord(text);
    if (!parsed)
        return std::nullopt;
    TCollectedRecord r;
    r.BrushCardTime = parsed->time.toString(Dialect::dateFormat());
    r.Room = room;
    r.Mac = mac;
    r.DoorNumber = parsed->doorNumber.toInt();
    // The event code is hex text: "32" gives 0x32, CardOpenedEvent. Text that does not parse gives
    // 0.
    const int event = parsed->eventCode.toInt(nullptr, 16);
    r.EventType = Language().CardEvtMsg(int16_t(event));

    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When the lookup fails or the room is missing, Floor and Building keep their defaults; a room
    // with no building gets an empty building name.
    if (run(q,
            QStringLiteral("select r.Floor, b.building_name from roominfo r left join building b on "
                           "b.building_id = r.Building where r.Room = ?"),
            {room}) &&
        q.next()) {
        r.Floor = q.value(0).toInt();
        r.Building = q.value(1).toString();
    }
    // Upper-casing lets the NoCard check and the later exact-serial check match whatever case the
    // lock sent.
    const QString card = parsed->cardNumber.toUpper();
    if (card == NoCard || event == KeyOpenedEvent)
        return r;
    r.CardNumber = card;
    // Every record in force with this lock card number, oldest first: the
    // holder of the card with exactly this serial if there is one, else the
    // oldest's.
    QSqlQuery c(db);
    c.setForwardOnly(true);
    // Records match on the last LockCardNumberDigits of the card through Schema::lockCardNumberOf,
    // so cards with different full serials can share one lock card number. If the query fails, the
    // record keeps its card number with no holder.
    if (!run(c,
             QStringLiteral("select m.rom, m.holder, t.C_Title from makecardrecord m left join cardtype t on "
                            "t.id = m.cardtype where m.cardstatus = ? and ") +
                 Schema::lockCardNumberOf(dialectOf(db), QStringLiteral("m.rom")) +
                 QStringLiteral(" = ? order by m.ID"),
             {CardRecordInForce, card.right(Schema::LockCardNumberDigits)}))
        return r;
    bool first = true;
    bool exact = false;
    QString cardType;
    // The loop stops right after the exact row. Example: if the oldest row A has another serial
    // and a later row B has exactly this one, Holder is B's but the card type stays A's.
    while (c.next() && !exact) {
        exact = c.value(0).toString().compare(card, Qt::CaseInsensitive) == 0;
        if (first || exact)
            r.Holder = c.value(1).toString();
        if (first)
            cardType = c.value(2).toString();
        first = false;
    }
    // Still first means no row matched, so the card has no record in force.
    if (first)
        r.Holder = UnknownCardHolder;
    // Only card-opened events get a card type; every other event keeps it empty.
    if (event == CardOpenedEvent)
        r.CardType = cardType;
    return r;
}

// The duplicate check uses only time, MAC, card number and event text. A record read again after
// an uncommitted collection returns true with stored false, so it is never inserted twice.
bool StoreCollectedRecord(const QSqlDatabase &db, const TCollectedRecord &record, bool *stored, QString *error)
{
    *stored = false;
    const Dialect &d = dialectOf(db);
    // The time text goes back through dateFormat to a value bound at the dialect's date
    // placeholder, which is the same form in both queries.
    const QVariant when = Dialect::dateValue(QDateTime::fromString(record.BrushCardTime, Dialect::dateFormat()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("select count(*) from brushcardlog where brushcardtime = %1 and mac = ? and "
                            "cardno = ? and eventtype = ?")
                 .arg(d.dateParam()),
             {when, text(record.Mac), text(record.CardNumber), text(record.EventType)}) ||
        !q.next())
        return fail(q, error);
    if (q.value(0).toInt() > 0)
        return true;
    QSqlQuery ins(db);
    if (!run(ins,
             QStringLiteral("insert into brushcardlog (brushcardtime, Room, cardno, mac, dooradder, eventtype, "
                            "cardtype, holder) values (%1, ?, ?, ?, ?, ?, ?, ?)")
                 .arg(d.dateParam()),
             {when, record.Room, text(record.CardNumber), text(record.Mac), record.DoorNumber, text(record.EventType),
              text(record.CardType), text(record.Holder)}))
        return fail(ins, error);
    *stored = true;
    return true;
}

// A maxRecords of zero or less becomes 1, so every store commits. maxMs is taken as given: at zero
// or less, the elapsed-time test always holds.
CollectedRecordStore::CollectedRecordStore(QSqlDatabase db, int maxRecords, int maxMs)
    : m_db(std::move(db))
    , m_maxRecords(maxRecords > 0 ? maxRecords : 1)
    , m_maxMs(maxMs)
{}

// An open batch is rolled back, so finish must be called to keep its rows.
CollectedRecordStore::~CollectedRecordStore()
{
    rollback();
}

// Calling it while a transaction is open does nothing; the counters and the start clock reset only
// when a new transaction begins.
bool CollectedRecordStore::begin(QString *error)
{
    if (m_open)
        return true;
    if (!m_db.transaction()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    m_open = true;
    m_inBatch = 0;
    m_newInBatch = 0;
    m_started = QDateTime::currentMSecsSinceEpoch();
    return true;
}

// m_open is cleared first, so a failed rollback is only logged and the next store can begin a
// fresh transaction.
void CollectedRecordStore::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_db.rollback())
        DebugLog().SaveError(QStringLiteral("(CollectedRecordStore) rollback: ") + m_db.lastError().text());
}

// A failed insert rolls back the whole open batch, including its earlier rows, which are then
// never counted. Duplicates count toward m_inBatch but not m_newInBatch. With maxRecords 50, the
// 50th store commits and the 51st opens a new transaction.
bool CollectedRecordStore::store(const TCollectedRecord &record, bool *stored, QString *error)
{
    *stored = false;
    if (!begin(error))
        return false;
    if (!StoreCollectedRecord(m_db, record, stored, error)) {
        rollback();
        *stored = false;
        return false;
    }
    ++m_inBatch;
    if (*stored)
        ++m_newInBatch;
    if (m_inBatch >= m_maxRecords || QDateTime::currentMSecsSinceEpoch() - m_started >= m_maxMs)
        return finish(error);
    return true;
}

// Without an open batch this succeeds at once. After a commit, only newly inserted rows are added
// to m_committed; a failed commit rolls back instead.
bool CollectedRecordStore::finish(QString *error)
{
    if (!m_open)
        return true;
    if (!m_db.commit()) {
        if (error)
            *error = m_db.lastError().text();
        rollback();
        return false;
    }
    m_open = false;
    m_committed += m_newInBatch;
    return true;
}

// Both %1 markers take the dialect's date placeholder, bound in order to the two dayRange values.
// Each room adds one "?" and one value; an empty list means every room.
bool SearchBrushCardLog(const QSqlDatabase &db, const QDate &from, const QDate &to, const QList<int> &rooms,
                        QVector<TCollectedRecord> *out, QString *error)
{
    out->clear();
    const Dialect &d = dialectOf(db);
    QString sql = QStringLiteral("select l.brushcardtime, l.Room, b.building_name, r.Floor, l.cardno, l.holder, "
                                 "l.cardtype, l.eventtype, l.mac, l.dooradder from brushcardlog l "
                                 "left join roominfo r on r.Room = l.Room "
                                 "left join building b on b.building_id = r.Building "
                                 "where l.brushcardtime >= %1 and l.brushcardtime < %1")
                      .arg(d.dateParam());
    QVariantList values = dayRange(from, to);
    if (!rooms.isEmpty()) {
        QStringList marks;
        for (int room : rooms) {
            marks << QStringLiteral("?");
            values << room;
        }
        sql += QStringLiteral(" and l.Room in (%1)").arg(marks.join(QLatin1Char(',')));
    }
    // Rows with equal room and time keep their insertion order through ID.
    sql += QStringLiteral(" order by l.Room, l.brushcardtime, l.ID");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, sql, values))
        return fail(q, error);
    while (q.next()) {
        TCollectedRecord r;
        // The time comes back as dateFormat text whatever type the driver returns.
        r.BrushCardTime = Dialect::toDateTime(q.value(0)).toString(Dialect::dateFormat());
        r.Room = q.value(1).toInt();
        r.Building = q.value(2).toString();
        r.Floor = q.value(3).toInt();
        r.CardNumber = q.value(4).toString();
        r.Holder = q.value(5).toString();
        r.CardType = q.value(6).toString();
        r.EventType = q.value(7).toString();
        r.Mac = q.value(8).toString();
        r.DoorNumber = q.value(9).toInt();
        out->append(r);
    }
    return true;
}

// A room of zero or less means every room.
bool SearchSwitchLog(const QSqlDatabase &db, const QDate &from, const QDate &to, int room, QVector<TSwitchLogRow> *out,
                     QString *error)
{
    out->clear();
    const Dialect &d = dialectOf(db);
    QString sql = QStringLiteral("select Room, OperatorTime, Holder, OperatorMode, Rom from NetworkSwitchOperator "
                                 "where OperatorTime >= %1 and OperatorTime < %1")
                      .arg(d.dateParam());
    QVariantList values = dayRange(from, to);
    if (room > 0) {
        sql += QStringLiteral(" and Room = ?");
        values << room;
    }
    // A switch that reports one card twice (the report and its repeat while
    // the power command runs) leaves two equal rows: they are one event.
    sql +=
        QStringLiteral(" group by Room, OperatorTime, Holder, OperatorMode, Rom order by Room, OperatorTime, min(ID)");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, sql, values))
        return fail(q, error);
    while (q.next())
        out->append({q.value(0).toInt(), Dialect::toDateTime(q.value(1)).toString(Dialect::dateFormat()),
                     q.value(2).toString(), q.value(3).toString(), q.value(4).toString()});
    return true;
}

// A room yields a device only when roominfo has it with locktype 1. Any other room, including an
// unknown one, goes to missing when given. On an error, out keeps the devices found so far.
bool CollectDevicesOfRooms(const QSqlDatabase &db, const QList<int> &rooms, QList<TCollectDevice> *out,
                           QList<int> *missing, QString *error)
{
    out->clear();
    if (missing)
        missing->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select Room, ipadder, mac, locktype from roominfo where Room = ? and locktype = 1")))
        return fail(q, error);
    for (int room : rooms) {
        q.addBindValue(room);
        if (!q.exec())
            return fail(q, error);
        if (q.next())
            out->append({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                         q.value(3).toInt()});
        else if (missing)
            missing->append(room);
        // Releasing the result lets the single prepared query be executed again for the next room.
        q.finish();
    }
    return true;
}

// wParam picks the stage and lParam the step or count. DeviceFailed with 2 gives the read-failed
// text; Counted with 12 for room 101 gives "-> 101 " plus the records text with 12 appended and no
// space.
QString CollectionProgressText(int wParam, int lParam, int room)
{
    const auto line = [room](int message) { return QStringLiteral("-> %1 %2").arg(room).arg(Language().Msg(message)); };
    switch (wParam) {
    case TReadControlRecord::Opening:
        return line(lParam == 0 ? MsgSendingToDevice : MsgCollectCounting);
    case TReadControlRecord::DeviceDone:
        return line(MsgCollectFinished);
    case TReadControlRecord::DeviceFailed:
        return line(lParam == 0 ? MsgCollectOpenFailed : lParam == 1 ? MsgCollectCountFailed : MsgCollectReadFailed);
    case TReadControlRecord::Counted:
        return QStringLiteral("-> %1 %2%3").arg(room).arg(Language().Msg(MsgCollectRecords)).arg(lParam);
    case TReadControlRecord::RecordRead:
        return QStringLiteral("-> %1 (%2)").arg(room).arg(lParam);
    default:
        return {};
    }
}

// A negative ini value falls back to 100; 0 is kept and means no pause.
int TReadControlRecord::recordPauseMs()
{
    const int ms = IniFile(ProgramPaths::iniFile()).readInteger(Rmt::Setting::Section, PauseKey, DefaultRecordPauseMs);
    return ms >= 0 ? ms : DefaultRecordPauseMs;
}

// The pause is read once here, so an ini change takes effect with the next thread. Registering the
// metatype lets TCollectedRecord travel through queued signal connections across threads.
TReadControlRecord::TReadControlRecord(TOperateSettings settings, QList<TCollectDevice> devices, bool readOldRecords,
                                       QObject *parent)
    : QThread(parent)
    , m_settings(std::move(settings))
    , FTCPIPLockInfo(std::move(devices))
    , FReadOldRecord(readOldRecords)
    , m_pauseMs(recordPauseMs())
{
    qRegisterMetaType<TCollectedRecord>();
}

// The loops check m_stop only between devices and records, so the destructor waits for the current
// device call to return.
TReadControlRecord::~TReadControlRecord()
{
    m_stop = true;
    wait();
}

// The thread opens its own uniquely named connection because a Qt database connection is used only
// from the thread that made it. If the open fails, storeFailed is emitted with room 0 and nothing
// is collected.
void TReadControlRecord::run()
{
    const QString dbName = DbConnection::uniqueName(QStringLiteral("collect"));
    {
        QString error;
        if (!DbConnection::openConfigured(dbName, m_settings.Database, &error)) {
            m_storeError = true;
            emit storeFailed(error, 0);
            DbConnection::remove(dbName);
            return;
        }
        const QSqlDatabase db = QSqlDatabase::database(dbName, false);
        // A non-empty token selects the constructor that authenticates.
        std::unique_ptr<RmtClient> Fsocktcon =
            m_settings.Token.isEmpty()
                ? std::make_unique<RmtClient>(m_settings.ServerAddress, m_settings.ServerPort, m_settings.CallTimeoutMs)
                : std::make_unique<RmtClient>(m_settings.ServerAddress, m_settings.ServerPort, m_settings.Token,
                                              m_settings.CallTimeoutMs);
        // Errors while closing are swallowed, because closeCon runs on failure paths and at the
        // very end.
        const auto closeCon = [&Fsocktcon] {
            try {
                Fsocktcon->CloseCon();
            } catch (const RmtError &) {
            }
        };
        try {
            // A failed suspend is logged and the collection still goes on.
            Fsocktcon->DeviceSuspend();
        } catch (const RmtError &e) {
            DebugLog().SaveError(QStringLiteral("(TReadControlRecord) DeviceSuspend: ") +
                                 QString::fromStdString(e.what()));
        }
        for (const TCollectDevice &device : std::as_const(FTCPIPLockInfo)) {
            if (m_stop)
                break;
            msleep(1);
            emit progress(Opening, 0, device.Room);
            int32_t type = device.DeviceType;
            int32_t count = 0;
            try {
                // The lParam of DeviceFailed marks the step that failed: 0 for open, 1 for count
                // and 2 for read, as CollectionProgressText expects.
                if (Fsocktcon->OpenCon(type, device.Mac, device.IpAdder) != 0) {
                    closeCon();
                    emit progress(DeviceFailed, 0, device.Room);
                    continue;
                }
            } catch (const RmtError &) {
                emit progress(DeviceFailed, 0, device.Room);
                continue;
            }
            emit progress(Opening, 1, device.Room);
            try {
                if (Fsocktcon->GetControlRecordCount(type, device.Mac, device.IpAdder, count, FReadOldRecord) != 0) {
                    closeCon();
                    emit progress(DeviceFailed, 1, device.Room);
                    continue;
                }
            } catch (const RmtError &) {
                emit progress(DeviceFailed, 1, device.Room);
                continue;
            }
            // An empty device still reports Counted 0 and is released with CloseCon.
            if (count <= 0) {
                closeCon();
                emit progress(Counted, 0, device.Room);
                continue;
            }
            emit progress(Counted, count, device.Room);
            // The lock counts a record collected only when CloseCon confirms
            // what it handed over on this connection, and that comes only
            // after the records are committed. A collection that ends any
            // other way (a read or the database failed, the process was
            // killed) leaves the lock's records for the next one, which
            // stores each once.
            bool readFailed = false;
            CollectedRecordStore batch(db);
            const auto storeFailure = [&](const QString &error) {
                m_storeError = true;
                DebugLog().SaveError(QStringLiteral("(TReadControlRecord) storing: ") + error);
                emit storeFailed(error, device.Room);
            };
            // A read failure ends only this device, while a store error ends the whole collection.
            for (int i = 0; i < count && !m_stop && !readFailed && !m_storeError; ++i) {
                if (m_pauseMs > 0)
                    msleep(m_pauseMs);
                QString text;
                try {
                    readFailed = Fsocktcon->GetRecords(type, device.Mac, device.IpAdder, text) != 0;
                } catch (const RmtError &) {
                    readFailed = true;
                }
                if (readFailed) {
                    emit progress(DeviceFailed, 2, device.Room);
                    break;
                }
                // m_read also counts records that later fail to parse.
                ++m_read;
                emit progress(RecordRead, i + 1, device.Room);
                const std::optional<TCollectedRecord> record = DescribeControlRecord(db, device.Room, device.Mac, text);
                if (!record) {
                    // The lock lets go of it with the others: the debug log
                    // keeps it whole, byte for byte.
                    DebugLog().SaveError(QStringLiteral("(TReadControlRecord) room %1 (%2): no record: %3 bytes: %4")
                                             .arg(device.Room)
                                             .arg(device.Mac)
                                             .arg(text.toUtf8().size())
                                             .arg(QString::fromLatin1(text.toUtf8().toHex(' '))));
                    continue;
                }
                bool stored = false;
                QString error;
                if (!batch.store(*record, &stored, &error)) {
                    storeFailure(error);
                    break;
                }
                emit recordCollected(*record, stored);
            }
            // A device whose read failed still commits what it read before the failure.
            bool committed = false;
            if (!m_storeError) {
                QString error;
                committed = batch.finish(&error);
                if (!committed)
                    storeFailure(error);
            }
            // committed() also includes batches store committed earlier, even when this final
            // commit fails. Those rows are then collected again next time, and the duplicate check
            // skips them.
            m_stored += batch.committed();
            if (committed)
                closeCon();
            else
                Fsocktcon->close();
            // After a store error the remaining devices are not visited.
            if (m_storeError)
                break;
            if (!readFailed)
                emit progress(DeviceDone, 0, device.Room);
        }
        // Also runs after a break, so the last device's connection is closed before the resume.
        closeCon();
        try {
            Fsocktcon->DeviceResume();
        } catch (const RmtError &) {
        }
    }
    // The connection is removed only after the scope above has destroyed the database handle and
    // every query that used it.
    DbConnection::remove(dbName);
}

// Every "%s" in the message is replaced by the error.
QString CollectionStoreFailedText(const QString &error)
{
    QString text = Language().Msg(MsgCollectStoreFailed);
    return text.replace(QStringLiteral("%s"), error);
}

// A failed query also gives false.
bool HotelHasRooms(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select count(*) from roominfo")) && q.next() && q.value(0).toInt() > 0;
}

// A non-numeric filter gives true with an empty list rather than an error. For example, " 12 "
// finds room 12 only if its lock type is 1, and "12a" finds nothing.
bool LockRooms(const QSqlDatabase &db, const QString &filter, QList<int> *out, QString *error)
{
    out->clear();
    QString sql = QStringLiteral("select Room from roominfo where locktype = 1");
    QVariantList values;
    const QString room = filter.trimmed();
    if (!room.isEmpty()) {
        bool ok = false;
        const int number = room.toInt(&ok);
        if (!ok)
            return true;
        sql += QStringLiteral(" and Room = ?");
        values << number;
    }
    sql += QStringLiteral(" order by Room");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, sql, values))
        return fail(q, error);
    while (q.next())
        out->append(q.value(0).toInt());
    return true;
}
