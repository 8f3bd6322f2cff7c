#include "base/DateTime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/Strings.h"

namespace {

constexpr double MS = 1.0 / 86400000.0;

struct Parts {
  uint16_t year, month, day, hour, minute, second, ms;
  bool operator==(const Parts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
            << p.second << "." << p.ms;
}

Parts Split(TDateTime dt) {
  Parts p{};
  SplitDateTime(dt, p.year, p.month, p.day, p.hour, p.minute, p.second, p.ms);
  return p;
}

TEST(SplitDateTime, Cases) {
  struct Case {
    TDateTime dt;
    Parts expected;
  };
  const Case cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0, 0}},
      {UNIX_EPOCH_DATE, {1970, 1, 1, 0, 0, 0, 0}},
      {UNIX_EPOCH_DATE + 0.5, {1970, 1, 1, 12, 0, 0, 0}},
      {43178.0 + (14 * 3600000.0 + 5 * 60000.0 + 9007.0) * MS, {2018, 3, 19, 14, 5, 9, 7}},
      {43831.0 - 0.4 * MS, {2020, 1, 1, 0, 0, 0, 0}},  // rounds up to the next midnight
      {43831.0 - 0.6 * MS, {2019, 12, 31, 23, 59, 59, 999}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
      {-693593.0, {1, 1, 1, 0, 0, 0, 0}},
      {-693594.0, {0, 0, 0, 0, 0, 0, 0}},
      {-700000.5, {0, 0, 0, 12, 0, 0, 0}},
      {2958465.99999999, {9999, 12, 31, 23, 59, 59, 999}},
      {3000000.0, {9999, 12, 31, 0, 0, 0, 0}},  // the date is capped, the time is not
      {36585.0, {2000, 2, 29, 0, 0, 0, 0}},
      {61.0, {1900, 3, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.dt), c.expected) << c.dt;
}

// The time of day of any value, also far beyond the calendar and past 64-bit integers, is the
// remainder the floating-point modulo gives.
TEST(SplitDateTime, TimeOfDayOfAnyValueIsTheFloatingPointRemainder) {
  const double values[] = {0.0,     1e-9,    -0.75,    3000000.0, 1.0e8,  -1.0e8,
                           1.0e11,  1.06e14, -1.07e14, 1.2e14,    3.0e14, 1.0e20,
                           -1.0e20, 1.0e300, -1.0e300, 2.0e300};
  for (const double dt : values) {
    double p = dt * 86400000.0;
    p = std::trunc(p >= 0 ? p + 0.5 : p - 0.5);
    auto ms = static_cast<int64_t>(std::fabs(std::fmod(p, 86400000.0)));
    const Parts got = Split(dt);
    EXPECT_EQ(got.hour, ms / 3600000) << dt;
    ms %= 3600000;
    EXPECT_EQ(got.minute, ms / 60000) << dt;
    ms %= 60000;
    EXPECT_EQ(got.second, ms / 1000) << dt;
    EXPECT_EQ(got.ms, ms % 1000) << dt;
  }
  // Infinite, also where the milliseconds overflow: midnight.
  EXPECT_EQ(Split(std::numeric_limits<double>::infinity()).hour, 0);
  EXPECT_EQ(Split(-std::numeric_limits<double>::infinity()).ms, 0);
  EXPECT_EQ(Split(1.0e308).hour, 0);
}

TEST(EncodeDateTime, RoundTripsThroughSplit) {
  const Parts cases[] = {
      {2018, 3, 19, 14, 5, 9, 7}, {2000, 2, 29, 23, 59, 59, 999}, {1900, 2, 28, 0, 0, 0, 1},
      {1899, 12, 29, 6, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0},          {9999, 12, 31, 23, 59, 59, 999},
      {2038, 1, 19, 3, 14, 8, 0}, {1970, 1, 1, 0, 0, 0, 0},
  };
  for (const Parts& p : cases) {
    const TDateTime dt = EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.ms);
    EXPECT_EQ(Split(dt), p);
  }
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1), UNIX_EPOCH_DATE);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
}

TEST(FormatDateTimeTemplate, Cases) {
  const TDateTime dt = EncodeDateTime(2018, 3, 19, 14, 5, 9, 7);
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"$Y-$M-$D $H:$MIN:$S.$MS", "2018-03-19 14:05:09.007"},
      {"$y/$m/$d", "2018/03/19"},
      {"$Y-$M-$D - $H:$MIN:$S", "2018-03-19 - 14:05:09"},
      {"$Mon", "03on"},
      {"$MINutes", "05utes"},
      {"$mIn$Ms$sec",
       "05007"
       "09ec"},
      {"$MSEC", "007EC"},
      {"no placeholders", "no placeholders"},
      {"", ""},
      {"$", "$"},
      {"$$Y$", "$2018$"},
      {"$X $Z", "$X $Z"},
      {"100% $H", "100% 14"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimeTemplate(c.tmpl, dt), c.expected) << c.tmpl;
  EXPECT_EQ(FormatDateTimeTemplate("$Y-$M-$D $H:$MIN:$S.$MS", EncodeDateTime(7, 1, 2)),
            "7-01-02 00:00:00.000");
}

// FormatDateTimeTemplate as its rule reads: each placeholder in turn, in the order that lets the
// longer names win, replaced everywhere ignoring case. The reference for the compiled template.
std::string ReferenceFormat(std::string_view tmpl, TDateTime dt) {
  const Parts p = Split(dt);
  const std::pair<const char*, std::string> replacements[] = {
      {"$Y", IntToDec(p.year)},
      {"$MIN", PadLeft(IntToDec(p.minute), 2, '0')},
      {"$MS", PadLeft(IntToDec(p.ms), 3, '0')},
      {"$M", PadLeft(IntToDec(p.month), 2, '0')},
      {"$D", PadLeft(IntToDec(p.day), 2, '0')},
      {"$H", PadLeft(IntToDec(p.hour), 2, '0')},
      {"$S", PadLeft(IntToDec(p.second), 2, '0')},
  };
  std::string text(tmpl);
  for (const auto& [name, value] : replacements) text = ReplaceAllIgnoreCase(text, name, value);
  return text;
}

// Every template of up to five pieces drawn from placeholder letters, "$" and other text, on
// date-times across the calendar, its ends and beyond: the compiled template, applied again and
// again, writes what the rule writes.
TEST(FormatDateTimeTemplate, CompiledTemplateFollowsTheRule) {
  const char* const pieces[] = {"$", "Y", "m", "I", "n", "S", "d", "H", "s", "-", "$MIN", "x", ""};
  const TDateTime times[] = {
      EncodeDateTime(2018, 3, 19, 14, 5, 9, 7),
      EncodeDateTime(1, 1, 1),
      EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
      EncodeDateTime(1970, 1, 1, 0, 0, 1),
      -693594.5,
      3000000.25,
      43831.0 - 0.4 * MS,
      0.0,
  };
  std::vector<TDateTimeTemplate> compiled;
  std::vector<std::string> templates;
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::string tmpl;
    for (size_t n = random() % 6; n > 0; --n) tmpl += pieces[random() % std::size(pieces)];
    templates.push_back(tmpl);
    compiled.emplace_back(tmpl);
  }
  for (const TDateTime dt : times) {
    for (size_t i = 0; i < templates.size(); ++i) {
      const std::string expected = ReferenceFormat(templates[i], dt);
      ASSERT_EQ(FormatDateTimeTemplate(templates[i], dt), expected) << templates[i] << " " << dt;
      std::string out = "<";
      compiled[i].Apply(out, dt);
      ASSERT_EQ(out, "<" + expected) << templates[i] << " " << dt;
    }
  }
}

// Literal text is written as it is, also where it holds placeholders or completes one with the
// template text around it.
TEST(FormatDateTimeTemplate, LiteralTextStaysAsItIs) {
  const TDateTime dt = EncodeDateTime(2018, 3, 19, 14, 5, 9, 7);
  TDateTimeTemplate tmpl("$Y-$M-$D");
  tmpl.AppendLiteral(" $H $").AppendLiteral("").Append("MIN $H:$MIN:$S").AppendLiteral("$");
  std::string out;
  tmpl.Apply(out, dt);
  tmpl.Apply(out, dt + 1.0);
  EXPECT_EQ(out, "2018-03-19 $H $MIN 14:05:09$2018-03-20 $H $MIN 14:05:09$");
  std::string empty = "kept";
  TDateTimeTemplate().Apply(empty, dt);
  EXPECT_EQ(empty, "kept");
}

TEST(DateTimeCompare, Cases) {
  const TDateTime base = EncodeDateTime(2018, 3, 19, 14, 5, 9);
  struct Case {
    TDateTime a;
    TDateTime b;
    int32_t expected;
    bool same;
  };
  const Case cases[] = {
      {base, base, 0, true},
      {base, base + 0.5 * MS, 0, true},
      {base + 0.5 * MS, base, 0, true},
      {base, base + 2 * MS, -1, false},
      {base + 2 * MS, base, 1, false},
      {base, base + 1.0, -1, false},
      {base + 1.0, base, 1, false},
      {-1.25, -1.5, -1, false},  // same day before day 0: the time of day decides
      {-1.5, -1.25, 1, false},
      {-0.5, 0.25, 1, false},  // both on day 0: 12:00 is later than 06:00
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeCompare(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(DateTimeSame(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

// Sets TZ for one test and puts the old value back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    ReloadLocalUtcOffset();
  }
  // A named zone needs its file from the zone data (package tzdata); without it the C library
  // falls back to UTC silently, and every check after would fail for a reason it cannot name.
  [[nodiscard]] static bool UseZone(const char* tz) {
    const std::string name = tz;
    // "UTC" needs no file; other names without digits or with a "/" are zone files.
    const bool named =
        name.find_first_of("<>0123456789") == std::string::npos || name.find('/') != name.npos;
    if (named && name != "UTC") {
      const char* dir = std::getenv("TZDIR");
      const std::string file =
          std::string(dir != nullptr ? dir : "/usr/share/zoneinfo") + "/" + name;
      if (access(file.c_str(), R_OK) != 0) {
        ADD_FAILURE() << "time zone data missing: " << file
                      << " cannot be read; install the tzdata package (scripts/deps.sh does)";
        return false;
      }
    }
    setenv("TZ", tz, 1);
    tzset();
    ReloadLocalUtcOffset();
    return true;
  }
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, UtcToLocalTimeUsesTheFixedOffset) {
  struct Case {
    const char* tz;
    int32_t minutes;
  };
  const Case cases[] = {
      {"Etc/GMT-2", 120},
      {"<-0330>3:30", -210},
      {"UTC", 0},
  };
  const TDateTime ut = EncodeDateTime(2021, 1, 15, 12, 0, 0);
  for (const Case& c : cases) {
    ASSERT_TRUE(UseZone(c.tz));
    EXPECT_EQ(LocalUtcOffsetMinutes(), c.minutes) << c.tz;
    EXPECT_NEAR(UtcToLocalTime(ut) - ut, c.minutes / 1440.0, 1e-9) << c.tz;
    EXPECT_EQ(DateTimeCompare(UtcToLocalTime(ut), ut + c.minutes / 1440.0), 0) << c.tz;
  }
}

TEST_F(ZoneTest, UnixTimeToLocalDateTimeFollowsDaylightSaving) {
  struct Case {
    const char* tz;
    int64_t seconds;
    Parts expected;
  };
  const Case cases[] = {
      {"Europe/Berlin", 1625140800, {2021, 7, 1, 14, 0, 0, 0}},   // summer time
      {"Europe/Berlin", 1610712000, {2021, 1, 15, 13, 0, 0, 0}},  // winter time
      {"Europe/Berlin", 2222121600, {2040, 6, 1, 2, 0, 0, 0}},    // beyond 2038
      {"Europe/Berlin", 2209032000, {2040, 1, 1, 13, 0, 0, 0}},
      {"UTC", 1625140800, {2021, 7, 1, 12, 0, 0, 0}},
      {"UTC", 4102444800, {2100, 1, 1, 0, 0, 0, 0}},
      {"UTC", -86400, {1969, 12, 31, 0, 0, 0, 0}},
      {"Etc/GMT-2", 1625140800, {2021, 7, 1, 14, 0, 0, 0}},
      {"Etc/GMT-2", 1610712000, {2021, 1, 15, 14, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(UseZone(c.tz));
    EXPECT_EQ(Split(UnixTimeToLocalDateTime(c.seconds)), c.expected) << c.tz << " " << c.seconds;
  }
}

TEST_F(ZoneTest, NowLocalIsTodayInTheZone) {
  ASSERT_TRUE(UseZone("UTC"));
  const time_t now = time(nullptr);
  const TDateTime local = NowLocal();
  const TDateTime expected = UNIX_EPOCH_DATE + static_cast<double>(now) / 86400.0;
  EXPECT_LT(std::abs(local - expected), 1.0 / 24);  // generous: only the zone is checked
}

}  // namespace
