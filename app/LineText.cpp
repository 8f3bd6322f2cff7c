// Where a result line departs from the obvious reading: a date column joins the formatted date,
// the date-time separator and the formatted time, so a separator is always written verbatim,
// even when it holds "$" placeholders.
#include "LineText.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "hash/HashCommon.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"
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
// A digest column holds two hex digits a byte.
constexpr size_t CRC32_HEX_LENGTH = 8;
constexpr size_t MD5_HEX_LENGTH = 2 * size_t{MD5_DIGEST_SIZE};
constexpr size_t SHA1_HEX_LENGTH = 2 * size_t{SHA1_DIGEST_SIZE};
constexpr size_t SHA256_HEX_LENGTH = 2 * size_t{SHA256_DIGEST_SIZE};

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

// Why a digest failed where the file itself is not the reason, as its log text says it:
// inserted into the middle piece, before ": " and the name.
constexpr std::array<std::string_view, 2> DIGEST_REFUSAL_TEXTS{{
    "",
    " (it cannot be opened safely without /proc)",
}};
constexpr std::string_view MIDDLE_END = ": <color=";

bool ExtensionIs(std::string_view fileName, std::string_view upperExt) {
  return EqualsIgnoringAsciiCase(GetFileExt(fileName, /*noDot=*/true), upperExt);
}

void AppendPadded(std::string& line, std::string_view text, int32_t width) {
  if (int64_t(text.size()) < width) line.append(size_t(width) - text.size(), ' ');
  line.append(text);
}

void LogFailedItem(TZKSimpleLogger& logger, TLogItemKind kind, std::string_view name,
                   TDigestRefusal refusal) {
  const TLogItemText& item = LOG_ITEMS[kind];
  const std::string_view reason = kind <= liSha256 ? DIGEST_REFUSAL_TEXTS[refusal] : "";
  std::string text;
  text.reserve(item.First.size() + item.Middle.size() + reason.size() + name.size() + 32);
  text.append(item.First).append(COLOR_FAILED);
  if (reason.empty()) {
    text.append(item.Middle);
  } else {
    text.append(item.Middle.substr(0, item.Middle.size() - MIDDLE_END.size()))
        .append(reason)
        .append(MIDDLE_END);
  }
  text.append(COLOR_FILE_NAME).append(">\"").append(name).append(NAME_END);
  logger.AddError(text, std::string(item.Context), LOG_PRIORITY_NORMAL, /*flagged=*/true);
}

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
  if (params.ShowWriteTime) AppendDateTime(line, info.WriteTime, params, liWriteTime, log);
  if (params.ShowAccessTime) AppendDateTime(line, info.AccessTime, params, liAccessTime, log);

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

bool SplitLogTextName(const std::string& text, std::string& markupPart, std::string& name) {
  const std::string_view all(text);
  const size_t marker = all.find(NAME_MARKER);
  if (marker == std::string_view::npos) return false;
  const size_t nameStart = marker + NAME_MARKER.size();
  if (all.size() < nameStart + NAME_END.size() || !all.ends_with(NAME_END)) return false;
  const std::string_view head = all.substr(0, marker);
  // Only the fixed prefixes of the line log count; the name itself may hold any text.
  bool known = false;
  for (size_t kind = 0; kind < LOG_ITEMS.size(); ++kind) {
    const TLogItemText& item = LOG_ITEMS[kind];
    const std::string_view middle =
        item.Middle.substr(0, item.Middle.size() - COLOR_TAG_OPEN.size());
    const std::string_view middleHead =
        middle.substr(0, middle.size() - (MIDDLE_END.size() - COLOR_TAG_OPEN.size()));
    const std::string_view middleTail = middle.substr(middleHead.size());
    for (const std::string_view reason : DIGEST_REFUSAL_TEXTS) {
      if (!reason.empty() && kind > liSha256) continue;
      known =
          known ||
          (head.size() == item.First.size() + COLOR_FAILED.size() + middleHead.size() +
                              reason.size() + middleTail.size() &&
           head.starts_with(item.First) &&
           head.substr(item.First.size(), COLOR_FAILED.size()) == COLOR_FAILED &&
           head.substr(item.First.size() + COLOR_FAILED.size(), middleHead.size()) == middleHead &&
           head.substr(head.size() - middleTail.size() - reason.size(), reason.size()) == reason &&
           head.ends_with(middleTail));
    }
  }
  if (!known) return false;
  markupPart.assign(head);
  name.assign(all.substr(nameStart, all.size() - nameStart - NAME_END.size()));
  return true;
}

bool IsShellScript(std::string_view fileName) {
  return ExtensionIs(fileName, "SH");
}

bool IsSharedObject(std::string_view fileName) {
  return ExtensionIs(fileName, "SO");
}
