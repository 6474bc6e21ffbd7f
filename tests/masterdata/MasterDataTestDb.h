/*
 * Test fixture that gives each database test its own program folder and a new hotel database on
 * the engine that a test row names. The constructor copies the language files, writes the caller's
 * SystemInfo pairs and LanguageID 1033 into the ini, switches PostgreSQL rows to the test server,
 * then loads LockSystemInfo. Only after that does it check the database and open it as connection
 * "conn". ok() reports whether both of those steps worked, and the destructor removes the
 * connection again. The two macros give every test one row per engine and skip PostgreSQL rows
 * when no server is configured.
 */
#pragma once

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "support/TestHome.h"
#include "support/TestPg.h"

#include <QSqlQuery>
#include <QtTest>
#include <memory>

// A program folder with a new hotel database on the engine a test row names
// ("sqlite" or "postgresql", the server of LOCKDESK_TEST_PG) and the English
// language files. The connection "conn" is open while the object lives.
class MasterDataTestDb
{
public:
    explicit MasterDataTestDb(const QString &engine, const QVector<QPair<QString, QString>> &systemInfo = {})
        : m_home(std::make_unique<TestHome>())
        , m_pg(engine == QLatin1String("postgresql"))
    {
        m_home->copyLanguageFiles();
        IniFile ini(ProgramPaths::iniFile(), true);
        QVector<QPair<QString, QString>> sys = systemInfo;
        // LanguageID is added after the caller's pairs and written in the same call.
        sys.append({QStringLiteral("LanguageID"), QStringLiteral("1033")});
        ini.writeStrings(IniSection::SystemInfo, sys);
        if (m_pg) {
            usePgTestServer();
        }
        Language().Reset();
        Language().SetLanguageID(1033);
        // Read after the ini is written, so LockSystemInfo sees the pairs the caller passed in.
        LockSystemInfo = ReadSystemInfo();
        m_ok = CheckDatabase();
        QString error;
        // When CheckDatabase fails, m_ok is already false and the connection is never opened.
        m_ok = m_ok && DbConnection::openConfigured(QStringLiteral("conn"), ReadClientConfig(), &error);
        // A non-empty error is only logged. The test sees the failure through ok().
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
    }
    ~MasterDataTestDb() { DbConnection::remove(QStringLiteral("conn")); }

    // Rows naming the engines: PostgreSQL rows skip when no server is given.
    static QStringList engines() { return {QStringLiteral("sqlite"), QStringLiteral("postgresql")}; }
    // Only PostgreSQL rows can be skipped, and only when LOCKDESK_TEST_PG is empty or not set.
    static bool skipEngine(const QString &engine)
    {
        return engine == QLatin1String("postgresql") && qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG");
    }

    bool ok() const { return m_ok; }
    // The false argument looks up "conn" without trying to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("conn"), false); }
    const Dialect &dialect() const { return m_pg ? Dialect::postgresql() : Dialect::sqlite(); }
    TestHome &home() { return *m_home; }

    // Returns a null QVariant when the statement fails or returns no row, so count() returns 0 in
    // both of those cases.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }
    int count(const QString &table) const { return scalar(QStringLiteral("select count(*) from ") + table).toInt(); }

private:
    std::unique_ptr<TestHome> m_home;
    bool m_pg = false;
    bool m_ok = false;
};

// Needs a single QString column named "engine" to be declared first. The loop's body is the newRow
// expression, so the trailing semicolon at the place of use ends it.
#define MASTERDATA_ENGINE_ROWS()                                                                                       \
    for (const QString &engine : MasterDataTestDb::engines())                                                          \
    QTest::newRow(qPrintable(engine)) << engine

// The do/while(0) lets the macro be used as a single statement followed by a semicolon.
#define REQUIRE_ENGINE(engine)                                                                                         \
    do {                                                                                                               \
        if (MasterDataTestDb::skipEngine(engine))                                                                      \
            QSKIP("LOCKDESK_TEST_PG is not set");                                                                      \
    } while (0)
