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
  const std::string file = tree_.WriteFile("bin/tool", std::string(1234, 'x'));
  const std::string hus = Sgr(97) + Sgr(104);
  const e2e::Result r = Pty({"-s", "-hus= 23", "tool"});
  EXPECT_EQ(r.out, RESET + "1" + RESET + hus + " 23" + RESET + "4 | " + file + RESET + "\n");
}

// Red even for a shell script, and also with -hn: the colour reports a failure. A character
// device is never read, so its digest fails like that of a FIFO or a socket.
TEST_F(SearchColorTest, ErrorReportColours) {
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

}  // namespace
