#include "base/LocaleUpperCase.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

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

void TLocaleUpperCaser::Upper(std::string_view s, std::string& out) const {
  out.clear();
  out.reserve(s.size());
  AppendChars<false>(s, out, nullptr);
}

void TLocaleUpperCaser::Append(std::string_view s, std::string& out,
                               std::vector<size_t>* map) const {
  if (map != nullptr) {
    AppendChars<true>(s, out, map);
  } else {
    AppendChars<false>(s, out, nullptr);
  }
}

template <bool WithMap>
void TLocaleUpperCaser::AppendChars(std::string_view s, std::string& out,
                                    std::vector<size_t>* map) const {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    [[maybe_unused]] const size_t before = out.size();
    size_t consumed = 1;
    if (b < 0x80) {
      const TAsciiForm& form = ascii_[b];
      out.append(form.Bytes.data(), form.Length);
    } else {
      std::mbstate_t state{};
      wchar_t wc = 0;
      const size_t r = std::mbrtowc(&wc, s.data() + i, s.size() - i, &state);
      if (r == 0 || r == CONVERSION_FAILED || r == INCOMPLETE) {
        out.push_back(s[i]);  // not a character here: the byte is kept as it is
      } else {
        consumed = r;
        std::array<char, MB_LEN_MAX> buf{};
        const size_t n = EncodeUpper(wc, buf);
        if (n == CONVERSION_FAILED) {
          out.append(s.data() + i, r);
        } else {
          out.append(buf.data(), n);
        }
      }
    }
    if constexpr (WithMap) map->insert(map->end(), out.size() - before, i);
    i += consumed;
  }
}

std::string LocaleUpperCase(const std::string& s) {
  std::string out;
  TLocaleUpperCaser().Upper(s, out);
  return out;
}
