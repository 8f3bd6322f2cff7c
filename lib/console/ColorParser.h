// TConColorParser: writes one line in a default colour pair with every occurrence of the
// registered highlight strings in their own pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/LocaleUpperCase.h"
#include "console/Console.h"

struct TConParTextRec {
  std::string Text;
  uint8_t TextColor = CON_COLOR_NONE;
  uint8_t BgColor = CON_COLOR_NONE;
};
using TConParTextArray = std::vector<TConParTextRec>;

struct TLetter {
  char Ch = 0;
  uint8_t TextColor = CON_COLOR_NONE;
  uint8_t BgColor = CON_COLOR_NONE;
};
using TLetterArray = std::vector<TLetter>;

struct TRange {
  int32_t PosStart = 0;  // 1-based, inclusive
  int32_t PosEnd = 0;
  uint8_t TextColor = CON_COLOR_NONE;
  uint8_t BgColor = CON_COLOR_NONE;
};
using TRangesArray = std::vector<TRange>;

class TConColorParser {
 public:
  TConColorParser() { Reset(); }
  void Reset();
  void AddHighlightedText(const std::string& s, uint8_t textColor, uint8_t bgColor);
  void SetText(std::string s) { Text = std::move(s); }
  void ClearResults() { Results.clear(); }
  void SetDefaultColors(uint8_t textColor, uint8_t bgColor);
  void SetDefaultColors(uint16_t colors);
  void Parse();
  void WriteResults() const;

  TConParTextArray Highlights;
  std::string Text;
  TConParTextArray Results;
  bool CaseSensitive = false;
  uint8_t DefaultTextColor = CON_COLOR_NONE;
  uint8_t DefaultBgColor = CON_COLOR_NONE;

 private:
  // A match as a half-open byte range [Start, End) of Text.
  struct TMatch {
    size_t Start = 0;
    size_t End = 0;
    uint8_t TextColor = CON_COLOR_NONE;
    uint8_t BgColor = CON_COLOR_NONE;
  };
  void FindMatches();

  // Made at the first case-insensitive parse (the locale is fixed at start-up), so that its
  // table of the ASCII forms is read once per parser, not once per line.
  std::optional<TLocaleUpperCaser> upperCaser_;

  // Working storage kept between lines so that parsing a line does not allocate.
  std::string upperText_;
  std::vector<size_t> upperToText_;  // byte of upperText_ -> start of its character in Text
  std::string upperHighlight_;
  std::vector<TMatch> matches_;
  TLetterArray letters_;
};
