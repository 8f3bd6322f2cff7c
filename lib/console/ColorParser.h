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

// Parse gives a line's fragments and WriteResults writes them; the program writes each line with
// WriteLine, which finds the same fragments and writes the same bytes without making the
// fragments into strings.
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

  // Writes text as one line, its line end included, in the default pair colors with the
  // highlights: the bytes that ClearResults, SetText, SetDefaultColors, Parse, WriteResults and
  // a line end write, built from the colours directly and written in one piece. The bytes from
  // outsideStart on came from outside the program (a file name, a PATH entry): where escape
  // codes are in use, the part of each fragment that lies there is written as TerminalSafeText
  // of it, so that it cannot act on the terminal; the bytes before it are written as given.
  // Text, the default colours and Results stay as they are.
  void WriteLine(std::string_view text, TConsoleColors colors, size_t outsideStart);
  // Appends to out the bytes WriteLine writes, for a caller that gathers many lines (on a
  // thread of its own, with a parser of its own) and writes them later in one piece.
  void AppendLine(std::string& out, std::string_view text, TConsoleColors colors,
                  size_t outsideStart);

  TConParTextArray Highlights;
  std::string Text;
  TConParTextArray Results;
  bool CaseSensitive = false;
  uint8_t DefaultTextColor = CON_COLOR_NONE;
  uint8_t DefaultBgColor = CON_COLOR_NONE;

 private:
  // A match as a half-open byte range [Start, End) of the text, with its pair as one word.
  struct TMatch {
    size_t Start = 0;
    size_t End = 0;
    uint16_t Colors = 0;
  };
  void FindMatches(std::string_view text);
  // Calls emit(start, end, colors) for every fragment of text, in order.
  template <typename Emit>
  void ForEachFragment(std::string_view text, TConsoleColors defaults, Emit emit);

  // Made at the first case-insensitive parse (the locale is fixed at start-up), so that its
  // table of the ASCII forms is read once per parser, not once per line.
  std::optional<TLocaleUpperCaser> upperCaser_;

  // Working storage kept between lines so that a line does not allocate.
  std::string upperText_;
  std::vector<size_t> upperToText_;  // byte of upperText_ -> start of its character in Text
  std::string upperHighlight_;
  std::vector<TMatch> matches_;
  std::vector<uint16_t> pairs_;  // the colour pair of every byte, for a line with a match
  std::string line_;             // the bytes of WriteLine
};
