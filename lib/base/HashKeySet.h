// A set of item pointers keyed by 64-bit hashes, by open addressing with linear probing. Distinct
// items may share a key, so a key match counts only when the caller's comparison confirms it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename TItem>
class THashKeySet {
 public:
  // Room for expected items at most half full. The low bits of a key choose its first slot, so
  // keys must be well mixed there.
  explicit THashKeySet(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, TSlot{});
    mask_ = capacity - 1;
  }

  // False when an item with the same key that same(kept, item) confirms is in the set already;
  // otherwise item is added.
  template <typename TSame>
  bool Insert(TItem& item, uint64_t key, TSame&& same) {
    for (size_t i = static_cast<size_t>(key) & mask_;; i = (i + 1) & mask_) {
      TSlot& slot = slots_[i];
      if (slot.Item == nullptr) {
        slot = TSlot{key, &item};
        return true;
      }
      if (slot.Key == key && same(*slot.Item, item)) return false;
    }
  }

 private:
  struct TSlot {
    uint64_t Key = 0;
    TItem* Item = nullptr;
  };
  std::vector<TSlot> slots_;
  size_t mask_ = 0;
};
