// The values a result line can fail to read, as the error log files them and the error report
// words them. A line logs only what failed and the file's name; the report writes the words.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum TLogItemKind { liCrc32, liMd5, liSha1, liSha256, liSize, liWriteTime, liAccessTime };

struct TLogItemText {
  std::string_view Context;  // the log entry's context, shown in brackets
  std::string_view Lead;     // the words before the label
  std::string_view Label;    // what failed, in the failure colour
  std::string_view Tail;     // the words between the label and the file name
};

// In TLogItemKind order. "cheksum" is the established text of the report.
inline constexpr std::array<TLogItemText, 7> LOG_ITEMS{{
    {"CRC32", "Cannot calculate the ", "CRC32", " cheksum of the file: "},
    {"MD5", "Cannot calculate the ", "MD5", " hash of the file: "},
    {"SHA-1", "Cannot calculate the ", "SHA-1", " hash of the file: "},
    {"SHA-2", "Cannot calculate the ", "SHA-2", " hash of the file: "},
    {"FileSize", "Cannot read ", "size", " of the file: "},
    {"LW-Date", "Cannot read ", "last write date", " of the file: "},
    {"LA-Date", "Cannot read ", "last access date", " of the file: "},
}};
static_assert(LOG_ITEMS.size() == liAccessTime + 1, "one text per TLogItemKind");
static_assert(
    [] {
      for (const TLogItemText& item : LOG_ITEMS) {
        if (!item.Tail.ends_with(": ")) return false;
      }
      return true;
    }(),
    "a reason is said before the \": \" of an item's words");

// Why the digests of a file failed where the file itself is not the reason: none, or it could
// not be opened safely (no /proc to reopen the file checked). The report says so inside the
// digest item's words, before the ": " that leads to the name.
enum TDigestRefusal : uint8_t { drNone, drUnsafeOpen };
inline constexpr std::array<std::string_view, 2> DIGEST_REFUSAL_TEXTS{{
    "",
    " (it cannot be opened safely without /proc)",
}};
