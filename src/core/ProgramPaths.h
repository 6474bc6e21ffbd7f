#pragma once

#include <QString>

// The program folder is where LockDesk keeps everything it reads or writes:
// Tamberlyn.ini, db/, Language/, pic/, Debug/ (and, in a build tree, the
// encoder library and dorvask). It is the
// executable's folder, or LOCKDESK_HOME when that is set (tests point it at a
// temporary folder). Nothing is ever looked up relative to the current directory.
//
// An installed copy (programs in <prefix>/bin, what they ship in
// <prefix>/share/lockdesk and <prefix>/lib/.../lockdesk) cannot write beside its
// executable: its default program folder is the system folder shared by the
// desk's operators (/var/lib/lockdesk for a /usr installation). Whatever folder
// an installed copy uses is filled on first use with the language files and
// the pictures; its code stays in the package's folders (encoderLibrary()).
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
// a different version (a file of the site's own beside them is kept). The
// links to libkeywright.so and dorvask that earlier versions made there are
// taken away again (code is never taken from the program folder, see
// encoderLibrary()); a file of that name that is no such link stays. False
// with *error when the folder cannot be created or a file cannot be copied.
bool prepareFolder(const QString &folder, const QString &dataFolder, const QString &libraryFolder,
                   const QString &programsFolder, QString *error = nullptr);

// --- Code the programs load and start ---
//
// The program folder of an installed copy is writable by every operator of
// the desk, so an installed program never loads a library or starts a
// program from there: the encoder library comes from the site folder root
// fills with a maker's library (siteLibraryFolder(), when it holds one), else
// from the package's library folder; dorvask and the other programs from the
// package's program folder. All of them belong to root. A copy that runs from
// a build tree keeps everything in its program folder.

// Where root installs a maker's encoder library on this installation
// (/usr/local/lib/lockdesk for a /usr installation).
QString siteLibraryFolder();

// The encoder library and a program of the package (dorvask), for this process.
QString encoderLibrary();
QString programFile(const QString &name);

// The same, for a program whose executable lies in executableFolder and whose
// program folder is programFolder.
QString encoderLibraryFor(const QString &executableFolder, const QString &programFolder);
QString programFileFor(const QString &executableFolder, const QString &programFolder, const QString &name);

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

// Gives a file the program writes for the operator and that holds guests' or
// staff's data (a photo, a spreadsheet export, a PDF report) the private mode
// of its folder, whatever the umask. fd, when not -1, is the file's open
// descriptor (a file being written aside under another name); the mode is
// taken from fileName's folder. False with *error when it cannot be set.
bool makePrivate(const QString &fileName, int fd = -1, QString *error = nullptr);

}  // namespace ProgramPaths
