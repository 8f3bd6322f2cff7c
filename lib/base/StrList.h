// TZKStrList: an ordered, doubly linked list of strings; every item knows its position and keeps
// hashes of its text so that duplicate removal compares texts only where the hashes match.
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

  TSLHashes Hashes;
  std::string Str;
  int32_t Index = -1;
  bool UpperHashesValid = false;  // the two upper-case hashes are computed on first use
  TSLItem* Next = nullptr;
  TSLItem* Prev = nullptr;
};
using PSLItem = TSLItem*;

uint32_t Hash31(const std::string& s);
uint32_t XxHash32(const void* data, size_t len, uint32_t seed = 0);
// Each UTF-8 character mapped by towupper under the current locale; invalid bytes copied.
std::string LocaleUpperCase(const std::string& s);
// True when the collation of the current locale is plain byte order ("C", "POSIX", "C.UTF-8"),
// so that strcmp gives the sign strcoll would.
bool CollationIsByteOrder();
// The order TZKStrList::Sort gives the NUL-terminated texts, ties included: element k of the
// result is the position in texts of the text that Sort puts at position k.
std::vector<int32_t> TextSortOrder(const std::vector<const char*>& texts, bool caseSensitive,
                                   bool descending);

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
  // The items live in chunks owned by the list, so that a long list costs one allocation per
  // chunk instead of one per item; removed items wait in a free chain (linked by Next). A list
  // that is cleared and filled again (a scratch list) keeps moderate storage for the next fill.
  struct TChunk {
    std::unique_ptr<TSLItem[]> Items;
    size_t Size = 0;
  };
  std::vector<TChunk> chunks_;
  size_t chunkIndex_ = 0;  // the chunk being filled
  size_t chunkUsed_ = 0;   // items of that chunk handed out
  TSLItem* free_ = nullptr;

  TSLItem* Locate(int32_t pos) const;
  TSLItem* NewItem(std::string s);
  void FreeItem(TSLItem* item);
  TSLItem* Append(std::string s);
  void Unlink(TSLItem* item);
  void RebuildPositionIndex();
};
