#pragma once

#include "Args.h"

#include <functional>

// extend, copy and modify: stay extension, card copies and card modification
// from the command line, through the same core as their windows.

bool IsGroupCommand(const Args &args);
int RunGroupCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString GroupCommandsUsage();
QSet<QString> GroupCommandFlags();
QSet<QString> GroupCommandValued();
