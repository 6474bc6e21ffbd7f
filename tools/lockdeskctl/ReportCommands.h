#pragma once

#include "Args.h"

#include <functional>

// cards (by days), guests, stat and export: the queries, statistics and
// exports of the report windows from the command line, written as text,
// JSON, .xlsx or PDF.

// True when the command line names one of these commands ("cards" only
// with one of its search options; without, it is the list of cards in force).
bool IsReportCommand(const Args &args);
int RunReportCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon);
QString ReportCommandsUsage();
QSet<QString> ReportCommandFlags();
QSet<QString> ReportCommandValued();
// True when the raw arguments ask for a PDF (the tool then paints, offscreen).
bool ReportNeedsPainting(int argc, char **argv);
