#include "database/DbConnection.h"
#include "core/ProgramPaths.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DbConnection {

ServerAddress parseServerName(const QString &serverName)
{
    ServerAddress a;
    QString s = serverName.trimmed();
    if (s.isEmpty() || s == QLatin1String("(local)"))
        s = QStringLiteral("127.0.0.1");
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const int close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return a;
        a.host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return a;
            portText = rest.mid(1);
        }
    } else if (s.count(QLatin1Char(':')) == 1) {
        const int colon = s.indexOf(QLatin1Char(':'));
        a.host = s.left(colon);
        portText = s.mid(colon + 1);
    } else {
        // A bare IPv6 address has several colons and no port.
        a.host = s;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return a;
        a.port = port;
    }
    a.valid = !a.host.isEmpty();
    return a;
}

static QString errorText(const QSqlError &e)
{
    QString t = e.driverText();
    const QString db = e.databaseText().trimmed();
    if (!db.isEmpty() && db != t)
        t = t.isEmpty() ? db : t + QStringLiteral(": ") + db;
    return t.isEmpty() ? e.text() : t;
}

bool createPrivateFile(const QString &path, QString *error)
{
    // 0600, or 0660 in a folder that a group of operators shares.
    const mode_t mode = ProgramPaths::privateFileMode(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1 cannot be created: %2")
                         .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The umask may have taken bits away, never added any; the mode is what counts.
    ::fchmod(fd, mode);
    ::close(fd);
    return true;
}

namespace {

// Files an older version created with the default mode lose group and other
// access (group access stays in a folder a group of operators shares). Only
// metadata is touched: opening and closing one of these files here would drop
// the engine's locks on it.
void restrictToOwner(const QString &path)
{
    const mode_t allowed = ProgramPaths::privateFileMode(QFileInfo(path).absolutePath());
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QByteArray native = QFile::encodeName(file);
        struct stat st = {};
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (st.st_mode & 0777 & ~allowed)
            ::chmod(native.constData(), st.st_mode & (07000 | allowed));
    }
}

// Which opening of each connection name is current: a number no earlier
// opening of any connection had.
QMutex g_openedMutex;
QHash<QString, quint64> g_opened;
quint64 g_openings = 0;

void markOpened(const QString &name)
{
    QMutexLocker lock(&g_openedMutex);
    g_opened.insert(name, ++g_openings);
}

}  // namespace

quint64 openingOf(const QString &name)
{
    QMutexLocker lock(&g_openedMutex);
    return g_opened.value(name, 0);
}

bool openSqlite(const QString &name, const QString &path, QString *error, bool readOnly)
{
    remove(name);
    if (!readOnly) {
        // An empty file is an empty database; making it here decides its mode
        // before a single row is in it.
        if (!QFileInfo::exists(path) && !createPrivateFile(path, error))
            return false;
        restrictToOwner(path);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        if (error)
            *error = errorText(db.lastError());
        return false;
    }
    // SQLite opens any file lazily; the first statement is what finds out
    // that the file is not a database at all.
    QStringList pragmas = {QStringLiteral("PRAGMA foreign_keys=ON")};
    if (!readOnly)
        pragmas << QStringLiteral("PRAGMA journal_mode=WAL") << QStringLiteral("PRAGMA synchronous=FULL");
    for (const QString &p : pragmas) {
        QSqlQuery q(db);
        if (!q.exec(p)) {
            if (error)
                *error = errorText(q.lastError());
            db.close();
            return false;
        }
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        if (error)
            *error = errorText(q.lastError());
        db.close();
        return false;
    }
    markOpened(name);
    return true;
}

bool openPostgres(const QString &name, const TClientConfig &cfg, const QString &database, QString *error)
{
    remove(name);
    const ServerAddress addr = parseServerName(cfg.ServerName);
    if (!addr.valid) {
        if (error)
            *error = QStringLiteral("The server name \"%1\" is not a host or host:port.").arg(cfg.ServerName);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(addr.host);
    db.setPort(addr.port);
    db.setUserName(cfg.UserName);
    db.setPassword(cfg.Pass);
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds));
    if (!db.open()) {
        if (error)
            *error = errorText(db.lastError());
        return false;
    }
    markOpened(name);
    return true;
}

bool openConfigured(const QString &name, const TClientConfig &cfg, QString *error)
{
    switch (cfg.ConnType) {
    case Dialect::SQLite:
        return openSqlite(name, cfg.DbPath, error);
    case Dialect::PostgreSQL:
        return openPostgres(name, cfg, DatabaseName, error);
    default:
        if (error)
            *error = QStringLiteral("ConnType %1 names no database.").arg(cfg.ConnType);
        return false;
    }
}

void remove(const QString &name)
{
    {
        QMutexLocker lock(&g_openedMutex);
        g_opened.remove(name);
    }
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString uniqueName(const QString &prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1-%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1) + 1);
}

QStringList tableNames(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const QString sql = sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                "AND name NOT LIKE 'sqlite_%'")
                               : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'");
    QStringList names;
    if (!q.exec(sql)) {
        if (error)
            *error = errorText(q.lastError());
        return names;
    }
    while (q.next())
        names << q.value(0).toString();
    return names;
}

}  // namespace DbConnection
