// TZKStrList: an ordered, doubly linked list of strings; every item knows its position and keeps
// hashes of its text so that duplicate removal compares texts only where the hashes match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ChunkPool.h"
#include "base/LocaleUpperCase.h"
#include "base/TextHashes.h"

using TStringArray = std::vector<std::string>;

struct TSLHashes {
  uint32_t Hash31 = 0;       // multiply-by-31 hash of the bytes
  uint32_t Hash31Upper = 0;  // the same over the locale upper-cased form
  uint32_t XxHash = 0;       // xxHash32, seed 0, of the bytes
  uint32_t XxHashUpper = 0;  // xxHash32, seed 0, of the upper-cased form
};

struct TSLItem {
  TSLItem() = default;
  TSLItem(const TSLItem&) = delete;
  TSLItem& operator=(const TSLItem&) = delete;

  TSLHashes Hashes;
  std::string Str;
  int32_t Index = -1;
  bool UpperHashesValid = false;  // the two upper-case hashes are computed on first use
  TSLItem* Next = nullptr;
  TSLItem* Prev = nullptr;
};
using PSLItem = TSLItem*;

class TZKStrList {
 public:
  TZKStrList();
  ~TZKStrList();
  TZKStrList(const TZKStrList&) = delete;
  TZKStrList& operator=(const TZKStrList&) = delete;

  void Clear();
  PSLItem Add(std::string s);
  void AddStrings(const TZKStrList& other);
  PSLItem Insert(int32_t pos, std::string s);  // raises Exception outside 0..Count-1
  const std::string& GetItems(int32_t pos);    // raises Exception outside 0..Count-1
  void SetItems(int32_t pos, std::string s);   // raises Exception outside 0..Count-1
  int32_t Count() const { return count_; }
  void Sort(bool caseSensitive, bool descending);
  int32_t RemoveDuplicates(bool caseSensitive);
  void ToArray(TStringArray& out) const;

  PSLItem First() const { return first_; }
  PSLItem Last() const { return last_; }
  bool Sorted() const { return sorted_; }
  bool SortedCaseSensitive() const { return sortedCaseSensitive_; }
  static constexpr int32_t IndexStep = 250;

 private:
  TSLItem* first_ = nullptr;
  TSLItem* last_ = nullptr;
  int32_t count_ = 0;
  TSLItem* lastAccessed_ = nullptr;
  bool sorted_ = false;
  bool sortedCaseSensitive_ = true;
  std::vector<TSLItem*> positionIndex_;
  // The items are owned by the list; removed ones wait in the pool's free chain.
  TChunkPool<TSLItem, /*FirstChunkItems=*/16, /*MaxChunkItems=*/4096> items_;

  TSLItem* Locate(int32_t pos) const;
  TSLItem* NewItem(std::string s);
  void FreeItem(TSLItem* item);
  TSLItem* Append(std::string s);
  void Unlink(TSLItem* item);
  void RebuildPositionIndex();
};
