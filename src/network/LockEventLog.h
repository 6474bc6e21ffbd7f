#pragma once

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The store of the lock events the status listener reports (table
// brushcardlog) and the live list under the board.
struct TLockEventRow
{
    QString BrushCardTime;  // yyyy-MM-dd HH:mm:ss
    int Room = 0;
    QString CardNumber;
    QString Mac;
    QString EventType;
    QString CardType;
    QString CardHolder;
};

// How many rows the live list and `lockdeskctl events` show at most.
inline constexpr int LockEventListRows = 500;

// Stores one event once: an event with the same time, lock, card and event
// text is already there and not stored again (*stored false then). Values
// are bound, so a holder's name may hold any character.
bool LogLockEvent(const QSqlDatabase &db, const TLockEventRow &row, bool *stored = nullptr, QString *error = nullptr);

// The stored events from..to (either may be invalid: no bound), of one room
// when room > 0, newest first, at most limit rows.
bool LoadLockEvents(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to, int room, int limit,
                    QVector<TLockEventRow> *out, QString *error = nullptr);

// Stores events in batches: add() tells at once whether an event is a
// repeat of one seen lately (kept in memory) and keeps a new one; flush()
// leaves out what the table already holds (one look-up for the whole batch)
// and writes the rest in one transaction. One write per burst instead of one
// per event keeps up with a hotel's doors; whoever owns the writer flushes it
// on a short timer and before it goes.
class TLockEventWriter
{
public:
    explicit TLockEventWriter(QString connectionName)
        : m_connection(std::move(connectionName))
    {}

    // False for a repeat of an event seen lately (not kept again).
    bool add(const TLockEventRow &row);
    // Writes the kept events; on failure they stay kept for the next flush.
    // *written: how many rows were new to the table.
    bool flush(QString *error = nullptr, int *written = nullptr);
    int pending() const { return int(m_rows.size()); }

    // How many event keys are remembered for the repeat check.
    static constexpr int RecentKeys = 20000;

private:
    QString m_connection;
    QVector<TLockEventRow> m_rows;
    QSet<QString> m_recent;
    QVector<QString> m_order;  // m_recent in the order they came, oldest first
    qsizetype m_oldest = 0;
};
