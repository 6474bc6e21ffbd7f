#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>

// The daily debug log: Debug/DebugYYYYMMDD.log below the program folder.
// Trace lines are written only while the switch is on (DebugSaveLog of
// Tamberlyn.ini, read when the main window is created); error lines always.
// One lock keeps lines whole; nothing is buffered, so every line is on disk
// when the call returns. Logging never throws into its caller: the log sits in
// card paths whose safeguards must run whatever the disk does. A failed write
// is reported once on stderr (again only after a write succeeded in between)
// and kept in LastError(). The files are created readable by their owner only.
class TDebugLog
{
public:
    TDebugLog();

    // Stores the folder of the log files; one trailing separator is removed.
    void SetFilePath(const QString &path);
    QString FilePath() const;

    // The daily file; its folder is created when missing (a folder that
    // cannot be created is reported through LastError()).
    QString GetLogFileName();

    // "(" hh:nn:ss:zzz ")=:" text, only while the switch is on. An empty file
    // name means the daily file. False when the line could not be written.
    bool SaveLog(const QString &text, const QString &fileName = {}) noexcept;
    // "Error=(" hh:nn:ss:zzz ")=:" text, whatever the switch.
    bool SaveError(const QString &text, const QString &fileName = {}) noexcept;

    // Why the last write failed; empty after a successful one.
    QString LastError() const;

    static void SetSwitch(bool on) { s_switch.store(on); }
    static bool Switch() { return s_switch.load(); }

private:
    bool writeLine(const QString &prefix, const QString &text, const QString &fileName) noexcept;
    bool tryWriteLine(const QString &prefix, const QString &text, const QString &fileName, QString *error);
    static QString logFileFor(const QString &folder, const QDateTime &when, QString *error);

    mutable QMutex CS_SaveLog;
    QString Fpath;
    QString m_lastError;
    bool m_failureReported = false;
    static std::atomic<bool> s_switch;
};

// The process-wide log (folder: program folder + "Debug").
TDebugLog &DebugLog();
