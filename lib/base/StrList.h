// TZKStrList: an ordered, doubly linked list of strings; every item knows its position and keeps
// hashes of its text so that duplicate removal compares integers, not strings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  ~TSLItem();  // frees the owned chain iteratively, so long lists cannot exhaust the stack

  TSLHashes Hashes;
  std::string Str;
  int32_t Index = -1;
  std::unique_ptr<TSLItem> NextOwner;  // owns the following item
  TSLItem* Next = nullptr;
  TSLItem* Prev = nullptr;
  bool UpperHashesValid = false;  // the two upper-case hashes are computed on first use
};
using PSLItem = TSLItem*;

uint32_t Hash31(const std::string& s);
uint32_t XxHash32(const void* data, size_t len, uint32_t seed = 0);
// Each UTF-8 character mapped by towupper under the current locale; invalid bytes copied.
std::string LocaleUpperCase(const std::string& s);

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

  PSLItem First() const { return first_.get(); }
  PSLItem Last() const { return last_; }
  bool Sorted() const { return sorted_; }
  bool SortedCaseSensitive() const { return sortedCaseSensitive_; }
  static constexpr int32_t IndexStep = 250;

 private:
  std::unique_ptr<TSLItem> first_;
  TSLItem* last_ = nullptr;
  int32_t count_ = 0;
  TSLItem* lastAccessed_ = nullptr;
  bool sorted_ = false;
  bool sortedCaseSensitive_ = true;
  std::vector<TSLItem*> positionIndex_;

  TSLItem* Locate(int32_t pos) const;
  TSLItem* Append(std::string s);
  void Unlink(TSLItem* item);
  void RebuildPositionIndex();
};
