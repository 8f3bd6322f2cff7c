// TPackedNames: the found path names, packed. The bytes of the names lie one after the other in
// blocks shared by many names, each name with its terminating NUL and after a NUL (a block
// begins with one); beside every name the list keeps only where it starts, so that a long list
// costs little more than its bytes. It sorts as TZKStrList does and keeps the survivors it keeps.
// Names added as directory + "/" + entry are remembered in runs of one directory text: two such
// names of different directory texts can never be equal (an entry holds no "/"), so duplicates are
// looked for only among the names of one directory text, with a table of that size, made and given
// back by the removal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class TWorkerPool;

// Where each name starts, in list order, in chunks of a fixed size: the list grows without ever
// holding an old and a new copy of its positions, and leaves at most one chunk unused.
class TNameStarts {
 public:
  TNameStarts() = default;
  // A list moved from is empty, as its chunks went with the move.
  TNameStarts(TNameStarts&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  TNameStarts& operator=(TNameStarts&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    other.chunks_.clear();
    return *this;
  }
  TNameStarts(const TNameStarts&) = delete;
  TNameStarts& operator=(const TNameStarts&) = delete;

  size_t Size() const { return size_; }
  const char* operator[](size_t i) const { return chunks_[i >> CHUNK_SHIFT][i & CHUNK_MASK]; }
  const char*& operator[](size_t i) { return chunks_[i >> CHUNK_SHIFT][i & CHUNK_MASK]; }
  void PushBack(const char* text) {
    if ((size_ & CHUNK_MASK) == 0 && (size_ >> CHUNK_SHIFT) == chunks_.size())
      chunks_.push_back(std::make_unique_for_overwrite<const char*[]>(CHUNK));
    (*this)[size_++] = text;
  }
  // Keeps the first count positions.
  void Truncate(size_t count) {
    size_ = std::min(size_, count);
    chunks_.resize((size_ + CHUNK - 1) >> CHUNK_SHIFT);
  }
  void Clear() {
    chunks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t CHUNK_SHIFT = 10;
  static constexpr size_t CHUNK = size_t{1} << CHUNK_SHIFT;
  static constexpr size_t CHUNK_MASK = CHUNK - 1;
  std::vector<std::unique_ptr<const char*[]>> chunks_;
  size_t size_ = 0;
};

class TPackedNames {
 public:
  TPackedNames() = default;
  TPackedNames(TPackedNames&&) = default;
  TPackedNames& operator=(TPackedNames&&) = default;
  TPackedNames(const TPackedNames&) = delete;
  TPackedNames& operator=(const TPackedNames&) = delete;

  // A name holds no NUL byte (no path does).
  void Add(std::string_view name);
  // The name dir + "/" + entry, written straight into the block. An entry holding a "/" is
  // taken as it is, but then the list no longer tells names apart by their directories.
  void AddPath(std::string_view dir, std::string_view entry);
  // Moves the first count names of other (all of them by default) behind this list's names.
  // The names move with their blocks, without a copy; other is left empty.
  void Append(TPackedNames&& other, size_t count = SIZE_MAX);
  // The list stops growing: its last block keeps only what it holds, so that from here on no
  // name moves when the list's blocks go to another (Append, KeepBytesOf).
  void StopGrowing() { ShrinkLastBlock(); }
  // Moves the blocks of other here without its names' positions: the names stay where they lie
  // once other has stopped growing, alive as long as this list, which counts none of them. For
  // names whose one list is kept elsewhere (a record each pointing at its name). other is left
  // empty.
  void KeepBytesOf(TPackedNames&& other);
  void Clear();

  size_t Count() const { return texts_.Size(); }
  bool Empty() const { return texts_.Size() == 0; }
  // The name at position i, NUL-terminated; it stays in place until the list is cleared or
  // destroyed, whatever Sort and RemoveDuplicates do.
  const char* Text(size_t i) const { return texts_[i]; }
  std::string_view operator[](size_t i) const { return texts_[i]; }

  // The order of TZKStrList::Sort(caseSensitive, descending), ties included.
  void Sort(bool caseSensitive, bool descending);
  // The survivors of TZKStrList::RemoveDuplicates(true) after the same adds and sorts: the first
  // of equal names stays. Returns the number removed. With a pool, the names of different
  // directory texts are looked through on its workers when there are enough of them; the
  // survivors are the same.
  size_t RemoveDuplicates(TWorkerPool* pool = nullptr);

  class TIterator {
   public:
    TIterator(const TNameStarts& texts, size_t at) : texts_(&texts), at_(at) {}
    std::string_view operator*() const { return (*texts_)[at_]; }
    TIterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const TIterator& other) const { return at_ != other.at_; }

   private:
    const TNameStarts* texts_;
    size_t at_;
  };
  TIterator begin() const { return TIterator(texts_, 0); }
  TIterator end() const { return TIterator(texts_, texts_.Size()); }

 private:
  struct TBlock {
    std::unique_ptr<char[]> Bytes;
    size_t Size = 0;
    size_t Used = 0;
  };
  // Names First... (up to the next run) are dir + "/" + entry with one dir of DirLength bytes.
  struct TDirRun {
    size_t First = 0;
    size_t DirLength = 0;
  };
  void AddBlock(size_t size);
  // Moves other's blocks in before this list's last block; other's texts stay where they are.
  void TakeBlocksOf(TPackedNames& other);
  // Room for a name of length bytes and its NUL, at the end of the last block.
  char* Place(size_t length);
  // The name just written at text takes its place in the list.
  void Commit(const char* text);
  // The last block, when most of it is unused, moved into a block of its own size.
  void ShrinkLastBlock();
  void NoteDirectory(std::string_view dir, std::string_view entry);
  std::string_view RunDirectory(const TDirRun& run) const {
    return {texts_[run.First], run.DirLength};
  }
  // The duplicate removals, each leaving a 1 in removed for every later equal name.
  void MarkDuplicatesByRuns(std::vector<uint8_t>& removed, TWorkerPool* pool) const;
  void MarkDuplicatesAll(std::vector<uint8_t>& removed) const;

  std::vector<TBlock> blocks_;
  TNameStarts texts_;
  // Valid while every name was added by AddPath, in list order (no sort since): then equal names
  // share their directory text.
  std::vector<TDirRun> runs_;
  bool runsValid_ = true;
  // As TZKStrList's flags: which duplicate removal TZKStrList would choose.
  bool sorted_ = false;
  bool sortedCaseSensitive_ = true;
};
