/*
 * Checks the SQL fragments Dialect builds by running them on SQLite and, when LOCKDESK_TEST_PG is
 * set, on PostgreSQL, so each engine's own evaluation is what gets compared. Every data-driven
 * test first calls open(), which builds the hotel database through CheckDatabase and opens the
 * connection Conn to it, apart from the one dm() keeps. dateDiff checks boundary counts with bound
 * values and against a stored column; otherPieces covers Booleans, the keyword column,
 * number-to-text, the first-row limit, delete and NULL dates. sqlDatePartTokens checks that the
 * tokens dm() hands out parse back.
 */
#include "DbTestSupport.h"
#include "support/TestHome.h"

#include "core/Dialect.h"
#include "core/Prompt.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>

// The dialect pieces evaluated by the engines themselves.
class TestDialect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dateDiff_data();
    void dateDiff();
    void otherPieces_data();
    void otherPieces();
    void sqlDatePartTokens();

private:
    bool open(const QString &engine);
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;
};

// Name of the test's own connection, removed in cleanup.
static const QString Conn = QStringLiteral("dialect");

void TestDialect::init()
{
    m_home = std::make_unique<TestHome>();
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scope = std::make_unique<ScopedPrompt>(m_prompt);
}

void TestDialect::cleanup()
{
    // Conn is removed before dm() closes its database.
    DbConnection::remove(Conn);
    dm().CloseDatabase();
    m_scope.reset();
    m_home.reset();
}

// Creates the hotel database on the engine and opens Conn to it.
bool TestDialect::open(const QString &engine)
{
    TClientConfig cfg;
    if (engine == QLatin1String("postgresql")) {
        // False here makes the caller skip the row.
        if (qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"))
            return false;
        cfg = testPgConfig();
        // The server settings go into the settings file and the old database is dropped, so
        // CheckDatabase builds a fresh one.
        writeClientConfig(cfg);
        dropPgDatabase(cfg);
    } else {
        // SQLite needs only the path; a new TestHome per test means a new file each time.
        cfg.DbPath = ProgramPaths::path(QStringLiteral("db/lock.db"));
    }
    if (!CheckDatabase())
        return false;
    QString error;
    return DbConnection::openConfigured(Conn, cfg, &error);
}

void TestDialect::dateDiff_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("expected");
    struct Row
    {
        const char *name, *part, *from, *to;
        int expected;
    };
    // Boundaries crossed, not time elapsed.
    const Row rows[] = {
        {"day across midnight", "d", "2026-03-01 23:59:00", "2026-03-02 00:01:00", 1},
        {"same day", "'d'", "2026-03-01 00:00:00", "2026-03-01 23:59:59", 0},
        {"day backwards", "d", "2026-03-10 08:00:00", "2026-03-01 20:00:00", -9},
        {"leap day", "d", "2028-02-28 12:00:00", "2028-03-01 12:00:00", 2},
        {"minute boundary", "n", "2026-03-01 10:00:59", "2026-03-01 10:01:00", 1},
        {"minutes over hours", "'n'", "2026-03-01 10:00:00", "2026-03-01 12:30:30", 150},
        {"hour boundary", "hh", "2026-03-01 10:59:59", "2026-03-01 11:00:00", 1},
        {"hours backwards", "'h'", "2026-03-02 01:00:00", "2026-03-01 22:30:00", -3},
    };
    // Each row runs on both engines; the PostgreSQL rows skip without the test server.
    for (const char *engine : {"sqlite", "postgresql"})
        for (const Row &r : rows)
            QTest::addRow("%s: %s", engine, r.name)
                << QString::fromLatin1(engine) << QString::fromLatin1(r.part) << QString::fromLatin1(r.from)
                << QString::fromLatin1(r.to) << r.expected;
}

void TestDialect::dateDiff()
{
    QFETCH(QString, engine);
    QFETCH(QString, part);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, expected);
    if (!open(engine))
        QSKIP("LOCKDESK_TEST_PG is not set");
    const Dialect &d = engine == QLatin1String("sqlite") ? Dialect::sqlite() : Dialect::postgresql();
    const QDateTime a = QDateTime::fromString(from, Dialect::dateFormat());
    const QDateTime b = QDateTime::fromString(to, Dialect::dateFormat());

    // As bound values, and against a stored column.
    QSqlQuery q(QSqlDatabase::database(Conn));
    // Both sides are placeholders, bound in order from then to now.
    QVERIFY(q.prepare(QStringLiteral("SELECT ") + d.dateDiff(part, d.dateParam(), d.dateParam())));
    q.addBindValue(Dialect::dateValue(a));
    q.addBindValue(Dialect::dateValue(b));
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), expected);

    // The later time is stored, then diffed against the column; the stored value must also come
    // back equal to b.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO opendoorrecord (room, cardtype, opentime) VALUES (1, 4, ?)")));
    q.addBindValue(Dialect::dateValue(b));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // OpenTime and OpenDoorRecord match the lowercase names because unquoted identifiers are
    // case-insensitive on both engines.
    QVERIFY(q.prepare(QStringLiteral("SELECT opentime, ") +
                      d.dateDiff(part, d.dateParam(), QStringLiteral("OpenTime")) +
                      QStringLiteral(" FROM OpenDoorRecord")));
    q.addBindValue(Dialect::dateValue(a));
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(Dialect::toDateTime(q.value(0)), b);
    QCOMPARE(q.value(1).toInt(), expected);
}

void TestDialect::otherPieces_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void TestDialect::otherPieces()
{
    QFETCH(QString, engine);
    if (!open(engine))
        QSKIP("LOCKDESK_TEST_PG is not set");
    const Dialect &d = engine == QLatin1String("sqlite") ? Dialect::sqlite() : Dialect::postgresql();
    QSqlDatabase db = QSqlDatabase::database(Conn);
    QSqlQuery q(db);

    // The keyword column, Booleans bound and compared.
    QVERIFY(q.prepare(QStringLiteral("UPDATE roomtype SET %1 = ? WHERE ID = ?").arg(d.limitColumn())));
    q.addBindValue(d.boolValue(false));
    q.addBindValue(2);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(QStringLiteral("SELECT ID FROM roomtype WHERE %1 = ? ORDER BY ID").arg(d.limitColumn())));
    q.addBindValue(d.boolValue(true));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    QCOMPARE(ids, (QList<int>{1, 3, 4}));

    // Number to text, first row only.
    QVERIFY2(q.exec(QStringLiteral("SELECT %1 FROM cardtype WHERE %1 = '15'%2")
                        .arg(d.numberToText(QStringLiteral("ID")), d.firstRowOnly())),
             qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("15"));
    QVERIFY(!q.next());

    QVERIFY2(q.exec(d.deleteFrom(QStringLiteral("keykindtable"))), qPrintable(q.lastError().text()));
    // The freshly built database holds nine rows in keykindtable.
    QCOMPARE(q.numRowsAffected(), 9);

    // A stored NULL date stays NULL.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO brushcardlog (brushcardtime, cardno) VALUES (?, 'x')")));
    // An invalid QDateTime is bound as the date value and must be stored as NULL.
    q.addBindValue(Dialect::dateValue(QDateTime()));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("SELECT brushcardtime FROM brushcardlog")) && q.next());
    QVERIFY(q.value(0).isNull());
}

void TestDialect::sqlDatePartTokens()
{
    // Every token SqlDatePart hands out is understood by the dialect, for
    // both engines; a ConnType without a database gets none.
    for (int connType : {0, 1}) {
        LockSystemInfo.ConnType = static_cast<uint8_t>(connType);
        const Dialect::DatePart expected[] = {Dialect::Day, Dialect::Minute, Dialect::Hour};
        for (int kind = 0; kind < 3; ++kind) {
            Dialect::DatePart p;
            QVERIFY(Dialect::parseDatePart(dm().SqlDatePart(kind), &p));
            QCOMPARE(p, expected[kind]);
        }
        QCOMPARE(dm().SqlDatePart(3), QStringLiteral("'"));
        QCOMPARE(dm().SqlDatePart(4), QString());
    }
    // ConnType 2 yields no token, and the global goes back to 0 afterwards so later tests see the
    // file setting.
    LockSystemInfo.ConnType = 2;
    QCOMPARE(dm().SqlDatePart(0), QString());
    LockSystemInfo.ConnType = 0;
}

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
