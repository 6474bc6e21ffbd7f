#pragma once

#include <QString>

// The program folder is where LockDesk keeps everything it reads or writes:
// Tamberlyn.ini, db/, Language/, pic/, Debug/ and the encoder library. It is the
// executable's folder, or LOCKDESK_HOME when that is set (tests point it at a
// temporary folder). Nothing is ever looked up relative to the current directory.
//
// An installed copy (programs in <prefix>/bin, what they ship in
// <prefix>/share/lockdesk and <prefix>/lib/.../lockdesk) cannot write beside its
// executable: its default program folder is the system folder shared by the
// desk's operators (/var/lib/lockdesk for a /usr installation). Whatever folder
// an installed copy uses is filled on first use with the language files, the
// pictures and links to the encoder library and the device server.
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

// --- Installed copies ---

// The program folder an installed copy uses when nothing overrides it.
QString systemFolder();

// What an installed program ships, found from the folder of its executable:
// <prefix>/share/lockdesk (with Language/ inside) and the folder of the
// encoder library. Empty for a program that runs from a build tree.
QString installedDataFolder(const QString &executableFolder);
QString installedLibraryFolder(const QString &executableFolder);

// The program folder when neither setProgramFolder() nor LOCKDESK_HOME says
// otherwise: the system folder for an installed program, else the
// executable's own folder.
QString defaultFolderFor(const QString &executableFolder);

// Brings a program folder up to what the installation ships: Language/, pic/,
// Doc/ (the user guide) and demo-devices.ini are copied where missing or where the shipped file is
// a different version (a file of the site's own beside them is kept);
// libkeywright.so and dorvask become links to the installed ones unless the
// folder already has its own (a vendor's encoder library stays). False with
// *error when the folder cannot be created or a file cannot be copied.
bool prepareFolder(const QString &folder, const QString &dataFolder, const QString &libraryFolder,
                   const QString &programsFolder, QString *error = nullptr);

// --- File modes ---

// A folder that a group of operators shares: group-writable with the setgid
// bit, so that everything made below it belongs to that group.
bool isSharedFolder(const QString &folder);

// Mode of a new file that holds passwords or guests' data (settings, database,
// debug log): 0600, and 0660 in a shared folder, where the other operators of
// the group must read and write it too. Nobody outside the group gets access.
unsigned privateFileMode(const QString &folder);

// Mode of any other new file: 0644, and 0660 in a shared folder.
unsigned plainFileMode(const QString &folder);

}  // namespace ProgramPaths
