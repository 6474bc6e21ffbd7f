#pragma once

#include "Args.h"

// Runs the command of the parsed command line; returns the exit code
// (0 done; refusals and usage errors are thrown as Refusal / UsageError).
int runCommand(const Args &args);

// The usage text.
QString usageText();
