// The order of texts as the string list sorts them: by byte order or the locale's collation,
// with or without letter case, either direction, ties in the quicksort's order.
#pragma once

#include <cstdint>
#include <vector>

// True when the collation of the current locale is plain byte order ("C", "POSIX", "C.UTF-8"),
// so that strcmp gives the sign strcoll would.
bool CollationIsByteOrder();
// The order TZKStrList::Sort gives the NUL-terminated texts, ties included: element k of the
// result is the position in texts of the text that Sort puts at position k.
std::vector<int32_t> TextSortOrder(const std::vector<const char*>& texts, bool caseSensitive,
                                   bool descending);
// Position k of the result: the position in keys of the key the quicksort puts at k, ties
// included, for keys compared as they are (byte order or collation).
std::vector<uint32_t> KeySortOrder(const std::vector<const char*>& keys, bool descending);
