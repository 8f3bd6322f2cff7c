// Where result lines depart from the obvious reading:
//  - on a terminal, control bytes of PATH entries and file names are written as "?", so outside
//    text cannot send escape sequences; redirected output stays byte for byte;
//  - a date column joins the formatted date, the date-time separator and the formatted time, so a
//    separator is always written verbatim, even when it holds "$" placeholders.
#include "ResultLines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "base/WorkerPool.h"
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

// The CRC32 in the form of the digest functions. Every failure of the checksum shows as
// hyphens, not only the open failure that the digests leave to the caller.
bool GetFileCrc32Digest(const std::string& fileName, THashResultRec& res,
                        THashProgressFunc onProgress) {
  uint32_t crc = 0;
  try {
    crc = GetFileCrc32(fileName, onProgress, /*ignoreErrors=*/false);
  } catch (const std::exception&) {
    return false;
  }
  char hex[CRC32_HEX_LENGTH + 1];
  std::snprintf(hex, sizeof hex, "%08X", crc);
  res.HexUpper.assign(hex, CRC32_HEX_LENGTH);
  return true;
}

struct TDigestColumn {
  bool TDisplayParams::*Asked;
  TDigestFunc Compute;
  size_t HexLength;
  TLogItemKind Item;
};

// In the order the digests are computed, logged and written.
constexpr std::array<TDigestColumn, 4> DIGEST_COLUMNS{{
    {&TDisplayParams::CalcCrc32, &GetFileCrc32Digest, CRC32_HEX_LENGTH, liCrc32},
    {&TDisplayParams::CalcMd5, &GetFileMd5, 32, liMd5},
    {&TDisplayParams::CalcSha1, &GetFileSha1, 40, liSha1},
    {&TDisplayParams::CalcSha2, &GetFileSha256, 64, liSha256},
}};

// One digest of one file as its column shows it: the upper-case hex text, or a failure that
// the column shows as hyphens.
struct TDigestValue {
  std::string Hex;
  bool Ok = false;
};
using TDigestValues = std::array<TDigestValue, DIGEST_COLUMNS.size()>;

// An error other than the open failure passes to the caller.
TDigestValue ComputeDigest(const TDigestColumn& column, const std::string& fileName) {
  THashResultRec res;
  TDigestValue value;
  try {
    value.Ok = column.Compute(fileName, res, /*onProgress=*/nullptr);
  } catch (const EFOpenError&) {
    value.Ok = false;
  }
  if (value.Ok) value.Hex = std::move(res.HexUpper);
  return value;
}

bool ExtensionIs(const std::string& fileName, std::string_view upperExt) {
  return EqualsIgnoringAsciiCase(GetFileExt(fileName, /*noDot=*/true), upperExt);
}

void AppendPadded(std::string& line, std::string_view text, int32_t width) {
  if (int64_t(text.size()) < width) line.append(size_t(width) - text.size(), ' ');
  line.append(text);
}

// The items of one line that failed, one bit per TLogItemKind. The log takes them in kind order,
// which is the order a line computes its pieces in.
using TFailedItems = uint8_t;
static_assert(LOG_ITEMS.size() <= 8 * sizeof(TFailedItems), "one bit per log item");

void LogFailedItem(TZKSimpleLogger& logger, TLogItemKind kind, std::string_view name) {
  const TLogItemText& item = LOG_ITEMS[kind];
  std::string text;
  text.reserve(item.First.size() + item.Middle.size() + name.size() + 32);
  text.append(item.First)
      .append(COLOR_FAILED)
      .append(item.Middle)
      .append(COLOR_FILE_NAME)
      .append(">\"")
      .append(name)
      .append(NAME_END);
  logger.AddError(text, std::string(item.Context), LOG_PRIORITY_NORMAL, /*flagged=*/true);
}

void LogFailedItems(TZKSimpleLogger* logger, TFailedItems failed, std::string_view name) {
  if (logger == nullptr) return;
  for (size_t kind = 0; kind < LOG_ITEMS.size(); ++kind) {
    if ((failed >> kind) & 1U) LogFailedItem(*logger, TLogItemKind(kind), name);
  }
}

// Collects a line's failures as data, so that a line built on a worker is logged by the thread
// that writes it.
class TLineLog {
 public:
  void Fail(TLogItemKind kind) { failed_ = TFailedItems(failed_ | (1U << kind)); }
  TFailedItems Failed() const { return failed_; }

 private:
  TFailedItems failed_ = 0;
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

void AppendDigestPiece(std::string& line, const TDigestColumn& column, const TDigestValue& value,
                       std::string_view sep) {
  if (value.Ok) {
    line.append(value.Hex);
  } else {
    line.append(column.HexLength, '-');
  }
  line.append(sep);
}

// The line of one file from its record and its digests (those asked, at their columns), with
// its failures in log.
void BuildFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                       const TDisplayParams& params, const TDigestValues& digests, TLineLog& log) {
  // The digests come first: their log entries precede those of the size and the times.
  size_t digestLength = 0;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (!(params.*DIGEST_COLUMNS[i].Asked)) continue;
    if (!digests[i].Ok) log.Fail(DIGEST_COLUMNS[i].Item);
    digestLength += DIGEST_COLUMNS[i].HexLength;
  }

  const std::string_view name = info.FileName;
  line.reserve(line.size() + name.size() + digestLength + 96 + 10 * params.ListSeparator.size());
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

  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (params.*DIGEST_COLUMNS[i].Asked)
      AppendDigestPiece(line, DIGEST_COLUMNS[i], digests[i], sep);
  }
  line.append(name);
}

// The digests of one file that params asks for, computed here in column order.
TDigestValues ComputeDigests(const TFileExtInfo& info, const TDisplayParams& params) {
  TDigestValues digests;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (params.*DIGEST_COLUMNS[i].Asked)
      digests[i] = ComputeDigest(DIGEST_COLUMNS[i], info.FileName);
  }
  return digests;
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

// The lines of up to LINES_PER_CHUNK consecutive files of a listing, built ahead of their
// writing: their text, each line ending in a line feed, and what failed on each.
struct TLineChunk {
  std::string Text;
  std::vector<size_t> Ends;  // where each line ends in Text, after its line feed
  std::vector<TFailedItems> Failed;
};

// Writes every line of one listing in the form chosen for it, and counts what it writes. The
// building of lines (BuildChunk) may run on workers; everything else runs on the writing thread.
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

  const TDisplayParams& Display() const { return display_; }

  // A name without its record: only bare-name listings are written from the names.
  void Write(std::string_view name) {
    ++totals_.FileCount;
    WriteBareName(name);
  }

  void Write(const TFileExtInfo& file) {
    if (form_ == lfBareName) {
      Count(file);
      WriteBareName(file.FileName);
      return;
    }
    WriteWithDigests(file, ComputeDigests(file, display_));
  }

  // A line whose digests were computed ahead.
  void WriteWithDigests(const TFileExtInfo& file, const TDigestValues& digests) {
    Count(file);
    TLineLog log;
    line_.clear();
    BuildFileInfoLine(line_, file, totals_.FileCount, sizeWidth_, display_, digests, log);
    LogFailedItems(logger_, log.Failed(), file.FileName);
    if (form_ == lfPlainColumns) {
      // Without escape codes the highlighter would write exactly the line's text.
      line_.push_back('\n');
      ConWrite(line_);
      return;
    }
    WriteColoured(file, line_, log.Failed() != 0);
  }

  // The lines of files[first + i] for the listing's positions from firstNo on (numbered from
  // 1), for a listing without digests. Reads only what no other call changes.
  TLineChunk BuildChunk(const TFileInfoArray& files, size_t first, size_t count,
                        int32_t firstNo) const {
    TLineChunk chunk;
    chunk.Ends.reserve(count);
    chunk.Failed.reserve(count);
    const TDigestValues noDigests;
    for (size_t i = 0; i < count; ++i) {
      TLineLog log;
      BuildFileInfoLine(chunk.Text, files[first + i], firstNo + int32_t(i), sizeWidth_, display_,
                        noDigests, log);
      chunk.Text.push_back('\n');
      chunk.Ends.push_back(chunk.Text.size());
      chunk.Failed.push_back(log.Failed());
    }
    return chunk;
  }

  // The chunk built for files[first...], in order.
  void WriteChunk(const TFileInfoArray& files, size_t first, TLineChunk& chunk) {
    size_t start = 0;
    for (size_t i = 0; i < chunk.Ends.size(); ++i) {
      const TFileExtInfo& file = files[first + i];
      Count(file);
      LogFailedItems(logger_, chunk.Failed[i], file.FileName);
      if (form_ == lfHighlighted) {
        line_.assign(chunk.Text, start, chunk.Ends[i] - 1 - start);
        WriteColoured(file, line_, chunk.Failed[i] != 0);
      }
      start = chunk.Ends[i];
    }
    if (form_ == lfPlainColumns) ConWrite(chunk.Text);
  }

  const TListTotals& Totals() const { return totals_; }

 private:
  void Count(const TFileExtInfo& file) {
    ++totals_.FileCount;
    totals_.TotalSize += file.Size;
  }

  void WriteColoured(const TFileExtInfo& file, const std::string& text, bool hasError) {
    WriteHighlightedLine(parser_, ForOutput(text, /*terminal=*/true),
                         FileLineColors(params_, file.FileName, hasError, errorColors_));
  }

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

// Opening a file and reading it costs about this much besides its bytes; MD5, the slowest
// digest, covers about 600 bytes a microsecond.
constexpr double MS_PER_DIGESTED_FILE = 0.03;
constexpr double MS_PER_DIGESTED_BYTE = 1.0 / 600000.0;
// Past this estimate more workers would not start anyway, so the sizes need not be read on.
constexpr double ENOUGH_DIGEST_MS = 2000.0;
// Units handed to the workers ahead of the writing thread, per worker, so that one large file
// does not leave the other workers idle.
constexpr size_t DIGEST_UNITS_PER_WORKER = 4;
constexpr size_t DIGEST_PAIRS_PER_UNIT = 16;
// Building one line with its columns, without digests.
constexpr double MS_PER_LINE = 0.0001;
constexpr size_t LINES_PER_CHUNK = 2048;
constexpr size_t LINE_CHUNKS_PER_WORKER = 2;

std::vector<size_t> AskedDigestColumns(const TDisplayParams& d) {
  std::vector<size_t> asked;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (d.*DIGEST_COLUMNS[i].Asked) asked.push_back(i);
  }
  return asked;
}

// A size not at hand (no column and no order needed it) is read here: one status call is a
// small part of a digest's open and read.
double DigestWorkMs(const TFileInfoArray& files, TListWindow window, size_t digestsPerFile) {
  double ms = 0.0;
  for (int64_t i = window.First; i < window.First + window.Count && ms < ENOUGH_DIGEST_MS; ++i) {
    const TFileExtInfo& file = files[size_t(i)];
    int64_t size = file.Size;
    TDateTime writeTime = 0.0;
    TDateTime accessTime = 0.0;
    if (size < 0 && !GetFileSizeAndTimes(file.FileName, size, writeTime, accessTime)) size = 0;
    ms += (MS_PER_DIGESTED_FILE + double(size) * MS_PER_DIGESTED_BYTE) * double(digestsPerFile);
  }
  return ms;
}

// Digest pairs, one (file, digest) each, run on workers in line order ahead of the lines; each
// line is built, logged and written here once its digests are in. Pairs go to the workers in
// units of a few consecutive ones: a pair of a small file is over in microseconds, and handing
// each alone to a worker cost more in waking threads than the digest itself. A pair's escaping
// error ends its unit and is raised here at that pair's place, after exactly the lines before.
struct TDigestPair {
  TDigestValue Value;
  std::exception_ptr Error;
};

void WriteWithDigestsAhead(const TFileInfoArray& files, TListWindow window,
                           const std::vector<size_t>& asked, int32_t workerCount,
                           TResultLineWriter& writer) {
  const size_t perFile = asked.size();
  const size_t pairs = size_t(window.Count) * perFile;
  const size_t units = (pairs + DIGEST_PAIRS_PER_UNIT - 1) / DIGEST_PAIRS_PER_UNIT;
  TWorkerPool pool(workerCount);
  TOrderedRun<std::vector<TDigestPair>> run(
      pool, units,
      [&](size_t unit) {
        std::vector<TDigestPair> done;
        const size_t first = unit * DIGEST_PAIRS_PER_UNIT;
        const size_t end = std::min(pairs, first + DIGEST_PAIRS_PER_UNIT);
        done.reserve(end - first);
        for (size_t pair = first; pair < end; ++pair) {
          const TFileExtInfo& file = files[size_t(window.First) + pair / perFile];
          TDigestPair& result = done.emplace_back();
          try {
            result.Value = ComputeDigest(DIGEST_COLUMNS[asked[pair % perFile]], file.FileName);
          } catch (...) {
            result.Error = std::current_exception();
            break;
          }
        }
        return done;
      },
      DIGEST_UNITS_PER_WORKER * size_t(workerCount));
  std::vector<TDigestPair> unit;
  size_t next = 0;  // in unit
  TDigestValues digests;
  for (int64_t i = 0; i < window.Count; ++i) {
    for (const size_t column : asked) {
      if (next == unit.size()) {
        run.Next(unit);
        next = 0;
      }
      TDigestPair& pair = unit[next++];
      if (pair.Error) std::rethrow_exception(std::exchange(pair.Error, nullptr));
      digests[column] = std::move(pair.Value);
    }
    writer.WriteWithDigests(files[size_t(window.First + i)], digests);
  }
}

// Chunks of lines built on workers, written and logged here in order.
void WriteWithLinesAhead(const TFileInfoArray& files, TListWindow window, int32_t workerCount,
                         TResultLineWriter& writer) {
  const size_t count = size_t(window.Count);
  const size_t chunks = (count + LINES_PER_CHUNK - 1) / LINES_PER_CHUNK;
  TWorkerPool pool(workerCount);
  TOrderedRun<TLineChunk> run(
      pool, chunks,
      [&](size_t chunk) {
        const size_t offset = chunk * LINES_PER_CHUNK;
        return writer.BuildChunk(files, size_t(window.First) + offset,
                                 std::min(LINES_PER_CHUNK, count - offset), int32_t(offset) + 1);
      },
      LINE_CHUNKS_PER_WORKER * size_t(workerCount));
  TLineChunk chunk;
  for (size_t index = 0; run.Next(chunk); ++index)
    writer.WriteChunk(files, size_t(window.First) + index * LINES_PER_CHUNK, chunk);
}

// Records with columns go to workers when the estimate says the work is worth their start;
// the rest is written in the one loop.
void WriteRecords(const TFileInfoArray& files, TListWindow window, TLineForm form,
                  TResultLineWriter& writer) {
  if (form != lfBareName) {
    const std::vector<size_t> asked = AskedDigestColumns(writer.Display());
    if (!asked.empty()) {
      // Without workers even for unbounded work (one thread asked for, or one processor), the
      // estimate is not made at all.
      const int32_t workerCount = WorkerCountFor(ENOUGH_DIGEST_MS) > 0
                                      ? WorkerCountFor(DigestWorkMs(files, window, asked.size()))
                                      : 0;
      if (workerCount > 0) {
        WriteWithDigestsAhead(files, window, asked, workerCount, writer);
        return;
      }
    } else {
      const int32_t workerCount = WorkerCountFor(double(window.Count) * MS_PER_LINE);
      if (workerCount > 0) {
        WriteWithLinesAhead(files, window, workerCount, writer);
        return;
      }
    }
  }
  WriteWindow(files, window, writer);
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
    WriteRecords(found.Files, window, form, writer);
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
  TLineLog log;
  BuildFileInfoLine(line, info, no, sizeWidth, params, ComputeDigests(info, params), log);
  hasError = log.Failed() != 0;
  LogFailedItems(logger, log.Failed(), info.FileName);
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
