/*
 * Exercises the UTF-8 helpers for character length, count, position and lower-casing, along with a
 * prefix test and a substring search. Nearly every test is a table walked by a loop, which streams
 * the input into the failure message so that a broken row can be told apart. Length, count and
 * position share one rule: a multi-byte character counts as one only if all its continuation bytes
 * lie within the bytes given, otherwise it is taken byte by byte. Lower-casing is checked through
 * both the form that returns a string and the form that returns a view and may fill a caller's
 * buffer. The tests share no state except the process locale, which one of them sets and then
 * resets to "C".
 */
#include "base/UTF8Text.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Runs each row through the form that relies on the terminating NUL and, unless the row is empty,
// through the form with an explicit end; both must agree. A length above 1 needs a fitting lead
// byte and all its continuations, so C3 41 gives 1 because 41 is no continuation byte.
TEST(UTF8CharByteLength, Cases) {
  struct Case {
    // NUL-terminated. The NUL is not a continuation byte, so it ends a cut-off sequence in the
    // form that gets no end pointer.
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
    // The empty row is left out here because the two forms differ on it: a lone NUL counts as 1,
    // while an empty range gives 0, as BoundedStopsAtEnd checks.
    if (end > c.bytes) {
      EXPECT_EQ(UTF8CharByteLength(c.bytes, end), c.expected) << c.bytes;
    }
  }
  // Null is the one input for which the unbounded form gives 0, so a loop that advances by the
  // result must not expect progress on it.
  EXPECT_EQ(UTF8CharByteLength(nullptr), 0);
  EXPECT_EQ(UTF8CharByteLength(nullptr, nullptr), 0);
}

// The end pointer decides, not the bytes in memory: the missing continuation bytes do follow in
// the array, yet a character cut by the end has length 1.
TEST(UTF8CharByteLength, BoundedStopsAtEnd) {
  const char text[] = "\xC3\xA4\xE2\x82\xAC";
  EXPECT_EQ(UTF8CharByteLength(text, text + 1), 1);
  // The range holds E2 82 only. AC comes right after it, and with the end one byte later the next
  // check gives 3.
  EXPECT_EQ(UTF8CharByteLength(text + 2, text + 4), 1);
  EXPECT_EQ(UTF8CharByteLength(text + 2, text + 5), 3);
  // Nothing is left to read at the end, so the length is 0 rather than 1, although the array's NUL
  // stands there.
  EXPECT_EQ(UTF8CharByteLength(text + 5, text + 5), 0);
}

TEST(UTF8CharCount, Cases) {
  struct Case {
    const char* text;
    // Number of bytes to look at, not of characters; it may end inside a character or before the
    // end of the text.
    int64_t n;
    int64_t expected;
  };
  // With 3 bytes, "a" and C3 A4 make 2 characters. With 2 bytes, "a" and the lone C3 also make 2,
  // since the cut-off lead byte counts by itself.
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
  // A null text counts as empty even when the byte count given with it is not 0.
  EXPECT_EQ(UTF8CharCount(nullptr, 5), 0);
}

// Position k is the start of the character with k characters before it. The end of the text is a
// valid position, and null is returned only for what lies beyond it or for a null text.
TEST(UTF8CharToBytePos, Cases) {
  const char text[] =
      "a\xC3\xA4"
      "b\xE2\x82\xAC";  // 4 characters in 7 bytes
  struct Case {
    int64_t k;
    int64_t expectedOffset;  // -1: null
  };
  // Skipping "a" and C3 A4 takes 1 + 2 bytes, so k = 2 gives offset 3. With k = 4 all 7 bytes are
  // passed and the end is returned; k = 5 asks for a character that does not exist.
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
  // Zero characters into zero bytes is the end of an empty text, thus the text pointer itself and
  // not null.
  EXPECT_EQ(UTF8CharToBytePos(text, 0, 0), text);
}

// The walks read only the n bytes given: each text is placed so that its last byte is the last
// readable byte before a page that cannot be read, so one byte too many ends the test.
TEST(UTF8CharCount, NeverReadsPastTheBytesGiven) {
  // Protection applies to whole pages, so the size is asked of the system rather than assumed.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two adjacent pages in one mapping: the first holds the text, the second becomes the guard.
  // Mapping them together ensures that the guard follows the text directly.
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  char* guard = static_cast<char*>(area) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  struct Case {
    std::string bytes;
    // Also the k at which UTF8CharToBytePos must arrive exactly at the end, as every byte is then
    // used up.
    int64_t chars;
  };
  const Case cases[] = {
      {"a", 1},
      {"\xC3", 1},          // a lead byte whose continuation would lie beyond the end
      {"a\xE2\x82", 3},     // cut off after two of three bytes
      {"\xF0\x9F\x98", 3},  // cut off after three of four bytes
      {"\xE2\x82\xAC", 1},
      {"\xF0\x9F\x98\x80", 1},
  };
  for (const Case& c : cases) {
    // Right-aligned against the guard: a text of 3 bytes starts at guard - 3 and its last byte is
    // at guard - 1. No NUL is copied, so only the byte count can stop the walk.
    char* text = guard - c.bytes.size();
    std::memcpy(text, c.bytes.data(), c.bytes.size());
    const auto n = static_cast<int64_t>(c.bytes.size());
    EXPECT_EQ(UTF8CharCount(text, n), c.chars) << c.bytes;
    // The guard address is the one-past-the-end position here; it is compared as a pointer and
    // never read.
    EXPECT_EQ(UTF8CharToBytePos(text, n, c.chars), guard) << c.bytes;
    // One character more than there is must give null, and finding that out must not touch the
    // guard page either.
    EXPECT_EQ(UTF8CharToBytePos(text, n, c.chars + 1), nullptr) << c.bytes;
  }
  munmap(area, 2 * page);
}

// Mapping goes code point by code point without regard to context: the capital sigma at the end of
// the Greek word becomes the same CF 83 as the one at its start. The length in bytes may change
// either way, from two to one for C4 B0 and from two to three for C8 BA, so lower-casing in place
// would not do.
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
      {"\xE0\x83\x80", "\xE0\x83\x80"},          // overlong U+00C0 stays
      {"\xF0\x80\x81\x81", "\xF0\x80\x81\x81"},  // overlong "A" in four bytes stays
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // a surrogate stays
      {"\xED\xBF\xBF", "\xED\xBF\xBF"},          // so does the last one
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // invalid and cut-off bytes copied
      {"x\xC3\x84\xC3", "x\xC3\xA4\xC3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8LowerCase(std::string(c.in)), c.expected) << c.in;
    // A new buffer for each row, so that no row can pass on what an earlier one left behind.
    std::string buffer;
    EXPECT_EQ(UTF8LowerCase(std::string_view(c.in), buffer), c.expected) << c.in;
  }
}

// UTF-8 of one code point, written here so that the check does not lean on the decoder it tests.
std::string Utf8(uint32_t cp) {
  // Handles code points below 0x10000 only, which covers the whole edge table. U+0178 takes the
  // two-byte branch: 0xC0 | 5 and 0x80 | 0x38 give C5 B8.
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else {
    // U+2C65 is split into 2, 0x31 and 0x25, giving E2 B1 A5.
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// The first and the last code point of every run of the lower-casing table, with the simple
// lower-case mapping of UnicodeData.txt (Unicode 14.0) written out; U+0130 maps to a plain "i".
TEST(UTF8LowerCase, EdgesOfEveryRun) {
  struct Pair {
    uint32_t upper;
    uint32_t lower;
  };
  // A run of a single code point appears twice, as its own first and last entry. In runs where
  // capital and small letters alternate, the last entry is the last capital: 0x0100 to 0x012E, not
  // 0x012F.
  constexpr Pair kEdges[] = {
      {0x0041, 0x0061}, {0x005A, 0x007A}, {0x00C0, 0x00E0}, {0x00D6, 0x00F6}, {0x00D8, 0x00F8},
      {0x00DE, 0x00FE}, {0x0100, 0x0101}, {0x012E, 0x012F}, {0x0130, 0x0069}, {0x0130, 0x0069},
      {0x0132, 0x0133}, {0x0136, 0x0137}, {0x0139, 0x013A}, {0x0147, 0x0148}, {0x014A, 0x014B},
      {0x0176, 0x0177}, {0x0178, 0x00FF}, {0x0178, 0x00FF}, {0x0179, 0x017A}, {0x017D, 0x017E},
      {0x0181, 0x0253}, {0x0181, 0x0253}, {0x0182, 0x0183}, {0x0184, 0x0185}, {0x0186, 0x0254},
      {0x0186, 0x0254}, {0x0187, 0x0188}, {0x0187, 0x0188}, {0x0189, 0x0256}, {0x018A, 0x0257},
      {0x018B, 0x018C}, {0x018B, 0x018C}, {0x018E, 0x01DD}, {0x018E, 0x01DD}, {0x018F, 0x0259},
      {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0191, 0x0192},
      {0x0193, 0x0260}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0194, 0x0263}, {0x0196, 0x0269},
      {0x0196, 0x0269}, {0x0197, 0x0268}, {0x0197, 0x0268}, {0x0198, 0x0199}, {0x0198, 0x0199},
      {0x019C, 0x026F}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019D, 0x0272}, {0x019F, 0x0275},
      {0x019F, 0x0275}, {0x01A0, 0x01A1}, {0x01A4, 0x01A5}, {0x01A6, 0x0280}, {0x01A6, 0x0280},
      {0x01A7, 0x01A8}, {0x01A7, 0x01A8}, {0x01A9, 0x0283}, {0x01A9, 0x0283}, {0x01AC, 0x01AD},
      {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AE, 0x0288}, {0x01AF, 0x01B0}, {0x01AF, 0x01B0},
      {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B3, 0x01B4}, {0x01B5, 0x01B6}, {0x01B7, 0x0292},
      {0x01B7, 0x0292}, {0x01B8, 0x01B9}, {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01BC, 0x01BD},
      {0x01C4, 0x01C6}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9},
      {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CA, 0x01CC},
      {0x01CB, 0x01CC}, {0x01DB, 0x01DC}, {0x01DE, 0x01DF}, {0x01EE, 0x01EF}, {0x01F1, 0x01F3},
      {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x01F4, 0x01F5}, {0x01F6, 0x0195}, {0x01F6, 0x0195},
      {0x01F7, 0x01BF}, {0x01F7, 0x01BF}, {0x01F8, 0x01F9}, {0x021E, 0x021F}, {0x0220, 0x019E},
      {0x0220, 0x019E}, {0x0222, 0x0223}, {0x0232, 0x0233}, {0x023A, 0x2C65}, {0x023A, 0x2C65},
      {0x023B, 0x023C}, {0x023B, 0x023C}, {0x023D, 0x019A}, {0x023D, 0x019A}, {0x023E, 0x2C66},
      {0x023E, 0x2C66}, {0x0241, 0x0242}, {0x0241, 0x0242}, {0x0243, 0x0180}, {0x0243, 0x0180},
      {0x0244, 0x0289}, {0x0244, 0x0289}, {0x0245, 0x028C}, {0x0245, 0x028C}, {0x0246, 0x0247},
      {0x024E, 0x024F}, {0x0386, 0x03AC}, {0x0386, 0x03AC}, {0x0388, 0x03AD}, {0x038A, 0x03AF},
      {0x038C, 0x03CC}, {0x038C, 0x03CC}, {0x038E, 0x03CD}, {0x038F, 0x03CE}, {0x0391, 0x03B1},
      {0x03A1, 0x03C1}, {0x03A3, 0x03C3}, {0x03AB, 0x03CB}, {0x03CF, 0x03D7}, {0x03CF, 0x03D7},
      {0x03D8, 0x03D9}, {0x03EE, 0x03EF}, {0x03F4, 0x03B8}, {0x03F4, 0x03B8}, {0x03F7, 0x03F8},
      {0x03F7, 0x03F8}, {0x03F9, 0x03F2}, {0x03F9, 0x03F2}, {0x03FA, 0x03FB}, {0x03FA, 0x03FB},
      {0x03FD, 0x037B}, {0x03FF, 0x037D}, {0x0400, 0x0450}, {0x040F, 0x045F}, {0x0410, 0x0430},
      {0x042F, 0x044F}, {0x0460, 0x0461}, {0x0480, 0x0481}, {0x048A, 0x048B}, {0x04BE, 0x04BF},
      {0x04C0, 0x04CF}, {0x04C0, 0x04CF}, {0x04C1, 0x04C2}, {0x04CD, 0x04CE}, {0x04D0, 0x04D1},
      {0x052E, 0x052F}, {0x0531, 0x0561}, {0x0556, 0x0586}, {0x10A0, 0x2D00}, {0x10C5, 0x2D25},
      {0x1E00, 0x1E01}, {0x1E94, 0x1E95}, {0x1E9E, 0x00DF}, {0x1E9E, 0x00DF}, {0x1EA0, 0x1EA1},
      {0x1EFE, 0x1EFF}, {0x1F08, 0x1F00}, {0x1F0F, 0x1F07}, {0x1F18, 0x1F10}, {0x1F1D, 0x1F15},
      {0x1F28, 0x1F20}, {0x1F2F, 0x1F27}, {0x1F38, 0x1F30}, {0x1F3F, 0x1F37}, {0x1F48, 0x1F40},
      {0x1F4D, 0x1F45}, {0x1F59, 0x1F51}, {0x1F5F, 0x1F57}, {0x1F68, 0x1F60}, {0x1F6F, 0x1F67},
      {0x1F88, 0x1F80}, {0x1F8F, 0x1F87}, {0x1F98, 0x1F90}, {0x1F9F, 0x1F97}, {0x1FA8, 0x1FA0},
      {0x1FAF, 0x1FA7}, {0x1FB8, 0x1FB0}, {0x1FB9, 0x1FB1}, {0x1FBA, 0x1F70}, {0x1FBB, 0x1F71},
      {0x1FBC, 0x1FB3}, {0x1FBC, 0x1FB3}, {0x2126, 0x03C9}, {0x2126, 0x03C9}, {0x212A, 0x006B},
      {0x212A, 0x006B}, {0x212B, 0x00E5}, {0x212B, 0x00E5}, {0x2160, 0x2170}, {0x216F, 0x217F},
      {0x2183, 0x2184}, {0x2183, 0x2184}, {0x24B6, 0x24D0}, {0x24CF, 0x24E9}, {0x2C00, 0x2C30},
      {0x2C2E, 0x2C5E}, {0x2C60, 0x2C61}, {0x2C60, 0x2C61}, {0x2C62, 0x026B}, {0x2C62, 0x026B},
      {0x2C63, 0x1D7D}, {0x2C63, 0x1D7D}, {0x2C64, 0x027D}, {0x2C64, 0x027D}, {0x2C67, 0x2C68},
      {0x2C6B, 0x2C6C}, {0x2C6D, 0x0251}, {0x2C6D, 0x0251}, {0x2C6E, 0x0271}, {0x2C6E, 0x0271},
      {0x2C6F, 0x0250}, {0x2C6F, 0x0250}, {0x2C70, 0x0252}, {0x2C70, 0x0252}, {0x2C72, 0x2C73},
      {0x2C72, 0x2C73}, {0x2C75, 0x2C76}, {0x2C75, 0x2C76}, {0x2C7E, 0x023F}, {0x2C7F, 0x0240},
      {0x2C80, 0x2C81}, {0x2CE2, 0x2CE3},
  };
  // Kept across all pairs on purpose of reuse: each call meets the previous result in it, and old
  // content leaking into the new one would fail the comparison.
  std::string buffer;
  for (const Pair& p : kEdges) {
    // Adds the code point in hex to any failure below, since the bytes alone are hard to trace
    // back to a table entry.
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << p.upper);
    EXPECT_EQ(UTF8LowerCase(Utf8(p.upper)), Utf8(p.lower));
    // Inside a name, after a prefix that needs no change.
    EXPECT_EQ(UTF8LowerCase("ab" + Utf8(p.upper) + "Z"), "ab" + Utf8(p.lower) + "z");
    // The view refers to a temporary string that lives until the end of this statement. The result
    // may refer to it too, so it is compared here and not stored.
    EXPECT_EQ(UTF8LowerCase(std::string_view(Utf8(p.upper)), buffer), Utf8(p.lower));
  }
}

// The view form copies nothing when no character changes: it hands back the caller's own bytes and
// leaves the buffer alone. Such a result is valid only as long as the input is.
TEST(UTF8LowerCase, ReturnsInputWhenUnchanged) {
  const std::string name = "already lower \xC3\xA4 \xE2\x82\xAC.txt";
  std::string buffer;
  const std::string_view r = UTF8LowerCase(std::string_view(name), buffer);
  // Comparing addresses, not contents, is what shows that no copy was made.
  EXPECT_EQ(r.data(), name.data());
  EXPECT_TRUE(buffer.empty());
}

// The first change comes at "Z", after five bytes that stay as they are. Those must be carried
// into the buffer ahead of the "z", and the buffer's earlier content must be gone.
TEST(UTF8LowerCase, KeepsPrefixBeforeFirstChange) {
  std::string buffer = "stale content";
  const std::string_view r = UTF8LowerCase(std::string_view("abc\xC3\xA4Z"), buffer);
  EXPECT_EQ(r, "abc\xC3\xA4z");
  // A changed result lives in the caller's buffer, so it must not be used after the buffer is
  // modified or destroyed.
  EXPECT_EQ(r.data(), buffer.data());
}

// A text equal to the prefix matches, a shorter one does not, and letter case counts. An empty
// prefix matches nothing, unlike the usual convention for prefix tests.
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
  // The locale belongs to the whole process; "C" is the one a program starts with, so tests that
  // run later do not depend on this one.
  setlocale(LC_ALL, "C");
}

// Positions count from 1 and 0 means not found. The search includes the offset itself: "ab" in
// "xabab" is found at 4 from offset 3 and also from 4, but not from 5.
TEST(PosFrom, Cases) {
  struct Case {
    const char* sub;
    const char* s;
    uint64_t offset;
    int64_t expected;
  };
  // An offset of 0, an offset past the end and an empty substring all give 0. Matches may overlap
  // an earlier one, as "aa" in "aaa" from 2 shows, and case is significant.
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
