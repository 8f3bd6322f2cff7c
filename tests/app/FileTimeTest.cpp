// The times of found files as users read them: a sort by time orders the moments, also across
// the hour that local time shows twice when summer time ends, and a moment is shown as itself
// even where it falls on the zero of the date-time (1899-12-30 00:00), which once stood for a
// time that could not be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "E2E.h"
#include "LineText.h"
#include "support/ZoneSetting.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// 2020-10-25 in Berlin: 00:45 UTC is 02:45 summer time, 01:15 UTC is 02:15 winter time.
constexpr int64_t EARLIER = 1603586700;
constexpr int64_t LATER = 1603588500;
constexpr const char* EARLIER_SHOWN = "2020-10-25 - 02:45:00";
constexpr const char* LATER_SHOWN = "2020-10-25 - 02:15:00";
// 1899-12-30 00:00:00 UTC.
constexpr int64_t ZERO_DATE = -2209161600;

struct AutumnCase {
  const char* name;
  std::vector<std::string> sort;  // the sort options
  bool earlierSearchedFirst;
  bool earlierListedFirst;
};

class AutumnHourTest : public ::testing::TestWithParam<AutumnCase> {};

// Found in either order, the earlier moment comes first ascending and last descending, though
// local time shows it later.
TEST_P(AutumnHourTest, DateSortsOrderTheMoments) {
  const AutumnCase& c = GetParam();
  const std::string zoneFile = "/usr/share/zoneinfo/Europe/Berlin";
  ASSERT_EQ(access(zoneFile.c_str(), R_OK), 0) << zoneFile << ": install tzdata";
  e2e::TempDir tree;
  const std::string earlier = tree.WriteFile("one/earlier");
  const std::string later = tree.WriteFile("two/later");
  tree.SetTimes("one/earlier", EARLIER, EARLIER);
  tree.SetTimes("two/later", LATER, LATER);
  const std::string path = c.earlierSearchedFirst ? tree / "one" + ":" + tree / "two"
                                                  : tree / "two" + ":" + tree / "one";
  std::vector<std::string> args{"-dw", "-da"};
  args.insert(args.end(), c.sort.begin(), c.sort.end());
  args.push_back("*");
  const e2e::Result r = e2e::Run(args, {{"PATH", path}, {"TZ", "Europe/Berlin"}});
  const std::string earlierLine =
      std::string(EARLIER_SHOWN) + " | " + EARLIER_SHOWN + " | " + earlier;
  const std::string laterLine = std::string(LATER_SHOWN) + " | " + LATER_SHOWN + " | " + later;
  EXPECT_EQ(r.out, c.earlierListedFirst ? Lines({earlierLine, laterLine})
                                        : Lines({laterLine, earlierLine}));
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sorts, AutumnHourTest,
    ::testing::Values(AutumnCase{"WriteAscendingEarlierFound", {"-sb=dw"}, true, true},
                      AutumnCase{"WriteAscendingLaterFound", {"-sb=dw"}, false, true},
                      AutumnCase{"WriteDescendingEarlierFound", {"-sb=dw", "-sd=d"}, true, false},
                      AutumnCase{"WriteDescendingLaterFound", {"-sb=dw", "-sd=d"}, false, false},
                      AutumnCase{"AccessAscendingEarlierFound", {"-sb=da"}, true, true},
                      AutumnCase{"AccessAscendingLaterFound", {"-sb=da"}, false, true},
                      AutumnCase{"AccessDescendingEarlierFound", {"-sb=da", "-sd=d"}, true, false},
                      AutumnCase{"AccessDescendingLaterFound", {"-sb=da", "-sd=d"}, false, false}),
    [](const ::testing::TestParamInfo<AutumnCase>& info) { return std::string(info.param.name); });

// A temporary directory on the memory file system, which keeps any 64-bit time (the disk's may
// clamp a time before 1901).
class MemoryTree {
 public:
  MemoryTree() {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    tree_ = std::make_unique<e2e::TempDir>();
    if (old != nullptr) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  const e2e::TempDir& Tree() const { return *tree_; }

 private:
  std::unique_ptr<e2e::TempDir> tree_;
};

TEST(ZeroDateTest, AFileOnTheZeroDateShowsItsTime) {
  const MemoryTree memory;
  const e2e::TempDir& tree = memory.Tree();
  ASSERT_EQ(tree.path().rfind("/dev/shm/", 0), 0u) << tree.path();
  const std::string zero = tree.WriteFile("bin/zero");
  const std::string epoch = tree.WriteFile("bin/epoch");
  tree.SetTimes("bin/zero", ZERO_DATE, ZERO_DATE);
  tree.SetTimes("bin/epoch", 0, 0);
  struct stat status {};
  ASSERT_EQ(::stat(zero.c_str(), &status), 0);
  ASSERT_EQ(status.st_mtim.tv_sec, ZERO_DATE) << "the file system did not keep the time";

  const e2e::Result r =
      e2e::Run({"-dw", "-da", "-sb=dw", "*"}, {{"PATH", tree / "bin"}, {"TZ", "UTC"}});
  EXPECT_EQ(r.out, Lines({"1899-12-30 - 00:00:00 | 1899-12-30 - 00:00:00 | " + zero,
                          "1970-01-01 - 00:00:00 | 1970-01-01 - 00:00:00 | " + epoch}));
  EXPECT_EQ(r.status, 0);
}

// The line of a record: a known time is shown whatever its value, one not known as
// placeholders with its log entry.
TEST(ZeroDateTest, LineShowsKnownTimesAndMarksUnknownOnes) {
  const korvtest::ZoneSetting zone("UTC");
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.DateTimeSeparator = " - ";
  params.ShowWriteTime = true;
  params.ShowAccessTime = true;
  struct Case {
    const char* what;
    TFileExtInfo info;
    std::string line;
    bool hasError;
  };
  const Case cases[] = {
      {"zero date",
       {"/x", ZERO_DATE, 0, 1, true, true},
       "1899-12-30 - 00:00:00 | 1970-01-01 - 00:00:00 | /x",
       false},
      {"write unknown",
       {"/x", 0, 0, 1, false, true},
       "xxxx-xx-xx - xx:xx:xx | 1970-01-01 - 00:00:00 | /x",
       true},
      {"both unknown",
       {"/x", ZERO_DATE, ZERO_DATE, 1, false, false},
       "xxxx-xx-xx - xx:xx:xx | xxxx-xx-xx - xx:xx:xx | /x",
       true},
  };
  for (const Case& c : cases) {
    bool hasError = !c.hasError;
    EXPECT_EQ(GetFileInfoLine(c.info, 1, 1, params, hasError, nullptr), c.line) << c.what;
    EXPECT_EQ(hasError, c.hasError) << c.what;
  }
}

// Moments a 64-bit time can hold far beyond the calendar: shown at its ends, never as not
// available. A year just past the largest int, less 1900, once overflowed on its way to the date.
TEST(ZeroDateTest, MomentsBeyondTheCalendarShowAtItsEnds) {
  const korvtest::ZoneSetting zone("UTC");
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.DateTimeSeparator = " - ";
  params.ShowWriteTime = true;
  const int64_t nearLastYear = (int64_t(INT32_MAX) + 500 - 1970) * 31556952;
  for (const int64_t moment : {nearLastYear, INT64_MAX, int64_t(253402300800)}) {
    bool hasError = true;
    const TFileExtInfo info{"/x", moment, 0, 1, true, true};
    const std::string line = GetFileInfoLine(info, 1, 1, params, hasError, nullptr);
    EXPECT_EQ(line.substr(0, 10), "9999-12-31") << moment << ": " << line;
    EXPECT_FALSE(hasError) << moment;
  }
  bool hasError = true;
  const TFileExtInfo earliest{"/x", INT64_MIN, 0, 1, true, true};
  EXPECT_EQ(GetFileInfoLine(earliest, 1, 1, params, hasError, nullptr).substr(0, 8), "0-00-00 ");
  EXPECT_FALSE(hasError);
}

}  // namespace
