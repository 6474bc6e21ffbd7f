// Times CheckDatabase on an empty program folder: the whole creation of the
// hotel database, as the first start of a station does it.
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Five runs, an odd count, so after sorting times[Runs / 2] (index 2 of 0..4) is the true median.
constexpr int Runs = 5;

// Splits the space-separated key=value text and keeps only host, port, user and password. Other
// keys are ignored, and a value keeps everything after its first '=', so a password containing '='
// survives.
TClientConfig pgConfig(const QString &conninfo)
{
    TClientConfig cfg;
    cfg.ConnType = 1;
    QString host, port;
    for (const QString &part : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0), value = part.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value;
        else if (key == QLatin1String("user"))
            cfg.UserName = value;
        else if (key == QLatin1String("password"))
            cfg.Pass = value;
    }
    // For example, "host=db port=5433" gives "db:5433", and "host=db" alone gives "db".
    cfg.ServerName = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    return cfg;
}

// Removes the hotel database through the maintenance database, so each timed run creates it from
// nothing. It returns false if either the connection or the drop fails.
bool dropPg(const TClientConfig &cfg)
{
    DbConnection::ScopedConnection c(QStringLiteral("bench-drop"));
    QString error;
    if (!DbConnection::openPostgres(c.name(), cfg, DbConnection::MaintenanceDatabase, &error))
        return false;
    return QSqlQuery(c.db()).exec(QStringLiteral("DROP DATABASE IF EXISTS quorralock WITH (FORCE)"));
}

// Milliseconds of one creation; negative on failure.
double createOnce(bool postgres, const TClientConfig &pg)
{
    // A new temporary folder each run, so SQLite always starts without a database file.
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    IniFile ini(ProgramPaths::iniFile(), true);
    if (postgres) {
        ini.writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QStringLiteral("1")},
                                                    {QStringLiteral("ServerName"), pg.ServerName},
                                                    {QStringLiteral("UserName"), pg.UserName},
                                                    {QStringLiteral("Pass"), pg.Pass}});
        // The drop runs before the timer starts, so its cost is not counted in the creation time.
        if (!dropPg(pg))
            return -1;
    }
    QElapsedTimer t;
    t.start();
    // The run also needs DatabaseCreated: a run that found a database already there counts as a
    // failure.
    const bool ok = CheckDatabase() && DatabaseCreated;
    const double ms = t.nsecsElapsed() / 1e6;
    // The folder is cleared before `home` removes its directory on return.
    ProgramPaths::setProgramFolder(QString());
    return ok ? ms : -1;
}

void report(const char *engine, bool postgres, const TClientConfig &pg, double targetMs)
{
    QVector<double> times;
    for (int i = 0; i < Runs; ++i) {
        const double ms = createOnce(postgres, pg);
        // One failed run ends the report for that engine, with no figures printed.
        if (ms < 0) {
            std::printf("%s: creation failed\n", engine);
            return;
        }
        times << ms;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-10s creation of the hotel database: median %.0f ms, best %.0f ms, worst %.0f ms (target < %.0f ms, "
                "%d runs)\n",
                engine, times[Runs / 2], times.first(), times.last(), targetMs, Runs);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    // SQLite is always measured. PostgreSQL is measured only when LOCKDESK_TEST_PG holds
    // connection text.
    report("SQLite", false, {}, 1000);
    const QString conninfo = qEnvironmentVariable("LOCKDESK_TEST_PG");
    if (conninfo.isEmpty())
        std::printf("PostgreSQL: skipped (LOCKDESK_TEST_PG is not set)\n");
    else
        report("PostgreSQL", true, pgConfig(conninfo), 3000);
    return 0;
}
