#pragma once

#include "core/Permissions.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>
#include <optional>

class Prompt;

// Operator logon, the look-up titles refreshed with it, one's own password,
// and the maintenance of operators and permission groups. Every statement
// binds its values; passwords exist only as salted hashes in table operator.

struct TLogonResult
{
    QString ID;
    int GroupID = 0;
    bool MustHaveCard = false;
};

// Message positions of the language message list used here.
namespace LogonMsg {
inline constexpr int Caption = 0;
inline constexpr int AddCaption = 1;   // "add" while browsing
inline constexpr int PostCaption = 2;  // "save" while adding or editing
inline constexpr int WrongLogon = 5;
inline constexpr int EditCaption = 9;
inline constexpr int ConfirmDelete = 11;
inline constexpr int GroupNameEmpty = 48;
inline constexpr int EditButton = 49;
inline constexpr int SaveButton = 50;
inline constexpr int PasswordsDiffer = 51;
inline constexpr int PasswordChanged = 52;
inline constexpr int WrongOldPassword = 53;
inline constexpr int CurrentUser = 54;
inline constexpr int NoRoomPermission = 114;
}  // namespace LogonMsg

// The operator's row when the ID exists and the password matches its hash;
// nothing otherwise (a database error also says so in *error).
std::optional<TLogonResult> CheckLogon(const QSqlDatabase &db, const QString &id, const QString &password,
                                       QString *error = nullptr);
// Stores the logged-on operator in LockSystemInfo.
void ApplyLogon(const TLogonResult &logon);

// Every operator ID, sorted (the logon dialog's list).
QStringList OperatorIDs(const QSqlDatabase &db, QString *error = nullptr);

// The language lists written over the look-up titles at every logon.
struct TLookupTitles
{
    QStringList CardType, Keykind, Locktype, DataSaveMode, RoomState, RoomType, SortRoomType;
};
// The lists of the current language file.
TLookupTitles CurrentLookupTitles();
// Writes entry i of each list into row i of its table (ordered by ID); when a
// list is longer than its table the last row gets the last entry. Room type
// titles only when this run created the database. One transaction.
bool RefreshLookupTitles(QSqlDatabase db, const TLookupTitles &titles, bool databaseCreated, QString *error = nullptr);

enum class ChangePasswordResult { Changed, Mismatch, WrongOldPassword, Failed };
// Changes the password of `user` (texts are trimmed). Messages 51, 53, 52
// (caption "Message") or the database error are shown through the prompt.
ChangePasswordResult ChangePassword(QSqlDatabase db, const QString &user, const QString &oldPassword,
                                    const QString &newPassword, const QString &repeatPassword, Prompt &prompt);

// ---- operators -------------------------------------------------------------

struct TOperatorRow
{
    QString ID;
    QVariant Branch;  // department ID or null
    QString Staffer;
    int GroupID = 0;
    QDateTime theTime;
    bool MustHaveCard = true;
    QByteArray Photo;  // JPEG, or empty
};

QVector<TOperatorRow> ReadOperators(const QSqlDatabase &db, QString *error = nullptr);
std::optional<TOperatorRow> ReadOperator(const QSqlDatabase &db, const QString &id, QString *error = nullptr);
// A new operator; the password is stored as a new hash.
bool InsertOperator(QSqlDatabase db, const TOperatorRow &row, const QString &password, QString *error = nullptr);
// Saves an edited operator. A null password keeps the stored hash. The
// operator SYSTEM keeps its ID, group and must-hold-card flag whatever is given.
bool UpdateOperator(QSqlDatabase db, const QString &originalId, const TOperatorRow &row,
                    const std::optional<QString> &newPassword, QString *error = nullptr);
// The operator SYSTEM is never deleted.
bool DeleteOperator(QSqlDatabase db, const QString &id, QString *error = nullptr);

// ---- permission groups -----------------------------------------------------

struct TGroupInfo
{
    int ID = 0;
    QString groupname;
    QString explain;
    Permissions::TGroupRow Columns;
};

QVector<TGroupInfo> ReadGroups(const QSqlDatabase &db, QString *error = nullptr);
// The new group's ID, or -1. The trimmed name must not be empty.
int InsertGroup(QSqlDatabase db, const QString &name, const QString &explain, QString *error = nullptr);
bool UpdateGroup(QSqlDatabase db, int id, const QString &name, const QString &explain, QString *error = nullptr);
// states: one per permission column in dialog order. The networked-lock
// parameter column is written only when networked locks are installed.
// The supervisor group is never changed.
bool SaveGroupPermissions(QSqlDatabase db, int id, const QVector<bool> &states, bool networkLocks,
                          QString *error = nullptr);
bool DeleteGroup(QSqlDatabase db, int id, QString *error = nullptr);

// Every room number, ascending.
QVector<int> ReadAllRooms(const QSqlDatabase &db, QString *error = nullptr);
// Rooms ticked for a group: those with exactly one OperatorRoomLimit row;
// every room for the supervisor group.
QSet<int> ReadGroupRooms(const QSqlDatabase &db, int groupId, QString *error = nullptr);
// Replaces the group's rooms in one transaction: all or nothing.
bool ReplaceGroupRooms(QSqlDatabase db, int groupId, const QVector<int> &rooms, QString *error = nullptr);

// Departments (ID, description) for the operator dialog.
QVector<QPair<int, QString>> ReadDepartments(const QSqlDatabase &db, QString *error = nullptr);
