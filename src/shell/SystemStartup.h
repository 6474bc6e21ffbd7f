#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QSqlDatabase>
#include <functional>
#include <memory>

class Prompt;

// One running copy per computer: a lock file in the program folder. The lock
// of a copy that crashed is taken over (its process no longer exists).
class TSingleInstance
{
public:
    TSingleInstance();
    // True when this process now holds the lock.
    bool tryAcquire();
    bool isHeld() const { return m_held; }
    static QString lockFileName();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

// Shown when another copy holds the lock.
inline const QString AlreadyRunningText = QStringLiteral("Hotel Lock System already running!");

// The start-up steps; each returns false to end the program quietly (the step
// itself has said why, if anything needs saying).
struct TStartupSteps
{
    std::function<bool()> CheckDatabase;
    std::function<bool()> LoadConfiguration;
    std::function<bool()> ConnectDatabase;
    std::function<bool()> NetworkMode;         // networked locks or switches configured
    std::function<bool()> PrepareLocalServer;  // true: this computer hosts the device server
    std::function<bool()> StartLocalServer;
    std::function<bool()> ConnectRmtServer;  // device-server link (may be empty)
    std::function<void()> ShowWelcome;
    std::function<bool()> ShowLogon;  // true when the operator logged on
};

// SystemStartup: configuration, connection, device server in network mode,
// welcome window, logon. True when the operator has logged on.
bool SystemStartup(const TStartupSteps &steps);

// What keeps the program from working on this program folder, as one message
// for the operator: the folder cannot be written, or the embedded database
// (or its folder, where SQLite keeps its journal) cannot. It names the file
// and what an administrator does about it, in the language of the settings
// where the language file has the message. Empty when all can be written.
// Nothing is left behind by finding out.
QString StartupWriteProblem();

// The first step of the program: shows StartupWriteProblem() once, as an
// error, and gives the program's exit status (1), or 0 to go on.
int CheckStartupWritable(Prompt &prompt, const QString &caption);

enum class TStartupResult { AlreadyRunning, Ended, LoggedOn };

// The program entry up to the main window: single-instance check (the message
// goes through the prompt), database check, then SystemStartup.
TStartupResult RunProgramStart(TSingleInstance &instance, const TStartupSteps &steps, Prompt &prompt);

// Message positions of the backup-card warning.
namespace BackupCardMsg {
inline constexpr int Caption = 0;
inline constexpr int Expired = 141;
inline constexpr int ExpiresInDays = 149;
}  // namespace BackupCardMsg

// Card type code of backup cards.
inline constexpr int BackupCardType = 7;
// Backup cards ending within this many days are announced.
inline constexpr int BackupCardWarningDays = 60;

// -1 when an active backup card has expired; 1..60 days (whole days until the
// first one ends, plus one) when one ends within 60 days; -2 otherwise (also
// on a database error).
int BackupCardExpiry(const QSqlDatabase &db, const QDateTime &now);
// Runs BackupCardExpiry for Clock::now() and shows message 141 or 149.
void CheckBackupCardExpiry(const QSqlDatabase &db, Prompt &prompt);
