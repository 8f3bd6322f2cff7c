#include "base/PackedNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/StrList.h"

namespace {

// Blocks grow with the list, so a few names cost a small block and many names few allocations.
// They stay small enough that the unused end of a scan's last block is little beside its names.
constexpr size_t FIRST_BLOCK_BYTES = 4096;
constexpr size_t MAX_BLOCK_BYTES = size_t(64) << 10;

uint64_t NameKey(std::string_view name) {
  return (uint64_t(name.size()) << 32) | XxHash32(name.data(), name.size());
}

size_t KeyLength(uint64_t key) {
  return size_t(key >> 32);
}

bool SameName(const char* a, const char* b, uint64_t key) {
  return std::memcmp(a, b, KeyLength(key)) == 0;
}

}  // namespace

void TPackedNames::AddBlock(size_t size) {
  // Not cleared: only the bytes written are ever read, and untouched pages cost no memory.
  blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 1});
  blocks_.back().Bytes[0] = '\0';
}

char* TPackedNames::Place(size_t length) {
  const size_t needed = length + 1;
  if (blocks_.empty() || blocks_.back().Size - blocks_.back().Used < needed) {
    const size_t grown =
        blocks_.empty() ? FIRST_BLOCK_BYTES : std::min(blocks_.back().Size * 2, MAX_BLOCK_BYTES);
    AddBlock(std::max(grown, needed + 1));
  }
  TBlock& block = blocks_.back();
  char* text = block.Bytes.get() + block.Used;
  text[length] = '\0';
  block.Used += needed;
  return text;
}

void TPackedNames::Commit(const char* text, size_t length) {
  if (KeysComplete()) keys_.push_back(NameKey(std::string_view(text, length)));
  texts_.push_back(text);
  sorted_ = false;
}

void TPackedNames::Add(std::string_view name) {
  char* text = Place(name.size());
  std::memcpy(text, name.data(), name.size());
  Commit(text, name.size());
}

void TPackedNames::AddPath(std::string_view dir, std::string_view entry) {
  const size_t length = dir.size() + 1 + entry.size();
  char* text = Place(length);
  std::memcpy(text, dir.data(), dir.size());
  text[dir.size()] = '/';
  std::memcpy(text + dir.size() + 1, entry.data(), entry.size());
  Commit(text, length);
}

void TPackedNames::Append(TPackedNames&& other, size_t count) {
  count = std::min(count, other.Count());
  if (KeysComplete() && other.KeysComplete()) {
    keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.begin() + ptrdiff_t(count));
  } else {
    keys_.clear();
  }
  texts_.insert(texts_.end(), other.texts_.begin(), other.texts_.begin() + ptrdiff_t(count));
  // The other list's last block stays the one to fill next only when this list had none.
  if (blocks_.empty()) {
    blocks_ = std::move(other.blocks_);
  } else {
    blocks_.insert(blocks_.begin() + ptrdiff_t(blocks_.size() - 1),
                   std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
  }
  if (count > 0) sorted_ = false;
  other.Clear();
}

void TPackedNames::Clear() {
  blocks_.clear();
  texts_.clear();
  keys_.clear();
  sorted_ = false;
  sortedCaseSensitive_ = true;
}

void TPackedNames::Sort(bool caseSensitive, bool descending) {
  if (Count() < 2) return;
  const std::vector<int32_t> order = TextSortOrder(texts_, caseSensitive, descending);
  std::vector<const char*> texts(Count());
  for (size_t k = 0; k < order.size(); ++k) texts[k] = texts_[size_t(order[k])];
  texts_ = std::move(texts);
  if (KeysComplete()) {
    std::vector<uint64_t> keys(Count());
    for (size_t k = 0; k < order.size(); ++k) keys[k] = keys_[size_t(order[k])];
    keys_ = std::move(keys);
  }
  sorted_ = true;
  sortedCaseSensitive_ = caseSensitive;
}

size_t TPackedNames::RemoveDuplicates() {
  const size_t n = Count();
  if (n < 2) return 0;
  if (!KeysComplete()) {
    keys_.resize(n);
    for (size_t i = 0; i < n; ++i) keys_[i] = NameKey(texts_[i]);
  }
  size_t kept = 0;  // names kept so far, at the front in their order
  if (sorted_ && sortedCaseSensitive_) {
    // Sorted the same way: equal names are neighbours, so each is compared with the last kept.
    kept = 1;
    for (size_t i = 1; i < n; ++i) {
      if (keys_[i] == keys_[kept - 1] && SameName(texts_[i], texts_[kept - 1], keys_[i])) continue;
      texts_[kept] = texts_[i];
      keys_[kept] = keys_[i];
      ++kept;
    }
  } else {
    // Open addressing over the names kept so far (position + 1; 0 is free). Distinct names may
    // share a key, so a match of the key is confirmed by comparing the bytes.
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<uint32_t> slots(capacity, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t key = keys_[i];
      bool duplicate = false;
      size_t s = size_t(key) & mask;  // the xxHash half: well mixed already
      for (; slots[s] != 0; s = (s + 1) & mask) {
        const size_t at = slots[s] - 1;
        if (keys_[at] == key && SameName(texts_[at], texts_[i], key)) {
          duplicate = true;
          break;
        }
      }
      if (duplicate) continue;
      texts_[kept] = texts_[i];
      keys_[kept] = key;
      slots[s] = uint32_t(kept + 1);
      ++kept;
    }
  }
  texts_.resize(kept);
  // Nothing after duplicate removal compares names: the keys give their room to the records.
  // A later removal takes them again.
  std::vector<uint64_t>().swap(keys_);
  return n - kept;
}
