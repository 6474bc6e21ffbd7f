#pragma once

#include <QString>

// The program folder is where LockDesk keeps everything it reads or writes:
// Tamberlyn.ini, db/, Language/, pic/, Debug/ and the encoder library. It is the
// executable's folder, or LOCKDESK_HOME when that is set (an installed copy keeps
// its data in a writable place; tests point it at a temporary folder). Nothing is
// ever looked up relative to the current directory.
namespace ProgramPaths {

// Absolute program folder, without a trailing slash.
QString programFolder();

// Absolute path of a file or folder below the program folder. Windows-style
// backslashes are accepted and turned into slashes; "Db\frmMain.ini",
// "DB\lock.db" and "db/lock.db" all name db/... (the folder names that only
// differ in case in older installations are one lower-case name here).
QString path(const QString &relative);

// Full path of Tamberlyn.ini, whatever case a caller spells it in.
QString iniFile();

// Overrides the program folder for the rest of the process (tests, tools that
// take --home). An empty string returns to the default rule.
void setProgramFolder(const QString &folder);

// Empty when the program folder can be written; otherwise one sentence that
// names the folder and the reason, for the single start-up message.
QString checkWritable();

}  // namespace ProgramPaths
