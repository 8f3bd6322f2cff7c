/*
 * Checks the console layer from colour names down to the bytes on descriptor 1. The first half
 * parses colour specifications and markup and catches output with TConsoleCapture, which bypasses
 * the buffer. The second half points descriptor 1 at a temporary file, pipe or device with
 * TStdoutRedirect and looks at what ConWrite has let through before and after ConFlush. The two
 * colour flags are shared by the whole process, so tests that change them put them back. The last
 * tests run in child processes, since they end the program.
 */
#include "console/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ConsoleCapture.h"
#include "base/Exceptions.h"

namespace {

// Owns a descriptor and closes it at the end of the scope; a negative number means none. Copying
// is deleted because two owners would close the same number twice.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Points descriptor 1 at fd (or closes it for fd < 0) and puts the original back afterwards.
class TStdoutRedirect {
 public:
  // The original is duplicated before anything changes. fflush sends what stdio still holds to the
  // old target; ConWrite has a buffer of its own, which this does not touch, so the tests call
  // ConFlush while the redirect is in force.
  explicit TStdoutRedirect(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
  }
  ~TStdoutRedirect() {
    std::fflush(stdout);
    ::dup2(saved_.Get(), STDOUT_FILENO);
  }
  TStdoutRedirect(const TStdoutRedirect&) = delete;
  TStdoutRedirect& operator=(const TStdoutRedirect&) = delete;

 private:
  TFd saved_;
};

// Rewinds first, because descriptor 1 was a duplicate sharing the file offset and the writes have
// moved it. Reading stops at the end of the file or at an error.
std::string ReadAll(int fd) {
  std::string s;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

int TempFileFd() {
  // An array and not a pointer to a literal, as mkstemp writes the real name over the X's. The
  // name is unlinked at once, so the file vanishes with its last descriptor.
  char name[] = "/tmp/korv_console_XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  return fd;
}

// ---- colour names and specifications

struct TSpecCase {
  const char* Spec;
  uint8_t Text;
  uint8_t Bg;
};

// Text colour, comma, background. 200 stands for no colour, and a background code is the text code
// plus 10. Letter case, blanks, underscores and hyphens within a colour name do not matter:
// "gray,dark white" becomes GRAY with 37 and DARKWHITE with 37 + 10 = 47.
constexpr TSpecCase SPEC_CASES[] = {
    {"red", 91, 200},
    {"light red", 91, 200},
    {"Light_Red", 91, 200},
    {"LIGHT-RED", 91, 200},
    {"Red BG", 91, 200},   // " BG" is removed before the spaces
    {"red bg", 200, 200},  // lower-case suffix stays: "REDBG"
    {"Dark Gray FG", 90, 200},
    {"  darkred\t", 31, 200},  // trimmed after normalising
    {"white,darkred", 97, 41},
    {",yellow", 200, 103},
    {"yellow,", 93, 200},
    {"nosuch", 200, 200},
    {"", 200, 200},
    {",", 200, 200},
    {"red,green,blue", 91, 200},  // the background name is "green,blue"
    {"gray,dark white", 37, 47},
    {"black BG,black BG", 30, 40},
    {"RED FG BG", 91, 200},
};

TEST(ConParseColorSpec, Cases) {
  for (const TSpecCase& c : SPEC_CASES) {
    // Starts at 0, which no case expects, so an output left unset is noticed.
    uint8_t text = 0;
    uint8_t bg = 0;
    ConParseColorSpec(c.Spec, text, bg);
    EXPECT_EQ(text, c.Text) << "spec \"" << c.Spec << "\"";
    EXPECT_EQ(bg, c.Bg) << "spec \"" << c.Spec << "\"";
  }
}

struct TNameCase {
  const char* Name;
  uint8_t Code;
};

constexpr TNameCase NAME_CASES[] = {
    {"RED", 91},        {"LIGHTRED", 91},    {"DARKRED", 31},      {"GREEN", 92},
    {"LIGHTGREEN", 92}, {"DARKGREEN", 32},   {"BLUE", 94},         {"LIGHTBLUE", 94},
    {"DARKBLUE", 34},   {"BLACK", 30},       {"DARKBLACK", 30},    {"WHITE", 97},
    {"LIGHTWHITE", 97}, {"GRAY", 37},        {"LIGHTGRAY", 37},    {"DARKWHITE", 37},
    {"DARKGRAY", 90},   {"LIGHTBLACK", 90},  {"CYAN", 96},         {"LIGHTCYAN", 96},
    {"DARKCYAN", 36},   {"MAGENTA", 95},     {"LIGHTMAGENTA", 95}, {"DARKMAGENTA", 35},
    {"YELLOW", 93},     {"LIGHTYELLOW", 93}, {"DARKYELLOW", 33},   {"GREY", 200},
    {"DARK", 200},      {"LIGHT", 200},
};

TEST(ConParseColorSpec, EveryNameInBothPositions) {
  for (const TNameCase& c : NAME_CASES) {
    uint8_t text = 0;
    uint8_t bg = 0;
    ConParseColorSpec(std::string(c.Name) + "," + c.Name, text, bg);
    EXPECT_EQ(text, c.Code) << c.Name;
    EXPECT_EQ(bg, c.Code == 200 ? 200 : c.Code + 10) << c.Name;
  }
}

// ---- escape sequences

TEST(Console, UseEscapeCodesIsDeviceOrForced) {
  const bool device = ConOutputIsCharacterDevice;
  const bool force = ConForceAEC;
  // Bit 0 sets the device flag and bit 1 the forced flag, so i runs through all four combinations
  // and just 0 has both off.
  for (int i = 0; i < 4; ++i) {
    ConOutputIsCharacterDevice = (i & 1) != 0;
    ConForceAEC = (i & 2) != 0;
    EXPECT_EQ(ConUseEscapeCodes(), i != 0) << i;
  }
  ConOutputIsCharacterDevice = device;
  ConForceAEC = force;
}

TEST(Console, SgrCodesInDecimalWithoutLeadingZeros) {
  TConsoleCapture cap(true);
  ConSetTextColor(0);
  ConSetTextColor(7);
  ConSetTextColor(91);
  ConSetBackgroundColor(107);
  ConSetTextColor(200);  // written as given; callers skip 200
  ConSetBackgroundColor(255);
  ConResetColors();
  EXPECT_EQ(cap.Out, Sgr(0) + Sgr(7) + Sgr(91) + Sgr(107) + Sgr(200) + Sgr(255) + RESET);
}

TEST(Console, NoSequencesWithoutEscapeCodes) {
  TConsoleCapture cap(false);
  ConSetTextColor(91);
  ConSetBackgroundColor(101);
  ConResetColors();
  ConWriteColoredText("x", 91, 101);
  ConWriteColoredTextLine("", 91, 101);
  EXPECT_EQ(cap.Out, "x\n");
}

// The order is text colour, background, text, RESET and then the line feed. Colour 200 is skipped,
// yet the RESET follows even when both colours are 200 or the text is empty. ConWriteLn adds no
// codes.
TEST(Console, ColoredText) {
  TConsoleCapture cap(true);
  ConWriteColoredText("a", 91, 200);
  ConWriteColoredText("b", 200, 44);
  ConWriteColoredText("c", 200, 200);
  ConWriteColoredTextLine("d", 97, 41);
  ConWriteColoredTextLine("e", TConsoleColors{93, 104}.AsWord());
  ConWriteColoredTextLine("", 91, 200);
  ConWriteLn("f");
  ConWriteLn();
  EXPECT_EQ(cap.Out, Sgr(91) + "a" + RESET + Sgr(44) + "b" + RESET + "c" + RESET + Sgr(97) +
                         Sgr(41) + "d" + RESET + "\n" + Sgr(93) + Sgr(104) + "e" + RESET + "\n" +
                         Sgr(91) + RESET + "\nf\n\n");
}

TEST(Console, ConsoleColorsWordHasTextInLowByte) {
  constexpr TConsoleColors c{97, 41};
  static_assert(c.AsWord() == (97 | (41 << 8)));
  static_assert(TConsoleColors::FromWord(c.AsWord()).TextColor == 97);
  static_assert(TConsoleColors::FromWord(c.AsWord()).BgColor == 41);
}

// ---- markup writer

struct TMarkupCase {
  const char* Input;
  std::string Plain;
  std::string Escaped;
};

// Text without the lower-case opening marker passes unchanged; otherwise one more RESET ends the
// output. A span runs to the first closing marker, and an opening marker inside it is text. So in
// the nested case the first closing marker ends the red span, and the second is printed. Without a
// closing marker the opening one is dropped and sets no colour.
const TMarkupCase MARKUP_CASES[] = {
    {"a<color=red>b</color>c", "abc", "a" + Sgr(91) + "b" + RESET + "c" + RESET},
    {"<color=white,darkred>E</color>", "E", Sgr(97) + Sgr(41) + "E" + RESET + RESET},
    {"<color=,yellow>x</color>", "x", Sgr(103) + "x" + RESET + RESET},
    {"<color=nosuch>x</color>", "x", "x" + RESET + RESET},
    {"<color=>x</color>", "x", "x" + RESET + RESET},
    {"<color=red>x", "x", "x" + RESET},
    {"<color=red x", "red x", "red x" + RESET},
    {"<color=", "", RESET},
    {"<color=red>", "", RESET},
    {"<COLOR=red>x</COLOR>", "<COLOR=red>x</COLOR>", "<COLOR=red>x</COLOR>"},
    {"x</color>", "x</color>", "x</color>"},
    {"<color=red>a<color=blue>b</color>c</color>", "a<color=blue>bc</color>",
     Sgr(91) + "a<color=blue>b" + RESET + "c</color>" + RESET},
    {"<color=red>a</color><color=green>b</color>", "ab",
     Sgr(91) + "a" + RESET + Sgr(92) + "b" + RESET + RESET},
    // the first span has no closing marker, so its colours are dropped
    {"<color=red>a<color=green>b", "ab", "ab" + RESET},
    {"<color=red>a<color=green>b</color>", "a<color=green>b",
     Sgr(91) + "a<color=green>b" + RESET + RESET},
    {"<color=red>>x</color>", ">x", Sgr(91) + ">x" + RESET + RESET},
    {"<color=red></color>", "", Sgr(91) + RESET + RESET},
    {"<<color=red>x</color>>", "<x>", "<" + Sgr(91) + "x" + RESET + ">" + RESET},
    {"", "", ""},
    {"plain text", "plain text", "plain text"},
};

TEST(ConWriteTaggedText, Cases) {
  for (const TMarkupCase& c : MARKUP_CASES) {
    {
      TConsoleCapture cap(false);
      ConWriteTaggedText(c.Input);
      EXPECT_EQ(cap.Out, c.Plain) << "pipe: " << c.Input;
    }
    {
      TConsoleCapture cap(true);
      ConWriteTaggedText(c.Input);
      EXPECT_EQ(cap.Out, c.Escaped) << "forced: " << c.Input;
    }
    {
      TConsoleCapture cap(true);
      ConWriteTaggedTextLine(c.Input);
      EXPECT_EQ(cap.Out, c.Escaped + "\n") << "line: " << c.Input;
    }
  }
}

TEST(ConWriteTaggedText, EmbeddedNulBytesAreText) {
  TConsoleCapture cap(false);
  using namespace std::string_literals;
  // The s suffix keeps the length, so the zero bytes are part of the string; a plain literal would
  // end at the first.
  ConWriteTaggedText("a\0<color=red>b\0</color>"s);
  EXPECT_EQ(cap.Out, "a\0b\0"s);
}

// ---- character device decision

TEST(ConIsCharacterDevice, FileTypes) {
  TFd devNull(::open("/dev/null", O_WRONLY));
  TFd file(TempFileFd());
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  TFd pipeRead(pipeFds[0]);
  TFd pipeWrite(pipeFds[1]);
  ASSERT_GE(devNull.Get(), 0);
  ASSERT_GE(file.Get(), 0);
  {
    TStdoutRedirect r(devNull.Get());
    // The argument is the answer for a status that cannot be read. Here and in the next two blocks
    // it is the opposite of the expected result, so a pass must come from the file type.
    EXPECT_TRUE(ConIsCharacterDevice(false));
  }
  {
    TStdoutRedirect r(file.Get());
    EXPECT_FALSE(ConIsCharacterDevice(true));
  }
  {
    TStdoutRedirect r(pipeWrite.Get());
    EXPECT_FALSE(ConIsCharacterDevice(true));
  }
  {
    TStdoutRedirect r(-1);  // status cannot be read
    EXPECT_TRUE(ConIsCharacterDevice(true));
    EXPECT_FALSE(ConIsCharacterDevice(false));
  }
}

TEST(ConInit, DecidesFromStandardOutput) {
  const bool saved = ConOutputIsCharacterDevice;
  TFd file(TempFileFd());
  {
    TStdoutRedirect r(file.Get());
    ConInit();
    EXPECT_FALSE(ConOutputIsCharacterDevice);
  }
  {
    TStdoutRedirect r(-1);
    ConInit();
    EXPECT_TRUE(ConOutputIsCharacterDevice);
  }
  ConOutputIsCharacterDevice = saved;
}

// ---- buffered output

TEST(ConWrite, BytesReachDescriptorInCallOrder) {
  TFd file(TempFileFd());
  ASSERT_GE(file.Get(), 0);
  std::string expected;
  {
    TStdoutRedirect r(file.Get());
    ConFlush();
    // Small pieces, one that crosses the buffer edge and ones larger than the buffer.
    const std::string pieces[] = {
        "first ", std::string(40000, 'a'),  std::string(30000, 'b'), std::string(70000, 'c'),
        "x",      std::string(200000, 'd'), std::string(65536, 'e'), "last\n"};
    // The buffer holds 65536 bytes: 6 + 40000 fit, the next 30000 would make 70006 and cross the
    // edge, and the piece of 65536 is exactly one buffer.
    for (const std::string& p : pieces) {
      ConWrite(p);
      expected += p;
    }
    ConFlush();
    ConFlush();  // an empty buffer writes nothing
  }
  EXPECT_EQ(ReadAll(file.Get()), expected);
}

// What reached the descriptor so far (the file's size and last byte), without moving its offset.
struct TWritten {
  off_t Size = 0;
  char Last = '\0';
};

// fstat and pread leave alone the offset that descriptor 1 shares with fd. If fstat fails the size
// is 0, as if nothing had been written; if pread fails Last stays 0, and the checks for a line
// feed fail.
TWritten WrittenSoFar(int fd) {
  TWritten w;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return w;
  w.Size = st.st_size;
  if (::pread(fd, &w.Last, 1, st.st_size - 1) != 1) w.Last = '\0';
  return w;
}

class TEscapeCodes {
 public:
  explicit TEscapeCodes(bool on)
      : savedDevice_(ConOutputIsCharacterDevice), savedForce_(ConForceAEC) {
    // With the device flag off, ConForceAEC alone decides. Unlike in TConsoleCapture no sink is
    // set, so the bytes take the real way through the buffer to descriptor 1.
    ConOutputIsCharacterDevice = false;
    ConForceAEC = on;
  }
  ~TEscapeCodes() {
    ConOutputIsCharacterDevice = savedDevice_;
    ConForceAEC = savedForce_;
  }
  TEscapeCodes(const TEscapeCodes&) = delete;
  TEscapeCodes& operator=(const TEscapeCodes&) = delete;

 private:
  bool savedDevice_;
  bool savedForce_;
};

// Where escape codes go, an interrupt between two writes must find the output at a line end:
// never inside a line, so never inside a sequence or with a colour on. Lines of every length
// around the buffer's size, each written in pieces as the highlighter does.
TEST(ConWrite, WithEscapeCodesEveryWriteEndsAtALineEnd) {
  const size_t lengths[] = {10,    100,   65535,  1,     65536, 65537, 3,
                            40000, 40000, 200000, 70000, 5,     0,     130000};
  TFd file(TempFileFd());
  ASSERT_GE(file.Get(), 0);
  std::string expected;
  off_t writtenBeforeFlush = 0;
  {
    TEscapeCodes escapes(true);
    TStdoutRedirect r(file.Get());
    ConFlush();
    char fill = 'a';
    for (int round = 0; round < 3; ++round) {
      for (const size_t length : lengths) {
        const std::string text(length, fill);
        // A new letter for each line makes lost, doubled or swapped bytes visible in the final
        // comparison.
        fill = fill == 'z' ? 'a' : char(fill + 1);
        const std::string pieces[] = {
            Sgr(97), Sgr(41), text.substr(0, length / 2), text.substr(length / 2), RESET, "\n"};
        for (const std::string& piece : pieces) {
          ConWrite(piece);
          expected += piece;
          // Looking after each piece, not just each line, catches a write that went out halfway
          // through a line.
          const TWritten w = WrittenSoFar(file.Get());
          ASSERT_TRUE(w.Size == 0 || w.Last == '\n')
              << "a write ended inside a line after " << w.Size << " bytes";
        }
      }
    }
    // Taken before the last flush, which writes the unfinished line too and so ends without a line
    // feed.
    writtenBeforeFlush = WrittenSoFar(file.Get()).Size;
    ConWrite("unfinished");
    expected += "unfinished";
    ConFlush();
  }
  EXPECT_GT(writtenBeforeFlush, 0);  // lines went out while the output went on
  EXPECT_EQ(ReadAll(file.Get()), expected);
}

// A line longer than the buffer that is still being written when the output is flushed.
TEST(ConWrite, WithEscapeCodesALongUnfinishedLineIsFlushedWhole) {
  TFd file(TempFileFd());
  std::string expected;
  {
    TEscapeCodes escapes(true);
    TStdoutRedirect r(file.Get());
    ConWrite("short\n");
    for (int i = 0; i < 5; ++i) {
      ConWrite(std::string(30000, char('p' + i)));
      expected += std::string(30000, char('p' + i));
      // After two pieces, 6 + 60000 bytes fit in the 65536. The third makes 90006: the 6 bytes of
      // the finished line go out, and the open line is held whole, up to 150000 bytes, until
      // ConFlush.
      EXPECT_EQ(WrittenSoFar(file.Get()).Size, i < 2 ? 0 : 6) << i;
    }
    ConFlush();
  }
  EXPECT_EQ(ReadAll(file.Get()), "short\n" + expected);
}

// Many lines handed over at once, larger than the buffer, as the result lines come: after each
// write the output ends at a line end, whatever the buffer held before (nothing, whole lines,
// or the start of a line), and every byte arrives once, in order.
TEST(ConWrite, WithEscapeCodesManyLinesAtOnceEndAtALineEnd) {
  // The output buffer's size: no more than that waits.
  constexpr size_t OUTPUT_HELD_AT_MOST = 64 * 1024;
  std::string block;
  for (int i = 0; block.size() < 150000; ++i)
    block += RESET + Sgr(93) + "line " + std::to_string(i) + RESET + "\n";
  const std::string before[] = {"", "short\n", "unfinished ", std::string(65000, 'u')};
  TFd file(TempFileFd());
  ASSERT_GE(file.Get(), 0);
  std::string expected;
  {
    TEscapeCodes escapes(true);
    TStdoutRedirect r(file.Get());
    ConFlush();
    for (const std::string& b : before) {
      for (const std::string& piece : {b, block, block + "open", std::string("\n")}) {
        ConWrite(piece);
        expected += piece;
        const TWritten w = WrittenSoFar(file.Get());
        ASSERT_TRUE(w.Size == 0 || w.Last == '\n')
            << "a write ended inside a line after " << w.Size << " bytes";
        // Only the line under way, at most, waits in the buffer.
        const size_t lastLf = expected.rfind('\n');
        ASSERT_GE(size_t(w.Size) + OUTPUT_HELD_AT_MOST, lastLf + 1) << w.Size;
      }
    }
    ConFlush();
  }
  EXPECT_EQ(ReadAll(file.Get()), expected);
}

// Without escape codes the large blocks stay: a write may end anywhere in a line.
TEST(ConWrite, WithoutEscapeCodesWritesStayInBlocks) {
  TFd file(TempFileFd());
  std::string expected;
  {
    TEscapeCodes escapes(false);
    TStdoutRedirect r(file.Get());
    ConFlush();
    for (int i = 0; i < 70; ++i) {
      ConWrite(std::string(1000, 'x'));
      expected += std::string(1000, 'x');
    }
    // 65 pieces fill 65000 bytes. The next would make 66000, more than 65536, so the buffer goes
    // out first, and the last 5000 bytes wait for ConFlush.
    EXPECT_EQ(WrittenSoFar(file.Get()).Size, 65000);
    ConFlush();
  }
  EXPECT_EQ(ReadAll(file.Get()), expected);
}

TEST(ConWrite, NothingReachesDescriptorBeforeFlushWhileSmall) {
  TFd file(TempFileFd());
  {
    TStdoutRedirect r(file.Get());
    ConWrite("held");
    EXPECT_EQ(ReadAll(file.Get()), "");
    ConFlush();
  }
  EXPECT_EQ(ReadAll(file.Get()), "held");
}

TEST(ConWrite, CaptureSinkBypassesBuffer) {
  TFd file(TempFileFd());
  {
    TStdoutRedirect r(file.Get());
    {
      TConsoleCapture cap(false);
      ConWrite("captured");
      ConFlush();
      EXPECT_EQ(cap.Out, "captured");
    }
    // The capture is gone here, so a copy left in the buffer would now reach the file.
    ConFlush();
  }
  EXPECT_EQ(ReadAll(file.Get()), "");
}

TEST(ConWrite, FullDeviceRaisesInOutError) {
  TFd full(::open("/dev/full", O_WRONLY));
  if (full.Get() < 0) GTEST_SKIP() << "/dev/full not available";
  TStdoutRedirect r(full.Get());
  // One byte stays in the buffer, so the error comes from ConFlush; the 100000 bytes further down
  // exceed the buffer and make ConWrite itself raise.
  ConWrite("x");
  try {
    ConFlush();
    ADD_FAILURE() << "no error raised";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.ClassName(), "EInOutError");
    EXPECT_EQ(e.Message(), "Cannot write to standard output: No space left on device");
  }
  // The failed bytes are dropped, not retried by the next flush.
  EXPECT_NO_THROW(ConFlush());
  EXPECT_THROW(ConWrite(std::string(100000, 'z')), EInOutError);
}

using ConWriteDeathTest = ::testing::Test;

TEST(ConWriteDeathTest, ExitFlushFailureGoesToStandardError) {
  // The child starts with a copy of the buffer, so bytes pending here would be written by it as
  // well. A failed open in the child also exits with 1, but prints no message and so fails the
  // match.
  ConFlush();
  EXPECT_EXIT(
      {
        const int fd = ::open("/dev/full", O_WRONLY);
        if (fd < 0) std::_Exit(1);
        ::dup2(fd, STDOUT_FILENO);
        ConWrite("pending");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "^Cannot write to standard output: No space left on device\n$");
}

TEST(ConWriteDeathTest, BrokenPipeEndsQuietly) {
  // The pipe has no reader and SIGPIPE is ignored, so the write fails with EPIPE instead of
  // killing the child. ConFlush must then end the process itself with 141, that is 128 + 13, the
  // status shells show for SIGPIPE. Had it returned, the message on standard error would break the
  // match.
  ConFlush();
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        std::signal(SIGPIPE, SIG_IGN);
        ConWrite("lost");
        ConFlush();
        std::fputs("still running\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(141), "^$");
}

TEST(ConWriteDeathTest, ExitFlushWritesPendingOutput) {
  ConFlush();
  TFd file(TempFileFd());
  const int fd = file.Get();
  EXPECT_EXIT(
      {
        ::dup2(fd, STDOUT_FILENO);
        ConWrite("pending at exit");
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // The child wrote to the same open file through the descriptor it inherited. Its own exit code 3
  // is kept when the flush at exit succeeds.
  EXPECT_EQ(ReadAll(fd), "pending at exit");
}

}  // namespace
