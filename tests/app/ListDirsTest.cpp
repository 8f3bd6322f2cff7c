// The PATH listing mode (-ld) end to end: entries as split, numbered, sorted, coloured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2E.h"

namespace {

struct ListCase {
  std::string name;
  std::string path;
  std::vector<std::string> args;  // besides -ld
  std::string expected;
};

class ListDirsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListDirsTest, PipeOutput) {
  std::vector<std::string> args{"-ld"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const e2e::Result r = e2e::Run(args, {{"PATH", GetParam().path}});
  EXPECT_EQ(r.out, GetParam().expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ListDirsTest,
    ::testing::Values(
        ListCase{"Plain",
                 "/usr/local/bin:/home/u/bin:/opt/x",
                 {},
                 "/usr/local/bin\n/home/u/bin\n/opt/x\n"},
        ListCase{"Numbered",
                 "/usr/local/bin:/home/u/bin:/opt/x",
                 {"-n"},
                 " 1.  /usr/local/bin\n 2.  /home/u/bin\n 3.  /opt/x\n"},
        ListCase{"NumbersPastNine",
                 "/1:/2:/3:/4:/5:/6:/7:/8:/9:/10:/11",
                 {"-n"},
                 " 1.  /1\n 2.  /2\n 3.  /3\n 4.  /4\n 5.  /5\n 6.  /6\n 7.  /7\n 8.  /8\n"
                 " 9.  /9\n10.  /10\n11.  /11\n"},
        // Entries keep their form: no slash added, nothing de-duplicated.
        ListCase{"AsWritten", "/bin:/bin/:/bin", {}, "/bin\n/bin/\n/bin\n"},
        ListCase{"Trimmed", "  /a  :\t/b : /c ", {}, "/a\n/b\n/c\n"},
        ListCase{"LeadingColonIsAnEmptyEntry", ":/bin", {}, "\n/bin\n"},
        ListCase{"DoubledColonIsAnEmptyEntry", "/a::/b", {"-n"}, " 1.  /a\n 2.  \n 3.  /b\n"},
        ListCase{"TrailingColonAddsNothing", "/a:", {}, "/a\n"}, ListCase{"Empty", "", {}, ""},
        ListCase{"OnlyBlanks", "   ", {}, ""},
        // Sorted by name, case-sensitively (byte order under C.UTF-8), whatever column is named.
        ListCase{"SortedByName", "/b:/a:/C", {"-sb"}, "/C\n/a\n/b\n"},
        ListCase{"SortedBySizeMeansByName", "/b:/a:/C", {"-sb=size"}, "/C\n/a\n/b\n"},
        ListCase{"SortedDescending", "/b:/a:/C", {"-sb=dw", "-sd=d"}, "/b\n/a\n/C\n"},
        ListCase{"CaseInsensitiveOptionDoesNotApply", "/b:/a:/C", {"-sb", "-cs=0"}, "/C\n/a\n/b\n"},
        ListCase{"SortNoneKeepsOrder", "/b:/a", {"-sb=none"}, "/b\n/a\n"},
        ListCase{"NumbersFollowTheSortedOrder", "/b:/a", {"-sb", "-n"}, " 1.  /a\n 2.  /b\n"},
        // Masks and -c are ignored in this mode.
        ListCase{"MasksIgnored", "/x", {"*", "-c"}, "/x\n"},
        ListCase{"WinsOverTheSearch", "/x", {"a"}, "/x\n"},
        // Outside bytes reach a pipe unchanged.
        ListCase{"ControlBytesRawOnPipe", "/a\x1b[31mb:/c\x7f", {}, "/a\x1b[31mb\n/c\x7f\n"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// The table's PATH entries do not exist; here the directory holds the file the mask names, so
// a search that ran too would have something to print.
TEST(ListDirs, WinsOverASearchThatWouldFind) {
  const e2e::TempDir tree;
  const std::string dir = tree.Mkdir("d");
  tree.WriteFile("d/a");
  const e2e::Result r = e2e::Run({"-ld", "a"}, {{"PATH", dir}});
  EXPECT_EQ(r.out, dir + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(ListDirs, UnsetPathPrintsNothing) {
  const e2e::Result r = e2e::Run({"-ld"}, {{"PATH", e2e::kUnset}});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

std::string Colored(const std::string& code, const std::string& text) {
  return RESET + "\x1b[" + code + "m" + text + RESET + "\n";
}

std::string Plain(const std::string& text) {
  return RESET + text + RESET + "\n";
}

TEST(ListDirsPty, UsrAndHomeEntriesColoured) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r =
      e2e::RunPty({"-ld"}, {{"PATH", "/usr/local/bin:/home/u/bin:/opt/x:/usr:/homes/x:/USR/bin"}});
  // /usr without its slash, /homes/ and /USR/ are not the prefixes.
  EXPECT_EQ(r.out, Colored("93", "/usr/local/bin") + Colored("96", "/home/u/bin") +
                       Plain("/opt/x") + Plain("/usr") + Plain("/homes/x") + Plain("/USR/bin"));
  EXPECT_EQ(r.status, 0);
}

TEST(ListDirsPty, NumbersShareTheLineColour) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty({"-ld", "-n"}, {{"PATH", "/usr/bin"}});
  EXPECT_EQ(r.out, Colored("93", " 1.  /usr/bin"));
}

TEST(ListDirsPty, UserStringsHighlighted) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty({"-ld", "-hus=bin", "-hus2=opt"}, {{"PATH", "/opt/BIN/bin"}});
  // Case is ignored by default: both BIN and bin are marked.
  EXPECT_EQ(r.out, RESET + "/" + RESET + "\x1b[30m\x1b[102mopt" + RESET + "/" + RESET +
                       "\x1b[97m\x1b[104mBIN" + RESET + "/" + RESET + "\x1b[97m\x1b[104mbin" +
                       RESET + "\n");
}

TEST(ListDirsPty, UserStringCaseSensitiveWithHusc) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty({"-ld", "-hus=bin", "-husc"}, {{"PATH", "/BIN/bin"}});
  EXPECT_EQ(r.out, RESET + "/BIN/" + RESET + "\x1b[97m\x1b[104mbin" + RESET + "\n");
}

// -hn clears the user's strings, wherever it stands; the /usr/ and /home/ colours are those of
// the entries, not highlights of files, and stay.
TEST(ListDirsPty, HighlightNoneClearsUserStringsOnly) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string hus = "\x1b[97m\x1b[104m", hus2 = "\x1b[30m\x1b[102m";
  const std::string path = "/usr/local/bin:/home/u/bin:/opt/BIN/bin";
  const std::string cleared =
      Colored("93", "/usr/local/bin") + Colored("96", "/home/u/bin") + Plain("/opt/BIN/bin");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      // The strings do match in every entry.
      {{"-ld", "-hus=bin", "-hus2=opt"},
       RESET + "\x1b[93m/usr/local/" + RESET + hus + "bin" + RESET + "\n" + RESET +
           "\x1b[96m/home/u/" + RESET + hus + "bin" + RESET + "\n" + RESET + "/" + RESET + hus2 +
           "opt" + RESET + "/" + RESET + hus + "BIN" + RESET + "/" + RESET + hus + "bin" + RESET +
           "\n"},
      {{"-ld", "-hn", "-hus=bin", "-hus2=opt"}, cleared},
      {{"-ld", "-hus=bin", "-hus2=opt", "-hn"}, cleared},
  };
  for (const Case& c : cases) {
    const e2e::Result r = e2e::RunPty(c.args, {{"PATH", path}});
    EXPECT_EQ(r.out, c.out) << e2e::ArgsName(c.args);
    EXPECT_EQ(r.status, 0) << e2e::ArgsName(c.args);
  }
}

// Escape sequences from PATH must not reach the terminal.
TEST(ListDirsPty, ControlBytesShownAsQuestionMarks) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty({"-ld"}, {{"PATH",
                                               "/a\x1b[31mb:/c\x7f"
                                               "d:/usr/\x07x"}});
  EXPECT_EQ(r.out, Plain("/a?[31mb") + Plain("/c?d") + Colored("93", "/usr/?x"));
}

// The user's strings are matched against the entries as they are, also where a control will
// be shown as "?"; the number in front is the program's own text.
TEST(ListDirsPty, UserStringsMatchControlsOfTheEntries) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string hus = "\x1b[97m\x1b[104m";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    std::string pipe;
    std::string pty;
  };
  const Case cases[] = {
      {"TabInTheString",
       {"-ld", "-hus=a\t"},
       "/opt/a\tb:/x",
       "/opt/a\tb\n/x\n",
       RESET + "/opt/" + RESET + hus + "a?" + RESET + "b" + RESET + "\n" + Plain("/x")},
      {"BellAfterTheNumber",
       {"-ld", "-n", "-hus=\a"},
       "/usr/\ax",
       " 1.  /usr/\ax\n",
       RESET + "\x1b[93m 1.  /usr/" + RESET + hus + "?" + RESET + "\x1b[93mx" + RESET + "\n"},
      {"AcrossNumberAndEntry",
       {"-ld", "-n", "-hus=.  /o"},
       "/opt/\x1bx",
       " 1.  /opt/\x1bx\n",
       RESET + " 1" + RESET + hus + ".  /o" + RESET + "pt/?x" + RESET + "\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result pipe = e2e::Run(c.args, {{"PATH", c.path}});
    EXPECT_EQ(pipe.out, c.pipe) << c.name;
    const e2e::Result pty = e2e::RunPty(c.args, {{"PATH", c.path}});
    EXPECT_EQ(pty.out, c.pty) << c.name;
    EXPECT_EQ(pty.status, 0) << c.name;
  }
}

}  // namespace
