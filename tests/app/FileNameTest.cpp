// A record's file name: its own copy when made from a string, the packed text itself when
// borrowed, through every copy, move and assignment.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Types.h"
#include "base/PackedNames.h"

namespace {

TEST(FileNameTest, MadeFromAStringOwnsACopy) {
  std::string source = "/bin/a";
  const TFileName name(source);
  source[1] = 'X';
  EXPECT_EQ(name, "/bin/a");
  EXPECT_NE(name.c_str(), source.c_str());
  EXPECT_EQ(TFileName(), "");
  EXPECT_EQ(TFileName(""), "");
}

TEST(FileNameTest, BorrowedIsThePackedTextItself) {
  TPackedNames packed;
  packed.Add("/bin/b");
  const TFileName name = TFileName::Borrow(packed.Text(0));
  const TFileName copy = name;
  EXPECT_EQ(name.c_str(), packed.Text(0));
  EXPECT_EQ(copy.c_str(), packed.Text(0));
  EXPECT_EQ(std::string(copy), "/bin/b");
}

TEST(FileNameTest, CopiesOfOwnCopiesAreDeep) {
  const TFileName name("/bin/c");
  TFileName copy = name;
  EXPECT_EQ(copy, "/bin/c");
  EXPECT_NE(copy.c_str(), name.c_str());
  TFileName assigned("/old");
  assigned = copy;
  EXPECT_EQ(assigned, "/bin/c");
  EXPECT_NE(assigned.c_str(), copy.c_str());
  assigned = assigned;  // self-assignment keeps the text
  EXPECT_EQ(assigned, "/bin/c");
}

TEST(FileNameTest, MovesHandTheTextOver) {
  TFileName name("/bin/d");
  const char* text = name.c_str();
  TFileName moved = std::move(name);
  EXPECT_EQ(moved.c_str(), text);
  EXPECT_EQ(name, "");  // NOLINT: a moved-from name is empty
  std::vector<TFileName> names;
  for (int i = 0; i < 100; ++i) names.emplace_back(std::to_string(i));
  std::swap(names[0], names[99]);
  EXPECT_EQ(names[0], "99");
  EXPECT_EQ(names[99], "0");
}

}  // namespace
