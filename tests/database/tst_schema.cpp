/*
 * Checks that CheckDatabase builds the designed database on the embedded SQLite file and on
 * PostgreSQL, and that the program's connections behave as expected. DesignedSchema holds every
 * table in a compact text form. designedColumns and engineColumns reduce the design and each
 * engine's catalogue to the same lower-case "name type[ nn][ =default]" lines, with sqliteType and
 * normaliseDefault mapping engine spellings onto the design's letters, so one comparison per table
 * checks column order, type, nullability and default. PostgreSQL rows run only when
 * LOCKDESK_TEST_PG is set, and useEngine then writes the server settings and drops any old
 * database. openCreated opens a separate connection named test, which cleanup removes before it
 * closes dm().
 */
#include "DbTestSupport.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

// The designed tables in creation order. Per column: name, type (i int,
// s tinyint, b bit, m money, d datetime, tN varchar(N), g picture), then
// "id" (identity key), "pk" (key), "nn" (not null) and "=value" (default).
static const char *const DesignedSchema = R"(
building: building_id i pk; building_name t100; building_desc t100
cardtype: ID i pk; c_title t100 nn
commondoor: ID i id; cd_title t30; cd_describe t50; enabled b nn =0; cd_note t50; ipaddress t20; SubnetMask t20; Gateway t20; port i =2008; mac t20; doordelaytime i; datasavemode s; hostilitybrushcard i; locktype i =0; Longopendoor i =0; Flag i =0
group_checkin_rec: ID i id; rec_id i nn; group_id i nn =0; room i nn; in_num i; deposit m; room_rate m; other_fee m; in_time d; out_time d; contact t50; address t255; fax t50; post_code t20; add_dt d; add_user t50; booking i nn =0; enoverride s nn =0; leavetime d
group_info: group_id i id; group_name t255; country t50; phone t50; contact t50; address t255; fax t50; post_code t20; add_dt d; add_user t50
Packet_Rooms: ID i id; packet_info_id i nn =0; room i nn; remarks t255
Packet_Info: packet_info_id i id; packet_id i nn =0; packet_name t255; remarks t255
groups: ID i id; groupname t20 nn; explain t200; systeminfo b nn =0; SysPasCard b nn =0; DataConn b nn =0; DataBaseBack b nn =0; DataBaseResume b nn =0; roomtype b nn =0; BuildingInfo b nn =0; roominfo b nn =0; CommondoorSetting b nn =0; DefaultCommonDoors b nn =0; GroupInfo b nn =0; DeviceInit b nn =0; operatormanage b nn =0; Groups b nn =0; Department b nn =0; Staffer b nn =0; timecard b nn =0; ClientCard b nn =0; checkoutcard b nn =0; datacard b nn =0; overridecard b nn =0; ReadControlData b nn =0; Waitmakecard b nn =0; SearchGuest b nn =0; SearchRoom b nn =0; OpenDoorRecord b nn =0; checkin b nn =0; Groupcheckin b nn =0; ModifyGuestCard b nn =0; checkout b nn =0; VerifyCard b nn =0; Search_MC b nn =0; mastercard b nn =0; districtcard b nn =0; buildingcard b nn =0; floorcard b nn =0; longopencard b nn =0; ModifyCard b nn =0; StatisticsCenter b nn =0; NetworkLockParameterset b nn =0; emergentcard b nn =0; PacketSetting b nn =0; PacketCard b nn =0; DataExport b nn =0; FailSafeCard b nn =0; Zi168 b nn =0
guestinrecord: ID i id; guestname t20 ='empty'; guestid t20 ='empty'; room i nn; rom t8 nn; guestintime d nn; guestleaveTime d nn; leavetime d; enoverride s nn =0; inputuser t20; inputtime d nn; group_id i nn =0; guest_sn i =1; door_id t20; room_str t20
keykindtable: keyid s; keykind t50 nn
makecardrecord: ID i id; room i; rom t20 nn; building i; floor i; district i; cardtype i nn; makeuser t20 nn ='empty'; starttime d; endtime d; enoverride s nn =0; holder t20 ='empty'; explain t50; inputtime d nn; cardstatus s nn =0; door_id t20; room_str t20; guestcourse t40; timebegintable d; timeendtable d; CommonDoors t20; GuestCode t20; Deadboltoverride b; override b; Passagemode b; Picture g
waitmakecard: ID i id; room i; rom t20 nn; cardtype i nn; starttime d; endtime d; cardstatus s nn =0; Deadboltoverride b; ipaddress t20; mac t20
opendoorrecord: ID i id; room i nn; rom t8; cardtype i nn; opentime d nn; door_id t20; room_str t20
Zi168record: ID i id; room i nn; rom t8; Zi168ID i; BrushCardDate d nn
operator: ID t20 pk; pass t128 nn; branch i; staffer t20; groupid i nn; thetime d; MustHaveCard b =0; photo g
roominfo: ID i id; room i nn =1; building i =1; floor i =1; district i =1; roomtype i =1; roomstate s =0; common_door i =1; guest_sn i =1; guest_count i =1; room_id i; door_id t20; room_str t20; ipadder t20; SubnetMask t20; Gateway t20; port i =2008; mac t20; doordelaytime i; datasavemode s; hostilitybrushcard i; locktype i =0; Longopendoor i =0; Flag i =0; switchmac t20
brushcardlog: ID i id; brushcardtime d; Room i; cardno t40; mac t20; dooradder i; eventtype t100; cardtype t20; holder t80
roomstatetype: ID s pk; state_title t20
locktype: ID s pk; Type_title t20
DataSaveMode: ID s pk; Mode_title t100
roomtype: ID i id; title t30; guest_count i; price m; Limit b =1; cardqty i =1; logogram t30
dept: ID i id; description t50
staffer: ID i id; staffername t50; sex s; InputDateTime d; deptid i; duty t18; papernumber t36; phone t18; address t100; cardnumber t24; email t50; remark t200; photo g
stafferroom: ID i id; stafferid i; staffername t50; cardnumber t24; begdatetime d; enddatetime d; ReverseLock b; room i
OperatorRoomLimit: ID i id; GroupID i; Limit b; room i
NetworkSwitchOperator: ID i id; Room i; Rom t20; OperatorTime d; Holder t80; OperatorMode t80
)";

// One column as "name type[ nn][ =default]" in lower case: how both the
// design and an engine's catalogue are compared.
static QStringList designedColumns(const QString &table)
{
    // Matches the exact, case-sensitive text before the colon. An unknown table yields an empty
    // list, which then differs from any non-empty catalogue.
    for (const QString &line : QString::fromLatin1(DesignedSchema).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (line.left(colon) != table)
            continue;
        QStringList out;
        for (const QString &col : line.mid(colon + 1).split(QLatin1Char(';'))) {
            // simplified() trims the spaces around each ';' part, so the first word is the name
            // and the second the type.
            QStringList w = col.simplified().split(QLatin1Char(' '));
            const QString name = w.takeFirst().toLower();
            const QString type = w.takeFirst();
            bool nn = false;
            QString def;
            for (const QString &flag : w) {
                // The design expects every identity or key column to be reported NOT NULL, so id
                // and pk set the same mark as nn.
                if (flag == QLatin1String("id") || flag == QLatin1String("pk") || flag == QLatin1String("nn"))
                    nn = true;
                else if (flag.startsWith(QLatin1Char('=')))
                    def = flag.mid(1);
            }
            // Worked examples: "ID i id" becomes "id i nn", "port i =2008" stays "port i =2008",
            // and "guestname t20 ='empty'" keeps the quotes inside its default.
            out << QStringLiteral("%1 %2%3%4")
                       .arg(name, type, nn ? QStringLiteral(" nn") : QString(),
                            def.isEmpty() ? QString() : QStringLiteral(" =") + def);
        }
        return out;
    }
    return {};
}

// Table names in design order, which for SQLite must equal the rowid order in sqlite_master.
static QStringList designedTables()
{
    QStringList out;
    for (const QString &line : QString::fromLatin1(DesignedSchema).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.left(line.indexOf(QLatin1Char(':')));
    return out;
}

// A default as the engine reports it, without casts and with Booleans as 0/1.
static QString normaliseDefault(QString d, const QString &type)
{
    // A column without a default stays empty and adds nothing to the line. Worked examples: a
    // PostgreSQL 'empty'::character varying becomes 'empty', a parenthesised (0) becomes 0, and
    // true on a Boolean column becomes 1.
    if (d.isEmpty())
        return d;
    const int cast = d.indexOf(QLatin1String("::"));
    if (cast > 0)
        d = d.left(cast);
    if (d.startsWith(QLatin1Char('(')) && d.endsWith(QLatin1Char(')')))
        d = d.mid(1, d.size() - 2);
    if (type == QLatin1String("b")) {
        if (d.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            d = QStringLiteral("1");
        else if (d.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            d = QStringLiteral("0");
    }
    return d;
}

// Maps the declared type that SQLite keeps onto the design's letters. Any other type comes back
// prefixed with ?, so the comparison shows it as it is.
static QString sqliteType(const QString &declared)
{
    const QString t = declared.toLower();
    if (t == QLatin1String("integer"))
        return QStringLiteral("i");
    if (t == QLatin1String("tinyint"))
        return QStringLiteral("s");
    if (t == QLatin1String("boolean"))
        return QStringLiteral("b");
    if (t == QLatin1String("numeric(19,4)"))
        return QStringLiteral("m");
    if (t == QLatin1String("datetime"))
        return QStringLiteral("d");
    if (t == QLatin1String("blob"))
        return QStringLiteral("g");
    // mid(8) drops "varchar(" and chopped(1) drops the closing bracket, so varchar(20) gives t20.
    if (t.startsWith(QLatin1String("varchar(")))
        return QStringLiteral("t") + t.mid(8).chopped(1);
    return QStringLiteral("?") + t;
}

static QStringList engineColumns(const QSqlDatabase &db, const QString &table)
{
    QStringList out;
    QSqlQuery q(db);
    // QSQLITE is Qt's SQLite driver; any other driver is read through information_schema.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // Column order, declared type, NOT NULL and default as SQLite reports them.
        if (!q.exec(
                QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('%1')").arg(table)))
            return {q.lastError().text()};
        while (q.next()) {
            const QString type = sqliteType(q.value(1).toString());
            QString line = q.value(0).toString().toLower() + QLatin1Char(' ') + type;
            if (q.value(2).toInt())
                line += QStringLiteral(" nn");
            const QString def = normaliseDefault(q.value(3).toString(), type);
            if (!def.isEmpty())
                line += QStringLiteral(" =") + def;
            out << line;
        }
        return out;
    }
    // The table name is bound in lower case because the server folds unquoted identifiers to lower
    // case. Only the current schema is searched.
    q.prepare(
        QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
                       "is_nullable, column_default FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
    q.addBindValue(table.toLower());
    if (!q.exec())
        return {q.lastError().text()};
    while (q.next()) {
        const QString dt = q.value(1).toString();
        QString type;
        // smallint is the server's form of the design's tinyint, and only numeric with precision
        // 19 and scale 4 counts as money. A character varying column takes its length from
        // character_maximum_length.
        if (dt == QLatin1String("integer"))
            type = QStringLiteral("i");
        else if (dt == QLatin1String("smallint"))
            type = QStringLiteral("s");
        else if (dt == QLatin1String("boolean"))
            type = QStringLiteral("b");
        else if (dt == QLatin1String("numeric") && q.value(3).toInt() == 19 && q.value(4).toInt() == 4)
            type = QStringLiteral("m");
        else if (dt == QLatin1String("timestamp without time zone"))
            type = QStringLiteral("d");
        else if (dt == QLatin1String("bytea"))
            type = QStringLiteral("g");
        else if (dt == QLatin1String("character varying"))
            type = QStringLiteral("t") + q.value(2).toString();
        else
            type = QStringLiteral("?") + dt;
        QString line = q.value(0).toString().toLower() + QLatin1Char(' ') + type;
        // is_nullable holds the text YES or NO.
        if (q.value(5).toString() == QLatin1String("NO"))
            line += QStringLiteral(" nn");
        const QString def = normaliseDefault(q.value(6).toString(), type);
        if (!def.isEmpty())
            line += QStringLiteral(" =") + def;
        out << line;
    }
    return out;
}

// Each slot gets a fresh program folder and a recording prompt from init. The engine-driven slots
// take their row from engines_data.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void engines_data();
    // The data functions of the engine-driven tests all reuse the same two rows.
    void firstStartCreatesTheDesignedDatabase_data() { engines_data(); }
    void firstStartCreatesTheDesignedDatabase();
    void secondStartCreatesNothing_data() { engines_data(); }
    void secondStartCreatesNothing();
    void foreignKeysAreEnforced_data() { engines_data(); }
    void foreignKeysAreEnforced();
    void failedCreationLeavesNoTable_data() { engines_data(); }
    void failedCreationLeavesNoTable();

    void serverTableOperatorInOtherCaseDoesNotCount();
    void unknownConnTypeIsRefusedSilently();
    void unusableDbPathIsNamed_data();
    void unusableDbPathIsNamed();
    void unreachableServerIsNamed_data();
    void unreachableServerIsNamed();
    void lookupLists();
    void connectDatabase();
    void backgroundThreadHasItsOwnConnection();

private:
    // Writes the settings of an engine into the test program folder.
    bool useEngine(const QString &engine);
    QSqlDatabase openCreated();

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;
    // Settings of the engine chosen by useEngine; openCreated and the extra test-other connection
    // open from them.
    TClientConfig m_cfg;
};

void TestSchema::init()
{
    m_home = std::make_unique<TestHome>();
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scope = std::make_unique<ScopedPrompt>(m_prompt);
}

void TestSchema::cleanup()
{
    // The test connection is removed first, so no handle to the database is left when dm() closes
    // and the folder is deleted.
    DbConnection::remove(QStringLiteral("test"));
    dm().CloseDatabase();
    m_scope.reset();
    m_home.reset();
}

void TestSchema::engines_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

bool TestSchema::useEngine(const QString &engine)
{
    // For SQLite only m_cfg is filled, with the default file under db/; no ini is written.
    if (engine == QLatin1String("sqlite")) {
        m_cfg = TClientConfig();
        m_cfg.ConnType = 0;
        m_cfg.DbPath = ProgramPaths::path(QStringLiteral("db/lock.db"));
        return true;
    }
    // Returning false makes USE_ENGINE skip the PostgreSQL row.
    if (qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"))
        return false;
    m_cfg = testPgConfig();
    writeClientConfig(m_cfg);
    dropPgDatabase(m_cfg);
    return true;
}

// A failure only logs a warning. database() with open set to false returns the registered handle
// without trying to open it again, so later isOpen or query checks fail instead.
QSqlDatabase TestSchema::openCreated()
{
    QString error;
    if (!DbConnection::openConfigured(QStringLiteral("test"), m_cfg, &error))
        qWarning("%s", qPrintable(error));
    return QSqlDatabase::database(QStringLiteral("test"), false);
}

// Must be the first statement of an engine-driven test: it fetches the engine column and skips the
// row when that engine is unavailable.
#define USE_ENGINE()                                                                                                   \
    QFETCH(QString, engine);                                                                                           \
    if (!useEngine(engine))                                                                                            \
        QSKIP("LOCKDESK_TEST_PG is not set");

void TestSchema::firstStartCreatesTheDesignedDatabase()
{
    USE_ENGINE();
    // The built-in operator's initial password comes from the ini. Writing 5 lets the checks below
    // prove the row holds this value, hashed, and not the built-in default.
    IniFile(ProgramPaths::iniFile(), true)
        .writeString(IniSection::ClientConfig, SystemInitialPasswordKey, QStringLiteral("5"));
    QVERIFY2(CheckDatabase(), qPrintable(m_prompt->shownTexts().join(QLatin1Char('\n'))));
    // DatabaseCreated reports that this CheckDatabase call built the database rather than finding
    // it.
    QVERIFY(DatabaseCreated);
    QVERIFY2(m_prompt->shown().isEmpty(), qPrintable(m_prompt->shownTexts().join(QLatin1Char('\n'))));
    if (engine == QLatin1String("sqlite"))
        QVERIFY(QFileInfo::exists(m_home->file(QStringLiteral("db/lock.db"))));

    QSqlDatabase db = openCreated();
    QVERIFY(db.isOpen());
    QStringList tables = DbConnection::tableNames(db);
    // 26 is the number of tables in DesignedSchema.
    QCOMPARE(tables.size(), 26);
    if (engine == QLatin1String("sqlite")) {
        // sqlite_master keeps the order of creation.
        QSqlQuery order(db);
        // Tables whose names start with sqlite_ belong to the engine and are left out.
        QVERIFY(order.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")));
        QStringList created;
        while (order.next())
            created << order.value(0).toString();
        QCOMPARE(created, designedTables());
    }
    // One comparison per table covers its column order, types, NOT NULL marks and defaults.
    for (const QString &table : designedTables())
        QCOMPARE(engineColumns(db, table), designedColumns(table));

    // Default rows.
    const QList<QPair<QString, int>> counts = {
        {QStringLiteral("building"), 3},      {QStringLiteral("cardtype"), 14},    {QStringLiteral("commondoor"), 32},
        {QStringLiteral("groups"), 1},        {QStringLiteral("keykindtable"), 9}, {QStringLiteral("operator"), 1},
        {QStringLiteral("roomstatetype"), 6}, {QStringLiteral("roomtype"), 4},     {QStringLiteral("locktype"), 4},
        {QStringLiteral("DataSaveMode"), 2},  {QStringLiteral("roominfo"), 0}};
    // Seeded row counts per table; roominfo must start empty.
    for (const auto &c : counts) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM ") + c.first) && q.next(), qPrintable(c.first));
        QCOMPARE(q.value(0).toInt(), c.second);
    }
    QSqlQuery q(db);
    // The highest commondoor ID and its numbered title show that all 32 doors were seeded.
    QVERIFY(q.exec(QStringLiteral("SELECT ID, cd_title FROM commondoor ORDER BY ID DESC")) && q.next());
    QCOMPARE(q.value(0).toInt(), 32);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Common door 32"));
    QVERIFY(q.exec(QStringLiteral("SELECT ID, title, guest_count, price, cardqty FROM roomtype ORDER BY ID")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QStringLiteral("0"));
    QCOMPARE(q.value(3).toDouble(), 1000.0);
    QCOMPARE(q.value(4).toInt(), 1);
    QVERIFY(q.exec(QStringLiteral("SELECT groupname, FailSafeCard, systeminfo FROM groups WHERE ID = 1")) && q.next());
    // The group name is compared with its trailing space, exactly as seeded.
    QCOMPARE(q.value(0).toString(), QStringLiteral("Supervisor "));
    QVERIFY(q.value(1).toBool());
    QVERIFY(q.value(2).toBool());

    // The built-in operator logs on with the configured digit; the row holds a salted hash.
    QVERIFY(q.exec(QStringLiteral("SELECT pass, staffer, groupid FROM operator WHERE ID = 'SYSTEM'")) && q.next());
    // The stored value is not the digit itself, verifies against it and fails against
    // SystemInitialPasswordDefault. So the ini value was used, and it was hashed.
    const QString stored = q.value(0).toString();
    QVERIFY(stored != QLatin1String("5"));
    QVERIFY(verifyPassword(stored, QStringLiteral("5")));
    QVERIFY(!verifyPassword(stored, SystemInitialPasswordDefault));
    QCOMPARE(q.value(1).toString(), QStringLiteral("SYSTEM"));
    QCOMPARE(q.value(2).toInt(), 1);
}

void TestSchema::secondStartCreatesNothing()
{
    USE_ENGINE();
    QVERIFY(CheckDatabase());
    {
        QSqlDatabase db = openCreated();
        QSqlQuery q(db);
        // This row must survive the second start, proving that the second CheckDatabase neither
        // recreates nor reseeds the database.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO dept (description) VALUES ('kept')")));
    }
    // The test connection is dropped before the second check, so nothing else holds the database
    // open.
    DbConnection::remove(QStringLiteral("test"));
    QVERIFY(CheckDatabase());
    QVERIFY(!DatabaseCreated);
    QSqlDatabase db = openCreated();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM dept")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
}

void TestSchema::foreignKeysAreEnforced()
{
    USE_ENGINE();
    QVERIFY(CheckDatabase());
    QSqlDatabase db = openCreated();
    struct Case
    {
        const char *what;
        QString sql;
        bool accepted;
    };
    // The cases run in order on one connection, so the good room is in place before the duplicate
    // is refused. Card type 13 has no cardtype row while 4 has one. The last case is refused on
    // its repeated title '4', since ID 13 itself is free.
    const QVector<Case> cases = {
        {"card type 13",
         QStringLiteral(
             "INSERT INTO makecardrecord (rom, cardtype, inputtime) VALUES ('0A0B0C0D', 13, '2026-01-01 10:00:00')"),
         false},
        {"card type 4",
         QStringLiteral(
             "INSERT INTO makecardrecord (rom, cardtype, inputtime) VALUES ('0A0B0C0D', 4, '2026-01-01 10:00:00')"),
         true},
        {"unknown group", QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('ann', 'x', 9)"), false},
        {"unknown room state", QStringLiteral("INSERT INTO roominfo (room, roomstate) VALUES (101, 9)"), false},
        {"unknown building", QStringLiteral("INSERT INTO roominfo (room, building) VALUES (101, 7)"), false},
        {"good room", QStringLiteral("INSERT INTO roominfo (room) VALUES (101)"), true},
        {"duplicate room", QStringLiteral("INSERT INTO roominfo (room) VALUES (101)"), false},
        {"duplicate card title", QStringLiteral("INSERT INTO cardtype (ID, c_title) VALUES (13, '4')"), false},
    };
    for (const Case &c : cases) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(c.sql) == c.accepted, c.what);
    }
    // A background connection enforces them too.
    QString error;
    // A second connection opened from the same settings must refuse the first case too, so
    // enforcement holds for every connection the code opens, not only the first.
    QVERIFY(DbConnection::openConfigured(QStringLiteral("test-other"), m_cfg, &error));
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-other")));
        QVERIFY(!q.exec(cases[0].sql));
    }
    DbConnection::remove(QStringLiteral("test-other"));
}

void TestSchema::failedCreationLeavesNoTable()
{
    USE_ENGINE();
    // A database that holds somebody's roominfo table but no operator table:
    // creating ours stops half-way.
    if (engine == QLatin1String("sqlite")) {
        // For SQLite, creating the folder is enough because connecting creates the file. For
        // PostgreSQL, the database is created through the maintenance database so that a foreign
        // table can be put into it.
        QDir().mkpath(m_home->file(QStringLiteral("db")));
    } else {
        DbConnection::ScopedConnection master(QStringLiteral("test-master"));
        QString error;
        QVERIFY(DbConnection::openPostgres(master.name(), m_cfg, DbConnection::MaintenanceDatabase, &error));
        QSqlQuery q(master.db());
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE quorralock")));
    }
    QVERIFY(QSqlQuery(openCreated()).exec(QStringLiteral("CREATE TABLE roominfo (x integer)")));
    DbConnection::remove(QStringLiteral("test"));

    // Creation stops at the existing roominfo with a single critical message. The foreign table is
    // then the only table left, so the tables created before roominfo are gone too.
    QVERIFY(!CheckDatabase());
    QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
    QVERIFY2(m_prompt->shown().first().text.startsWith(QLatin1String("Create lock database error!\n")),
             shownLog(*m_prompt));
    QCOMPARE(m_prompt->shown().first().icon, Prompt::Critical);
    QCOMPARE(DbConnection::tableNames(openCreated()), QStringList{QStringLiteral("roominfo")});

    // Once the obstacle is gone the next start creates everything.
    QVERIFY(QSqlQuery(openCreated()).exec(QStringLiteral("DROP TABLE roominfo")));
    // With the obstacle dropped and the test connection removed, the next CheckDatabase builds all
    // 26 tables.
    DbConnection::remove(QStringLiteral("test"));
    QVERIFY(CheckDatabase());
    QCOMPARE(DbConnection::tableNames(openCreated()).size(), 26);
}

void TestSchema::serverTableOperatorInOtherCaseDoesNotCount()
{
    REQUIRE_TEST_PG();
    QVERIFY(useEngine(QStringLiteral("postgresql")));
    {
        DbConnection::ScopedConnection master(QStringLiteral("test-master"));
        QString error;
        QVERIFY(DbConnection::openPostgres(master.name(), m_cfg, DbConnection::MaintenanceDatabase, &error));
        QVERIFY(QSqlQuery(master.db()).exec(QStringLiteral("CREATE DATABASE quorralock")));
    }
    // A quoted "Operator" is a different name from the unquoted operator on the server, so it must
    // not make the database look already created. All 26 tables are built beside it, 27 in all.
    QVERIFY(QSqlQuery(openCreated()).exec(QStringLiteral("CREATE TABLE \"Operator\" (id integer)")));
    DbConnection::remove(QStringLiteral("test"));
    QVERIFY(CheckDatabase());
    QVERIFY(DatabaseCreated);
    QCOMPARE(DbConnection::tableNames(openCreated()).size(), 27);
}

void TestSchema::unknownConnTypeIsRefusedSilently()
{
    // ConnType 2 in the ini makes CheckDatabase fail with no message, and it creates no db folder.
    IniFile(ProgramPaths::iniFile(), true).writeInteger(IniSection::ClientConfig, QStringLiteral("ConnType"), 2);
    QVERIFY(!CheckDatabase());
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
    QVERIFY(!QFileInfo::exists(m_home->file(QStringLiteral("db"))));
}

void TestSchema::unusableDbPathIsNamed_data()
{
    // Each row gives the configured DbPath, bytes to place there first (empty for none), and a
    // name the single error message must contain.
    QTest::addColumn<QString>("dbPath");
    QTest::addColumn<QByteArray>("existingFile");
    QTest::addColumn<QString>("named");
    QTest::newRow("text file") << QStringLiteral("db/lock.db") << QByteArray("guest list\nroom 101\n")
                               << QStringLiteral("lock.db");
    QTest::newRow("folder under a file") << QStringLiteral("blocker/sub/lock.db") << QByteArray()
                                         << QStringLiteral("blocker");
    QTest::newRow("folder at the path") << QStringLiteral("db") << QByteArray() << QStringLiteral("db");
}

void TestSchema::unusableDbPathIsNamed()
{
    QFETCH(QString, dbPath);
    QFETCH(QByteArray, existingFile);
    QFETCH(QString, named);
    // Rows that give bytes place a text file at the path. blocker puts a plain file where a folder
    // is needed. Otherwise a folder with a subfolder sits where the database file should be.
    if (!existingFile.isEmpty())
        m_home->writeFile(dbPath, existingFile);
    else if (dbPath.startsWith(QLatin1String("blocker")))
        m_home->writeFile(QStringLiteral("blocker"), "not a folder");
    else
        QDir().mkpath(m_home->file(dbPath + QStringLiteral("/inner")));
    IniFile(ProgramPaths::iniFile(), true).writeString(IniSection::ClientConfig, QStringLiteral("DbPath"), dbPath);

    QVERIFY(!CheckDatabase());
    QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
    QVERIFY2(m_prompt->shown().first().text.contains(named), qPrintable(m_prompt->shown().first().text));
    // The existing text file must neither be overwritten nor turned into a database.
    if (!existingFile.isEmpty())
        QCOMPARE(m_home->readFile(dbPath), existingFile);
}

void TestSchema::unreachableServerIsNamed_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::newRow("server down") << false;
    QTest::newRow("password refused") << true;
}

void TestSchema::unreachableServerIsNamed()
{
    QFETCH(bool, wrongPassword);
    TClientConfig cfg;
    // The wrong-password row needs the real server and appends to its password. The other row
    // points at a port with no listener and needs no server.
    if (wrongPassword) {
        REQUIRE_TEST_PG();
        cfg = testPgConfig();
        cfg.Pass += QStringLiteral("-wrong");
    } else {
        cfg.ConnType = 1;
        // Port 1 of the loopback address: nothing listens there.
        cfg.ServerName = QStringLiteral("127.0.0.1:1");
        cfg.UserName = QStringLiteral("nobody");
    }
    writeClientConfig(cfg);
    int dialogShown = 0;
    // The handler replaces the dialog that CheckDatabase opens after a failed server connection,
    // and counting its calls shows the dialog comes up exactly once. The empty handler set
    // afterwards clears it for later tests.
    SetConnectionDialogHandler([&] { ++dialogShown; });
    const bool ok = CheckDatabase();
    SetConnectionDialogHandler({});
    QVERIFY(!ok);
    QCOMPARE(dialogShown, 1);
    QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
    const QString text = m_prompt->shown().first().text;
    QVERIFY2(text.contains(wrongPassword ? QStringLiteral("password") : QStringLiteral("127.0.0.1")), qPrintable(text));
    // The message must not show the password. An empty password is contained in any text, hence
    // the second clause.
    QVERIFY(!text.contains(cfg.Pass) || cfg.Pass.isEmpty());
}

void TestSchema::lookupLists()
{
    QVERIFY(useEngine(QStringLiteral("sqlite")));
    QVERIFY(CheckDatabase());
    // ConnType is set on the global directly, because useEngine only fills m_cfg.
    LockSystemInfo.ConnType = 0;
    QVERIFY(dm().ConnectDatabase());
    QSqlQuery q(dm().conn());
    // Extra rows: two rooms on different floors in the same district, two staffers, and a second
    // building named 2 with ID 4.
    for (const char *sql :
         {"INSERT INTO roominfo (room, floor, district) VALUES (101, 1, 2)",
          "INSERT INTO roominfo (room, floor, district) VALUES (102, 127, 2)",
          "INSERT INTO staffer (staffername) VALUES ('Ann')", "INSERT INTO staffer (staffername) VALUES ('Bo')",
          "INSERT INTO building (building_id, building_name) VALUES (4, '2')"})
        QVERIFY2(q.exec(QLatin1String(sql)), sql);

    struct Case
    {
        TLockItem kind;
        QString select;
        QStringList items;
        int result;
    };
    // Each case gives the kind, the entry to select, the expected list (left unchecked when empty)
    // and the expected return, which is -1 when the entry is not found.
    const QVector<Case> cases = {
        {liUserList, QStringLiteral("SYSTEM"), {QStringLiteral("SYSTEM")}, 1},
        // Two buildings are named "2": the later row's number.
        {liBuidingType,
         QStringLiteral("2"),
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2")},
         4},
        {liCardType, QStringLiteral("13"), {}, -1},
        {liType, QStringLiteral("14"), {}, 13},
        {liRoomType,
         QStringLiteral("3"),
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         4},
        {liStaffer, QStringLiteral("Bo"), {QStringLiteral("Ann"), QStringLiteral("Bo")}, 2},
        {liDistrictType, QStringLiteral("2"), {QStringLiteral("2")}, 1},
    };
    for (const Case &c : cases) {
        // The list starts with a stale entry, to prove that each known kind clears the list before
        // filling it.
        QStringList items{QStringLiteral("stale")};
        QCOMPARE(dm().GetDataTypeItems(c.kind, items, c.select), c.result);
        if (!c.items.isEmpty())
            QCOMPARE(items, c.items);
        QVERIFY(!items.contains(QStringLiteral("stale")));
    }
    QStringList floors;
    dm().GetDataTypeItems(liFloorType, floors, QString());
    // The floors are sorted before comparing because their order is not fixed. The rooms on floors
    // 1 and 127 give the entries 1 and G.
    floors.sort();
    QCOMPARE(floors, (QStringList{QStringLiteral("1"), QStringLiteral("G")}));

    QStringList untouched{QStringLiteral("kept")};
    // An unknown kind returns -1 and leaves the caller's list exactly as it was.
    QCOMPARE(dm().GetDataTypeItems(static_cast<TLockItem>(99), untouched, QString()), -1);
    QCOMPARE(untouched, QStringList{QStringLiteral("kept")});

    QCOMPARE(dm().GetCardTypeTitle(4), QStringLiteral("4"));
    QCOMPARE(dm().GetCardTypeTitle(13), QString());
}

void TestSchema::connectDatabase()
{
    // No file yet: the operator is told, and no empty database appears.
    LockSystemInfo.ConnType = 0;
    // Without a database file, ConnectDatabase fails, shows one fixed message with its own
    // caption, creates no file and stays unconnected.
    QVERIFY(!dm().ConnectDatabase());
    QVERIFY2(m_prompt->shownTexts() == QStringList{QStringLiteral("文件不存在！")}, shownLog(*m_prompt));
    QCOMPARE(m_prompt->shown().first().caption, QStringLiteral("提示"));
    QVERIFY(!QFileInfo::exists(m_home->file(QStringLiteral("db/lock.db"))));
    QVERIFY(!dm().Connected());

    m_prompt->clear();
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
    QVERIFY(dm().Connected());
    // The program's connection is registered under Tdm::ConnName.
    QCOMPARE(dm().conn().connectionName(), Tdm::ConnName);
    QSqlQuery q(dm().conn());
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    // synchronous is a per-connection setting, so it is read through the program's own connection.
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    QCOMPARE(q.value(0).toInt(), 2);  // FULL

    // A ConnType without a database: false and silent.
    dm().CloseDatabase();
    LockSystemInfo.ConnType = 2;
    QVERIFY(!dm().ConnectDatabase());
    LockSystemInfo.ConnType = 0;
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
}

void TestSchema::backgroundThreadHasItsOwnConnection()
{
    QVERIFY(CheckDatabase());
    LockSystemInfo.ConnType = 0;
    QVERIFY(dm().ConnectDatabase());
    QString threadConn;
    bool inserted = false;
    // A Qt SQL connection may only be used in the thread that created it, so the worker takes its
    // own from Tdm::threadConnection. The lambda records that connection's name and whether the
    // insert succeeded while the card with unknown type 13 was refused.
    QThread *worker = QThread::create([&] {
        QSqlDatabase db = Tdm::threadConnection();
        threadConn = db.connectionName();
        QSqlQuery q(db);
        inserted = q.exec(QStringLiteral("INSERT INTO brushcardlog (cardno) VALUES ('from the thread')"))
                   // the thread's connection enforces the foreign keys as well
                   && !q.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, inputtime) "
                                             "VALUES ('1', 13, '2026-01-01 00:00:00')"));
    });
    worker->start();
    // The ten-second wait keeps a hung worker from stalling the run, and the thread object is
    // deleted only after it has finished.
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(inserted);
    QVERIFY(!threadConn.isEmpty() && threadConn != Tdm::ConnName);
    // Gone with its thread.
    QVERIFY(!QSqlDatabase::connectionNames().contains(threadConn));
    // The main connection sees the row written by the thread, so both connections reach the same
    // database.
    QSqlQuery q(dm().conn());
    QVERIFY(q.exec(QStringLiteral("SELECT cardno FROM brushcardlog")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("from the thread"));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
