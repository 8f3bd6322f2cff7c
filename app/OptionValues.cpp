/*
 * Converts the text of the sort and limit options into enum values and counts, returning false for
 * a value it cannot accept. Each conversion trims its input and ignores letter case before
 * matching it against a table; the limit tries a plain number first, then the no-limit words, then
 * a prefix with a number. Results are written only on success, so a caller's defaults survive a
 * refused value; the limit's error text is cleared at the start and may stay empty on failure.
 */
#include "OptionValues.h"

#include <array>
#include <charconv>
#include <limits>

#include "SortKeys.h"
#include "base/Ascii.h"
#include "base/Strings.h"

namespace {

constexpr std::string_view NOT_NEGATIVE_MSG = "The number of files must be non-negative integer.";
constexpr std::string_view BAD_NUMBER_MSG = "Invalid or too large number: ";

// An option value as the user may write it (after TrimUp), and what it stands for.
template <typename T>
struct TValueName {
  std::string_view Text;
  T Value;
};

constexpr std::array<TValueName<TSortDirection>, 4> SORT_DIRECTION_NAMES{{
    {"A", sdAscending},
    {"ASCENDING", sdAscending},
    {"D", sdDescending},
    {"DESCENDING", sdDescending},
}};

struct TLimitPrefix {
  char Initial;
  std::string_view Short;
  std::string_view Long;
  TLimitMode Mode;
};
constexpr std::array<TLimitPrefix, 2> LIMIT_PREFIXES{{
    {'F', "F", "FIRST", lmFirst},
    {'L', "L", "LAST", lmLast},
}};

// A leading "+" or "-" and decimal digits only; the value must fit 32 signed bits.
bool TryParseInt32(std::string_view s, int32_t& value) {
  // from_chars takes a minus but no plus, so the plus is dropped here; the digit check keeps "+-5"
  // from passing as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  int64_t wide = 0;
  auto [end, ec] = std::from_chars(first, last, wide);
  // Stopping short of the end refuses trailing text such as "12X"; empty input fails through the
  // error code.
  if (ec != std::errc() || end != last) return false;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
    return false;
  value = int32_t(wide);
  return true;
}

template <typename T, size_t N>
bool LookUpValue(const std::array<TValueName<T>, N>& names, const std::string& text, T& value) {
  const std::string s = TrimUp(text);
  for (const TValueName<T>& name : names) {
    if (s == name.Text) {
      value = name.Value;
      return true;
    }
  }
  return false;
}

}  // namespace

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy) {
  const std::string s = Trim(text);
  for (const TSortKeyDef& k : SORT_KEYS) {
    if (EqualsIgnoringAsciiCase(s, k.Text)) {
      sortBy = k.Key;
      return true;
    }
  }
  return false;
}

bool TryStrToSortDirection(const std::string& text, TSortDirection& direction) {
  return LookUpValue(SORT_DIRECTION_NAMES, text, direction);
}

bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg) {
  errorMsg.clear();
  const std::string s = TrimUp(text);
  int32_t number = 0;
  if (TryParseInt32(s, number)) {
    if (number < 0) {
      errorMsg = NOT_NEGATIVE_MSG;
      return false;
    }
    // A plain 0 is accepted with lmFirst, for which TListCut::SearchStop gives no stop; the
    // prefixed forms refuse 0.
    count = number;
    mode = lmFirst;
    return true;
  }
  if (s == "N" || s == "NONE") {
    count = 0;
    mode = lmNone;
    return true;
  }
  for (const TLimitPrefix& prefix : LIMIT_PREFIXES) {
    if (s.empty() || s.front() != prefix.Initial) continue;
    // The position is 1-based, with 0 for no digit: "LAST 10" gives 6, hence head "LAST" and tail
    // "10".
    const int32_t digitPos = FirstDigitPos(s);
    if (digitPos == 0) return false;
    const std::string_view all(s);
    const std::string_view head = TrimView(all.substr(0, size_t(digitPos) - 1));
    const std::string_view tail = TrimView(all.substr(size_t(digitPos) - 1));
    // A sign stays in the head, so "L-5" fails here with no message.
    if (head != prefix.Short && head != prefix.Long) return false;
    if (!TryParseInt32(tail, number)) {
      errorMsg.assign(BAD_NUMBER_MSG).append(tail);
      return false;
    }
    if (number <= 0) {
      errorMsg = NOT_NEGATIVE_MSG;
      return false;
    }
    count = number;
    mode = prefix.Mode;
    return true;
  }
  return false;
}
