#pragma once

#include "core/Dialect.h"
#include "core/Info_Unit.h"

#include <QSqlDatabase>
#include <QString>

// Opening connections to the hotel database, the same way for every user of
// it: the data module, the creation at start-up, the connection dialog's
// test, backup and restore, and the background threads.
namespace DbConnection {

// The server database's name.
inline const QString DatabaseName = QStringLiteral("quorralock");
// The server's maintenance database, used to create DatabaseName.
inline const QString MaintenanceDatabase = QStringLiteral("postgres");
// How long a SQLite connection waits for another connection's write lock.
inline constexpr int BusyTimeoutMs = 10000;
// How long a connection to the server may take before it counts as down.
inline constexpr int ConnectTimeoutSeconds = 5;
// PostgreSQL's own default port, when ServerName names none.
inline constexpr int DefaultPgPort = 5432;

// ServerName is "host" or "host:port" ("[v6addr]:port" for IPv6).
struct ServerAddress
{
    QString host;
    int port = DefaultPgPort;
    bool valid = false;
};
ServerAddress parseServerName(const QString &serverName);

// Adds (or replaces) the connection `name` for the embedded file at path,
// opens it and applies the settings every connection needs (foreign keys on,
// WAL, synchronous writes, busy timeout). The folder must exist; the file is
// created when missing, readable by its owner only (the engine gives its -wal
// and -shm files the same mode); a read-write open also takes group and other
// access away from a file an older version left open to them. On failure the
// connection stays added but closed and *error tells why.
bool openSqlite(const QString &name, const QString &path, QString *error, bool readOnly = false);

// Adds (or replaces) and opens the connection `name` to `database` on the
// server named by the settings.
bool openPostgres(const QString &name, const TClientConfig &cfg, const QString &database, QString *error);

// The database of the settings: the file for ConnType 0, DatabaseName for 1.
bool openConfigured(const QString &name, const TClientConfig &cfg, QString *error);

// Which opening of the connection `name` is open now: a number that changes
// with every opening by the functions above, 0 when none is open. What was
// learnt about a database (its tables, say) holds while it stays the same.
quint64 openingOf(const QString &name);

// Closes and removes a connection; any QSqlDatabase handle to it must be gone.
void remove(const QString &name);

// A connection name no other user has, for private connections.
QString uniqueName(const QString &prefix);

// Removes a private connection when it goes out of scope.
class ScopedConnection
{
public:
    explicit ScopedConnection(const QString &prefix)
        : m_name(uniqueName(prefix))
    {}
    ~ScopedConnection() { remove(m_name); }
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;

    const QString &name() const { return m_name; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Creates path as a new, empty file that only its owner may read and write
// (guest data, backups, dumps). False with the reason when it already exists
// or cannot be made.
bool createPrivateFile(const QString &path, QString *error);

// The names of the base tables of the connected database, as the engine spells them.
QStringList tableNames(const QSqlDatabase &db, QString *error = nullptr);

}  // namespace DbConnection
