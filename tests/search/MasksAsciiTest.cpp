// The ASCII shortcut of the matcher against its character-by-character path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/Masks.h"

namespace {

void Enumerate(const std::vector<std::string>& tokens, size_t maxLen, const std::string& prefix,
               std::vector<std::string>& out) {
  out.push_back(prefix);
  if (maxLen == 0) return;
  for (const std::string& t : tokens) Enumerate(tokens, maxLen - 1, prefix + t, out);
}

struct EnumerationCase {
  const char* Label;
  std::vector<std::string> MaskTokens;
  size_t MaskLength;
  std::vector<std::string> NameTokens;
  size_t NameLength;
};

// Every mask and every name built from the tokens up to the lengths, in both case modes.
const EnumerationCase ENUMERATIONS[] = {
    {"WildcardsAndLetters",
     {"a", "*", "?", "[ab]", "[!a]", "B", "[A-C]"},
     4,
     {"a", "b", "A", "."},
     5},
    // A multi-byte literal can never match an ASCII character; names with one take the other path.
    {"MultiByteLiterals",
     {"a", "*", "?", "\xC3\xA9", "\xC3"},
     3,
     {"a", "\xC3\xA9", "\xC3", "x"},
     4},
    // Eight-byte words and their tails: the ASCII test reads names in words.
    {"LongNames", {"*", "a", "?"}, 3, {"a", "aaaaaaa", "Aaaaaaaa", "b"}, 3},
};

class MasksAsciiTest : public testing::TestWithParam<EnumerationCase> {};

TEST_P(MasksAsciiTest, ShortcutAgreesWithCharacterMatch) {
  const EnumerationCase& c = GetParam();
  std::vector<std::string> masks, names;
  Enumerate(c.MaskTokens, c.MaskLength, "", masks);
  Enumerate(c.NameTokens, c.NameLength, "", names);
  size_t disagreements = 0;
  for (bool caseSensitive : {true, false}) {
    for (const std::string& m : masks) {
      TMask mask(m, caseSensitive);
      for (const std::string& name : names) {
        const bool expected = mask.MatchesNameByCharacters(name);
        if (mask.MatchesName(name) != expected && ++disagreements <= 10)
          ADD_FAILURE() << "mask \"" << m << "\" cs=" << caseSensitive << " name \"" << name
                        << "\" expected " << expected;
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

INSTANTIATE_TEST_SUITE_P(Enumerations, MasksAsciiTest, testing::ValuesIn(ENUMERATIONS),
                         [](const testing::TestParamInfo<EnumerationCase>& info) {
                           return std::string(info.param.Label);
                         });

struct ByteCase {
  const char* Label;
  const char* Mask;
  bool CaseSensitive;
  std::string Name;
  bool Expected;
};

const ByteCase BYTE_CASES[] = {
    // A high byte at the end of the last full word still leaves the shortcut.
    {"HighByteEndsLastWord", "????????", true, std::string("abcdefg\xC3\xA9", 9), true},
    {"HighByteEndsLastWordOneTooMany", "?????????", true, std::string("abcdefg\xC3\xA9", 9), false},
    // A high byte in the tail after the words.
    {"HighByteInTail", "??????????", true, std::string("abcdefghi\xC3\xA9", 11), true},
    // Control bytes and DEL are ASCII characters like any other.
    {"ControlByte", "?", true, std::string("\x01", 1), true},
    {"Delete", "?", true, std::string("\x7F", 1), true},
    {"DeleteInNegatedSet", "[!a]", true, std::string("\x7F", 1), true},
    {"CaseInsensitiveSuffix", "*.SH", false, "RUN.sh", true},
    {"CaseInsensitiveRange", "[a-c]x", false, "BX", true},
};

class MasksAsciiBytesTest : public testing::TestWithParam<ByteCase> {};

TEST_P(MasksAsciiBytesTest, BothPathsGiveTheExpectedAnswer) {
  const ByteCase& c = GetParam();
  TMask mask(c.Mask, c.CaseSensitive);
  EXPECT_EQ(mask.MatchesName(c.Name), c.Expected);
  EXPECT_EQ(mask.MatchesNameByCharacters(c.Name), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MasksAsciiBytesTest, testing::ValuesIn(BYTE_CASES),
                         [](const testing::TestParamInfo<ByteCase>& info) {
                           return std::string(info.param.Label);
                         });

}  // namespace
