// Small text functions. Upper-casing means ASCII a..z only; trimming removes codes 0..32
// (IsTrimmedChar). UpperCaseAscii comes with Ascii.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ascii.h"

std::vector<std::string> SplitStrToArray(std::string_view s, std::string_view separator);
std::string Trim(std::string_view s);
// Trim without a copy: the part of s that Trim would return.
std::string_view TrimView(std::string_view s);
std::string TrimRight(std::string_view s);
std::string TrimUp(std::string_view s);
std::string GetFileSizeString(int64_t size, std::string_view bytesSuffix);
int32_t FirstDigitPos(std::string_view s);
std::string GetFileExt(std::string_view fileName, bool noDot);
// The path without the one "/" that ends it, if it ends in one: "/usr/bin/" gives "/usr/bin",
// "dir//" gives "dir/", and "/" gives "", which the "" + "/" + name joins turn back into the root.
std::string_view WithoutTrailingSlash(std::string_view path);
std::string RemoveChars(std::string_view s, std::string_view chars);
std::string RemoveAll(std::string_view s, std::string_view subStr);
std::string PadLeft(std::string_view s, int32_t len, char padChar = ' ');
std::string PadRight(std::string_view s, int32_t len, char padChar = ' ');
std::string InsertNumSep(int64_t value, std::string_view sep = " ");
std::string IntToDec(int32_t value);
std::string IfThenStr(bool condition, std::string_view trueStr, std::string_view falseStr);
std::string BoolToStr01(bool b);
std::string MsToTimeStr(int32_t ms);
// Case-insensitive (ASCII) replacement of every occurrence of from by to, left to right.
std::string ReplaceAllIgnoreCase(std::string_view s, std::string_view from, std::string_view to);
