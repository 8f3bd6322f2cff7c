// TConColorParser::WriteLine and AppendLine, the makers of every highlighted line: exact bytes
// for a table of lines, and the same bytes as the reference highlighter over random lines,
// colours and highlight strings.
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "ReferenceHighlighter.h"
#include "console/ColorParser.h"

namespace {

constexpr uint8_t N = CON_COLOR_NONE;
const std::string HUS = Sgr(97) + Sgr(104);
const std::string HUS2 = Sgr(30) + Sgr(102);

std::string Written(TConColorParser& parser, const std::string& text, TConsoleColors colors,
                    size_t outsideStart, bool escapes) {
  TConsoleCapture capture(escapes);
  parser.WriteLine(text, colors, outsideStart);
  return capture.Out;
}

// AppendLine after what out already holds: it must write nothing itself.
std::string Appended(TConColorParser& parser, const std::string& text, TConsoleColors colors,
                     size_t outsideStart, bool escapes) {
  TConsoleCapture capture(escapes);
  std::string out = "held\n";
  parser.AppendLine(out, text, colors, outsideStart);
  EXPECT_EQ(capture.Out, "");
  return out;
}

std::string ReferenceWritten(const std::string& text, TConsoleColors colors,
                             const TConParTextArray& highlights, bool caseSensitive,
                             size_t outsideStart, bool escapes) {
  TConsoleCapture capture(escapes);
  reference::WriteLine(reference::Fragments(text, colors, highlights, caseSensitive), outsideStart);
  return capture.Out;
}

// The reference reads the documented examples as they are written.
TEST(ReferenceHighlighter, ReadsTheDocumentedExamples) {
  struct Case {
    const char* Name;
    std::string Text;
    TConsoleColors Defaults;
    TConParTextArray Highlights;
    bool CaseSensitive;
    TConParTextArray Fragments;
  };
  const Case cases[] = {
      {"RepeatedMatch",
       "abcabc",
       {N, N},
       {{"bc", 97, 104}},
       false,
       {{"a", N, N}, {"bc", 97, 104}, {"a", N, N}, {"bc", 97, 104}}},
      {"CaseIgnored",
       "abcAbcABC",
       {N, N},
       {{"ABC", 91, N}},
       false,
       {{"", N, N}, {"abcAbcABC", 91, N}}},
      {"CaseRespected",
       "abcAbcABC",
       {N, N},
       {{"ABC", 91, N}},
       true,
       {{"abcAbc", N, N}, {"ABC", 91, N}}},
      {"LaterHighlightWins",
       "abcd",
       {N, N},
       {{"abc", 91, N}, {"bcd", 92, N}},
       false,
       {{"", N, N}, {"a", 91, N}, {"bcd", 92, N}}},
      {"NoOverlapWithinOneString",
       "aaaaa",
       {N, N},
       {{"aa", 91, N}},
       true,
       {{"", N, N}, {"aaaa", 91, N}, {"a", N, N}}},
      {"DefaultsOnly", "line", {93, N}, {{"zz", 91, N}}, false, {{"line", 93, N}}},
      {"EmptyText", "", {93, N}, {{"a", 91, N}}, false, {}},
  };
  for (const Case& c : cases) {
    const TConParTextArray got =
        reference::Fragments(c.Text, c.Defaults, c.Highlights, c.CaseSensitive);
    ASSERT_EQ(got.size(), c.Fragments.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Text, c.Fragments[i].Text) << c.Name << " " << i;
      EXPECT_EQ(got[i].TextColor, c.Fragments[i].TextColor) << c.Name << " " << i;
      EXPECT_EQ(got[i].BgColor, c.Fragments[i].BgColor) << c.Name << " " << i;
    }
  }
}

struct TLineCase {
  const char* Name;
  std::string Text;
  size_t OutsideStart;
  TConsoleColors Colors;
  std::vector<std::string> Highlights;  // the first in HUS, the second in HUS2
  bool CaseSensitive;
  std::string Escaped;  // written with escape codes
  std::string Plain;    // written without
};

const TLineCase LINE_CASES[] = {
    {"NoColours",
     "/bin/tool",
     0,
     {N, N},
     {},
     false,
     RESET + "/bin/tool" + RESET + "\n",
     "/bin/tool\n"},
    {"LineColour",
     "/bin/run.sh",
     0,
     {93, N},
     {},
     false,
     RESET + Sgr(93) + "/bin/run.sh" + RESET + "\n",
     "/bin/run.sh\n"},
    {"ErrorColours",
     "- | /x",
     4,
     {97, 41},
     {},
     false,
     RESET + Sgr(97) + Sgr(41) + "- | /x" + RESET + "\n",
     "- | /x\n"},
    {"BackgroundOnly", "x", 0, {N, 44}, {}, false, RESET + Sgr(44) + "x" + RESET + "\n", "x\n"},
    {"EmptyLine", "", 0, {93, N}, {"a"}, false, RESET + "\n", "\n"},
    // A highlight at the start leaves an empty fragment in the line's pair.
    {"HighlightAtTheStart",
     "abc",
     0,
     {93, N},
     {"AB"},
     false,
     RESET + Sgr(93) + RESET + HUS + "ab" + RESET + Sgr(93) + "c" + RESET + "\n",
     "abc\n"},
    {"SecondStringWins",
     "qxzvqxzv",
     0,
     {N, N},
     {"qxzv", "zvq"},
     false,
     RESET + RESET + HUS + "qx" + RESET + HUS2 + "zvq" + RESET + HUS + "xzv" + RESET + "\n",
     "qxzvqxzv\n"},
    {"AdjacentMatches",
     "abab",
     0,
     {N, N},
     {"a", "b"},
     true,
     RESET + RESET + HUS + "a" + RESET + HUS2 + "b" + RESET + HUS + "a" + RESET + HUS2 + "b" +
         RESET + "\n",
     "abab\n"},
    // The program's bytes are written as given, the name's controls as "?".
    {"OwnTabOutsideTab",
     "1.\t/a\tb",
     3,
     {N, N},
     {},
     false,
     RESET + "1.\t/a?b" + RESET + "\n",
     "1.\t/a\tb\n"},
    {"OwnEscapeStays",
     "\x1b[1m|/x\x1b",
     5,
     {N, N},
     {},
     false,
     RESET + "\x1b[1m|/x?" + RESET + "\n",
     "\x1b[1m|/x\x1b\n"},
    // A highlight matches the bytes as they are, also a control that is shown as "?".
    {"TabHighlightedInBoth",
     "1.\t/a\tb",
     3,
     {93, N},
     {".\t", "\t"},
     false,
     RESET + Sgr(93) + "1" + RESET + HUS + "." + RESET + HUS2 + "\t" + RESET + Sgr(93) + "/a" +
         RESET + HUS2 + "?" + RESET + Sgr(93) + "b" + RESET + "\n",
     "1.\t/a\tb\n"},
    {"HighlightAcrossTheStartOfTheName",
     "1 | \x07x",
     4,
     {N, N},
     {"| \a"},
     false,
     RESET + "1 " + RESET + HUS + "| ?" + RESET + "x" + RESET + "\n",
     "1 | \x07x\n"},
    // A fragment that is only a line feed is a bare line end, unless the name holds it.
    {"OwnLineFeedFragment",
     "a\nb",
     2,
     {93, N},
     {"\n"},
     false,
     RESET + Sgr(93) + "a" + RESET + "\n" + RESET + Sgr(93) + "b" + RESET + "\n",
     "a\nb\n"},
    {"OutsideLineFeedFragment",
     "a\nb",
     1,
     {93, N},
     {"\n"},
     false,
     RESET + Sgr(93) + "a" + RESET + HUS + "?" + RESET + Sgr(93) + "b" + RESET + "\n",
     "a\nb\n"},
    // Each piece of the name is made safe as it reaches the terminal: between the two bytes of
    // an encoded C1 control a sequence stands, and the second byte alone is a C1 control too.
    {"EncodedControlSplitByAHighlight",
     "x\xc2\x9by",
     0,
     {N, N},
     {"\xc2"},
     true,
     RESET + "x" + RESET + HUS + "\xc2" + RESET + "?y" + RESET + "\n",
     "x\xc2\x9by\n"},
    {"EncodedControlWhole",
     "x\xc2\x9by",
     0,
     {N, N},
     {},
     true,
     RESET + "x?y" + RESET + "\n",
     "x\xc2\x9by\n"},
    {"OutsideStartBeyondTheText", "\t", 5, {N, N}, {}, false, RESET + "\t" + RESET + "\n", "\t\n"},
};

void PrintTo(const TLineCase& c, std::ostream* os) {
  *os << c.Name;
}

class LineWriterCase : public ::testing::TestWithParam<TLineCase> {};

TEST_P(LineWriterCase, ExactBytes) {
  const TLineCase& c = GetParam();
  TConColorParser parser;
  parser.CaseSensitive = c.CaseSensitive;
  for (size_t i = 0; i < c.Highlights.size(); ++i) {
    parser.AddHighlightedText(c.Highlights[i], i == 0 ? 97 : 30, i == 0 ? 104 : 102);
  }
  EXPECT_EQ(Written(parser, c.Text, c.Colors, c.OutsideStart, true), c.Escaped);
  EXPECT_EQ(Written(parser, c.Text, c.Colors, c.OutsideStart, false), c.Plain);
  // Gathered lines are the written ones, also from a copy of the parser (one per thread).
  TConColorParser copy(parser);
  EXPECT_EQ(Appended(parser, c.Text, c.Colors, c.OutsideStart, true), "held\n" + c.Escaped);
  EXPECT_EQ(Appended(copy, c.Text, c.Colors, c.OutsideStart, true), "held\n" + c.Escaped);
  EXPECT_EQ(Appended(copy, c.Text, c.Colors, c.OutsideStart, false), "held\n" + c.Plain);
  EXPECT_EQ(
      ReferenceWritten(c.Text, c.Colors, parser.Highlights, c.CaseSensitive, c.OutsideStart, true),
      c.Escaped);
  EXPECT_EQ(
      ReferenceWritten(c.Text, c.Colors, parser.Highlights, c.CaseSensitive, c.OutsideStart, false),
      c.Plain);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineWriterCase, ::testing::ValuesIn(LINE_CASES),
                         [](const ::testing::TestParamInfo<TLineCase>& info) {
                           return std::string(info.param.Name);
                         });

// Random lines in a UTF-8 locale, where upper-casing may change byte lengths.
class LineWriterUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// ASCII, letters whose upper-cased forms are shorter (U+0131, U+017F) or longer (U+0250), other
// UTF-8, pieces of characters, and the controls a name may hold.
const std::string PIECES[] = {"a",
                              "B",
                              "s",
                              "i",
                              "I",
                              "/",
                              " | ",
                              "?",
                              "\xC4\xB1",
                              "\xC5\xBF",
                              "\xC9\x90",
                              "\xC3\xA9",
                              "\xE2\x82\xAC",
                              "\xC3",
                              "\x89",
                              "\xFF",
                              std::string(1, '\0'),
                              "\t",
                              "\n",
                              "\x1b[31m",
                              "\x7f",
                              "\xC2\x9B",
                              "\x9B",
                              "\xE2\x82"};
const uint8_t TEXT_COLOURS[] = {N, 93, 96, 97, 30};
const uint8_t BG_COLOURS[] = {N, N, 41, 104, 102};

TEST_F(LineWriterUtf8, SameBytesAsTheReference) {
  std::mt19937 rng(20260);
  const auto pick = [&](size_t n) { return size_t(rng() % n); };
  const auto randomText = [&](size_t maxPieces) {
    std::string s;
    for (size_t i = pick(maxPieces + 1); i > 0; --i) s += PIECES[pick(std::size(PIECES))];
    return s;
  };
  TConColorParser parser;
  for (int round = 0; round < 20000; ++round) {
    parser.Reset();
    parser.CaseSensitive = pick(2) == 0;
    const TConsoleColors colors{TEXT_COLOURS[pick(std::size(TEXT_COLOURS))],
                                BG_COLOURS[pick(std::size(BG_COLOURS))]};
    for (size_t h = pick(4); h > 0; --h) {
      // Now and then a highlight in the line's own pair, which merges with it.
      const bool likeLine = pick(8) == 0;
      parser.AddHighlightedText(randomText(2), likeLine ? colors.TextColor : TEXT_COLOURS[pick(5)],
                                likeLine ? colors.BgColor : BG_COLOURS[pick(5)]);
    }
    const std::string text = randomText(10);
    const size_t outsideStart = pick(text.size() + 2);
    for (const bool escapes : {true, false}) {
      const std::string reference = ReferenceWritten(text, colors, parser.Highlights,
                                                     parser.CaseSensitive, outsideStart, escapes);
      ASSERT_EQ(Written(parser, text, colors, outsideStart, escapes), reference)
          << "round " << round << (escapes ? " with" : " without") << " escape codes";
      ASSERT_EQ(Appended(parser, text, colors, outsideStart, escapes), "held\n" + reference)
          << "round " << round << (escapes ? " with" : " without") << " escape codes";
    }
    // Parse gives the same fragments as the reference.
    parser.ClearResults();
    parser.SetText(text);
    parser.SetDefaultColors(colors.TextColor, colors.BgColor);
    parser.Parse();
    const TConParTextArray expected =
        reference::Fragments(text, colors, parser.Highlights, parser.CaseSensitive);
    ASSERT_EQ(parser.Results.size(), expected.size()) << "round " << round;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(parser.Results[i].Text, expected[i].Text) << "round " << round;
      ASSERT_EQ(parser.Results[i].TextColor, expected[i].TextColor) << "round " << round;
      ASSERT_EQ(parser.Results[i].BgColor, expected[i].BgColor) << "round " << round;
    }
  }
}

// Long lines of printable ASCII with one control or non-ASCII byte at every position, so that
// every place in a block of the fast check is tried.
TEST(LineWriter, EveryPositionOfOneByteInTheName) {
  TConColorParser parser;
  for (const char odd : {'\x01', '\x1f', '\x7f', '\x9b', '\xc3', '\n'}) {
    for (size_t at = 0; at < 40; ++at) {
      std::string text = "  1. | " + std::string(40, 'n');
      text[7 + at] = odd;
      for (const bool escapes : {true, false}) {
        EXPECT_EQ(Written(parser, text, {93, N}, 7, escapes),
                  ReferenceWritten(text, {93, N}, {}, false, 7, escapes))
            << int(static_cast<unsigned char>(odd)) << " at " << at;
      }
    }
  }
}

}  // namespace
