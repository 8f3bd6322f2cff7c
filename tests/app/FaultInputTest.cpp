// Outside input end to end: file names that are not valid UTF-8, carry control bytes or markup,
// or use the whole name length; PATH values with thousands of entries or one huge entry; big
// directories; huge and numerous masks and invalid sets. Every run must end (a watchdog kills
// it otherwise), and show names byte for byte on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int WATCHDOG_SECONDS = 20;

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

class FaultInputTest : public ::testing::Test {
 protected:
  FaultInputTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {}

  std::string Dir(const std::string& rel) const {
    tmp_.Mkdir(rel);
    return root_ + "/" + rel;
  }
  // Any bytes but "/" and NUL; nothing in the name is interpreted on the way.
  std::string File(const std::string& dir, const std::string& name) const {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    close(fd);
    return path;
  }
  void Files(const std::string& dir, const std::string& prefix, int count) const {
    for (int i = 0; i < count; ++i) File(dir, prefix + std::to_string(i));
  }

  e2e::Result Run(const std::vector<std::string>& args, const std::string& path,
                  bool pty = false) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    spec.cwd = root_;
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << "korvane did not finish within " << WATCHDOG_SECONDS << " s";
    return r;
  }

  e2e::TempDir tmp_;
  std::string root_;
};

struct NameCase {
  std::string name;
  std::string onTerminal;  // as a terminal shows it
};

const NameCase NAMES[] = {
    {"bad\xff\xfe", "bad\xff\xfe"},
    {"trunc\xc3", "trunc\xc3"},
    {"overlong\xc0\xaf", "overlong\xc0\xaf"},
    // Past U+10FFFF the sequence is not UTF-8, so its bytes from 0x80 to 0x9F stand alone, as
    // C1 controls to an 8-bit terminal.
    {"beyond\xf4\x90\x80\x80", "beyond\xf4???"},
    {"ctl\x01\x07\tx\x7f", "ctl???x?"},
    {"line\nfeed", "line?feed"},
    {"title\x1b]0;owned\x07x", "title?]0;owned?x"},
    {"reset\x1b"
     "cx",
     "reset?cx"},
    {"q<color=red>r<color=,blue>s", "q<color=red>r<color=,blue>s"},
    {std::string(255, 'L'), std::string(255, 'L')},
    {Repeat("\xc3\xa9", 127) + "x", Repeat("\xc3\xa9", 127) + "x"},
};

// Each name is its own mask: nothing in these names is a wildcard.
TEST_F(FaultInputTest, NamesComeOutByteForByte) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  for (const NameCase& c : NAMES) File(d, c.name);
  for (const NameCase& c : NAMES) {
    const e2e::Result r = Run({"--", c.name}, d);
    EXPECT_EQ(r.out, d + "/" + c.name + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const e2e::Result p = Run({"--", c.name}, d, true);
    EXPECT_EQ(p.out, RESET + d + "/" + c.onTerminal + RESET + "\n");
  }
  const e2e::Result all = Run({"*", "-u"}, d);
  EXPECT_NE(all.out.find("\nFiles: " + std::to_string(std::size(NAMES)) + "\n"), std::string::npos);
}

// The report quotes the name on a terminal without letting its bytes act on the terminal.
TEST_F(FaultInputTest, ReportShowsHostileNamesSafely) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  const std::string fifo = d + "/pipe\x1b]0;owned\x07<color=red>";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string shown = d + "/pipe?]0;owned?<color=red>";
  const e2e::Result r = Run({"pipe*", "--md5"}, d);
  EXPECT_EQ(r.out, std::string(32, '-') + " | " + fifo +
                       "\nErrors: 1\n   1. [MD5] Cannot calculate the MD5 hash of the file: \"" +
                       fifo + "\"\n");
  const e2e::Result p = Run({"pipe*", "--md5"}, d, true);
  EXPECT_EQ(p.out, RESET + "\x1b[97m\x1b[41m" + std::string(32, '-') + " | " + shown + RESET +
                       "\n" + "\x1b[97m\x1b[41mErrors: 1" + RESET + "\n" +
                       "   1. [MD5] Cannot calculate the \x1b[95mMD5" + RESET +
                       " hash of the file: " + RESET + "\x1b[93m\"" + shown + "\"" + RESET + "\n");
}

struct MaskCase {
  std::string mask;
  bool caseSensitive;
  std::string match;  // the one file found, or empty for none
};

// Every byte that is not part of a valid sequence counts as one character, in both modes.
const MaskCase MASKS[] = {
    {"BAD*", false, "bad\xff\xfe"},
    {"BAD*", true, ""},
    {"*\xff\xfe", false, "bad\xff\xfe"},
    {"bad??", false, "bad\xff\xfe"},
    {"bad?", false, ""},
    {"*[\xfe]", false, "bad\xff\xfe"},
    {"[!a]ad*", true, "bad\xff\xfe"},
    {"TRUNC?", false, "trunc\xc3"},
    {"trunc", false, ""},
    {"TRUNC3??", false, "trunc3\xe2\x82"},
    // A lead byte with its continuation bytes is one character, even an overlong form.
    {"OVERLONG?", false, "overlong\xc0\xaf"},
    {"overlong??", false, ""},
    {"*\xc0*", true, ""},
    {"caf\xc3\xa9", false, "CAF\xc3\x89"},
    {"CAF\xc3\x89", true, "CAF\xc3\x89"},
    {"caf\xc3\xa9", true, ""},
    {"l*", false, std::string(255, 'L')},
    {"\xc3\x89*X", false, Repeat("\xc3\xa9", 127) + "x"},
    {Repeat("?", 128), false, Repeat("\xc3\xa9", 127) + "x"},
};

TEST_F(FaultInputTest, MasksOnInvalidUtf8Names) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  for (const char* name :
       {"bad\xff\xfe", "trunc\xc3", "trunc3\xe2\x82", "overlong\xc0\xaf", "CAF\xc3\x89"}) {
    File(d, name);
  }
  File(d, std::string(255, 'L'));
  File(d, Repeat("\xc3\xa9", 127) + "x");
  for (const MaskCase& c : MASKS) {
    const e2e::Result r = Run({c.caseSensitive ? "-cs=1" : "-cs=0", "--", c.mask}, d);
    EXPECT_EQ(r.out, c.match.empty() ? "No files found.\n" : d + "/" + c.match + "\n")
        << c.mask << " " << c.caseSensitive;
    EXPECT_EQ(r.err, "");
  }
  // Highlighting, with and without case, over the same bytes.
  for (const char* husc : {"-husc=0", "-husc=1"}) {
    const e2e::Result p = Run({"*", "-hus=\xff", "-hus2=\xc3\x89", husc}, d, true);
    EXPECT_EQ(p.status, 0) << husc;
    EXPECT_NE(p.out.find("\x1b[97m\x1b[104m\xff"), std::string::npos) << husc;
  }
}

TEST_F(FaultInputTest, PathOfTenThousandEntries) {
  Dir("d");
  File(root_ + "/d", "x1");
  // Relative entries keep the value within the system's limit for one variable.
  std::vector<std::string> entries;
  std::string path;
  for (int i = 0; i < 10000; ++i) {
    const std::string kinds[] = {"d", "/nx/" + std::to_string(i % 97), "", "d/", " d "};
    entries.push_back(kinds[i % 5]);
    path += (i > 0 ? ":" : "") + entries.back();
  }
  const e2e::Result r = Run({"x*"}, path);
  EXPECT_EQ(r.out, "d/x1\n");
  EXPECT_EQ(r.status, 0);
  std::string listing;
  for (const std::string& e : entries) listing += (e == " d " ? "d" : e) + "\n";
  EXPECT_EQ(Run({"-ld"}, path).out, listing);
}

TEST_F(FaultInputTest, PathEntryOfHundredThousandCharacters) {
  Dir("d");
  File(root_ + "/d", "x1");
  // Beyond the system's path limit, also where it would name the directory d. One such entry
  // nearly fills the system's limit for one variable.
  for (const std::string& huge : {Repeat("/x", 50000), "d" + Repeat("/.", 50000)}) {
    const std::string path = huge + ":d";
    const e2e::Result r = Run({"x*"}, path);
    EXPECT_EQ(r.out, "d/x1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Run({"-ld"}, huge).out, huge + "\n");
  }
}

TEST_F(FaultInputTest, DirectoryOfTwentyThousandFiles) {
  const std::string d = Dir("d");
  Files(d, "f", 20000);
  const e2e::Result r = Run({"*", "-u"}, d);
  EXPECT_NE(r.out.find("\nFiles: 20 000\nTotal size: 0 bytes  [ 0 bytes]\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  const e2e::Result last = Run({"f1999?", "-n", "-sb", "-lm=l2"}, d);
  EXPECT_EQ(last.out, "  1. | " + d + "/f19998\n  2. | " + d + "/f19999\n");
}

TEST_F(FaultInputTest, HugeMasks) {
  const std::string d = Dir("d");
  File(d, std::string(255, 'a'));
  File(d, "ab");
  struct Case {
    std::string mask;
    std::string expected;
  };
  const Case cases[] = {
      {Repeat("*a", 50000), "No files found.\n"},
      {Repeat("*a", 50000) + "*", "No files found.\n"},
      {Repeat("a", 100000), "No files found.\n"},
      // Many stars over a long name: backtracking must not explode.
      {Repeat("*a", 100) + "*b", "No files found.\n"},
      {Repeat("*a", 100) + "*", d + "/" + std::string(255, 'a') + "\n"},
      {Repeat("*", 100000) + "b", d + "/ab\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = Run({"--", c.mask}, d);
    EXPECT_EQ(r.out, c.expected) << c.mask.substr(0, 20) << " (" << c.mask.size() << ")";
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(FaultInputTest, ThousandMasks) {
  const std::string d = Dir("d");
  Files(d, "m", 10);
  std::vector<std::string> args{"-u"};
  for (int i = 0; i < 1000; ++i) args.push_back("m" + std::to_string(i));
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += d + "/m" + std::to_string(i) + "\n";
  // Masks in command-line order; each file once, also when a thousand masks match it.
  EXPECT_EQ(e2e::Timeless(Run(args, d).out),
            expected + "Files: 10\nTotal size: 0 bytes  [ 0 bytes]\n" + e2e::kElapsedLine + "\n");
  std::vector<std::string> same(1000, "m?");
  same.push_back("-u");
  EXPECT_NE(Run(same, d).out.find("\nFiles: 10\n"), std::string::npos);
}

TEST_F(FaultInputTest, InvalidSetsEndTheRunWithOneLine) {
  const std::string d = Dir("d");
  File(d, "a");
  const std::string masks[] = {
      "[",
      "[a",
      "[a-",
      "[]",
      "[!]",
      "[-a]",
      "[!-a]",
      "[a-]",
      "x[abc",
      "[\xc3\xa9]",
      "[a-\xc3\xa9]",
      "[ab]*[",
      "[\xff-\xc3\xa9]",
      Repeat("*a", 50000) + "[",
  };
  for (const std::string& mask : masks) {
    const e2e::Result r = Run({"-u", "a", "--", mask}, d);
    EXPECT_EQ(r.out, "EConvertError: The char set in mask \"" + mask + "\" is not valid!\n")
        << mask.substr(0, 20);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
  // No name is tested in a directory that does not exist: nothing to report.
  const e2e::Result none = Run({"["}, root_ + "/missing");
  EXPECT_EQ(none.out, "No files found.\n");
  EXPECT_EQ(none.status, 2);
}

}  // namespace
