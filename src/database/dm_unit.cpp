#include "database/dm_unit.h"

#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "database/DbConnection.h"
#include "database/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QThreadStorage>

namespace {

// Removes a background thread's own connection when the thread ends.
struct ThreadConnectionGuard
{
    QString name;
    ~ThreadConnectionGuard() { DbConnection::remove(name); }
};

QThreadStorage<ThreadConnectionGuard *> g_threadConnections;

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A database made by an earlier version lacks the newer look-up indexes.
// Creating one is a one-off; a failure (no tables yet, no right to create)
// leaves the database as it was and only costs speed.
void addMissingLookupIndexes(QSqlDatabase db, const Dialect &d)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from makecardrecord where 1 = 0")))
        return;
    // Only the missing ones: even "if not exists" locks the table on
    // PostgreSQL and would wait for another desk's transaction.
    QSqlQuery names(db);
    if (!names.exec(d.engine() == Dialect::SQLite
                        ? QStringLiteral("select name from sqlite_master where type = 'index'")
                        : QStringLiteral("select indexname from pg_indexes where schemaname = current_schema()")))
        return;
    QSet<QString> existing;
    while (names.next())
        existing.insert(names.value(0).toString().toLower());
    for (const QString &sql : Schema::lookupIndexStatements(d, true)) {
        if (existing.contains(sql.section(QLatin1Char(' '), 5, 5).toLower()))
            continue;
        QSqlQuery q(db);
        if (!q.exec(sql))
            DebugLog().SaveError(QStringLiteral("Index not created (%1): %2").arg(sql, q.lastError().text()));
    }
}

// A database made by an earlier version lacks the newer permission columns
// of table groups: each is added with the values of its stand-in, so that
// every group keeps what it could do. A failure leaves the table as it was;
// the stand-in's values are then read in the column's place.
void addMissingPermissionColumns(QSqlDatabase db, const Dialect &d)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select * from groups where 1 = 0")))
        return;
    const QSqlRecord existing = probe.record();
    for (const Permissions::TAddedColumn &c : Permissions::AddedColumns()) {
        if (existing.indexOf(QLatin1String(c.Column)) >= 0 || existing.indexOf(QLatin1String(c.StandIn)) < 0)
            continue;
        const QString column = Schema::columnSql(d, QLatin1String(c.Column), QStringLiteral("bit not null default 0"));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("ALTER TABLE groups ADD COLUMN ") + column) ||
            !q.exec(QStringLiteral("UPDATE groups SET %1 = %2").arg(QLatin1String(c.Column), QLatin1String(c.StandIn))))
            DebugLog().SaveError(QStringLiteral("Permission column %1 not added: %2")
                                     .arg(QLatin1String(c.Column), q.lastError().text()));
    }
}

}  // namespace

Tdm &dm()
{
    // Never destroyed: at process exit QtSql's own registry of connections
    // may already be gone, and the engines close their files themselves.
    static Tdm *instance = new Tdm;
    return *instance;
}

bool ExecBound(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

Tdm::Tdm() = default;

Tdm::~Tdm() = default;

bool Tdm::ConnectDatabase()
{
    TClientConfig cfg = ReadClientConfig();
    cfg.ConnType = LockSystemInfo.ConnType;
    if (cfg.ConnType == Dialect::SQLite && !QFileInfo::exists(cfg.DbPath)) {
        Prompt::instance().message(QStringLiteral("提示"), QStringLiteral("文件不存在！"), Prompt::Information,
                                   Prompt::Ok, Prompt::Ok);
        QMutexLocker lock(&m_mutex);
        m_lastError = QStringLiteral("文件不存在！");
        return false;
    }
    return ConnectDatabase(cfg);
}

bool Tdm::ConnectDatabase(const TClientConfig &cfg)
{
    if (!Dialect::forConnType(cfg.ConnType)) {
        QMutexLocker lock(&m_mutex);
        m_lastError = QStringLiteral("ConnType %1 names no database.").arg(cfg.ConnType);
        return false;
    }
    if (cfg.ConnType == Dialect::SQLite && !QFileInfo::exists(cfg.DbPath)) {
        // The embedded database is made by CheckDatabase, never by a connect.
        QMutexLocker lock(&m_mutex);
        m_lastError = QStringLiteral("文件不存在！");
        return false;
    }
    QString error;
    const bool ok = DbConnection::openConfigured(ConnName, cfg, &error);
    if (ok) {
        addMissingLookupIndexes(QSqlDatabase::database(ConnName, false), *Dialect::forConnType(cfg.ConnType));
        addMissingPermissionColumns(QSqlDatabase::database(ConnName, false), *Dialect::forConnType(cfg.ConnType));
    }
    QMutexLocker lock(&m_mutex);
    m_cfg = cfg;
    m_haveConfig = ok;
    m_lastError = error;
    return ok;
}

void Tdm::CloseDatabase()
{
    if (Connected() && dialect().engine() == Dialect::SQLite) {
        // Gathers the planner's statistics where this session's queries
        // would profit from them (cheap; nothing when they are current).
        QSqlQuery q(QSqlDatabase::database(ConnName, false));
        q.exec(QStringLiteral("PRAGMA optimize"));
    }
    DbConnection::remove(ConnName);
    QMutexLocker lock(&m_mutex);
    m_haveConfig = false;
}

bool Tdm::Connected() const
{
    return QSqlDatabase::contains(ConnName) && QSqlDatabase::database(ConnName, false).isOpen();
}

QString Tdm::LastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

TClientConfig Tdm::Config() const
{
    QMutexLocker lock(&m_mutex);
    return m_cfg;
}

const Dialect &Tdm::dialect() const
{
    QMutexLocker lock(&m_mutex);
    const Dialect *d = Dialect::forConnType(m_cfg.ConnType);
    return d ? *d : Dialect::sqlite();
}

QSqlDatabase Tdm::conn() const
{
    if (onMainThread())
        return QSqlDatabase::database(ConnName, false);
    return threadConnection();
}

QSqlDatabase Tdm::threadConnection()
{
    if (onMainThread())
        return QSqlDatabase::database(ConnName, false);
    if (!g_threadConnections.hasLocalData()) {
        auto *guard = new ThreadConnectionGuard;
        guard->name = DbConnection::uniqueName(QStringLiteral("conn-thread"));
        g_threadConnections.setLocalData(guard);
    }
    const QString name = g_threadConnections.localData()->name;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen())
        return db;
    const Tdm &module = dm();
    QString error;
    TClientConfig cfg;
    {
        QMutexLocker lock(&module.m_mutex);
        if (!module.m_haveConfig)
            return QSqlDatabase::database(name, false);
        cfg = module.m_cfg;
    }
    DbConnection::openConfigured(name, cfg, &error);
    return QSqlDatabase::database(name, false);
}

int Tdm::GetDataTypeItems(TLockItem kind, QStringList &Items, const QString &SelectName)
{
    QString sql;
    switch (kind) {
    case liUserList:
        sql = QStringLiteral("select ID from Operator");
        break;
    case liRoomType:
        sql = QStringLiteral("select Title from RoomType");
        break;
    case liType:
    case liCardType:
        sql = QStringLiteral("select C_Title from CardType");
        break;
    case liBuidingType:
        sql = QStringLiteral("select building_name from building order by building_id");
        break;
    case liFloorType:
        sql = QStringLiteral("select DISTINCT Floor from RoomInfo");
        break;
    case liDistrictType:
        sql = QStringLiteral("select DISTINCT District from RoomInfo");
        break;
    case liStaffer:
        sql = QStringLiteral("select DISTINCT staffername from staffer");
        break;
    default:
        return -1;
    }
    QSqlQuery q(conn());
    Items.clear();
    if (!q.exec(sql))
        return -1;
    int result = -1;
    int recNo = 0;
    while (q.next()) {
        ++recNo;
        const QVariant v = q.value(0);
        QString text = v.isNull() ? QString() : v.toString();
        if (kind == liFloorType && !v.isNull() && v.toInt() == GroundFloorNumber)
            text = QStringLiteral("G");
        Items << text;
        // The ground floor matches by its number or by the "G" shown for it.
        if (text == SelectName || (!v.isNull() && v.toString() == SelectName))
            result = recNo;
    }
    return result;
}

QString Tdm::GetCardTypeTitle(int cardType)
{
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("select C_Title from cardtype\r\nwhere\r\nid=?"));
    q.addBindValue(cardType);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

QString Tdm::SqlDatePart(int kind) const
{
    int connType;
    {
        QMutexLocker lock(&m_mutex);
        connType = m_haveConfig ? m_cfg.ConnType : LockSystemInfo.ConnType;
    }
    if (!Dialect::forConnType(connType))
        return {};
    switch (kind) {
    case 0:
        return QStringLiteral("d");
    case 1:
        return QStringLiteral("n");
    case 2:
        return QStringLiteral("h");
    case 3:
        return QStringLiteral("'");
    default:
        return {};
    }
}
