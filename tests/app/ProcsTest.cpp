#include "Procs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "E2E.h"
#include "LineText.h"
#include "ResultLines.h"
#include "base/SimpleLogger.h"

namespace {

const std::string kAbcCrc = "352441C2";
const std::string kAbcMd5 = "900150983CD24FB0D6963F7D28E17F72";
const std::string kAbcSha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::string kAbcSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

std::vector<std::string> ListStrings(TZKStrList& list) {
  std::vector<std::string> out;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) out.push_back(item->Str);
  return out;
}

TEST(ProcsTest, TryStrToSortBy) {
  struct Case {
    const char* text;
    bool ok;
    TSortBy expected;
  };
  const Case cases[] = {
      {"name", true, sbName},     {" Size ", true, sbSize}, {"dw", true, sbWriteDate},
      {"DA", true, sbAccessDate}, {"NONE", true, sbNone},   {"date", false, sbNone},
      {"", false, sbNone},        {"n", false, sbNone},
  };
  for (const Case& c : cases) {
    TSortBy by = sbSize;
    EXPECT_EQ(TryStrToSortBy(c.text, by), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(by, c.expected) << c.text;
    }
  }
}

TEST(ProcsTest, TryStrToSortDirection) {
  struct Case {
    const char* text;
    bool ok;
    TSortDirection expected;
  };
  const Case cases[] = {
      {"a", true, sdAscending},     {"Ascending", true, sdAscending},
      {" d ", true, sdDescending},  {"DESCENDING", true, sdDescending},
      {"asc", false, sdAscending},  {"", false, sdAscending},
      {"down", false, sdAscending},
  };
  for (const Case& c : cases) {
    TSortDirection direction = sdDescending;
    EXPECT_EQ(TryStrToSortDirection(c.text, direction), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(direction, c.expected) << c.text;
    }
  }
}

TEST(ProcsTest, TryStrToLimit) {
  const std::string negative = "The number of files must be non-negative integer.";
  struct Case {
    std::string text;
    bool ok;
    TLimitMode mode;
    int32_t count;
    std::string message;
  };
  const Case cases[] = {
      {"5", true, lmFirst, 5, ""},
      {"f5", true, lmFirst, 5, ""},
      {"F5", true, lmFirst, 5, ""},
      {"first 5", true, lmFirst, 5, ""},
      {" First  5 ", true, lmFirst, 5, ""},
      {"l3", true, lmLast, 3, ""},
      {"last3", true, lmLast, 3, ""},
      {"LAST 3", true, lmLast, 3, ""},
      {"n", true, lmNone, 0, ""},
      {"none", true, lmNone, 0, ""},
      {"0", true, lmFirst, 0, ""},
      {"+5", true, lmFirst, 5, ""},
      {"2147483647", true, lmFirst, 2147483647, ""},
      {"f2147483647", true, lmFirst, 2147483647, ""},
      {"f0", false, lmNone, 0, negative},
      {"l0", false, lmNone, 0, negative},
      {"-1", false, lmNone, 0, negative},
      {"f99999999999", false, lmNone, 0, "Invalid or too large number: 99999999999"},
      {"l2147483648", false, lmNone, 0, "Invalid or too large number: 2147483648"},
      {"f5x", false, lmNone, 0, "Invalid or too large number: 5X"},
      {"x5", false, lmNone, 0, ""},
      {"abc", false, lmNone, 0, ""},
      {"f", false, lmNone, 0, ""},
      {"first", false, lmNone, 0, ""},
      {"fir5", false, lmNone, 0, ""},
      {"f-5", false, lmNone, 0, ""},
      {"", false, lmNone, 0, ""},
      {"+-5", false, lmNone, 0, ""},
      {"+", false, lmNone, 0, ""},
      // Not a 32-bit integer and no prefix: the plain failure.
      {"99999999999", false, lmNone, 0, ""},
  };
  for (const Case& c : cases) {
    TLimitMode mode = lmNone;
    int32_t count = -7;
    std::string message = "stale";
    EXPECT_EQ(TryStrToLimit(c.text, mode, count, message), c.ok) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.text;
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
}

TEST(ProcsTest, SplitToList) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/bin:/usr/bin", ":", {"/bin", "/usr/bin"}},
      {":/bin", ":", {"", "/bin"}},
      {"/bin::/sbin", ":", {"/bin", "", "/sbin"}},
      {"/bin:", ":", {"/bin"}},
      {" /bin : /usr/bin ", ":", {"/bin", "/usr/bin"}},
      {"/bin: :/sbin", ":", {"/bin", "", "/sbin"}},
      {"", ":", {}},
      {"   ", ":", {}},
      {":", ":", {""}},
      {"/only", ":", {"/only"}},
      {"a\tb", ":", {"a\tb"}},
      {"a<>b<>c", "<>", {"a", "b", "c"}},
      // The rest is trimmed before each search: the trailing blank of the delimiter is gone.
      {"a: b: ", ": ", {"a", "b:"}},
      {"a:b", "", {"a:b"}},
  };
  for (const Case& c : cases) {
    TZKStrList list;
    list.Add("kept");
    SplitToList(c.text, list, c.delimiter);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ListStrings(list), expected) << "[" << c.text << "]";
  }
}

// The room asked for is a hint: half as much again as the estimate, nothing when the process
// cannot have it, and never a change to the records already there.
TEST(ProcsTest, ReserveFoundRecords) {
  TFileInfoArray files;
  files.emplace_back().FileName = TFileName("kept");
  ReserveFoundRecords(1000, files);
  EXPECT_GE(files.capacity(), size_t(1501));
  ASSERT_EQ(files.size(), size_t(1));
  EXPECT_EQ(files[0].FileName.View(), "kept");
  EXPECT_NO_THROW(ReserveFoundRecords(SIZE_MAX, files));
  ASSERT_EQ(files.size(), size_t(1));
  EXPECT_EQ(files[0].FileName.View(), "kept");
}

TEST(ProcsTest, FileTypes) {
  struct Case {
    const char* name;
    bool shell;
    bool shared;
  };
  const Case cases[] = {
      {"/usr/bin/run.sh", true, false}, {"/x/RUN.SH", true, false},     {"/x/lib.so", false, true},
      {"/x/LIB.So", false, true},       {"/x/libc.so.6", false, false}, {"/x/.sh", false, false},
      {"/x.sh/tool", false, false},     {"/x/tool", false, false},      {"/x/a.bash", false, false},
      {"/x/a.shx", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsShellScript(c.name), c.shell) << c.name;
    EXPECT_EQ(IsSharedObject(c.name), c.shared) << c.name;
  }
}

class ProcsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    abc_ = tree_.WriteFile("bin/abc.txt", "abc");
    empty_ = tree_.WriteFile("bin/empty", "");
    missing_ = tree_ / "bin/missing";
  }

  e2e::TempDir tree_;
  std::string abc_, empty_, missing_;
};

struct LineCase {
  const char* what;
  std::string file;  // "%ABC", "%EMPTY", "%MISSING" or a literal path
  int64_t size;
  TDateTime write;
  TDateTime access;
  int32_t no;
  int32_t sizeWidth;
  std::string flags;  // n s S w a c 5 1 2 (number, bytes, human, write, access, crc, md5...)
  std::string sep;
  std::string dtSep;
  std::string expected;  // %F stands for the file name
  std::vector<std::string> contexts;
};

TEST_F(ProcsFilesTest, GetFileInfoLine) {
  const TDateTime gccTime = EncodeDateTime(2018, 3, 19, 14, 5, 9);
  const TDateTime t2 = EncodeDateTime(2020, 12, 1, 3, 4, 5);
  const std::string d32(32, '-'), d40(40, '-'), d64(64, '-');
  const std::string bar = " | ";
  const LineCase cases[] = {
      {"the example line",
       "/usr/bin/gcc",
       1234567,
       gccTime,
       0,
       1,
       9,
       "nsSw",
       bar,
       " - ",
       "  1. | 1 234 567 |    1.18 MB | 2018-03-19 - 14:05:09 | /usr/bin/gcc",
       {}},
      {"no column", "/usr/bin/gcc", 10, 0, 0, 1, 2, "", bar, " - ", "/usr/bin/gcc", {}},
      {"number 42", "/x", 1, 0, 0, 42, 1, "n", bar, " - ", " 42. | /x", {}},
      {"number 1000 is wider", "/x", 1, 0, 0, 1000, 1, "n", bar, " - ", "1 000. | /x", {}},
      {"bytes padded", "/x", 20, 0, 0, 1, 9, "s", bar, " - ", "       20 | /x", {}},
      {"bytes wider than the width", "/x", 1000, 0, 0, 1, 2, "s", bar, " - ", "1 000 | /x", {}},
      {"human one digit", "/x", 5, 0, 0, 1, 1, "S", bar, " - ", "      5  B | /x", {}},
      {"human kilobytes", "/x", 1536, 0, 0, 1, 1, "S", bar, " - ", "   1.50 KB | /x", {}},
      {"unknown size, bytes", "/x", -1, 0, 0, 1, 5, "s", bar, " - ", "    - | /x", {"FileSize"}},
      {"unknown size, both logged once",
       "/x",
       -1,
       0,
       0,
       1,
       3,
       "sS",
       bar,
       " - ",
       "  - |          - | /x",
       {"FileSize"}},
      {"unknown size not asked", "/x", -1, 0, 0, 1, 3, "n", bar, " - ", "  1. | /x", {}},
      {"zero size is known", "/x", 0, 0, 0, 1, 1, "sS", bar, " - ", "0 |       0  B | /x", {}},
      {"both times",
       "/x",
       1,
       gccTime,
       t2,
       1,
       1,
       "wa",
       bar,
       " - ",
       "2018-03-19 - 14:05:09 | 2020-12-01 - 03:04:05 | /x",
       {}},
      {"times missing",
       "/x",
       1,
       0,
       0,
       1,
       1,
       "wa",
       bar,
       " - ",
       "xxxx-xx-xx - xx:xx:xx | xxxx-xx-xx - xx:xx:xx | /x",
       {"LW-Date", "LA-Date"}},
      {"access alone missing",
       "/x",
       1,
       gccTime,
       0,
       1,
       1,
       "a",
       bar,
       " - ",
       "xxxx-xx-xx - xx:xx:xx | /x",
       {"LA-Date"}},
      {"empty separators touch",
       "/x",
       1234,
       gccTime,
       0,
       1,
       5,
       "nsw",
       "",
       "T",
       "  1.1 2342018-03-19T14:05:09/x",
       {}},
      {"separators verbatim",
       "/x",
       1,
       gccTime,
       0,
       1,
       1,
       "nw",
       "$D",
       "$H",
       "  1.$D2018-03-19$H14:05:09$D/x",
       {}},
      {"digests of abc",
       "%ABC",
       3,
       0,
       0,
       1,
       1,
       "c512",
       bar,
       " - ",
       kAbcCrc + bar + kAbcMd5 + bar + kAbcSha1 + bar + kAbcSha256 + bar + "%F",
       {}},
      {"empty file crc", "%EMPTY", 0, 0, 0, 1, 1, "c", bar, " - ", "00000000 | %F", {}},
      {"empty file sha-256",
       "%EMPTY",
       0,
       0,
       0,
       1,
       1,
       "2",
       bar,
       " - ",
       "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855 | %F",
       {}},
      {"every column in output order",
       "%ABC",
       3,
       gccTime,
       t2,
       7,
       3,
       "nsSwac512",
       bar,
       " - ",
       "  7. |   3 |       3  B | 2018-03-19 - 14:05:09 | 2020-12-01 - 03:04:05 | " + kAbcCrc +
           bar + kAbcMd5 + bar + kAbcSha1 + bar + kAbcSha256 + bar + "%F",
       {}},
      {"missing file: log order is digests, size, times",
       "%MISSING",
       -1,
       0,
       0,
       1,
       1,
       "swac512",
       bar,
       " - ",
       "- | xxxx-xx-xx - xx:xx:xx | xxxx-xx-xx - xx:xx:xx | -------- | " + d32 + bar + d40 + bar +
           d64 + bar + "%F",
       {"CRC32", "MD5", "SHA-1", "SHA-2", "FileSize", "LW-Date", "LA-Date"}},
      {"missing file, md5 only", "%MISSING", 0, 0, 0, 1, 1, "5", "/", " - ", d32 + "/%F", {"MD5"}},
  };
  for (const LineCase& c : cases) {
    std::string file = c.file;
    if (file == "%ABC") file = abc_;
    if (file == "%EMPTY") file = empty_;
    if (file == "%MISSING") file = missing_;
    TFileExtInfo info;
    info.FileName = file;
    info.Size = c.size;
    // The table's times are UTC date-times (the fixture's zone), 0 for one that is not known.
    const auto moment = [](TDateTime dt) { return std::llround((dt - UNIX_EPOCH_DATE) * 86400.0); };
    info.WriteTime = moment(c.write);
    info.AccessTime = moment(c.access);
    info.WriteTimeKnown = c.write != 0;
    info.AccessTimeKnown = c.access != 0;
    TDisplayParams params;
    params.ListSeparator = c.sep;
    params.DateTimeSeparator = c.dtSep;
    const auto has = [&](char f) { return c.flags.find(f) != std::string::npos; };
    params.ShowNumbers = has('n');
    params.ShowFileSizeBytes = has('s');
    params.ShowFileSize = has('S');
    params.ShowWriteTime = has('w');
    params.ShowAccessTime = has('a');
    params.CalcCrc32 = has('c');
    params.CalcMd5 = has('5');
    params.CalcSha1 = has('1');
    params.CalcSha2 = has('2');

    TZKSimpleLogger logger;
    // Starts at the opposite of the outcome: the flag is an output, set on every call.
    bool hasError = c.contexts.empty();
    const std::string line = GetFileInfoLine(info, c.no, c.sizeWidth, params, hasError, &logger);
    EXPECT_EQ(line, Replace(c.expected, "%F", file)) << c.what;
    EXPECT_EQ(hasError, !c.contexts.empty()) << c.what;
    std::vector<std::string> contexts;
    for (int32_t i = 0; i < logger.ItemCount(); ++i) {
      const TLogItem item = logger.GetItem(i);
      EXPECT_TRUE(TZKSimpleLogger::IsError(item)) << c.what;
      EXPECT_TRUE(item.Flagged) << c.what;
      EXPECT_EQ(item.Priority, 0) << c.what;
      contexts.push_back(item.Context);
    }
    EXPECT_EQ(contexts, c.contexts) << c.what;

    // Without a logger the line and the flag are the same.
    bool quietError = false;
    EXPECT_EQ(GetFileInfoLine(info, c.no, c.sizeWidth, params, quietError, nullptr), line);
    EXPECT_EQ(quietError, !c.contexts.empty()) << c.what;
  }
}

// Each entry is what failed and the file's name, as data; the error report words it
// (ReportTest).
TEST_F(ProcsFilesTest, LogEntriesOfEveryItem) {
  TFileExtInfo info;
  info.FileName = missing_;
  TDisplayParams params;
  params.ShowFileSize = params.ShowWriteTime = params.ShowAccessTime = true;
  params.CalcCrc32 = params.CalcMd5 = params.CalcSha1 = params.CalcSha2 = true;
  TZKSimpleLogger logger;
  bool hasError = false;
  GetFileInfoLine(info, 1, 1, params, hasError, &logger);
  const std::vector<std::string> contexts{"CRC32",    "MD5",     "SHA-1",  "SHA-2",
                                          "FileSize", "LW-Date", "LA-Date"};
  ASSERT_EQ(logger.ItemCount(), int32_t(contexts.size()));
  for (size_t i = 0; i < contexts.size(); ++i) {
    const TLogItem item = logger.GetItem(int32_t(i));
    EXPECT_EQ(item.Context, contexts[i]);
    EXPECT_EQ(item.Tag.TagText, missing_) << contexts[i];
    EXPECT_EQ(item.Text, "") << contexts[i];
  }
}

TEST_F(ProcsFilesTest, FillFileInfoArray) {
  tree_.SetTimes("bin/abc.txt", 1521468309, 1606791845);  // 2018-03-19 14:05:09, 2020-12-01
  tree_.SetTimes("bin/empty", 0, 86400);
  const std::string fifo = tree_ / "bin/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string dangling = tree_.Symlink(tree_ / "bin/nowhere", "bin/dangling");

  TZKStrList list;
  for (const std::string& name : {abc_, empty_, missing_, dangling, fifo}) list.Add(name);
  TFileInfoArray files;
  files.push_back(TFileExtInfo{"already", 1, 2, 3});
  FillFileInfoArray(list, files);

  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0].FileName, "already");
  EXPECT_EQ(files[1].FileName, abc_);
  EXPECT_EQ(files[1].Size, 3);
  EXPECT_EQ(files[1].WriteTime, 1521468309);
  EXPECT_EQ(files[1].AccessTime, 1606791845);
  EXPECT_TRUE(files[1].WriteTimeKnown && files[1].AccessTimeKnown);
  EXPECT_EQ(files[2].Size, 0);
  // The epoch itself is a time like any other.
  EXPECT_EQ(files[2].WriteTime, 0);
  EXPECT_EQ(files[2].AccessTime, 86400);
  EXPECT_TRUE(files[2].WriteTimeKnown && files[2].AccessTimeKnown);
  // Files that are not there have no size and no times.
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(files[i].Size, -1) << files[i].FileName;
    EXPECT_FALSE(files[i].WriteTimeKnown) << files[i].FileName;
    EXPECT_FALSE(files[i].AccessTimeKnown) << files[i].FileName;
  }
  EXPECT_EQ(files[3].FileName, missing_);
  EXPECT_EQ(files[4].FileName, dangling);
  EXPECT_EQ(files[5].FileName, fifo);
  EXPECT_EQ(files[5].Size, 0);
  EXPECT_TRUE(files[5].WriteTimeKnown);
  EXPECT_EQ(list.Count(), 0);
}

// A FIFO, a directory or a device never blocks a digest: the stream takes regular files only.
TEST_F(ProcsFilesTest, DigestsOfSpecialFilesFail) {
  const std::string fifo = tree_ / "bin/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& name : {fifo, tree_ / "bin", std::string("/dev/null")}) {
    TFileExtInfo info;
    info.FileName = name;
    TDisplayParams params;
    params.ListSeparator = " ";
    params.CalcCrc32 = params.CalcMd5 = params.CalcSha1 = params.CalcSha2 = true;
    TZKSimpleLogger logger;
    bool hasError = false;
    const std::string line = GetFileInfoLine(info, 1, 1, params, hasError, &logger);
    EXPECT_EQ(line, std::string(8, '-') + " " + std::string(32, '-') + " " + std::string(40, '-') +
                        " " + std::string(64, '-') + " " + name);
    EXPECT_TRUE(hasError);
    EXPECT_EQ(logger.ItemCount(), 4);
  }
}

}  // namespace
