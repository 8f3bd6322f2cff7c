/*
 * Runs TConColorParser over texts with highlights and compares the coloured fragments it cuts them
 * into, then the bytes it writes for such fragments. ParseCase prepares a parser from a table row,
 * parses and hands back copies of the fragments. One group of cases needs a UTF-8 locale, because
 * ignoring case there can change how many bytes a letter takes; the locale is process-wide, so the
 * fixture puts the old one back.
 */
#include "console/ColorParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "ConsoleCapture.h"

namespace {

constexpr uint8_t N = CON_COLOR_NONE;

struct TFrag {
  std::string Text;
  uint8_t TextColor;
  uint8_t BgColor;
  bool operator==(const TFrag&) const = default;
};

// Used by the test library to print a mismatch. The colours are cast to int because uint8_t would
// be written as a character.
std::ostream& operator<<(std::ostream& os, const TFrag& f) {
  return os << "{\"" << f.Text << "\" " << int(f.TextColor) << "/" << int(f.BgColor) << "}";
}

struct THighlight {
  std::string Text;
  uint8_t TextColor;
  uint8_t BgColor;
};

struct TParseCase {
  const char* Name;
  std::string Text;
  bool CaseSensitive;
  uint8_t DefaultText;
  uint8_t DefaultBg;
  std::vector<THighlight> Highlights;
  // The fragments in text order; neighbours with equal colours are joined. Where the text begins
  // with a match in other colours than the defaults, an empty fragment with the default colours
  // stands first: "Abc" matched whole gives "" and "Abc".
  std::vector<TFrag> Expected;
};

std::vector<TFrag> Fragments(const TConColorParser& p) {
  std::vector<TFrag> out;
  for (const TConParTextRec& r : p.Results) out.push_back({r.Text, r.TextColor, r.BgColor});
  return out;
}

// Reset keeps CaseSensitive, so each case sets it anew. Parse works on the text, colours and
// highlights set before it, hence it comes last.
std::vector<TFrag> ParseCase(TConColorParser& p, const TParseCase& c) {
  p.Reset();
  p.CaseSensitive = c.CaseSensitive;
  for (const THighlight& h : c.Highlights) p.AddHighlightedText(h.Text, h.TextColor, h.BgColor);
  p.ClearResults();
  p.SetText(c.Text);
  p.SetDefaultColors(c.DefaultText, c.DefaultBg);
  p.Parse();
  return Fragments(p);
}

// Locale-independent cases: ASCII only.
const TParseCase ASCII_CASES[] = {
    {"repeated",
     "abcabc",
     false,
     N,
     N,
     {{"bc", 97, 104}},
     {{"a", N, N}, {"bc", 97, 104}, {"a", N, N}, {"bc", 97, 104}}},
    {"ignore case lower",
     "xabcx",
     false,
     N,
     N,
     {{"ABC", 91, N}},
     {{"x", N, N}, {"abc", 91, N}, {"x", N, N}}},
    {"ignore case mixed", "Abc", false, N, N, {{"ABC", 91, N}}, {{"", N, N}, {"Abc", 91, N}}},
    {"case sensitive miss", "abc Abc", true, N, N, {{"ABC", 91, N}}, {{"abc Abc", N, N}}},
    {"case sensitive hit",
     "abc ABC",
     true,
     N,
     N,
     {{"ABC", 91, N}},
     {{"abc ", N, N}, {"ABC", 91, N}}},
    {"later highlight wins",
     "abcd",
     false,
     N,
     N,
     {{"abc", 91, N}, {"bcd", 92, N}},
     {{"", N, N}, {"a", 91, N}, {"bcd", 92, N}}},
    {"no overlap within one highlight",
     "aaaa",
     false,
     N,
     N,
     {{"aa", 91, N}},
     {{"", N, N}, {"aaaa", 91, N}}},
    {"odd run leaves the tail",
     "aaaaa",
     false,
     N,
     N,
     {{"aa", 91, N}},
     {{"", N, N}, {"aaaa", 91, N}, {"a", N, N}}},
    {"defaults only", "line", false, 93, N, {{"zz", 91, N}}, {{"line", 93, N}}},
    {"highlight equal to defaults merges", "abc", false, 93, N, {{"b", 93, N}}, {{"abc", 93, N}}},
    {"whole text", "abc", false, 93, 40, {{"ABC", 91, 101}}, {{"", 93, 40}, {"abc", 91, 101}}},
    {"empty text", "", false, 93, N, {{"a", 91, N}}, {}},
    {"highlight longer than text", "ab", false, N, N, {{"abc", 91, N}}, {{"ab", N, N}}},
    {"empty highlight ignored", "ab", false, N, N, {{"", 91, N}}, {{"ab", N, N}}},
    {"adjacent matches of two highlights",
     "abab",
     true,
     N,
     N,
     {{"a", 91, N}, {"b", 92, N}},
     {{"", N, N}, {"a", 91, N}, {"b", 92, N}, {"a", 91, N}, {"b", 92, N}}},
    {"line feed fragment",
     "x\ny",
     true,
     N,
     N,
     {{"\n", 91, N}},
     {{"x", N, N}, {"\n", 91, N}, {"y", N, N}}},
};

// One parser serves all cases, so anything Reset left behind could show in the next case. In
// "later highlight wins", "abc" colours bytes 0 to 2 with 91, then "bcd" takes bytes 1 to 3 with
// 92, which leaves "a" alone in 91.
TEST(TConColorParser, AsciiCases) {
  TConColorParser p;
  for (const TParseCase& c : ASCII_CASES) EXPECT_EQ(ParseCase(p, c), c.Expected) << c.Name;
}

// Upper-casing that changes byte lengths, in a UTF-8 locale.
class TConColorParserUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    // setlocale with a null pointer just asks for the current name. The name is copied because a
    // later setlocale call may overwrite it, and taken before the skip because TearDown runs for
    // skipped tests too.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// U+0131 (2 bytes) and U+017F (2 bytes) upper-case to 1-byte "I" and "S"; U+0250 (2 bytes)
// upper-cases to U+2C6F (3 bytes).
const std::string DOTLESS_I = "\xC4\xB1";
const std::string LONG_S = "\xC5\xBF";
const std::string TURNED_A = "\xC9\x90";
// Both forms take two bytes and share the first, C3, so folding keeps the length. The cases that
// split this character use C3 or 89 alone.
const std::string E_ACUTE = "\xC3\xA9";
const std::string E_ACUTE_UPPER = "\xC3\x89";

// Ignoring case compares upper-cased forms, while the colours apply to bytes of the original. Two
// DOTLESS_I and "ab" are 6 bytes, their upper form "IIAB" is 4: the match at offset 2 has to land
// on offset 4. With two TURNED_A and "x" the upper form has 7 bytes for 5, and offset 6 goes back
// to 4. The strings above must be defined first, since the table copies them at start-up.
const TParseCase UTF8_CASES[] = {
    {"non-ASCII letters fold",
     "x" + E_ACUTE + "x",
     false,
     N,
     N,
     {{E_ACUTE_UPPER, 91, N}},
     {{"x", N, N}, {E_ACUTE, 91, N}, {"x", N, N}}},
    {"shorter upper form, match at start",
     DOTLESS_I + "x",
     false,
     N,
     N,
     {{"I", 91, N}},
     {{"", N, N}, {DOTLESS_I, 91, N}, {"x", N, N}}},
    {"shorter upper form repeated",
     DOTLESS_I + DOTLESS_I,
     false,
     N,
     N,
     {{"i", 91, N}},
     {{"", N, N}, {DOTLESS_I + DOTLESS_I, 91, N}}},
    // before: positions from the upper text coloured bytes inside the wrong characters
    {"shift after shorter forms",
     DOTLESS_I + DOTLESS_I + "ab",
     false,
     N,
     N,
     {{"AB", 91, N}},
     {{DOTLESS_I + DOTLESS_I, N, N}, {"ab", 91, N}}},
    {"highlight shorter when upper-cased",
     "a" + LONG_S + "b",
     false,
     N,
     N,
     {{LONG_S, 92, N}},
     {{"a", N, N}, {LONG_S, 92, N}, {"b", N, N}}},
    {"plain s matches long s",
     "as" + LONG_S,
     false,
     N,
     N,
     {{"SS", 92, N}},
     {{"a", N, N}, {"s" + LONG_S, 92, N}}},
    // before: the range reached two bytes past the end of the text
    {"longer upper form",
     TURNED_A + TURNED_A + "x",
     false,
     N,
     N,
     {{"x", 91, N}},
     {{TURNED_A + TURNED_A, N, N}, {"x", 91, N}}},
    {"longer upper form matched",
     "a" + TURNED_A,
     false,
     N,
     N,
     {{TURNED_A, 91, N}},
     {{"a", N, N}, {TURNED_A, 91, N}}},
    {"invalid bytes unchanged",
     "\xFF\xFE"
     "ab\xC3",
     false,
     N,
     N,
     {{"AB", 91, N}},
     {{"\xFF\xFE", N, N}, {"ab", 91, N}, {"\xC3", N, N}}},
    {"match ending inside a character colours all of it",
     "x" + E_ACUTE + "y",
     false,
     N,
     N,
     {{"X\xC3", 91, N}},
     {{"", N, N}, {"x" + E_ACUTE, 91, N}, {"y", N, N}}},
    {"match starting inside a character colours all of it",
     "x" + E_ACUTE + "y",
     false,
     N,
     N,
     {{"\x89Y", 91, N}},
     {{"x", N, N}, {E_ACUTE + "y", 91, N}}},
    {"case sensitive leaves non-ASCII alone",
     E_ACUTE,
     true,
     N,
     N,
     {{E_ACUTE_UPPER, 91, N}},
     {{E_ACUTE, N, N}}},
};

TEST_F(TConColorParserUtf8, LengthChangingCases) {
  TConColorParser p;
  for (const TParseCase& c : UTF8_CASES) EXPECT_EQ(ParseCase(p, c), c.Expected) << c.Name;
}

// Whatever the input, the fragments put together give back the text, and only the first
// fragment may be empty.
TEST_F(TConColorParserUtf8, RandomInputsKeepTheText) {
  // Whole characters mixed with a stray continuation byte, lead bytes without their rest and a
  // zero byte. The zero byte needs the counted constructor, as a plain literal would end at it and
  // give an empty string.
  const std::string pieces[] = {"a",
                                "B",
                                "s",
                                "i",
                                "I",
                                DOTLESS_I,
                                LONG_S,
                                TURNED_A,
                                E_ACUTE,
                                "\xC3",
                                "\x89",
                                "\xFF",
                                std::string(1, '\0'),
                                "\xE2\x82"};
  std::mt19937 rng(12345);
  auto randomText = [&](size_t maxPieces) {
    std::string s;
    const size_t n = rng() % (maxPieces + 1);
    for (size_t i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
  };
  TConColorParser p;
  for (int round = 0; round < 3000; ++round) {
    p.Reset();
    p.CaseSensitive = rng() % 4 == 0;
    // The colours are 91, 92 and 93. The last equals the default set below, so its matches merge
    // with plain text and can also take colours away from earlier highlights.
    for (int h = 0; h < 3; ++h) p.AddHighlightedText(randomText(3), uint8_t(91 + h), N);
    p.ClearResults();
    p.SetText(randomText(12));
    p.SetDefaultColors(93, N);
    p.Parse();
    std::string joined;
    for (size_t i = 0; i < p.Results.size(); ++i) {
      if (i > 0) {
        EXPECT_FALSE(p.Results[i].Text.empty()) << round;
      }
      joined += p.Results[i].Text;
    }
    ASSERT_EQ(joined, p.Text) << round;
  }
}

TEST(TConColorParser, ResetKeepsCaseSensitivity) {
  TConColorParser p;
  EXPECT_FALSE(p.CaseSensitive);
  p.CaseSensitive = true;
  p.AddHighlightedText("a", 91, N);
  p.SetText("a");
  p.SetDefaultColors(93, 41);
  p.Parse();
  // By now every member checked below differs from its initial value, so one that Reset passed
  // over would be noticed.
  p.Reset();
  EXPECT_TRUE(p.CaseSensitive);
  EXPECT_TRUE(p.Highlights.empty());
  EXPECT_TRUE(p.Results.empty());
  EXPECT_EQ(p.Text, "");
  EXPECT_EQ(p.DefaultTextColor, N);
  EXPECT_EQ(p.DefaultBgColor, N);
}

TEST(TConColorParser, ParseAppendsUntilCleared) {
  TConColorParser p;
  p.SetText("ab");
  p.Parse();
  p.Parse();
  // The second call adds its fragment after the first and does not merge the two, though their
  // colours are equal. The extra parentheses keep the commas of the list from splitting the
  // macro's arguments.
  EXPECT_EQ(Fragments(p), (std::vector<TFrag>{{"ab", N, N}, {"ab", N, N}}));
  p.ClearResults();
  EXPECT_TRUE(p.Results.empty());
}

TEST(TConColorParser, DefaultColorsFromWord) {
  TConColorParser p;
  p.SetDefaultColors(TConsoleColors{97, 41}.AsWord());
  EXPECT_EQ(p.DefaultTextColor, 97);
  EXPECT_EQ(p.DefaultBgColor, 41);
}

struct TWriteCase {
  const char* Name;
  std::vector<TFrag> Results;
  // The bytes with escape codes on: one RESET first, then for each fragment its colour codes, its
  // text and a RESET. An empty fragment still adds its RESET, and a line feed fragment goes out
  // without colours.
  std::string Escaped;
};

const TWriteCase WRITE_CASES[] = {
    {"defaults only", {{"line", 93, N}}, RESET + "\x1b[93mline" + RESET},
    {"leading empty fragment",
     {{"", N, N}, {"ab", 91, 104}, {"c", N, N}},
     RESET + RESET + "\x1b[91m\x1b[104mab" + RESET + "c" + RESET},
    {"line feed fragment is a bare line end",
     {{"x", 93, N}, {"\n", 91, 41}},
     RESET + "\x1b[93mx" + RESET + "\n" + RESET},
    {"background only", {{"x", N, 44}}, RESET + "\x1b[44mx" + RESET},
    {"no fragments", {}, RESET},
};

TEST(TConColorParser, WriteResults) {
  for (const TWriteCase& c : WRITE_CASES) {
    TConColorParser p;
    std::string plain;
    for (const TFrag& f : c.Results) {
      p.Results.push_back({f.Text, f.TextColor, f.BgColor});
      plain += f.Text;
    }
    {
      TConsoleCapture cap(true);
      p.WriteResults();
      EXPECT_EQ(cap.Out, c.Escaped) << c.Name;
    }
    {
      TConsoleCapture cap(false);
      // The same Results are written a second time, now as bare text; writing does not use them
      // up.
      p.WriteResults();
      EXPECT_EQ(cap.Out, plain) << c.Name;
    }
  }
}

TEST(TConColorParser, ReusedPerLine) {
  TConColorParser p;
  p.AddHighlightedText("bin", 91, N);
  TConsoleCapture cap(true);
  for (const char* line : {"/usr/bin/", "/opt/x/"}) {
    // Needed for each line because Parse appends. The highlights stay, so "bin" is added once for
    // both lines.
    p.ClearResults();
    p.SetText(line);
    p.SetDefaultColors(93, N);
    p.Parse();
    p.WriteResults();
    ConWrite("\n");
  }
  EXPECT_EQ(cap.Out, RESET + "\x1b[93m/usr/" + RESET + "\x1b[91mbin" + RESET + "\x1b[93m/" + RESET +
                         "\n" + RESET + "\x1b[93m/opt/x/" + RESET + "\n");
}

}  // namespace
