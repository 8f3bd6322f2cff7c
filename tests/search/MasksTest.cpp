#include "search/Masks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace {

struct MatchCase {
  const char* Mask;
  bool CaseSensitive;
  const char* Name;
  bool Expected;
};

constexpr MatchCase MATCH_CASES[] = {
    {"*", true, "", true},
    {"*", true, "anything", true},
    {"*", true, ".profile", true},
    {"", true, "", true},
    {"", true, "a", false},
    {"**", true, "", true},
    {"*.*", true, "README", false},
    {"*.*", true, "a.b", true},
    {"*.*", true, ".", true},
    {"a**b", true, "ab", true},
    {"a**b", true, "axb", true},
    {"a**b", true, "axxb", true},
    {"a**b", true, "axxc", false},
    {"?", true, "", false},
    {"?", true, "x", true},
    {"?", true, "\xC3\xA9", true},  // é is one character
    {"??", true, "\xC3\xA9", false},
    {"?", true, "\xC3", true},  // a stray lead byte is one character
    {"??", true,
     "\xC3"
     "A",
     true},  // C3 41 is two characters
    {"?", true, "\xF0\x9F\x98\x80", true},
    {"[ab]*", true, "apple", true},
    {"[ab]*", true, "banana", true},
    {"[ab]*", true, "cherry", false},
    {"[!ab]*", true, "cherry", true},
    {"[!ab]*", true, "apple", false},
    {"[!a]", true, "\xC3\xA9", false},  // multi-byte characters never match a set
    {"[!a]", true, "b", true},
    {"[a-c]", false, "B", true},
    {"[a-c]", true, "B", false},
    {"[A-Z]", false, "q", true},
    {"[A-Z]", false, "Q", true},
    {"[A-Z]", true, "q", false},
    {"[a-c-e]", true, "d", true},
    {"[a-c-e]", true, "f", false},
    {"[z-a]", true, "z", true},
    {"[z-a]", true, "m", false},
    {"[+--]", true, "-", true},
    {"[+--]", true, ",", true},
    {"[^a]", true, "^", true},
    {"[^a]", true, "b", false},
    {"[a-]]", true, "a", true},  // the empty range a..] leaves the set {a}
    {"\\*", true, "\\abc", true},
    {"\\*", true, "abc", false},
    {"a]", true, "a]", true},
    {"????", true, "abc", false},
    {"????", true, "abcd", true},
    {"????", true, "abcde", false},
    {"a*b*c", true, "abc", true},
    {"a*b*c", true, "aXbYc", true},
    {"a*b*c", true, "aXbYcZ", false},
    {"a*b*c", true, "acb", false},
    {"*ab", true, "aab", true},
    {"*ab", true, "abab", true},
    {"*a?", true, "aaa", true},
    {"*.so*", true, "libc.so.6", true},
    {"lib?.so*", true, "libm.so", true},
    {"*.SH", true, "a.sh", false},
    {"*.SH", false, "a.sh", true},
    {"*.sh", false, "A.SH", true},
    {"\xC3\x84"
     "B*",
     false,
     "\xC3\xA4"
     "bc",
     true},  // ÄB* against äbc
    {"\xC3\x84"
     "B*",
     true,
     "\xC3\xA4"
     "bc",
     false},
    {"*\xC3\xA9", true, "caf\xC3\xA9", true},
    {"caf?", true, "caf\xC3\xA9", true},
    {"\xC3", true, "\xC3", true},  // a literal invalid byte matches itself
    {"\xC3", true, "\xC3\xA9", false},
};

TEST(MasksTest, MatchesTable) {
  for (const MatchCase& c : MATCH_CASES) {
    TMask mask(c.Mask, c.CaseSensitive);
    EXPECT_EQ(mask.MatchesName(c.Name), c.Expected)
        << "mask \"" << c.Mask << "\" cs=" << c.CaseSensitive << " name \"" << c.Name << "\"";
    EXPECT_EQ(FileNameMatchesMask(c.Name, c.Mask, c.CaseSensitive), c.Expected) << c.Mask;
  }
}

struct CompileCase {
  const char* Mask;
  size_t ElementCount;
  int32_t MinChars;
  int32_t MaxChars;
};

constexpr int32_t UNBOUNDED = 2147483647;

constexpr CompileCase COMPILE_CASES[] = {
    {"", 0, 0, 0},
    {"*", 1, 0, UNBOUNDED},
    {"***", 1, 0, UNBOUNDED},
    {"a**b", 3, 2, UNBOUNDED},
    {"????", 4, 4, 4},
    {"[a-z]x?", 3, 3, 3},
    {"*[!a]*", 3, 1, UNBOUNDED},
    {"\xC3\xA9t\xC3\xA9", 3, 3, 3},
};

TEST(MasksTest, CompilesToElements) {
  for (const CompileCase& c : COMPILE_CASES) {
    TMask mask(c.Mask, true);
    EXPECT_EQ(mask.Compiled.Elements.size(), c.ElementCount) << c.Mask;
    EXPECT_EQ(mask.Compiled.MinChars, c.MinChars) << c.Mask;
    EXPECT_EQ(mask.Compiled.MaxChars, c.MaxChars) << c.Mask;
  }
}

TEST(MasksTest, SetBitsAndLiteralsAreStoredAsDescribed) {
  TMask mask("[!A-C]\xC3\x84", false);
  ASSERT_EQ(mask.Compiled.Elements.size(), 2u);
  const TMaskChar& set = mask.Compiled.Elements[0];
  ASSERT_EQ(set.Kind, mckSet);
  EXPECT_TRUE(set.Negated);
  ASSERT_NE(set.CharSet, nullptr);
  // 'a'..'c' are 0x61..0x63: bits 1, 2 and 3 of byte 12.
  EXPECT_EQ((*set.CharSet)[12], 0x0E);
  for (size_t i = 0; i < set.CharSet->size(); ++i) {
    if (i == 12) continue;
    EXPECT_EQ((*set.CharSet)[i], 0) << i;
  }
  EXPECT_EQ(mask.Compiled.Elements[1].Kind, mckLiteral);
  EXPECT_EQ(mask.Compiled.Elements[1].Literal, "\xC3\xA4");
}

constexpr const char* INVALID_MASKS[] = {
    "[-a]",          // "-" with no member before it
    "[!-a]",         // the same after the negation
    "[a-]",          // the range a..] is empty and the set never closes
    "[]",            // empty set
    "[!]",           // empty negated set
    "x[abc",         // not closed
    "[",             // not closed
    "[!",            // not closed
    "[a-",           // "-" at the end of the text
    "[\xC3\xA9]",    // multi-byte member
    "[a-\xC3\xA9]",  // multi-byte range end
    "*.[ch",         // not closed after a star
    "[ab]x[]",       // a valid set does not save a later invalid one
};

TEST(MasksTest, InvalidSetsRaiseWithTheWholeMask) {
  for (const char* text : INVALID_MASKS) {
    for (bool caseSensitive : {true, false}) {
      try {
        TMask mask(text, caseSensitive);
        ADD_FAILURE() << "no error for \"" << text << "\"";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("The char set in mask \"") + text + "\" is not valid!");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
      }
      EXPECT_THROW(FileNameMatchesMask("x", text, caseSensitive), EConvertError) << text;
    }
  }
}

TEST(MasksTest, EmptyRangeAfterMemberKeepsTheMember) {
  // "[z-a]" holds only z, so "[z-a]]" is that set followed by a literal "]".
  EXPECT_TRUE(FileNameMatchesMask("z]", "[z-a]]", true));
  EXPECT_FALSE(FileNameMatchesMask("a]", "[z-a]]", true));
}

// The characters of a text by the bit patterns of UTF-8 alone: a lead byte with the continuation
// bytes it announces, when they are all there, else the single byte.
std::vector<std::string> Chars(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    size_t len = b >= 0xF0 && b <= 0xF7   ? 4
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xC0 && b <= 0xDF ? 2
                                          : 1;
    for (size_t i = 1; i < len; ++i) {
      if (pos + i >= text.size() || (static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    chars.push_back(text.substr(pos, len));
    pos += len;
  }
  return chars;
}

// Lower case for the letters the small inputs use: ASCII, and É to é.
std::string Lower(const std::string& c) {
  if (c == "\xC3\x89") return "\xC3\xA9";
  if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') return std::string(1, char(c[0] + 32));
  return c;
}

// Direct transcription of the wildcard definition over the mask's own text: "*" tries each run
// length, shortest first, "?" takes any one character, "[...]" one single-byte character in (or
// with "!" not in) its members and ranges, anything else itself. Exponential in the number of
// stars, so only used on short inputs.
bool ReferenceMatch(const std::vector<std::string>& mask, size_t m,
                    const std::vector<std::string>& name, size_t k, bool caseSensitive) {
  if (m == mask.size()) return k == name.size();
  if (mask[m] == "*") {
    for (size_t j = k; j <= name.size(); ++j) {
      if (ReferenceMatch(mask, m + 1, name, j, caseSensitive)) return true;
    }
    return false;
  }
  if (k == name.size()) return false;
  const std::string c = caseSensitive ? name[k] : Lower(name[k]);
  if (mask[m] == "?") return ReferenceMatch(mask, m + 1, name, k + 1, caseSensitive);
  if (mask[m] == "[") {
    size_t e = m + 1;
    const bool negated = mask[e] == "!";
    if (negated) ++e;
    bool member = false;
    for (; mask[e] != "]"; ++e) {
      const std::string lo = caseSensitive ? mask[e] : Lower(mask[e]);
      if (mask[e + 1] == "-") {
        const std::string hi = caseSensitive ? mask[e + 2] : Lower(mask[e + 2]);
        member = member || (c.size() == 1 && lo <= c && c <= hi);
        e += 2;
      } else {
        member = member || c == lo;
      }
    }
    if (c.size() > 1 || member == negated) return false;
    return ReferenceMatch(mask, e + 1, name, k + 1, caseSensitive);
  }
  const std::string literal = caseSensitive ? mask[m] : Lower(mask[m]);
  return literal == c && ReferenceMatch(mask, m + 1, name, k + 1, caseSensitive);
}

void Enumerate(const std::vector<std::string>& tokens, size_t maxLen, const std::string& prefix,
               std::vector<std::string>& out) {
  out.push_back(prefix);
  if (maxLen == 0) return;
  for (const std::string& t : tokens) Enumerate(tokens, maxLen - 1, prefix + t, out);
}

TEST(MasksTest, ReferenceMatcherReadsTheDefinition) {
  struct Case {
    const char* mask;
    const char* name;
    bool caseSensitive;
    bool expected;
  };
  const Case cases[] = {
      {"a*", "abc", true, true},
      {"a*", "bac", true, false},
      {"*", "", true, true},
      {"?", "\xC3\xA9", true, true},
      {"[a-c]", "b", true, true},
      {"[!a-c]", "b", true, false},
      {"[ab]", "\xC3\xA9", true, false},
      {"[!ab]", "\xC3\xA9", true, false},
      {"A", "a", false, true},
      {"A", "a", true, false},
      {"\xC3\x89", "\xC3\xA9", false, true},
      {"a", "", true, false},
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceMatch(Chars(c.mask), 0, Chars(c.name), 0, c.caseSensitive), c.expected)
        << c.mask << " " << c.name;
  }
}

TEST(MasksTest, AgreesWithFullBacktrackingOnAllSmallInputs) {
  std::vector<std::string> masks, names;
  Enumerate({"a", "*", "?", "[ab]", "[!a]", "[A-b]", "\xC3\xA9", "B"}, 4, "", masks);
  Enumerate({"a", "b", "\xC3\xA9", "A", "\xC3\x89"}, 4, "", names);
  size_t disagreements = 0;
  for (bool caseSensitive : {true, false}) {
    std::vector<std::vector<std::string>> nameChars;
    for (const std::string& n : names) nameChars.push_back(Chars(n));
    for (const std::string& m : masks) {
      TMask mask(m, caseSensitive);
      const std::vector<std::string> maskChars = Chars(m);
      for (size_t i = 0; i < names.size(); ++i) {
        const bool expected = ReferenceMatch(maskChars, 0, nameChars[i], 0, caseSensitive);
        if (mask.MatchesName(names[i]) != expected && ++disagreements <= 10)
          ADD_FAILURE() << "mask \"" << m << "\" cs=" << caseSensitive << " name \"" << names[i]
                        << "\" expected " << expected;
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

// A backtracking matcher needs exponential time here; these must finish at once.
TEST(MasksTest, PathologicalMasksStayPolynomial) {
  std::string longName(3000, 'a');
  EXPECT_FALSE(FileNameMatchesMask(longName, "*a*a*a*a*a*a*a*a*a*a*a*a*b", true));
  EXPECT_TRUE(FileNameMatchesMask(longName + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b", true));

  std::string longMask;
  for (int i = 0; i < 2000; ++i) longMask += "*a";
  longMask += "*b";
  EXPECT_FALSE(FileNameMatchesMask(longName, longMask, false));
  EXPECT_TRUE(FileNameMatchesMask(longName + "b", longMask, false));

  std::string manyChars;
  for (int i = 0; i < 1000; ++i) manyChars += "\xC3\xA9";
  EXPECT_FALSE(FileNameMatchesMask(manyChars, "*?*?*?*?*?*?*?*?*x", true));
}

}  // namespace
