#pragma once

#include "network/unt_controls.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <optional>

// One swipe or door event collected from a lock, described for the list and
// the table brushcardlog.
struct TCollectedRecord
{
    QString BrushCardTime;  // yyyy-MM-dd HH:mm:ss
    int Room = 0;
    QString Building;  // the building's name, empty when there is none
    int Floor = 0;
    QString CardNumber;  // empty for card 00000000 and key openings
    QString Holder;
    QString CardType;   // the card type's title of an in-force card that opened
    QString EventType;  // the card-event text of the event code
    QString Mac;
    int DoorNumber = 0;
};

// Splits a record text of a lock (the record format of ControlRecord.h) and
// describes it: the room's building and floor, the card's holder and card
// type. nullopt for a text that is no record (wrong length, no real time).
std::optional<TCollectedRecord> DescribeControlRecord(const QSqlDatabase &db, int room, const QString &mac,
                                                      const QString &text);

// Stores one record once: a record with the same time, lock, card and event
// is already there and is not stored again (*stored false then).
bool StoreCollectedRecord(const QSqlDatabase &db, const TCollectedRecord &record, bool *stored,
                          QString *error = nullptr);

// Stores the collected records of a lock in transactions: each batch lands
// whole or not at all, so a database error leaves no half of it behind (the
// lock has not marked them collected then: the next collection reads them
// again). A batch is committed after maxRecords records or maxMs
// milliseconds, whichever comes first, so the desk's own writes never wait
// long behind a collection. An open batch is rolled back when the object
// goes without finish().
class CollectedRecordStore
{
public:
    explicit CollectedRecordStore(QSqlDatabase db, int maxRecords = 500, int maxMs = 250);
    ~CollectedRecordStore();
    CollectedRecordStore(const CollectedRecordStore &) = delete;
    CollectedRecordStore &operator=(const CollectedRecordStore &) = delete;

    // StoreCollectedRecord within the open batch. False (the batch rolled
    // back, *error says why) on a database error.
    bool store(const TCollectedRecord &record, bool *stored, QString *error = nullptr);
    // Commits the open batch.
    bool finish(QString *error = nullptr);
    // Records stored as new and committed so far.
    int committed() const { return m_committed; }

private:
    bool begin(QString *error);
    void rollback();

    QSqlDatabase m_db;
    int m_maxRecords;
    int m_maxMs;
    bool m_open = false;
    int m_inBatch = 0;
    int m_newInBatch = 0;
    int m_committed = 0;
    qint64 m_started = 0;
};

// The stored records of the days from..to (whole days: from 00:00:00 up to,
// not including, the day after to at 00:00:00), of the given rooms (all when
// empty), ordered by room and time.
bool SearchBrushCardLog(const QSqlDatabase &db, const QDate &from, const QDate &to, const QList<int> &rooms,
                        QVector<TCollectedRecord> *out, QString *error = nullptr);

// One power switch operation (NetworkSwitchOperator).
struct TSwitchLogRow
{
    int Room = 0;
    QString OperatorTime;  // yyyy-MM-dd HH:mm:ss
    QString Holder;
    QString OperatorMode;
    QString Rom;
};

// The switch operations of the days from..to (whole days, as above), of one
// room when room > 0, ordered by room and time.
bool SearchSwitchLog(const QSqlDatabase &db, const QDate &from, const QDate &to, int room, QVector<TSwitchLogRow> *out,
                     QString *error = nullptr);

// One device the collector reads.
struct TCollectDevice
{
    int Room = 0;
    QString IpAdder;
    QString Mac;
    int DeviceType = 1;
};

// The rooms' networked locks (lock type 1) as devices to collect; rooms
// without one are left out (*missing lists them when given).
bool CollectDevicesOfRooms(const QSqlDatabase &db, const QList<int> &rooms, QList<TCollectDevice> *out,
                           QList<int> *missing = nullptr, QString *error = nullptr);

// What the progress of the collector reads as a line of the window's result
// memo and of lockdeskctl (the 9030 texts).
QString CollectionProgressText(int wParam, int lParam, int room);

// The record collector: its own thread, its own device server connection and
// its own database connection. It reads the stored records of every device,
// describes and stores each one (the duplicate rule of StoreCollectedRecord)
// and tells what it did through queued signals; it never waits on a window.
// A database error ends the collection (storeFailed). A lock's records count
// as collected only once they are committed: the collector confirms them
// with CloseCon after the commit, and a collection that ends otherwise
// (failed, killed) leaves them for the next one. A record text that is no
// record goes to the debug log with its bytes.
class TReadControlRecord : public QThread
{
    Q_OBJECT
public:
    // The progress codes (wParam of progress, as the 9030 of the design).
    enum Progress {
        Opening = 0,  // lParam 0: opening; 1: opened
        DeviceDone = 1,
        DeviceFailed = 2,  // lParam 0: open, 1: count, 2: read failed
        Counted = 3,       // lParam: the records to read
        RecordRead = 4,    // lParam: read so far
    };

    // The pause before each read (the device needs it; a setting so the
    // store path can be measured without it).
    static int recordPauseMs();

    TReadControlRecord(TOperateSettings settings, QList<TCollectDevice> devices, bool readOldRecords,
                       QObject *parent = nullptr);
    ~TReadControlRecord() override;

    // Asks the collector to end after the call it is in.
    void terminateCollection() { m_stop = true; }

    // After the end: records read, stored as new, and whether a database
    // error stopped it.
    int readCount() const { return m_read; }
    int storedCount() const { return m_stored; }
    bool storeError() const { return m_storeError; }

signals:
    void progress(int wParam, int lParam, int room);
    void recordCollected(const TCollectedRecord &record, bool stored);
    void storeFailed(const QString &error, int room);

protected:
    void run() override;

private:
    TOperateSettings m_settings;
    QList<TCollectDevice> FTCPIPLockInfo;
    bool FReadOldRecord;
    int m_pauseMs;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_read{0};
    std::atomic<int> m_stored{0};
    std::atomic<bool> m_storeError{false};
};

Q_DECLARE_METATYPE(TCollectedRecord)

// The line that tells the operator a database error stopped the collection.
QString CollectionStoreFailedText(const QString &error);

// Whether the hotel has any room at all (collection is offered only then);
// false as well when the count cannot be read.
bool HotelHasRooms(const QSqlDatabase &db);

// The rooms with a networked lock (lock type 1), of one room number when
// filter is not blank, in room order.
bool LockRooms(const QSqlDatabase &db, const QString &filter, QList<int> *out, QString *error = nullptr);
