/*
 * Database functions behind logon and operator administration. They check a password against the
 * stored hash, write language titles into the look-up tables and change an operator's own
 * password. They also read and write operators, permission groups, group room limits and
 * departments. Each function takes the connection and, optionally, a QString pointer that receives
 * the driver's error text; a false result with empty text marks a refusal by rule rather than a
 * failure. Multi-row writes run in a Transaction that rolls back unless committed, and dialectOf
 * picks the SQL variants that differ between PostgreSQL and SQLite.
 */
#include "shell/Logon.h"

#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Any driver other than QPSQL is treated as SQLite.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::postgresql() : Dialect::sqlite();
}

// Callers may pass null for error, and the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Wraps exec so that a failure both returns false and stores the driver's message.
bool execOrFail(QSqlQuery &q, QString *error)
{
    if (q.exec())
        return true;
    setError(error, q.lastError().text());
    return false;
}

// Rolls back unless committed: several rows land together or not at all.
class Transaction
{
public:
    // m_open records whether the transaction actually began. When it did not, the destructor
    // issues no rollback, and callers must test isOpen.
    explicit Transaction(QSqlDatabase &db)
        : m_db(db)
        , m_open(db.transaction())
    {}
    // Rolls back whenever the scope is left, through an early return, before commit.
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool isOpen() const { return m_open; }
    // A failed commit leaves m_open set, so the destructor still rolls back.
    bool commit(QString *error)
    {
        if (!m_db.commit()) {
            setError(error, m_db.lastError().text());
            return false;
        }
        m_open = false;
        return true;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    QSqlDatabase &m_db;
    bool m_open;
};

// Reads by column name, so it works with select * whatever the column order. The pass column is
// never copied into the row.
TOperatorRow operatorFrom(const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    TOperatorRow row;
    row.ID = r.value(QStringLiteral("ID")).toString();
    row.Branch = r.value(QStringLiteral("branch"));
    // A typed null from the driver becomes an invalid QVariant, so the row carries a single form
    // of "no department".
    if (row.Branch.isNull())
        row.Branch = QVariant();
    row.Staffer = r.value(QStringLiteral("staffer")).toString();
    row.GroupID = r.value(QStringLiteral("groupid")).toInt();
    row.theTime = Dialect::toDateTime(r.value(QStringLiteral("thetime")));
    row.MustHaveCard = r.value(QStringLiteral("MustHaveCard")).toBool();
    row.Photo = r.value(QStringLiteral("photo")).toByteArray();
    return row;
}

// A missing department binds as a typed null integer, so the column gets SQL NULL rather than zero
// or an empty string.
QVariant branchValue(const QVariant &branch)
{
    return branch.isValid() && !branch.isNull() ? QVariant(branch.toInt()) : QVariant(QMetaType(QMetaType::Int));
}

// An empty photo binds as a null byte array, storing NULL instead of an empty blob.
QVariant photoValue(const QByteArray &photo)
{
    return photo.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(photo);
}

}  // namespace

std::optional<TLogonResult> CheckLogon(const QSqlDatabase &db, const QString &id, const QString &password,
                                       QString *error)
{
    // Cleared first so a caller can tell a failed query (text set) from an unknown ID or wrong
    // password (text empty). ChangePassword relies on this difference.
    setError(error, QString());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ID, pass, groupid, MustHaveCard from operator where ID=?"));
    q.addBindValue(id);
    if (!execOrFail(q, error) || !q.next())
        return std::nullopt;
    // The query selects by ID only, and the password is checked here against the stored hash. An
    // unknown ID and a mismatch give the same empty result.
    if (!verifyPassword(q.value(1).toString(), password))
        return std::nullopt;
    // The indexes follow the select list: 0 is ID, 2 is groupid and 3 is MustHaveCard.
    return TLogonResult{q.value(0).toString(), q.value(2).toInt(), q.value(3).toBool()};
}

// Overwrites the operator fields of the global LockSystemInfo with the checked logon.
void ApplyLogon(const TLogonResult &logon)
{
    LockSystemInfo.MakeUser = logon.ID;
    LockSystemInfo.GroupID = logon.GroupID;
    LockSystemInfo.MustHaveCardOut = logon.MustHaveCard;
}

QStringList OperatorIDs(const QSqlDatabase &db, QString *error)
{
    QStringList ids;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ID from operator"))) {
        setError(error, q.lastError().text());
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toString());
    // Sorted in Qt rather than in SQL. On a query error the list is returned empty.
    ids.sort();
    return ids;
}

TLookupTitles CurrentLookupTitles()
{
    TxLanguage &l = Language();
    TLookupTitles t;
    t.CardType = l.GetCardType();
    t.Keykind = l.GetKeykind();
    t.Locktype = l.GetLocktype();
    t.DataSaveMode = l.GetDataSaveMode();
    t.RoomState = l.GetRoomState();
    t.RoomType = l.GetRoomType();
    t.SortRoomType = l.GetSortRoomType();
    return t;
}

namespace {

// Entry i goes into row i; surplus entries all land in the last row, so the
// last entry wins there. Rows beyond the list keep their titles.
QString titleForRow(const QStringList &list, int row, int rowCount)
{
    // Example: five entries for three rows give rows 0 and 1 the entries 0 and 1, and row 2 entry
    // 4.
    if (row == rowCount - 1 && list.size() > rowCount)
        return list.last();
    return row < list.size() ? list.at(row) : QString();
}

bool refreshTable(QSqlDatabase &db, const QString &table, const QString &key,
                  const QVector<QPair<QString, const QStringList *>> &columns, QString *error)
{
    QVector<QVariant> keys;
    {
        QSqlQuery q(db);
        // Keys are read in ascending order, and the query lives in its own block so it is finished
        // before the updates start. Table and column names are formatted into the text because SQL
        // cannot bind identifiers.
        if (!q.exec(QStringLiteral("select %1 from %2 order by %1").arg(key, table))) {
            setError(error, q.lastError().text());
            return false;
        }
        while (q.next())
            keys.append(q.value(0));
    }
    // The table layout supplies each column's declared length for the cut below.
    const QSqlRecord layout = db.record(table);
    for (const auto &col : columns) {
        // A title longer than its column is cut to fit: a look-up title is a
        // label, and one long translation must not stop the logon.
        const int width = layout.field(col.first).length();
        QSqlQuery u(db);
        u.prepare(QStringLiteral("update %1 set %2=? where %3=?").arg(table, col.first, key));
        for (int i = 0; i < keys.size(); ++i) {
            if (i >= col.second->size())
                break;
            const QString title = titleForRow(*col.second, i, int(keys.size()));
            // A length of 0 or less means the driver reported none, and the title is written
            // whole. Example: width 10 and a 14-character title store the first 10 characters.
            u.bindValue(0, width > 0 ? title.left(width) : title);
            u.bindValue(1, keys.at(i));
            // The first failing update ends the whole refresh, and RefreshLookupTitles then rolls
            // everything back.
            if (!execOrFail(u, error))
                return false;
        }
    }
    return true;
}

}  // namespace

bool RefreshLookupTitles(QSqlDatabase db, const TLookupTitles &titles, bool databaseCreated, QString *error)
{
    // All tables are refreshed in one transaction, so a failure in any of them leaves every table
    // as it was.
    Transaction tx(db);
    if (!tx.isOpen()) {
        setError(error, db.lastError().text());
        return false;
    }
    // && stops at the first failing table; its error text stays in *error, and the transaction
    // rolls back when tx leaves scope. roomtype, with both its title and logogram columns, is
    // written only when databaseCreated is true.
    const bool ok = refreshTable(db, QStringLiteral("cardtype"), QStringLiteral("ID"),
                                 {{QStringLiteral("c_title"), &titles.CardType}}, error) &&
                    refreshTable(db, QStringLiteral("keykindtable"), QStringLiteral("keyid"),
                                 {{QStringLiteral("keykind"), &titles.Keykind}}, error) &&
                    refreshTable(db, QStringLiteral("locktype"), QStringLiteral("ID"),
                                 {{QStringLiteral("Type_title"), &titles.Locktype}}, error) &&
                    refreshTable(db, QStringLiteral("DataSaveMode"), QStringLiteral("ID"),
                                 {{QStringLiteral("Mode_title"), &titles.DataSaveMode}}, error) &&
                    refreshTable(db, QStringLiteral("roomstatetype"), QStringLiteral("ID"),
                                 {{QStringLiteral("state_title"), &titles.RoomState}}, error) &&
                    (!databaseCreated || refreshTable(db, QStringLiteral("roomtype"), QStringLiteral("ID"),
                                                      {{QStringLiteral("title"), &titles.RoomType},
                                                       {QStringLiteral("logogram"), &titles.SortRoomType}},
                                                      error));
    // Commit runs only when every refresh succeeded.
    return ok && tx.commit(error);
}

ChangePasswordResult ChangePassword(QSqlDatabase db, const QString &user, const QString &oldPassword,
                                    const QString &newPassword, const QString &repeatPassword, Prompt &prompt)
{
    const QString caption = QStringLiteral("Message");
    const QString oldText = oldPassword.trimmed();
    const QString newText = newPassword.trimmed();
    // The two new texts are compared before any database access, so a mismatch never touches the
    // table.
    if (newText != repeatPassword.trimmed()) {
        prompt.error(caption, Language().GetValue(LogonMsg::PasswordsDiffer));
        return ChangePasswordResult::Mismatch;
    }
    QString error;
    // The old password goes through the same check as a logon. An error text separates a database
    // failure from a wrong password.
    if (!CheckLogon(db, user.trimmed(), oldText, &error)) {
        if (!error.isEmpty()) {
            prompt.error(caption, error);
            return ChangePasswordResult::Failed;
        }
        prompt.error(caption, Language().GetValue(LogonMsg::WrongOldPassword));
        return ChangePasswordResult::WrongOldPassword;
    }
    // An empty hash is taken as out of memory, and nothing is written.
    const QString hash = hashPassword(newText);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update operator set pass=? where ID=?"));
    q.addBindValue(hash);
    q.addBindValue(user.trimmed());
    // numRowsAffected must be exactly 1. Zero rows means the ID no longer matched, which is
    // reported as a failure.
    if (hash.isEmpty() || !q.exec() || q.numRowsAffected() != 1) {
        prompt.error(caption, hash.isEmpty() ? QStringLiteral("Out of memory") : q.lastError().text());
        return ChangePasswordResult::Failed;
    }
    prompt.message(caption, Language().GetValue(LogonMsg::PasswordChanged), Prompt::Information, Prompt::Ok,
                   Prompt::Ok);
    return ChangePasswordResult::Changed;
}

// ---- operators -------------------------------------------------------------

QVector<TOperatorRow> ReadOperators(const QSqlDatabase &db, QString *error)
{
    QVector<TOperatorRow> rows;
    QSqlQuery q(db);
    // select * feeds operatorFrom, which reads by name; rows come ordered by ID.
    if (!q.exec(QStringLiteral("select * from operator order by ID"))) {
        setError(error, q.lastError().text());
        return rows;
    }
    while (q.next())
        rows.append(operatorFrom(q));
    return rows;
}

std::optional<TOperatorRow> ReadOperator(const QSqlDatabase &db, const QString &id, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select * from operator where ID=?"));
    q.addBindValue(id);
    // Both a query error and a missing ID give nullopt, but only the error case sets *error.
    if (!execOrFail(q, error) || !q.next())
        return std::nullopt;
    return operatorFrom(q);
}

bool InsertOperator(QSqlDatabase db, const TOperatorRow &row, const QString &password, QString *error)
{
    // Hashed before preparing, so an empty hash aborts with no row written.
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) {
        setError(error, QStringLiteral("Out of memory"));
        return false;
    }
    QSqlQuery q(db);
    // The date placeholder comes from the dialect and is spliced into the SQL, while its value is
    // still bound below. The bind order must follow the column list: ID, pass, branch, staffer,
    // groupid, thetime, MustHaveCard, photo.
    q.prepare(QStringLiteral("insert into operator(ID, pass, branch, staffer, groupid, thetime, MustHaveCard, photo) "
                             "values(?, ?, ?, ?, ?, %1, ?, ?)")
                  .arg(dialectOf(db).dateParam()));
    q.addBindValue(row.ID.trimmed());
    q.addBindValue(hash);
    q.addBindValue(branchValue(row.Branch));
    q.addBindValue(row.Staffer);
    q.addBindValue(row.GroupID);
    // A row without a valid time gets the current clock time.
    q.addBindValue(Dialect::dateValue(row.theTime.isValid() ? row.theTime : Clock::now()));
    // Booleans are converted to the form the dialect stores.
    q.addBindValue(dialectOf(db).boolValue(row.MustHaveCard));
    q.addBindValue(photoValue(row.Photo));
    return execOrFail(q, error);
}

bool UpdateOperator(QSqlDatabase db, const QString &originalId, const TOperatorRow &row,
                    const std::optional<QString> &newPassword, QString *error)
{
    TOperatorRow r = row;
    // For the system operator, the stored ID, group and must-have-card flag replace the given
    // ones. It therefore cannot be renamed, regrouped or freed from the card rule, and if its row
    // cannot be read nothing is saved.
    if (originalId == Permissions::SystemOperatorID) {
        const auto stored = ReadOperator(db, originalId, error);
        if (!stored)
            return false;
        r.ID = stored->ID;
        r.GroupID = stored->GroupID;
        r.MustHaveCard = stored->MustHaveCard;
    }
    QString hash;
    if (newPassword) {
        hash = hashPassword(*newPassword);
        if (hash.isEmpty()) {
            setError(error, QStringLiteral("Out of memory"));
            return false;
        }
    }
    QSqlQuery q(db);
    // pass=? is added only with a new password. Its bind then comes after photo and before the
    // WHERE value, matching the text. thetime is never changed by an edit.
    q.prepare(QStringLiteral("update operator set ID=?, branch=?, staffer=?, groupid=?, MustHaveCard=?, photo=?%1 "
                             "where ID=?")
                  .arg(newPassword ? QStringLiteral(", pass=?") : QString()));
    q.addBindValue(r.ID.trimmed());
    q.addBindValue(branchValue(r.Branch));
    q.addBindValue(r.Staffer);
    q.addBindValue(r.GroupID);
    q.addBindValue(dialectOf(db).boolValue(r.MustHaveCard));
    q.addBindValue(photoValue(r.Photo));
    if (newPassword)
        q.addBindValue(hash);
    // The row is found by its old ID, so the ID itself can change.
    q.addBindValue(originalId);
    return execOrFail(q, error);
}

bool DeleteOperator(QSqlDatabase db, const QString &id, QString *error)
{
    // Refused with an empty error text, which tells the caller this was a rule and not a database
    // fault.
    if (id == Permissions::SystemOperatorID) {
        setError(error, QString());
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from operator where ID=?"));
    q.addBindValue(id);
    return execOrFail(q, error);
}

// ---- permission groups -----------------------------------------------------

QVector<TGroupInfo> ReadGroups(const QSqlDatabase &db, QString *error)
{
    QVector<TGroupInfo> groups;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select * from groups order by ID"))) {
        setError(error, q.lastError().text());
        return groups;
    }
    while (q.next()) {
        const QSqlRecord r = q.record();
        TGroupInfo g;
        g.ID = r.value(QStringLiteral("ID")).toInt();
        g.groupname = r.value(QStringLiteral("groupname")).toString();
        g.explain = r.value(QStringLiteral("explain")).toString();
        // Every permission column is stored under its lower-cased name, whatever case the table
        // uses.
        for (const auto &c : Permissions::PermissionColumns)
            g.Columns.insert(QString::fromLatin1(c.Column).toLower(), Permissions::ColumnValue(r, c));
        groups.append(g);
    }
    return groups;
}

int InsertGroup(QSqlDatabase db, const QString &name, const QString &explain, QString *error)
{
    if (name.trimmed().isEmpty()) {
        setError(error, QString());
        return -1;
    }
    QSqlQuery q(db);
    // PostgreSQL returns the new ID through RETURNING and a result row, while SQLite reports it
    // through lastInsertId.
    const bool pg = dialectOf(db).engine() == Dialect::PostgreSQL;
    q.prepare(QStringLiteral("insert into groups(groupname, explain) values(?, ?)%1")
                  .arg(pg ? QStringLiteral(" returning ID") : QString()));
    q.addBindValue(name.trimmed());
    q.addBindValue(explain);
    if (!execOrFail(q, error))
        return -1;
    if (pg)
        return q.next() ? q.value(0).toInt() : -1;
    return q.lastInsertId().toInt();
}

bool UpdateGroup(QSqlDatabase db, int id, const QString &name, const QString &explain, QString *error)
{
    // The supervisor group and an empty trimmed name are refused with an empty error text.
    if (id == Permissions::SupervisorGroupID || name.trimmed().isEmpty()) {
        setError(error, QString());
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update groups set groupname=?, explain=? where ID=?"));
    q.addBindValue(name.trimmed());
    q.addBindValue(explain);
    q.addBindValue(id);
    return execOrFail(q, error);
}

bool SaveGroupPermissions(QSqlDatabase db, int id, const QVector<bool> &states, bool networkLocks, QString *error)
{
    // states must hold exactly PermissionCount entries, even when one of them is skipped below.
    if (id == Permissions::SupervisorGroupID || states.size() != Permissions::PermissionCount) {
        setError(error, QString());
        return false;
    }
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < Permissions::PermissionCount; ++i) {
        // Without networked locks, that column is left out of the SET list and keeps its stored
        // value. Example: with N permissions the statement then sets N - 1 columns and binds N - 1
        // values plus the ID.
        if (i == Permissions::NetworkLockParameterPosition && !networkLocks)
            continue;
        sets.append(QString::fromLatin1(Permissions::PermissionColumns[size_t(i)].Column) + QStringLiteral("=?"));
        values.append(dialectOf(db).boolValue(states.at(i)));
    }
    QSqlQuery q(db);
    // Values are bound in the same order as the SET parts, then the ID.
    q.prepare(QStringLiteral("update groups set %1 where ID=?").arg(sets.join(QStringLiteral(", "))));
    for (const QVariant &v : values)
        q.addBindValue(v);
    q.addBindValue(id);
    return execOrFail(q, error);
}

bool DeleteGroup(QSqlDatabase db, int id, QString *error)
{
    // The supervisor group is refused with an empty error text.
    if (id == Permissions::SupervisorGroupID) {
        setError(error, QString());
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from groups where ID=?"));
    q.addBindValue(id);
    return execOrFail(q, error);
}

QVector<int> ReadAllRooms(const QSqlDatabase &db, QString *error)
{
    QVector<int> rooms;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select room from roominfo order by room"))) {
        setError(error, q.lastError().text());
        return rooms;
    }
    while (q.next())
        rooms.append(q.value(0).toInt());
    return rooms;
}

QSet<int> ReadGroupRooms(const QSqlDatabase &db, int groupId, QString *error)
{
    QSet<int> ticked;
    // The supervisor group counts as holding every room in roominfo, and any error comes from
    // ReadAllRooms.
    if (groupId == Permissions::SupervisorGroupID) {
        const QVector<int> all = ReadAllRooms(db, error);
        return QSet<int>(all.begin(), all.end());
    }
    QSqlQuery q(db);
    // Only rooms with exactly one limit row for this group count, so a room listed twice for it is
    // not ticked.
    q.prepare(QStringLiteral("select room from OperatorRoomLimit where GroupID=? group by room having count(*)=1"));
    q.addBindValue(groupId);
    if (!execOrFail(q, error))
        return ticked;
    while (q.next())
        ticked.insert(q.value(0).toInt());
    return ticked;
}

bool ReplaceGroupRooms(QSqlDatabase db, int groupId, const QVector<int> &rooms, QString *error)
{
    if (groupId == Permissions::SupervisorGroupID) {
        setError(error, QString());
        return false;
    }
    // The delete and the inserts share one transaction. Any failed insert returns early, and the
    // destructor restores the old rows.
    Transaction tx(db);
    if (!tx.isOpen()) {
        setError(error, db.lastError().text());
        return false;
    }
    QSqlQuery del(db);
    del.prepare(QStringLiteral("delete from OperatorRoomLimit where GroupID=?"));
    del.addBindValue(groupId);
    if (!execOrFail(del, error))
        return false;
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("insert into OperatorRoomLimit(room, GroupID) values(?, ?)"));
    // Each room gets its own insert through the single prepared statement.
    for (int room : rooms) {
        ins.bindValue(0, room);
        ins.bindValue(1, groupId);
        if (!execOrFail(ins, error))
            return false;
    }
    return tx.commit(error);
}

QVector<QPair<int, QString>> ReadDepartments(const QSqlDatabase &db, QString *error)
{
    QVector<QPair<int, QString>> depts;
    QSqlQuery q(db);
    // On a query error the list is returned empty and *error holds the text.
    if (!q.exec(QStringLiteral("select ID, description from dept order by ID"))) {
        setError(error, q.lastError().text());
        return depts;
    }
    while (q.next())
        depts.append({q.value(0).toInt(), q.value(1).toString()});
    return depts;
}
