/*
 * Loads, tests and saves the database connection settings behind the connection dialog. Test opens
 * a private connection named from cnTestLink, which is removed when Test returns. Save writes the
 * settings to the private ini file and copies ConnType into LockSystemInfo only after the write
 * succeeds.
 */
#include "database/ConnSettings.h"

#include "core/Dialect.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "database/DbConnection.h"

#include <QFileInfo>

namespace ConnSettings {

TClientConfig Load()
{
    return ReadClientConfig();
}

// error must point to a string, since every failing path writes to it without checking.
TestResult Test(const TClientConfig &cfg, QString *error)
{
    DbConnection::ScopedConnection link(QStringLiteral("cnTestLink"));
    if (cfg.ConnType == Dialect::SQLite) {
        // The path is resolved through ProgramPaths both for the existence check and for the open.
        if (!QFileInfo(ProgramPaths::path(cfg.DbPath)).isFile()) {
            *error = QStringLiteral("文件不存在!");
            return TestFileMissing;
        }
        // Read-only: a test never changes the file it looks at.
        return DbConnection::openSqlite(link.name(), ProgramPaths::path(cfg.DbPath), error, true) ? TestOk : TestFailed;
    }
    if (cfg.ConnType == Dialect::PostgreSQL) {
        QString why;
        if (DbConnection::openPostgres(link.name(), cfg, DbConnection::MaintenanceDatabase, &why))
            return TestOk;
        // The driver's text may contain the password, so each occurrence is masked before it
        // reaches the dialog; an empty password is not searched for.
        if (!cfg.Pass.isEmpty())
            why.replace(cfg.Pass, QStringLiteral("***"));
        *error = why;
        return TestFailed;
    }
    *error = QStringLiteral("ConnType %1 names no database.").arg(cfg.ConnType);
    return TestFailed;
}

bool Save(const TClientConfig &cfg, QString *error)
{
    IniFile ini(ProgramPaths::iniFile(), true);
    const bool ok =
        ini.writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QString::number(cfg.ConnType)},
                                                    {QStringLiteral("ServerName"), cfg.ServerName},
                                                    {QStringLiteral("UserName"), cfg.UserName},
                                                    {QStringLiteral("Pass"), cfg.Pass},
                                                    {QStringLiteral("DbPath"), cfg.DbPath}});
    if (!ok) {
        *error = ini.lastError();
        return false;
    }
    // Reached only when all five keys were written.
    LockSystemInfo.ConnType = static_cast<uint8_t>(cfg.ConnType);
    return true;
}

}  // namespace ConnSettings
