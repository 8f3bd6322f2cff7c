// Where a result line departs from the obvious reading: a date column joins the formatted date,
// the date-time separator and the formatted time, so a separator is always written verbatim,
// even when it holds "$" placeholders.
#include "LineText.h"

#include <array>
#include <utility>

#include "Columns.h"
#include "LineColors.h"
#include "LogItems.h"
#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "files/StreamErrors.h"
#include "hash/HashCommon.h"
#include "search/Files.h"

namespace {

constexpr int32_t HUMAN_SIZE_WIDTH = 10;
constexpr int32_t NUMBER_WIDTH = 3;

}  // namespace

bool ExtensionIs(std::string_view fileName, std::string_view upperExt) {
  // Such an extension has its dot just before it: most names fail here, without a scan.
  if (fileName.size() <= upperExt.size()) return false;
  if (fileName[fileName.size() - upperExt.size() - 1] != '.') return false;
  return EqualsIgnoringAsciiCase(GetFileExt(fileName, /*noDot=*/true), upperExt);
}

namespace {

void AppendPadded(std::string& line, std::string_view text, int32_t width) {
  if (int64_t(text.size()) < width) line.append(size_t(width) - text.size(), ' ');
  line.append(text);
}

// The entry keeps the file name and the refusal, if any, as data; the error report words it
// (LOG_ITEMS).
void LogFailedItem(TZKSimpleLogger& logger, TLogItemKind kind, std::string_view name,
                   TDigestRefusal refusal) {
  TLogTag subject;
  subject.TagText.assign(name);
  if (IsDigestItem(kind)) subject.TagID = refusal;
  logger.AddError(/*text=*/{}, std::string(LOG_ITEMS[kind].Context), LOG_PRIORITY_NORMAL,
                  /*flagged=*/true, std::move(subject));
}

constexpr size_t WRITE_TIME_COLUMN = 0;
constexpr size_t ACCESS_TIME_COLUMN = 1;
constexpr size_t DATE_COLUMN_COUNT = 2;

// The date columns' template, compiled for the separator in use, and for each column the last
// moment it showed with its text: files written in the same second are common, and the text of
// a second is then reused without converting it again (the C library converts under one lock all
// threads share). A change of zone (LocalZoneGeneration) drops the texts. One per thread, as
// lines are built on workers.
struct TDateColumns {
  struct TLastText {
    bool Valid = false;
    int64_t Seconds = 0;
    std::string Text;
  };
  bool Compiled = false;
  std::string Separator;
  uint64_t Zone = 0;
  TDateTimeTemplate Template;
  std::array<TLastText, DATE_COLUMN_COUNT> Last;

  const TDateTimeTemplate& For(std::string_view separator) {
    const uint64_t zone = LocalZoneGeneration();
    if (!Compiled || separator != Separator || zone != Zone) {
      // The separator is written as it is, also when it holds "$" placeholders.
      Template = TDateTimeTemplate("$Y-$M-$D");
      Template.AppendLiteral(separator).Append("$H:$MIN:$S");
      Separator.assign(separator);
      Zone = zone;
      Compiled = true;
      for (TLastText& last : Last) last.Valid = false;
    }
    return Template;
  }
};

thread_local TDateColumns dateColumns;

// A known time as the local date and time of its moment, by the offset in force at that
// moment; a time that is not known as placeholders, and logged.
void AppendDateTime(std::string& line, int64_t seconds, bool known, const TDisplayParams& params,
                    size_t column, TLogItemKind item, TLineLog& log) {
  if (known) {
    const TDateTimeTemplate& tmpl = dateColumns.For(params.DateTimeSeparator);
    TDateColumns::TLastText& last = dateColumns.Last[column];
    if (!last.Valid || seconds != last.Seconds) {
      last.Text.clear();
      tmpl.Apply(last.Text, UnixTimeToLocalDateTime(seconds));
      last.Seconds = seconds;
      last.Valid = true;
    }
    line.append(last.Text);
  } else {
    line.append("xxxx-xx-xx").append(params.DateTimeSeparator).append("xx:xx:xx");
    log.Fail(item);
  }
}

// What every column of one line is written from.
struct TLineInput {
  const TFileExtInfo& Info;
  int32_t No;
  int32_t SizeWidth;
  const TDisplayParams& Params;
  const TDigestValues& Digests;
};

using TAppendColumn = void (*)(std::string& line, const TColumnDef& column, const TLineInput& in,
                               TLineLog& log);

void AppendNumber(std::string& line, const TColumnDef&, const TLineInput& in, TLineLog&) {
  AppendPadded(line, InsertNumSep(in.No, " "), NUMBER_WIDTH);
  line.append(".");
}

// Both size columns log the one size item: a line logs it once, whichever of them it shows.
void AppendSizeBytes(std::string& line, const TColumnDef& column, const TLineInput& in,
                     TLineLog& log) {
  const bool known = in.Info.Size >= 0;
  AppendPadded(line, known ? InsertNumSep(in.Info.Size, " ") : std::string("-"), in.SizeWidth);
  if (!known) log.Fail(*column.Item);
}

void AppendHumanSize(std::string& line, const TColumnDef& column, const TLineInput& in,
                     TLineLog& log) {
  const bool known = in.Info.Size >= 0;
  AppendPadded(line, known ? GetFileSizeString(in.Info.Size, "  B") : std::string("-"),
               HUMAN_SIZE_WIDTH);
  if (!known) log.Fail(*column.Item);
}

void AppendWriteTime(std::string& line, const TColumnDef& column, const TLineInput& in,
                     TLineLog& log) {
  AppendDateTime(line, in.Info.WriteTime, in.Info.WriteTimeKnown, in.Params, WRITE_TIME_COLUMN,
                 *column.Item, log);
}

void AppendAccessTime(std::string& line, const TColumnDef& column, const TLineInput& in,
                      TLineLog& log) {
  AppendDateTime(line, in.Info.AccessTime, in.Info.AccessTimeKnown, in.Params, ACCESS_TIME_COLUMN,
                 *column.Item, log);
}

// Every digest column alike: its hex text, or hyphens where the digest failed.
void AppendDigest(std::string& line, const TColumnDef& column, const TLineInput& in, TLineLog&) {
  const TDigestValue& value = in.Digests[*column.Digest];
  if (value.Ok) {
    line.append(value.Hex);
  } else {
    line.append(column.HexWidth(), '-');
  }
}

struct TColumnWriter {
  TColumnId Column;
  TAppendColumn Append;
};

// The columns that are not digests, each written its own way; every digest column is written by
// AppendDigest.
constexpr TColumnWriter COLUMN_WRITERS[] = {
    {ciNumber, &AppendNumber},       {ciSizeBytes, &AppendSizeBytes},   {ciSize, &AppendHumanSize},
    {ciWriteTime, &AppendWriteTime}, {ciAccessTime, &AppendAccessTime},
};

constexpr TAppendColumn WriterOf(const TColumnDef& column) {
  if (column.Digest) return &AppendDigest;
  for (const TColumnWriter& w : COLUMN_WRITERS) {
    if (w.Column == column.Id) return w.Append;
  }
  return nullptr;
}

// Each column's writer, looked up once rather than for every column of every line.
constexpr auto COLUMN_WRITER_OF = [] {
  std::array<TAppendColumn, COLUMN_COUNT> writers{};
  for (const TColumnDef& c : COLUMNS) writers[c.Id] = WriterOf(c);
  return writers;
}();

// Each column but the digests has exactly one writer.
constexpr bool EveryColumnWrittenOnce() {
  for (const TColumnDef& c : COLUMNS) {
    size_t writers = 0;
    for (const TColumnWriter& w : COLUMN_WRITERS) writers += w.Column == c.Id ? 1 : 0;
    if (writers != (c.Digest ? 0 : 1)) return false;
  }
  return true;
}
static_assert(EveryColumnWrittenOnce(), "one writer per column that is not a digest");

static_assert(LOG_ITEMS.size() <= 8 * sizeof(TFailedItems), "one bit per log item");

}  // namespace

std::vector<size_t> AskedDigestColumns(const TDisplayParams& d) {
  std::vector<size_t> asked;
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest && d.*c.Asked) asked.push_back(c.Id);
  }
  return asked;
}

// One open and one read of the file for every digest asked. Open failures and short reads
// fail every column alike; EOutOfDescriptors and std::bad_alloc are conditions of the process,
// not of the file, and pass to the caller.
TDigestValues ComputeDigests(const TFileExtInfo& info, const TDisplayParams& params) {
  TDigestValues digests;
  TDigestKindSet asked = 0;
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest && params.*c.Asked) asked = TDigestKindSet(asked | (1U << *c.Digest));
  }
  if (asked == 0) return digests;
  TFileDigests file = GetFileDigests(info.FileName, asked);
  for (size_t kind = 0; kind < DIGEST_KIND_COUNT; ++kind) {
    if (!((asked >> kind) & 1U)) continue;
    digests[kind].Ok = file.Ok;
    digests[kind].Refusal = file.Unsafe ? drUnsafeOpen : drNone;
    digests[kind].Hex = std::move(file.HexUpper[kind]);
  }
  return digests;
}

void LogFailedItems(TZKSimpleLogger* logger, TFailedItems failed, std::string_view name,
                    TDigestRefusal refusal) {
  if (logger == nullptr) return;
  for (size_t kind = 0; kind < LOG_ITEMS.size(); ++kind) {
    if ((failed >> kind) & 1U) LogFailedItem(*logger, TLogItemKind(kind), name, refusal);
  }
}

// The line of one file from its record and its digests (those asked, at their columns), with
// its failures in log. The log keeps the failures in item order, whatever the columns' order.
void BuildFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                       const TDisplayParams& params, const TDigestValues& digests, TLineLog& log) {
  const std::string_view name = info.FileName;
  const std::string_view sep = params.ListSeparator;
  size_t digestLength = 0;
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest && params.*c.Asked) digestLength += c.HexWidth();
  }
  line.reserve(line.size() + name.size() + digestLength + 96 + 10 * sep.size());

  const TLineInput in{info, no, sizeWidth, params, digests};
  for (const TColumnDef& c : COLUMNS) {
    if (!(params.*c.Asked)) continue;
    if (c.Digest && !digests[*c.Digest].Ok) {
      log.Fail(*c.Item);
      log.Refuse(digests[*c.Digest].Refusal);
    }
    COLUMN_WRITER_OF[c.Id](line, c, in, log);
    line.append(sep);
  }
  line.append(name);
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
  LogFailedItems(logger, log.Failed(), info.FileName, log.Refusal());
}

bool IsShellScript(std::string_view fileName) {
  return ExtensionIs(fileName, LINE_COLORS[lcShellScript].Extension);
}

bool IsSharedObject(std::string_view fileName) {
  return ExtensionIs(fileName, LINE_COLORS[lcSharedObject].Extension);
}
