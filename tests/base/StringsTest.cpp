#include "base/Strings.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The size text as extended floating point gives it: the size multiplied by 1/1024 once, twice or
// three times (exact, the factor being a power of two) and converted with two decimals, correctly
// rounded. The reference the integer division of GetFileSizeString is checked against.
std::string ReferenceFileSizeString(int64_t size, std::string_view bytesSuffix) {
  constexpr long double KB = 1024.0L;
  const long double x = static_cast<long double>(size);
  if (x < KB) {
    std::string digits = std::to_string(size);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
    return digits.append(bytesSuffix);
  }
  const std::array<const char*, 3> suffixes{" KB", " MB", " GB"};
  size_t unit = 0;
  for (long double threshold = KB * KB; unit < 2 && x >= threshold; threshold *= KB) ++unit;
  long double v = x;
  for (size_t i = 0; i <= unit; ++i) v *= 1.0L / KB;
  std::array<char, 64> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 2);
  return std::string(buf.data(), res.ptr) + suffixes[unit];
}

// Sizes where the text changes: each unit's first size and the sizes around it, and in every
// unit the sizes around each place where the hundredths round up, among them the exact halves
// (size * 100 / unit ending in .5), which go to the even hundredth.
std::vector<int64_t> SizeTextEdges() {
  std::vector<int64_t> sizes;
  for (int64_t size = -2100; size <= 2100; ++size) sizes.push_back(size);
  constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  for (const int64_t size : {MAX, MAX - 1, MIN, MIN + 1}) sizes.push_back(size);
  for (const int shift : {10, 20, 30}) {
    const int64_t unit = int64_t(1) << shift;
    for (int64_t delta = -3; delta <= 3; ++delta) {
      sizes.push_back(unit + delta);
      sizes.push_back(unit * 1024 + delta);
    }
    // Whole parts small and large, the last that keeps the unit included.
    const int64_t wholes[] = {1, 2, 9, 10, 99, 100, 511, 999, 1000, 1022, 1023, 4096, 1000000};
    for (const int64_t whole : wholes) {
      for (int64_t hundredth = 0; hundredth < 100; ++hundredth) {
        // The size where (size / unit) * 100 is whole * 100 + hundredth + 1/2, rounded down.
        const int64_t half = ((whole * 100 + hundredth) * 2 + 1) * unit / 200;
        if (half < 0 || half > MAX / 2) continue;
        for (int64_t delta = -2; delta <= 2; ++delta) sizes.push_back(half + delta);
      }
    }
    // Exact halves: size * 100 / unit = k + 1/2 exactly when size is an odd multiple of unit / 8.
    for (int64_t odd = 9; odd < 60000; odd += 2) sizes.push_back(odd * (unit / 8));
  }
  return sizes;
}

TEST(GetFileSizeString, SameAsExtendedFloatingPointAtEveryEdge) {
  for (const int64_t size : SizeTextEdges()) {
    for (const char* suffix : {"  B", " bytes"}) {
      ASSERT_EQ(GetFileSizeString(size, suffix), ReferenceFileSizeString(size, suffix)) << size;
    }
  }
}

// A large sample of sizes of every magnitude, negative ones included.
TEST(GetFileSizeString, SameAsExtendedFloatingPointForRandomSizes) {
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 400000; ++i) {
    const uint64_t bits = random();
    const auto size = int64_t(bits >> (random() % 64));
    ASSERT_EQ(GetFileSizeString(size, "  B"), ReferenceFileSizeString(size, "  B")) << size;
    ASSERT_EQ(GetFileSizeString(-size, "  B"), ReferenceFileSizeString(-size, "  B")) << -size;
  }
}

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
      {1152, "  B", "1.12 KB"},            // 1.125: the half goes to the even hundredth
      {1664, "  B", "1.62 KB"},            // 1.625
      {1408, "  B", "1.38 KB"},            // 1.375
      {KB * KB - 5, "  B", "1024.00 KB"},  // rounds up to a whole 1024, still in KB
      {9223372036854775807LL, "  B", "8589934592.00 GB"},
      {-5, "  B", "-5  B"},
      {-1, "  B", "-1  B"},
      {-2000, "  B", "-2000  B"},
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
