// The -sb values, one row each: what a value sorts on and how a record gives its key. The option
// parse, the help texts, the plan of the file data and the sort of the records read the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FoundFiles.h"
#include "Params.h"

// A record's key in a sort on file data. A key that is not known (a time the file's status
// could not give) sorts below every known one.
struct TFileKeyValue {
  int64_t Value;
  bool Known;
};
using TFileKeyFunc = TFileKeyValue (*)(const TFileExtInfo& info);

inline TFileKeyValue SizeKey(const TFileExtInfo& info) {
  // An unknown size is -1, below every size already.
  return {info.Size, true};
}
inline TFileKeyValue WriteTimeKey(const TFileExtInfo& info) {
  return {info.WriteTime, info.WriteTimeKnown};
}
inline TFileKeyValue AccessTimeKey(const TFileExtInfo& info) {
  return {info.AccessTime, info.AccessTimeKnown};
}

struct TSortKeyDef {
  std::string_view Text;  // the -sb value, in lower case
  TSortBy Key;
  // A sort on file data, of the records once their status is read; null for the sort of the
  // names, before any status is read, and for none.
  TFileKeyFunc KeyOf;
  std::string_view Help;

  constexpr bool NeedsStatus() const { return KeyOf != nullptr; }
};

// In the order the help lists them; the synopsis and the error message name every value but
// "none", which asks for no column.
inline constexpr TSortKeyDef SORT_KEYS[] = {
    {"name", sbName, nullptr, "Sort results by file name. Default."},
    {"size", sbSize, &SizeKey, "Sort results by file size."},
    {"dw", sbWriteDate, &WriteTimeKey, "Sort results by file last write date."},
    {"da", sbAccessDate, &AccessTimeKey, "Sort results by file last access date."},
    {"none", sbNone, nullptr, "Do not sort results."},
};

// The row of a TSortBy value; every value has one (checked below).
constexpr const TSortKeyDef& SortKeyFor(TSortBy sortBy) {
  for (const TSortKeyDef& k : SORT_KEYS) {
    if (k.Key == sortBy) return k;
  }
  return SORT_KEYS[0];
}

constexpr bool SortKeyNeedsStatus(TSortBy sortBy) {
  return SortKeyFor(sortBy).NeedsStatus();
}

// Each TSortBy value from sbNone on has exactly one row, and no two rows share a text.
constexpr bool SortKeysAreDistinct() {
  constexpr size_t count = sizeof(SORT_KEYS) / sizeof(SORT_KEYS[0]);
  for (size_t key = 0; key < count; ++key) {
    size_t rows = 0;
    for (const TSortKeyDef& k : SORT_KEYS) rows += size_t(k.Key) == key ? 1 : 0;
    if (rows != 1) return false;
  }
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      if (SORT_KEYS[i].Text == SORT_KEYS[j].Text) return false;
    }
  }
  return SortKeyFor(sbNone).Key == sbNone && !SortKeyNeedsStatus(sbName);
}
static_assert(SortKeysAreDistinct(), "SORT_KEYS: one row per TSortBy value, each its own text");
static_assert(sizeof(SORT_KEYS) / sizeof(SORT_KEYS[0]) == size_t(sbValueCount),
              "SORT_KEYS: a TSortBy value has no row");
