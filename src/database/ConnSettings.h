#pragma once

#include "core/Info_Unit.h"

#include <QString>

// What the database connection dialog does with its fields, without widgets.
namespace ConnSettings {

enum TestResult { TestOk, TestFileMissing, TestFailed };

// The settings the dialog shows: section Client Config of Tamberlyn.ini.
TClientConfig Load();

// Tries the settings: the embedded file must exist and open as a database;
// the server must accept the user on its maintenance database. *error tells
// why a test failed (never containing the password).
TestResult Test(const TClientConfig &cfg, QString *error);

// Writes ConnType, ServerName, UserName, Pass and DbPath to section Client
// Config and puts ConnType into LockSystemInfo.
bool Save(const TClientConfig &cfg, QString *error);

}  // namespace ConnSettings
