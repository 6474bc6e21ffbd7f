#pragma once

#include "Args.h"

#include <functional>

// staff and dept: the staff register, departments, photos, staff card
// numbers and staff access to networked rooms, through the same core as the
// staff and department windows.

bool IsStaffCommand(const Args &args);
int RunStaffCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString StaffCommandsUsage();
QSet<QString> StaffCommandFlags();
QSet<QString> StaffCommandValued();
