/*
 * main runs every test twice, on SQLite and then on PostgreSQL, each pass with its own TestLogon
 * holding the engine. initTestCase creates one ShellTestDb for that engine and cleanupTestCase
 * drops it, so the tests of a pass share one database and rows left by an earlier test, such as an
 * inserted operator, remain for later ones. Each test calls the logon functions and reads the
 * results back with plain SQL or the module's own readers. The global LockSystemInfo and the
 * language object are shared by both passes.
 */
#include "ShellTestDb.h"
#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "shell/Logon.h"
#include "support/PromptLog.h"

#include <QtTest>

// Logon, look-up titles, one's own password, and the operator and group
// maintenance, on a real hotel database.
class TestLogon : public QObject
{
    Q_OBJECT
public:
    explicit TestLogon(ShellTestDb::Engine e)
        : m_engine(e)
    {}

private:
    QVariant boolValue(bool b) const { return m_engine == ShellTestDb::PostgreSQL ? QVariant(b) : QVariant(int(b)); }
    // Reads the pass column directly, bypassing the logon code, so a test can inspect what is
    // stored; an unknown ID or a failed query gives an empty string.
    QString storedPass(const QString &id) const
    {
        QSqlQuery q(m_db->db());
        q.prepare("select pass from operator where ID=?");
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test of the PostgreSQL pass, which then adds no
        // failure to main's exit code.
        if (m_engine == ShellTestDb::PostgreSQL && !ShellTestDb::postgresAvailable())
            QSKIP("LOCKDESK_TEST_PG is not set");
        m_db = std::make_unique<ShellTestDb>(m_engine);
        QVERIFY(m_db->ok());
        // English, so the expected message texts below are the English ones.
        Language().SetLanguageID(1033);
    }
    void cleanupTestCase() { m_db.reset(); }

    void systemLogsOn()
    {
        QString error;
        // r is empty on refusal; error receives a message only when a database call fails, which
        // refusedLogons relies on.
        const auto r = CheckLogon(m_db->db(), "SYSTEM", ShellTestDb::systemPassword(), &error);
        QVERIFY2(r, qPrintable(error));
        QCOMPARE(r->ID, QString("SYSTEM"));
        QCOMPARE(r->GroupID, 1);
        // ApplyLogon copies the result into the global LockSystemInfo, which later tests read.
        ApplyLogon(*r);
        QCOMPARE(LockSystemInfo.MakeUser, QString("SYSTEM"));
        QCOMPARE(LockSystemInfo.GroupID, 1);
        QVERIFY(OperatorIDs(m_db->db()).contains("SYSTEM"));
    }

    void refusedLogons_data()
    {
        // Every row must be refused: a wrong or empty password, an unknown ID, quotes and percent
        // signs passed as plain data, 10000 characters, control characters, and "system" in lower
        // case, so IDs match case-sensitively.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "SYSTEM"
                                        << "9";
        QTest::newRow("unknown operator") << "NOBODY" << ShellTestDb::systemPassword();
        QTest::newRow("empty password") << "SYSTEM"
                                        << "";
        QTest::newRow("quote in password") << "SYSTEM"
                                           << "' or '1'='1";
        QTest::newRow("quote in ID") << "SYSTEM' --"
                                     << "x";
        QTest::newRow("percent signs") << "%"
                                       << "%";
        QTest::newRow("10000 characters") << "SYSTEM" << QString(10000, 'a');
        QTest::newRow("control characters") << QString("SYS\x01TEM") << QString("\t\r\n\x7f");
        QTest::newRow("ID in other case") << "system" << ShellTestDb::systemPassword();
    }

    void refusedLogons()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        // Starts non-empty, so the check proves CheckLogon cleared it.
        QString error = "x";
        QVERIFY(!CheckLogon(m_db->db(), id, password, &error));
        QVERIFY2(error.isEmpty(), qPrintable(error));  // refused by the hash check, never a database error
    }

    void changedPasswordWorksAtTheNextLogonOnly()
    {
        // The quote in the old password must survive into the hash and back.
        QVERIFY(InsertOperator(m_db->db(), {"ANNA", {}, "Anna", 1, {}, false, {}}, "old'pw"));
        // The new operator is made the logged-on one, so the end can show the change leaves the
        // current logon alone.
        TLogonResult anna{"ANNA", 1, false};
        ApplyLogon(anna);

        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        // Worked through: " new1 " and "new2" differ even trimmed, so Mismatch; a wrong old
        // password with matching new ones gives WrongOldPassword; " old'pw" with "new1 " and "
        // new1" succeeds, so all three are trimmed before use.
        QCOMPARE(ChangePassword(m_db->db(), "ANNA", "old'pw", " new1 ", "new2", *prompt),
                 ChangePasswordResult::Mismatch);
        QCOMPARE(ChangePassword(m_db->db(), "ANNA", "wrong", "new1", "new1", *prompt),
                 ChangePasswordResult::WrongOldPassword);
        QVERIFY(CheckLogon(m_db->db(), "ANNA", "old'pw"));  // nothing changed so far
        QCOMPARE(ChangePassword(m_db->db(), "ANNA", " old'pw", "new1 ", " new1", *prompt),
                 ChangePasswordResult::Changed);
        // Each call shows exactly one message, in call order.
        QVERIFY2(prompt->shownTexts() == (QStringList{Language().GetValue(LogonMsg::PasswordsDiffer),
                                                      Language().GetValue(LogonMsg::WrongOldPassword),
                                                      Language().GetValue(LogonMsg::PasswordChanged)}),
                 shownLog(*prompt));

        QVERIFY(!CheckLogon(m_db->db(), "ANNA", "old'pw"));
        QVERIFY(CheckLogon(m_db->db(), "ANNA", "new1"));
        const QString stored = storedPass("ANNA");
        // The stored value is a password hash without the clear text in it.
        QVERIFY(PasswordHash::isPasswordHash(stored));
        QVERIFY(!stored.contains("new1"));
        // The operator already logged on is not touched.
        QCOMPARE(LockSystemInfo.MakeUser, QString("ANNA"));
    }

    void lookupTitlesFollowTheLanguage()
    {
        // The titles of the current language; CardType holds at least the 14 entries of the
        // language file.
        TLookupTitles t = CurrentLookupTitles();
        QVERIFY(t.CardType.size() >= 14);
        t.Keykind.append({"extra 1", "extra 2"});  // longer than the table: the last entry lands in the last row
        t.RoomType = {"Single", "Double"};         // shorter: rooms types 3 and 4 keep their titles
        t.SortRoomType = {"S", "D"};
        QString error;
        // true treats the database as created by this run, so the room types are rewritten as
        // well.
        QVERIFY2(RefreshLookupTitles(m_db->db(), t, true, &error), qPrintable(error));

        QSqlQuery q(m_db->db());
        QVERIFY(q.exec("select c_title from cardtype order by ID"));
        QStringList titles;
        while (q.next())
            titles << q.value(0).toString();
        // Only as many titles as cardtype has rows are compared; language entries beyond them have
        // no row.
        QCOMPARE(titles, t.CardType.mid(0, titles.size()));
        QVERIFY(q.exec("select keykind from keykindtable order by keyid"));
        QStringList kinds;
        while (q.next())
            kinds << q.value(0).toString();
        // The last key kind row holds the last title appended, "extra 2".
        QCOMPARE(kinds.last(), QString("extra 2"));
        QVERIFY(q.exec("select title, logogram from roomtype order by ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Single"));
        QCOMPARE(q.value(1).toString(), QString("S"));
        // Moves from the first row to the third: with two titles given, it keeps its title "2".
        QVERIFY(q.next() && q.next());
        QCOMPARE(q.value(0).toString(), QString("2"));  // placeholder kept

        // Not created by this run: the room types are left alone.
        t.RoomType = {"Suite"};
        QVERIFY(RefreshLookupTitles(m_db->db(), t, false));
        QVERIFY(q.exec("select title from roomtype order by ID") && q.next());
        QCOMPARE(q.value(0).toString(), QString("Single"));
    }

    // On SYSTEM the new ID, group 2 and the flipped MustHaveCard are ignored, the staffer name is
    // stored and std::nullopt keeps the password; deleting SYSTEM is refused.
    void systemOperatorIsProtected()
    {
        auto sys = ReadOperator(m_db->db(), "SYSTEM");
        QVERIFY(sys);
        TOperatorRow edited = *sys;
        edited.ID = "ROOT";
        edited.GroupID = 2;
        edited.MustHaveCard = !sys->MustHaveCard;
        edited.Staffer = "Administrator";
        QVERIFY(UpdateOperator(m_db->db(), "SYSTEM", edited, std::nullopt));
        const auto after = ReadOperator(m_db->db(), "SYSTEM");
        QVERIFY(after);
        QCOMPARE(after->GroupID, 1);
        QCOMPARE(after->MustHaveCard, sys->MustHaveCard);
        QCOMPARE(after->Staffer, QString("Administrator"));
        QVERIFY(!DeleteOperator(m_db->db(), "SYSTEM"));
        QVERIFY(CheckLogon(m_db->db(), "SYSTEM", ShellTestDb::systemPassword()));  // password kept
    }

    void operatorEditKeepsOrReplacesThePassword()
    {
        // The photo holds bytes above 0x7f, so it must come back byte for byte.
        QVERIFY(InsertOperator(m_db->db(), {"BEN", {}, "Ben", 1, {}, true, QByteArray("\xff\xd8jpeg")}, "b"));
        auto ben = ReadOperator(m_db->db(), "BEN");
        QVERIFY(ben && ben->MustHaveCard && ben->Photo == QByteArray("\xff\xd8jpeg") && ben->theTime.isValid());
        ben->Staffer = "Benjamin";
        // std::nullopt keeps the stored password; a string replaces it.
        QVERIFY(UpdateOperator(m_db->db(), "BEN", *ben, std::nullopt));
        QVERIFY(CheckLogon(m_db->db(), "BEN", "b"));
        QVERIFY(UpdateOperator(m_db->db(), "BEN", *ben, QString("c")));
        QVERIFY(!CheckLogon(m_db->db(), "BEN", "b"));
        QVERIFY(CheckLogon(m_db->db(), "BEN", "c"));
        QVERIFY(DeleteOperator(m_db->db(), "BEN"));
        QVERIFY(!ReadOperator(m_db->db(), "BEN"));
    }

    void groupMaintenance()
    {
        QString error;
        // A name of blanks only gives -1; the next name is stored trimmed, as ReadGroups shows
        // below.
        QCOMPARE(InsertGroup(m_db->db(), "   ", "x", &error), -1);
        const int g = InsertGroup(m_db->db(), " Night shift ", "late", &error);
        // Above 1, which is the supervisor group.
        QVERIFY2(g > 1, qPrintable(error));
        QVector<bool> states(Permissions::PermissionCount, false);
        states[0] = true;                                          // systeminfo
        states[Permissions::NetworkLockParameterPosition] = true;  // not written without networked locks
        // With false for networked locks networklockparameterset stays unset; the save with true
        // below writes it.
        QVERIFY2(SaveGroupPermissions(m_db->db(), g, states, false, &error), qPrintable(error));
        Permissions::TGroupRow row;
        QVERIFY(Permissions::ReadGroupRow(m_db->db(), g, &row));
        QVERIFY(row.value("systeminfo"));
        QVERIFY(!row.value("networklockparameterset"));
        QVERIFY(SaveGroupPermissions(m_db->db(), g, states, true));
        QVERIFY(Permissions::ReadGroupRow(m_db->db(), g, &row));
        QVERIFY(row.value("networklockparameterset"));

        const auto groups = ReadGroups(m_db->db());
        const auto it = std::find_if(groups.begin(), groups.end(), [g](const TGroupInfo &i) { return i.ID == g; });
        QVERIFY(it != groups.end());
        QCOMPARE(it->groupname, QString("Night shift"));

        // The supervisor group cannot be changed or deleted.
        QVERIFY(!SaveGroupPermissions(m_db->db(), 1, QVector<bool>(Permissions::PermissionCount, false), true));
        QVERIFY(!DeleteGroup(m_db->db(), 1));
        // Group 1 is still there after the refused delete.
        QVERIFY(Permissions::ReadGroupRow(m_db->db(), 1, &row));
        QVERIFY(DeleteGroup(m_db->db(), g));
        QVERIFY(!Permissions::ReadGroupRow(m_db->db(), g, &row));
    }

    void groupRoomsAreReplacedTogether()
    {
        for (int room : {101, 102, 103})
            QVERIFY(m_db->exec("insert into roominfo(room) values(?)", {room}));
        const int g = InsertGroup(m_db->db(), "Rooms", QString());
        QVERIFY(ReplaceGroupRooms(m_db->db(), g, {101, 103}));
        QCOMPARE(ReadGroupRooms(m_db->db(), g), (QSet<int>{101, 103}));
        QCOMPARE(ReadGroupRooms(m_db->db(), 1), (QSet<int>{101, 102, 103}));  // supervisor: every room

        // The trigger is SQLite syntax, so this part runs on SQLite only.
        if (m_engine == ShellTestDb::SQLite) {
            // The second insert fails: the group keeps its old rooms, not half of the new ones.
            QVERIFY(m_db->exec("create trigger refuse_999 before insert on OperatorRoomLimit when new.room=999 "
                               "begin select raise(abort, 'refused'); end"));
            QString error;
            QVERIFY(!ReplaceGroupRooms(m_db->db(), g, {102, 999}, &error));
            QVERIFY(error.contains("refused"));
            // The previous set 101, 103 survives the failed replacement, not 102 alone.
            QCOMPARE(ReadGroupRooms(m_db->db(), g), (QSet<int>{101, 103}));
            // Dropped, so later inserts of room 999 are not refused.
            QVERIFY(m_db->exec("drop trigger refuse_999"));
        }
    }

private:
    ShellTestDb::Engine m_engine;
    std::unique_ptr<ShellTestDb> m_db;
};

// Runs the test object once per engine with the same arguments; qExec returns the failure count,
// so ORing keeps the exit code non-zero when either pass fails. Each object ends in its block
// before the next starts.
int main(int argc, char **argv)
{
    // A core application: these tests show no widgets.
    QCoreApplication app(argc, argv);
    int rc = 0;
    {
        TestLogon sqlite(ShellTestDb::SQLite);
        rc |= QTest::qExec(&sqlite, argc, argv);
    }
    {
        TestLogon pg(ShellTestDb::PostgreSQL);
        rc |= QTest::qExec(&pg, argc, argv);
    }
    return rc;
}

#include "tst_logon.moc"
