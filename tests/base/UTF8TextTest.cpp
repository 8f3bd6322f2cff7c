#include "base/UTF8Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

TEST(UTF8CharByteLength, Cases) {
  struct Case {
    const char* bytes;
    int32_t expected;
  };
  const Case cases[] = {
      {"A", 1},
      {"\xC3\x41", 1},
      {"\xC3\xA4", 2},
      {"\xE2\x82\xAC", 3},
      {"\xE2\x82", 1},  // cut off by the terminating NUL
      {"\xE2\x82x", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF0\x9F\x98", 1},
      {"\xF8\x80\x80\x80\x80", 1},
      {"\xFF\x80", 1},
      {"\x80\x80", 1},  // stray continuation byte
      {"\xC0\x80", 2},  // overlong forms count by bit pattern
      {"\xED\xA0\x80", 3},
      {"", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8CharByteLength(c.bytes), c.expected) << c.bytes;
    const char* end = c.bytes + std::strlen(c.bytes);
    if (end > c.bytes) {
      EXPECT_EQ(UTF8CharByteLength(c.bytes, end), c.expected) << c.bytes;
    }
  }
  EXPECT_EQ(UTF8CharByteLength(nullptr), 0);
  EXPECT_EQ(UTF8CharByteLength(nullptr, nullptr), 0);
}

TEST(UTF8CharByteLength, BoundedStopsAtEnd) {
  const char text[] = "\xC3\xA4\xE2\x82\xAC";
  EXPECT_EQ(UTF8CharByteLength(text, text + 1), 1);
  EXPECT_EQ(UTF8CharByteLength(text + 2, text + 4), 1);
  EXPECT_EQ(UTF8CharByteLength(text + 2, text + 5), 3);
  EXPECT_EQ(UTF8CharByteLength(text + 5, text + 5), 0);
}

TEST(UTF8CharCount, Cases) {
  struct Case {
    const char* text;
    int64_t n;
    int64_t expected;
  };
  const Case cases[] = {
      {"a\xC3\xA4"
       "b\xE2\x82\xAC",
       7, 4},
      {"a\xC3\xA4"
       "b\xE2\x82\xAC",
       0, 0},
      {"a\xC3\xA4"
       "b\xE2\x82\xAC",
       3, 2},
      {"a\xC3\xA4"
       "b\xE2\x82\xAC",
       2, 2},  // a cut-off character counts byte by byte
      {"\xF0\x9F\x98\x80\xFF", 5, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8CharCount(c.text, c.n), c.expected) << c.text;
  EXPECT_EQ(UTF8CharCount(nullptr, 5), 0);
}

TEST(UTF8CharToBytePos, Cases) {
  const char text[] =
      "a\xC3\xA4"
      "b\xE2\x82\xAC";  // 4 characters in 7 bytes
  struct Case {
    int64_t k;
    int64_t expectedOffset;  // -1: null
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 7}, {5, -1}};
  for (const Case& c : cases) {
    const char* r = UTF8CharToBytePos(text, 7, c.k);
    if (c.expectedOffset < 0) {
      EXPECT_EQ(r, nullptr) << c.k;
    } else {
      EXPECT_EQ(r, text + c.expectedOffset) << c.k;
    }
  }
  EXPECT_EQ(UTF8CharToBytePos(nullptr, 7, 0), nullptr);
  EXPECT_EQ(UTF8CharToBytePos(text, 0, 0), text);
}

TEST(UTF8LowerCase, Cases) {
  struct Case {
    const char* in;
    const char* expected;
  };
  const Case cases[] = {
      {"\xC3\x84\xC3\x96\xC3\x9C \xCE\xA3\xCE\x91\xCE\xA3 \xD0\x96 \xC4\xB0",
       "\xC3\xA4\xC3\xB6\xC3\xBC \xCF\x83\xCE\xB1\xCF\x83 \xD0\xB6 i"},
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3",
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3"},  // full-width
      {"README.TXT", "readme.txt"},
      {"\xC5\xB8", "\xC3\xBF"},                  // U+0178 -> U+00FF
      {"\xE1\xBA\x9E", "\xC3\x9F"},              // U+1E9E -> U+00DF
      {"\xE1\xBE\x88", "\xE1\xBE\x80"},          // U+1F88 -> U+1F80
      {"\xE1\xBE\xBC", "\xE1\xBE\xB3"},          // U+1FBC -> U+1FB3
      {"\xE1\xBF\x88", "\xE1\xBF\x88"},          // U+1FC8 excluded
      {"\xE2\x84\xA6", "\xCF\x89"},              // Ohm sign -> omega
      {"\xE2\x84\xAA", "k"},                     // Kelvin sign
      {"\xE2\x84\xAB", "\xC3\xA5"},              // Angstrom sign
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},          // Roman numeral one
      {"\xE2\x92\xB6", "\xE2\x93\x90"},          // circled A
      {"\xE2\xB0\x80", "\xE2\xB0\xB0"},          // Glagolitic
      {"\xC8\xBA", "\xE2\xB1\xA5"},              // U+023A grows to three bytes
      {"\xE2\xB1\xA2", "\xC9\xAB"},              // U+2C62 -> U+026B
      {"\xE2\xB2\x80", "\xE2\xB2\x81"},          // Coptic
      {"\xD4\xB1", "\xD5\xA1"},                  // Armenian
      {"\xE1\x82\xA0", "\xE2\xB4\x80"},          // Georgian U+10A0 -> U+2D00
      {"\xCD\xB0\xCD\xBF", "\xCD\xB0\xCD\xBF"},  // U+0370, U+037F excluded
      {"\xCF\xB4", "\xCE\xB8"},                  // U+03F4 -> theta
      {"\xE1\xB2\x90", "\xE1\xB2\x90"},          // Georgian Mtavruli not mapped
      {"\xE2\x84\xB2", "\xE2\x84\xB2"},          // U+2132 not mapped
      {"\xE1\x8E\xA0", "\xE1\x8E\xA0"},          // Cherokee not mapped
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},  // outside the BMP
      {"\xC1\x81", "\xC1\x81"},                  // overlong "A" stays
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // invalid and cut-off bytes copied
      {"x\xC3\x84\xC3", "x\xC3\xA4\xC3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8LowerCase(std::string(c.in)), c.expected) << c.in;
    std::string buffer;
    EXPECT_EQ(UTF8LowerCase(std::string_view(c.in), buffer), c.expected) << c.in;
  }
}

TEST(UTF8LowerCase, ReturnsInputWhenUnchanged) {
  const std::string name = "already lower \xC3\xA4 \xE2\x82\xAC.txt";
  std::string buffer;
  const std::string_view r = UTF8LowerCase(std::string_view(name), buffer);
  EXPECT_EQ(r.data(), name.data());
  EXPECT_TRUE(buffer.empty());
}

TEST(UTF8LowerCase, KeepsPrefixBeforeFirstChange) {
  std::string buffer = "stale content";
  const std::string_view r = UTF8LowerCase(std::string_view("abc\xC3\xA4Z"), buffer);
  EXPECT_EQ(r, "abc\xC3\xA4z");
  EXPECT_EQ(r.data(), buffer.data());
}

TEST(StartsStr, Cases) {
  setlocale(LC_ALL, "C.UTF-8");
  struct Case {
    const char* prefix;
    const char* s;
    bool expected;
  };
  const Case cases[] = {
      {"/usr/", "/usr/bin", true}, {"/usr/", "/usr", false},   {"", "/usr/bin", false},
      {"/usr/", "/usr/", true},    {"/home/", "/usr/", false}, {"/USR/", "/usr/bin", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsStr(c.prefix, c.s), c.expected) << c.prefix << " " << c.s;
  }
  setlocale(LC_ALL, "C");
}

TEST(PosFrom, Cases) {
  struct Case {
    const char* sub;
    const char* s;
    uint64_t offset;
    int64_t expected;
  };
  const Case cases[] = {
      {"ab", "xabab", 1, 2}, {"ab", "xabab", 3, 4}, {"ab", "xabab", 4, 4}, {"ab", "xabab", 5, 0},
      {"ab", "xabab", 6, 0}, {"", "xabab", 1, 0},   {"ab", "xabab", 0, 0}, {"abc", "ab", 1, 0},
      {"aa", "aaa", 2, 2},   {"b", "ab", 2, 2},     {"AB", "xabab", 1, 0}, {"x", "", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosFrom(c.sub, c.s, c.offset), c.expected)
        << c.sub << " in " << c.s << " @" << c.offset;
  }
}

}  // namespace
