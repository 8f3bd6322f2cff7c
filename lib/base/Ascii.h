// ASCII character primitives: case mapping of the letters A-Z and a-z only, and the bytes that
// trimming removes. Every byte from 0x80 up is left alone, so UTF-8 text passes through intact.
#pragma once

#include <string>
#include <string_view>

constexpr bool IsAsciiUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool IsAsciiLower(char c) {
  return c >= 'a' && c <= 'z';
}

constexpr char AsciiUpper(char c) {
  return IsAsciiLower(c) ? static_cast<char>(c - ('a' - 'A')) : c;
}

constexpr char AsciiLower(char c) {
  return IsAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Codes 0 to 32: the control characters and the space.
constexpr bool IsTrimmedChar(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Equal once their ASCII letters are upper-cased. A letter and its other case differ only in
// bit 0x20, which spares mapping both sides of every comparison.
constexpr bool EqualsIgnoringAsciiCase(char a, char b) {
  return a == b || ((a ^ b) == 0x20 && IsAsciiLower(static_cast<char>(a | 0x20)));
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!EqualsIgnoringAsciiCase(a[i], b[i])) return false;
  }
  return true;
}

std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
