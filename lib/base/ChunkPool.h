// A pool of list items stored in chunks that grow with use, so that a long list costs one
// allocation per chunk instead of one per item. Given-back items wait in a free chain linked
// through their Next member and are handed out again first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

template <typename TItem, size_t FirstChunkItems, size_t MaxChunkItems>
class TChunkPool {
 public:
  // An item from the free chain, else the next unused one; what it held before stays there for
  // the caller to overwrite.
  TItem* New() {
    if (free_ != nullptr) {
      TItem* item = free_;
      free_ = item->Next;
      return item;
    }
    if (chunks_.empty() || used_ == chunks_[current_].Size) {
      if (!chunks_.empty() && current_ + 1 < chunks_.size()) {
        ++current_;
      } else {
        const size_t size =
            chunks_.empty() ? FirstChunkItems : std::min(chunks_.back().Size * 2, MaxChunkItems);
        chunks_.push_back({std::make_unique<TItem[]>(size), size});
        current_ = chunks_.size() - 1;
      }
      used_ = 0;
    }
    return &chunks_[current_].Items[used_++];
  }

  void Free(TItem* item) {
    item->Next = free_;
    free_ = item;
  }

  // Takes back every item. Beyond maxRetained items the storage is released; otherwise it is
  // kept for the next fill (a scratch list filled again and again), and every item handed out
  // so far is passed to reset first.
  template <typename TReset>
  void Clear(size_t maxRetained, TReset&& reset) {
    free_ = nullptr;
    size_t retained = 0;
    for (const TChunk& chunk : chunks_) retained += chunk.Size;
    if (retained > maxRetained) {
      chunks_.clear();
    } else {
      for (size_t c = 0; c < chunks_.size() && c <= current_; ++c) {
        const size_t used = c < current_ ? chunks_[c].Size : used_;
        for (size_t i = 0; i < used; ++i) reset(chunks_[c].Items[i]);
      }
    }
    current_ = 0;
    used_ = 0;
  }

 private:
  struct TChunk {
    std::unique_ptr<TItem[]> Items;
    size_t Size = 0;
  };
  std::vector<TChunk> chunks_;
  size_t current_ = 0;  // the chunk being filled
  size_t used_ = 0;     // items of that chunk handed out
  TItem* free_ = nullptr;
};
