// TPackedNames: the found path names, packed. The bytes of the names lie one after the other in
// blocks shared by many names, each name with its terminating NUL and after a NUL (a block
// begins with one); beside every name the list
// keeps where it starts and, until duplicates are removed, a 64-bit hash key, so that a long
// list costs little more than its bytes. It sorts and removes duplicates exactly as TZKStrList
// does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TPackedNames {
 public:
  TPackedNames() = default;
  TPackedNames(TPackedNames&&) = default;
  TPackedNames& operator=(TPackedNames&&) = default;
  TPackedNames(const TPackedNames&) = delete;
  TPackedNames& operator=(const TPackedNames&) = delete;

  // A name holds no NUL byte (no path does).
  void Add(std::string_view name);
  // The name dir + "/" + entry, written straight into the block.
  void AddPath(std::string_view dir, std::string_view entry);
  // Moves the first count names of other (all of them by default) behind this list's names.
  // The names move with their blocks, without a copy; other is left empty.
  void Append(TPackedNames&& other, size_t count = SIZE_MAX);
  void Clear();

  size_t Count() const { return texts_.size(); }
  bool Empty() const { return texts_.empty(); }
  // The name at position i, NUL-terminated; it stays in place until the list is cleared or
  // destroyed, whatever Sort and RemoveDuplicates do.
  const char* Text(size_t i) const { return texts_[i]; }
  std::string_view operator[](size_t i) const { return texts_[i]; }

  // The order of TZKStrList::Sort(caseSensitive, descending), ties included.
  void Sort(bool caseSensitive, bool descending);
  // The survivors of TZKStrList::RemoveDuplicates(true) after the same adds and sorts: the first
  // of equal names stays. Returns the number removed.
  size_t RemoveDuplicates();

  class TIterator {
   public:
    explicit TIterator(const char* const* at) : at_(at) {}
    std::string_view operator*() const { return *at_; }
    TIterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const TIterator& other) const { return at_ != other.at_; }

   private:
    const char* const* at_;
  };
  TIterator begin() const { return TIterator(texts_.data()); }
  TIterator end() const { return TIterator(texts_.data() + texts_.size()); }

 private:
  struct TBlock {
    std::unique_ptr<char[]> Bytes;
    size_t Size = 0;
    size_t Used = 0;
  };
  void AddBlock(size_t size);
  // Room for a name of length bytes and its NUL, at the end of the last block.
  char* Place(size_t length);
  // The name just written at text takes its place in the list.
  void Commit(const char* text, size_t length);
  bool KeysComplete() const { return keys_.size() == texts_.size(); }

  std::vector<TBlock> blocks_;
  std::vector<const char*> texts_;
  // The length in the high half, the xxHash32 in the low half; made as names are added (by the
  // worker that found them) and given up after duplicate removal, so either one key per name
  // or stale.
  std::vector<uint64_t> keys_;
  // As TZKStrList's flags: which duplicate removal TZKStrList would choose.
  bool sorted_ = false;
  bool sortedCaseSensitive_ = true;
};
