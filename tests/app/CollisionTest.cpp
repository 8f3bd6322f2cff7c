// Names whose hashes collide are still different names: two files in one directory, two masks
// and two PATH directories made so that their texts share both string-list hashes are all kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "support/HashCollision.h"

namespace {

// Builds pairs of different texts with colliding hashes, uses them as file names, masks or PATH
// directories in a temporary tree, and runs the program with PATH set to that tree. Each test then
// compares the output with both members of the pair, so an entry dropped as a duplicate shows up
// as a missing line. The pairs are built on the absolute root path where the full path is what
// must collide.
class CollisionTest : public ::testing::Test {
 protected:
  // Resolves symbolic links in the temporary path, so that the texts the pairs are built from are
  // spelled as the expected output spells them.
  CollisionTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {}

  e2e::Result Run(const std::vector<std::string>& args, const std::string& path) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    return e2e::Run(spec);
  }
  static std::vector<std::string> SortedLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // Must stay declared before root_, whose initializer reads tmp_.path().
  e2e::TempDir tmp_;
  std::string root_;
};

// The found paths are the directory entry with its "/" and the name.
TEST_F(CollisionTest, TwoFilesInOneDirectory) {
  tmp_.Mkdir("d");
  const std::string dir = root_ + "/d";
  // The prefix is the whole directory path, so the collision holds for the full paths; the substr
  // calls below cut it off again to get bare names.
  const korvtest::TCollidingPair pair = korvtest::MakeCollidingPair(dir + "/", "", false);
  tmp_.WriteFile("d/" + pair.First.substr(dir.size() + 1), "1");
  tmp_.WriteFile("d/" + pair.Second.substr(dir.size() + 1), "22");
  const std::vector<std::string> both = Sorted({pair.First, pair.Second});

  const e2e::Result plain = Run({"*"}, dir);
  // No sort option is given here, so the lines are sorted before comparing; the -sb=name run below
  // checks the exact order.
  EXPECT_EQ(SortedLines(plain.out), both);
  EXPECT_EQ(plain.status, 0);

  const e2e::Result sorted = Run({"-sb=name", "*"}, dir);
  EXPECT_EQ(sorted.out, both[0] + "\n" + both[1] + "\n");
  EXPECT_EQ(sorted.status, 0);

  const e2e::Result summary = Run({"-u", "-sb=name", "*"}, dir);
  // The contents "1" and "22" give 1 + 2 = 3 bytes; a lost file would change both the count and
  // the total.
  EXPECT_EQ(e2e::Timeless(summary.out), both[0] + "\n" + both[1] +
                                            "\nFiles: 2\nTotal size: 3 bytes  [ 3 bytes]\n" +
                                            e2e::kElapsedLine + "\n");
  EXPECT_EQ(summary.status, 0);
}

TEST_F(CollisionTest, TwoMasks) {
  tmp_.Mkdir("d");
  const std::string dir = root_ + "/d";
  for (const bool caseSensitive : {true, false}) {
    const korvtest::TCollidingPair masks = korvtest::MakeCollidingPair("m", "", !caseSensitive);
    // Files of the first round stay in place during the second, whose masks must still find just
    // their own two.
    tmp_.WriteFile("d/" + masks.First, "");
    tmp_.WriteFile("d/" + masks.Second, "");
    const e2e::Result r =
        Run({caseSensitive ? "-cs=1" : "-cs=0", "-sb=name", masks.First, masks.Second}, dir);
    const std::vector<std::string> both =
        Sorted({dir + "/" + masks.First, dir + "/" + masks.Second});
    EXPECT_EQ(r.out, both[0] + "\n" + both[1] + "\n") << caseSensitive;
    EXPECT_EQ(r.status, 0);
  }
}

// PATH entries are compared with the "/" they are given.
TEST_F(CollisionTest, TwoPathDirectories) {
  for (const bool caseSensitive : {true, false}) {
    const korvtest::TCollidingPair dirs =
        korvtest::MakeCollidingPair(root_ + "/p", "/", !caseSensitive);
    std::vector<std::string> files;
    for (const std::string& d : {dirs.First, dirs.Second}) {
      // Strips the root, its "/" and the trailing "/": with root "/t/x" and d "/t/x/pAB/",
      // substr(5, 9 - 4 - 2) gives "pAB".
      const std::string rel = d.substr(root_.size() + 1, d.size() - root_.size() - 2);
      tmp_.Mkdir(rel);
      tmp_.WriteFile(rel + "/tool", "");
      files.push_back(d + "tool");
    }
    const std::string path = dirs.First.substr(0, dirs.First.size() - 1) + ":" +
                             dirs.Second.substr(0, dirs.Second.size() - 1);
    const e2e::Result r = Run({caseSensitive ? "-cs=1" : "-cs=0", "tool"}, path);
    // Unsorted, the results are expected in PATH order, First before Second.
    EXPECT_EQ(r.out, files[0] + "\n" + files[1] + "\n") << caseSensitive;
    EXPECT_EQ(r.status, 0);
    const e2e::Result listing = Run({caseSensitive ? "-cs=1" : "-cs=0", "-ld"}, path);
    // Splitting at the first ":" relies on the first directory's path containing none.
    EXPECT_EQ(listing.out,
              path.substr(0, path.find(':')) + "\n" + path.substr(path.find(':') + 1) + "\n");
  }
}

}  // namespace
