// Error classes of the stream family.
#pragma once

#include "base/Exceptions.h"

KORV_DECLARE_ERROR_CLASS(EStreamError, Exception);
KORV_DECLARE_ERROR_CLASS(EFCreateError, EStreamError);
KORV_DECLARE_ERROR_CLASS(EFOpenError, EStreamError);
