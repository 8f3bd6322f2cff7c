// NO_COLOR and TERM=dumb on a pseudo-terminal: no escape sequence at all, while names and PATH
// entries stay terminal-safe; on a pipe they change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string YELLOW = "\x1b[93m";
const std::string ERROR_COLOURS = "\x1b[97m\x1b[41m";
const std::string HUS_COLOURS = "\x1b[97m\x1b[104m";
const std::string MAGENTA = "\x1b[95m";

struct EnvCase {
  const char* name;
  e2e::Env env;
  bool colours;
};

const EnvCase ENV_CASES[] = {
    {"Neither", {}, true},
    {"NoColorOne", {{"NO_COLOR", "1"}}, false},
    // Any non-empty value counts, also one that reads as "no".
    {"NoColorZero", {{"NO_COLOR", "0"}}, false},
    {"NoColorEmpty", {{"NO_COLOR", ""}}, true},
    {"TermDumb", {{"TERM", "dumb"}}, false},
    {"TermXterm", {{"TERM", "xterm-256color"}}, true},
    {"TermEmpty", {{"TERM", ""}}, true},
    {"TermDumbPrefix", {{"TERM", "dumb-emacs"}}, true},
    {"Both", {{"NO_COLOR", "1"}, {"TERM", "dumb"}}, false},
};

// One run: its arguments, its PATH (empty: the test tree's bin), the output with and without
// colours on a terminal, and the exit status.
struct Command {
  std::vector<std::string> args;
  std::string path;
  std::string coloured;
  std::string plain;
  int status;
};

class ColourEnvTest : public ::testing::TestWithParam<EnvCase> {
 protected:
  void SetUp() override {
    bin_ = tree_.Mkdir("bin");
    dir_ = bin_ + "/";
    tree_.WriteFile("bin/run.sh", "x");
    tree_.WriteFile("bin/ctl\x07x\x1b[31m", "x");
    // A FIFO stats fine but its digest fails: an error line and an error report.
    const std::string fifo = bin_ + "/bad\x07.sh";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  }

  e2e::Env EnvWith(const std::string& path) const {
    e2e::Env env = GetParam().env;
    env.emplace_back("PATH", path.empty() ? bin_ : path);
    return env;
  }

  std::vector<Command> Commands() const {
    const std::string report = "   1. [MD5] Cannot calculate the ";
    return {
        {{"run.sh"}, "", RESET + YELLOW + dir_ + "run.sh" + RESET + "\n", dir_ + "run.sh\n", 0},
        // "/ru": the random part of the temporary directory's name cannot hold a "/".
        {{"-hus=/ru", "run.sh"},
         "",
         RESET + YELLOW + dir_.substr(0, dir_.size() - 1) + RESET + HUS_COLOURS + "/ru" + RESET +
             YELLOW + "n.sh" + RESET + "\n",
         dir_ + "run.sh\n",
         0},
        // Control bytes of a name are shown as "?" on a terminal, coloured or not.
        {{"ctl*"}, "", RESET + dir_ + "ctl?x?[31m" + RESET + "\n", dir_ + "ctl?x?[31m\n", 0},
        {{"--md5", "bad*"},
         "",
         RESET + ERROR_COLOURS + std::string(32, '-') + " | " + dir_ + "bad?.sh" + RESET + "\n" +
             ERROR_COLOURS + "Errors: 1" + RESET + "\n" + report + MAGENTA + "MD5" + RESET +
             " hash of the file: " + RESET + YELLOW + "\"" + dir_ + "bad?.sh\"" + RESET + "\n",
         std::string(32, '-') + " | " + dir_ + "bad?.sh\nErrors: 1\n" + report +
             "MD5 hash of the file: \"" + dir_ + "bad?.sh\"\n",
         0},
        {{"nosuch"}, "", "No files found.\n", "No files found.\n", 2},
        {{"-ld"},
         "/usr/\x07x:/a",
         RESET + YELLOW + "/usr/?x" + RESET + "\n" + RESET + "/a" + RESET + "\n",
         "/usr/?x\n/a\n",
         0},
    };
  }

  e2e::TempDir tree_;
  std::string bin_;
  std::string dir_;
};

TEST_P(ColourEnvTest, TerminalOutput) {
  E2E_SKIP_WITHOUT_PTY();
  for (const Command& c : Commands()) {
    const e2e::Result r = e2e::RunPty(c.args, EnvWith(c.path));
    EXPECT_EQ(r.out, GetParam().colours ? c.coloured : c.plain) << c.args.front();
    EXPECT_EQ(r.status, c.status) << c.args.front();
  }
}

// Help and messages carry colour markup; refused colour leaves no escape byte in them either.
TEST_P(ColourEnvTest, HelpOnATerminal) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty({"-h"}, EnvWith(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Main options:"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b') != std::string::npos, GetParam().colours);
  const e2e::Result bad = e2e::RunPty({"-sb=nosuch", "x"}, EnvWith(""));
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out.find('\x1b') != std::string::npos, GetParam().colours) << bad.out;
}

// On a pipe the variables change nothing: names go out byte for byte, as without them.
TEST_P(ColourEnvTest, PipeOutputUnchanged) {
  const e2e::Result names = e2e::Run({"ctl*", "run.sh"}, EnvWith(""));
  EXPECT_EQ(names.out, dir_ + "ctl\x07x\x1b[31m\n" + dir_ + "run.sh\n");
  EXPECT_EQ(names.status, 0);
  const e2e::Result dirs = e2e::Run({"-ld"}, EnvWith("/usr/\x07x:/a"));
  EXPECT_EQ(dirs.out, "/usr/\x07x\n/a\n");
  EXPECT_EQ(dirs.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Environments, ColourEnvTest, ::testing::ValuesIn(ENV_CASES),
                         [](const ::testing::TestParamInfo<EnvCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
