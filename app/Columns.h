// The columns of a result line, one row each. The parameters, the output plan, the line text,
// the log and the digest pass read what a column is from here; the option table checks its
// options against it (Options.cpp), the line text its writers (LineText.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LogItems.h"
#include "Params.h"
#include "hash/HashCommon.h"

// In the order a line shows them; the file's name follows the last.
enum TColumnId : size_t {
  ciNumber,
  ciSizeBytes,
  ciSize,
  ciWriteTime,
  ciAccessTime,
  ciCrc32,
  ciMd5,
  ciSha1,
  ciSha256,
  COLUMN_COUNT
};

struct TColumnDef {
  TColumnId Id;
  std::string_view Option;      // the option that asks for it, by its long name
  bool TAppParams::*Shown;      // the flag that option sets
  bool TDisplayParams::*Asked;  // the same flag as a line reads it
  bool NeedsStatus;             // shows a size or a time from the file's status
  bool NeedsEveryFile;          // its width is that of the widest file found
  std::optional<TDigestKind> Digest;
  std::optional<TLogItemKind> Item;  // logged when its value cannot be had

  // A digest column holds the digest's hex text, or as many hyphens.
  constexpr size_t HexWidth() const { return Digest ? DIGEST_HEX_LENGTHS[*Digest] : 0; }
};

inline constexpr std::array<TColumnDef, COLUMN_COUNT> COLUMNS{{
    {ciNumber, "numbers", &TAppParams::ShowNumbers, &TDisplayParams::ShowNumbers, false, false,
     std::nullopt, std::nullopt},
    {ciSizeBytes, "size-bytes", &TAppParams::ShowFileSizeBytes, &TDisplayParams::ShowFileSizeBytes,
     true, true, std::nullopt, liSize},
    {ciSize, "size", &TAppParams::ShowFileSize, &TDisplayParams::ShowFileSize, true, false,
     std::nullopt, liSize},
    {ciWriteTime, "date-write", &TAppParams::ShowWriteTime, &TDisplayParams::ShowWriteTime, true,
     false, std::nullopt, liWriteTime},
    {ciAccessTime, "date-access", &TAppParams::ShowAccessTime, &TDisplayParams::ShowAccessTime,
     true, false, std::nullopt, liAccessTime},
    {ciCrc32, "crc", &TAppParams::CalcCrc32, &TDisplayParams::CalcCrc32, false, false, dkCrc32,
     liCrc32},
    {ciMd5, "md5", &TAppParams::CalcMd5, &TDisplayParams::CalcMd5, false, false, dkMd5, liMd5},
    {ciSha1, "sha1", &TAppParams::CalcSha1, &TDisplayParams::CalcSha1, false, false, dkSha1,
     liSha1},
    {ciSha256, "sha2", &TAppParams::CalcSha2, &TDisplayParams::CalcSha2, false, false, dkSha256,
     liSha256},
}};

// Whether a log item is a digest's: its entry then carries the digest's refusal.
constexpr bool IsDigestItem(TLogItemKind item) {
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest && c.Item == item) return true;
  }
  return false;
}

namespace columns_check {

constexpr bool IdsArePositions() {
  for (size_t i = 0; i < COLUMNS.size(); ++i) {
    if (COLUMNS[i].Id != i) return false;
  }
  return true;
}

// No two columns share an option or a flag.
constexpr bool FlagsAreDistinct() {
  for (size_t i = 0; i < COLUMNS.size(); ++i) {
    for (size_t j = i + 1; j < COLUMNS.size(); ++j) {
      if (COLUMNS[i].Shown == COLUMNS[j].Shown || COLUMNS[i].Asked == COLUMNS[j].Asked ||
          COLUMNS[i].Option == COLUMNS[j].Option)
        return false;
    }
  }
  return true;
}

// Every digest kind is shown by exactly one column, every column's digest is a kind the digest
// pass has, and a column that can fail logs an item.
constexpr bool DigestsHaveOneColumnEach() {
  for (size_t kind = 0; kind < DIGEST_KIND_COUNT; ++kind) {
    size_t shown = 0;
    for (const TColumnDef& c : COLUMNS) shown += c.Digest == TDigestKind(kind) ? 1 : 0;
    if (shown != 1) return false;
  }
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest && size_t(*c.Digest) >= DIGEST_KIND_COUNT) return false;
    if ((c.Digest || c.NeedsStatus) && !c.Item) return false;
  }
  return true;
}

// A line logs its digests first, as it computes them first: every digest column's item comes
// before every other column's.
constexpr bool DigestItemsComeFirst() {
  for (const TColumnDef& d : COLUMNS) {
    for (const TColumnDef& c : COLUMNS) {
      if (d.Digest && !c.Digest && c.Item && *c.Item < *d.Item) return false;
    }
  }
  return true;
}

// Every log item is some column's.
constexpr bool ItemsHaveColumns() {
  for (size_t item = 0; item < LOG_ITEMS.size(); ++item) {
    bool found = false;
    for (const TColumnDef& c : COLUMNS) found = found || c.Item == TLogItemKind(item);
    if (!found) return false;
  }
  return true;
}

// The display parameters hold the two separators and one flag per column, no more: a flag
// added there without a row here is a compile error.
template <size_t... I>
constexpr bool DisplayParamsTake(std::index_sequence<I...>) {
  return requires {
    TDisplayParams{std::string(), std::string(), ((void)I, true)...};
  };
}

static_assert(IdsArePositions(), "COLUMNS lists every TColumnId once, in enumeration order");
static_assert(FlagsAreDistinct(), "each column has an option and flags of its own");
static_assert(DigestsHaveOneColumnEach(), "one column per digest kind; failing columns log");
static_assert(ItemsHaveColumns(), "every log item belongs to a column");
static_assert(DigestItemsComeFirst(), "the digests' log items precede the other columns'");
static_assert(DisplayParamsTake(std::make_index_sequence<COLUMN_COUNT>()) &&
                  !DisplayParamsTake(std::make_index_sequence<COLUMN_COUNT + 1>()),
              "TDisplayParams: the separators and one flag per column of COLUMNS");

}  // namespace columns_check
