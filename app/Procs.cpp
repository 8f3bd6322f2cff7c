// Where this module departs from the obvious reading:
//  - a date column joins the formatted date, the date-time separator and the formatted time, so a
//    separator is always written verbatim, even when it holds "$" placeholders;
//  - a file that no longer exists when its data is read gets the size -1 (not available), not 0;
//  - an empty delimiter in SplitToList matches nowhere, so the whole text is one entry.
#include "Procs.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "hash/HashCommon.h"
#include "hash/Shared.h"
#include "search/Files.h"

namespace {

constexpr std::string_view COLOR_FAILED = "magenta";
constexpr std::string_view COLOR_FILE_NAME = "yellow";
// SplitLogTextName searches for exactly this text, which Fail puts together from the end of
// Middle, COLOR_FILE_NAME and the opening quote. A change of the name's colour or quoting must be
// made on both sides, or the entries no longer split.
constexpr std::string_view NAME_MARKER = "<color=yellow>\"";
constexpr std::string_view NAME_END = "\"</color>";
constexpr int32_t HUMAN_SIZE_WIDTH = 10;
constexpr std::string_view NOT_NEGATIVE_MSG = "The number of files must be non-negative integer.";
constexpr std::string_view BAD_NUMBER_MSG = "Invalid or too large number: ";

// The values index LOG_ITEMS in TLineLog::Fail, so both must keep the same order: liSize is 4 and
// picks the fifth row, "FileSize".
enum TLogItemKind { liCrc32, liMd5, liSha1, liSha256, liSize, liWriteTime, liAccessTime };

// Context is handed to the logger separately; First and Middle stand on either side of
// COLOR_FAILED. Middle must end in the 7 characters that open a colour tag: Fail appends the
// name's colour right after them, and SplitLogTextName cuts off exactly that many.
struct TLogItemText {
  std::string_view Context;
  std::string_view First;
  std::string_view Middle;
};

// "cheksum" is the established text of the report.
constexpr std::array<TLogItemText, 7> LOG_ITEMS{{
    {"CRC32", "Cannot calculate the <color=", ">CRC32</color> cheksum of the file: <color="},
    {"MD5", "Cannot calculate the <color=", ">MD5</color> hash of the file: <color="},
    {"SHA-1", "Cannot calculate the <color=", ">SHA-1</color> hash of the file: <color="},
    {"SHA-2", "Cannot calculate the <color=", ">SHA-2</color> hash of the file: <color="},
    {"FileSize", "Cannot read <color=", ">size</color> of the file: <color="},
    {"LW-Date", "Cannot read <color=", ">last write date</color> of the file: <color="},
    {"LA-Date", "Cannot read <color=", ">last access date</color> of the file: <color="},
}};

using TDigestFunc = bool (*)(const std::string&, THashResultRec&, THashProgressFunc);

// Asked points to the flag in TDisplayParams that switches the column on, so one loop serves every
// digest. HexLength is the number of dashes written when the digest fails, which keeps the
// following columns in place.
struct TDigestColumn {
  bool TDisplayParams::*Asked;
  TDigestFunc Compute;
  size_t HexLength;
  TLogItemKind Item;
};

// In the order the digests are computed and written.
constexpr std::array<TDigestColumn, 3> DIGEST_COLUMNS{{
    {&TDisplayParams::CalcMd5, &GetFileMd5, 32, liMd5},
    {&TDisplayParams::CalcSha1, &GetFileSha1, 40, liSha1},
    {&TDisplayParams::CalcSha2, &GetFileSha256, 64, liSha256},
}};

// An option value as the user may write it (after TrimUp), and what it stands for.
template <typename T>
struct TValueName {
  // Compared as a whole and exactly with the value after TrimUp, so it must be written in capitals
  // here.
  std::string_view Text;
  T Value;
};

constexpr std::array<TValueName<TSortBy>, 5> SORT_BY_NAMES{{
    {"NAME", sbName},
    {"SIZE", sbSize},
    {"DW", sbWriteDate},
    {"DA", sbAccessDate},
    {"NONE", sbNone},
}};

constexpr std::array<TValueName<TSortDirection>, 4> SORT_DIRECTION_NAMES{{
    {"A", sdAscending},
    {"ASCENDING", sdAscending},
    {"D", sdDescending},
    {"DESCENDING", sdDescending},
}};

// Initial picks the row; the text before the first digit must then equal Short or Long in full.
// "F10" and "FIRST 10" are accepted, "FI10" is not.
struct TLimitPrefix {
  char Initial;
  std::string_view Short;
  std::string_view Long;
  TLimitMode Mode;
};
constexpr std::array<TLimitPrefix, 2> LIMIT_PREFIXES{{
    {'F', "F", "FIRST", lmFirst},
    {'L', "L", "LAST", lmLast},
}};

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there, count as a
// blank and be cut from the end of a name.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The result points into the text of s and is valid only as long as that text is. A text of
// nothing but blanks gives an empty view.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// A leading "+" or "-" and decimal digits only; the value must fit 32 signed bits.
bool TryParseInt32(std::string_view s, int32_t& value) {
  // std::from_chars takes a "-" but no "+", so the plus is removed here. The digit check after it
  // refuses "+-5", which would otherwise be read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // Parsing in 64 bits leaves the 32-bit limit to the range check below: 3000000000 parses and is
  // then refused, while a number too large even for 64 bits is reported through ec. An empty text
  // also fails through ec, and "12x" because end stops before last.
  int64_t wide = 0;
  auto [end, ec] = std::from_chars(first, last, wide);
  if (ec != std::errc() || end != last) return false;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
    return false;
  value = int32_t(wide);
  return true;
}

// Only s is folded, so upper must already be in capitals. Bytes outside a to z are compared
// unchanged, whatever the locale.
bool EqualsUpperAscii(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool ExtensionIs(const std::string& fileName, std::string_view upperExt) {
  return EqualsUpperAscii(GetFileExt(fileName, true), upperExt);
}

// Right-aligns text: "7" in width 3 gets two blanks in front. A longer text is written whole and
// shifts the rest of the line. The signed comparison makes a zero or negative width add nothing.
void AppendPadded(std::string& line, std::string_view text, int32_t width) {
  if (int64_t(text.size()) < width) line.append(size_t(width) - text.size(), ' ');
  line.append(text);
}

// Collects the failures of one line. It keeps references to the file name and to the caller's
// flag, so it must not outlive either.
class TLineLog {
 public:
  TLineLog(const std::string& name, TZKSimpleLogger* logger, bool& hasError)
      : name_(name), logger_(logger), hasError_(hasError) {}

  // The flag is set before the logger is looked at, so a line without a logger still reports its
  // failure. The name goes into the text unescaped; SplitLogTextName takes the same text apart
  // again.
  void Fail(TLogItemKind kind) {
    hasError_ = true;
    if (logger_ == nullptr) return;
    const TLogItemText& item = LOG_ITEMS[kind];
    std::string text;
    // The 32 extra bytes cover the two colour names, the quotes and the closing tag, 24 characters
    // together.
    text.reserve(item.First.size() + item.Middle.size() + name_.size() + 32);
    text.append(item.First)
        .append(COLOR_FAILED)
        .append(item.Middle)
        .append(COLOR_FILE_NAME)
        .append(">\"")
        .append(name_)
        .append(NAME_END);
    logger_->AddError(text, std::string(item.Context), LOG_PRIORITY_NORMAL, true);
  }

 private:
  const std::string& name_;
  TZKSimpleLogger* logger_;
  bool& hasError_;
};

// As IntToDec for the unsigned 16-bit parts of a date.
void AppendDecimal(std::string& line, uint16_t value) {
  // Five digits hold the largest value, 65535. They are produced last digit first and then taken
  // off in reverse; the do loop makes 0 come out as "0".
  char digits[5];
  size_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value = uint16_t(value / 10);
  } while (value != 0);
  while (n > 0) line.push_back(digits[--n]);
}

// As PadLeft(IntToDec(value), 2, '0'): two digits at least.
void AppendTwoDigits(std::string& line, uint16_t value) {
  if (value < 10) line.push_back('0');
  AppendDecimal(line, value);
}

// The text of FormatDateTimeTemplate("$Y-$M-$D", dt) + separator +
// FormatDateTimeTemplate("$H:$MIN:$S", dt), from one split of the date.
void AppendFormattedDateTime(std::string& line, TDateTime dt, std::string_view separator) {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  SplitDateTime(dt, year, month, day, hour, minute, second, ms);
  AppendDecimal(line, year);
  line.push_back('-');
  AppendTwoDigits(line, month);
  line.push_back('-');
  AppendTwoDigits(line, day);
  line.append(separator);
  AppendTwoDigits(line, hour);
  line.push_back(':');
  AppendTwoDigits(line, minute);
  line.push_back(':');
  AppendTwoDigits(line, second);
}

void AppendDateTime(std::string& line, TDateTime dt, const TDisplayParams& params,
                    TLogItemKind item, TLineLog& log) {
  // A time of exactly 0 means not available. The placeholder is as long as a date with a
  // four-digit year and its time, so the columns stay aligned, and the failure is logged.
  if (dt != 0.0) {
    AppendFormattedDateTime(line, dt, params.DateTimeSeparator);
  } else {
    line.append("xxxx-xx-xx").append(params.DateTimeSeparator).append("xx:xx:xx");
    log.Fail(item);
  }
  line.append(params.ListSeparator);
}

std::string Crc32Piece(const TFileExtInfo& info, const TDisplayParams& params, TLineLog& log) {
  std::string piece;
  try {
    uint32_t crc = GetFileCrc32(info.FileName, nullptr, false);
    // Eight digits and the terminating zero; only the eight digits are copied into piece. Small
    // values are filled up with zeros: 0x1A2B becomes "00001A2B".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", crc);
    piece.assign(hex, 8);
  } catch (const std::exception&) {
    piece.assign(8, '-');
    log.Fail(liCrc32);
  }
  return piece.append(params.ListSeparator);
}

// A false result and a file that cannot be opened end alike, in dashes and one log entry. Any
// other exception passes through to the caller of AppendFileInfoLine, which has not yet added
// anything to its line at that point.
std::string DigestPiece(const TDigestColumn& column, const TFileExtInfo& info,
                        const TDisplayParams& params, TLineLog& log) {
  THashResultRec res;
  bool ok = false;
  try {
    ok = column.Compute(info.FileName, res, nullptr);
  } catch (const EFOpenError&) {
    ok = false;
  }
  std::string piece;
  if (ok) {
    piece = std::move(res.HexUpper);
  } else {
    piece.assign(column.HexLength, '-');
    log.Fail(column.Item);
  }
  return piece.append(params.ListSeparator);
}

// One status read serves nearly every file; only when it fails does the record path decide
// between a file that is gone (size -1) and one whose status cannot be read.
void ReadFileData(TFileStatusReader& reader, TFileExtInfo& info) {
  if (reader.Read(info.FileName, info.Size, info.WriteTime, info.AccessTime)) return;
  TFileInfoRec rec;
  const bool exists = GetFileInfoRec(info.FileName, rec, false);
  if (exists && rec.StatOK) {
    info.Size = rec.Size;
    info.WriteTime = rec.LastWriteTime;
    info.AccessTime = rec.LastAccessTime;
  } else if (exists) {
    // Only the size is filled in on this path. A time that is still 0 is later written as a
    // placeholder and logged by AppendDateTime.
    info.Size = GetFileSizeSafe(info.FileName);
  }
}

// value is written only on a match, so the caller's earlier setting survives a false result.
template <typename T, size_t N>
bool LookUpValue(const std::array<TValueName<T>, N>& names, const std::string& text, T& value) {
  const std::string s = TrimUp(text);
  for (const TValueName<T>& name : names) {
    if (s == name.Text) {
      value = name.Value;
      return true;
    }
  }
  return false;
}

}  // namespace

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy) {
  return LookUpValue(SORT_BY_NAMES, text, sortBy);
}

bool TryStrToSortDirection(const std::string& text, TSortDirection& direction) {
  return LookUpValue(SORT_DIRECTION_NAMES, text, direction);
}

// Takes a plain number, N or NONE, or a prefix with a number. mode and count change only on
// success. A false result with an empty errorMsg means that the text has no known form, or is a
// plain number beyond 32 bits.
bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg) {
  errorMsg.clear();
  const std::string s = TrimUp(text);
  int32_t number = 0;
  if (TryParseInt32(s, number)) {
    if (number < 0) {
      errorMsg = NOT_NEGATIVE_MSG;
      return false;
    }
    // A number without a prefix means the first files: "10" gives lmFirst with a count of 10.
    count = number;
    mode = lmFirst;
    return true;
  }
  if (s == "N" || s == "NONE") {
    count = 0;
    mode = lmNone;
    return true;
  }
  for (const TLimitPrefix& prefix : LIMIT_PREFIXES) {
    // The test for an empty text must come first, since front() needs at least one character.
    if (s.empty() || s.front() != prefix.Initial) continue;
    // The position counts from 1, and 0 means no digit. For "LAST 20" it is 6: head is the first
    // five characters, trimmed to "LAST", and tail is "20". A sign stays in head, so "F-5" is
    // refused without a message.
    const int32_t digitPos = FirstDigitPos(s);
    if (digitPos == 0) return false;
    const std::string_view all(s);
    const std::string_view head = TrimView(all.substr(0, size_t(digitPos) - 1));
    const std::string_view tail = TrimView(all.substr(size_t(digitPos) - 1));
    if (head != prefix.Short && head != prefix.Long) return false;
    // tail begins with a digit, so what fails here is a number that is too large or has other text
    // after it, as in "F10X"; the message quotes it.
    if (!TryParseInt32(tail, number)) {
      errorMsg.assign(BAD_NUMBER_MSG).append(tail);
      return false;
    }
    if (number <= 0) {
      errorMsg = NOT_NEGATIVE_MSG;
      return false;
    }
    count = number;
    mode = prefix.Mode;
    return true;
  }
  return false;
}

// With ";" the text " a ; ;b; " gives "a", an empty entry and "b". text is a copy of the caller's,
// and the views into it are used only until the return.
void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter) {
  std::string_view rest(text);
  // An empty delimiter would be found at position 0 every time without shortening rest, and the
  // loop would not end.
  if (!delimiter.empty()) {
    for (size_t pos = rest.find(delimiter); pos != std::string_view::npos;
         pos = rest.find(delimiter)) {
      list.Add(std::string(TrimView(rest.substr(0, pos))));
      // The rest is trimmed at both ends before the next search, so a delimiter that begins or
      // ends with blanks can be cut by that trim.
      rest = TrimView(rest.substr(pos + delimiter.size()));
    }
  }
  rest = TrimView(rest);
  // A text that is empty or only blanks adds no entry at all.
  if (!rest.empty()) list.Add(std::string(rest));
}

void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files) {
  FillFileInfoArray(list, files, true);
}

void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files, bool readFileData) {
  // Records already in files are kept and counted in.
  files.reserve(files.size() + size_t(list.Count()));
  TFileStatusReader reader;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) {
    TFileExtInfo& info = files.emplace_back();
    info.FileName = std::move(item->Str);
    if (readFileData) ReadFileData(reader, info);
  }
  // The names now live in files; the emptied items must not be mistaken for data.
  list.Clear();
}

// Returns the line without a line feed.
std::string GetFileInfoLine(const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                            const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger) {
  std::string line;
  AppendFileInfoLine(line, info, no, sizeWidth, params, hasError, logger);
  return line;
}

// Adds to what line already holds. Digest pieces are computed first but written after the number,
// size and date columns; the file name comes last, with no separator after it.
void AppendFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                        const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger) {
  // Cleared for each line; log refers to the same flag, so a Fail below sets it for the caller.
  hasError = false;
  TLineLog log(info.FileName, logger, hasError);

  // The digests come first: their log entries precede those of the size and the times.
  std::string crcPiece;
  if (params.CalcCrc32) crcPiece = Crc32Piece(info, params, log);
  std::array<std::string, DIGEST_COLUMNS.size()> digestPieces;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (params.*DIGEST_COLUMNS[i].Asked)
      digestPieces[i] = DigestPiece(DIGEST_COLUMNS[i], info, params, log);
  }

  // Only an estimate that saves reallocations. The pieces already contain their separators. The
  // loop below would write a further row of DIGEST_COLUMNS, but this sum would not count it.
  line.reserve(line.size() + info.FileName.size() + crcPiece.size() + digestPieces[0].size() +
               digestPieces[1].size() + digestPieces[2].size() + 96 +
               6 * params.ListSeparator.size());
  const std::string_view sep = params.ListSeparator;

  if (params.ShowNumbers) {
    AppendPadded(line, InsertNumSep(no, " "), 3);
    line.append(".").append(sep);
  }
  // A negative size means not available and is written as "-" in the same width; an empty file has
  // the known size 0.
  const bool sizeKnown = info.Size >= 0;
  if (params.ShowFileSizeBytes) {
    AppendPadded(line, sizeKnown ? InsertNumSep(info.Size, " ") : std::string("-"), sizeWidth);
    line.append(sep);
  }
  if (params.ShowFileSize) {
    AppendPadded(line, sizeKnown ? GetFileSizeString(info.Size, "  B") : std::string("-"),
                 HUMAN_SIZE_WIDTH);
    line.append(sep);
  }
  // Placed after both size columns, so that a missing size is logged once even when both are
  // shown.
  if (!sizeKnown && (params.ShowFileSizeBytes || params.ShowFileSize)) log.Fail(liSize);
  if (params.ShowWriteTime) AppendDateTime(line, info.WriteTime, params, liWriteTime, log);
  if (params.ShowAccessTime) AppendDateTime(line, info.AccessTime, params, liAccessTime, log);

  // A column that was not asked for left its piece empty and adds nothing here, not even a
  // separator.
  line.append(crcPiece);
  for (const std::string& piece : digestPieces) line.append(piece);
  line.append(info.FileName);
}

// Undoes what TLineLog::Fail put together: markupPart gets the wording with its colour tags, name
// the bare file name. Any other text gives false and leaves both unchanged.
bool SplitLogTextName(const std::string& text, std::string& markupPart, std::string& name) {
  const std::string_view all(text);
  // The first match is the right one, because the wording before the name is fixed; a later match
  // belongs to the file name. The closing part is likewise taken from the very end of the text.
  const size_t marker = all.find(NAME_MARKER);
  if (marker == std::string_view::npos) return false;
  const size_t nameStart = marker + NAME_MARKER.size();
  // The marker ends with a quote and NAME_END begins with one, so in a text without a name a
  // single quote could serve both. The length test rules that out; without it the name's length
  // below would wrap around.
  if (all.size() < nameStart + NAME_END.size() || !all.ends_with(NAME_END)) return false;
  const std::string_view head = all.substr(0, marker);
  // Only the fixed prefixes of the line log count; the name itself may hold any text.
  bool known = false;
  for (const TLogItemText& item : LOG_ITEMS) {
    const std::string_view middle = item.Middle.substr(0, item.Middle.size() - 7);  // "<color="
    // The exact length makes the three parts cover head with no gap and no overlap, so extra words
    // between them are not accepted.
    known = known || (head.size() == item.First.size() + COLOR_FAILED.size() + middle.size() &&
                      head.starts_with(item.First) &&
                      head.substr(item.First.size(), COLOR_FAILED.size()) == COLOR_FAILED &&
                      head.ends_with(middle));
  }
  if (!known) return false;
  markupPart.assign(head);
  name.assign(all.substr(nameStart, all.size() - nameStart - NAME_END.size()));
  return true;
}

bool IsShellScript(const std::string& fileName) {
  return ExtensionIs(fileName, "SH");
}

bool IsSharedObject(const std::string& fileName) {
  return ExtensionIs(fileName, "SO");
}

std::string TerminalSafe(std::string_view text) {
  return TerminalSafeText(text);
}
