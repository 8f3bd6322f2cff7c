// Error classes of the stream family.
#pragma once

#include "base/Exceptions.h"

KORV_DECLARE_ERROR_CLASS(EStreamError, Exception);
KORV_DECLARE_ERROR_CLASS(EFCreateError, EStreamError);
KORV_DECLARE_ERROR_CLASS(EFOpenError, EStreamError);
// A regular file that could be opened only by its name a second time, which might open whatever
// was put there since the check (no /proc to reopen the file checked): it is refused, so an open
// failure, and it says why.
KORV_DECLARE_ERROR_CLASS(EFOpenUnsafeError, EFOpenError);
// No descriptor left (EMFILE, ENFILE) even after every other file stream of the process closed:
// a condition of the process, not of the file, so it is not an open failure.
KORV_DECLARE_ERROR_CLASS(EOutOfDescriptors, EStreamError);
