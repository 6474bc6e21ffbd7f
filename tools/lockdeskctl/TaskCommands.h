#pragma once

#include "Args.h"

#include <QSet>
#include <functional>

// task new|read|openings: multi-room task cards on the encoder, through the
// same core as the task-card windows. Task cards are not recorded.

bool IsTaskCommand(const Args &args);
int RunTaskCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString TaskCommandsUsage();
QSet<QString> TaskCommandFlags();
QSet<QString> TaskCommandValued();
