// Where this departs from the obvious reading: texts are ranked once, and the quicksort runs over
// the ranks (see KeySortOrder); the order, ties included, is that of the quicksort over the texts.
#include "base/TextSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/LocaleUpperCase.h"
#include "base/ProcessLocale.h"
#include "base/QuickSort.h"

namespace {

constexpr size_t HEAD_BYTES = 16;

// A key being ranked: the text compared (the string itself, or its upper-cased form), its
// position among the keys, and sixteen bytes of what is compared after the prefix all keys
// share: of the text itself for byte order, of its transform (strxfrm) for a collating locale.
struct TSortEntry {
  uint64_t Head[2];
  const char* Key;
  uint32_t From;
};

int Sign(int r) {
  return (r > 0) - (r < 0);
}

// The sign the heads give (big-endian, zero after the terminating NUL), or HEADS_EQUAL.
constexpr int HEADS_EQUAL = 2;

int CompareHeads(const TSortEntry& a, const TSortEntry& b) {
  for (int i = 0; i < 2; ++i) {
    if (a.Head[i] != b.Head[i]) return a.Head[i] < b.Head[i] ? -1 : 1;
  }
  // Equal heads that hold the terminator stand for equal texts.
  if ((a.Head[1] & 0xFF) == 0) return 0;
  return HEADS_EQUAL;
}

// The sign strcmp gives. All keys begin with the same Skip bytes, so the comparison starts after
// them.
struct TByteOrder {
  size_t Skip;
  int operator()(const TSortEntry& a, const TSortEntry& b) const {
    const int heads = CompareHeads(a, b);
    if (heads != HEADS_EQUAL) return heads;
    return Sign(std::strcmp(a.Key + Skip + HEAD_BYTES, b.Key + Skip + HEAD_BYTES));
  }
};

// The sign strcoll gives, decided by the heads of the transforms wherever they differ: strcmp of
// two transforms gives the sign strcoll gives the texts.
struct TTransformOrder {
  int operator()(const TSortEntry& a, const TSortEntry& b) const {
    const int heads = CompareHeads(a, b);
    if (heads != HEADS_EQUAL) return heads;
    return Sign(std::strcoll(a.Key, b.Key));
  }
};

// Length of the prefix every key shares, ending before any NUL byte.
size_t SharedPrefixLength(const std::vector<TSortEntry>& entries) {
  const char* first = entries.front().Key;
  size_t len = std::strlen(first);
  for (const TSortEntry& e : entries) {
    // Most keys share all of it; strncmp stops at a shorter key's NUL.
    if (std::strncmp(e.Key, first, len) == 0) continue;
    size_t i = 0;
    // A shorter key ends with a NUL where first has none, so the loop stops there.
    while (i < len && e.Key[i] == first[i]) ++i;
    len = i;
  }
  return len;
}

uint64_t BigEndianWord(const unsigned char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The head from sixteen bytes, all of them zero after a terminator.
void SetHeadBytes(TSortEntry& e, const unsigned char* bytes) {
  e.Head[0] = BigEndianWord(bytes);
  e.Head[1] = BigEndianWord(bytes + 8);
}

// The sixteen bytes of text from p on, zero from its terminator on.
void CopyHeadBytes(const char* p, unsigned char* bytes) {
  const size_t length = strnlen(p, HEAD_BYTES);
  std::memcpy(bytes, p, length);
  std::memset(bytes + length, 0, HEAD_BYTES - length);
}

// The entries ordered by compare, which orders by the first head word first: a radix sort of
// the first words (with the positions, sixteen bytes a step, a byte a pass, passes over a byte
// that all words share left out), then each run of equal first words sorted by compare.
template <typename Compare>
void SortEntries(std::vector<TSortEntry>& entries, const Compare& compare) {
  struct TWordAt {
    uint64_t Word;
    uint64_t At;
  };
  const auto less = [&](const TSortEntry& a, const TSortEntry& b) { return compare(a, b) < 0; };
  // Names often come in order already: one look at the neighbours, then nothing to move.
  if (std::is_sorted(entries.begin(), entries.end(), less)) return;
  const size_t n = entries.size();
  std::vector<TWordAt> words(n);
  std::vector<TWordAt> moved(n);
  std::vector<std::array<uint32_t, 256>> counts(8);
  for (size_t k = 0; k < n; ++k) {
    const uint64_t w = entries[k].Head[0];
    words[k] = {w, k};
    for (size_t b = 0; b < 8; ++b) ++counts[b][(w >> (8 * b)) & 0xFF];
  }
  for (size_t b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& count = counts[b];
    if (std::find(count.begin(), count.end(), uint32_t(n)) != count.end()) continue;
    uint32_t start = 0;
    for (uint32_t& c : count) start += std::exchange(c, start);
    for (const TWordAt& w : words) moved[count[(w.Word >> (8 * b)) & 0xFF]++] = w;
    words.swap(moved);
  }
  std::vector<TSortEntry> sorted(n);
  for (size_t k = 0; k < n; ++k) sorted[k] = entries[words[k].At];
  entries.swap(sorted);
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    while (end < n && entries[end].Head[0] == entries[k].Head[0]) ++end;
    if (end - k > 1)
      std::sort(entries.begin() + ptrdiff_t(k), entries.begin() + ptrdiff_t(end), less);
    k = end;
  }
}

// Ranks of the entries as compare orders them, equal exactly where it gives 0: one sort, then one
// comparison of each pair of neighbours. Leaves the entries in that order.
template <typename Compare>
std::vector<int32_t> RanksOfEntries(std::vector<TSortEntry>& entries, const Compare& compare) {
  SortEntries(entries, compare);
  std::vector<int32_t> rank(entries.size());
  int32_t next = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k > 0 && compare(entries[k - 1], entries[k]) != 0) ++next;
    rank[entries[k].From] = next;
  }
  return rank;
}

std::vector<TSortEntry> EntriesOf(const std::vector<const char*>& keys) {
  std::vector<TSortEntry> entries(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) entries[k] = {{0, 0}, keys[k], uint32_t(k)};
  return entries;
}

std::vector<int32_t> ByteOrderRanks(const std::vector<const char*>& keys) {
  std::vector<TSortEntry> entries = EntriesOf(keys);
  const size_t skip = SharedPrefixLength(entries);
  unsigned char bytes[HEAD_BYTES];
  for (TSortEntry& e : entries) {
    CopyHeadBytes(e.Key + skip, bytes);
    SetHeadBytes(e, bytes);
  }
  return RanksOfEntries(entries, TByteOrder{skip});
}

// Ranks by strcoll alone: a merge sort of the positions, each pair of neighbours compared again.
std::vector<int32_t> CollatedRanks(const std::vector<const char*>& keys) {
  const std::vector<uint32_t> order = MergeSortedPositions(
      keys.size(), [&](uint32_t x, uint32_t y) { return std::strcoll(keys[x], keys[y]) < 0; });
  return RanksInOrder(order,
                      [&](uint32_t x, uint32_t y) { return std::strcoll(keys[x], keys[y]) != 0; });
}

// Ranks by the transforms of the keys, made once each; of each transform only sixteen bytes
// after the prefix all of them share are kept, and keys whose heads are alike are compared by
// strcoll. The prefix is known only at the end: a key's bytes are taken after the prefix shared
// so far, and the first key's transform, which the prefix is a part of, supplies the bytes when
// the prefix shrinks afterwards. Empty when strcoll disagrees with the ranks: every pair of
// neighbours is compared by strcoll, so the ranks given are exactly those strcoll gives.
std::optional<std::vector<int32_t>> TransformRanks(const std::vector<const char*>& keys) {
  const size_t n = keys.size();
  std::vector<TSortEntry> entries = EntriesOf(keys);
  std::vector<size_t> takenAfter(n);
  std::string first;
  std::string transform(256, '\0');
  size_t shared = 0;
  unsigned char bytes[HEAD_BYTES];
  for (size_t k = 0; k < n; ++k) {
    size_t length = std::strxfrm(transform.data(), keys[k], transform.size());
    if (length >= transform.size()) {
      transform.resize(length + 1);
      length = std::strxfrm(transform.data(), keys[k], transform.size());
    }
    const char* t = transform.data();
    if (k == 0) {
      first.assign(t, length);
      shared = length;
    } else {
      // t ends with a NUL where first has none, so the loop stops there.
      size_t i = 0;
      while (i < shared && t[i] == first[i]) ++i;
      shared = i;
    }
    takenAfter[k] = shared;
    CopyHeadBytes(t + shared, bytes);
    std::memcpy(entries[k].Head, bytes, HEAD_BYTES);
  }
  for (size_t k = 0; k < n; ++k) {
    std::memcpy(bytes, entries[k].Head, HEAD_BYTES);
    // What the transform holds between the shared prefix and the bytes taken is the first's.
    const size_t behind = std::min(takenAfter[k] - shared, HEAD_BYTES);
    if (behind > 0) {
      std::memmove(bytes + behind, bytes, HEAD_BYTES - behind);
      std::memcpy(bytes, first.data() + shared, behind);
    }
    SetHeadBytes(entries[k], bytes);
  }
  std::vector<int32_t> rank = RanksOfEntries(entries, TTransformOrder{});
  for (size_t k = 1; k < n; ++k) {
    const int expected = rank[entries[k - 1].From] == rank[entries[k].From] ? 0 : -1;
    if (Sign(std::strcoll(entries[k - 1].Key, entries[k].Key)) != expected) return std::nullopt;
  }
  return rank;
}

}  // namespace

// Position k of the result: the position in keys of the key the list's quicksort puts at k,
// ties included. The keys are ranked once, byte order where the collation is byte order and
// strcoll's order otherwise, and the quicksort runs over the ranks: its every comparison is one
// of two integers, and the order is the same as with the keys themselves.
std::vector<uint32_t> KeySortOrder(const std::vector<const char*>& keys, bool descending) {
  const size_t n = keys.size();
  std::vector<uint32_t> from(n);
  std::iota(from.begin(), from.end(), 0U);
  if (n < 2) return from;
  std::vector<int32_t> rank;
  if (CollationIsByteOrder()) {
    rank = ByteOrderRanks(keys);
  } else {
    std::optional<std::vector<int32_t>> transformed = TransformRanks(keys);
    rank = transformed ? std::move(*transformed) : CollatedRanks(keys);
  }
  // Descending compares the other way round: the ranks negated.
  if (descending) {
    for (int32_t& r : rank) r = -r;
  }
  QuickSortByRank(rank, from);
  return from;
}

bool CollationIsByteOrder() {
  // Every sort asks this before its first strcoll.
  UseProcessLocale();
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  if (name == nullptr) return false;
  static constexpr std::string_view BYTE_ORDER_LOCALES[] = {"C", "POSIX", "C.UTF-8", "C.utf8"};
  for (std::string_view n : BYTE_ORDER_LOCALES) {
    if (n == name) return true;
  }
  return false;
}

std::vector<int32_t> TextSortOrder(const std::vector<const char*>& texts, bool caseSensitive,
                                   bool descending) {
  const size_t n = texts.size();
  std::vector<int32_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<int32_t>(k);
  if (n < 2) return order;
  // The upper-cased keys one after the other in one buffer, each with its terminator.
  std::string upperKeys;
  std::vector<size_t> upperStarts;
  if (!caseSensitive) {
    const TLocaleUpperCaser caser;
    std::string key;
    upperStarts.reserve(n);
    // Upper-casing rarely changes a length: room for the texts as they are spares the copies
    // of a growing buffer twice their size.
    size_t bytes = 0;
    for (const char* text : texts) bytes += std::strlen(text) + 1;
    upperKeys.reserve(bytes);
    for (const char* text : texts) {
      caser.Upper(text, key);
      upperStarts.push_back(upperKeys.size());
      upperKeys.append(key).push_back('\0');
    }
  }
  std::vector<const char*> keys;
  if (!caseSensitive) {
    keys.reserve(n);
    for (size_t k = 0; k < n; ++k) keys.push_back(upperKeys.data() + upperStarts[k]);
  }
  const std::vector<uint32_t> from = KeySortOrder(caseSensitive ? texts : keys, descending);
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<int32_t>(from[k]);
  return order;
}
