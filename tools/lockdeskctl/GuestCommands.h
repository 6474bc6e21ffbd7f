#pragma once

#include "Args.h"

#include <functional>

// checkin, checkout and card (the card on the encoder): guest cards from the
// command line, through the same core as the check-in and check-out windows.

// True when the command line names one of these commands.
bool IsGuestCommand(const Args &args);
// Runs it; openAndLogon opens the database and logs the operator on with the
// permission of the given actions (the tool's session does that).
int RunGuestCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
// Lines of the usage text.
QString GuestCommandsUsage();
// Options these commands add to the command line.
QSet<QString> GuestCommandFlags();
QSet<QString> GuestCommandValued();
