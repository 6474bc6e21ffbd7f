#pragma once

#include "Args.h"

#include <functional>

// hid, handset, reader and breakfast: the HID devices (the lock programming
// handset and the breakfast record reader) from the command line, through
// the same core as the settings dialog and the breakfast reader window.

bool IsHandsetCommand(const Args &args);
// openAndLogon opens the database and logs the operator on with the
// permission of the given actions.
int RunHandsetCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString HandsetCommandsUsage();
QSet<QString> HandsetCommandFlags();
QSet<QString> HandsetCommandValued();
