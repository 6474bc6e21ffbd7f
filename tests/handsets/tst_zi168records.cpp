// The breakfast records on both engines: stored before the reader is cleared,
// never twice, listed by date range and room, deleted after confirmation.

#include "SimDevices.h"

#include "cards/CardTestDb.h"
#include "core/Prompt.h"
#include "database/dm_unit.h"
#include "handsets/LA168.h"
#include "handsets/Zi168Records.h"
#include "support/PromptLog.h"

#include <QtTest>

// Checks collecting, storing, listing and clearing breakfast records on SQLite and on PostgreSQL,
// running each test once for each engine row that engines() adds. Each run builds a Fixture
// holding a card test database, a SimDevices folder of simulated readers and an installed scripted
// prompt; PostgreSQL rows are skipped when that engine is not available. Collection reads through
// a SimulatedHidTransport on the fixture's folder. It is judged by the counts it returns, the rows
// in Zi168record, the records left on the device and the prompts shown.
class TestZi168Records : public QObject
{
    Q_OBJECT
private slots:
    void collect_data() { engines(); }
    void collect();
    void databaseFailureLeavesTheReader_data() { engines(); }
    void databaseFailureLeavesTheReader();
    void readerErrorsStoreNothing_data() { engines(); }
    void readerErrorsStoreNothing();
    void listAndDelete_data() { engines(); }
    void listAndDelete();

private:
    static void engines()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("sqlite") << int(CardTestDb::SQLite);
        QTest::newRow("postgresql") << int(CardTestDb::PostgreSQL);
    }
    // Members are built in declaration order, so prompt exists before scope installs it; scope is
    // also destroyed first, removing the prompt before the shared pointer lets it go.
    struct Fixture
    {
        explicit Fixture(int engine)
            : db(CardTestDb::Engine(engine))
            , prompt(std::make_shared<ScriptedPrompt>())
            , scope(prompt)
        {}
        CardTestDb db;
        SimDevices sim;
        std::shared_ptr<ScriptedPrompt> prompt;
        ScopedPrompt scope;
    };
    static int rows(const CardTestDb &db)
    {
        return db.value(QStringLiteral("select count(*) from Zi168record")).toInt();
    }
};

// Fetches the row's engine, skips the row when that engine is unavailable, then builds the fixture
// and requires its database to be ready.
#define ENGINE_FIXTURE(f)                                                                                              \
    QFETCH(int, engine);                                                                                               \
    if (!CardTestDb::available(CardTestDb::Engine(engine)))                                                            \
        QSKIP("LOCKDESK_TEST_PG is not set");                                                                          \
    Fixture f(engine);                                                                                                 \
    QVERIFY(f.db.ok())

void TestZi168Records::collect()
{
    ENGINE_FIXTURE(f);
    f.sim.plug("zi", simhid::Kind::Reader);
    // Four records 90 seconds apart, for rooms 1201, 1202, 1201 and 1202 (from 1201 + i % 2). Room
    // 1202's first row by ID is therefore the one at t + 90 s.
    const QDateTime t(QDate(2024, 6, 1), QTime(7, 15, 30));
    for (int i = 0; i < 4; ++i)
        f.sim.addRecord("zi", t.addSecs(i * 90), 3, 1201 + i % 2, QByteArray::fromHex("0A0B0C0D"));
    SimulatedHidTransport transport(f.sim.folder());
    TLA168 reader(&transport);
    QList<int> steps;
    TZi168Collect r =
        CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt, [&](int message) { steps << message; });
    QVERIFY2(r.done && r.cleared, shownLog(*f.prompt));
    QCOMPARE(steps, QList<int>({135, 134}));
    QCOMPARE(r.read, 4);
    QCOMPARE(r.added, 4);
    QCOMPARE(rows(f.db), 4);
    // The reader is emptied only after all four rows were stored.
    QCOMPARE(f.sim.recordCount("zi"), 0);
    QCOMPARE(Dialect::toDateTime(f.db.value("select BrushCardDate from Zi168record where Room=1202 order by ID")),
             t.addSecs(90));
    QCOMPARE(f.db.value("select Rom from Zi168record where Room=1202").toString(), QStringLiteral("0A0B0C0D"));

    // The same records read again (a reader cleared too late) are not stored twice.
    f.sim.addRecord("zi", t, 3, 1201, QByteArray::fromHex("0A0B0C0D"));
    f.sim.addRecord("zi", t.addSecs(1), 3, 1201, QByteArray::fromHex("0A0B0C0D"));
    r = CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt);
    QVERIFY(r.done);
    QCOMPARE(r.read, 2);
    QCOMPARE(r.added, 1);
    QCOMPARE(rows(f.db), 5);

    // An empty reader says so and stores nothing.
    f.prompt->clear();
    r = CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt);
    QVERIFY(!r.done);
    QCOMPARE(f.prompt->shownTexts(), QStringList({"The reader holds no records."}));
}

// The first two inserts succeed and the third is refused. Afterwards only the row stored
// beforehand remains and all three records stay on the reader, so the partial inserts were undone
// and the reader was not cleared.
void TestZi168Records::databaseFailureLeavesTheReader()
{
    ENGINE_FIXTURE(f);
    f.sim.plug("zi", simhid::Kind::Reader);
    const QDateTime t(QDate(2024, 6, 1), QTime(7, 0));
    for (int i = 0; i < 3; ++i)
        f.sim.addRecord("zi", t.addSecs(i), 1, 1201, QByteArray::fromHex(i == 2 ? "01020304" : "0A0A0A0A"));
    // The third record's insert fails, after two went in.
    if (f.db.engine() == CardTestDb::SQLite)
        f.db.execDirect(QStringLiteral("create trigger refuse_card before insert on Zi168record when "
                                       "NEW.Rom = '01020304' begin select raise(abort, 'card refused'); end"));
    else
        f.db.execDirect(QStringLiteral("alter table Zi168record add constraint refuse_card check (Rom <> '01020304')"));
    // The date placeholder comes from the dialect's dateParam(), and the value from
    // Dialect::dateValue(), so the same statement runs on both engines.
    f.db.exec(QStringLiteral("insert into Zi168record (Room, Zi168ID, BrushCardDate, Rom) values (?, ?, %1, ?)")
                  .arg(dm().dialect().dateParam()),
              {101, 1, Dialect::dateValue(t.addDays(-1)), QStringLiteral("AAAAAAAA")});
    SimulatedHidTransport transport(f.sim.folder());
    TLA168 reader(&transport);
    const TZi168Collect r = CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt);
    QVERIFY(!r.done);
    QCOMPARE(f.sim.recordCount("zi"), 3);
    QCOMPARE(rows(f.db), 1);
    QVERIFY2(f.prompt->shownTexts().value(0).startsWith("The reader's records could not be saved"),
             shownLog(*f.prompt));
}

void TestZi168Records::readerErrorsStoreNothing()
{
    ENGINE_FIXTURE(f);
    f.sim.plug("zi", simhid::Kind::Reader);
    for (int i = 0; i < 3; ++i)
        f.sim.addRecord("zi", QDateTime(QDate(2024, 6, 1), QTime(7, i)), 1, 1201, QByteArray::fromHex("01020304"));
    SimulatedHidTransport transport(f.sim.folder());
    TLA168 reader(&transport);
    // A count of 65 535 over three records, then a read that fails mid-way.
    f.sim.set("zi", {{"reported-count", "65535"}});
    TZi168Collect r = CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt);
    QVERIFY(!r.done);
    QCOMPARE(r.state, int(HandsetState::MemoryFull));
    // An empty reported-count falls back to the real count; fail-reads then makes the read fail,
    // so nothing is stored and the reader keeps all three records.
    f.sim.set("zi", {{"reported-count", ""}, {"fail-reads", "1"}});
    r = CollectZi168Records(reader, f.db.db(), dm().dialect(), *f.prompt);
    QVERIFY(!r.done);
    QCOMPARE(rows(f.db), 0);
    QCOMPARE(f.sim.recordCount("zi"), 3);
}

void TestZi168Records::listAndDelete()
{
    ENGINE_FIXTURE(f);
    const QDateTime t(QDate(2024, 6, 1), QTime(7, 0));
    QList<TLA168Record> records;
    // Six records an hour apart from 07:00, for rooms 1201, 1202, 1203, 1201, 1202, 1203, with
    // card values 00000000 to 00000005.
    for (int i = 0; i < 6; ++i)
        records.append({t.addSecs(i * 3600), 2, 1201 + i % 3, QStringLiteral("0000000%1").arg(i)});
    int added = 0;
    QString error;
    QVERIFY2(StoreZi168Records(f.db.db(), dm().dialect(), records, &added, &error), qPrintable(error));
    QCOMPARE(added, 6);

    struct Case
    {
        bool byDate;
        QDateTime from, to;
        QString room;
        QList<int> hours;  // rows expected, by hour after 07:00
    } cases[] = {
        {false, {}, {}, {}, {0, 1, 2, 3, 4, 5}},
        {true, t.addSecs(3600), t.addSecs(3 * 3600), {}, {1, 2}},  // the end bound is excluded
        {false, {}, {}, "1202", {1, 4}},
        {true, t, t.addDays(1), "1203", {2, 5}},
        {false, {}, {}, "12x", {}},  // not a number: room 0
    };
    // Each case lists the hours after 07:00 of the rows returned, in the order returned, and
    // compares them with the expected hours.
    for (const Case &c : cases) {
        QVector<TZi168Row> rows;
        QVERIFY2(ListZi168Records(f.db.db(), dm().dialect(), {c.byDate, c.from, c.to, c.room}, &rows, &error),
                 qPrintable(error));
        QList<int> hours;
        for (const TZi168Row &r : rows)
            hours << int(t.secsTo(r.BrushCardDate) / 3600);
        QCOMPARE(hours, c.hours);
    }

    // Answering No leaves all six rows; answering Yes deletes them, and the first prompt shown is
    // message 102.
    f.prompt->setNextAnswer(Prompt::No);
    QVERIFY(!ClearZi168Records(f.db.db(), dm().dialect(), *f.prompt));
    QCOMPARE(rows(f.db), 6);
    f.prompt->setNextAnswer(Prompt::Yes);
    QVERIFY(ClearZi168Records(f.db.db(), dm().dialect(), *f.prompt));
    QCOMPARE(rows(f.db), 0);
    QCOMPARE(f.prompt->shown().first().text, Language().GetValue(102));
}

QTEST_GUILESS_MAIN(TestZi168Records)
#include "tst_zi168records.moc"
