#include "base/PackedNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "base/TextHashes.h"
#include "base/TextSort.h"
#include "base/WorkerPool.h"

namespace {

// Blocks grow with the list, so a few names cost a small block and many names few allocations.
// They stay small enough that the unused end of a scan's last block is little beside its names.
constexpr size_t FIRST_BLOCK_BYTES = 4096;
constexpr size_t MAX_BLOCK_BYTES = size_t(64) << 10;

// A table of at most half its slots used, for count names.
size_t TableCapacity(size_t count) {
  size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  return capacity;
}

// Duplicates are looked for in batches of whole directory texts of about this many names; the
// cost per name, for the worker count.
constexpr size_t DEDUPLICATION_BATCH_NAMES = 16384;
constexpr double MS_PER_DEDUPLICATED_NAME = 0.00005;

// A block whose unused end is at least this large, and more than its used part, is not kept so.
constexpr size_t SHRINK_MIN_UNUSED = 4096;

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

void TPackedNames::Commit(const char* text) {
  texts_.PushBack(text);
  sorted_ = false;
}

void TPackedNames::NoteDirectory(std::string_view dir, std::string_view entry) {
  if (!runsValid_) return;
  // An entry with a "/" could make the name of another directory text.
  if (entry.find('/') != std::string_view::npos) {
    runsValid_ = false;
    runs_.clear();
    return;
  }
  if (!runs_.empty() && RunDirectory(runs_.back()) == dir) return;
  runs_.push_back({Count(), dir.size()});
}

void TPackedNames::Add(std::string_view name) {
  runsValid_ = false;
  runs_.clear();
  char* text = Place(name.size());
  std::memcpy(text, name.data(), name.size());
  Commit(text);
}

void TPackedNames::AddPath(std::string_view dir, std::string_view entry) {
  NoteDirectory(dir, entry);
  const size_t length = dir.size() + 1 + entry.size();
  char* text = Place(length);
  std::memcpy(text, dir.data(), dir.size());
  text[dir.size()] = '/';
  std::memcpy(text + dir.size() + 1, entry.data(), entry.size());
  Commit(text);
}

void TPackedNames::ShrinkLastBlock() {
  if (blocks_.empty()) return;
  TBlock& last = blocks_.back();
  const size_t unused = last.Size - last.Used;
  if (unused < SHRINK_MIN_UNUSED || unused <= last.Used) return;
  TBlock shrunk{std::make_unique_for_overwrite<char[]>(last.Used), last.Used, last.Used};
  std::memcpy(shrunk.Bytes.get(), last.Bytes.get(), last.Used);
  // The texts in the old block move with its bytes, by the same offset.
  const auto from = reinterpret_cast<uintptr_t>(last.Bytes.get());
  for (size_t i = 0; i < Count(); ++i) {
    const char*& text = texts_[i];
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    if (at >= from && at < from + last.Used) text = shrunk.Bytes.get() + (at - from);
  }
  last = std::move(shrunk);
}

void TPackedNames::Append(TPackedNames&& other, size_t count) {
  count = std::min(count, other.Count());
  // The other list stops growing here: its last block keeps only what it holds.
  other.ShrinkLastBlock();
  if (runsValid_ && other.runsValid_) {
    for (const TDirRun& run : other.runs_) {
      if (run.First >= count) break;
      runs_.push_back({Count() + run.First, run.DirLength});
    }
  } else {
    runsValid_ = false;
    runs_.clear();
  }
  for (size_t i = 0; i < count; ++i) texts_.PushBack(other.texts_[i]);
  TakeBlocksOf(other);
  if (count > 0) sorted_ = false;
  other.Clear();
}

void TPackedNames::KeepBytesOf(TPackedNames&& other) {
  other.ShrinkLastBlock();
  TakeBlocksOf(other);
  other.Clear();
}

void TPackedNames::TakeBlocksOf(TPackedNames& other) {
  // This list may still add names: its last block stays the one to fill next (the other
  // list's last one when this list had none).
  const ptrdiff_t at = blocks_.empty() ? 0 : ptrdiff_t(blocks_.size() - 1);
  blocks_.insert(blocks_.begin() + at, std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
}

void TPackedNames::Clear() {
  blocks_.clear();
  texts_.Clear();
  runs_.clear();
  runsValid_ = true;
  sorted_ = false;
  sortedCaseSensitive_ = true;
}

void TPackedNames::Sort(bool caseSensitive, bool descending) {
  if (Count() < 2) return;
  std::vector<const char*> texts(Count());
  for (size_t k = 0; k < texts.size(); ++k) texts[k] = texts_[k];
  const std::vector<int32_t> order = TextSortOrder(texts, caseSensitive, descending);
  for (size_t k = 0; k < order.size(); ++k) texts_[k] = texts[size_t(order[k])];
  // The order no longer follows the directories.
  runsValid_ = false;
  runs_.clear();
  sorted_ = true;
  sortedCaseSensitive_ = caseSensitive;
}

// Within one directory text the entries tell the names apart: each is looked up among the
// earlier ones of that text, in list order, so the first of equal names stays. The texts are
// independent of each other, so batches of them may be looked through on workers at once, each
// batch with tables of its own and marking only its own names.
void TPackedNames::MarkDuplicatesByRuns(std::vector<uint8_t>& removed, TWorkerPool* pool) const {
  // The runs of one directory text next to each other, each text's runs in list order.
  std::vector<uint32_t> order(runs_.size());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return RunDirectory(runs_[a]) < RunDirectory(runs_[b]);
  });
  auto runEnd = [this](size_t r) { return r + 1 < runs_.size() ? runs_[r + 1].First : Count(); };
  // Each text's group of runs, as a range of order, with its number of names.
  struct TGroup {
    size_t Begin = 0;
    size_t End = 0;
    size_t Names = 0;
  };
  std::vector<TGroup> groups;
  for (size_t g = 0; g < order.size();) {
    TGroup group{g, g + 1, runEnd(order[g]) - runs_[order[g]].First};
    while (group.End < order.size() &&
           RunDirectory(runs_[order[group.End]]) == RunDirectory(runs_[order[g]])) {
      group.Names += runEnd(order[group.End]) - runs_[order[group.End]].First;
      ++group.End;
    }
    groups.push_back(group);
    g = group.End;
  }
  auto markGroup = [&](const TGroup& group, std::vector<uint32_t>& slots) {
    const size_t skip = runs_[order[group.Begin]].DirLength + 1;  // the directory and its "/"
    slots.assign(TableCapacity(group.Names), 0);  // position + 1 of a name kept; 0 is free
    const size_t mask = slots.size() - 1;
    for (size_t k = group.Begin; k < group.End; ++k) {
      for (size_t i = runs_[order[k]].First; i < runEnd(order[k]); ++i) {
        const std::string_view entry = std::string_view(texts_[i]).substr(skip);
        size_t s = XxHash32(entry.data(), entry.size()) & mask;
        bool equal = false;
        for (; slots[s] != 0; s = (s + 1) & mask) {
          if (std::strcmp(texts_[slots[s] - 1] + skip, entry.data()) == 0) {
            equal = true;
            break;
          }
        }
        if (equal) {
          removed[i] = 1;
        } else {
          slots[s] = uint32_t(i + 1);
        }
      }
    }
  };
  // Batches of whole groups of about DEDUPLICATION_BATCH_NAMES names, in order.
  std::vector<size_t> batchEnds;
  for (size_t g = 0, names = 0; g < groups.size(); ++g) {
    names += groups[g].Names;
    if (names >= DEDUPLICATION_BATCH_NAMES || g + 1 == groups.size()) {
      batchEnds.push_back(g + 1);
      names = 0;
    }
  }
  auto markBatch = [&](size_t b) {
    std::vector<uint32_t> slots;
    for (size_t g = b == 0 ? 0 : batchEnds[b - 1]; g < batchEnds[b]; ++g)
      markGroup(groups[g], slots);
  };
  const int32_t workerCount =
      pool == nullptr || batchEnds.size() < 2
          ? 0
          : WorkerCountFor(double(Count()) * MS_PER_DEDUPLICATED_NAME,
                           int32_t(std::min<size_t>(batchEnds.size(), MAX_WORKERS)));
  TWorkerPool& workers = workerCount > 0 ? pool->Share(workerCount) : TWorkerPool::NoWorkers();
  // Each batch is done once whoever runs it (a batch handed back is done again by this thread:
  // marking the same names again marks the same ones).
  RunChunks(workers, StageHelpers(workers, workerCount), batchEnds.size(), markBatch);
}

// Open addressing over the names kept so far: the hash beside the position, so that a probe
// compares texts only where the hashes agree.
void TPackedNames::MarkDuplicatesAll(std::vector<uint8_t>& removed) const {
  const size_t n = Count();
  std::vector<uint64_t> slots(TableCapacity(n), 0);  // hash << 32 | position + 1; 0 is free
  const size_t mask = slots.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view name = texts_[i];
    const uint32_t hash = XxHash32(name.data(), name.size());
    size_t s = hash & mask;
    for (; slots[s] != 0; s = (s + 1) & mask) {
      if (uint32_t(slots[s] >> 32) == hash &&
          std::strcmp(texts_[uint32_t(slots[s]) - 1], name.data()) == 0) {
        removed[i] = 1;
        break;
      }
    }
    if (removed[i] == 0) slots[s] = (uint64_t(hash) << 32) | uint64_t(i + 1);
  }
}

size_t TPackedNames::RemoveDuplicates(TWorkerPool* pool) {
  const size_t n = Count();
  if (n < 2) return 0;
  size_t kept = 0;  // names kept so far, at the front in their order
  if (sorted_ && sortedCaseSensitive_) {
    // Sorted the same way: equal names are neighbours, so each is compared with the last kept.
    kept = 1;
    for (size_t i = 1; i < n; ++i) {
      if (std::strcmp(texts_[i], texts_[kept - 1]) != 0) texts_[kept++] = texts_[i];
    }
  } else {
    std::vector<uint8_t> removed(n, 0);
    if (runsValid_) {
      MarkDuplicatesByRuns(removed, pool);
    } else {
      MarkDuplicatesAll(removed);
    }
    for (size_t i = 0; i < n; ++i) {
      if (removed[i] == 0) texts_[kept++] = texts_[i];
    }
  }
  texts_.Truncate(kept);
  // The positions moved: the runs no longer say where a directory's names are.
  runsValid_ = false;
  runs_.clear();
  return n - kept;
}
