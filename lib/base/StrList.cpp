#include "base/StrList.h"

#include <array>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/Exceptions.h"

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

struct SortEntry {
  std::string str;
  std::string key;  // upper-cased form for a case-insensitive sort, else empty
};

int Collate(const std::string& a, const std::string& b) {
  const int r = std::strcoll(a.c_str(), b.c_str());
  return (r > 0) - (r < 0);
}

class TQuickSorter {
 public:
  TQuickSorter(std::vector<SortEntry>& a, bool useKey, bool descending)
      : a_(a), useKey_(useKey), sign_(descending ? -1 : 1) {}

  // The partitioning is the classic one whose tie order is visible in the output. Only the
  // order in which the two halves are finished differs from plain recursion (smaller half
  // first, larger half in the loop), which changes nothing in the result but bounds the depth.
  void Sort(int64_t l, int64_t r) {
    while (l < r) {
      int64_t i = l;
      int64_t j = r;
      int64_t p = (l + r) / 2;
      do {
        while (Compare(i, p) < 0) ++i;
        while (Compare(j, p) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(a_[static_cast<size_t>(i)], a_[static_cast<size_t>(j)]);
          if (p == i) {
            p = j;
          } else if (p == j) {
            p = i;
          }
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - l < r - i) {
        if (l < j) Sort(l, j);
        l = i;
      } else {
        if (i < r) Sort(i, r);
        r = j;
      }
    }
  }

 private:
  int Compare(int64_t x, int64_t y) const {
    const SortEntry& ex = a_[static_cast<size_t>(x)];
    const SortEntry& ey = a_[static_cast<size_t>(y)];
    return sign_ * (useKey_ ? Collate(ex.key, ey.key) : Collate(ex.str, ey.str));
  }

  std::vector<SortEntry>& a_;
  bool useKey_;
  int sign_;
};

[[noreturn]] void RaiseOutOfRange(const char* operation) {
  throw Exception(std::string("Exception! TZKStrList.") + operation + ": Index out of range");
}

}  // namespace

TSLItem::~TSLItem() {
  // Each step detaches the next owner before the current one is released.
  std::unique_ptr<TSLItem> next = std::move(NextOwner);
  while (next) next = std::move(next->NextOwner);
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

TZKStrList::TZKStrList() = default;

TZKStrList::~TZKStrList() {
  Clear();
}

void TZKStrList::Clear() {
  // Released one by one from the front: the owning chain never unwinds recursively.
  while (first_) first_ = std::move(first_->NextOwner);
  last_ = nullptr;
  count_ = 0;
  lastAccessed_ = nullptr;
  sorted_ = false;
  sortedCaseSensitive_ = true;
  positionIndex_.clear();
}

TSLItem* TZKStrList::Append(std::string s) {
  auto owned = std::make_unique<TSLItem>();
  TSLItem* item = owned.get();
  item->Str = std::move(s);
  SetByteHashes(*item);
  item->Index = count_;
  item->Prev = last_;
  if (last_ != nullptr) {
    last_->Next = item;
    last_->NextOwner = std::move(owned);
  } else {
    first_ = std::move(owned);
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
  const TSLItem* item = other.first_.get();
  for (int32_t i = 0; i < n && item != nullptr; ++i, item = item->Next) Append(item->Str);
  sorted_ = false;
}

TSLItem* TZKStrList::Locate(int32_t pos) const {
  if (last_->Index == pos) return last_;
  if (first_->Index == pos) return first_.get();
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
    item = first_.get();
    while (item->Index != pos) item = item->Next;
  }
  return item;
}

PSLItem TZKStrList::Insert(int32_t pos, std::string s) {
  if (pos < 0 || pos >= count_) RaiseOutOfRange("Insert");
  TSLItem* x = Locate(pos);
  auto owned = std::make_unique<TSLItem>();
  TSLItem* item = owned.get();
  item->Str = std::move(s);
  SetByteHashes(*item);
  item->Index = pos;
  item->Prev = x->Prev;
  item->Next = x;
  std::unique_ptr<TSLItem>& owner = (x->Prev != nullptr) ? x->Prev->NextOwner : first_;
  item->NextOwner = std::move(owner);
  owner = std::move(owned);
  if (item->Prev != nullptr) item->Prev->Next = item;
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

void TZKStrList::Sort(bool caseSensitive, bool descending) {
  if (count_ < 2) return;
  std::vector<SortEntry> entries;
  entries.reserve(static_cast<size_t>(count_));
  for (TSLItem* it = first_.get(); it != nullptr; it = it->Next) {
    entries.push_back({std::move(it->Str), {}});
  }
  Clear();
  if (!caseSensitive) {
    const TUpperCaser caser;
    for (SortEntry& e : entries) caser.Upper(e.str, e.key);
  }
  TQuickSorter(entries, !caseSensitive, descending)
      .Sort(0, static_cast<int64_t>(entries.size()) - 1);
  for (SortEntry& e : entries) {
    TSLItem* item = Append(std::move(e.str));
    // The upper-cased form is at hand already; a later case-insensitive clean-up reuses it.
    if (!caseSensitive) SetUpperHashes(*item, e.key);
  }
  sorted_ = true;
  sortedCaseSensitive_ = caseSensitive;
}

void TZKStrList::Unlink(TSLItem* item) {
  std::unique_ptr<TSLItem>& owner = (item->Prev != nullptr) ? item->Prev->NextOwner : first_;
  std::unique_ptr<TSLItem> victim = std::move(owner);
  owner = std::move(victim->NextOwner);
  if (item->Next != nullptr) {
    item->Next->Prev = item->Prev;
  } else {
    last_ = item->Prev;
  }
  if (item->Prev != nullptr) item->Prev->Next = item->Next;
  --count_;
}

void TZKStrList::RebuildPositionIndex() {
  positionIndex_.clear();
  for (TSLItem* it = first_.get(); it != nullptr; it = it->Next) {
    if (it->Index > 0 && it->Index % IndexStep == 0) positionIndex_.push_back(it);
  }
}

int32_t TZKStrList::RemoveDuplicates(bool caseSensitive) {
  if (count_ < 2) return 0;
  int32_t removed = 0;
  std::string scratch;
  std::unique_ptr<TUpperCaser> caser;
  if (!caseSensitive) caser = std::make_unique<TUpperCaser>();
  auto keyOf = [&](TSLItem& item) {
    if (!caseSensitive) EnsureUpperHashes(item, *caser, scratch);
    return HashKey(item, caseSensitive);
  };

  if (sorted_ && sortedCaseSensitive_ == caseSensitive) {
    TSLItem* kept = first_.get();
    uint64_t keptKey = keyOf(*kept);
    for (TSLItem* it = kept->Next; it != nullptr;) {
      TSLItem* next = it->Next;
      const uint64_t key = keyOf(*it);
      if (key == keptKey) {
        Unlink(it);
        ++removed;
      } else {
        kept = it;
        keptKey = key;
      }
      it = next;
    }
  } else {
    // Equality of the hash pair is an equivalence, so keeping the first item of each key is
    // exactly what comparing every item with all later ones yields, in linear time.
    std::unordered_set<uint64_t> seen;
    seen.reserve(static_cast<size_t>(count_));
    for (TSLItem* it = first_.get(); it != nullptr;) {
      TSLItem* next = it->Next;
      if (!seen.insert(keyOf(*it)).second) {
        Unlink(it);
        ++removed;
      }
      it = next;
    }
  }

  int32_t index = 0;
  for (TSLItem* it = first_.get(); it != nullptr; it = it->Next) it->Index = index++;
  lastAccessed_ = nullptr;
  if (removed > 0) RebuildPositionIndex();
  return removed;
}

void TZKStrList::ToArray(TStringArray& out) const {
  out.clear();
  out.reserve(static_cast<size_t>(count_));
  for (const TSLItem* it = first_.get(); it != nullptr; it = it->Next) out.push_back(it->Str);
}
