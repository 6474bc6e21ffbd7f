#pragma once

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "support/TestHome.h"
#include "support/TestPg.h"

#include <QSqlQuery>
#include <memory>

// A program folder with a freshly created hotel database, on the embedded
// engine or on the PostgreSQL server named by LOCKDESK_TEST_PG. The
// connection "conn" is open while the object lives.
class ShellTestDb
{
public:
    enum Engine { SQLite, PostgreSQL };

    static bool postgresAvailable() { return !qEnvironmentVariableIsEmpty("LOCKDESK_TEST_PG"); }

    explicit ShellTestDb(Engine engine)
        : m_home(std::make_unique<TestHome>())
    {
        m_home->copyLanguageFiles();
        Language().Reset();
        Language().SetLanguageID(1033);
        IniFile ini(ProgramPaths::iniFile(), true);
        if (engine == PostgreSQL) {
            usePgTestServer();
        }
        LoadConfiguration();
        m_ok = CheckDatabase();
        QString error;
        m_ok = m_ok && DbConnection::openConfigured(QStringLiteral("conn"), ReadClientConfig(), &error);
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
    }
    ~ShellTestDb() { DbConnection::remove(QStringLiteral("conn")); }

    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("conn"), false); }
    TestHome &home() { return *m_home; }

    // The built-in operator's first password (the default of its setting).
    static QString systemPassword() { return SystemInitialPasswordDefault; }

    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }

private:
    std::unique_ptr<TestHome> m_home;
    bool m_ok = false;
};
