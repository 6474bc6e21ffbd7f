/*
 * Tests the permission code against a real database: which commands InitMenuRules enables from a
 * groups row, how ReadGroupRow reports a missing group, the room check before a check-in, and how
 * a database without the Zi168 column gains it. initTestCase opens one ShellTestDb and inserts one
 * extra group, and every later test reuses that group's ID through m_group, with group 1 acting as
 * the supervisor group. main runs the whole class twice, first on SQLite and then on PostgreSQL,
 * and the PostgreSQL run skips itself unless it is configured. Qt runs slots in declaration order,
 * so the test that drops a column is declared last.
 */
#include "ShellTestDb.h"
#include "core/Permissions.h"
#include "database/dm_unit.h"
#include "shell/Logon.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Permissions;

// Which commands a permission group gets, read from a real groups row, and the
// room check before a check-in.
class TestPermissions : public QObject
{
    Q_OBJECT
public:
    // Only stores the engine; nothing touches a database until initTestCase runs.
    explicit TestPermissions(ShellTestDb::Engine e)
        : m_engine(e)
    {}

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of this instance, and a skip does not count as a
        // failure in the exit code that main collects.
        if (m_engine == ShellTestDb::PostgreSQL && !ShellTestDb::postgresAvailable())
            QSKIP("LOCKDESK_TEST_PG is not set");
        m_db = std::make_unique<ShellTestDb>(m_engine);
        QVERIFY(m_db->ok());
        QString error;
        m_group = InsertGroup(m_db->db(), QStringLiteral("Front desk"), QString(), &error);
        // The new group must not be group 1, because InitMenuRules treats ID 1 as the supervisor
        // group and the rows below expect different results for the two.
        QVERIFY2(m_group > 1, qPrintable(error));
    }
    void cleanupTestCase() { m_db.reset(); }

    void initMenu_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("column");  // the one column set true, or empty
        QTest::addColumn<int>("lockType");
        QTest::addColumn<QStringList>("enabled");

        // A plain group: each column enables its own command (and popup item) and nothing else.
        const QList<QPair<const char *, QStringList>> table = {
            {"systeminfo", {"A_SetSys"}},
            {"SysPasCard", {"A_MC_SysPas"}},
            {"DataConn", {"A_ConnData"}},
            {"DataBaseBack", {"A_Data_BackUp"}},
            {"DataBaseResume", {"A_BackUpToData"}},
            {"roomtype", {"A_RoomType"}},
            {"BuildingInfo", {"A_BuildingSet"}},
            {"roominfo", {"A_RoomInfo"}},
            {"CommondoorSetting", {"A_CommondoorSet"}},
            {"DefaultCommonDoors", {"A_DefaultCommonds"}},
            {"GroupInfo", {"A_GroupInfo"}},
            {"DeviceInit", {"A_DeviceInit"}},
            {"operatormanage", {"A_UserData"}},
            {"Groups", {"A_Groups"}},
            {"Department", {"A_Dept"}},
            {"Staffer", {"A_Staffer"}},
            {"timecard", {"A_MC_Time"}},
            {"ClientCard", {"A_MC_Set"}},
            {"checkoutcard", {"A_MC_GuestLeave"}},
            {"datacard", {"A_MC_Data"}},
            {"overridecard", {"A_MC_Lost"}},
            {"ReadControlData", {"A_ReadControlData", "menuReadData"}},
            {"OpenDoorRecord", {"A_ReadDataCard"}},
            {"checkin", {"AQ_GuestIn", "mi_GuestIn"}},
            {"Groupcheckin", {"A_GroupCheckIn"}},
            {"ModifyGuestCard", {"AQ_GuestContinueIn"}},
            {"checkout", {"AQ_GuestLeave", "mi_GuestLeave"}},
            {"VerifyCard", {"A_CheckCard"}},
            {"mastercard", {"A_MC_Chief"}},
            {"districtcard", {"A_MC_District"}},
            {"buildingcard", {"A_MC_Buiding"}},
            {"floorcard", {"A_MC_Floor"}},
            {"longopencard", {"A_MC_LongOpen"}},
            {"emergentcard", {"A_MC_Emergent"}},
            {"Waitmakecard", {"A_waitmakecard"}},
            {"SearchGuest", {"A_SearchGuest"}},
            {"SearchRoom", {"A_SearchRoom"}},
            {"Search_MC", {"A_Search_MC"}},
            {"ModifyCard", {"A_ModifyCard"}},
            {"StatisticsCenter", {"A_Stat"}},
            {"FailSafeCard", {"A_MC_FailSafeCard"}},
            {"PacketSetting", {"A_PacketSetting"}},
            {"PacketCard", {"A_MC_PacketCard"}},
            {"DataExport", {"A_DataExport"}},
            {"NetworkLockParameterset", {"A_NetworkLockParameterset"}},
            {"Zi168", {"A_Zi168"}},
        };
        // The table must list exactly PermissionCount columns, so a permission added without a row
        // here makes the test fail instead of going untested.
        QCOMPARE(table.size(), PermissionCount);
        for (const auto &row : table)
            QTest::newRow(row.first) << 2 << QString::fromLatin1(row.first) << 4 << row.second;

        // With every column cleared, nothing is enabled, whatever the lock type.
        QTest::newRow("nothing set") << 2 << QString() << 5 << QStringList();
        // The PacketCard column alone is not enough: at lock type 3, which the row's name calls
        // neither Mifare nor CPU, the packet card command stays off.
        QTest::newRow("packet card without Mifare or CPU") << 2 << "PacketCard" << 3 << QStringList();
        // PacketSetting, unlike PacketCard, stays enabled at lock type 5.
        QTest::newRow("packet setting with CPU") << 2 << "PacketSetting" << 5 << QStringList{"A_PacketSetting"};

        // The supervisor group gets everything but group check-in and statistics by itself.
        QStringList all;
        for (const auto &row : table)
            all += row.second;
        // The supervisor list is every command of the table except the two that need their own
        // column.
        QStringList supervisor = all;
        supervisor.removeAll("A_GroupCheckIn");
        supervisor.removeAll("A_Stat");
        QTest::newRow("group 1, Mifare") << 1 << QString() << 4 << supervisor;
        QStringList supervisorTi = supervisor;
        // The lock type still applies to group 1: at type 3 both packet commands drop out.
        supervisorTi.removeAll("A_PacketSetting");
        supervisorTi.removeAll("A_MC_PacketCard");
        QTest::newRow("group 1, TI cards: no packet commands") << 1 << QString() << 3 << supervisorTi;
        // Setting the group's Groupcheckin column adds A_GroupCheckIn on top of the type-3
        // supervisor list.
        QTest::newRow("group 1 with its group check-in column")
            << 1 << "Groupcheckin" << 3 << (QStringList(supervisorTi) << "A_GroupCheckIn");
        QTest::newRow("group 1 with its statistics column")
            << 1 << "StatisticsCenter" << 4 << (QStringList(supervisor) << "A_Stat");
    }

    void initMenu()
    {
        QFETCH(int, group);
        QFETCH(QString, column);
        QFETCH(int, lockType);
        QFETCH(QStringList, enabled);

        // Any group other than 1 in the data maps to m_group, whose ID is only known after the
        // insert in initTestCase.
        const int id = group == 1 ? 1 : m_group;
        // Start from a row with every column cleared, then set the one column.
        QStringList clear;
        for (const auto &c : PermissionColumns)
            clear << QString::fromLatin1(c.Column) + "=?";
        // PermissionCount cleared values, followed by the ID for the where clause; they are bound
        // as bool on PostgreSQL and as 0 on SQLite, as in every update in this file.
        QVariantList values(PermissionCount, m_engine == ShellTestDb::PostgreSQL ? QVariant(false) : QVariant(0));
        values << id;
        // All data rows share one groups row, so clearing every column first keeps a column set by
        // an earlier row from leaking into this one.
        QVERIFY(m_db->exec("update groups set " + clear.join(',') + " where ID=?", values));
        // The column name is joined into the SQL because a column name cannot be bound; it only
        // comes from the table above.
        if (!column.isEmpty())
            QVERIFY(m_db->exec("update groups set " + column + "=? where ID=?",
                               {m_engine == ShellTestDb::PostgreSQL ? QVariant(true) : QVariant(1), id}));

        TGroupRow row;
        QVERIFY(ReadGroupRow(m_db->db(), id, &row));
        // The result maps each command name to an enabled flag, and only the names whose flag is
        // true are collected.
        const QHash<QString, bool> rules = InitMenuRules(row, id, lockType);
        QStringList on;
        for (auto it = rules.begin(); it != rules.end(); ++it)
            if (it.value())
                on << it.key();
        // QHash iteration order is unspecified, so both lists are sorted before they are compared.
        on.sort();
        enabled.sort();
        QCOMPARE(on, enabled);
    }

    void missingGroupIsReported()
    {
        TGroupRow row;
        // Preset to a non-empty value, so the check below proves that ReadGroupRow cleared it: a
        // missing group gives false with an empty error.
        QString error = "x";
        QVERIFY(!ReadGroupRow(m_db->db(), 9999, &row, &error));
        QVERIFY(error.isEmpty());
    }

    void checkOperatorPermission_data()
    {
        QTest::addColumn<QList<int>>("rooms");
        QTest::addColumn<bool>("allowed");
        // A zero slot holds no room and needs no permission, so a list of zeros passes.
        QTest::newRow("all slots empty") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("one permitted room") << QList<int>{101, 0, 0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("two permitted rooms, gaps") << QList<int>{0, 101, 0, 102, 0, 0, 0, 0} << true;
        // 103 is not among the group's rooms 101, 102 and 104, so one such room refuses the whole
        // list.
        QTest::newRow("one room not permitted") << QList<int>{101, 103, 0, 0, 0, 0, 0, 0} << false;
        // 104 is one of the group's rooms, but after the extra insert below it has two rows, and
        // the check then refuses it.
        QTest::newRow("room listed twice for the group") << QList<int>{104, 0, 0, 0, 0, 0, 0, 0} << false;
    }

    void checkOperatorPermission()
    {
        QFETCH(QList<int>, rooms);
        QFETCH(bool, allowed);
        // The group's rooms are written again for every data row, so no row depends on the one
        // before it.
        QVERIFY(ReplaceGroupRooms(m_db->db(), m_group, {101, 102, 104}));
        // A second row for 104 (written by an older version) no longer counts.
        QVERIFY(m_db->exec("insert into OperatorRoomLimit(room, GroupID) values(?, ?)", {104, m_group}));
        // Zero-filled, then the data's rooms are copied in; every data row has exactly eight
        // entries, the array's size.
        std::array<int, 8> r{};
        std::copy(rooms.begin(), rooms.end(), r.begin());
        QCOMPARE(CheckOperatorPermission(m_db->db(), m_group, r), allowed);
    }

    void groupWithoutRoomsMayNotCheckIn()
    {
        // An empty list leaves the group with no rooms, so even 101 is refused.
        QVERIFY(ReplaceGroupRooms(m_db->db(), m_group, {}));
        QVERIFY(!CheckOperatorPermission(m_db->db(), m_group, {101, 0, 0, 0, 0, 0, 0, 0}));
        // SYSTEM is exempt in any group and any user in group 1 is exempt, but another user in
        // another group is not.
        QVERIFY(RoomCheckExempt(QStringLiteral("SYSTEM"), m_group));
        QVERIFY(RoomCheckExempt(QStringLiteral("ANNA"), 1));
        QVERIFY(!RoomCheckExempt(QStringLiteral("ANNA"), m_group));
    }

    // A database made before the breakfast reader had its own column gains
    // it when a station connects, each group keeping what it could do (the
    // column follows the system settings' one); until then that one is read.
    void olderDatabaseGainsTheBreakfastColumn()
    {
        // Booleans typed for the engine, as in initMenu.
        const QVariant yes = m_engine == ShellTestDb::PostgreSQL ? QVariant(true) : QVariant(1);
        const QVariant no = m_engine == ShellTestDb::PostgreSQL ? QVariant(false) : QVariant(0);
        // A second group with systeminfo off shows that the new column is copied group by group.
        const int other = InsertGroup(m_db->db(), QStringLiteral("Night desk"), QString());
        QVERIFY(other > m_group);
        QVERIFY(m_db->exec("update groups set systeminfo=? where ID=?", {yes, m_group}));
        QVERIFY(m_db->exec("update groups set systeminfo=? where ID=?", {no, other}));
        {
            QSqlQuery drop(m_db->db());
            // Dropping Zi168 makes the table look like one made before the column existed.
            QVERIFY2(drop.exec("alter table groups drop column Zi168"), qPrintable(drop.lastError().text()));
        }

        TGroupRow row;
        QVERIFY(ReadGroupRow(m_db->db(), m_group, &row));
        // Without the column, ReadGroupRow answers zi168 from systeminfo: true for m_group, false
        // for the other group.
        QVERIFY(row.value("zi168"));
        QVERIFY(ReadGroupRow(m_db->db(), other, &row));
        QVERIFY(!row.value("zi168"));

        // Connecting through dm() is what adds the column back, filled from each group's
        // systeminfo.
        QVERIFY(dm().ConnectDatabase());
        // Closes dm()'s connection when the test returns, also when a failed QVERIFY returns
        // early.
        auto close = qScopeGuard([] { dm().CloseDatabase(); });
        QSqlQuery q(dm().conn());
        QVERIFY2(q.exec("select ID, Zi168 from groups where ID in (" + QString::number(m_group) + ", " +
                        QString::number(other) + ") order by ID"),
                 qPrintable(q.lastError().text()));
        QList<bool> values;
        while (q.next())
            values << q.value(1).toBool();
        // Ordered by ID, and other was checked to be larger, so the first value belongs to
        // m_group.
        QCOMPARE(values, (QList<bool>{true, false}));
        // Saving a group writes the new column like any other.
        QVector<bool> states(PermissionCount, false);
        // The last permission index is taken to be Zi168; the check below reads zi168 back as true
        // while systeminfo stays false.
        states[PermissionCount - 1] = true;
        QVERIFY(SaveGroupPermissions(dm().conn(), other, states, false));
        QVERIFY(ReadGroupRow(dm().conn(), other, &row));
        QVERIFY(row.value("zi168") && !row.value("systeminfo"));
    }

private:
    ShellTestDb::Engine m_engine;
    std::unique_ptr<ShellTestDb> m_db;
    int m_group = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rc = 0;
    {
        // Each instance lives in its own scope, so the SQLite test's object and database are gone
        // before the PostgreSQL run starts.
        TestPermissions sqlite(ShellTestDb::SQLite);
        // qExec returns non-zero when a test fails; OR-ing both results makes the exit code
        // non-zero if either engine fails.
        rc |= QTest::qExec(&sqlite, argc, argv);
    }
    {
        TestPermissions pg(ShellTestDb::PostgreSQL);
        rc |= QTest::qExec(&pg, argc, argv);
    }
    return rc;
}

#include "tst_permissions.moc"
