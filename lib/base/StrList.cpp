#include "base/StrList.h"

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string_view>
#include <utility>

#include "base/Exceptions.h"
#include "base/QuickSort.h"

namespace {

constexpr uint32_t XXH_PRIME1 = 0x9E3779B1U;
constexpr uint32_t XXH_PRIME2 = 0x85EBCA77U;
constexpr uint32_t XXH_PRIME3 = 0xC2B2AE3DU;
constexpr uint32_t XXH_PRIME4 = 0x27D4EB2FU;
constexpr uint32_t XXH_PRIME5 = 0x165667B1U;

constexpr uint32_t Rotl(uint32_t v, int r) {
  return (v << r) | (v >> (32 - r));
}

// Little-endian read whatever the host order, as the hash is defined.
inline uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t XxRound(uint32_t acc, uint32_t input) {
  return Rotl(acc + input * XXH_PRIME2, 13) * XXH_PRIME1;
}

uint32_t Hash31Bytes(std::string_view s) {
  uint32_t h = 0;
  for (char c : s) h = (h * 31U) ^ static_cast<unsigned char>(c);
  return h;
}

// Upper-cases by the C library's wide-character mapping under the locale in force when the
// caser is made; the ASCII part is looked up in a table filled from that same locale.
class TUpperCaser {
 public:
  TUpperCaser() {
    for (int c = 0; c < 128; ++c) {
      AsciiEntry& e = ascii_[static_cast<size_t>(c)];
      e.bytes[0] = static_cast<char>(c);
      e.len = 1;
      const char ch = static_cast<char>(c);
      std::mbstate_t in{};
      wchar_t wc = 0;
      if (std::mbrtowc(&wc, &ch, 1, &in) != 1) continue;
      const wchar_t up = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc)));
      if (up == wc) continue;
      std::array<char, MB_LEN_MAX> buf{};
      std::mbstate_t out{};
      const size_t n = std::wcrtomb(buf.data(), up, &out);
      if (n == static_cast<size_t>(-1) || n > e.bytes.size()) continue;
      std::memcpy(e.bytes.data(), buf.data(), n);
      e.len = static_cast<uint8_t>(n);
    }
  }

  void Upper(std::string_view s, std::string& out) const {
    out.clear();
    out.reserve(s.size());
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      const auto b = static_cast<unsigned char>(*p);
      if (b < 0x80) {
        const AsciiEntry& e = ascii_[b];
        out.append(e.bytes.data(), e.len);
        ++p;
        continue;
      }
      std::mbstate_t in{};
      wchar_t wc = 0;
      const size_t r = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &in);
      if (r == 0 || r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) {
        out.push_back(*p);  // not a character here: the byte is kept as it is
        ++p;
        continue;
      }
      const wchar_t up = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc)));
      std::array<char, MB_LEN_MAX> buf{};
      std::mbstate_t st{};
      const size_t n = (up == wc) ? static_cast<size_t>(-1) : std::wcrtomb(buf.data(), up, &st);
      if (n == static_cast<size_t>(-1)) {
        out.append(p, r);
      } else {
        out.append(buf.data(), n);
      }
      p += r;
    }
  }

 private:
  struct AsciiEntry {
    std::array<char, MB_LEN_MAX> bytes{};
    uint8_t len = 1;
  };
  std::array<AsciiEntry, 128> ascii_{};
};

void SetByteHashes(TSLItem& item) {
  item.Hashes.Hash31 = Hash31Bytes(item.Str);
  item.Hashes.XxHash = XxHash32(item.Str.data(), item.Str.size());
  item.UpperHashesValid = false;
}

void SetUpperHashes(TSLItem& item, std::string_view upper) {
  item.Hashes.Hash31Upper = Hash31Bytes(upper);
  item.Hashes.XxHashUpper = XxHash32(upper.data(), upper.size());
  item.UpperHashesValid = true;
}

void EnsureUpperHashes(TSLItem& item, const TUpperCaser& caser, std::string& scratch) {
  if (item.UpperHashesValid) return;
  caser.Upper(item.Str, scratch);
  SetUpperHashes(item, scratch);
}

uint64_t HashKey(const TSLItem& item, bool caseSensitive) {
  const uint32_t a = caseSensitive ? item.Hashes.Hash31 : item.Hashes.Hash31Upper;
  const uint32_t b = caseSensitive ? item.Hashes.XxHash : item.Hashes.XxHashUpper;
  return (static_cast<uint64_t>(a) << 32) | b;
}

constexpr size_t HEAD_BYTES = 16;

// A sort entry: the text compared (the string itself, or its upper-cased key), its list position
// before the sort, and for byte order the sixteen bytes after the prefix all keys share.
struct TSortEntry {
  uint64_t Head[2];
  const char* Key;
  int32_t From;
};

int Sign(int r) {
  return (r > 0) - (r < 0);
}

struct TCollateOrder {
  int operator()(const TSortEntry& a, const TSortEntry& b) const {
    return Sign(std::strcoll(a.Key, b.Key));
  }
};

// The sign strcmp gives. All keys begin with the same Skip bytes, so the comparison starts after
// them, with the next sixteen bytes as two numbers (big-endian, zero after the terminating NUL).
struct TByteOrder {
  size_t Skip;
  int operator()(const TSortEntry& a, const TSortEntry& b) const {
    for (int i = 0; i < 2; ++i) {
      if (a.Head[i] != b.Head[i]) return a.Head[i] < b.Head[i] ? -1 : 1;
    }
    // Equal heads that hold the terminator are equal texts.
    if ((a.Head[1] & 0xFF) == 0) return 0;
    return Sign(std::strcmp(a.Key + Skip + HEAD_BYTES, b.Key + Skip + HEAD_BYTES));
  }
};

// Length of the prefix every key shares, ending before any NUL byte.
size_t SharedPrefixLength(const std::vector<TSortEntry>& entries) {
  const char* first = entries.front().Key;
  size_t len = std::strlen(first);
  for (const TSortEntry& e : entries) {
    size_t i = 0;
    // A shorter key ends with a NUL where first has none, so the loop stops there.
    while (i < len && e.Key[i] == first[i]) ++i;
    len = i;
  }
  return len;
}

void SetHead(TSortEntry& e, size_t skip) {
  const char* p = e.Key + skip;
  for (uint64_t& part : e.Head) {
    part = 0;
    for (size_t i = 0; i < 8; ++i) {
      const auto b = static_cast<unsigned char>(*p);
      part = (part << 8) | b;
      if (b != 0) ++p;  // after the terminator every further byte counts as 0
    }
  }
}

// What an item holds apart from its place in the list.
struct TItemContent {
  std::string Str;
  TSLHashes Hashes;
  bool UpperHashesValid = false;
};

void MoveContent(TSLItem& from, TItemContent& to) {
  to.Str = std::move(from.Str);
  to.Hashes = from.Hashes;
  to.UpperHashesValid = from.UpperHashesValid;
}

void MoveContent(TItemContent& from, TSLItem& to) {
  to.Str = std::move(from.Str);
  to.Hashes = from.Hashes;
  to.UpperHashesValid = from.UpperHashesValid;
}

void MoveContent(TSLItem& from, TSLItem& to) {
  to.Str = std::move(from.Str);
  to.Hashes = from.Hashes;
  to.UpperHashesValid = from.UpperHashesValid;
}

// Whether two items hold the same text: the bytes, or for a case-insensitive comparison the
// upper-cased forms. Called only when the hashes match, so mostly for real duplicates.
class TTextComparer {
 public:
  explicit TTextComparer(const TUpperCaser* caser) : caser_(caser) {}
  bool Same(const TSLItem& a, const TSLItem& b) {
    if (a.Str == b.Str) return true;
    if (caser_ == nullptr) return false;
    caser_->Upper(a.Str, upperA_);
    caser_->Upper(b.Str, upperB_);
    return upperA_ == upperB_;
  }

 private:
  const TUpperCaser* caser_;
  std::string upperA_;
  std::string upperB_;
};

// Open addressing over the items kept so far, keyed by their 64-bit hash pairs. Distinct texts
// may share a pair, so a match of the pair is confirmed by comparing the texts.
class TKeptItemSet {
 public:
  explicit TKeptItemSet(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, TSlot{});
    mask_ = capacity - 1;
  }
  // False when an item with the same text was kept already; otherwise the item is kept.
  bool Insert(TSLItem& item, uint64_t key, TTextComparer& comparer) {
    // The low half is the xxHash of the text: well mixed already.
    for (size_t i = static_cast<size_t>(key) & mask_;; i = (i + 1) & mask_) {
      TSlot& slot = slots_[i];
      if (slot.Item == nullptr) {
        slot = TSlot{key, &item};
        return true;
      }
      if (slot.Key == key && comparer.Same(*slot.Item, item)) return false;
    }
  }

 private:
  struct TSlot {
    uint64_t Key = 0;
    TSLItem* Item = nullptr;
  };
  std::vector<TSlot> slots_;
  size_t mask_ = 0;
};

// Sorts entries by their keys in the order of the list's Sort, ties included: byte order where the
// collation is byte order, strcoll otherwise.
void SortEntries(std::vector<TSortEntry>& entries, bool descending) {
  const int sign = descending ? -1 : 1;
  if (CollationIsByteOrder()) {
    const size_t skip = SharedPrefixLength(entries);
    for (TSortEntry& e : entries) SetHead(e, skip);
    const TByteOrder order{skip};
    QuickSort(entries,
              [&](const TSortEntry& x, const TSortEntry& y) { return sign * order(x, y); });
  } else {
    const TCollateOrder order{};
    QuickSort(entries,
              [&](const TSortEntry& x, const TSortEntry& y) { return sign * order(x, y); });
  }
}

constexpr size_t FIRST_CHUNK_ITEMS = 16;
constexpr size_t MAX_CHUNK_ITEMS = 4096;
// Storage a cleared list keeps for its next fill; beyond it, Clear gives everything back.
constexpr size_t MAX_RETAINED_ITEMS = 65536;

[[noreturn]] void RaiseOutOfRange(const char* operation) {
  throw Exception(std::string("Exception! TZKStrList.") + operation + ": Index out of range");
}

}  // namespace

bool CollationIsByteOrder() {
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  if (name == nullptr) return false;
  static constexpr std::string_view BYTE_ORDER_LOCALES[] = {"C", "POSIX", "C.UTF-8", "C.utf8"};
  for (std::string_view n : BYTE_ORDER_LOCALES) {
    if (n == name) return true;
  }
  return false;
}

uint32_t Hash31(const std::string& s) {
  return Hash31Bytes(s);
}

uint32_t XxHash32(const void* data, size_t len, uint32_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  const unsigned char* end = p + len;
  uint32_t h = 0;
  if (len >= 16) {
    uint32_t v1 = seed + XXH_PRIME1 + XXH_PRIME2;
    uint32_t v2 = seed + XXH_PRIME2;
    uint32_t v3 = seed;
    uint32_t v4 = seed - XXH_PRIME1;
    const unsigned char* limit = end - 16;
    do {
      v1 = XxRound(v1, Read32(p));
      v2 = XxRound(v2, Read32(p + 4));
      v3 = XxRound(v3, Read32(p + 8));
      v4 = XxRound(v4, Read32(p + 12));
      p += 16;
    } while (p <= limit);
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
  } else {
    h = seed + XXH_PRIME5;
  }
  h += static_cast<uint32_t>(len);
  for (; end - p >= 4; p += 4) h = Rotl(h + Read32(p) * XXH_PRIME3, 17) * XXH_PRIME4;
  for (; p < end; ++p) h = Rotl(h + (*p) * XXH_PRIME5, 11) * XXH_PRIME1;
  h ^= h >> 15;
  h *= XXH_PRIME2;
  h ^= h >> 13;
  h *= XXH_PRIME3;
  h ^= h >> 16;
  return h;
}

std::string LocaleUpperCase(const std::string& s) {
  std::string out;
  TUpperCaser().Upper(s, out);
  return out;
}

std::vector<int32_t> TextSortOrder(const std::vector<const char*>& texts, bool caseSensitive,
                                   bool descending) {
  const size_t n = texts.size();
  std::vector<int32_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<int32_t>(k);
  if (n < 2) return order;
  std::vector<TSortEntry> entries;
  entries.reserve(n);
  // The upper-cased keys one after the other in one buffer, each with its terminator.
  std::string upperKeys;
  std::vector<size_t> upperStarts;
  if (!caseSensitive) {
    const TUpperCaser caser;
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
  for (size_t k = 0; k < n; ++k) {
    const char* key = caseSensitive ? texts[k] : upperKeys.data() + upperStarts[k];
    entries.push_back({{0, 0}, key, static_cast<int32_t>(k)});
  }
  SortEntries(entries, descending);
  for (size_t k = 0; k < n; ++k) order[k] = entries[k].From;
  return order;
}

TZKStrList::TZKStrList() = default;

TZKStrList::~TZKStrList() = default;

void TZKStrList::Clear() {
  first_ = nullptr;
  last_ = nullptr;
  count_ = 0;
  lastAccessed_ = nullptr;
  sorted_ = false;
  sortedCaseSensitive_ = true;
  positionIndex_.clear();
  free_ = nullptr;
  size_t retained = 0;
  for (const TChunk& chunk : chunks_) retained += chunk.Size;
  if (retained > MAX_RETAINED_ITEMS) {
    chunks_.clear();
  } else {
    for (size_t c = 0; c < chunks_.size() && c <= chunkIndex_; ++c) {
      const size_t used = c < chunkIndex_ ? chunks_[c].Size : chunkUsed_;
      for (size_t i = 0; i < used; ++i) std::string().swap(chunks_[c].Items[i].Str);
    }
  }
  chunkIndex_ = 0;
  chunkUsed_ = 0;
}

TSLItem* TZKStrList::NewItem(std::string s) {
  TSLItem* item = free_;
  if (item != nullptr) {
    free_ = item->Next;
  } else {
    if (chunks_.empty() || chunkUsed_ == chunks_[chunkIndex_].Size) {
      if (!chunks_.empty() && chunkIndex_ + 1 < chunks_.size()) {
        ++chunkIndex_;
      } else {
        // Chunks grow with the list, so short lists stay small and long ones allocate rarely.
        const size_t size = chunks_.empty() ? FIRST_CHUNK_ITEMS
                                            : std::min(chunks_.back().Size * 2, MAX_CHUNK_ITEMS);
        chunks_.push_back({std::make_unique<TSLItem[]>(size), size});
        chunkIndex_ = chunks_.size() - 1;
      }
      chunkUsed_ = 0;
    }
    item = &chunks_[chunkIndex_].Items[chunkUsed_++];
  }
  item->Str = std::move(s);
  item->Next = nullptr;
  item->Prev = nullptr;
  SetByteHashes(*item);
  return item;
}

void TZKStrList::FreeItem(TSLItem* item) {
  std::string().swap(item->Str);
  item->Index = -1;
  item->Prev = nullptr;
  item->Next = free_;
  free_ = item;
}

TSLItem* TZKStrList::Append(std::string s) {
  TSLItem* item = NewItem(std::move(s));
  item->Index = count_;
  item->Prev = last_;
  if (last_ != nullptr) {
    last_->Next = item;
  } else {
    first_ = item;
  }
  last_ = item;
  ++count_;
  if (item->Index > 0 && item->Index % IndexStep == 0) positionIndex_.push_back(item);
  return item;
}

PSLItem TZKStrList::Add(std::string s) {
  sorted_ = false;
  return Append(std::move(s));
}

void TZKStrList::AddStrings(const TZKStrList& other) {
  // The count is taken first, so adding a list to itself copies it once instead of looping.
  const int32_t n = other.count_;
  const TSLItem* item = other.first_;
  for (int32_t i = 0; i < n && item != nullptr; ++i, item = item->Next) Append(item->Str);
  sorted_ = false;
}

TSLItem* TZKStrList::Locate(int32_t pos) const {
  if (last_->Index == pos) return last_;
  if (first_->Index == pos) return first_;
  TSLItem* start = nullptr;
  if (!positionIndex_.empty() && count_ >= IndexStep) {
    int64_t k = pos / IndexStep - 1;
    const auto highest = static_cast<int64_t>(positionIndex_.size()) - 1;
    if (k < 0) {
      k = 0;
      start = positionIndex_[0];
    } else if (k > highest) {
      start = last_;
    } else {
      if (k < highest && pos % positionIndex_[static_cast<size_t>(k)]->Index > IndexStep / 2) {
        ++k;
      }
      start = positionIndex_[static_cast<size_t>(k)];
    }
  }
  TSLItem* item = start;
  if (item != nullptr) {
    if (item->Index < pos) {
      while (item->Index != pos) item = item->Next;
    } else {
      while (item->Index != pos) item = item->Prev;
    }
  } else if (count_ / 2 < pos) {
    item = last_;
    while (item->Index != pos) item = item->Prev;
  } else {
    item = first_;
    while (item->Index != pos) item = item->Next;
  }
  return item;
}

PSLItem TZKStrList::Insert(int32_t pos, std::string s) {
  if (pos < 0 || pos >= count_) RaiseOutOfRange("Insert");
  TSLItem* x = Locate(pos);
  TSLItem* item = NewItem(std::move(s));
  item->Index = pos;
  item->Prev = x->Prev;
  item->Next = x;
  if (item->Prev != nullptr) {
    item->Prev->Next = item;
  } else {
    first_ = item;
  }
  x->Prev = item;
  for (TSLItem* it = x; it != nullptr; it = it->Next) ++it->Index;
  lastAccessed_ = nullptr;
  ++count_;
  sorted_ = false;
  if (item->Index > 0 && item->Index % IndexStep == 0) positionIndex_.push_back(item);
  return item;
}

const std::string& TZKStrList::GetItems(int32_t pos) {
  if (pos < 0 || pos >= count_) RaiseOutOfRange("GetItems");
  TSLItem* item = nullptr;
  if (lastAccessed_ != nullptr) {
    if (lastAccessed_->Index == pos) {
      item = lastAccessed_;
    } else if (lastAccessed_->Next != nullptr && lastAccessed_->Next->Index == pos) {
      item = lastAccessed_->Next;
    } else if (lastAccessed_->Prev != nullptr && lastAccessed_->Prev->Index == pos) {
      item = lastAccessed_->Prev;
    }
  }
  if (item == nullptr) item = Locate(pos);
  lastAccessed_ = item;
  return item->Str;
}

void TZKStrList::SetItems(int32_t pos, std::string s) {
  if (pos < 0 || pos >= count_) RaiseOutOfRange("SetItems");
  TSLItem* item = Locate(pos);
  item->Str = std::move(s);
  SetByteHashes(*item);
  sorted_ = false;
}

// The texts are moved between the items instead of making the items anew: an item made again
// from the same text would carry the same hashes, so only the allocations would differ. The
// items keep their places in memory, so the sorted list is still walked in storage order.
void TZKStrList::Sort(bool caseSensitive, bool descending) {
  if (count_ < 2) return;
  const auto n = static_cast<size_t>(count_);
  std::vector<TSLItem*> items;
  items.reserve(n);
  std::vector<TSortEntry> entries;
  entries.reserve(n);
  std::vector<std::string> keys;
  std::optional<TUpperCaser> caser;
  if (!caseSensitive) {
    keys.resize(n);
    caser.emplace();
  }
  for (TSLItem* it = first_; it != nullptr; it = it->Next) {
    const auto k = static_cast<int32_t>(items.size());
    items.push_back(it);
    if (caseSensitive) {
      entries.push_back({{0, 0}, it->Str.c_str(), k});
      // As for an item made anew: its upper-case hashes are taken again on first use.
      it->UpperHashesValid = false;
    } else {
      std::string& key = keys[static_cast<size_t>(k)];
      caser->Upper(it->Str, key);
      // The upper-cased form is at hand already; a later case-insensitive clean-up reuses it.
      SetUpperHashes(*it, key);
      entries.push_back({{0, 0}, key.c_str(), k});
    }
  }
  SortEntries(entries, descending);

  // Position k receives the content of position entries[k].From, one cycle of the permutation
  // at a time.
  std::vector<bool> placed(n, false);
  TItemContent held;
  for (size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    MoveContent(*items[k], held);
    size_t j = k;
    for (;;) {
      placed[j] = true;
      const auto from = static_cast<size_t>(entries[j].From);
      if (from == k) {
        MoveContent(held, *items[j]);
        break;
      }
      MoveContent(*items[from], *items[j]);
      j = from;
    }
  }
  lastAccessed_ = nullptr;
  sorted_ = true;
  sortedCaseSensitive_ = caseSensitive;
}

void TZKStrList::Unlink(TSLItem* item) {
  if (item->Next != nullptr) {
    item->Next->Prev = item->Prev;
  } else {
    last_ = item->Prev;
  }
  if (item->Prev != nullptr) {
    item->Prev->Next = item->Next;
  } else {
    first_ = item->Next;
  }
  --count_;
  FreeItem(item);
}

void TZKStrList::RebuildPositionIndex() {
  positionIndex_.clear();
  for (TSLItem* it = first_; it != nullptr; it = it->Next) {
    if (it->Index > 0 && it->Index % IndexStep == 0) positionIndex_.push_back(it);
  }
}

int32_t TZKStrList::RemoveDuplicates(bool caseSensitive) {
  if (count_ < 2) return 0;
  int32_t removed = 0;
  std::string scratch;
  std::unique_ptr<TUpperCaser> caser;
  if (!caseSensitive) caser = std::make_unique<TUpperCaser>();
  // The upper-case hashes first, in a pass of their own: mixed with the key look-ups below, the
  // long computations would keep the processor from overlapping the look-ups' cache misses.
  if (!caseSensitive) {
    for (TSLItem* it = first_; it != nullptr; it = it->Next)
      EnsureUpperHashes(*it, *caser, scratch);
  }
  auto keyOf = [caseSensitive](const TSLItem& item) { return HashKey(item, caseSensitive); };
  TTextComparer comparer(caser.get());

  if (sorted_ && sortedCaseSensitive_ == caseSensitive) {
    TSLItem* kept = first_;
    uint64_t keptKey = keyOf(*kept);
    for (TSLItem* it = kept->Next; it != nullptr;) {
      TSLItem* next = it->Next;
      const uint64_t key = keyOf(*it);
      if (key == keptKey && comparer.Same(*kept, *it)) {
        Unlink(it);
        ++removed;
      } else {
        kept = it;
        keptKey = key;
      }
      it = next;
    }
  } else {
    // Equal texts are an equivalence, so keeping the first item of each text is exactly what
    // comparing every item with all later ones yields, in linear time.
    TKeptItemSet kept(static_cast<size_t>(count_));
    for (TSLItem* it = first_; it != nullptr;) {
      TSLItem* next = it->Next;
      if (!kept.Insert(*it, keyOf(*it), comparer)) {
        Unlink(it);
        ++removed;
      }
      it = next;
    }
  }

  int32_t index = 0;
  for (TSLItem* it = first_; it != nullptr; it = it->Next) it->Index = index++;
  lastAccessed_ = nullptr;
  if (removed > 0) RebuildPositionIndex();
  return removed;
}

void TZKStrList::ToArray(TStringArray& out) const {
  out.clear();
  out.reserve(static_cast<size_t>(count_));
  for (const TSLItem* it = first_; it != nullptr; it = it->Next) out.push_back(it->Str);
}
