#include "base/TerminalText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct TCase {
  const char* Name;
  std::string Text;
  std::string Shown;
};

void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.Name;
}

const TCase CASES[] = {
    {"Plain", "plain /usr/bin", "plain /usr/bin"},
    {"Empty", "", ""},
    {"Nul", std::string("a\0b", 3), "a?b"},
    {"Escape", "\x1b[31mred", "?[31mred"},
    {"TabLineFeedReturn", "tab\there\nline\r", "tab?here?line?"},
    {"Delete", "del\x7f", "del?"},
    {"UnitSeparator", "\x1f ", "? "},
    {"Printable7Bit", " ~", " ~"},
    // U+0080 to U+009F: one "?" for the two bytes, as for a control byte.
    {"EncodedCsi",
     "a\xc2\x9b"
     "31mb",
     "a?31mb"},
    {"EncodedFirstC1", "\xc2\x80", "?"},
    {"EncodedLastC1", "\xc2\x9f", "?"},
    {"EncodedOsc",
     "\xc2\x9d"
     "0;x\xc2\x9c",
     "?0;x?"},
    {"NoBreakSpaceStays", "\xc2\xa0", "\xc2\xa0"},
    {"LatinStays", "\xc3\xbcn\xc3\xaf", "\xc3\xbcn\xc3\xaf"},
    {"ThreeBytesWithC1ContinuationStay", "\xe2\x82\xac \xe2\x80\x9c", "\xe2\x82\xac \xe2\x80\x9c"},
    {"FourBytesStay", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"MaximumStays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    // Bytes 0x80 to 0x9F outside a well-formed sequence are C1 controls to an 8-bit terminal.
    {"StrayCsi",
     "a\x9b"
     "31mb",
     "a?31mb"},
    {"StrayRange", "\x80\x9f\xa0\xbf", "??\xa0\xbf"},
    {"CutSequence", "\xe2\x82", "\xe2?"},
    {"LeadWithoutContinuation", "\xc3\x41", "\xc3\x41"},
    {"OverlongEscape", "\xc0\x9b", "\xc0?"},
    {"OverlongC1", "\xe0\x82\x9b", "\xe0??"},
    {"Surrogate", "\xed\xa0\x80", "\xed\xa0?"},
    {"BeyondMaximum", "\xf4\x90\x80\x80", "\xf4???"},
    {"InvalidLeadsStay", "\xff\xfe\xf8", "\xff\xfe\xf8"},
    {"C1AfterInvalidLead", "\xc2\xc2\x85", "\xc2?"},
    {"EncodedC1AtEnd", "name\xc2", "name\xc2"},
};

class TerminalTextTest : public ::testing::TestWithParam<TCase> {};

TEST_P(TerminalTextTest, ControlsShownAsQuestionMarks) {
  const TCase& c = GetParam();
  EXPECT_EQ(TerminalSafeText(c.Text), c.Shown);
  EXPECT_EQ(HasTerminalControls(c.Text), c.Shown != c.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalTextTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           return std::string(info.param.Name);
                         });

// Every byte alone and after a C2 lead: only the controls change.
TEST(TerminalText, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string alone(1, char(b));
    const bool control = b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F);
    EXPECT_EQ(TerminalSafeText(alone), control ? "?" : alone) << b;
    const std::string afterLead = std::string("\xc2") + char(b);
    const std::string expected = b >= 0x80 && b <= 0x9F   ? "?"
                                 : b >= 0xA0 && b <= 0xBF ? afterLead
                                                          : "\xc2" + TerminalSafeText(alone);
    EXPECT_EQ(TerminalSafeText(afterLead), expected) << b;
  }
}

// The fast check takes eight bytes at a time: one byte of every kind at every place of two
// blocks and of the tail, among printable ASCII, gives what the byte-by-byte walk gives.
TEST(TerminalText, EveryByteAtEveryPlace) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'p');
      text[at] = char(b);
      const bool control = b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F);
      std::string expected = text;
      if (control) expected[at] = '?';
      EXPECT_EQ(HasTerminalControls(text), control) << b << " at " << at;
      std::string appended = "before";
      AppendTerminalSafeText(appended, text);
      EXPECT_EQ(appended, "before" + expected) << b << " at " << at;
    }
  }
}

// Random texts of printable runs, controls and UTF-8: appending gives TerminalSafeText, and a
// text holds controls exactly when that changes it.
TEST(TerminalText, AppendedAsShown) {
  const std::string pieces[] = {"abcdefgh", " ~",       "/usr/bin/", "\x1b",     "\x7f",
                                "\t",       "\xc2\x9b", "\x9b",      "\xc3\xa9", "\xe2\x82\xac",
                                "\xe2\x82", "\xff",     "\xc2"};
  std::mt19937 rng(2026);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t n = rng() % 12; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    std::string appended = "x";
    AppendTerminalSafeText(appended, text);
    ASSERT_EQ(appended, "x" + TerminalSafeText(text)) << round;
    ASSERT_EQ(HasTerminalControls(text), TerminalSafeText(text) != text) << round;
  }
}

}  // namespace
