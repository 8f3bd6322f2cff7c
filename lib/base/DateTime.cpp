#include "base/DateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <ctime>

#include "base/Ascii.h"
#include "base/Numbers.h"

namespace {

constexpr double MS_PER_DAY = 86400000.0;
constexpr double HALF_MS = 1.0 / 172800000.0;
constexpr double MIN_DATE = -693594.0;         // the day before 0001-01-01
constexpr double MAX_DATE = 2958465.99999999;  // 9999-12-31 23:59:59.999
constexpr int64_t UNIX_EPOCH_DAY = 25569;

// Proleptic Gregorian calendar, days counted from 1970-01-01.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int64_t month;
  int64_t day;
};

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int32_t ReadUtcOffsetMinutes() {
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

// Read where a time is first converted, not at start-up: a run that shows no time never reads
// the zone's file. The offset is the one in force then, for the rest of the run.
int32_t& UtcOffsetMinutes() {
  static int32_t offset = ReadUtcOffsetMinutes();
  return offset;
}

// |p| mod MS_PER_DAY for a whole number p, exactly what fmod gives, without the math library
// (which a run need not load for this alone). Beyond 64 bits p is a whole mantissa times a power
// of two, taken modulo the day factor by factor; a value that is not finite gives 0.
int64_t MillisecondOfDay(double p) {
  constexpr auto DAY = static_cast<uint64_t>(MS_PER_DAY);
  constexpr int MANTISSA_BITS = 52;
  constexpr int EXPONENT_BIAS = 1023;
  const double a = std::fabs(p);
  if (a < 9.2e18) return static_cast<int64_t>(static_cast<uint64_t>(a) % DAY);
  if (!std::isfinite(a)) return 0;
  const auto bits = std::bit_cast<uint64_t>(a);
  uint64_t rest =
      ((bits & ((uint64_t(1) << MANTISSA_BITS) - 1)) | (uint64_t(1) << MANTISSA_BITS)) % DAY;
  for (int shift = int(bits >> MANTISSA_BITS) - EXPONENT_BIAS - MANTISSA_BITS; shift > 0; --shift)
    rest = rest * 2 % DAY;
  return static_cast<int64_t>(rest);
}

enum TPart : uint8_t { Year, Month, Day, Hour, Minute, Second, Millisecond, PART_COUNT };
constexpr uint8_t LITERAL = PART_COUNT;

// The fewest digits of each part, zeros in front: the year has no padding.
constexpr std::array<int32_t, PART_COUNT> PART_DIGITS{1, 2, 2, 2, 2, 2, 3};
// The longest text of a part: the digits of a 16-bit value.
constexpr size_t PART_TEXT_MAX = 5;
static_assert(size_t(*std::max_element(PART_DIGITS.begin(), PART_DIGITS.end())) <= PART_TEXT_MAX);

struct TPlaceholder {
  std::string_view name;  // upper case; matched ignoring case
  TPart part;
};

// Tried in this order at every "$": the longer names win over their prefixes.
constexpr std::array<TPlaceholder, 7> PLACEHOLDERS{{
    {"$Y", Year},
    {"$MIN", Minute},
    {"$MS", Millisecond},
    {"$M", Month},
    {"$D", Day},
    {"$H", Hour},
    {"$S", Second},
}};

bool MatchesAt(std::string_view text, size_t pos, std::string_view name) {
  if (text.size() - pos < name.size()) return false;
  return EqualsIgnoringAsciiCase(text.substr(pos, name.size()), name);
}

}  // namespace

void SplitDateTime(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                   uint16_t& minute, uint16_t& second, uint16_t& millisecond) {
  if (std::isnan(dt)) dt = 0.0;
  double p = dt * MS_PER_DAY;
  p = std::trunc(p >= 0 ? p + 0.5 : p - 0.5);
  int64_t msOfDay = MillisecondOfDay(p);
  hour = static_cast<uint16_t>(msOfDay / 3600000);
  msOfDay %= 3600000;
  minute = static_cast<uint16_t>(msOfDay / 60000);
  msOfDay %= 60000;
  second = static_cast<uint16_t>(msOfDay / 1000);
  millisecond = static_cast<uint16_t>(msOfDay % 1000);

  if (dt <= MIN_DATE) {
    year = month = day = 0;
    return;
  }
  double d = dt > 0 ? dt + HALF_MS : dt - HALF_MS;
  d = std::min(d, MAX_DATE);
  const Civil c = CivilFromDays(static_cast<int64_t>(std::trunc(d)) - UNIX_EPOCH_DAY);
  year = static_cast<uint16_t>(c.year);
  month = static_cast<uint16_t>(c.month);
  day = static_cast<uint16_t>(c.day);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  const auto days = static_cast<double>(DaysFromCivil(year, month, day) + UNIX_EPOCH_DAY);
  const double time =
      (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / MS_PER_DAY;
  // Before day 0 the time of day is counted away from zero, as SplitDateTime reads it.
  return days >= 0 ? days + time : days - time;
}

std::string FormatDateTimeTemplate(std::string_view tmpl, TDateTime dt) {
  std::string out;
  TDateTimeTemplate(tmpl).Apply(out, dt);
  return out;
}

// One pass gives the same result as replacing each placeholder in turn: a placeholder never
// contains a second "$" and the replacements are digits, so every "$" is decided on its own by
// the first name in the list that matches there.
TDateTimeTemplate& TDateTimeTemplate::Append(std::string_view tmpl) {
  size_t literalStart = 0;
  size_t i = 0;
  while (i < tmpl.size()) {
    const TPlaceholder* hit = nullptr;
    if (tmpl[i] == '$') {
      for (const TPlaceholder& ph : PLACEHOLDERS) {
        if (MatchesAt(tmpl, i, ph.name)) {
          hit = &ph;
          break;
        }
      }
    }
    if (hit == nullptr) {
      ++i;
      continue;
    }
    AppendLiteral(tmpl.substr(literalStart, i - literalStart));
    pieces_.push_back({hit->part, 0, 0});
    ++partCount_;
    i += hit->name.size();
    literalStart = i;
  }
  return AppendLiteral(tmpl.substr(literalStart));
}

TDateTimeTemplate& TDateTimeTemplate::AppendLiteral(std::string_view text) {
  if (text.empty()) return *this;
  // Text next to text is one piece.
  if (!pieces_.empty() && pieces_.back().Part == LITERAL) {
    pieces_.back().Length += uint32_t(text.size());
  } else {
    pieces_.push_back({LITERAL, uint32_t(literals_.size()), uint32_t(text.size())});
  }
  literals_.append(text);
  return *this;
}

void TDateTimeTemplate::Apply(std::string& out, TDateTime dt) const {
  std::array<uint16_t, PART_COUNT> parts{};
  if (partCount_ != 0) {
    SplitDateTime(dt, parts[Year], parts[Month], parts[Day], parts[Hour], parts[Minute],
                  parts[Second], parts[Millisecond]);
  }
  // Written in place, in room for the longest text, which is cut to what was written.
  const size_t start = out.size();
  out.resize(start + literals_.size() + partCount_ * PART_TEXT_MAX);
  char* const begin = out.data() + start;
  char* p = begin;
  for (const TPiece& piece : pieces_) {
    if (piece.Part == LITERAL) {
      p = std::copy_n(literals_.data() + piece.Begin, piece.Length, p);
    } else {
      p = WriteDecimal(p, parts[piece.Part], PART_DIGITS[piece.Part]);
    }
  }
  out.resize(start + size_t(p - begin));
}

bool DateTimeSame(TDateTime a, TDateTime b) {
  return std::fabs(a - b) < 1.0 / MS_PER_DAY;
}

int32_t DateTimeCompare(TDateTime a, TDateTime b) {
  if (DateTimeSame(a, b)) return 0;
  const double ia = std::trunc(a);
  const double ib = std::trunc(b);
  if (ia == ib) return std::fabs(a - ia) > std::fabs(b - ib) ? 1 : -1;
  return a > b ? 1 : -1;
}

TDateTime UtcToLocalTime(TDateTime ut) {
  const int32_t offset = UtcOffsetMinutes();
  if (offset == 0) return ut;
  return ut + offset / 1440.0;
}

int32_t LocalUtcOffsetMinutes() {
  return UtcOffsetMinutes();
}

namespace {
std::atomic<uint64_t> zoneGeneration{0};
}  // namespace

void ReloadLocalUtcOffset() {
  UtcOffsetMinutes() = ReadUtcOffsetMinutes();
  zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint64_t LocalZoneGeneration() {
  return zoneGeneration.load(std::memory_order_relaxed);
}

TDateTime UnixTimeToLocalDateTime(int64_t seconds) {
  static_assert(sizeof(time_t) >= 8, "a 64-bit time_t keeps dates after 2038");
  const auto t = static_cast<time_t>(seconds);
  tm local{};
  // A year past what an int holds (64-bit times reach it) is far outside the calendar shown:
  // the plain day count stands for it, as for a time the C library cannot convert.
  if (localtime_r(&t, &local) == nullptr || local.tm_year > INT_MAX - 1900) {
    return UtcToLocalTime(static_cast<double>(UNIX_EPOCH_DAY) + double(seconds) / 86400.0);
  }
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

TDateTime NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  if (localtime_r(&ts.tv_sec, &local) == nullptr) {
    return UtcToLocalTime(static_cast<double>(UNIX_EPOCH_DAY) + ts.tv_sec / 86400.0);
  }
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}
