// TMask: a wildcard mask (*, ?, [set], [!set]) compiled once into a flat list of elements and
// matched against many names, character by character over UTF-8 text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TMaskCharKind : int32_t { mckLiteral = 0, mckSet = 1, mckOneChar = 2, mckAnyRun = 3 };

using TMaskCharSet = std::array<uint8_t, 32>;  // bit b of byte b/8, least significant first

struct TMaskChar {
  TMaskCharKind Kind = mckLiteral;
  std::string Literal;  // at most 7 bytes
  bool Negated = false;
  std::unique_ptr<TMaskCharSet> CharSet;
};

struct TMaskString {
  int32_t MinChars = 0;
  int32_t MaxChars = 0;
  std::vector<TMaskChar> Elements;
};

class TMask {
 public:
  // Raises EConvertError "The char set in mask \"...\" is not valid!" for an invalid set.
  TMask(const std::string& maskText, bool caseSensitive);
  bool MatchesName(std::string_view name) const;
  // The character-by-character match that MatchesName uses for names with a byte of 0x80 or
  // above; it gives the same answer for every name, so the ASCII shortcut can be checked by it.
  bool MatchesNameByCharacters(std::string_view name) const;

  TMaskString Compiled;
  bool CaseSensitive;
  std::string MaskText;

 private:
  // Reused by case-insensitive matching so that a scan lower-cases names without allocating.
  mutable std::string lowerBuffer_;
};

bool FileNameMatchesMask(std::string_view fileName, const std::string& maskText,
                         bool caseSensitive);
