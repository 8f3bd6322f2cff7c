// The forms of the line builder and the file-data step that serve many files at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "E2E.h"
#include "LineText.h"
#include "Procs.h"
#include "ResultLines.h"
#include "base/DateTime.h"
#include "base/SimpleLogger.h"
#include "support/ZoneSetting.h"

namespace {

// The date and time of a date-time as the result lines show them, worked out here from the
// definition: days since 1899-12-30 and the time of day, both taken to the nearest millisecond,
// the time counted away from zero before day 0, the date capped at 9999-12-31 23:59:59.999.
std::string ReferenceDate(double dt, const std::string& separator) {
  if (std::isnan(dt)) dt = 0.0;
  constexpr int64_t MS_PER_DAY = 86400000;
  const double p = dt * double(MS_PER_DAY);
  const auto count = static_cast<int64_t>(p >= 0 ? p + 0.5 : p - 0.5);
  int64_t msOfDay = count % MS_PER_DAY;
  if (msOfDay < 0) msOfDay = -msOfDay;
  int64_t y = 0, m = 0, d = 0;
  if (dt > -693594.0) {
    double moved = dt > 0 ? dt + 1.0 / 172800000.0 : dt - 1.0 / 172800000.0;
    if (moved > 2958465.99999999) moved = 2958465.99999999;
    // Days since 1970-01-01, then the civil date of the proleptic Gregorian calendar.
    const int64_t z = static_cast<int64_t>(moved) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  }
  char date[64];
  std::snprintf(date, sizeof date, "%lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  char time[64];
  std::snprintf(
      time, sizeof time, "%02lld:%02lld:%02lld", static_cast<long long>(msOfDay / 3600000),
      static_cast<long long>(msOfDay / 60000 % 60), static_cast<long long>(msOfDay / 1000 % 60));
  return date + separator + time;
}

TEST(ProcsBulkTest, DateColumnsReadAsTheTemplates) {
  std::vector<TDateTime> dates = {
      EncodeDateTime(2018, 3, 19, 14, 5, 9),
      EncodeDateTime(1970, 1, 1),
      EncodeDateTime(2038, 1, 19, 3, 14, 8),
      EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
      EncodeDateTime(1, 1, 1, 0, 0, 1),
      EncodeDateTime(1899, 12, 29, 12, 0, 0),  // before day 0: the time counts away from zero
      EncodeDateTime(2020, 2, 29, 23, 59, 59, 999) + 0.6 / 86400000.0,  // rounds to next day
      1e-9,
      -1e-9,
      -700000.0,
      3e6,
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (int i = 0; i < 2000; ++i) dates.push_back(i * 12.3456789 - 4000.0);
  TDisplayParams params;
  params.ListSeparator = "|";
  params.DateTimeSeparator = " $Y ";  // written as it is, never read as a placeholder
  params.ShowWriteTime = true;
  params.ShowAccessTime = true;
  // The reference itself, on values whose columns are known.
  struct Known {
    double dt;
    const char* text;
  };
  const Known known[] = {
      {EncodeDateTime(2018, 3, 19, 14, 5, 9), "2018-03-19 - 14:05:09"},
      {25569.0, "1970-01-01 - 00:00:00"},
      {2958465.0 + 86399999.0 / 86400000.0, "9999-12-31 - 23:59:59"},
      {-1.25, "1899-12-29 - 06:00:00"},
      {43890.0 - 0.4 / 86400000.0, "2020-02-29 - 00:00:00"},
      {43890.0 + 0.4 / 86400000.0, "2020-02-29 - 00:00:00"},
      {43891.0 - 0.4 / 86400000.0, "2020-03-01 - 00:00:00"},
      {43891.0 - 0.6 / 86400000.0, "2020-02-29 - 23:59:59"},
      {-693594.0, "0-00-00 - 00:00:00"},
      {-693593.0, "1-01-01 - 00:00:00"},
      // After day -693593 (0001-01-01), truncated toward zero: the next day, counted back.
      {-693593.0 + 1.0 / 86400.0, "1-01-02 - 23:59:59"},
  };
  for (const Known& k : known) EXPECT_EQ(ReferenceDate(k.dt, " - "), k.text) << k.dt;

  // A record holds moments: each date above as the second it falls in, in UTC, and the local
  // date-time that moment is shown as.
  const korvtest::ZoneSetting zone("UTC");
  for (TDateTime dt : dates) {
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6) continue;
    const auto write = int64_t(std::floor((dt - UNIX_EPOCH_DATE) * 86400.0));
    const int64_t access = write + 43200;
    TFileExtInfo info{"/f", write, access, 1, true, true};
    bool hasError = true;
    const std::string text =
        ReferenceDate(UnixTimeToLocalDateTime(write), params.DateTimeSeparator) + "|" +
        ReferenceDate(UnixTimeToLocalDateTime(access), params.DateTimeSeparator) + "|/f";
    EXPECT_EQ(GetFileInfoLine(info, 1, 1, params, hasError, nullptr), text) << dt;
    EXPECT_FALSE(hasError);
  }
}

TEST(ProcsBulkTest, AppendFileInfoLineAppends) {
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.DateTimeSeparator = " - ";
  params.ShowNumbers = true;
  params.ShowFileSizeBytes = true;
  params.ShowFileSize = true;
  params.ShowWriteTime = true;
  const korvtest::ZoneSetting zone("UTC");
  struct Case {
    const char* name;
    int64_t writeTime;
    bool writeTimeKnown;
    int64_t size;
    int32_t no;
    std::string line;
    bool hasError;
    int32_t logItems;
  };
  const Case cases[] = {
      {"/usr/bin/gcc", 1521468309, true, 1234567, 999,
       "999. | 1 234 567 |    1.18 MB | 2018-03-19 - 14:05:09 | /usr/bin/gcc", false, 0},
      // No size and no time: placeholders, the flag, and one log entry for each.
      {"/gone", 0, false, -1, 1000,
       "1 000. |         - |          - | xxxx-xx-xx - xx:xx:xx | /gone", true, 2},
  };
  std::string line = "kept:";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFileExtInfo file{c.name, c.writeTime, 0, c.size, c.writeTimeKnown, false};
    TZKSimpleLogger log;
    bool hasError = !c.hasError;
    line.resize(5);
    AppendFileInfoLine(line, file, c.no, 9, params, hasError, &log);
    EXPECT_EQ(line, "kept:" + c.line);
    EXPECT_EQ(hasError, c.hasError);
    EXPECT_EQ(log.ItemCount(), c.logItems);
    // The wrapper gives the same line on its own.
    bool again = !c.hasError;
    EXPECT_EQ(GetFileInfoLine(file, c.no, 9, params, again, nullptr), c.line);
    EXPECT_EQ(again, c.hasError);
  }
}

class ProcsBulkFilesTest : public ::testing::Test {
 protected:
  e2e::TempDir tree_;
};

TEST_F(ProcsBulkFilesTest, FileDataOnlyWhenAsked) {
  // 2018-03-19 14:05:09 and 2019-07-01 08:00:00 UTC.
  constexpr int64_t T1 = 1521468309;
  constexpr int64_t T2 = 1561968000;
  const std::string abc = tree_.WriteFile("bin/abc", "abc");
  tree_.SetTimes("bin/abc", T1, T2);
  const std::string other = tree_.WriteFile("lib/other", "12345");
  tree_.SetTimes("lib/other", T2, T1);
  const std::string missing = tree_ / "bin/missing";
  const std::vector<std::string> names = {abc, other, missing, abc};
  struct Data {
    int64_t size;
    bool timesKnown;
    int64_t writeTime;
    int64_t accessTime;
  };
  // A vanished file has no size (-1: no status and no stream) and no times.
  const Data onDisk[] = {
      {3, true, T1, T2}, {5, true, T2, T1}, {-1, false, 0, 0}, {3, true, T1, T2}};
  const auto expectData = [](const TFileExtInfo& info, const Data& data) {
    EXPECT_EQ(info.Size, data.size);
    EXPECT_EQ(info.WriteTimeKnown, data.timesKnown);
    EXPECT_EQ(info.AccessTimeKnown, data.timesKnown);
    if (data.timesKnown) {
      EXPECT_EQ(info.WriteTime, data.writeTime);
      EXPECT_EQ(info.AccessTime, data.accessTime);
    }
  };
  for (bool read : {false, true}) {
    TZKStrList list;
    for (const std::string& n : names) list.Add(n);
    TFileInfoArray files;
    FillFileInfoArray(list, files, read);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(files.size(), names.size());
    // The overload without the flag reads everything.
    TZKStrList again;
    for (const std::string& n : names) again.Add(n);
    TFileInfoArray full;
    FillFileInfoArray(again, full);
    ASSERT_EQ(full.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(files[i].FileName, names[i]);
      EXPECT_EQ(full[i].FileName, names[i]);
      expectData(full[i], onDisk[i]);
      expectData(files[i], read ? onDisk[i] : Data{-1, false, 0, 0});
    }
  }
}

}  // namespace
