#include "base/StrList.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/Exceptions.h"
#include "base/HashKeySet.h"
#include "base/TextSort.h"

namespace {

void SetByteHashes(TSLItem& item) {
  item.Hashes.Hash31 = Hash31(item.Str);
  item.Hashes.XxHash = XxHash32(item.Str.data(), item.Str.size());
  item.UpperHashesValid = false;
}

void SetUpperHashes(TSLItem& item, std::string_view upper) {
  item.Hashes.Hash31Upper = Hash31(upper);
  item.Hashes.XxHashUpper = XxHash32(upper.data(), upper.size());
  item.UpperHashesValid = true;
}

void EnsureUpperHashes(TSLItem& item, const TLocaleUpperCaser& caser, std::string& scratch) {
  if (item.UpperHashesValid) return;
  caser.Upper(item.Str, scratch);
  SetUpperHashes(item, scratch);
}

// The xxHash in the low half: well mixed, as the kept-item set wants its keys.
uint64_t HashKey(const TSLItem& item, bool caseSensitive) {
  const uint32_t a = caseSensitive ? item.Hashes.Hash31 : item.Hashes.Hash31Upper;
  const uint32_t b = caseSensitive ? item.Hashes.XxHash : item.Hashes.XxHashUpper;
  return (static_cast<uint64_t>(a) << 32) | b;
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
  explicit TTextComparer(const TLocaleUpperCaser* caser) : caser_(caser) {}
  bool Same(const TSLItem& a, const TSLItem& b) {
    if (a.Str == b.Str) return true;
    if (caser_ == nullptr) return false;
    caser_->Upper(a.Str, upperA_);
    caser_->Upper(b.Str, upperB_);
    return upperA_ == upperB_;
  }

 private:
  const TLocaleUpperCaser* caser_;
  std::string upperA_;
  std::string upperB_;
};

// Storage a cleared list keeps for its next fill; beyond it, Clear gives everything back.
constexpr size_t MAX_RETAINED_ITEMS = 65536;

[[noreturn]] void RaiseOutOfRange(const char* operation) {
  throw Exception(std::string("Exception! TZKStrList.") + operation + ": Index out of range");
}

}  // namespace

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
  items_.Clear(MAX_RETAINED_ITEMS, [](TSLItem& item) { std::string().swap(item.Str); });
}

TSLItem* TZKStrList::NewItem(std::string s) {
  TSLItem* item = items_.New();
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
  items_.Free(item);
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
  std::vector<const char*> sortKeys;
  sortKeys.reserve(n);
  std::vector<std::string> keys;
  std::optional<TLocaleUpperCaser> caser;
  if (!caseSensitive) {
    keys.resize(n);
    caser.emplace();
  }
  for (TSLItem* it = first_; it != nullptr; it = it->Next) {
    const auto k = static_cast<int32_t>(items.size());
    items.push_back(it);
    if (caseSensitive) {
      sortKeys.push_back(it->Str.c_str());
      // As for an item made anew: its upper-case hashes are taken again on first use.
      it->UpperHashesValid = false;
    } else {
      std::string& key = keys[static_cast<size_t>(k)];
      caser->Upper(it->Str, key);
      // The upper-cased form is at hand already; a later case-insensitive clean-up reuses it.
      SetUpperHashes(*it, key);
      sortKeys.push_back(key.c_str());
    }
  }
  const std::vector<uint32_t> order = KeySortOrder(sortKeys, descending);

  // Position k receives the content of position order[k], one cycle of the permutation at a
  // time.
  std::vector<bool> placed(n, false);
  TItemContent held;
  for (size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    MoveContent(*items[k], held);
    size_t j = k;
    for (;;) {
      placed[j] = true;
      const auto from = static_cast<size_t>(order[j]);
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
  std::unique_ptr<TLocaleUpperCaser> caser;
  if (!caseSensitive) caser = std::make_unique<TLocaleUpperCaser>();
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
    THashKeySet<TSLItem> kept(static_cast<size_t>(count_));
    auto same = [&comparer](const TSLItem& a, const TSLItem& b) { return comparer.Same(a, b); };
    for (TSLItem* it = first_; it != nullptr;) {
      TSLItem* next = it->Next;
      if (!kept.Insert(*it, keyOf(*it), same)) {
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
