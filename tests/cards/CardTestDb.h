#pragma once

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "support/TestHome.h"
#include "support/TestPg.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// A program folder with a new hotel database on one engine, connected through
// the data module as the program connects it, with the English language files.
//
//   CardTestDb db(CardTestDb::SQLite);
//   db.exec("insert into roominfo (room) values (?)", {101});
class CardTestDb
{
public:
    enum Engine { SQLite = 0, PostgreSQL = 1 };

    static bool available(Engine e) { return e == SQLite || !qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"); }

    explicit CardTestDb(Engine engine)
        : m_engine(engine)
        , m_home(std::make_unique<TestHome>())
    {
        m_home->copyLanguageFiles();
        Language().Reset();
        Language().SetLanguageID(1033);
        if (engine == PostgreSQL) {
            usePgTestServer();
        }
        LockSystemInfo = ReadSystemInfo();
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.GroupID = 1;  // SYSTEM's group, the supervisors
        m_ok = CheckDatabase() && dm().ConnectDatabase();
    }
    ~CardTestDb() { dm().CloseDatabase(); }

    bool ok() const { return m_ok; }
    Engine engine() const { return m_engine; }
    TestHome &home() { return *m_home; }
    QSqlDatabase db() const { return dm().conn(); }

    // Runs one statement with positional values; fails the test on an error.
    void exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text() + " in " + sql));
        for (const QVariant &v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text() + " in " + sql));
    }
    // Runs a statement without parameters as it is (DDL the server will not prepare).
    void execDirect(const QString &sql) const
    {
        QSqlQuery q(db());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + " in " + sql));
    }
    // First column of the first row, invalid when there is none.
    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    // A room of room type 1 in building 1 unless told otherwise.
    void addRoom(int room, int floor = 1, int district = 1, int building = 1, int lockType = 0, const QString &mac = {},
                 const QString &switchMac = {}, int roomType = 1) const
    {
        exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, locktype, ipadder, mac, "
                            "switchmac, room_str) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {room, building, floor, district, roomType, lockType,
              lockType ? QStringLiteral("10.0.0.%1").arg(room % 250) : QString(), mac, switchMac,
              QStringLiteral("R%1").arg(room)});
    }
    // An open stay of the room, opened by the card rom; the room is occupied.
    void openStay(int room, const QString &rom) const
    {
        exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleaveTime, inputtime) "
                            "values ('guest', ?, ?, '2024-05-01 08:00:00', '2024-05-03 13:00:00', "
                            "'2024-05-01 08:00:00')"),
             {room, rom});
        exec(QStringLiteral("update roominfo set roomstate = 5 where room = ?"), {room});
    }

private:
    Engine m_engine;
    std::unique_ptr<TestHome> m_home;
    bool m_ok = false;
};

// The engines every database test runs on, as (engine, row tag prefix).
inline QList<QPair<int, QString>> cardTestEngines()
{
    return {{int(CardTestDb::SQLite), QStringLiteral("sqlite")},
            {int(CardTestDb::PostgreSQL), QStringLiteral("postgresql")}};
}

// One row per engine, for a test's _data function.
inline void addCardTestEngines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

// How many records of the card are in force.
inline int recordsInForce(const CardTestDb &db, const QString &rom)
{
    return db.value(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"), {rom})
        .toInt();
}

#define CARD_TEST_DB(name)                                                                                             \
    QFETCH(int, engine);                                                                                               \
    if (!CardTestDb::available(CardTestDb::Engine(engine)))                                                            \
        QSKIP("LOCKDESK_TEST_PG is not set");                                                                          \
    CardTestDb name{CardTestDb::Engine(engine)};                                                                       \
    QVERIFY2(name.ok(), qPrintable(dm().LastError()))
