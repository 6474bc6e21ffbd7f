#pragma once

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "database/DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

// Settings for the test server of LOCKDESK_TEST_PG ("host=... port=...
// user=... password=..."); ConnType 1. Empty ServerName when it is unset.
inline TClientConfig testPgConfig()
{
    TClientConfig cfg;
    cfg.ConnType = 1;
    const QString conninfo = QString::fromLocal8Bit(qgetenv("LOCKDESK_TEST_PG"));
    QString host, port;
    for (const QString &part : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq), value = part.mid(eq + 1);
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value;
        else if (key == QLatin1String("user"))
            cfg.UserName = value;
        else if (key == QLatin1String("password"))
            cfg.Pass = value;
    }
    if (!host.isEmpty())
        cfg.ServerName = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    return cfg;
}

inline void writeClientConfig(const TClientConfig &cfg)
{
    IniFile ini(ProgramPaths::iniFile(), true);
    QVERIFY(ini.writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QString::number(cfg.ConnType)},
                                                        {QStringLiteral("ServerName"), cfg.ServerName},
                                                        {QStringLiteral("UserName"), cfg.UserName},
                                                        {QStringLiteral("Pass"), cfg.Pass}}));
}

// Throws the test server's hotel database away so the next test starts fresh.
inline void dropPgDatabase(const TClientConfig &cfg)
{
    DbConnection::ScopedConnection c(QStringLiteral("test-drop"));
    QString error;
    QVERIFY2(DbConnection::openPostgres(c.name(), cfg, DbConnection::MaintenanceDatabase, &error), qPrintable(error));
    // The server may still be ending the backends of the previous test's
    // connections (slow under the sanitizers): try again for a few seconds.
    QString why;
    for (int attempt = 0; attempt < 20; ++attempt) {
        QSqlQuery q(c.db());
        if (q.exec(QStringLiteral("DROP DATABASE IF EXISTS quorralock WITH (FORCE)")))
            return;
        why = q.lastError().text();
        QThread::msleep(250);
    }
    QFAIL(qPrintable(QStringLiteral("The test database could not be dropped: ") + why));
}

// Points the test's program folder at the test server with a fresh hotel
// database (what every suite that runs on both engines does first).
inline void usePgTestServer()
{
    const TClientConfig cfg = testPgConfig();
    writeClientConfig(cfg);
    dropPgDatabase(cfg);
}
