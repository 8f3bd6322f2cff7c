// The highlighter as its documentation describes it, step by step and without regard to speed:
// a plain search from every position, one range per match, one letter per byte with the ranges
// applied in recorded order, fragments where the colour pair changes, and each fragment written
// with the colour calls of the console. TConColorParser is checked against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/LocaleUpperCase.h"
#include "base/TerminalText.h"
#include "console/ColorParser.h"
#include "console/Console.h"

namespace reference {

// Every occurrence of needle in text from byte 0 on, the search resuming after each one.
inline std::vector<size_t> Occurrences(std::string_view text, std::string_view needle) {
  std::vector<size_t> found;
  for (size_t p = 0; p + needle.size() <= text.size();) {
    if (text.substr(p, needle.size()) == needle) {
      found.push_back(p);
      p += needle.size();
    } else {
      ++p;
    }
  }
  return found;
}

// The ranges of every highlight in text (1-based, inclusive), in recorded order. Without case
// sensitivity the search runs on the upper-cased forms, and a match covers every character of
// text whose upper-cased form it touches.
inline TRangesArray Ranges(const std::string& text, const TConParTextArray& highlights,
                           bool caseSensitive) {
  TRangesArray ranges;
  std::string upper;
  std::vector<size_t> charOf;  // byte of upper -> start of its character in text
  if (caseSensitive) {
    upper = text;
    for (size_t i = 0; i < text.size(); ++i) charOf.push_back(i);
  } else {
    TLocaleUpperCaser().Append(text, upper, &charOf);
  }
  // The end of the character that starts at start: the next character's start, or the end.
  const auto charEnd = [&](size_t start) {
    size_t end = text.size();
    for (const size_t c : charOf) {
      if (c > start && c < end) end = c;
    }
    return end;
  };
  for (const TConParTextRec& h : highlights) {
    if (h.Text.empty()) continue;
    std::string needle = h.Text;
    if (!caseSensitive) TLocaleUpperCaser().Upper(h.Text, needle);
    for (const size_t p : Occurrences(upper, needle)) {
      size_t first = text.size();
      size_t last = 0;
      for (size_t i = p; i < p + needle.size(); ++i) {
        first = std::min(first, charOf[i]);
        last = std::max(last, charOf[i]);
      }
      ranges.push_back({int32_t(first + 1), int32_t(charEnd(last)), h.TextColor, h.BgColor});
    }
  }
  return ranges;
}

// The fragments of text in the default pair with the highlights on top.
inline TConParTextArray Fragments(const std::string& text, TConsoleColors defaults,
                                  const TConParTextArray& highlights, bool caseSensitive) {
  TLetterArray letters;
  for (const char c : text) letters.push_back({c, defaults.TextColor, defaults.BgColor});
  for (const TRange& r : Ranges(text, highlights, caseSensitive)) {
    for (int32_t pos = r.PosStart; pos <= r.PosEnd; ++pos) {
      letters[size_t(pos - 1)].TextColor = r.TextColor;
      letters[size_t(pos - 1)].BgColor = r.BgColor;
    }
  }
  TConParTextArray fragments;
  TConParTextRec current{"", defaults.TextColor, defaults.BgColor};
  for (const TLetter& letter : letters) {
    if (letter.TextColor != current.TextColor || letter.BgColor != current.BgColor) {
      fragments.push_back(current);
      current = {std::string(1, letter.Ch), letter.TextColor, letter.BgColor};
    } else {
      current.Text.push_back(letter.Ch);
    }
  }
  if (!current.Text.empty()) fragments.push_back(current);
  return fragments;
}

// Writes the fragments and a line end as the highlighter does; where escape codes are in use,
// the bytes of each fragment from outsideStart of the whole text on are shown terminal-safe.
inline void WriteLine(const TConParTextArray& fragments, size_t outsideStart) {
  size_t pos = 0;
  for (const TConParTextRec& f : fragments) {
    std::string shown = f.Text;
    if (ConUseEscapeCodes()) {
      const size_t own = outsideStart <= pos ? 0 : std::min(f.Text.size(), outsideStart - pos);
      shown = f.Text.substr(0, own) + TerminalSafeText(f.Text.substr(own));
    }
    pos += f.Text.size();
    ConResetColors();
    if (shown == "\n") {
      ConWrite("\n");
      continue;
    }
    if (f.TextColor != CON_COLOR_NONE) ConSetTextColor(f.TextColor);
    if (f.BgColor != CON_COLOR_NONE) ConSetBackgroundColor(f.BgColor);
    ConWrite(shown);
  }
  ConResetColors();
  ConWrite("\n");
}

}  // namespace reference
