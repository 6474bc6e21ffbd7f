#pragma once

#include "Args.h"

#include <functional>

// issue (the function cards) and auth-card (the authorisation card), through
// the same core as the function-card window.

// True when the command line names one of these commands.
bool IsFunctionCardCommand(const Args &args);
// Runs it; openAndLogon opens the database and logs the operator on with the
// permission of the given actions.
int RunFunctionCardCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
// Lines of the usage text.
QString FunctionCardCommandsUsage();
// Options these commands add to the command line.
QSet<QString> FunctionCardCommandFlags();
QSet<QString> FunctionCardCommandValued();
