// Descriptor shortage: a condition of the whole process (its open-file limit, or the system's),
// never a fact about the file or directory whose open met it.
#pragma once

#include <string>

#include "base/Exceptions.h"

// Raised where an open fails for want of a descriptor. A worker's task that meets it hands its
// unit back to the main thread (TOrderedRun); on the main thread, with no worker holding any,
// it ends the run as an escaping error, never as a missing file.
KORV_DECLARE_ERROR_CLASS(EOutOfDescriptors, Exception);

// True for EMFILE (this process is at its limit) and ENFILE (the system is).
bool IsDescriptorShortage(int err);
// Raises EOutOfDescriptors for an open of `what` (a directory, a file) at `path` that failed
// with err, a descriptor shortage.
[[noreturn]] void RaiseDescriptorShortage(int err, const char* what, const std::string& path);
