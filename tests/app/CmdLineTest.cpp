// The command line end to end: help, version, every rejected value, the order in which the
// information requests and the errors win.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

// The program name as the help shows it comes from argv[0].
e2e::Result RunAs(const std::vector<std::string>& args, const e2e::Env& env = {}) {
  e2e::RunSpec spec;
  spec.args = args;
  spec.env = env;
  // USAGE, TRY_HELP and help.txt spell the program name out, so argv[0] is fixed here; with
  // another one, the exact comparisons below would fail, as ProgramNameFollowsArgumentZero shows.
  spec.argv0 = "korvane";
  return e2e::Run(spec);
}

// The counterpart of RunAs for a terminal: the tests that use it look for colour escape sequences,
// while those that use RunAs compare plain text.
e2e::Result RunPtyAs(const std::vector<std::string>& args, const e2e::Env& env = {}) {
  e2e::RunSpec spec;
  spec.args = args;
  spec.env = env;
  spec.argv0 = "korvane";
  return e2e::RunPty(spec);
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check the
// content. Binary mode keeps the bytes as they are.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file is read on the first call and kept for the rest of the run. KORVANE_SOURCE_DIR has to
// be a string literal, because the compiler joins it to the path that follows.
const std::string& HelpText() {
  static const std::string text = ReadFile(KORVANE_SOURCE_DIR "/tests/app/data/help.txt");
  return text;
}

// The whole output of a version request and also the first lines of the help, so a change here has
// to be made in help.txt too. Error output does not carry it.
const std::string BANNER =
    "Korvane 1.1 [Lin 64-bit] (2018.03.19)\n"
    "Searches for files in the directories specified in the $PATH environment variable.\n"
    "Korvane developers, https://korvane.example/\n";

// Opens with an empty line, which parts it from the banner in the help and from the message lines
// in an error. It ends with a line feed, and TRY_HELP starts with another, so an empty line stands
// between those two as well.
const std::string USAGE =
    "\n"
    "Usage: korvane FILES [-c] [-n] [-s] [-S] [-dw] [-da] [-u] [-of=s|l|w] [-l] [-cs=1|0] "
    "[-sd=a|d] [-sb=[name|size|dw|da]] [-hus=STR] [-hus2=STR] [-husc=[1|0]] [-hs] [-hl] [-hn] "
    "[-lm=n|X|fX|lX] [--crc] [--md5] [--sha1] [--sha2] [-ld] [-err=[1|0]] [-h] [-V] [-vs]\n"
    "\n"
    "Mandatory arguments to long options are mandatory for short options too.\n"
    "Options are case-sensitive. Options in square brackets are optional.\n"
    "All parameters that do not start with the \"-\" or \"/\" sign are treated as file "
    "names/masks.\n"
    "Options and input files can be placed in any order, but -- (double dash)\n"
    "indicates the end of parsing options and all subsequent parameters are treated as file "
    "names/masks.\n";

const std::string TRY_HELP = "\nTry korvane --help for more info.\n";

// messageLines must end with a line feed; otherwise the one that opens USAGE would only finish the
// message, and the expected empty line would be lost.
std::string ErrorOutput(const std::string& messageLines) {
  return messageLines + USAGE + TRY_HELP;
}

TEST(CmdLineHelp, HelpDataFileStartsWithBannerAndUsage) {
  // Guards the expected text itself: a truncated data file would make every help test vacuous.
  ASSERT_EQ(HelpText().rfind(BANNER + USAGE, 0), 0u);
  // The start alone would not reveal a file cut off further on, so a heading beyond the usage and
  // the very last line are checked as well.
  EXPECT_NE(HelpText().find("\nInformation:\n"), std::string::npos);
  EXPECT_TRUE(HelpText().ends_with("  korvane *README* -s 0\n"));
}

// The struct takes the outer braces of a case, so HelpCase{{"--help", "-zz"}} is a list of two
// arguments. In a bare vector of strings the same double braces could be read as one string built
// from a pair of pointers.
struct HelpCase {
  std::vector<std::string> args;
};

class CmdLineHelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CmdLineHelpTest, PrintsTheWholeHelpWithStatusZero) {
  const e2e::Result r = RunAs(GetParam().args);
  EXPECT_EQ(r.out, HelpText());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// HelpCase{{}} runs with no arguments at all and expects the help, whereas options without a mask,
// such as "-n" alone, are an error in CmdLineErrorTest.
INSTANTIATE_TEST_SUITE_P(Requests, CmdLineHelpTest,
                         ::testing::Values(HelpCase{{}}, HelpCase{{"-h"}}, HelpCase{{"--help"}},
                                           HelpCase{{"-?"}}, HelpCase{{"/h"}},
                                           // Help wins over parse errors and bad values.
                                           HelpCase{{"--help", "-zz"}}, HelpCase{{"-of=x", "-h"}},
                                           HelpCase{{"-cs", "-?"}},
                                           HelpCase{{"-ld", "-h", "mask"}}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           // googletest wants test names that are unique within the suite and hold
                           // only letters, digits and underscores, so an argument list should not
                           // be repeated among the cases.
                           return e2e::ArgsName(info.param.args);
                         });

// Only the last part of the path is shown: "/some/where/kv" becomes "kv". An unknown option serves
// here because its output names the program twice, in the usage and in the closing hint. RunAs
// cannot be used, since it sets its own argv[0].
TEST(CmdLineHelp, ProgramNameFollowsArgumentZero) {
  e2e::RunSpec spec;
  spec.args = {"-zz"};
  spec.argv0 = "/some/where/kv";
  const e2e::Result r = e2e::Run(spec);
  EXPECT_NE(r.out.find("\nUsage: kv FILES [-c]"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nTry kv --help for more info.\n")) << r.out;
  EXPECT_EQ(r.status, 2);
}

TEST(CmdLineVersion, BannerOnly) {
  for (const char* arg : {"-V", "--version"}) {
    const e2e::Result r = RunAs({arg, "mask"});
    EXPECT_EQ(r.out, BANNER) << arg;
    EXPECT_EQ(r.status, 0) << arg;
  }
}

// "-zz" alone would give an error message and status 2; with "-V" after it, neither is left.
TEST(CmdLineVersion, VersionWinsOverParseErrors) {
  const e2e::Result r = RunAs({"-zz", "-V"});
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.status, 0);
}

struct ShortVersionCase {
  std::vector<std::string> args;
};

class CmdLineShortVersionTest : public ::testing::TestWithParam<ShortVersionCase> {};

// The number repeats the one in BANNER, so a new version has to be entered in both places. The
// comparison is exact, so a line feed after it would fail.
TEST_P(CmdLineShortVersionTest, OnlyTheNumberWithoutLineEnd) {
  const e2e::Result r = RunAs(GetParam().args);
  EXPECT_EQ(r.out, "1.1");
  EXPECT_EQ(r.status, 0);
}

// The short version wins wherever it stands: before "--help", between "-h" and "-V", and between
// an unknown option and a bad value. It also keeps "-ld" from listing anything.
INSTANTIATE_TEST_SUITE_P(
    Requests, CmdLineShortVersionTest,
    ::testing::Values(ShortVersionCase{{"-vs"}}, ShortVersionCase{{"--version-short"}},
                      ShortVersionCase{{"-vs", "--help"}}, ShortVersionCase{{"-h", "-vs", "-V"}},
                      ShortVersionCase{{"-zz", "-vs", "-of=x"}}, ShortVersionCase{{"-vs", "-ld"}}),
    [](const ::testing::TestParamInfo<ShortVersionCase>& info) {
      return e2e::ArgsName(info.param.args);
    });

struct ErrorCase {
  std::vector<std::string> args;
  std::string messageLines;  // each line ends with a line feed
};

class CmdLineErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Errors are expected on standard output, with standard error left empty. PATH points at a
// directory that should not exist, so a case that wrongly got as far as searching would not depend
// on the files of the machine.
TEST_P(CmdLineErrorTest, MessageUsageAndHintWithStatusTwo) {
  const e2e::Result r = RunAs(GetParam().args, {{"PATH", "/nonexistent-dir"}});
  EXPECT_EQ(r.out, ErrorOutput(GetParam().messageLines));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
}

// Follows the general message for "f0", "l0" and "-1", where a number was read but is out of
// range. Values that do not parse, such as "abc", "f" or "x5", get the general message alone.
const std::string LIMIT_NOT_NEGATIVE = "The number of files must be non-negative integer.\n";

// Parser errors are gathered, so "-zz" with "-n=1" gives two messages, while bad values stop at
// the first: "-sb=x" with "-of=y" reports only "-of". In "last99999999999" the second line quotes
// the digits without the prefix; the number is beyond 2147483647, the largest signed 32-bit value.
// An empty argument does not count as a mask.
INSTANTIATE_TEST_SUITE_P(
    Values, CmdLineErrorTest,
    ::testing::Values(
        // Parser errors, one line each, positions counted from 1.
        ErrorCase{{"-zz", "m"}, "zz - Unregistered option  (Position: 1)\n"},
        ErrorCase{{"m", "--nothing"}, "nothing - Unregistered option  (Position: 2)\n"},
        ErrorCase{{"m", "-cs"}, "cs - Option requires value  (Position: 2)\n"},
        ErrorCase{{"-n=1", "m"}, "n - Option does not accept value  (Position: 1)\n"},
        ErrorCase{{"-zz", "-n=1"},
                  "zz - Unregistered option  (Position: 1)\n"
                  "n - Option does not accept value  (Position: 2)\n"},
        // The value is shown as typed, not trimmed or upper-cased.
        ErrorCase{
            {"-of=x", "m"},
            "Invalid value for output format: x\nValid values: s, Simple, l, Long, f, Full\n"},
        ErrorCase{{"-of= lo", "m"},
                  "Invalid value for output format:  lo\n"
                  "Valid values: s, Simple, l, Long, f, Full\n"},
        ErrorCase{{"-lm=x5", "m"}, "Invalid value for \"--limit\" option: x5\n"},
        ErrorCase{{"-lm=abc", "m"}, "Invalid value for \"--limit\" option: abc\n"},
        ErrorCase{{"-lm=f", "m"}, "Invalid value for \"--limit\" option: f\n"},
        ErrorCase{{"-lm=fifth5", "m"}, "Invalid value for \"--limit\" option: fifth5\n"},
        ErrorCase{{"-lm=f0", "m"},
                  "Invalid value for \"--limit\" option: f0\n" + LIMIT_NOT_NEGATIVE},
        ErrorCase{{"-lm=l0", "m"},
                  "Invalid value for \"--limit\" option: l0\n" + LIMIT_NOT_NEGATIVE},
        ErrorCase{{"-lm=-1", "m"},
                  "Invalid value for \"--limit\" option: -1\n" + LIMIT_NOT_NEGATIVE},
        ErrorCase{{"--limit=last99999999999", "m"},
                  "Invalid value for \"--limit\" option: last99999999999\n"
                  "Invalid or too large number: 99999999999\n"},
        ErrorCase{{"-cs=yes", "m"}, "Invalid value for option \"-cs\": yes\nExpected: 1 or 0\n"},
        ErrorCase{{"-cs=", "m"}, "Invalid value for option \"-cs\": \nExpected: 1 or 0\n"},
        ErrorCase{{"-err=2", "m"}, "Invalid value for option \"-err\": 2\nExpected: 1 or 0\n"},
        ErrorCase{{"-husc=2", "m"}, "Invalid value for option \"-husc\": 2\nExpected: 1 or 0\n"},
        ErrorCase{{"-hs=on", "m"}, "Invalid value for option \"-hs\": on\nExpected: 1 or 0\n"},
        ErrorCase{{"-hl=x", "m"}, "Invalid value for option \"-hl\": x\nExpected: 1 or 0\n"},
        // -hn does not skip the check of the values it overrides.
        ErrorCase{{"-hn", "-hs=x", "m"}, "Invalid value for option \"-hs\": x\nExpected: 1 or 0\n"},
        ErrorCase{{"-sb=date", "m"},
                  "Invalid value for \"-sb\" option: date\n"
                  "Available values: \"name\", \"size\", \"dw\", \"da\".\n"},
        // An optional value still takes the next plain argument.
        ErrorCase{{"-sb", "gcc*"},
                  "Invalid value for \"-sb\" option: gcc*\n"
                  "Available values: \"name\", \"size\", \"dw\", \"da\".\n"},
        ErrorCase{{"-sd=up", "m"},
                  "Invalid value for \"-sd\" option: up\n"
                  "Expected: \"a\" or \"ascending\" or \"d\" or \"descending\".\n"},
        // The first bad value in processing order is the one reported.
        ErrorCase{
            {"-sb=x", "-of=y", "m"},
            "Invalid value for output format: y\nValid values: s, Simple, l, Long, f, Full\n"},
        ErrorCase{{"-n"}, "You must provide at least one file name/mask.\n"},
        ErrorCase{{"-n", "-S", "-u"}, "You must provide at least one file name/mask.\n"},
        ErrorCase{{""}, "You must provide at least one file name/mask.\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return e2e::ArgsName(info.param.args); });

TEST(CmdLineHint, SortDirectionWithoutColumnHintsAndContinues) {
  const std::string hint =
      "Hint: Option \"-sd\" will not be used. Not specified column to sort in the \"-sb\" "
      "option.\n";
  // Status 2 comes from finding no file, not from the hint: the next run prints the same hint and
  // ends with 0.
  e2e::Result r = RunAs({"-sd=d", "nothing-matches"}, {{"PATH", "/nonexistent-dir"}});
  EXPECT_EQ(r.out, hint + "No files found.\n");
  EXPECT_EQ(r.status, 2);

  // "none" counts as no column, so the hint appears although "-sb" is given.
  r = RunAs({"-sd=d", "-sb=none", "-ld"}, {{"PATH", "/b:/a"}});
  EXPECT_EQ(r.out, hint + "/b\n/a\n");
  EXPECT_EQ(r.status, 0);

  // With a column there is no hint.
  r = RunAs({"-sd=d", "-sb", "-ld"}, {{"PATH", "/a:/b"}});
  // "-sb" without a value is accepted and does not swallow "-ld" as its value. The descending
  // order then turns the PATH order /a, /b round.
  EXPECT_EQ(r.out, "/b\n/a\n");
}

// With "-ld" the directories themselves are the answer, so the mask that "-n" alone is refused for
// lacking is not required.
TEST(CmdLineMasks, OptionsAloneAreEnoughWithListDirs) {
  const e2e::Result r = RunAs({"-ld"}, {{"PATH", "/x"}});
  EXPECT_EQ(r.out, "/x\n");
  EXPECT_EQ(r.status, 0);
}

TEST(CmdLinePty, ErrorLinesInErrorColours) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = RunPtyAs({"-of=x", "m"});
  // Each message line is coloured on its own: bright white (97) on red (41) is set, then reset
  // before the line feed, and set again for the next line.
  const std::string expected = "\x1b[97m\x1b[41mInvalid value for output format: x" + RESET +
                               "\n\x1b[97m\x1b[41mValid values: s, Simple, l, Long, f, Full" +
                               RESET + "\n\nUsage: korvane FILES";
  // rfind with position 0 can match only at the very start, so this is a prefix test; the rest of
  // the usage is left to the searches below.
  EXPECT_EQ(r.out.rfind(expected, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Options are \x1b[96mcase-sensitive" + RESET + ". Options in square"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nTry \x1b[93mkorvane --help" + RESET + " for more info."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 2);
}

TEST(CmdLinePty, HintInHintColours) {
  E2E_SKIP_WITHOUT_PTY();
  // An empty PATH leaves "-ld" nothing to list, so the hint is the entire output and can be
  // compared as a whole.
  const e2e::Result r = RunPtyAs({"-sd=a", "-ld"}, {{"PATH", ""}});
  EXPECT_EQ(r.out,
            "\x1b[97m\x1b[42mHint: Option \"-sd\" will not be used. Not specified column to sort "
            "in the \"-sb\" option." +
                RESET + "\n");
}

TEST(CmdLinePty, FilesHeaderInYellow) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = RunPtyAs({"-h"});
  EXPECT_NE(r.out.find("\n\x1b[93mFILES" + RESET + " - Any combination of file names / masks."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n\x1b[93mMain options:" + RESET), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

// Covers three kinds of output: the long help, the short version without a line end, and the
// directory list. Status 1 sets a failed write apart from the 2 used for bad arguments.
TEST(CmdLineOutput, FailingStandardOutputIsReportedOnStandardError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-vs"},
        std::vector<std::string>{"-ld"}}) {
    e2e::RunSpec spec;
    spec.args = args;
    // Gives "-ld" something to print; with nothing to write, no write could fail.
    spec.env = {{"PATH", "/a:/b"}};
    // On Linux this device opens normally but refuses each write with "no space left", so the
    // failure shows only when output is written or flushed.
    spec.stdoutPath = "/dev/full";
    const e2e::Result r = e2e::Run(spec);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(r.err.starts_with("Cannot write to standard output: ")) << r.err;
    // One line, said once.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
