#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <stdexcept>

// The daily debug log: Debug/DebugYYYYMMDD.log below the program folder.
// Trace lines are written only while the switch is on (DebugSaveLog of
// Tamberlyn.ini, read when the main window is created); error lines always.
// One lock keeps lines whole; nothing is buffered, so every line is on disk
// when the call returns.
class TDebugLog
{
public:
    TDebugLog();

    // Stores the folder of the log files; one trailing separator is removed.
    void SetFilePath(const QString &path);
    QString FilePath() const;

    // The daily file; its folder is created when missing. Throws
    // DebugLogError naming the folder when it cannot be created.
    QString GetLogFileName();

    // "(" hh:nn:ss:zzz ")=:" text, only while the switch is on. An empty file
    // name means the daily file. Throws DebugLogError when the write fails.
    void SaveLog(const QString &text, const QString &fileName = {});
    // "Error=(" hh:nn:ss:zzz ")=:" text, whatever the switch.
    void SaveError(const QString &text, const QString &fileName = {});

    static void SetSwitch(bool on) { s_switch.store(on); }
    static bool Switch() { return s_switch.load(); }

private:
    void writeLine(const QString &prefix, const QString &text, const QString &fileName);
    static QString logFileFor(const QString &folder, const QDateTime &when);

    mutable QMutex CS_SaveLog;
    QString Fpath;
    static std::atomic<bool> s_switch;
};

class DebugLogError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The process-wide log (folder: program folder + "Debug").
TDebugLog &DebugLog();
