// Error classes of the stream family.
#pragma once

#include "base/Descriptors.h"
#include "base/Exceptions.h"

KORV_DECLARE_ERROR_CLASS(EStreamError, Exception);
KORV_DECLARE_ERROR_CLASS(EFCreateError, EStreamError);
KORV_DECLARE_ERROR_CLASS(EFOpenError, EStreamError);
// A regular file that could be opened only by its name a second time, which might open whatever
// was put there since the check (no /proc to reopen the file checked): it is refused, so an open
// failure, and it says why.
KORV_DECLARE_ERROR_CLASS(EFOpenUnsafeError, EFOpenError);
