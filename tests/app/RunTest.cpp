// The search end to end: directories from PATH and -c, duplicates, sorting, cuts, columns,
// summary, error report, colours, and the error guard.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string R = "\x1b[0m";

class RunTest : public ::testing::Test {
 protected:
  // Paths the program prints are resolved ones (the working directory comes from the system).
  RunTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {}

  std::string Dir(const std::string& rel) const {
    tmp_.Mkdir(rel);
    return root_ + "/" + rel;
  }
  std::string File(const std::string& rel, const std::string& content = "") const {
    tmp_.WriteFile(rel, content);
    return root_ + "/" + rel;
  }
  std::string Socket(const std::string& rel) {
    tmp_.Socket(rel);
    return root_ + "/" + rel;
  }
  e2e::Result Run(const std::vector<std::string>& args, const std::string& path,
                  const std::string& cwd = {}) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    spec.cwd = cwd;
    return e2e::Run(spec);
  }
  e2e::Result RunPty(const std::vector<std::string>& args, const std::string& path) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    return e2e::RunPty(spec);
  }

  e2e::TempDir tmp_;
  std::string root_;
};

TEST_F(RunTest, NamesOnlyByDefault) {
  const std::string d = Dir("d");
  File("d/gcc", "x");
  File("d/cc", "x");
  const e2e::Result r = Run({"gcc"}, d);
  EXPECT_EQ(r.out, d + "/gcc\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, NothingFoundIsStatusTwo) {
  const std::string d = Dir("d");
  File("d/gcc");
  for (const std::string& path : {d, std::string(), e2e::kUnset}) {
    const e2e::Result r = Run({"nothing*"}, path);
    EXPECT_EQ(r.out, "No files found.\n") << path;
    EXPECT_EQ(r.status, 2) << path;
  }
}

TEST_F(RunTest, FileFoundTwiceIsListedOnce) {
  const std::string d = Dir("d");
  File("d/gcc", "12345");
  // Two masks matching the file and the directory twice, once with its slash.
  const e2e::Result r = Run({"gcc*", "*cc", "-u"}, d + ":" + d + "/");
  ASSERT_EQ(r.out.substr(0, r.out.find("Elapsed")),
            d + "/gcc\nFiles: 1\nTotal size: 5 bytes  [ 5 bytes]\n");
  EXPECT_EQ(r.status, 0);
  // Under a first-two cut a second search of d would find gcc again and stop the search
  // before e; the later clean-up would then leave d/gcc alone.
  const std::string e = Dir("e");
  File("e/gcc");
  const e2e::Result cut = Run({"gcc*", "-lm=f2"}, d + ":" + d + "/:" + e);
  EXPECT_EQ(cut.out, d + "/gcc\n" + e + "/gcc\n");
  EXPECT_EQ(cut.status, 0);
}

TEST_F(RunTest, DirectoriesInPathOrder) {
  const std::string a = Dir("a");
  const std::string b = Dir("b");
  File("a/x1");
  File("b/x2");
  EXPECT_EQ(Run({"x*"}, b + ":" + a).out, b + "/x2\n" + a + "/x1\n");
  // Entries are trimmed.
  EXPECT_EQ(Run({"x*"}, " " + a + " : " + b + "\t").out, a + "/x1\n" + b + "/x2\n");
}

TEST_F(RunTest, CurrentDirectorySearchedFirstAndOnce) {
  const std::string cwd = Dir("cwd");
  const std::string b = Dir("b");
  File("cwd/x1");
  File("b/x2");
  const e2e::Result r = Run({"-c", "x*"}, b + ":" + cwd, cwd);
  EXPECT_EQ(r.out, cwd + "/x1\n" + b + "/x2\n");
  // Without -c the working directory is not searched.
  EXPECT_EQ(Run({"x*"}, b, cwd).out, b + "/x2\n");
}

// An empty PATH leaves no entry to insert before; the working directory must still be searched.
TEST_F(RunTest, CurrentDirectoryWithEmptyOrUnsetPath) {
  const std::string cwd = Dir("cwd");
  File("cwd/x1");
  for (const std::string& path : {std::string(), e2e::kUnset, std::string("  ")}) {
    const e2e::Result r = Run({"-c", "x*"}, path, cwd);
    EXPECT_EQ(r.out, cwd + "/x1\n") << "[" << path << "]";
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(RunTest, MasksAfterStopSwitchMayLookLikeOptions) {
  const std::string d = Dir("d");
  File("d/-n");
  File("d/plain");
  const e2e::Result r = Run({"--", "-n", "-zz"}, d);
  EXPECT_EQ(r.out, d + "/-n\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, CaseSensitivityOfMasks) {
  const std::string d = Dir("d");
  File("d/Gcc");
  EXPECT_EQ(Run({"gcc"}, d).out, "No files found.\n");
  EXPECT_EQ(Run({"gcc", "-cs=0"}, d).out, d + "/Gcc\n");
  // Masks equal but for case merge with -cs=0: the file is found and listed once.
  EXPECT_EQ(Run({"gcc", "GCC", "-cs=0", "-u"}, d).out.substr(0, d.size() + 14),
            d + "/Gcc\nFiles: 1\n");
  // Merged before the search: under a first-two cut the second directory is still reached.
  const std::string e = Dir("e");
  File("e/gcc");
  EXPECT_EQ(Run({"gcc", "GCC", "-cs=0", "-lm=f2"}, d + ":" + e).out, d + "/Gcc\n" + e + "/gcc\n");
  // Kept apart by default: each finds its own.
  EXPECT_EQ(Run({"gcc", "GCC", "-lm=f2"}, d + ":" + e).out, e + "/gcc\n");
}

struct SortCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> expectedNames;
};

class RunSortTest : public RunTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(RunSortTest, Order) {
  const std::string d = Dir("d");
  // Sizes and write times in different orders from the names.
  File("d/b", "1");
  File("d/c", "333");
  File("d/a", "22");
  File("d/e", "55555");
  File("d/D", "4444");
  tmp_.SetTimes("d/b", 1000000300, 1000000000);
  tmp_.SetTimes("d/c", 1000000100, 1000000500);
  tmp_.SetTimes("d/a", 1000000500, 1000000100);
  tmp_.SetTimes("d/e", 1000000200, 1000000300);
  tmp_.SetTimes("d/D", 1000000400, 1000000200);
  // The mask first: after -sb it would be taken as the column.
  std::vector<std::string> args{"?"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const e2e::Result r = Run(args, d);
  std::string expected;
  for (const std::string& n : GetParam().expectedNames) expected += d + "/" + n + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, RunSortTest,
    ::testing::Values(
        SortCase{"NameAscending", {"-sb"}, {"D", "a", "b", "c", "e"}},
        SortCase{"NameDescending", {"-sb=name", "-sd=d"}, {"e", "c", "b", "a", "D"}},
        SortCase{"NameIgnoringCase", {"-sb", "-cs=0"}, {"a", "b", "c", "D", "e"}},
        SortCase{"SizeAscending", {"-sb=size"}, {"b", "a", "c", "D", "e"}},
        SortCase{"SizeDescending", {"-sb=size", "-sd=descending"}, {"e", "D", "c", "a", "b"}},
        SortCase{"WriteTime", {"-sb=dw"}, {"c", "e", "b", "D", "a"}},
        SortCase{"AccessTimeDescending", {"-sb=da", "-sd=d"}, {"c", "e", "D", "a", "b"}},
        // The last-N cut comes after sorting.
        SortCase{"LastTwoOfSorted", {"-sb", "-lm=l2"}, {"c", "e"}},
        SortCase{"LastMoreThanThere", {"-sb", "-lm=last9"}, {"D", "a", "b", "c", "e"}},
        SortCase{"ZeroMeansNoLimit", {"-sb", "-lm=0"}, {"D", "a", "b", "c", "e"}},
        SortCase{"NoneMeansNoLimit", {"-sb", "-lm", "none"}, {"D", "a", "b", "c", "e"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST_F(RunTest, LastCutNumbersFromOne) {
  const std::string d = Dir("d");
  for (const char* n : {"a", "b", "c", "d", "e"}) File(std::string("d/") + n);
  const e2e::Result r = Run({"-sb", "-n", "-lm=l2", "?"}, d);
  EXPECT_EQ(r.out, "  1. | " + d + "/d\n  2. | " + d + "/e\n");
}

TEST_F(RunTest, FirstCutCountsFindsInSearchOrder) {
  const std::string a = Dir("a");
  const std::string b = Dir("b");
  File("a/x1");
  File("a/x2");
  File("a/x3");
  File("b/a0");
  // b/a0 would sort first, but the search stops after two finds in the first directory.
  const e2e::Result r = Run({"x*", "a*", "-lm=f2", "-sb"}, a + ":" + b);
  // The first two of a in the order the file system lists them, then sorted by name.
  std::vector<std::string> firstTwo;
  for (const auto& e : std::filesystem::directory_iterator(a)) {
    if (firstTwo.size() < 2) firstTwo.push_back(a + "/" + e.path().filename().string());
  }
  ASSERT_EQ(firstTwo.size(), 2u);
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(r.out, firstTwo[0] + "\n" + firstTwo[1] + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, AllColumns) {
  const std::string d = Dir("d");
  File("d/abc", "abc");
  File("d/big", std::string(1000, 'x'));
  tmp_.SetTimes("d/abc", 1521468309, 1521507723);  // 2018-03-19 14:05:09, 2018-03-20 01:02:03
  // The size column is as wide as the largest size found, also when that file is cut off.
  const e2e::Result r = Run({"-n", "-s", "-S", "-dw", "-da", "--crc", "--md5", "--sha1", "--sha2",
                             "-sb=size", "-sd=d", "-lm=l1", "*"},
                            d);
  EXPECT_EQ(
      r.out,
      "  1. |     3 |       3  B | 2018-03-19 - 14:05:09 | 2018-03-20 - 01:02:03 | 352441C2 | "
      "900150983CD24FB0D6963F7D28E17F72 | A9993E364706816ABA3E25717850C26C9CD0D89D | "
      "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD | " +
          d + "/abc\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, SeparatorsFromOptions) {
  const std::string d = Dir("d");
  File("d/abc", "abc");
  tmp_.SetTimes("d/abc", 1521468309, 1521468309);
  EXPECT_EQ(Run({"-n", "-dw", "-sl=", "-sdt=T", "abc"}, d).out,
            "  1.2018-03-19T14:05:09" + d + "/abc\n");
}

struct FormatCase {
  std::vector<std::string> args;
  std::string expectedLine;  // with @ for the directory
  bool summary;
};

class RunFormatTest : public RunTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RunFormatTest, Columns) {
  const std::string d = Dir("d");
  File("d/abc", "abc");
  tmp_.SetTimes("d/abc", 1521468309, 1521507723);
  std::vector<std::string> args = GetParam().args;
  args.push_back("abc");
  const e2e::Result r = Run(args, d);
  std::string line = GetParam().expectedLine;
  line.replace(line.find('@'), 1, d);
  EXPECT_TRUE(r.out.starts_with(line + "\n")) << r.out;
  EXPECT_EQ(r.out.find("\nFiles: 1\nTotal size: 3 bytes  [ 3 bytes]\nElapsed time: ") !=
                std::string::npos,
            GetParam().summary)
      << r.out;
}

const std::string LONG_LINE = "  1. |       3  B | 2018-03-19 - 14:05:09 | @/abc";
const std::string FULL_LINE =
    "  1. | 3 |       3  B | 2018-03-19 - 14:05:09 | 2018-03-20 - 01:02:03 | @/abc";

INSTANTIATE_TEST_SUITE_P(Formats, RunFormatTest,
                         ::testing::Values(FormatCase{{}, "@/abc", false},
                                           FormatCase{{"-l"}, LONG_LINE, true},
                                           FormatCase{{"-of=l"}, LONG_LINE, true},
                                           FormatCase{{"--out-format=Long"}, LONG_LINE, true},
                                           FormatCase{{"-of= FuLl "}, FULL_LINE, true},
                                           FormatCase{{"-of=s"}, "@/abc", false},
                                           // -of=s never clears what -l set.
                                           FormatCase{{"-l", "-of=s"}, LONG_LINE, true},
                                           FormatCase{{"-u"}, "@/abc", true}));

TEST_F(RunTest, Summary) {
  const std::string d = Dir("d");
  File("d/f1", std::string(10, 'x'));
  File("d/f2", std::string(20, 'x'));
  File("d/f3", std::string(1000000, 'x'));
  const e2e::Result r = Run({"-u", "-sb=name", "f?"}, d);
  const std::regex expected(d + "/f1\n" + d + "/f2\n" + d +
                            "/f3\nFiles: 3\nTotal size: 1 000 030 bytes  \\[976.59 KB\\]\n"
                            "Elapsed time: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\n");
  EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
}

TEST_F(RunTest, SummaryAfterNothingFound) {
  const std::string d = Dir("d");
  const e2e::Result r = Run({"-u", "none"}, d);
  EXPECT_TRUE(
      r.out.starts_with("No files found.\nFiles: 0\nTotal size: 0 bytes  [ 0 bytes]\n"
                        "Elapsed time: "))
      << r.out;
  EXPECT_EQ(r.status, 2);
}

TEST_F(RunTest, ErrorReport) {
  const std::string d = Dir("d");
  const std::string s1 = Socket("d/s1");
  const std::string s2 = Socket("d/s2");
  const e2e::Result r = Run({"--md5", "--crc", "-sb=name", "s?"}, d);
  EXPECT_EQ(r.out, "-------- | -------------------------------- | " + s1 +
                       "\n-------- | -------------------------------- | " + s2 +
                       "\nErrors: 4\n"
                       "   1. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" +
                       s1 +
                       "\"\n"
                       "   2. [MD5] Cannot calculate the MD5 hash of the file: \"" +
                       s1 +
                       "\"\n"
                       "   3. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" +
                       s2 +
                       "\"\n"
                       "   4. [MD5] Cannot calculate the MD5 hash of the file: \"" +
                       s2 + "\"\n");
  // Errors in the log never change the status.
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunTest, ErrorReportSwitchedOff) {
  const std::string d = Dir("d");
  const std::string s = Socket("d/s1");
  const e2e::Result r = Run({"--md5", "-err=0", "s1"}, d);
  EXPECT_EQ(r.out, "-------------------------------- | " + s + "\n");
  EXPECT_EQ(r.status, 0);
}

// A file name is data: markup in it must come out exactly as it is.
TEST_F(RunTest, MarkupInFileNameIsNotInterpreted) {
  const std::string d = Dir("d");
  const std::string s = Socket("d/s<color=red>x");
  const e2e::Result r = Run({"--sha1", "s*"}, d);
  EXPECT_EQ(r.out,
            std::string(40, '-') + " | " + s +
                "\nErrors: 1\n   1. [SHA-1] Cannot calculate the SHA-1 hash of the file: \"" + s +
                "\"\n");
  const e2e::Result p = RunPty({"--sha1", "s*"}, d);
  EXPECT_NE(p.out.find(" hash of the file: " + R + "\x1b[93m\"" + s + "\"" + R + "\n"),
            std::string::npos)
      << p.out;
}

TEST_F(RunTest, ErrorColoursOnTerminal) {
  const std::string d = Dir("d");
  const std::string s = Socket("d/run.sh");
  // Red even though it is a shell script, and also with -hn: the colour reports a failure.
  const std::vector<std::vector<std::string>> argLists{{"--md5", "run.sh"},
                                                       {"--md5", "run.sh", "-hn"}};
  for (const std::vector<std::string>& args : argLists) {
    const e2e::Result r = RunPty(args, d);
    EXPECT_EQ(r.out, R + "\x1b[97m\x1b[41m" + std::string(32, '-') + " | " + s + R + "\n" +
                         "\x1b[97m\x1b[41mErrors: 1" + R + "\n" +
                         "   1. [MD5] Cannot calculate the \x1b[95mMD5" + R +
                         " hash of the file: " + R + "\x1b[93m\"" + s + "\"" + R + "\n")
        << args.size();
  }
}

TEST_F(RunTest, InvalidMaskEndsTheRunThroughTheGuard) {
  const std::string d = Dir("d");
  File("d/a");
  const e2e::Result r = Run({"-u", "a", "[a-"}, d);
  EXPECT_EQ(r.out, "EConvertError: The char set in mask \"[a-\" is not valid!\n");
  EXPECT_EQ(r.status, 2);
}

struct ColourCase {
  std::string name;
  std::vector<std::string> args;
  std::string expected;  // @ stands for the directory
};

class RunColourTest : public RunTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(RunColourTest, Pty) {
  const std::string d = Dir("d");
  File("d/run.sh");
  File("d/lib.so");
  File("d/libc.so.6");
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"*", "-sb"});
  const e2e::Result r = RunPty(args, d);
  std::string expected = GetParam().expected;
  for (size_t p = expected.find('@'); p != std::string::npos; p = expected.find('@', p + 1)) {
    expected.replace(p, 1, d);
  }
  EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunColourTest,
    ::testing::Values(
        ColourCase{"Default",
                   {},
                   R + "\x1b[96m@/lib.so" + R + "\n" + R + "@/libc.so.6" + R + "\n" + R +
                       "\x1b[93m@/run.sh" + R + "\n"},
        ColourCase{"NoShellScripts",
                   {"-hs=0"},
                   R + "\x1b[96m@/lib.so" + R + "\n" + R + "@/libc.so.6" + R + "\n" + R +
                       "@/run.sh" + R + "\n"},
        ColourCase{"NoSoLibs",
                   {"-hl=0"},
                   R + "@/lib.so" + R + "\n" + R + "@/libc.so.6" + R + "\n" + R +
                       "\x1b[93m@/run.sh" + R + "\n"},
        // -hn switches off every colouring of file lines, the user's strings included.
        ColourCase{
            "HighlightNone",
            {"-hn", "-hus=run", "-hus2=lib", "-hs=1"},
            R + "@/lib.so" + R + "\n" + R + "@/libc.so.6" + R + "\n" + R + "@/run.sh" + R + "\n"}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST_F(RunTest, UserStringOnTopOfLineColour) {
  const std::string d = Dir("d");
  File("d/run.sh");
  // Case is ignored by default; "." keeps the string out of the random part of the path.
  const e2e::Result r = RunPty({"-hus=N.SH", "run.sh"}, d);
  EXPECT_EQ(r.out, R + "\x1b[93m" + d + "/ru" + R + "\x1b[97m\x1b[104mn.sh" + R + "\n");
}

// Escape sequences in file names must not reach the terminal.
TEST_F(RunTest, ControlBytesInFileNames) {
  const std::string d = Dir("d");
  File("d/a\x1b[2Jz");
  EXPECT_EQ(Run({"a*"}, d).out, d + "/a\x1b[2Jz\n");
  EXPECT_EQ(RunPty({"a*"}, d).out, R + d + "/a?[2Jz" + R + "\n");
}

TEST_F(RunTest, ListDirsWinsOverSearch) {
  const std::string d = Dir("d");
  File("d/a");
  EXPECT_EQ(Run({"-ld", "a"}, d).out, d + "\n");
}

}  // namespace
