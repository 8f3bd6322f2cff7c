// Line colours, highlights and the error report of the main job on a pseudo-terminal, as exact
// escape sequences; file names that look like markup or hold control bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "E2E.h"

namespace {

class SearchColorTest : public ::testing::Test {
 protected:
  void SetUp() override { bin_ = tree_.Mkdir("bin"); }
  e2e::Result Pty(std::vector<std::string> args) { return e2e::RunPty(args, {{"PATH", bin_}}); }
  e2e::Result Pipe(std::vector<std::string> args) { return e2e::Run(args, {{"PATH", bin_}}); }
  std::string Fifo(const std::string& name) {
    const std::string path = bin_ + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    return path;
  }

  e2e::TempDir tree_;
  std::string bin_;
};

TEST_F(SearchColorTest, DefaultLineColours) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string plain = tree_.WriteFile("bin/tool", "x");
  const std::string script = tree_.WriteFile("bin/run.sh", "x");
  const std::string upper = tree_.WriteFile("bin/RUN2.SH", "x");
  const std::string lib = tree_.WriteFile("bin/libz.so", "x");
  const std::string versioned = tree_.WriteFile("bin/libc.so.6", "x");
  const std::string badScript = Fifo("bad.sh");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"tool"}, RESET + plain + RESET + "\n"},
      {{"run.sh"}, RESET + Sgr(93) + script + RESET + "\n"},
      {{"RUN2.SH"}, RESET + Sgr(93) + upper + RESET + "\n"},
      {{"libz.so"}, RESET + Sgr(96) + lib + RESET + "\n"},
      {{"libc.so.6"}, RESET + versioned + RESET + "\n"},
      {{"-hs=0", "run.sh"}, RESET + script + RESET + "\n"},
      {{"-hl=0", "libz.so"}, RESET + lib + RESET + "\n"},
      {{"-hs=0", "libz.so"}, RESET + Sgr(96) + lib + RESET + "\n"},
      // The columns take the line colour too.
      {{"-s", "run.sh"}, RESET + Sgr(93) + "1 | " + script + RESET + "\n"},
      // An error line is red, also for a shell script.
      {{"--md5", "-err=0", "bad.sh"},
       RESET + Sgr(97) + Sgr(41) + std::string(32, '-') + " | " + badScript + RESET + "\n"},
      // Several lines, sorted, each in its own colour.
      {{"run.sh", "libz.so", "libc.so.6", "-sb"},
       RESET + versioned + RESET + "\n" + RESET + Sgr(96) + lib + RESET + "\n" + RESET + Sgr(93) +
           script + RESET + "\n"},
      {{"run.sh", "libz.so", "libc.so.6", "-hs=0", "-sb"},
       RESET + versioned + RESET + "\n" + RESET + Sgr(96) + lib + RESET + "\n" + RESET + script +
           RESET + "\n"},
      {{"run.sh", "libz.so", "libc.so.6", "-hl=0", "-sb"},
       RESET + versioned + RESET + "\n" + RESET + lib + RESET + "\n" + RESET + Sgr(93) + script +
           RESET + "\n"},
      // -hn switches off every colouring of file lines, the user's strings included.
      {{"run.sh", "libz.so", "libc.so.6", "-hn", "-hus=run", "-hus2=lib", "-hs=1", "-sb"},
       RESET + versioned + RESET + "\n" + RESET + lib + RESET + "\n" + RESET + script + RESET +
           "\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = Pty(c.args);
    EXPECT_EQ(r.out, c.out) << e2e::ArgsName(c.args);
    EXPECT_EQ(r.status, 0) << e2e::ArgsName(c.args);
  }
}

TEST_F(SearchColorTest, HighlightStrings) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string dir = bin_ + "/";
  tree_.WriteFile("bin/aqxzvb", "x");
  tree_.WriteFile("bin/tqxzvt.sh", "x");
  tree_.WriteFile("bin/qxzvqxzv", "x");
  const std::string hus = Sgr(97) + Sgr(104), hus2 = Sgr(30) + Sgr(102);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-hus=qxzv", "aqxzvb"},
       RESET + dir + "a" + RESET + hus + "qxzv" + RESET + "b" + RESET + "\n"},
      {{"-hus2=qxzv", "aqxzvb"},
       RESET + dir + "a" + RESET + hus2 + "qxzv" + RESET + "b" + RESET + "\n"},
      // Letter case is ignored unless -husc is given.
      {{"-hus=QXZV", "aqxzvb"},
       RESET + dir + "a" + RESET + hus + "qxzv" + RESET + "b" + RESET + "\n"},
      {{"-hus=QXZV", "aqxzvb", "-husc"}, RESET + dir + "aqxzvb" + RESET + "\n"},
      {{"-hus=qxzv", "-husc=1", "aqxzvb"},
       RESET + dir + "a" + RESET + hus + "qxzv" + RESET + "b" + RESET + "\n"},
      // On a coloured line the highlight sits on top of the line colour.
      {{"-hus=qxzv", "tqxzvt.sh"},
       RESET + Sgr(93) + dir + "t" + RESET + hus + "qxzv" + RESET + Sgr(93) + "t.sh" + RESET +
           "\n"},
      // Case is ignored by default, also where the string runs into the extension.
      {{"-hus=T.SH", "tqxzvt.sh"},
       RESET + Sgr(93) + dir + "tqxzv" + RESET + hus + "t.sh" + RESET + "\n"},
      // Every occurrence; the second string wins where both match.
      {{"-hus=qxzv", "-hus2=zvq", "qxzvqxzv"},
       RESET + dir + RESET + hus + "qx" + RESET + hus2 + "zvq" + RESET + hus + "xzv" + RESET +
           "\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = Pty(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(SearchColorTest, HighlightReachesTheColumns) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string file = tree_.WriteFile("bin/tool", std::string(1234, 'x'));
  const std::string hus = Sgr(97) + Sgr(104);
  const e2e::Result r = Pty({"-s", "-hus= 23", "tool"});
  EXPECT_EQ(r.out, RESET + "1" + RESET + hus + " 23" + RESET + "4 | " + file + RESET + "\n");
}

// Red even for a shell script, and also with -hn: the colour reports a failure. A character
// device is never read, so its digest fails like that of a FIFO or a socket.
TEST_F(SearchColorTest, ErrorReportColours) {
  E2E_SKIP_WITHOUT_PTY();
  struct Case {
    std::string searched;  // PATH
    std::string path;
    std::vector<std::string> args;
  };
  const std::string fifo = Fifo("pipe");
  const std::string socket = tree_.Socket("bin/run.sh");
  struct stat device {};
  ASSERT_EQ(stat("/dev/null", &device), 0);
  ASSERT_TRUE(S_ISCHR(device.st_mode));
  const Case cases[] = {
      {bin_, fifo, {"--md5", "pipe"}},
      {bin_, socket, {"--md5", "run.sh"}},
      {bin_, socket, {"--md5", "run.sh", "-hn"}},
      {"/dev", "/dev/null", {"--md5", "null"}},
  };
  for (const Case& c : cases) {
    const e2e::Result r = e2e::RunPty(c.args, {{"PATH", c.searched}});
    EXPECT_EQ(r.out, RESET + Sgr(97) + Sgr(41) + std::string(32, '-') + " | " + c.path + RESET +
                         "\n" + Sgr(97) + Sgr(41) + "Errors: 1" + RESET + "\n" +
                         "   1. [MD5] Cannot calculate the " + Sgr(95) + "MD5" + RESET +
                         " hash of the file: " + RESET + Sgr(93) + "\"" + c.path + "\"" + RESET +
                         "\n")
        << e2e::ArgsName(c.args);
    EXPECT_EQ(r.status, 0);
  }
}

// A file name is data: markup in it is shown as typed, in the lines and in the report. A
// path can hold "</color>" across a directory and a file name.
TEST_F(SearchColorTest, MarkupInNamesIsShownAsTyped) {
  E2E_SKIP_WITHOUT_PTY();
  struct Case {
    std::string dir;
    std::string name;
    bool socket;  // else a FIFO; neither can be read
    std::string option;
    std::string digest;  // as the report names it
    size_t width;
  };
  const Case cases[] = {
      {"bin", "<color=red>x", false, "--md5", "MD5", 32},
      {"a<", "color>b", false, "--md5", "MD5", 32},
      {"q\"<", "color>", false, "--md5", "MD5", 32},
      {"s", "s<color=red>x", true, "--sha1", "SHA-1", 40},
  };
  for (const Case& c : cases) {
    const std::string dir = tree_.Mkdir(c.dir);
    const std::string path = dir + "/" + c.name;
    if (c.socket) {
      tree_.Socket(c.dir + "/" + c.name);
    } else {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    }
    const e2e::Result r = e2e::Run({c.option, c.name}, {{"PATH", dir}});
    EXPECT_EQ(r.out, std::string(c.width, '-') + " | " + path + "\nErrors: 1\n" + "   1. [" +
                         c.digest + "] Cannot calculate the " + c.digest + " hash of the file: \"" +
                         path + "\"\n")
        << path;
    const e2e::Result pty = e2e::RunPty({c.option, c.name}, {{"PATH", dir}});
    EXPECT_NE(
        pty.out.find(" hash of the file: " + RESET + Sgr(93) + "\"" + path + "\"" + RESET + "\n"),
        std::string::npos)
        << path;
  }
}

// Escape sequences in file names must not reach the terminal; a pipe gets them unchanged.
TEST_F(SearchColorTest, ControlBytesInNamesOnATerminal) {
  E2E_SKIP_WITHOUT_PTY();
  struct Case {
    std::string name;
    std::string mask;
    std::string shown;
  };
  const Case cases[] = {
      {"ctl\x07x\x1b[31m", "ctl*", "ctl?x?[31m"},
      {"a\x1b[2Jz", "a*", "a?[2Jz"},
  };
  for (const Case& c : cases) {
    const std::string file = tree_.WriteFile("bin/" + c.name, "x");
    EXPECT_EQ(Pipe({c.mask}).out, file + "\n") << c.shown;
    EXPECT_EQ(Pty({c.mask}).out, RESET + bin_ + "/" + c.shown + RESET + "\n") << c.shown;
  }
}

// The user's separators and highlight strings are the user's own text: on a terminal they are
// written and matched as given, as on a pipe; only the name's controls are shown as "?".
TEST_F(SearchColorTest, UserTextVerbatimOnATerminal) {
  E2E_SKIP_WITHOUT_PTY();
  constexpr int64_t WRITTEN = 1521468309;  // 2018-03-19 14:05:09 UTC
  const std::string file = tree_.WriteFile("bin/tool", "x");
  tree_.SetTimes("bin/tool", WRITTEN, WRITTEN);
  const std::string tabbed = tree_.WriteFile("bin/a\tb", "x");
  const std::string shown = bin_ + "/a?b";
  const std::string hus = Sgr(97) + Sgr(104), hus2 = Sgr(30) + Sgr(102);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string pipe;
    std::string pty;
  };
  const Case cases[] = {
      {"ListSeparator",
       {"-n", "-sl=\t", "tool"},
       "  1.\t" + file + "\n",
       RESET + "  1.\t" + file + RESET + "\n"},
      {"DateTimeSeparator",
       {"-dw", "-sdt=\t", "tool"},
       "2018-03-19\t14:05:09 | " + file + "\n",
       RESET + "2018-03-19\t14:05:09 | " + file + RESET + "\n"},
      {"BothSeparators",
       {"-n", "-dw", "-sl=\t", "-sdt=\t", "tool"},
       "  1.\t2018-03-19\t14:05:09\t" + file + "\n",
       RESET + "  1.\t2018-03-19\t14:05:09\t" + file + RESET + "\n"},
      {"HighlightWithATab",
       {"-n", "-sl=\t", "-hus=.\t", "tool"},
       "  1.\t" + file + "\n",
       RESET + "  1" + RESET + hus + ".\t" + RESET + file + RESET + "\n"},
      {"TabInTheName",
       {"-n", "-sl=\t", "a*"},
       "  1.\t" + tabbed + "\n",
       RESET + "  1.\t" + shown + RESET + "\n"},
      // The tab of the name is matched too, and shown as "?" in the highlight's colours.
      {"TabHighlightedInTheName",
       {"-n", "-sl=\t", "-hus2=\t", "a*"},
       "  1.\t" + tabbed + "\n",
       RESET + "  1." + RESET + hus2 + "\t" + RESET + bin_ + "/a" + RESET + hus2 + "?" + RESET +
           "b" + RESET + "\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result pipe = Pipe(c.args);
    EXPECT_EQ(pipe.out, c.pipe) << c.name;
    EXPECT_EQ(pipe.status, 0) << c.name;
    const e2e::Result pty = Pty(c.args);
    EXPECT_EQ(pty.out, c.pty) << c.name;
    EXPECT_EQ(pty.status, 0) << c.name;
  }
}

// Every line colour, both highlights and an error line in one listing, with its report; the
// same bytes whether the lines and digests are made on the writing thread, on workers or on
// the automatic count of them; names alone, where nothing can fail, too.
TEST_F(SearchColorTest, EveryLineColourInOneListing) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string tool = tree_.WriteFile("bin/tool", "x");
  tree_.WriteFile("bin/run.sh", "x");
  tree_.WriteFile("bin/libz.so", "x");
  const std::string bad = Fifo("bad.sh");
  const std::string hus = Sgr(97) + Sgr(104), hus2 = Sgr(30) + Sgr(102);
  const std::string red = Sgr(97) + Sgr(41), yellow = Sgr(93), cyan = Sgr(96);
  const std::string md5Rest = "61268C8034F5C8564E155C67A6 | ";  // after 9DD4E4, the MD5 of "x"
  const std::string digestLines[] = {
      RESET + red + "  1. | " + std::string(32, '-') + " | " + bin_ + "/bad" + RESET + hus2 + ".s" +
          RESET + red + "h" + RESET,
      RESET + cyan + "  2. | " + RESET + hus + "9DD4E4" + RESET + cyan + md5Rest + bin_ + "/libz" +
          RESET + hus2 + ".s" + RESET + cyan + "o" + RESET,
      RESET + yellow + "  3. | " + RESET + hus + "9DD4E4" + RESET + yellow + md5Rest + bin_ +
          "/run" + RESET + hus2 + ".s" + RESET + yellow + "h" + RESET,
      RESET + "  4. | " + RESET + hus + "9DD4E4" + RESET + md5Rest + tool + RESET,
      red + "Errors: 1" + RESET,
      "   1. [MD5] Cannot calculate the " + Sgr(95) + "MD5" + RESET +
          " hash of the file: " + RESET + Sgr(93) + "\"" + bad + "\"" + RESET,
  };
  // Without digests the lines are built ahead, on workers where there are any.
  const std::string columnLines[] = {
      RESET + yellow + "  1. |" + RESET + hus + " 0 " + RESET + yellow + "| " + bin_ + "/bad" +
          RESET + hus2 + ".s" + RESET + yellow + "h" + RESET,
      RESET + cyan + "  2. | 1 | " + bin_ + "/libz" + RESET + hus2 + ".s" + RESET + cyan + "o" +
          RESET,
      RESET + yellow + "  3. | 1 | " + bin_ + "/run" + RESET + hus2 + ".s" + RESET + yellow + "h" +
          RESET,
      RESET + "  4. | 1 | " + tool + RESET,
  };
  const std::string nameLines[] = {
      RESET + yellow + bin_ + "/bad" + RESET + hus2 + ".s" + RESET + yellow + "h" + RESET,
      RESET + cyan + bin_ + "/libz" + RESET + hus2 + ".s" + RESET + cyan + "o" + RESET,
      RESET + yellow + bin_ + "/run" + RESET + hus2 + ".s" + RESET + yellow + "h" + RESET,
      RESET + bin_ + "/" + RESET + hus + "tool" + RESET,
  };
  const auto joined = [](const auto& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  };
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--md5", "-n", "-sb", "-hus=9dd4e4", "-hus2=.S", "*"}, joined(digestLines)},
      {{"-n", "-s", "-sb", "-hus= 0 ", "-hus2=.S", "*"}, joined(columnLines)},
      {{"-sb", "-hus=tool", "-hus2=.S", "*"}, joined(nameLines)},
  };
  for (const Case& c : cases) {
    for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
      const e2e::Result r = e2e::RunPty(c.args, {{"PATH", bin_}, {"KORVANE_THREADS", threads}});
      EXPECT_EQ(r.out, c.out) << e2e::ArgsName(c.args) << ", KORVANE_THREADS "
                              << (threads == e2e::kUnset ? "unset" : threads);
      EXPECT_EQ(r.status, 0);
    }
  }
}

}  // namespace
