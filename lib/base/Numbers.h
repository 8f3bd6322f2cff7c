// Whole numbers: their decimal text, with zeros in front to a width, written in one place for
// every column, date and duration; and the integer square root that keeps estimates off the
// math library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest text WriteDecimal writes: a sign and MAX_DECIMAL_DIGITS digits (a wider minDigits
// counts as this many).
constexpr int32_t MAX_DECIMAL_DIGITS = 32;
constexpr size_t MAX_DECIMAL_TEXT = MAX_DECIMAL_DIGITS + 1;

// Writes the decimal text of value at out and returns the end of it: a minus sign for a negative
// value, then its digits, with zeros in front of the digits until there are minDigits of them.
char* WriteDecimal(char* out, int64_t value, int32_t minDigits = 1);
// WriteDecimal at the end of out.
void AppendDecimal(std::string& out, int64_t value, int32_t minDigits = 1);
// AppendDecimal to an empty text.
std::string DecimalText(int64_t value, int32_t minDigits = 1);
// The whole part of the square root of x (of 2^64 - 1 past that; 0 for a NaN or a negative x).
uint64_t FloorSquareRoot(double x);
