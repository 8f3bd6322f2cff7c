#include "base/Strings.h"

#include <array>

#include "base/Ascii.h"
#include "base/Numbers.h"

namespace {

struct TSizeUnit {
  int Shift;  // the unit is 2^Shift bytes
  const char* Suffix;
};
// In ascending order; a size uses the last unit it reaches.
constexpr std::array<TSizeUnit, 3> SIZE_UNITS{{{10, " KB"}, {20, " MB"}, {30, " GB"}}};

// size / 2^shift to the nearest hundredth, a half going to the even hundredth: the unit is a
// power of two, so whole and fraction are exact in integers, and this is the rounding a correctly
// rounded two-decimal conversion of the quotient gives.
void AppendHundredths(std::string& out, uint64_t size, int shift) {
  const uint64_t mask = (uint64_t(1) << shift) - 1;
  const uint64_t half = uint64_t(1) << (shift - 1);
  uint64_t whole = size >> shift;
  const uint64_t scaled = (size & mask) * 100;  // below 2^37: no overflow
  uint64_t hundredths = scaled >> shift;
  const uint64_t rest = scaled & mask;
  if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
  if (hundredths == 100) {
    ++whole;
    hundredths = 0;
  }
  AppendDecimal(out, int64_t(whole));
  out.push_back('.');
  AppendDecimal(out, int64_t(hundredths), 2);
}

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
  std::string text;
  if (size < (int64_t(1) << SIZE_UNITS[0].Shift)) {
    // At least two characters: a single digit gets a space in front.
    if (size >= 0 && size < 10) text.push_back(' ');
    AppendDecimal(text, size);
    text.append(bytesSuffix);
    return text;
  }
  const TSizeUnit* unit = &SIZE_UNITS[0];
  for (const TSizeUnit& u : SIZE_UNITS) {
    if ((size >> u.Shift) != 0) unit = &u;
  }
  AppendHundredths(text, uint64_t(size), unit->Shift);
  text.append(unit->Suffix);
  return text;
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
  const std::string digits = DecimalText(value);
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
  return DecimalText(value);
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
  std::string r;
  AppendDecimal(r, hours, 2);
  r += ':';
  AppendDecimal(r, minutes, 2);
  r += ':';
  AppendDecimal(r, rest / 1000, 2);
  r += '.';
  AppendDecimal(r, rest % 1000, 3);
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
