/*
 * Exercises the database maintenance routines against a scratch program folder: manual backup and
 * restore, the once-a-day automatic backup driven by a replaceable clock, server dump handling and
 * the clearing of old records. Each test starts in init with a fresh TestHome, reloaded language
 * texts and a ScriptedPrompt installed through ScopedPrompt. Every dialog the code raises is
 * therefore recorded, and it is answered from the answer and file name set just before the call.
 * The global LockSystemInfo.ConnType picks the embedded file (0) or the server (1), so tests that
 * change it set it back to 0. Whole-database snapshots from contents() prove whether a restore or
 * a refusal left the rows exactly as expected.
 */
#include "DbTestSupport.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include "core/Clock.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/DbMaintenance.h"
#include "database/InitMDB_unit.h"
#include "database/Schema.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>

using namespace DbMaintenance;

// Permission bits of a file, -1 when it is missing.
static int modeOf(const QString &file)
{
    struct stat st = {};
    // A missing file makes stat fail and gives -1. Masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits but drops the file-type bits, so a private regular file
    // compares equal to 0600.
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every row of every table as text, to compare two states of a database.
static QString contents(const QSqlDatabase &db)
{
    // Tables come from Schema::tables() in a fixed order. ORDER BY 1, 2 sorts each table by its
    // first two columns, so two snapshots of equal data match even when they are taken through
    // different connections or after a restore.
    QString out;
    for (const Schema::Table &t : Schema::tables()) {
        QSqlQuery q(db);
        // A failed SELECT returns the driver error instead of a partial snapshot, so comparing it
        // with a real snapshot fails rather than passing on a missing table.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t.name))))
            return q.lastError().text();
        out += QLatin1String(t.name) + QLatin1Char('\n');
        while (q.next()) {
            QStringList cols;
            // Each value goes through toString(), so a NULL and an empty text look the same in the
            // snapshot.
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            out += cols.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

// Each private slot runs between init and cleanup, which give it its own program folder and its
// own recording prompt.
class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void guestDataIsPrivate();
    void backupRefusesAnExistingName();
    void backupRestoresToAnEqualDatabase();
    void restoreRefusals_data();
    void restoreRefusals();
    void serverBackupAndRestore();
    void automaticBackupOncePerDay();

    void clearingDeletesUpToTheCutOffDay_data();
    void clearingDeletesUpToTheCutOffDay();

private:
    void startSqlite();
    // The default location of the embedded database inside the scratch folder; it does not follow
    // a DbPath written to the ini file.
    QString dbPath() const { return m_home->file(QStringLiteral("db/lock.db")); }
    void exec(const QString &sql);

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    // Keeps m_prompt installed as the active prompt for the whole test; cleanup resets it before
    // m_home.
    std::unique_ptr<ScopedPrompt> m_scope;
};

void TestMaintenance::init()
{
    // Language texts are reset and loaded from the copied files before any message is compared.
    // The BackupFailed check makes a missing language file fail here once, instead of in every
    // text comparison.
    m_home = std::make_unique<TestHome>();
    m_home->copyLanguageFiles();
    Language().Reset();
    Language().SetLanguageID(1033);
    QVERIFY(!Language().GetValue(DbMsg::BackupFailed).isEmpty());
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scope = std::make_unique<ScopedPrompt>(m_prompt);
    // LockSystemInfo is global and outlives a test, so ConnType and LeaveTime are pinned here and
    // ConnType again in cleanup.
    LockSystemInfo.ConnType = 0;
    LockSystemInfo.LeaveTime = QTime(12, 0);
}

void TestMaintenance::cleanup()
{
    // The program's connection is closed before TestHome removes the folder that holds its file.
    dm().CloseDatabase();
    m_scope.reset();
    m_home.reset();
    LockSystemInfo.ConnType = 0;
}

void TestMaintenance::startSqlite()
{
    // CheckDatabase must run first, because ConnectDatabase refuses a database file that does not
    // exist yet. exec and contents use the connection that ConnectDatabase opens.
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
}

void TestMaintenance::exec(const QString &sql)
{
    QSqlQuery q(dm().conn());
    // A failed QVERIFY2 returns from this helper only: the test is marked failed, but the caller
    // carries on. The message carries the driver error and the statement.
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QLatin1Char('\n') + sql));
}

// The database, the files the engine keeps beside it and every copy are
// readable by the program's own user only, whatever the umask says.
void TestMaintenance::guestDataIsPrivate()
{
    // Under umask 022 new files would be 0644, so a result of 0600 proves the code sets the mode
    // itself. The scope guard restores the old umask even when a check returns early.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    startSqlite();
    // A write makes the engine create its -wal and -shm side files, so all three files exist when
    // their modes are checked.
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (101)"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QCOMPARE(modeOf(dbPath() + suffix), 0600);

    // DataBackUp gets its target path from the prompt's file dialog, so the name is set
    // beforehand.
    const QString backup = m_home->file(QStringLiteral("db/manual_BackUp.db"));
    m_prompt->setNextFileName(backup);
    QVERIFY(DataBackUp(*m_prompt));
    QCOMPARE(modeOf(backup), 0600);
    // BackUpToData needs an Ok answer and a file name. It keeps the replaced database beside the
    // live one under BeforeRestoreSuffix, and both the kept file and the restored file must be
    // private.
    m_prompt->setNextAnswer(Prompt::Ok);
    m_prompt->setNextFileName(backup);
    QVERIFY(BackUpToData(*m_prompt));
    QCOMPARE(modeOf(dbPath() + BeforeRestoreSuffix), 0600);
    QCOMPARE(modeOf(dbPath()), 0600);

    // A database an older version left readable to everybody is closed off
    // when the program opens it.
    dm().CloseDatabase();
    // With the connection closed, the modes are loosened by hand, as files left by an older
    // version would be. Only files that exist are changed, because the side files need not survive
    // a close.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(dbPath() + suffix))
            QVERIFY(::chmod(QFile::encodeName(dbPath() + suffix).constData(), 0644) == 0);
    QVERIFY(dm().ConnectDatabase());
    // The write recreates the side files after reopening, so all three modes can be checked again.
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (102)"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QCOMPARE(modeOf(dbPath() + suffix), 0600);
}

void TestMaintenance::backupRefusesAnExistingName()
{
    startSqlite();
    const QString target = m_home->file(QStringLiteral("db/taken_BackUp.db"));
    // An unrelated file already holds the chosen name. The backup must fail with a single critical
    // BackupFailed message and leave the file's bytes as they were.
    m_home->writeFile(QStringLiteral("db/taken_BackUp.db"), "yesterday's notes");
    m_prompt->setNextFileName(target);
    QVERIFY(!DataBackUp(*m_prompt));
    QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(DbMsg::BackupFailed)}, shownLog(*m_prompt));
    QCOMPARE(m_prompt->shown().first().icon, Prompt::Critical);
    QCOMPARE(m_home->readFile(QStringLiteral("db/taken_BackUp.db")), QByteArray("yesterday's notes"));
}

void TestMaintenance::backupRestoresToAnEqualDatabase()
{
    startSqlite();
    // The rows cover a plain room, a card record with a blob and an update to seeded data, so the
    // snapshot shows binary values and changed defaults as well as inserts.
    exec(QStringLiteral("INSERT INTO roominfo (room, floor) VALUES (101, 1)"));
    exec(QStringLiteral("INSERT INTO makecardrecord (room, rom, cardtype, inputtime, Picture) "
                        "VALUES (101, '0A0B0C0D', 4, '2026-05-01 10:00:00', x'FFD8FF00')"));
    // Limit is quoted because LIMIT is an SQL keyword.
    exec(QStringLiteral("UPDATE roomtype SET \"Limit\" = 0 WHERE ID = 2"));
    const QString saved = contents(dm().conn());

    // The proposed name carries the time of the backup.
    Clock::ScopedNow at([] { return QDateTime(QDate(2026, 5, 1), QTime(14, 3, 9)); });
    // This prompt's save dialog accepts whatever path it is offered and records it, which exposes
    // the default name that DataBackUp builds from Clock.
    class ProposedName : public ScriptedPrompt
    {
    public:
        QString proposed;
        // The value in dir is the proposed full path. Returning it unchanged writes the backup
        // under that name.
        QString saveFileName(const QString &, const QString &dir, const QString &) override
        {
            proposed = dir;
            return dir;
        }
    };
    auto naming = std::make_shared<ProposedName>();
    {
        // naming is the active prompt only inside this block; DataBackUp also receives it
        // directly.
        ScopedPrompt use(naming);
        QVERIFY(DataBackUp(*naming));
    }
    // With the clock at 14:03:09, the name is the two-digit year, month and day, then hour, minute
    // and second, followed by _BackUp.db in the db folder.
    QCOMPARE(naming->proposed, m_home->file(QStringLiteral("db/260501140309_BackUp.db")));
    QVERIFY2(naming->shownTexts() == QStringList{Language().GetValue(DbMsg::BackupDone)}, shownLog(*naming));

    // Work goes on, then the backup is restored over it.
    exec(QStringLiteral("DELETE FROM makecardrecord"));
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (102)"));
    const QString later = contents(dm().conn());
    // The snapshots must differ. Otherwise a restore that did nothing would still pass the
    // equality check below.
    QVERIFY(later != saved);

    m_prompt->setNextAnswer(Prompt::Ok);
    m_prompt->setNextFileName(naming->proposed);
    // The restore reads the file the backup wrote. The confirmation question and the done message
    // must be the only texts shown, in that order.
    QVERIFY(BackUpToData(*m_prompt));
    QVERIFY2(m_prompt->shownTexts() ==
                 (QStringList{Language().GetValue(DbMsg::RestoreConfirm), Language().GetValue(DbMsg::RestoreDone)}),
             shownLog(*m_prompt));
    // The program's own connection sees the restored rows at once.
    QCOMPARE(contents(dm().conn()), saved);
    // The replaced database is kept beside it.
    DbConnection::ScopedConnection before(QStringLiteral("before"));
    QString error;
    QVERIFY(DbConnection::openSqlite(before.name(), dbPath() + BeforeRestoreSuffix, &error, true));
    // The kept copy holds the state just before the restore, not the content of the backup.
    QCOMPARE(contents(before.db()), later);
}

void TestMaintenance::restoreRefusals_data()
{
    // Five ways a restore must be refused. Each must leave the live database unchanged and no
    // before-restore copy behind.
    QTest::addColumn<QString>("case_");
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("database of another program") << QStringLiteral("foreign");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("operator cancels") << QStringLiteral("cancel");
    QTest::newRow("server database") << QStringLiteral("server");
}

void TestMaintenance::restoreRefusals()
{
    QFETCH(QString, case_);
    startSqlite();
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (301)"));
    const QString before = contents(dm().conn());
    const QString chosen = m_home->file(QStringLiteral("db/chosen.db"));
    // text: the file exists but is not a database at all.
    if (case_ == QLatin1String("text"))
        m_home->writeFile(QStringLiteral("db/chosen.db"), "room;guest\n301;Ann\n");
    // foreign: a valid SQLite file holding a roominfo table of another shape. Its connection goes
    // out of scope at the end of the block, before the restore looks at the file.
    if (case_ == QLatin1String("foreign")) {
        DbConnection::ScopedConnection other(QStringLiteral("other"));
        QString error;
        QVERIFY(DbConnection::openSqlite(other.name(), chosen, &error));
        QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("CREATE TABLE roominfo (room integer)")));
    }
    // server: ConnType 1 must refuse the restore outright, so the connection is not reopened for
    // this case.
    if (case_ == QLatin1String("server"))
        LockSystemInfo.ConnType = 1;
    dm().CloseDatabase();  // the settings in force decide, not a stale connection
    if (case_ != QLatin1String("server"))
        QVERIFY(dm().ConnectDatabase());
    // Only the cancel case answers Cancel. The others answer Ok, so their refusal comes from the
    // file or from the settings.
    m_prompt->setNextAnswer(case_ == QLatin1String("cancel") ? Prompt::Cancel : Prompt::Ok);
    m_prompt->setNextFileName(chosen);

    QVERIFY(!BackUpToData(*m_prompt));
    const QStringList shown = m_prompt->shownTexts();
    // Cancel and server end at their first message. Missing ends on FileMissing, and the two
    // unusable files end on a critical message that names the file as not the program's database.
    if (case_ == QLatin1String("cancel")) {
        QCOMPARE(shown.size(), 1);
    } else if (case_ == QLatin1String("missing")) {
        QCOMPARE(shown.last(), Language().GetValue(DbMsg::FileMissing));
    } else if (case_ == QLatin1String("server")) {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QLatin1String("server")), qPrintable(shown.first()));
    } else {
        QVERIFY2(shown.last().contains(QLatin1String("not a LockDesk database")), qPrintable(shown.last()));
        QCOMPARE(m_prompt->shown().last().icon, Prompt::Critical);
    }
    // No case may move the live file aside.
    QVERIFY(!QFileInfo::exists(dbPath() + BeforeRestoreSuffix));
    // ConnType goes back to 0 first. A fresh connection then reads the file directly, because the
    // server case left dm()'s connection closed.
    LockSystemInfo.ConnType = 0;
    DbConnection::ScopedConnection check(QStringLiteral("check"));
    QString error;
    QVERIFY(DbConnection::openSqlite(check.name(), dbPath(), &error, true));
    QCOMPARE(contents(check.db()), before);
}

void TestMaintenance::serverBackupAndRestore()
{
    // Runs only where a test PostgreSQL server is configured. The server database is dropped first
    // so that CheckDatabase creates it fresh.
    REQUIRE_TEST_PG();
    const TClientConfig cfg = testPgConfig();
    writeClientConfig(cfg);
    dropPgDatabase(cfg);
    LockSystemInfo.ConnType = 1;
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (501)"));

    const QString target = m_home->file(QStringLiteral("db/server_BackUp.dump"));
    // The dump part runs only where pg_dump is found. The output must start with pg_dump's
    // custom-format marker, be private, and no message may contain the configured password.
    if (!PgDumpProgram().isEmpty()) {
        m_prompt->setNextFileName(target);
        QVERIFY2(DataBackUp(*m_prompt), qPrintable(m_prompt->shownTexts().join(QLatin1Char('\n'))));
        QVERIFY(m_home->readFile(QStringLiteral("db/server_BackUp.dump")).startsWith("PGDMP"));
        QCOMPARE(modeOf(target), 0600);
        QVERIFY(!m_prompt->shownTexts().join(QLatin1Char(' ')).contains(cfg.Pass));
        m_prompt->clear();
    }

    // Without pg_dump the operator is told so and no file appears.
    const QByteArray path = qgetenv("PATH");
    // PATH points at the scratch folder so that pg_dump cannot be found. It is restored before any
    // QVERIFY, which could return early and leave the process without its PATH.
    qputenv("PATH", m_home->path().toLocal8Bit());
    m_prompt->setNextFileName(m_home->file(QStringLiteral("db/none_BackUp.dump")));
    const bool made = DataBackUp(*m_prompt);
    qputenv("PATH", path);
    QVERIFY(!made);
    QVERIFY2(m_prompt->shownTexts().last().contains(QLatin1String("pg_dump was not found")), shownLog(*m_prompt));
    QVERIFY(!QFileInfo::exists(m_home->file(QStringLiteral("db/none_BackUp.dump"))));

    // Restoring a server database from this station is refused.
    m_prompt->clear();
    // With ConnType 1 the restore shows exactly one message, and the server still holds the single
    // row inserted above.
    QVERIFY(!BackUpToData(*m_prompt));
    QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
    QSqlQuery q(dm().conn());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM roominfo")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestMaintenance::automaticBackupOncePerDay()
{
    // The database sits outside the program folder's db/: the copy must be of it.
    IniFile ini(ProgramPaths::iniFile(), true);
    // The ini paths are relative to the program folder: the database goes under data/, backups
    // under backups/, and the daily backup time is noon.
    ini.writeString(IniSection::ClientConfig, QStringLiteral("DbPath"), QStringLiteral("data/hotel.db"));
    ini.writeString(IniSection::ClientConfig, QStringLiteral("PathDatabaseBackup"), QStringLiteral("backups"));
    ini.writeString(IniSection::ClientConfig, QStringLiteral("TimeDatabaseBackup"), QStringLiteral("12:00:00"));
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
    exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (808)"));

    QDateTime now;
    // tick() reads the time through Clock, which returns now here, so each tick can jump to any
    // moment without waiting.
    Clock::ScopedNow clock([&] { return now; });
    TDatabaseAutoBackup backup;
    // Backup files carry the day as yyyy-MM-dd before _Backup.db.
    const auto file = [&](const char *day) {
        return m_home->file(QStringLiteral("backups/%1_Backup.db").arg(QLatin1String(day)));
    };
    struct Tick
    {
        QDateTime at;
        TDatabaseAutoBackup::Result result;
        const char *present;  // the one backup file there afterwards, or nullptr
    };
    // Noon exactly is still NotDue and one millisecond later is Made, so the time must be strictly
    // passed. Later that day a tick gives AlreadyDone. The next morning before noon is NotDue,
    // with the previous file kept. The next afternoon gives Made and the earlier file is gone, so
    // only one backup exists at a time.
    const QVector<Tick> ticks = {
        {QDateTime(QDate(2026, 6, 1), QTime(11, 59, 30)), TDatabaseAutoBackup::NotDue, nullptr},
        {QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)), TDatabaseAutoBackup::NotDue, nullptr},
        {QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0, 1)), TDatabaseAutoBackup::Made, "2026-06-01"},
        {QDateTime(QDate(2026, 6, 1), QTime(12, 0, 35)), TDatabaseAutoBackup::AlreadyDone, "2026-06-01"},
        {QDateTime(QDate(2026, 6, 1), QTime(23, 59, 0)), TDatabaseAutoBackup::AlreadyDone, "2026-06-01"},
        {QDateTime(QDate(2026, 6, 2), QTime(9, 0, 0)), TDatabaseAutoBackup::NotDue, "2026-06-01"},
        {QDateTime(QDate(2026, 6, 2), QTime(16, 0, 0)), TDatabaseAutoBackup::Made, "2026-06-02"},
    };
    for (const Tick &t : ticks) {
        now = t.at;
        QCOMPARE(backup.tick(), t.result);
        const QStringList files = QDir(m_home->file(QStringLiteral("backups"))).entryList(QDir::Files);
        if (t.present)
            QCOMPARE(files, QStringList{QFileInfo(file(t.present)).fileName()});
        else
            QVERIFY(files.isEmpty());
    }
    // After the last copy, the ini names the newest file under OldFileDatabaseBackup.
    QCOMPARE(
        IniFile(ProgramPaths::iniFile()).readString(IniSection::ClientConfig, QStringLiteral("OldFileDatabaseBackup")),
        file("2026-06-02"));
    QString error;
    // The copy is a complete database holding the row inserted above, and the timer raised no
    // dialog at any tick.
    QVERIFY(IsLockDatabase(file("2026-06-02"), &error));
    DbConnection::ScopedConnection copy(QStringLiteral("copy"));
    QVERIFY(DbConnection::openSqlite(copy.name(), file("2026-06-02"), &error, true));
    QSqlQuery q(copy.db());
    QVERIFY(q.exec(QStringLiteral("SELECT room FROM roominfo")) && q.next());
    QCOMPARE(q.value(0).toInt(), 808);
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));

    // A server database is never copied by the timer.
    ini.writeInteger(IniSection::ClientConfig, QStringLiteral("ConnType"), 1);
    // ConnType 1 written to the ini between ticks makes a tick that is due report NotEmbedded, so
    // the change takes effect on the next tick.
    now = QDateTime(QDate(2026, 6, 3), QTime(16, 0));
    QCOMPARE(backup.tick(), TDatabaseAutoBackup::NotEmbedded);
}

void TestMaintenance::clearingDeletesUpToTheCutOffDay_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void TestMaintenance::clearingDeletesUpToTheCutOffDay()
{
    QFETCH(QString, engine);
    // For postgresql the server is prepared and ConnType is set to 1. startSqlite then opens
    // whichever engine ConnType selects.
    if (engine == QLatin1String("postgresql")) {
        REQUIRE_TEST_PG();
        const TClientConfig cfg = testPgConfig();
        writeClientConfig(cfg);
        dropPgDatabase(cfg);
        LockSystemInfo.ConnType = 1;
    }
    startSqlite();
    // Four stamps around the cut-off day: its previous last second, its first and last seconds,
    // and the first second after it. Clearing up to and including that day keeps only the last
    // stamp.
    const char *const times[] = {"2026-03-09 23:59:59", "2026-03-10 00:00:00", "2026-03-10 23:59:59",
                                 "2026-03-11 00:00:00"};
    for (const char *t : times) {
        QSqlQuery q(dm().conn());
        q.prepare(QStringLiteral(
            "INSERT INTO makecardrecord (rom, cardtype, inputtime, explain) VALUES ('00000001', 4, ?, ?)"));
        // Each stamp is stored a second time as text (explain, room_str), so survivors can be read
        // back without engine-specific date formatting.
        q.addBindValue(QString::fromLatin1(t));
        q.addBindValue(QString::fromLatin1(t));
        QVERIFY(q.exec());
        q.prepare(
            QStringLiteral("INSERT INTO opendoorrecord (room, cardtype, opentime, room_str) VALUES (1, 4, ?, ?)"));
        q.addBindValue(QString::fromLatin1(t));
        q.addBindValue(QString::fromLatin1(t));
        QVERIFY(q.exec());
    }
    // Stays: the planned leave decides, or the actual leave when there is one.
    exec(QStringLiteral(
        "INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, leavetime, inputtime, guestname) "
        "VALUES (1, 'A', '2026-03-01 12:00:00', '2026-03-10 12:00:00', NULL, '2026-03-01 12:00:00', 'planned on the "
        "day')"));
    // The first stay (planned leave on the cut-off day, no actual leave) and this one (planned
    // later, actually left days before) are both cleared, because an actual leave decides when
    // there is one. The next stay, planned later and not yet left, is the only one kept.
    exec(QStringLiteral(
        "INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, leavetime, inputtime, guestname) "
        "VALUES (1, 'B', '2026-03-01 12:00:00', '2026-03-20 12:00:00', '2026-03-05 09:00:00', '2026-03-01 12:00:00', "
        "'left early')"));
    exec(QStringLiteral(
        "INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, leavetime, inputtime, guestname) "
        "VALUES (1, 'C', '2026-03-01 12:00:00', '2026-03-20 12:00:00', NULL, '2026-03-01 12:00:00', 'still in')"));

    // Returns the first column of every row, or the driver error as a single item, so a failed
    // query shows up in the comparison.
    const auto remaining = [&](const QString &sql) {
        QStringList out;
        QSqlQuery q(dm().conn());
        if (!q.exec(sql))
            return QStringList{q.lastError().text()};
        while (q.next())
            out << q.value(0).toString();
        return out;
    };

    // Cancelled at the question: nothing goes.
    m_prompt->setNextAnswer(Prompt::Cancel);
    // The last flag selects the open-door records, as the next call shows by leaving all four of
    // them. Cancel at the confirmation removes nothing.
    QVERIFY(!ClearOldData(QDate(2026, 3, 10), true, true, true, *m_prompt));
    QCOMPARE(remaining(QStringLiteral("SELECT count(*) FROM makecardrecord")), QStringList{QStringLiteral("4")});

    // Card and stay records are cleared; open-door records are not ticked.
    m_prompt->clear();
    m_prompt->setNextAnswer(Prompt::Ok);
    QVERIFY(ClearOldData(QDate(2026, 3, 10), true, true, false, *m_prompt));
    QVERIFY2(m_prompt->shownTexts() ==
                 (QStringList{Language().GetValue(DbMsg::ClearConfirm), Language().GetValue(DbMsg::ClearDone)}),
             shownLog(*m_prompt));
    // Only the stamp after the cut-off day survives.
    QCOMPARE(remaining(QStringLiteral("SELECT explain FROM makecardrecord")),
             QStringList{QStringLiteral("2026-03-11 00:00:00")});
    QCOMPARE(remaining(QStringLiteral("SELECT guestname FROM guestinrecord")), QStringList{QStringLiteral("still in")});
    QCOMPARE(remaining(QStringLiteral("SELECT count(*) FROM opendoorrecord")), QStringList{QStringLiteral("4")});
}

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
