#pragma once

#include "shell/SystemStartup.h"

#include <memory>

class Prompt;
class TMainForm;

// The start-up steps of the program: database check and connection,
// settings, device server in network mode, welcome window, logon dialog.
TStartupSteps ProgramStartupSteps();

// The program entry up to the main window: one copy per computer, the
// database check, SystemStartup; then the main window is created, translated
// and its items initialised. Null when the program is to end quietly.
std::unique_ptr<TMainForm> StartProgram(TSingleInstance &instance, const TStartupSteps &steps, Prompt &prompt);

// Loads pic/ZUD.ICO as the application icon when it is there and readable.
void LoadApplicationIcon();
