/*
 * Checks FindBreakPos on its own and then WrapText, which cuts a text into lines of a given width
 * and indents the continuation lines. Both have a table of inputs and exact results that one loop
 * runs through. A last test feeds in random texts and widths, where just the surviving characters
 * are compared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "cmdline/CmdLineParser.h"

namespace {

struct BreakCase {
  const char* Text;
  int32_t MaxPos;
  // The 1-based position of the last break character at or before MaxPos: "a b c" gives 4 for 5
  // and 2 for 3. It is -1 when there is none or when MaxPos lies outside 1 to the text's length.
  int32_t Expected;
};

constexpr BreakCase BREAK_CASES[] = {
    {"", 1, -1},          {"a b", 0, -1}, {"a b", -5, -1}, {"a b", 4, -1},  {"a b", 3, 2},
    {"a b", 2, 2},        {"a b", 1, -1}, {"abc", 3, -1},  {"a b c", 5, 4}, {"a b c", 3, 2},
    {"ab ", 3, 3},        {"a-b", 3, 2},  {"a=b", 3, 2},   {"a/b", 3, -1},  {"a b", INT_MAX, -1},
    {"a b", INT_MIN, -1}, {" ", 1, 1},
};

TEST(FindBreakPos, Table) {
  for (const BreakCase& c : BREAK_CASES) {
    EXPECT_EQ(FindBreakPos(c.Text, c.MaxPos), c.Expected) << '"' << c.Text << "\" " << c.MaxPos;
  }
}

TEST(FindBreakPos, BreakCharacterSet) {
  const std::string breaks = " @!\"#$%()*+,-.:;<=>[\\]^{|}~";
  const std::string nonBreaks = "azAZ09_'&/?`\t\n";
  for (char c : breaks) EXPECT_EQ(FindBreakPos(std::string("x") + c + "x", 3), 2) << c;
  for (char c : nonBreaks) EXPECT_EQ(FindBreakPos(std::string("x") + c + "x", 3), -1) << c;
  int count = 0;
  // Tries every byte as a one-character text. The total equals the 27 characters in breaks, so no
  // byte outside that list can be a break.
  for (int b = 0; b < 256; ++b) {
    if (FindBreakPos(std::string(1, static_cast<char>(b)), 1) == 1) ++count;
  }
  EXPECT_EQ(count, 27);  // high bytes of UTF-8 text never break
}

struct WrapCase {
  const char* Title;
  std::string Text;
  int32_t MaxLen;
  int32_t Indent;
  std::string Expected;
};

// A text no longer than the indent comes back untouched, trailing blanks included. With width 8
// and indent 2 the second line has 6 columns, so "ccc ddd" breaks after "ccc"; a hard cut ignores
// the indent and takes the full width.
const std::vector<WrapCase>& WrapCases() {
  static const std::vector<WrapCase> cases = {
      {"not longer than the indent", "ab  ", 1, 10, "ab  "},
      {"length equal to the indent", "abc", 1, 3, "abc"},
      {"zero width", "a b c d", 0, 0, "a b c d"},
      {"negative width", "a b c d", -3, 0, "a b c d"},
      {"first line keeps its break space", "aaa bbb ccc", 5, 0, "aaa \nbbb\nccc"},
      {"continuations are indented", "aaa bbb ccc ddd", 8, 2, "aaa bbb \n  ccc\n  ddd"},
      {"break after a hyphen inside a word", "xx well-known", 10, 0, "xx well-\nknown"},
      {"hard cut", "abcdefghij", 4, 0, "abcd\nefgh\nij"},
      {"hard cut takes the whole width", "abcdefghijkl", 6, 2, "abcdef\n  ghijkl"},
      {"short remainder taken whole", "aaaa bb cc", 5, 3, "aaaa \n   bb cc"},
      {"continuation lines are trimmed", "a   b", 2, 0, "a \n\nb"},
      {"trailing blanks of the result go", "ab  ", 2, 0, "ab"},
      {"indent wider than the width", "aaaa bbbb cccc", 4, 6,
       "aaaa\n      bbb\n      b cc\n      cc"},
      {"negative indent", "aaa bbb", 4, -3, "aaa \nbbb"},
      {"width of one", "ab cd", 1, 0, "a\nb\n\nc\nd"},
      {"huge width", "a b", INT_MAX, 0, "a b"},
      {"most negative indent", "a b", 5, INT_MIN, "a b"},
      {"huge width with negative indent", "a b c", INT_MAX, -1, "a b c"},
  };
  return cases;
}

TEST(WrapText, Table) {
  for (const WrapCase& c : WrapCases()) {
    EXPECT_EQ(WrapText(c.Text, c.MaxLen, c.Indent), c.Expected) << c.Title;
  }
}

// The unsigned cast keeps bytes above 127, which would compare as negative where char is signed.
std::string Visible(const std::string& s) {
  std::string r;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) r += c;
  return r;
}

// Wrapping only inserts line ends and indents and drops blanks at the cuts: the visible
// characters stay, in order, whatever the widths.
TEST(WrapText, KeepsVisibleCharactersForAnyWidths) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ab -=\t/";
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 24, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    // The cast comes before the subtraction so that values below zero stay signed: widths run from
    // -4 to 15, indents from -4 to 19.
    const int32_t maxLen = static_cast<int32_t>(rng() % 20) - 4;
    const int32_t indent = static_cast<int32_t>(rng() % 24) - 4;
    const std::string wrapped = WrapText(text, maxLen, indent);
    ASSERT_EQ(Visible(wrapped), Visible(text)) << '"' << text << "\" " << maxLen << ' ' << indent;
  }
}

}  // namespace
