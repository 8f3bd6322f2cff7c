#include "base/Strings.h"

#include <array>
#include <charconv>

#include "base/Ascii.h"

namespace {

template <typename Int>
std::string ToDec(Int value) {
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

// Fixed two decimals with a point, whatever LC_NUMERIC says.
std::string TwoDecimals(long double value) {
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
  return std::string(buf.data(), res.ptr);
}

struct SizeUnit {
  int divisions;
  const char* suffix;
};
// Ranges in ascending order; a size uses the last unit whose threshold it reaches.
constexpr std::array<SizeUnit, 3> SIZE_UNITS{{{1, " KB"}, {2, " MB"}, {3, " GB"}}};

}  // namespace

std::vector<std::string> SplitStrToArray(std::string_view s, std::string_view separator) {
  std::vector<std::string> result;
  if (s.empty()) return result;
  // An empty separator would never consume text; the whole text is one item then.
  if (!separator.empty()) {
    for (size_t pos = s.find(separator); pos != std::string_view::npos; pos = s.find(separator)) {
      result.emplace_back(s.substr(0, pos));
      s.remove_prefix(pos + separator.size());
    }
  }
  if (!s.empty()) result.emplace_back(s);
  return result;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsTrimmedChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmedChar(s.back())) s.remove_suffix(1);
  return s;
}

std::string Trim(std::string_view s) {
  return std::string(TrimView(s));
}

std::string TrimRight(std::string_view s) {
  while (!s.empty() && IsTrimmedChar(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string TrimUp(std::string_view s) {
  return Trim(UpperCaseAscii(s));
}

std::string GetFileSizeString(int64_t size, std::string_view bytesSuffix) {
  constexpr long double KB = 1024.0L;
  constexpr long double FACTOR = 1.0L / KB;
  const long double x = static_cast<long double>(size);
  if (x < KB) {
    std::string digits = ToDec(size);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
    digits.append(bytesSuffix);
    return digits;
  }
  const SizeUnit* unit = &SIZE_UNITS[0];
  long double threshold = KB * KB;
  for (size_t i = 1; i < SIZE_UNITS.size() && x >= threshold; ++i, threshold *= KB) {
    unit = &SIZE_UNITS[i];
  }
  long double v = x;
  for (int i = 0; i < unit->divisions; ++i) v *= FACTOR;
  return TwoDecimals(v) + unit->suffix;
}

int32_t FirstDigitPos(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') return static_cast<int32_t>(i + 1);
  }
  return 0;
}

std::string GetFileExt(std::string_view fileName, bool noDot) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  const size_t sep = fileName.find_last_of("/\\");
  const size_t nameStart = (sep == std::string_view::npos) ? 0 : sep + 1;
  if (sep != std::string_view::npos && dot < sep) return {};
  if (dot == nameStart) return {};
  return std::string(fileName.substr(noDot ? dot + 1 : dot));
}

std::string_view WithoutTrailingSlash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string RemoveChars(std::string_view s, std::string_view chars) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (chars.find(c) == std::string_view::npos) r.push_back(c);
  }
  return r;
}

std::string RemoveAll(std::string_view s, std::string_view subStr) {
  if (subStr.empty()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (size_t pos = s.find(subStr); pos != std::string_view::npos; pos = s.find(subStr)) {
    r.append(s.substr(0, pos));
    s.remove_prefix(pos + subStr.size());
  }
  r.append(s);
  return r;
}

std::string PadLeft(std::string_view s, int32_t len, char padChar) {
  std::string r;
  if (len > 0 && s.size() < static_cast<size_t>(len)) r.assign(len - s.size(), padChar);
  r.append(s);
  return r;
}

std::string PadRight(std::string_view s, int32_t len, char padChar) {
  std::string r(s);
  if (len > 0 && s.size() < static_cast<size_t>(len)) r.append(len - s.size(), padChar);
  return r;
}

std::string InsertNumSep(int64_t value, std::string_view sep) {
  const std::string digits = ToDec(value);
  const size_t n = digits.size();
  std::string t;
  t.reserve(n + (n / 3) * sep.size());
  // Separators go before every third character counted from the right; one put in front of
  // the whole text is trimmed away below.
  for (size_t i = 0; i < n; ++i) {
    if ((n - i) % 3 == 0) t.append(sep);
    t.push_back(digits[i]);
  }
  return Trim(t);
}

std::string IntToDec(int32_t value) {
  return ToDec(value);
}

std::string IfThenStr(bool condition, std::string_view trueStr, std::string_view falseStr) {
  return std::string(condition ? trueStr : falseStr);
}

std::string BoolToStr01(bool b) {
  return IfThenStr(b, "1", "0");
}

std::string MsToTimeStr(int32_t ms) {
  if (ms <= 0) return "00:00:00.000";
  const int32_t hours = ms / 3600000;
  int32_t rest = ms % 3600000;
  const int32_t minutes = rest / 60000;
  rest %= 60000;
  const int32_t seconds = rest / 1000;
  const int32_t millis = rest % 1000;
  std::string r = PadLeft(ToDec(hours), 2, '0');
  r += ':';
  r += PadLeft(ToDec(minutes), 2, '0');
  r += ':';
  r += PadLeft(ToDec(seconds), 2, '0');
  r += '.';
  r += PadLeft(ToDec(millis), 3, '0');
  return r;
}

std::string ReplaceAllIgnoreCase(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty() || s.size() < from.size()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  while (i + from.size() <= s.size()) {
    if (EqualsIgnoringAsciiCase(s.substr(i, from.size()), from)) {
      r.append(to);
      i += from.size();
    } else {
      r.push_back(s[i]);
      ++i;
    }
  }
  r.append(s.substr(i));
  return r;
}
