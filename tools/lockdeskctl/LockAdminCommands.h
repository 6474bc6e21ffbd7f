#pragma once

#include "Args.h"

#include <QSet>
#include <functional>

// collect and switchlog: the stored records of networked locks collected
// through the device server, searched, and the power switch log.

bool IsLockAdminCommand(const Args &args);
int RunLockAdminCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString LockAdminCommandsUsage();
QSet<QString> LockAdminCommandFlags();
QSet<QString> LockAdminCommandValued();
