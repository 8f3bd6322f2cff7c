// Whole numbers: their decimal text, with zeros in front to a width, written in one place for
// every column, date and duration; and the integer square root that keeps estimates off the
// math library.
#pragma once

#include <cstdint>
#include <string>

// Appends the decimal text of value: a minus sign for a negative value, then its digits, with
// zeros in front of the digits until there are minDigits of them.
void AppendDecimal(std::string& out, int64_t value, int32_t minDigits = 1);
// AppendDecimal to an empty text.
std::string DecimalText(int64_t value, int32_t minDigits = 1);
// The whole part of the square root of x (of 2^64 - 1 past that; 0 for a NaN or a negative x).
uint64_t FloorSquareRoot(double x);
