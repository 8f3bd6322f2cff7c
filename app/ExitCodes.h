// The process exit status and the values it takes.
#pragma once

#include <cstdint>

#include "console/Console.h"

// The process exit status. Only PerformMainAction, the exit operations of TApp and main write it.
extern int32_t ExitCode;

// Exit statuses:
//   EXIT_OK              0  a listing, the PATH listing, help or a version text was written;
//   EXIT_OUTPUT_FAILED   1  standard output could not be written;
//   EXIT_USAGE           2  a command-line error, an invalid option value, or no file mask;
//   EXIT_NOTHING_FOUND   2  nothing to list ("No files found.");
//   EXIT_ESCAPING_ERROR  2  an error escaped the run and was reported as its class and message;
//   EXIT_BROKEN_PIPE   141  a write found the reader of standard output gone, in the console or
//                           while memory had run out (what the default SIGPIPE action reports
//                           otherwise).
// The console ends the process with the two output statuses itself, so their values are its own
// (console/Console.h).
constexpr int32_t EXIT_OK = 0;
constexpr int32_t EXIT_OUTPUT_FAILED = CON_EXIT_OUTPUT_FAILED;
constexpr int32_t EXIT_USAGE = 2;
constexpr int32_t EXIT_NOTHING_FOUND = 2;
constexpr int32_t EXIT_ESCAPING_ERROR = 2;
constexpr int32_t EXIT_BROKEN_PIPE = CON_EXIT_BROKEN_PIPE;
