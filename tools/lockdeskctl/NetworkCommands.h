#pragma once

#include "Args.h"

#include <QSet>
#include <functional>
#include <memory>

// lock, door, power and pending: networked locks and power switches from the
// command line, through the same device command thread as the program (run
// in this process). One line per progress message (--json: one object).

bool IsNetworkCommand(const Args &args);
int RunNetworkCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString NetworkCommandsUsage();
QSet<QString> NetworkCommandFlags();
QSet<QString> NetworkCommandValued();

// With NetWorkLock = 1, runs the device command thread for the life of the
// returned object and makes it take the card commands of the other commands
// (check-in, check-out, card void, function cards); their progress goes to
// standard error. Null otherwise.
std::shared_ptr<void> StartCardCommandThread();
