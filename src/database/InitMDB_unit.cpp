/*
 * Makes sure the database named in the station settings exists and holds the program's tables,
 * creating them with default rows when the operator table is missing. CheckDatabase reads the
 * settings and takes the SQLite or the PostgreSQL path. Each path opens a short-lived named
 * connection and hands it to ensureSchema, which calls CreateLockDatabase only when that table is
 * absent. CreateLockDatabase runs every schema statement and inserts the default rows inside one
 * transaction. Failures are reported through Prompt, and a failed server connection also calls the
 * handler set by SetConnectionDialogHandler.
 */
#include "database/InitMDB_unit.h"

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/PasswordHash.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

// Set as soon as ensureSchema begins creating the schema, even if creation then fails; cleared at
// the start of each CheckDatabase.
bool DatabaseCreated = false;

namespace {

// Empty until SetConnectionDialogHandler is called; while empty, showConnectionDialog does
// nothing.
std::function<void()> g_connectionDialog;

const QString InfoCaption = QStringLiteral("Info");

QString sqlError(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text() : db;
}

// Runs one statement with its bound values; false and *error on failure.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery q(db);
    // Statements without values run directly: PostgreSQL cannot prepare DDL.
    if (values.isEmpty()) {
        if (!q.exec(sql)) {
            *error = sqlError(q.lastError()) + QStringLiteral("\n") + sql;
            return false;
        }
        return true;
    }
    if (!q.prepare(sql)) {
        *error = sqlError(q.lastError()) + QStringLiteral("\n") + sql;
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = sqlError(q.lastError()) + QStringLiteral("\n") + sql;
        return false;
    }
    return true;
}

bool insertDefaultRows(QSqlDatabase &db, const Dialect &d, const QString &systemPassword, QString *error)
{
    const QVariant yes = d.boolValue(true);
    // Buildings 1 to 3, each named by its own number.
    for (int i = 1; i <= 3; ++i)
        if (!exec(db, QStringLiteral("INSERT INTO building (building_id, building_name) VALUES (?, ?)"),
                  {i, QString::number(i)}, error))
            return false;
    // There is no card type 13.
    for (int i = 1; i <= 15; ++i)
        if (i != 13 && !exec(db, QStringLiteral("INSERT INTO cardtype (ID, c_title) VALUES (?, ?)"),
                             {i, QString::number(i)}, error))
            return false;
    // The commondoor rows get no ID from here; their titles run from Common door 1 to Common door
    // 32.
    for (int i = 1; i <= 32; ++i)
        if (!exec(db, QStringLiteral("INSERT INTO commondoor (cd_title) VALUES (?)"),
                  {QStringLiteral("Common door %1").arg(i)}, error))
            return false;

    // The supervisor group holds every permission column.
    const Schema::Table *groups = nullptr;
    // The loop does not stop at the first match; the last table named groups is the one used.
    for (const Schema::Table &t : Schema::tables())
        if (qstrcmp(t.name, "groups") == 0)
            groups = &t;
    QStringList cols{QStringLiteral("groupname")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{QStringLiteral("Supervisor ")};
    // The first three columns of groups are skipped, and every later column is set to the
    // dialect's true value. Example: with ten columns after those three, the insert names
    // groupname plus ten columns and binds eleven values.
    for (int i = 3; i < groups->columns.size(); ++i) {
        cols << QLatin1String(groups->columns[i].name);
        marks << QStringLiteral("?");
        values << yes;
    }
    if (!exec(db,
              QStringLiteral("INSERT INTO groups (%1) VALUES (%2)")
                  .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              values, error))
        return false;

    // Key kinds 2 to 10, which makes nine rows.
    for (int j = 2; j <= 10; ++j)
        if (!exec(db, QStringLiteral("INSERT INTO keykindtable (keyid, keykind) VALUES (?, ?)"),
                  {j, QString::number(j)}, error))
            return false;

    // An empty hash counts as failure, so the built-in operator is never stored without one; the
    // caller then rolls back the whole creation.
    const QString hash = hashPassword(systemPassword);
    if (hash.isEmpty()) {
        *error = QStringLiteral("The password of the built-in operator could not be hashed.");
        return false;
    }
    // The staffer column takes the same value as the ID.
    if (!exec(db, QStringLiteral("INSERT INTO operator (ID, pass, staffer, groupid) VALUES (?, ?, ?, ?)"),
              {SystemOperatorId, hash, SystemOperatorId, SupervisorGroupId}, error))
        return false;

    // Room states 0 to 5, which makes six rows, all titled "1".
    for (int j = 0; j <= 5; ++j)
        if (!exec(db, QStringLiteral("INSERT INTO roomstatetype (ID, state_title) VALUES (?, ?)"),
                  {j, QStringLiteral("1")}, error))
            return false;
    // Four room types titled 0 to 3, each for two guests at a price of 1000.
    for (int j = 0; j <= 3; ++j)
        if (!exec(db, QStringLiteral("INSERT INTO roomtype (title, guest_count, price) VALUES (?, ?, ?)"),
                  {QString::number(j), 2, 1000}, error))
            return false;
    for (int j = 0; j <= 3; ++j)
        if (!exec(db, QStringLiteral("INSERT INTO locktype (ID, Type_title) VALUES (?, ?)"), {j, QStringLiteral("1")},
                  error))
            return false;
    for (int j = 0; j <= 1; ++j)
        if (!exec(db, QStringLiteral("INSERT INTO DataSaveMode (ID, Mode_title) VALUES (?, ?)"),
                  {j, QStringLiteral("1")}, error))
            return false;
    return true;
}

QString systemInitialPassword()
{
    const IniFile ini(ProgramPaths::iniFile(), true);
    const QString p = ini.readString(IniSection::ClientConfig, SystemInitialPasswordKey, SystemInitialPasswordDefault);
    // An empty value in the file is replaced by the default rather than used as the password.
    return p.isEmpty() ? SystemInitialPasswordDefault : p;
}

void showConnectionDialog()
{
    if (g_connectionDialog)
        g_connectionDialog();
}

void createError(const QString &reason)
{
    Prompt::instance().error(InfoCaption, QStringLiteral("Create lock database error!\n") + reason);
}

// Creates the schema unless the connected database already has it.
bool ensureSchema(QSqlDatabase &db, const Dialect &d)
{
    QString error;
    const QStringList tables = DbConnection::tableNames(db, &error);
    // A failed table listing stops the check here, before any creation is tried.
    if (!error.isEmpty()) {
        Prompt::instance().error(InfoCaption, QStringLiteral("Conn error\n") + error);
        return false;
    }
    // The server keeps a quoted "Operator" apart from operator; SQLite never
    // tells them apart, so there any spelling is the operator table.
    const Qt::CaseSensitivity cs = d.engine() == Dialect::PostgreSQL ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (tables.contains(QStringLiteral("operator"), cs))
        return true;
    DatabaseCreated = true;
    // The initial password is read only when the schema really has to be created.
    if (!CreateLockDatabase(db, d, systemInitialPassword(), &error)) {
        createError(error);
        return false;
    }
    return true;
}

bool checkSqlite(const TClientConfig &cfg)
{
    const QFileInfo fi(cfg.DbPath);
    // A directory at the database path is refused before SQLite tries to open it.
    if (fi.exists() && !fi.isFile()) {
        Prompt::instance().error(
            InfoCaption,
            QStringLiteral("The database path %1 is not a file.").arg(QDir::toNativeSeparators(cfg.DbPath)));
        return false;
    }
    // The folder is created first because SQLite creates a missing database file but not missing
    // folders.
    const QString folder = fi.absolutePath();
    if (!QDir().mkpath(folder)) {
        Prompt::instance().error(
            InfoCaption,
            QStringLiteral("The database folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    DbConnection::ScopedConnection conn(QStringLiteral("check"));
    QString error;
    if (!DbConnection::openSqlite(conn.name(), cfg.DbPath, &error)) {
        Prompt::instance().error(
            InfoCaption,
            QStringLiteral("The database %1 cannot be opened: %2").arg(QDir::toNativeSeparators(cfg.DbPath), error));
        return false;
    }
    QSqlDatabase db = conn.db();
    // A file left without tables by a failed creation is created again; a
    // database of ours has the operator table.
    return ensureSchema(db, Dialect::sqlite());
}

bool checkPostgres(const TClientConfig &cfg)
{
    QString error;
    {
        // The maintenance database is used because the program's own database may not exist yet;
        // this connection's scope ends with the block, before the program's database is opened.
        DbConnection::ScopedConnection master(QStringLiteral("check-master"));
        bool ok = DbConnection::openPostgres(master.name(), cfg, DbConnection::MaintenanceDatabase, &error);
        if (ok) {
            QSqlDatabase db = master.db();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
            q.addBindValue(DbConnection::DatabaseName);
            ok = q.exec();
            if (ok && !q.next()) {
                QSqlQuery create(db);
                // The name comes from DbConnection, not from the settings, and the statement is
                // run directly rather than prepared.
                ok = create.exec(QStringLiteral("CREATE DATABASE ") + DbConnection::DatabaseName);
                if (!ok)
                    error = sqlError(create.lastError());
            } else if (!ok) {
                error = sqlError(q.lastError());
            }
        }
        if (!ok) {
            Prompt::instance().error(InfoCaption, QStringLiteral("Database connect failure!\n") + error);
            // The connection dialog is offered only for this first failure, which covers a wrong
            // server, user or password.
            showConnectionDialog();
            return false;
        }
    }
    DbConnection::ScopedConnection conn(QStringLiteral("check"));
    if (!DbConnection::openPostgres(conn.name(), cfg, DbConnection::DatabaseName, &error)) {
        Prompt::instance().error(InfoCaption, QStringLiteral("Conn error\n") + error);
        return false;
    }
    QSqlDatabase db = conn.db();
    return ensureSchema(db, Dialect::postgresql());
}

}  // namespace

void SetConnectionDialogHandler(std::function<void()> handler)
{
    g_connectionDialog = std::move(handler);
}

bool HasOperatorTable(const QSqlDatabase &db, QString *error)
{
    // Unlike ensureSchema, any letter case counts here on both engines.
    return DbConnection::tableNames(db, error).contains(QStringLiteral("operator"), Qt::CaseInsensitive);
}

bool CreateLockDatabase(QSqlDatabase &db, const Dialect &d, const QString &systemPassword, QString *error)
{
    // Schema and default rows share one transaction; both SQLite and PostgreSQL roll back table
    // creation too, so a failure leaves no half-made schema.
    if (!db.transaction()) {
        *error = sqlError(db.lastError());
        return false;
    }
    bool ok = true;
    // An empty value list makes exec run each statement directly instead of preparing it.
    for (const QString &sql : Schema::createStatements(d)) {
        if (!exec(db, sql, {}, error)) {
            ok = false;
            break;
        }
    }
    if (ok)
        ok = insertDefaultRows(db, d, systemPassword, error);
    if (ok && !db.commit()) {
        *error = sqlError(db.lastError());
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}

bool CheckDatabase()
{
    DatabaseCreated = false;
    Language();
    const TClientConfig cfg = ReadClientConfig();
    switch (cfg.ConnType) {
    case Dialect::SQLite:
        return checkSqlite(cfg);
    case Dialect::PostgreSQL:
        return checkPostgres(cfg);
    default:
        // An unknown connection type fails without any message.
        return false;
    }
}
