// The application's parameters and result records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/DateTime.h"
#include "base/PackedNames.h"
#include "base/StrList.h"
#include "console/ConsoleColors.h"

enum TSortBy : int32_t { sbNone, sbName, sbSize, sbWriteDate, sbAccessDate };
enum TSortDirection : int32_t { sdAscending, sdDescending };
enum TLimitMode : int32_t { lmNone, lmFirst, lmLast };

struct TAppParams {
  std::unique_ptr<TZKStrList> FileMasks;
  std::unique_ptr<TZKStrList> Dirs;
  bool ShowFileSizeBytes = false;
  bool ShowFileSize = false;
  bool ShowWriteTime = false;
  bool ShowAccessTime = false;
  bool ShowNumbers = false;
  bool CaseSensitive = true;
  bool SearchCurrentDir = false;
  bool ShowSummary = false;
  bool CalcCrc32 = false;
  bool CalcMd5 = false;
  bool CalcSha1 = false;
  bool CalcSha2 = false;
  TLimitMode LimitMode = lmNone;
  int32_t LimitCount = 0;
  TSortDirection SortDirection = sdAscending;
  TSortBy SortBy = sbNone;
  bool ListDirsMode = false;
  std::string ListSeparator = " | ";
  std::string DateTimeSeparator = " - ";
  bool ShowErrors = true;
  std::string HighlightStr;
  std::string HighlightStr2;
  bool HighlightStrCaseSensitive = false;
  TConsoleColors HighlightStrColors{TEXT_BRIGHT_WHITE, BG_BRIGHT_BLUE};
  TConsoleColors HighlightStr2Colors{TEXT_BLACK, BG_BRIGHT_GREEN};
  bool HighlightShellScripts = true;
  bool HighlightSoLibs = true;
  TConsoleColors ShellScriptColors{TEXT_BRIGHT_YELLOW, CON_COLOR_NONE};
  TConsoleColors SoLibColors{TEXT_BRIGHT_CYAN, CON_COLOR_NONE};
};

struct TDisplayParams {
  std::string ListSeparator;
  std::string DateTimeSeparator;
  bool ShowNumbers = false;
  bool ShowFileSizeBytes = false;
  bool ShowFileSize = false;
  bool ShowWriteTime = false;
  bool ShowAccessTime = false;
  bool CalcCrc32 = false;
  bool CalcMd5 = false;
  bool CalcSha1 = false;
  bool CalcSha2 = false;
};

// A record's file name: the text, its length and whether the name owns it, all in the name
// itself. A borrowed name (Borrow) points at a text that someone else keeps, such as the found
// names of TPackedNames, which must outlive the name; a name made from a string holds a copy of
// its own. Either way the text is NUL-terminated, for the system calls that take a path. There
// is no conversion to std::string: a caller that needs one makes it, and pays for it, visibly.
class TFileName {
 public:
  TFileName() = default;
  TFileName(const char* text) : TFileName(std::string_view(text)) {}
  TFileName(const std::string& text) : TFileName(std::string_view(text)) {}
  TFileName(std::string_view text);
  TFileName(const TFileName& other);
  TFileName(TFileName&& other) noexcept
      : text_(std::exchange(other.text_, EMPTY)),
        size_(std::exchange(other.size_, 0)),
        owned_(std::exchange(other.owned_, false)) {}
  TFileName& operator=(TFileName other) noexcept {
    std::swap(text_, other.text_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~TFileName();

  // text stays in place, NUL-terminated, for as long as the name or any copy of it lives.
  static TFileName Borrow(std::string_view text);
  static TFileName Borrow(const char* text) { return Borrow(std::string_view(text)); }

  bool OwnsText() const { return owned_; }
  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  const char* c_str() const { return text_; }
  std::string_view View() const { return {text_, size_}; }
  operator std::string_view() const { return View(); }
  friend bool operator==(const TFileName& a, std::string_view b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TFileName& name) {
    return out << name.View();
  }

 private:
  static constexpr const char* EMPTY = "";

  const char* text_ = EMPTY;
  uint32_t size_ = 0;
  bool owned_ = false;
};

// What the columns, the sorts and the line of one file need: 40 bytes, the name's bytes apart
// (the two flags lie in the name's tail padding). The two times are moments, whole seconds since
// 1970-01-01 00:00 UTC: they sort as the moments they are, and a line shows each in the offset
// in force at that moment. Whether a time is known is a fact of its own (a file's status that
// could not be read), so that every moment a file system can hold is shown as itself. Built in
// the order name, write time, access time, size, known flags.
struct TFileExtInfo {
  TFileExtInfo() = default;
  TFileExtInfo(TFileName fileName, int64_t writeTime = 0, int64_t accessTime = 0, int64_t size = -1,
               bool writeTimeKnown = false, bool accessTimeKnown = false)
      : FileName(std::move(fileName)),
        WriteTimeKnown(writeTimeKnown),
        AccessTimeKnown(accessTimeKnown),
        WriteTime(writeTime),
        AccessTime(accessTime),
        Size(size) {}

  [[no_unique_address]] TFileName FileName;
  bool WriteTimeKnown = false;
  bool AccessTimeKnown = false;
  int64_t WriteTime = 0;
  int64_t AccessTime = 0;
  int64_t Size = -1;
};
static_assert(sizeof(TFileExtInfo) <= 40, "a record per found file: keep it small");
using TFileInfoArray = std::vector<TFileExtInfo>;

// The files found: their names from the search, packed, and the records made for them when any
// output needs a record. The records borrow their names from Names, which therefore lives as
// long as they do (it is declared first). A listing without columns, coloured or not, is
// written straight from Names.
struct TFoundFiles {
  TPackedNames Names;
  TFileInfoArray Files;
  bool HasRecords = false;

  int64_t Count() const {
    return HasRecords ? static_cast<int64_t>(Files.size()) : static_cast<int64_t>(Names.Count());
  }
};

int64_t GetMaxFileSize(const TFileInfoArray& files);
