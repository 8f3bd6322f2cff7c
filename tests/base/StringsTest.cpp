#include "base/Strings.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitStrToArray, Cases) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a||b", "|", {"a", "", "b"}},
      {"", "|", {}},
      {"abc", "|", {"abc"}},
      {"a|", "|", {"a"}},
      {"|a", "|", {"", "a"}},
      {"line1\nline2\n", "\n", {"line1", "line2"}},
      {"a<>b<>", "<>", {"a", "b"}},
      {"abc", "", {"abc"}},  // an empty separator must not loop forever
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitStrToArray(c.text, c.sep), c.expected) << c.text;
  }
}

TEST(Trim, RemovesControlAndSpaceOnly) {
  struct Case {
    std::string in;
    std::string trim;
    std::string trimRight;
    std::string trimUp;
  };
  const Case cases[] = {
      {"  simple \t", "simple", "  simple", "SIMPLE"},
      {std::string("\0\x01x y\x20", 5), "x y", std::string("\0\x01x y", 5), "X Y"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"\xC3\xA4 ", "\xC3\xA4", "\xC3\xA4", "\xC3\xA4"},  // bytes above 127 stay
      {"MiXed", "MiXed", "MiXed", "MIXED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.trim);
    EXPECT_EQ(TrimView(c.in), c.trim);
    EXPECT_EQ(TrimRight(c.in), c.trimRight);
    EXPECT_EQ(TrimUp(c.in), c.trimUp);
  }
  EXPECT_EQ(UpperCaseAscii("az\xC3\xA4Z09"), "AZ\xC3\xA4Z09");
  EXPECT_EQ(LowerCaseAscii("AZ\xC3\x84z09"), "az\xC3\x84z09");
}

// Every byte against the letters and codes written out: only A-Z and a-z change case, only codes
// 0 to 32 are trimmed, and no byte from 0x80 up is touched by either.
TEST(AsciiPrimitives, EveryByte) {
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const size_t u = upper.find(c);
    const size_t l = lower.find(c);
    EXPECT_EQ(IsAsciiUpper(c), u != std::string::npos) << code;
    EXPECT_EQ(IsAsciiLower(c), l != std::string::npos) << code;
    EXPECT_EQ(AsciiUpper(c), l != std::string::npos ? upper[l] : c) << code;
    EXPECT_EQ(AsciiLower(c), u != std::string::npos ? lower[u] : c) << code;
    EXPECT_EQ(IsTrimmedChar(c), code <= 32) << code;
  }
}

// The comparison takes a shortcut through bit 0x20; every pair of bytes against the definition.
TEST(AsciiPrimitives, EveryPairComparedIgnoringCase) {
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const char a = static_cast<char>(x);
      const char b = static_cast<char>(y);
      ASSERT_EQ(EqualsIgnoringAsciiCase(a, b), AsciiUpper(a) == AsciiUpper(b)) << x << " " << y;
    }
  }
}

TEST(AsciiPrimitives, EqualsIgnoringAsciiCase) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"sh", "SH", true},
      {"Sh", "sH", true},
      {"sh", "SHX", false},
      {"\xC3\xA4", "\xC3\x84", false},  // a UTF-8 letter is not an ASCII letter
      {"@", "`", false},                // the neighbours of the letters stay apart
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(GetFileSizeString, Cases) {
  struct Case {
    int64_t size;
    const char* suffix;
    const char* expected;
  };
  constexpr int64_t KB = 1024;
  const Case cases[] = {
      {0, "  B", " 0  B"},
      {5, "  B", " 5  B"},
      {10, " bytes", "10 bytes"},
      {1023, "  B", "1023  B"},
      {1024, "  B", "1.00 KB"},
      {1536, "  B", "1.50 KB"},
      {KB * KB - 1, "  B", "1024.00 KB"},
      {KB * KB, "  B", "1.00 MB"},
      {5 * KB * KB + KB * KB / 4, "  B", "5.25 MB"},
      {KB * KB * KB, "  B", "1.00 GB"},
      {KB * KB * KB * KB, "  B", "1024.00 GB"},
      {1234567890123LL, "  B", "1149.78 GB"},
      {-5, "  B", "-5  B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileSizeString(c.size, c.suffix), c.expected) << c.size;
  }
}

TEST(FirstDigitPos, Cases) {
  struct Case {
    const char* s;
    int32_t expected;
  };
  const Case cases[] = {{"", 0}, {"abc", 0}, {"5", 1}, {"l10", 2}, {"first:25", 7}};
  for (const Case& c : cases) EXPECT_EQ(FirstDigitPos(c.s), c.expected) << c.s;
}

TEST(GetFileExt, Cases) {
  struct Case {
    const char* name;
    bool noDot;
    const char* expected;
  };
  const Case cases[] = {
      {"a.tar.gz", true, "gz"},
      {"a.tar.gz", false, ".gz"},
      {"/usr/lib/libc.so", true, "so"},
      {".bashrc", true, ""},
      {"/home/u/.bashrc", true, ""},
      {"/home/u/.config.old", true, "old"},
      {"/opt/my.dir/file", true, ""},
      {"C:\\my.dir\\file", true, ""},
      {"dir\\file.txt", true, "txt"},
      {"noext", true, ""},
      {"trailing.", true, ""},
      {"trailing.", false, "."},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileExt(c.name, c.noDot), c.expected) << c.name;
}

TEST(WithoutTrailingSlash, Cases) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/usr/bin/", "/usr/bin"},
      {"/usr/bin", "/usr/bin"},
      {"/", ""},          // the root, as the joins write it
      {"dir//", "dir/"},  // one slash only
      {"", ""},
      {"a\\", "a\\"},  // only "/" separates
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutTrailingSlash(c.path), c.expected) << c.path;
}

TEST(RemoveChars, Cases) {
  EXPECT_EQ(RemoveChars("light red, bold", " ,"), "lightredbold");
  EXPECT_EQ(RemoveChars("abc", ""), "abc");
  EXPECT_EQ(RemoveChars("aAa", "a"), "A");
}

TEST(RemoveAll, Cases) {
  struct Case {
    const char* s;
    const char* sub;
    const char* expected;
  };
  const Case cases[] = {
      {"lightred", "light", "red"}, {"aaaa", "aa", ""},
      {"aaa", "aa", "a"},  // left to right without overlap
      {"abcabc", "", "abcabc"},     {"Light", "light", "Light"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveAll(c.s, c.sub), c.expected) << c.s;
}

TEST(Pad, Cases) {
  struct Case {
    const char* s;
    int32_t len;
    char pad;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"7", 3, '0', "007", "700"}, {"abc", 3, ' ', "abc", "abc"}, {"abcd", 2, ' ', "abcd", "abcd"},
      {"x", 0, ' ', "x", "x"},     {"x", -4, ' ', "x", "x"},      {"", 2, '.', "..", ".."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadLeft(c.s, c.len, c.pad), c.left);
    EXPECT_EQ(PadRight(c.s, c.len, c.pad), c.right);
  }
}

TEST(InsertNumSep, Cases) {
  struct Case {
    int64_t value;
    const char* sep;
    const char* expected;
  };
  const Case cases[] = {
      {0, " ", "0"},
      {999, " ", "999"},
      {1000, " ", "1 000"},
      {123456, " ", "123 456"},
      {1234567, " ", "1 234 567"},
      {9223372036854775807LL, " ", "9 223 372 036 854 775 807"},
      {1234, ",", "1,234"},
      {123456, ",", ",123,456"},  // only a space is trimmed from the front
      {-1000, " ", "-1 000"},
      {-100, " ", "- 100"},  // the minus sign counts as a character
  };
  for (const Case& c : cases) EXPECT_EQ(InsertNumSep(c.value, c.sep), c.expected) << c.value;
}

TEST(IntToDec, Cases) {
  EXPECT_EQ(IntToDec(0), "0");
  EXPECT_EQ(IntToDec(-42), "-42");
  EXPECT_EQ(IntToDec(2147483647), "2147483647");
  EXPECT_EQ(IntToDec(-2147483647 - 1), "-2147483648");
}

TEST(BoolTexts, Cases) {
  EXPECT_EQ(IfThenStr(true, "yes", "no"), "yes");
  EXPECT_EQ(IfThenStr(false, "yes", "no"), "no");
  EXPECT_EQ(BoolToStr01(true), "1");
  EXPECT_EQ(BoolToStr01(false), "0");
}

TEST(MsToTimeStr, Cases) {
  struct Case {
    int32_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {0, "00:00:00.000"},        {-5, "00:00:00.000"},         {999, "00:00:00.999"},
      {3723004, "01:02:03.004"},  {360000000, "100:00:00.000"}, {59999, "00:00:59.999"},
      {86400000, "24:00:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(MsToTimeStr(c.ms), c.expected) << c.ms;
}

TEST(ReplaceAllIgnoreCase, Cases) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"$y-$Y", "$Y", "2018", "2018-2018"},
      {"%APPNAME% v%appname%", "%AppName%", "korvane", "korvane vkorvane"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},
      {"ab", "abc", "x", "ab"},
      {"\xC3\xA4", "\xC3\x84", "x", "\xC3\xA4"},  // ASCII only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAllIgnoreCase(c.s, c.from, c.to), c.expected) << c.s;
  }
}

}  // namespace
