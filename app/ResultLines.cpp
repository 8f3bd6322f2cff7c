// Where result lines depart from the obvious reading:
//  - on a terminal, control bytes of PATH entries and file names are written as "?", so outside
//    text cannot send escape sequences; redirected output stays byte for byte;
//  - a date column joins the formatted date, the date-time separator and the formatted time, so a
//    separator is always written verbatim, even when it holds "$" placeholders.
#include "ResultLines.h"

#include <array>
#include <cstdio>
#include <utility>

#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "hash/HashCommon.h"
#include "hash/Shared.h"
#include "search/Files.h"

namespace {

constexpr std::string_view COLOR_FAILED = "magenta";
constexpr std::string_view COLOR_FILE_NAME = "yellow";
constexpr std::string_view NAME_MARKER = "<color=yellow>\"";
constexpr std::string_view NAME_END = "\"</color>";
constexpr int32_t HUMAN_SIZE_WIDTH = 10;
// The opening of a colour tag; every middle piece of a log text ends with it.
constexpr std::string_view COLOR_TAG_OPEN = "<color=";
constexpr int32_t NUMBER_WIDTH = 3;
constexpr size_t CRC32_HEX_LENGTH = 8;

enum TLogItemKind { liCrc32, liMd5, liSha1, liSha256, liSize, liWriteTime, liAccessTime };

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

bool ExtensionIs(const std::string& fileName, std::string_view upperExt) {
  return EqualsIgnoringAsciiCase(GetFileExt(fileName, /*noDot=*/true), upperExt);
}

void AppendPadded(std::string& line, std::string_view text, int32_t width) {
  if (int64_t(text.size()) < width) line.append(size_t(width) - text.size(), ' ');
  line.append(text);
}

class TLineLog {
 public:
  TLineLog(std::string_view name, TZKSimpleLogger* logger, bool& hasError)
      : name_(name), logger_(logger), hasError_(hasError) {}

  void Fail(TLogItemKind kind) {
    hasError_ = true;
    if (logger_ == nullptr) return;
    const TLogItemText& item = LOG_ITEMS[kind];
    std::string text;
    text.reserve(item.First.size() + item.Middle.size() + name_.size() + 32);
    text.append(item.First)
        .append(COLOR_FAILED)
        .append(item.Middle)
        .append(COLOR_FILE_NAME)
        .append(">\"")
        .append(name_)
        .append(NAME_END);
    logger_->AddError(text, std::string(item.Context), LOG_PRIORITY_NORMAL, /*flagged=*/true);
  }

 private:
  const std::string_view name_;
  TZKSimpleLogger* logger_;
  bool& hasError_;
};

// As IntToDec for the unsigned 16-bit parts of a date.
void AppendDecimal(std::string& line, uint16_t value) {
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
    uint32_t crc = GetFileCrc32(info.FileName, /*onProgress=*/nullptr, /*ignoreErrors=*/false);
    char hex[CRC32_HEX_LENGTH + 1];
    std::snprintf(hex, sizeof hex, "%08X", crc);
    piece.assign(hex, CRC32_HEX_LENGTH);
  } catch (const std::exception&) {
    piece.assign(CRC32_HEX_LENGTH, '-');
    log.Fail(liCrc32);
  }
  return piece.append(params.ListSeparator);
}

std::string DigestPiece(const TDigestColumn& column, const TFileExtInfo& info,
                        const TDisplayParams& params, TLineLog& log) {
  THashResultRec res;
  bool ok = false;
  try {
    ok = column.Compute(info.FileName, res, /*onProgress=*/nullptr);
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

TDisplayParams MakeDisplayParams(const TAppParams& p) {
  TDisplayParams d;
  d.ListSeparator = p.ListSeparator;
  d.DateTimeSeparator = p.DateTimeSeparator;
  d.ShowNumbers = p.ShowNumbers;
  d.ShowFileSizeBytes = p.ShowFileSizeBytes;
  d.ShowFileSize = p.ShowFileSize;
  d.ShowWriteTime = p.ShowWriteTime;
  d.ShowAccessTime = p.ShowAccessTime;
  d.CalcCrc32 = p.CalcCrc32;
  d.CalcMd5 = p.CalcMd5;
  d.CalcSha1 = p.CalcSha1;
  d.CalcSha2 = p.CalcSha2;
  return d;
}

// Without columns a line is the file name alone, and nothing can fail.
bool HasColumns(const TDisplayParams& d) {
  return d.ShowNumbers || d.ShowFileSizeBytes || d.ShowFileSize || d.ShowWriteTime ||
         d.ShowAccessTime || d.CalcCrc32 || d.CalcMd5 || d.CalcSha1 || d.CalcSha2;
}

// Error colouring wins over the file-type colours.
TConsoleColors FileLineColors(const TAppParams& p, const std::string& name, bool hasError,
                              TConsoleColors errorColors) {
  if (hasError) return errorColors;
  if (p.HighlightShellScripts && IsShellScript(name)) return p.ShellScriptColors;
  if (p.HighlightSoLibs && IsSharedObject(name)) return p.SoLibColors;
  return {};
}

// Only the size-in-bytes column uses the width.
int32_t SizeColumnWidth(const TAppParams& p, const TFileInfoArray& files) {
  if (!p.ShowFileSizeBytes) return 0;
  return static_cast<int32_t>(InsertNumSep(GetMaxFileSize(files), " ").size());
}

// Writes every line of one listing in the form chosen for it, and counts what it writes.
class TResultLineWriter {
 public:
  TResultLineWriter(const TAppParams& p, TLineForm form, int32_t sizeWidth,
                    TConsoleColors errorColors, TZKSimpleLogger* logger)
      : params_(p),
        display_(MakeDisplayParams(p)),
        form_(form),
        sizeWidth_(sizeWidth),
        errorColors_(errorColors),
        logger_(logger) {
    if (form_ == lfHighlighted) PrepareHighlighter(parser_, p);
  }

  // A name without its record: only bare-name listings are written from the names.
  void Write(std::string_view name) {
    ++totals_.FileCount;
    WriteBareName(name);
  }

  void Write(const TFileExtInfo& file) {
    ++totals_.FileCount;
    totals_.TotalSize += file.Size;
    if (form_ == lfBareName) {
      WriteBareName(file.FileName);
      return;
    }
    bool hasError = false;
    line_.clear();
    AppendFileInfoLine(line_, file, totals_.FileCount, sizeWidth_, display_, hasError, logger_);
    if (form_ == lfPlainColumns) {
      // Without escape codes the highlighter would write exactly the line's text.
      line_.push_back('\n');
      ConWrite(line_);
      return;
    }
    WriteHighlightedLine(parser_, ForOutput(line_, /*terminal=*/true),
                         FileLineColors(params_, file.FileName, hasError, errorColors_));
  }

  const TListTotals& Totals() const { return totals_; }

 private:
  static void WriteBareName(std::string_view name) {
    ConWrite(name);
    ConWrite("\n");
  }

  const TAppParams& params_;
  const TDisplayParams display_;
  const TLineForm form_;
  const int32_t sizeWidth_;
  const TConsoleColors errorColors_;
  TZKSimpleLogger* const logger_;
  TConColorParser parser_;
  std::string line_;  // one buffer for every line
  TListTotals totals_;
};

// The one loop over the lines of a listing, for the names or the records alike.
template <typename Results>
void WriteWindow(const Results& results, TListWindow window, TResultLineWriter& writer) {
  const int64_t end = window.First + window.Count;
  int64_t position = 0;
  for (const auto& result : results) {
    if (position >= end) break;
    if (position++ >= window.First) writer.Write(result);
  }
}

}  // namespace

TLineForm ChooseLineForm(const TAppParams& p) {
  if (ConUseEscapeCodes()) return lfHighlighted;
  return HasColumns(MakeDisplayParams(p)) ? lfPlainColumns : lfBareName;
}

TListTotals WriteResultLines(const TAppParams& p, TLineForm form, const TFoundFiles& found,
                             TListWindow window, TConsoleColors errorColors,
                             TZKSimpleLogger* logger) {
  if (window.Count <= 0) {
    ConWriteLn("No files found.");
    return {};
  }
  // Over every file found, before the cut, so the column keeps its width.
  TResultLineWriter writer(p, form, SizeColumnWidth(p, found.Files), errorColors, logger);
  if (found.HasRecords) {
    WriteWindow(found.Files, window, writer);
  } else {
    WriteWindow(found.Names, window, writer);
  }
  return writer.Totals();
}

void PrepareHighlighter(TConColorParser& parser, const TAppParams& p) {
  parser.Reset();
  parser.CaseSensitive = p.HighlightStrCaseSensitive;
  parser.AddHighlightedText(p.HighlightStr, p.HighlightStrColors.TextColor,
                            p.HighlightStrColors.BgColor);
  parser.AddHighlightedText(p.HighlightStr2, p.HighlightStr2Colors.TextColor,
                            p.HighlightStr2Colors.BgColor);
}

void WriteHighlightedLine(TConColorParser& parser, std::string text, TConsoleColors colors) {
  parser.ClearResults();
  parser.SetText(std::move(text));
  parser.SetDefaultColors(colors.TextColor, colors.BgColor);
  parser.Parse();
  parser.WriteResults();
  ConWrite("\n");
}

std::string ForOutput(std::string text, bool terminal) {
  if (terminal && HasTerminalControls(text)) return TerminalSafe(text);
  return text;
}

std::string GetFileInfoLine(const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                            const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger) {
  std::string line;
  AppendFileInfoLine(line, info, no, sizeWidth, params, hasError, logger);
  return line;
}

void AppendFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                        const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger) {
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

  const std::string_view name = info.FileName;
  line.reserve(line.size() + name.size() + crcPiece.size() + digestPieces[0].size() +
               digestPieces[1].size() + digestPieces[2].size() + 96 +
               6 * params.ListSeparator.size());
  const std::string_view sep = params.ListSeparator;

  if (params.ShowNumbers) {
    AppendPadded(line, InsertNumSep(no, " "), NUMBER_WIDTH);
    line.append(".").append(sep);
  }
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
  if (!sizeKnown && (params.ShowFileSizeBytes || params.ShowFileSize)) log.Fail(liSize);
  if (params.ShowWriteTime) AppendDateTime(line, info.WriteTime, params, liWriteTime, log);
  if (params.ShowAccessTime) AppendDateTime(line, info.AccessTime, params, liAccessTime, log);

  line.append(crcPiece);
  for (const std::string& piece : digestPieces) line.append(piece);
  line.append(name);
}

bool SplitLogTextName(const std::string& text, std::string& markupPart, std::string& name) {
  const std::string_view all(text);
  const size_t marker = all.find(NAME_MARKER);
  if (marker == std::string_view::npos) return false;
  const size_t nameStart = marker + NAME_MARKER.size();
  if (all.size() < nameStart + NAME_END.size() || !all.ends_with(NAME_END)) return false;
  const std::string_view head = all.substr(0, marker);
  // Only the fixed prefixes of the line log count; the name itself may hold any text.
  bool known = false;
  for (const TLogItemText& item : LOG_ITEMS) {
    const std::string_view middle =
        item.Middle.substr(0, item.Middle.size() - COLOR_TAG_OPEN.size());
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
