#pragma once

#include "core/Dialect.h"
#include "core/Info_Unit.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Kinds of look-up list, in this order.
enum TLockItem { liUserList, liRoomType, liType, liCardType, liBuidingType, liFloorType, liDistrictType, liStaffer };

// The data module: the program's connection to the hotel database and the
// small look-ups every dialog shares.
//
// QtSql connections belong to the thread that opened them. The main thread's
// connection is named "conn"; any other thread calls threadConnection(),
// which opens one of its own on first use (same database, same settings) and
// drops it when the thread ends.
class Tdm
{
public:
    Tdm();
    ~Tdm();
    Tdm(const Tdm &) = delete;
    Tdm &operator=(const Tdm &) = delete;

    // Name of the main thread's connection.
    static inline const QString ConnName = QStringLiteral("conn");

    // Connects `conn` to the database of the settings (ConnType from
    // LockSystemInfo, the rest from section Client Config). The embedded file
    // must exist ("文件不存在！" otherwise). False, without a message, when
    // opening fails or ConnType names no database.
    bool ConnectDatabase();
    // Connects to the database of the given settings (tests, tools).
    bool ConnectDatabase(const TClientConfig &cfg);
    // Closes the main thread's connection (shut-down, tests).
    void CloseDatabase();
    bool Connected() const;
    // Why the last connection attempt failed.
    QString LastError() const;

    // The calling thread's connection (the main thread gets `conn`).
    QSqlDatabase conn() const;
    static QSqlDatabase threadConnection();

    // The settings the connection was made with, and their dialect (SQLite
    // when not connected).
    TClientConfig Config() const;
    const Dialect &dialect() const;

    // Fills Items with the first column of the kind's query; the result is
    // the record number (from 1) of the last row equal to SelectName, or -1.
    int GetDataTypeItems(TLockItem kind, QStringList &Items, const QString &SelectName);
    // Title of a card type code; empty when there is none.
    QString GetCardTypeTitle(int cardType);
    // The date-part tokens Dialect::dateDiff takes: 0 day, 1 minute, 2 hour,
    // 3 the text delimiter; empty for a ConnType without a database.
    QString SqlDatePart(int kind) const;

private:
    mutable QMutex m_mutex;
    TClientConfig m_cfg;
    bool m_haveConfig = false;
    QString m_lastError;
};

// The process-wide data module.
Tdm &dm();

// Prepares a statement, binds the values in order and runs it, reading
// forward only. False with the error in q.lastError().
bool ExecBound(QSqlQuery &q, const QString &sql, const QVariantList &values = {});

// The floor shown as "G" in floor lists.
inline constexpr int GroundFloorNumber = 127;
