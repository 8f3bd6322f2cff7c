// The conversions of the -sb, -sd and -lm values.
#pragma once

#include <cstdint>
#include <string>

#include "Params.h"

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy);
bool TryStrToSortDirection(const std::string& text, TSortDirection& direction);
// Numbers are decimal with an optional leading "+" or "-" and must fit 32 signed bits.
bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg);
