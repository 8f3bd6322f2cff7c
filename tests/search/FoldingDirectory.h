// A directory whose lookups fold letter case, as on a case-insensitive file system, simulated for
// the search code linked into this test program: a status call that misses a name there finds
// the entry spelled otherwise, and the file system reports the type of a folding one. Its listing
// is the real one, so it shows every entry's own spelling.
#pragma once

#include <string>

namespace korvtest {

// While it lives, the directory at path (as the search names it, without a trailing "/") folds.
class FoldingDirectory {
 public:
  explicit FoldingDirectory(const std::string& path);
  ~FoldingDirectory();
  FoldingDirectory(const FoldingDirectory&) = delete;
  FoldingDirectory& operator=(const FoldingDirectory&) = delete;
};

}  // namespace korvtest
