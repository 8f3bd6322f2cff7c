// The date columns of a result line: each time in the local time of its moment, written by the
// template compiled once per separator and reused while the time stays the same, on any thread.
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LineText.h"
#include "support/ZoneSetting.h"

namespace {

// The column's text as the C library's broken-down local time gives it, for years 1 to 9999.
std::string ExpectedDate(int64_t seconds, const std::string& separator) {
  const auto t = static_cast<time_t>(seconds);
  tm local{};
  EXPECT_NE(localtime_r(&t, &local), nullptr);
  char date[32];
  char time[32];
  std::snprintf(date, sizeof date, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return date + separator + time;
}

TDisplayParams DateParams(const std::string& separator) {
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.DateTimeSeparator = separator;
  params.ShowWriteTime = true;
  params.ShowAccessTime = true;
  return params;
}

std::string DateLine(const TDisplayParams& params, int64_t write, int64_t access) {
  TFileExtInfo info;
  info.FileName = "/bin/x";
  info.WriteTime = write;
  info.AccessTime = access;
  info.WriteTimeKnown = true;
  info.AccessTimeKnown = true;
  info.Size = 1;
  std::string line;
  TLineLog log;
  BuildFileInfoLine(line, info, 1, 1, params, TDigestValues{}, log);
  EXPECT_EQ(log.Failed(), 0);
  return line;
}

std::string Expected(const TDisplayParams& params, int64_t write, int64_t access) {
  const std::string& sep = params.DateTimeSeparator;
  return ExpectedDate(write, sep) + " | " + ExpectedDate(access, sep) + " | /bin/x";
}

// 2020-03-29 01:00 UTC and 2020-10-25 01:00 UTC: Berlin's summer time begins and ends.
constexpr int64_t SPRING = 1585443600;
constexpr int64_t AUTUMN = 1603587600;

// Runs of equal times, times a second apart, both columns alike and apart, and moments on both
// sides of a change of the offset, also within the same local second shown twice.
std::vector<std::array<int64_t, 2>> TimeSequence() {
  std::vector<std::array<int64_t, 2>> times;
  for (const int64_t change : {SPRING, AUTUMN}) {
    for (int64_t d = -2; d <= 2; ++d) {
      times.push_back({change + d, change + d});
      times.push_back({change + d, change + d});
      times.push_back({change + d, change - d});
      times.push_back({change + 3600 * d, change});
    }
  }
  for (int64_t t = 0; t < 50; ++t) times.push_back({1700000000 + t / 3, 1700000000 + t / 7});
  times.push_back({-62135596800, 253402300799});  // 0001-01-01 and 9999-12-31 in UTC
  times.push_back({0, 0});
  return times;
}

struct ZoneCase {
  const char* Label;
  const char* Zone;
};

class DateColumnTest : public testing::TestWithParam<ZoneCase> {};

TEST_P(DateColumnTest, EachTimeInTheOffsetOfItsMoment) {
  const korvtest::ZoneSetting zone(GetParam().Zone);
  for (const char* separator : {" - ", "T", "", " $H "}) {
    const TDisplayParams params = DateParams(separator);
    for (const auto& [write, access] : TimeSequence()) {
      if ((write < 0 || access > 253402200000) && std::string(GetParam().Zone) != "UTC") continue;
      ASSERT_EQ(DateLine(params, write, access), Expected(params, write, access))
          << write << " " << access << " [" << separator << "]";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DateColumnTest,
    testing::Values(ZoneCase{"Utc", "UTC"}, ZoneCase{"Berlin", "Europe/Berlin"},
                    ZoneCase{"StJohns", "America/St_Johns"}, ZoneCase{"Kolkata", "Asia/Kolkata"}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.Label); });

// The text reused for the same time must follow the zone the time is shown in now: a cache of
// the last second alone would show it in the zone of the line before.
TEST(DateColumnReuseTest, SameTimeInAnotherZone) {
  const TDisplayParams params = DateParams(" - ");
  std::string utc;
  {
    const korvtest::ZoneSetting zone("UTC");
    utc = DateLine(params, SPRING, SPRING);
    EXPECT_EQ(utc, "2020-03-29 - 01:00:00 | 2020-03-29 - 01:00:00 | /bin/x");
  }
  {
    const korvtest::ZoneSetting zone("Europe/Berlin");
    EXPECT_EQ(DateLine(params, SPRING, SPRING),
              "2020-03-29 - 03:00:00 | 2020-03-29 - 03:00:00 | /bin/x");
  }
  const korvtest::ZoneSetting zone("UTC");
  EXPECT_EQ(DateLine(params, SPRING, SPRING), utc);
}

// The separator of the line decides, also when it changes while the time stays.
TEST(DateColumnReuseTest, SameTimeWithAnotherSeparator) {
  const korvtest::ZoneSetting zone("UTC");
  EXPECT_EQ(DateLine(DateParams(" - "), SPRING, SPRING),
            "2020-03-29 - 01:00:00 | 2020-03-29 - 01:00:00 | /bin/x");
  EXPECT_EQ(DateLine(DateParams("_"), SPRING, SPRING),
            "2020-03-29_01:00:00 | 2020-03-29_01:00:00 | /bin/x");
  EXPECT_EQ(DateLine(DateParams(""), SPRING, SPRING + 1),
            "2020-03-2901:00:00 | 2020-03-2901:00:01 | /bin/x");
}

// Lines built on several threads at once, each thread with times of its own.
TEST(DateColumnReuseTest, ThreadsKeepTheirOwnTexts) {
  const korvtest::ZoneSetting zone("Europe/Berlin");
  const TDisplayParams params = DateParams(" - ");
  constexpr int THREADS = 4;
  std::vector<std::string> failures(THREADS);
  std::vector<std::thread> threads;
  for (int k = 0; k < THREADS; ++k) {
    threads.emplace_back([&, k] {
      for (int64_t i = 0; i < 2000; ++i) {
        const int64_t write = AUTUMN - 3600 + k * 86400 * 40 + i / 5;
        const int64_t access = write + (i % 3);
        const std::string line = DateLine(params, write, access);
        if (line != Expected(params, write, access) && failures[k].empty()) failures[k] = line;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < THREADS; ++k) EXPECT_EQ(failures[k], "") << k;
}

}  // namespace
