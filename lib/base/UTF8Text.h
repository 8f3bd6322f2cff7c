// Byte-level UTF-8 walking, lower-casing and searching. Text is never validated or converted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Length of the character whose lead byte is at p (p points into a NUL-terminated text or end
// is given); 0 for a null pointer.
int32_t UTF8CharByteLength(const char* p);
int32_t UTF8CharByteLength(const char* p, const char* end);
int64_t UTF8CharCount(const char* p, int64_t n);
const char* UTF8CharToBytePos(const char* p, int64_t n, int64_t k);
// Returns s itself (no copy) when nothing changes; otherwise the lower-cased copy in `buffer`.
std::string_view UTF8LowerCase(std::string_view s, std::string& buffer);
std::string UTF8LowerCase(const std::string& s);
bool StartsStr(std::string_view prefix, std::string_view s);
int64_t PosFrom(std::string_view sub, std::string_view s, uint64_t offset);
