#pragma once

#include "core/Info_Unit.h"
#include "core/Prompt.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

// Backup, restore and clearing of the hotel database. Every outcome is told
// to the operator through the prompt service with the numbered messages of
// the language file.

// Message positions of the language file used here.
namespace DbMsg {
inline constexpr int Caption = 0;
inline constexpr int ClearConfirm = 102;
inline constexpr int ClearDone = 103;
inline constexpr int BackupDone = 115;
inline constexpr int BackupFailed = 116;
inline constexpr int RestoreConfirm = 117;
inline constexpr int RestoreDone = 118;
inline constexpr int FileMissing = 119;
inline constexpr int AutoBackupNoDatabase = 152;
inline constexpr int BackupChooser = 431;
inline constexpr int RestoreChooser = 432;
inline constexpr int RestoreFromLive = 433;
}  // namespace DbMsg

namespace DbMaintenance {

// Suffix of the copy a restore keeps of the database it replaces.
inline const QString BeforeRestoreSuffix = QStringLiteral(".before-restore");
// The automatic backup looks at the clock this often.
inline constexpr int AutoBackupIntervalMs = 35000;

// "yymmddhhmmss_BackUp.db" (".dump" for a server database).
QString ManualBackupName(const QDateTime &now, int connType);
// "yyyy-mm-dd_Backup.db".
QString DailyBackupName(const QDate &day);

// A consistent copy of a SQLite database, taken while it may be in use
// (VACUUM INTO). Refuses an existing target; leaves no partial target.
bool SqliteOnlineBackup(const QString &source, const QString &target, QString *error);
// The server database in pg_dump's custom format. False with the reason when
// pg_dump is missing or fails; the password goes through the environment.
bool PgDumpBackup(const TClientConfig &cfg, const QString &target, QString *error);
// Full path of pg_dump, empty when this computer has none.
QString PgDumpProgram();

// True when the file opens as a SQLite database with the operator table.
bool IsLockDatabase(const QString &file, QString *error);
// Replaces the contents of every table of the database at target with those
// of the database file source, in one transaction; a copy of target is kept
// first as target + BeforeRestoreSuffix. The file itself stays in place, so
// connections open to it stay valid.
bool RestoreSqliteDatabase(const QString &source, const QString &target, QString *error);

// "数据备份": asks for a file name and backs up the database in use.
bool DataBackUp(Prompt &prompt);
// "数据恢复": asks, lets the operator pick a backup and restores it.
bool BackUpToData(Prompt &prompt);

// Deletes the records dated on or before `day` (compared by day; the time of
// day is the station's leave time) from the ticked tables, in one
// transaction, on the data module's connection. Asks first (message 102).
bool ClearOldData(const QDate &day, bool stays, bool cards, bool openDoors, Prompt &prompt);

}  // namespace DbMaintenance

// The menu commands call these by their plain names.
using DbMaintenance::BackUpToData;
using DbMaintenance::DataBackUp;

// The automatic daily backup of the embedded database: on the first tick
// after TimeDatabaseBackup of a day it copies the database in use to
// PathDatabaseBackup + "yyyy-mm-dd_Backup.db" and removes the previous day's
// copy, so only the newest backup is kept. Reads its settings at every tick
// and the time from Clock::now().
class TDatabaseAutoBackup
{
public:
    enum Result { NotDue, AlreadyDone, Made, NoDatabase, Failed, NotEmbedded };
    Result tick();

private:
    QDate m_failedDay;
};

// Runs TDatabaseAutoBackup every AutoBackupIntervalMs on the thread it lives on.
class TDatabaseBackupTimer : public QObject
{
    Q_OBJECT
public:
    explicit TDatabaseBackupTimer(QObject *parent = nullptr);
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    TDatabaseAutoBackup m_backup;
};
