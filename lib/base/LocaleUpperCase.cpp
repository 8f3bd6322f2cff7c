#include "base/LocaleUpperCase.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "base/ProcessLocale.h"

namespace {

constexpr size_t CONVERSION_FAILED = static_cast<size_t>(-1);
constexpr size_t INCOMPLETE = static_cast<size_t>(-2);

// The encoded upper case of wc into buf: its length, or CONVERSION_FAILED when it has no other
// upper case or that cannot be encoded (the caller keeps the original bytes then).
size_t EncodeUpper(wchar_t wc, std::array<char, MB_LEN_MAX>& buf) {
  const auto up = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc)));
  if (up == wc) return CONVERSION_FAILED;
  std::mbstate_t state{};
  return std::wcrtomb(buf.data(), up, &state);
}

}  // namespace

TLocaleUpperCaser::TLocaleUpperCaser() {
  // Every conversion of the caser runs after this: it is the one place the caser needs the locale.
  UseProcessLocale();
  for (size_t c = 0; c < ascii_.size(); ++c) {
    TAsciiForm& form = ascii_[c];
    const char ch = static_cast<char>(c);
    form.Bytes[0] = ch;
    std::mbstate_t state{};
    wchar_t wc = 0;
    if (std::mbrtowc(&wc, &ch, 1, &state) != 1) continue;
    std::array<char, MB_LEN_MAX> buf{};
    const size_t n = EncodeUpper(wc, buf);
    if (n == CONVERSION_FAILED || n > form.Bytes.size()) continue;
    std::memcpy(form.Bytes.data(), buf.data(), n);
    form.Length = static_cast<uint8_t>(n);
  }
}

template <bool WithMap>
inline void TLocaleUpperCaser::AppendChars(std::string_view s, std::string& out,
                                           std::vector<size_t>* map) const {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin;
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      const TAsciiForm& form = ascii_[b];
      out.append(form.Bytes.data(), form.Length);
      if constexpr (WithMap) map->insert(map->end(), form.Length, size_t(p - begin));
      ++p;
      continue;
    }
    [[maybe_unused]] const size_t before = out.size();
    std::mbstate_t state{};
    wchar_t wc = 0;
    size_t consumed = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
    if (consumed == 0 || consumed == CONVERSION_FAILED || consumed == INCOMPLETE) {
      consumed = 1;
      out.push_back(*p);  // not a character here: the byte is kept as it is
    } else {
      std::array<char, MB_LEN_MAX> buf{};
      const size_t n = EncodeUpper(wc, buf);
      if (n == CONVERSION_FAILED) {
        out.append(p, consumed);
      } else {
        out.append(buf.data(), n);
      }
    }
    if constexpr (WithMap) map->insert(map->end(), out.size() - before, size_t(p - begin));
    p += consumed;
  }
}

void TLocaleUpperCaser::Upper(std::string_view s, std::string& out) const {
  out.clear();
  out.reserve(s.size());
  AppendChars</*WithMap=*/false>(s, out, /*map=*/nullptr);
}

void TLocaleUpperCaser::Append(std::string_view s, std::string& out,
                               std::vector<size_t>* map) const {
  if (map != nullptr) {
    AppendChars</*WithMap=*/true>(s, out, map);
  } else {
    AppendChars</*WithMap=*/false>(s, out, /*map=*/nullptr);
  }
}

std::string LocaleUpperCase(const std::string& s) {
  std::string out;
  TLocaleUpperCaser().Upper(s, out);
  return out;
}
