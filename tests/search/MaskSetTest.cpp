// Many masks at once: TMaskSet against TMask mask by mask over every small input, and a search
// that reads each directory once against the same search read once per (directory, mask) pair.
#include "search/Masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"
#include "support/TempDir.h"
#include "support/ThreadsSetting.h"

namespace {

// Checks many-mask matching and searching, chiefly against a slower, plainer computation of the
// same answer. For the matcher, Sequences builds the masks and names, and the indexes the set
// reports must equal those found by asking one mask at a time. For the search, PairByPair computes
// the expected paths, and Listed unpacks the searcher's result into plain strings, so that one
// comparison covers content, order and repeats. Each search runs under thread settings "1" and "4"
// against the same expectation. The fixture's tests share one tree per suite and only read it.
std::vector<std::string> Listed(const TPackedNames& packed) {
  std::vector<std::string> names;
  for (const std::string_view name : packed) names.emplace_back(name);
  return names;
}

// Every sequence of up to `length` of the pieces.
std::vector<std::string> Sequences(const std::vector<std::string>& pieces, size_t length) {
  // Shortest first, so the empty sequence is at the front; the caller that erases begin() relies
  // on this. Round n extends only the sequences of length n - 1: with 8 pieces and length 3 the
  // result has 1 + 8 + 64 + 512 = 585 entries.
  std::vector<std::string> all{""};
  std::vector<std::string> last{""};
  for (size_t n = 1; n <= length; ++n) {
    std::vector<std::string> next;
    for (const std::string& s : last)
      for (const std::string& piece : pieces) next.push_back(s + piece);
    all.insert(all.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return all;
}

TEST(MaskSetTest, MatchesWhatEachMaskMatches) {
  // Plain names, fixed starts and ends, "*" alone and the rest, ASCII and not.
  std::vector<std::string> masks =
      Sequences({"a", "B", "*", "?", "[ab]", "[!a]", "\xC3\xA9", "\xC3\x89"}, 3);
  masks.erase(masks.begin());  // the empty mask is never searched
  const std::vector<std::string> names = Sequences({"a", "b", "B", ".", "\xC3\xA9", "\xC3\x89"}, 4);
  for (const bool caseSensitive : {true, false}) {
    const TMaskSet set(masks, caseSensitive);
    // Stops here if a mask was rejected, since the set would then leave masks out of the
    // comparison below.
    ASSERT_EQ(set.ValidCount(), masks.size());
    std::vector<TMask> each;
    for (const std::string& mask : masks) each.emplace_back(mask, caseSensitive);
    // Both buffers are reused for every name without being cleared here, so Matches has to replace
    // what the previous name left in found.
    std::vector<uint32_t> found;
    std::string scratch;
    for (const std::string& name : names) {
      set.Matches(name, found, scratch);
      std::vector<uint32_t> expected;
      // Counting upwards makes the expected indexes ascending, so the set must report its matches
      // in mask order too.
      for (uint32_t i = 0; i < each.size(); ++i)
        if (each[i].MatchesName(name)) expected.push_back(i);
      ASSERT_EQ(found, expected) << "name \"" << name << "\" caseSensitive " << caseSensitive;
    }
  }
}

TEST(MaskSetTest, StopsAtTheFirstInvalidMaskAndRaisesItLater) {
  const TMaskSet set({"a*", "[", "b*"}, true);
  EXPECT_EQ(set.Count(), 3u);
  // Only the masks before the first invalid one count: "b*" is well formed but stands after "[",
  // so the valid count is 1, not 2.
  EXPECT_EQ(set.ValidCount(), 1u);
  EXPECT_THROW(set.RaiseInvalid(), EConvertError);
  std::vector<uint32_t> found;
  std::string scratch;
  set.Matches("abc", found, scratch);
  EXPECT_EQ(found, std::vector<uint32_t>{0});
}

// Two directories whose names several masks match, in ways that overlap.
class ManyMasksSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new korvtest::TempDir();
    // "b" and "B", like "ab" and "Ab", must be separate files, so the tree needs a case-sensitive
    // file system. In d1, "*b" then finds ab, b, Ab and xb.
    for (const char* name : {"ab", "a", "abc", "a.sh", "b", "B", "Ab", "aB.sh", "xb", "zz"})
      tree_->WriteFile(std::string("d1/") + name);
    tree_->Mkdir("d1/ab.d");
    tree_->Symlink("abc", "d1/abc.link");
    tree_->Symlink("missing", "d1/ab.dangling");
    for (const char* name : {"abc.sh", "xb", "ab", "AB", "b.sh"})
      tree_->WriteFile(std::string("d2/") + name);
  }
  static void TearDownTestSuite() {
    delete tree_;
    // The derived parameterized suite runs this setup and teardown again for itself, so the
    // pointer is reset between suites.
    tree_ = nullptr;
  }
  static std::vector<std::string> Dirs() {
    // The middle directory is never created, so the searches also meet one that cannot be read
    // between two that hold files.
    return {*tree_ / "d1", *tree_ / "missing", *tree_ / "d2"};
  }
  static korvtest::TempDir* tree_;
};

korvtest::TempDir* ManyMasksSearchTest::tree_ = nullptr;

// The search read once per (directory, mask) pair, cut after limit finds (0: none).
std::vector<std::string> PairByPair(const std::vector<std::string>& dirs,
                                    const std::vector<std::string>& masks, size_t limit) {
  std::vector<std::string> found;
  // Directories outside, masks inside: this nesting defines the order the searcher must reproduce.
  // A file that several masks match is listed once for each, as d1/ab is for "a*" and again for
  // "*b".
  for (const std::string& dir : dirs)
    for (const std::string& mask : masks) {
      if (limit != 0 && found.size() >= limit) return found;
      std::vector<std::string> paths;
      FindFilesInTree(mask, dir, paths, /*recurseDepth=*/0);
      for (std::string& path : paths) {
        found.push_back(std::move(path));
        if (limit != 0 && found.size() >= limit) return found;
      }
    }
  return found;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> masks;
  bool caseSensitive;
  int32_t limit;
};

// In CutCaseInsensitive, "B*" finds b and B in d1, so the limit of 4 is reached two finds into
// "a*".
const OrderCase ORDER_CASES[] = {
    // One mask: the files the listing types are taken as they come, the links after a status
    // call, in the listing's order all the same.
    {"OneMaskLinksAmongFiles", {"*"}, true, 0},
    {"OneMaskCut", {"a*"}, true, 3},
    {"Overlapping", {"a*", "*b", "?b", "*"}, true, 0},
    {"OneNameManyMasks", {"ab", "a?", "*b", "[a]b", "a*"}, true, 0},
    {"LiteralAndWildcardMixed", {"abc", "*.sh", "zz", "nosuch", "x?"}, true, 0},
    {"OnlyLiterals", {"abc", "ab", "xb", "abc.link", "ab.d", "ab.dangling"}, true, 0},
    {"CaseInsensitive", {"A*", "*b", "ab", "*.SH"}, false, 0},
    // d1 gives one find for abc, and four for *b: the cut falls within *b.
    {"CutInsideTheSecondMask", {"abc", "*b", "*"}, true, 3},
    {"CutInsideTheSecondDirectory", {"*b", "a*"}, true, 12},
    {"CutCaseInsensitive", {"B*", "a*"}, false, 4},
};

class ManyMasksOrderTest : public ManyMasksSearchTest,
                           public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ManyMasksOrderTest, SameFindsInTheSameOrderAsPairByPair) {
  const OrderCase& c = GetParam();
  // Set before PairByPair runs, because FindFilesInTree takes no case argument and the expected
  // list must follow the same mode as the searchers.
  ZKFileSearchCaseSensitive = c.caseSensitive;
  const std::vector<std::string> expected = PairByPair(Dirs(), c.masks, size_t(c.limit));
  for (const char* threads : {"1", "4"}) {
    const korvtest::ThreadsSetting setting(threads);
    TZKFileSearcher searcher;
    for (const std::string& dir : Dirs()) searcher.AddInput(dir, c.masks, 0);
    searcher.SetFileCountLimit(c.limit);
    TPackedNames names;
    searcher.SearchInto(names);
    const std::vector<std::string> got = Listed(names);
    EXPECT_EQ(got, expected) << "threads " << threads;

    // With statuses: the same names, each status that of its own file.
    TZKFileSearcher withStatus;
    for (const std::string& dir : Dirs()) withStatus.AddInput(dir, c.masks, 0);
    withStatus.SetFileCountLimit(c.limit);
    TPackedNames statusNames;
    std::vector<std::string> named;
    // The callback copies each text into a string of its own. Comparing named with expected also
    // shows that the callback runs once per find, in order, and not for finds beyond the limit.
    withStatus.SearchInto(statusNames,
                          [&](const TFoundStatus& status) { named.emplace_back(status.Text); });
    const std::vector<std::string> gotWithStatus = Listed(statusNames);
    EXPECT_EQ(gotWithStatus, expected) << "threads " << threads;
    EXPECT_EQ(named, expected) << "threads " << threads;
  }
  // The setting is global, so it is put back for later tests. The checks above are EXPECT, which
  // carry on after a failure; a failing ASSERT would return before this line.
  ZKFileSearchCaseSensitive = true;
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyMasksOrderTest, ::testing::ValuesIn(ORDER_CASES),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           // GoogleTest accepts only unique names made of letters, digits and
                           // underscores here, which limits what a case may be called.
                           return std::string(info.param.name);
                         });

TEST_F(ManyMasksSearchTest, InvalidMaskRaisesAfterTheFindsOfTheMasksBeforeIt) {
  for (const char* threads : {"1", "4"}) {
    const korvtest::ThreadsSetting setting(threads);
    TZKFileSearcher searcher;
    for (const std::string& dir : Dirs()) searcher.AddInput(dir, {"a*", "[", "b*"}, 0);
    EXPECT_THROW(searcher.Search(), EConvertError);
    std::vector<std::string> kept;
    // Read after the throw: the first input must still hold what "a*" found in d1, and nothing
    // from "b*".
    for (const TFSResultItem& result : searcher.Items[0].Results) kept.push_back(result.FileName);
    EXPECT_EQ(kept, PairByPair({Dirs()[0]}, {"a*"}, 0)) << "threads " << threads;

    // A cut reached before the invalid mask raises nothing.
    TZKFileSearcher cut;
    for (const std::string& dir : Dirs()) cut.AddInput(dir, {"a*", "[", "b*"}, 0);
    // "a*" alone matches more than two files in d1, so the limit is reached before the search gets
    // to "[".
    cut.SetFileCountLimit(2);
    TPackedNames names;
    EXPECT_NO_THROW(cut.SearchInto(names));
    EXPECT_EQ(names.Count(), 2u);
  }
}

TEST(ManyMasksTest, TenThousandMasks) {
  korvtest::TempDir tree;
  std::vector<std::string> files;
  for (int i = 0; i < 2000; ++i) {
    // The number after the x is the file's own index, so the 2000 names are distinct while each
    // start "n0x" to "n99x" is shared by 20 files.
    files.push_back("n" + std::to_string(i % 100) + "x" + std::to_string(i));
    tree.WriteFile("d/" + files.back());
  }
  // Fixed starts, fixed ends, plain names and the rest, some matching nothing.
  std::vector<std::string> masks;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        // For i = 1200 this gives "n0x12*", which matches n0x1200. Remainders from 100 to 149
        // match nothing, as the files stop at n99.
        masks.push_back("n" + std::to_string(i % 150) + "x" + n.substr(0, 2) + "*");
        break;
      case 1:
        // Matches the single file with index i, and nothing once i reaches 2000.
        masks.push_back("*x" + n);
        break;
      case 2:
        masks.push_back("n" + std::to_string(i % 100) + "x" + n);
        break;
      default:
        masks.push_back("?" + std::to_string(i % 10) + "*" + n.substr(0, 1) + "?");
        break;
    }
  }
  // The patterns repeat: i = 3 and i = 3003 both give "?3*3?". std::unique drops only neighbouring
  // equals, so the sort must come first. Both searches then get the masks in this sorted order.
  std::sort(masks.begin(), masks.end());
  masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
  const std::vector<std::string> expected = PairByPair({tree / "d"}, masks, 0);
  // More finds than files means some file is found by several masks, so the comparison below does
  // cover overlapping masks.
  EXPECT_GT(expected.size(), 2000u);
  for (const char* threads : {"1", "4"}) {
    const korvtest::ThreadsSetting setting(threads);
    TZKFileSearcher searcher;
    searcher.AddInput(tree / "d", masks, 0);
    TPackedNames names;
    searcher.SearchInto(names);
    EXPECT_EQ(Listed(names), expected) << "threads " << threads;
  }
}

}  // namespace
