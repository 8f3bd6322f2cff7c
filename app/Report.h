// The closing blocks of a listing: the summary and the report of the values that could not be
// read.
#pragma once

#include "ResultLines.h"
#include "base/SimpleLogger.h"
#include "console/Console.h"

// Files, total size and the elapsed time since the main action started.
void WriteSummary(const TListTotals& totals);
// The errors of the log, numbered, after a line with their count.
void WriteErrorReport(const TZKSimpleLogger& logger, TConsoleColors errorColors);
