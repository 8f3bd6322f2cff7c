// Where a result line departs from the obvious reading: a date column joins the formatted date,
// the date-time separator and the formatted time, so a separator is always written verbatim,
// even when it holds "$" placeholders.
#include "LineText.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "LogItems.h"
#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "files/StreamErrors.h"
#include "hash/HashCommon.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"
#include "search/Files.h"

namespace {

constexpr int32_t HUMAN_SIZE_WIDTH = 10;
constexpr int32_t NUMBER_WIDTH = 3;
// A digest column holds two hex digits a byte.
constexpr size_t CRC32_HEX_LENGTH = 8;
constexpr size_t MD5_HEX_LENGTH = 2 * size_t{MD5_DIGEST_SIZE};
constexpr size_t SHA1_HEX_LENGTH = 2 * size_t{SHA1_DIGEST_SIZE};
constexpr size_t SHA256_HEX_LENGTH = 2 * size_t{SHA256_DIGEST_SIZE};

struct TDigestColumn {
  bool TDisplayParams::*Asked;
  TDigestKind Kind;
  size_t HexLength;
  TLogItemKind Item;
};

// In the order the digests are computed, logged and written.
constexpr std::array<TDigestColumn, 4> DIGEST_COLUMNS{{
    {&TDisplayParams::CalcCrc32, dkCrc32, CRC32_HEX_LENGTH, liCrc32},
    {&TDisplayParams::CalcMd5, dkMd5, MD5_HEX_LENGTH, liMd5},
    {&TDisplayParams::CalcSha1, dkSha1, SHA1_HEX_LENGTH, liSha1},
    {&TDisplayParams::CalcSha2, dkSha256, SHA256_HEX_LENGTH, liSha256},
}};

bool ExtensionIs(std::string_view fileName, std::string_view upperExt) {
  // Such an extension has its dot just before it: most names fail here, without a scan.
  if (fileName.size() <= upperExt.size()) return false;
  if (fileName[fileName.size() - upperExt.size() - 1] != '.') return false;
  return EqualsIgnoringAsciiCase(GetFileExt(fileName, /*noDot=*/true), upperExt);
}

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
  if (kind <= liSha256) subject.TagID = refusal;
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

static_assert(LOG_ITEMS.size() <= 8 * sizeof(TFailedItems), "one bit per log item");
static_assert(DIGEST_COLUMNS.size() == DIGEST_COLUMN_COUNT);
static_assert(DIGEST_KIND_COUNT == DIGEST_COLUMN_COUNT);
static_assert(DIGEST_KIND_COUNT <= 8 * sizeof(TDigestKindSet), "one bit per digest");

}  // namespace

std::vector<size_t> AskedDigestColumns(const TDisplayParams& d) {
  std::vector<size_t> asked;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (d.*DIGEST_COLUMNS[i].Asked) asked.push_back(i);
  }
  return asked;
}

// One open and one read of the file for every digest asked. Open failures and short reads
// fail every column alike; EOutOfDescriptors and std::bad_alloc are conditions of the process,
// not of the file, and pass to the caller.
TDigestValues ComputeDigests(const TFileExtInfo& info, const TDisplayParams& params) {
  TDigestValues digests;
  TDigestKindSet asked = 0;
  for (const TDigestColumn& column : DIGEST_COLUMNS) {
    if (params.*column.Asked) asked = TDigestKindSet(asked | (1U << column.Kind));
  }
  if (asked == 0) return digests;
  TFileDigests file = GetFileDigests(info.FileName, asked);
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (!(params.*DIGEST_COLUMNS[i].Asked)) continue;
    digests[i].Ok = file.Ok;
    digests[i].Refusal = file.Unsafe ? drUnsafeOpen : drNone;
    digests[i].Hex = std::move(file.HexUpper[DIGEST_COLUMNS[i].Kind]);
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
// its failures in log.
void BuildFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                       const TDisplayParams& params, const TDigestValues& digests, TLineLog& log) {
  // The digests come first: their log entries precede those of the size and the times.
  size_t digestLength = 0;
  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (!(params.*DIGEST_COLUMNS[i].Asked)) continue;
    if (!digests[i].Ok) {
      log.Fail(DIGEST_COLUMNS[i].Item);
      log.Refuse(digests[i].Refusal);
    }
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
  if (params.ShowWriteTime) {
    AppendDateTime(line, info.WriteTime, info.WriteTimeKnown, params, WRITE_TIME_COLUMN,
                   liWriteTime, log);
  }
  if (params.ShowAccessTime) {
    AppendDateTime(line, info.AccessTime, info.AccessTimeKnown, params, ACCESS_TIME_COLUMN,
                   liAccessTime, log);
  }

  for (size_t i = 0; i < DIGEST_COLUMNS.size(); ++i) {
    if (params.*DIGEST_COLUMNS[i].Asked)
      AppendDigestPiece(line, DIGEST_COLUMNS[i], digests[i], sep);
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
  return ExtensionIs(fileName, "SH");
}

bool IsSharedObject(std::string_view fileName) {
  return ExtensionIs(fileName, "SO");
}
