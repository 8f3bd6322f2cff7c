// Upper-casing by the C library's wide-character mapping (towupper) under the current locale,
// one UTF-8 character at a time; bytes that form no character are copied unchanged.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Holds the upper-case forms of the ASCII bytes, read from the locale in force when the caser
// is made, so that the common bytes cost a table look-up instead of two conversion calls.
class TLocaleUpperCaser {
 public:
  TLocaleUpperCaser();

  // out becomes the upper-cased form of s.
  void Upper(std::string_view s, std::string& out) const;
  // Appends the upper-cased form of s to out; map, when given, receives for every appended byte
  // the offset in s where the character that produced it starts. Upper-casing may change a
  // character's byte length, which the map lets a caller undo.
  void Append(std::string_view s, std::string& out, std::vector<size_t>* map) const;

 private:
  struct TAsciiForm {
    std::array<char, MB_LEN_MAX> Bytes{};
    uint8_t Length = 1;
  };
  std::array<TAsciiForm, 128> ascii_{};

  // Upper spends no work per character on a map it has not got, nor a call on the loop.
  template <bool WithMap>
  [[gnu::always_inline]] inline void AppendChars(std::string_view s, std::string& out,
                                                 std::vector<size_t>* map) const;
};

// The upper-cased form of s under the current locale.
std::string LocaleUpperCase(const std::string& s);
