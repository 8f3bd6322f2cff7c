// TDateTime: days since 1899-12-30 00:00 as a double, the fraction being the time of day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

using TDateTime = double;

constexpr TDateTime UNIX_EPOCH_DATE = 25569.0;  // 1970-01-01 00:00

void SplitDateTime(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                   uint16_t& minute, uint16_t& second, uint16_t& millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
std::string FormatDateTimeTemplate(std::string_view tmpl, TDateTime dt);

// A template of FormatDateTimeTemplate parsed once into literal text and the parts of a date,
// then applied to many date-times; FormatDateTimeTemplate compiles one and applies it once.
class TDateTimeTemplate {
 public:
  TDateTimeTemplate() = default;
  explicit TDateTimeTemplate(std::string_view tmpl) { Append(tmpl); }
  // Appends the pieces of a template, placeholders replaced as FormatDateTimeTemplate does.
  TDateTimeTemplate& Append(std::string_view tmpl);
  // Appends text that is written as it is, "$" included.
  TDateTimeTemplate& AppendLiteral(std::string_view text);
  // Appends the text of dt to out.
  void Apply(std::string& out, TDateTime dt) const;

 private:
  struct TPiece {
    uint8_t Part;  // a TPart, or LITERAL for the literal text [Begin, Begin + Length)
    uint32_t Begin;
    uint32_t Length;
  };
  std::string literals_;
  std::vector<TPiece> pieces_;
  size_t partCount_ = 0;
};

bool DateTimeSame(TDateTime a, TDateTime b);
int32_t DateTimeCompare(TDateTime a, TDateTime b);
// Shifts by the zone offset read at the first use (one offset for every date).
TDateTime UtcToLocalTime(TDateTime ut);
// The offset UtcToLocalTime uses, in minutes east of UTC; read once, at its first use.
int32_t LocalUtcOffsetMinutes();
// Re-reads that offset from the current TZ (for tests that switch zones), and starts a new
// LocalZoneGeneration.
void ReloadLocalUtcOffset();
// Changes whenever ReloadLocalUtcOffset runs: a text cached from a moment's local time is valid
// while this stays the same.
uint64_t LocalZoneGeneration();
// Local time of a moment given as seconds since the epoch, with the zone's rules in force at
// that moment (daylight saving included), as ls and stat show it.
TDateTime UnixTimeToLocalDateTime(int64_t seconds);
TDateTime NowLocal();
