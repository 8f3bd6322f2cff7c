// The text of one file's result line: its columns, digests and failures, and the log entries of
// what failed.
#include "LineText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "E2E.h"
#include "ResultLines.h"
#include "base/DateTime.h"
#include "base/SimpleLogger.h"
#include "support/ZoneSetting.h"

namespace {
// Digests of the three bytes "abc", which SetUp writes without a newline. The hex digits are upper
// case because the lines are compared character by character.
const std::string kAbcCrc = "352441C2";
const std::string kAbcMd5 = "900150983CD24FB0D6963F7D28E17F72";
const std::string kAbcSha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::string kAbcSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: it would be found at each new
// position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

// The date and time of a date-time as the result lines show them, worked out here from the
// definition: days since 1899-12-30 and the time of day, both taken to the nearest millisecond,
// the time counted away from zero before day 0, the date capped at 9999-12-31 23:59:59.999.
std::string ReferenceDate(double dt, const std::string& separator) {
  // A NaN is shown as day 0 at midnight. It has to go before the cast below, since converting a
  // NaN to an integer is undefined.
  if (std::isnan(dt)) dt = 0.0;
  constexpr int64_t MS_PER_DAY = 86400000;
  const double p = dt * double(MS_PER_DAY);
  // Half a millisecond is added away from zero before the cast cuts toward zero, which gives the
  // nearest millisecond on both sides of day 0.
  const auto count = static_cast<int64_t>(p >= 0 ? p + 0.5 : p - 0.5);
  // The remainder takes the sign of the count, so dropping the sign counts the time away from
  // zero. For -1.25 the count is -108000000, the remainder -21600000, and the time shown 06:00:00
  // on 1899-12-29.
  int64_t msOfDay = count % MS_PER_DAY;
  if (msOfDay < 0) msOfDay = -msOfDay;
  int64_t y = 0, m = 0, d = 0;
  // At day -693594 and before, year, month and day stay 0 and the date reads 0-00-00, while the
  // time of day is still shown.
  if (dt > -693594.0) {
    // 1/172800000 of a day is half a millisecond, so the date rolls over together with the rounded
    // time. 0.4 ms before day 43891 reads 2020-03-01 00:00:00, whereas 0.6 ms before it is still
    // 2020-02-29 23:59:59. Without this the time would wrap to midnight under the old date.
    double moved = dt > 0 ? dt + 1.0 / 172800000.0 : dt - 1.0 / 172800000.0;
    if (moved > 2958465.99999999) moved = 2958465.99999999;
    // Days since 1970-01-01, then the civil date of the proleptic Gregorian calendar.
    const int64_t z = static_cast<int64_t>(moved) - 25569 + 719468;
    // An era is 400 years or 146097 days, counted from a 1 March so that a leap day comes last in
    // its year. Division cuts toward zero, so a negative day is first moved by 146096 to land in
    // the era below.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The leap days passed so far are taken out before dividing by 365. On the last day of an era,
    // 146096, this gives 146096 - 100 + 4 - 1 = 145999 and so year 399, where a plain division
    // would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and (153 * mp + 2) / 5 is the number of days before month mp.
    // For 29 February the day of the year is 365: mp is 11, the days before it 337, and the day
    // 365 - 337 + 1 = 29.
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, so they belong to the next
    // calendar year.
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  }
  char date[64];
  // The year is not padded, so year 1 reads 1-01-01.
  std::snprintf(date, sizeof date, "%lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  char time[64];
  // Milliseconds are cut here, not rounded: 23:59:59.999 shows as 23:59:59.
  std::snprintf(
      time, sizeof time, "%02lld:%02lld:%02lld", static_cast<long long>(msOfDay / 3600000),
      static_cast<long long>(msOfDay / 60000 % 60), static_cast<long long>(msOfDay / 1000 % 60));
  return date + separator + time;
}

// Gives each test a small tree with a file of known content, an empty file and a path where
// nothing exists, and puts the process in UTC so that the expected times are fixed.
class LineTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone is set before the offset is reloaded; in the other order the reload would run under
    // the previous zone.
    setenv("TZ", "UTC", 1);
    ReloadLocalUtcOffset();
    abc_ = tree_.WriteFile("bin/abc.txt", "abc");
    empty_ = tree_.WriteFile("bin/empty", "");
    // Only the path is formed. Nothing is created there, which is what makes the digests of this
    // file fail.
    missing_ = tree_ / "bin/missing";
  }

  e2e::TempDir tree_;
  std::string abc_, empty_, missing_;
};

// One row: the record and options given to the line builder, and the line and log entries it must
// produce.
struct LineCase {
  const char* what;
  std::string file;  // "%ABC", "%EMPTY", "%MISSING" or a literal path
  // -1 stands for a size that is not known; 0 is a real size.
  int64_t size;
  TDateTime write;
  TDateTime access;
  int32_t no;
  int32_t sizeWidth;
  // The order of the letters has no effect, as each is looked up on its own. The columns come out
  // in their fixed order.
  std::string flags;  // n s S w a c 5 1 2 (number, bytes, human, write, access, crc, md5...)
  std::string sep;
  std::string dtSep;
  std::string expected;  // %F stands for the file name
  // Contexts of the expected log entries, in the order logged. An empty list also means that the
  // error flag must come back false.
  std::vector<std::string> contexts;
};

TEST_F(LineTextTest, GetFileInfoLine) {
  const TDateTime gccTime = EncodeDateTime(2018, 3, 19, 14, 5, 9);
  const TDateTime t2 = EncodeDateTime(2020, 12, 1, 3, 4, 5);
  const std::string d32(32, '-'), d40(40, '-'), d64(64, '-');
  const std::string bar = " | ";
  // The number is right-aligned in three places, so 42 gives " 42." and 1000 outgrows them as "1
  // 000.". Bytes are padded to the given width, separators between thousands included: 1234 at
  // width 5 fills it exactly. The human-readable size takes ten places, and its units step by
  // 1024, so 1536 is 1.50 KB.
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
  // Rows with a literal path ask for no digest, so those files need not exist: size and times come
  // from the record.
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
    // Rounded to the nearest second, because a product of doubles can fall just short of the whole
    // second and a plain cast would then lose one.
    info.WriteTime = moment(c.write);
    info.AccessTime = moment(c.access);
    // Taken from the row and not from the converted moment: a table value of 0 has by now become
    // -2209161600, the second of 1899-12-30.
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

    // A new logger for each row, so that entries of earlier rows are not counted again.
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
    // Comparing whole lists catches a missing entry, an extra one and a wrong order alike.
    EXPECT_EQ(contexts, c.contexts) << c.what;

    // Without a logger the line and the flag are the same.
    bool quietError = false;
    EXPECT_EQ(GetFileInfoLine(info, c.no, c.sizeWidth, params, quietError, nullptr), line);
    EXPECT_EQ(quietError, !c.contexts.empty()) << c.what;
  }
}

// Each entry is what failed and the file's name, as data; the error report words it
// (ReportTest).
TEST_F(LineTextTest, LogEntriesOfEveryItem) {
  // Size and times keep the record's defaults, which must count as not known for the last three
  // entries to appear.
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
  // Stops the test on a wrong count, so that the loop does not ask for entries that are not there.
  ASSERT_EQ(logger.ItemCount(), int32_t(contexts.size()));
  for (size_t i = 0; i < contexts.size(); ++i) {
    const TLogItem item = logger.GetItem(int32_t(i));
    EXPECT_EQ(item.Context, contexts[i]);
    EXPECT_EQ(item.Tag.TagText, missing_) << contexts[i];
    EXPECT_EQ(item.Text, "") << contexts[i];
  }
}

// A FIFO, a directory or a device never blocks a digest: the stream takes regular files only.
TEST_F(LineTextTest, DigestsOfSpecialFilesFail) {
  const std::string fifo = tree_ / "bin/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, so a digest that tried would hang
  // here. /dev/null reads as empty, so a digest that took it would show the CRC 00000000 instead
  // of dashes.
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
    // One entry for each of the four digests; the unknown size and times are not asked for and log
    // nothing.
    EXPECT_EQ(logger.ItemCount(), 4);
  }
}

// Checks the reference against fixed texts first, then the lines against the reference, so that an
// error in the reference is not taken for one in the columns.
TEST(LineTextBulkTest, DateColumnsReadAsTheTemplates) {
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
  // Adds days from -4000 to about 20679, on both sides of day 0, with a fraction that keeps
  // changing the time of day.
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
    // Leaves out the NaN, which has no moment. 3e6 and -700000 stay in, so days beyond both ends
    // of the calendar are tried too.
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6) continue;
    // Floor and not a cast: half a second before 1970 belongs to second -1, and a cast would give
    // 0.
    const auto write = int64_t(std::floor((dt - UNIX_EPOCH_DATE) * 86400.0));
    // Half a day apart, so that swapped columns would differ from the expected text.
    const int64_t access = write + 43200;
    // Filled by position: name, write time, access time, size, then the two known flags. The times
    // are neighbours of the same type, so the compiler would not notice them exchanged.
    TFileExtInfo info{"/f", write, access, 1, true, true};
    bool hasError = true;
    const std::string text =
        ReferenceDate(UnixTimeToLocalDateTime(write), params.DateTimeSeparator) + "|" +
        ReferenceDate(UnixTimeToLocalDateTime(access), params.DateTimeSeparator) + "|/f";
    EXPECT_EQ(GetFileInfoLine(info, 1, 1, params, hasError, nullptr), text) << dt;
    EXPECT_FALSE(hasError);
  }
}

// The text of a second is reused for the next line of the same second, but never across a change
// of zone: the same moment in another zone is another text.
TEST(LineTextBulkTest, AChangeOfZoneIsNeverServedFromTheLastText) {
  TDisplayParams params;
  params.ListSeparator = "|";
  params.DateTimeSeparator = " ";
  params.ShowWriteTime = true;
  const int64_t moment = 1521468309;  // 2018-03-19 14:05:09 UTC
  const TFileExtInfo info{"/f", moment, moment, 1, true, true};
  struct Case {
    const char* zone;
    const char* line;
  };
  // UTC comes back after Tokyo, so a text kept from the first row or from the row before must both
  // be handled rightly. The moment is 14:05 UTC: nine hours more in Tokyo, four less in New York,
  // which is on summer time by that date.
  const Case cases[] = {
      {"UTC", "2018-03-19 14:05:09|/f"},
      {"Asia/Tokyo", "2018-03-19 23:05:09|/f"},
      {"UTC", "2018-03-19 14:05:09|/f"},
      {"America/New_York", "2018-03-19 10:05:09|/f"},
  };
  for (const Case& c : cases) {
    // Lives for one round of the loop, so each zone is given up before the next is set.
    const korvtest::ZoneSetting zone(c.zone);
    bool hasError = true;
    EXPECT_EQ(GetFileInfoLine(info, 1, 1, params, hasError, nullptr), c.line) << c.zone;
    // The second call has the same second and zone as the first, which is the case where the text
    // may be reused.
    EXPECT_EQ(GetFileInfoLine(info, 1, 1, params, hasError, nullptr), c.line) << c.zone;
  }
}

TEST(LineTextBulkTest, AppendFileInfoLineAppends) {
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
  // 999 is the last number that fits the three places and 1000 the first that does not. At width 9
  // the size "1 234 567" fills its column exactly.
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
    // The access time is not known in either row but its column is off, so it adds no log entry
    // and sets no flag.
    const TFileExtInfo file{c.name, c.writeTime, 0, c.size, c.writeTimeKnown, false};
    TZKSimpleLogger log;
    bool hasError = !c.hasError;
    // Cuts the line back to the five characters of "kept:". The call must add behind them and
    // leave them as they are.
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

TEST(LineFileTypes, ScriptsAndSharedObjects) {
  struct Case {
    const char* name;
    bool shell;
    bool shared;
  };
  // The ending counts whatever its case, but only at the very end of the name: libc.so.6 and a.shx
  // do not match. A dot in a directory name does not count, nor does a name that is nothing but
  // the ending, such as .sh.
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

}  // namespace
