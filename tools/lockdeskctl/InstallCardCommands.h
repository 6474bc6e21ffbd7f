#pragma once

#include "Args.h"

#include <QSet>
#include <functional>

// unit rooms|doors|time: the programming unit on the card encoder, through
// the same core as the installation-card window.

bool IsInstallCardCommand(const Args &args);
int RunInstallCardCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString InstallCardCommandsUsage();
QSet<QString> InstallCardCommandFlags();
QSet<QString> InstallCardCommandValued();
