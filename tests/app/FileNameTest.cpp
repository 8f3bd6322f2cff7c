// A record's file name: its own copy when made from a string, the packed text itself when
// borrowed, through every copy, move and assignment.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "FileName.h"
#include "FoundFiles.h"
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
  EXPECT_EQ(std::string(copy.View()), "/bin/b");
  EXPECT_FALSE(name.OwnsText());
  EXPECT_FALSE(copy.OwnsText());
  EXPECT_EQ(name.Size(), 6u);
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

// The name knows its own state: nothing about the bytes around a text tells it what it owns.
TEST(FileNameTest, OwnershipIsTheNamesOwnState) {
  // A borrowed text after a byte that once marked a copy, and inside a plain string.
  const std::string around = std::string(1, '\1') + "/bin/e";
  const TFileName borrowed = TFileName::Borrow(std::string_view(around).substr(1));
  EXPECT_FALSE(borrowed.OwnsText());
  EXPECT_EQ(borrowed.c_str(), around.c_str() + 1);
  EXPECT_EQ(borrowed, "/bin/e");
  const TFileName owned("/bin/e");
  EXPECT_TRUE(owned.OwnsText());
  // Copies keep the kind: a copy of a borrowed name borrows, a copy of an own copy owns anew.
  TFileName a = borrowed;
  TFileName b = owned;
  EXPECT_FALSE(a.OwnsText());
  EXPECT_TRUE(b.OwnsText());
  std::swap(a, b);
  EXPECT_TRUE(a.OwnsText());
  EXPECT_FALSE(b.OwnsText());
  EXPECT_EQ(b.c_str(), around.c_str() + 1);
}

TEST(FileNameTest, EmptyNamesOwnNothing) {
  const TFileName cases[] = {TFileName(), TFileName(""), TFileName(std::string()),
                             TFileName::Borrow(""), TFileName::Borrow(std::string_view())};
  for (const TFileName& name : cases) {
    EXPECT_TRUE(name.Empty());
    EXPECT_FALSE(name.OwnsText());
    EXPECT_EQ(name.Size(), 0u);
    ASSERT_NE(name.c_str(), nullptr);
    EXPECT_EQ(name.c_str()[0], '\0');
    EXPECT_EQ(name.View(), "");
  }
}

TEST(FileNameTest, MovedFromNamesAreEmptyAndReusable) {
  TFileName owned("/bin/f");
  TFileName taken(std::move(owned));
  EXPECT_TRUE(owned.Empty());  // NOLINT: a moved-from name is empty
  EXPECT_FALSE(owned.OwnsText());
  EXPECT_TRUE(taken.OwnsText());
  owned = TFileName("/bin/g");
  EXPECT_EQ(owned, "/bin/g");
  TFileName assigned;
  assigned = std::move(taken);
  EXPECT_EQ(assigned, "/bin/f");
  EXPECT_TRUE(taken.Empty());  // NOLINT: the old empty value was swapped in
}

// Names hold any bytes but NUL, and as many as a path can: every byte value, long texts, and
// each of them NUL-terminated for the system, owned or borrowed.
TEST(FileNameTest, ArbitraryBytesAndLongNames) {
  std::string every;
  for (int c = 1; c < 256; ++c) every.push_back(char(c));
  const std::string texts[] = {every, std::string(4096, 'x'), std::string(100000, '\xff'),
                               "/usr/bin/\xe2\x82\xac name with spaces\t\n", "/"};
  for (const std::string& text : texts) {
    const TFileName owned(text);
    const TFileName borrowed = TFileName::Borrow(text);
    for (const TFileName* name : {&owned, &borrowed}) {
      EXPECT_EQ(name->Size(), text.size());
      EXPECT_EQ(name->View(), text);
      EXPECT_EQ(name->c_str()[text.size()], '\0');
      const TFileName copy = *name;
      EXPECT_EQ(copy.View(), text);
      EXPECT_EQ(copy.OwnsText(), name->OwnsText());
    }
    EXPECT_NE(owned.c_str(), text.c_str());
    EXPECT_EQ(borrowed.c_str(), text.c_str());
  }
}

// A record's name costs no hidden string: only an explicit construction makes one.
static_assert(!std::is_convertible_v<TFileName, std::string>);
static_assert(std::is_convertible_v<TFileName, std::string_view>);

TEST(FileNameTest, RecordsStaySmall) {
  EXPECT_LE(sizeof(TFileName), 16u);
  EXPECT_LE(sizeof(TFileExtInfo), 40u);
  // The record is built in its listed order whatever its layout.
  const TFileExtInfo info("/x", 1, 2, 3, true, false);
  EXPECT_EQ(info.FileName, "/x");
  EXPECT_EQ(info.WriteTime, 1);
  EXPECT_EQ(info.AccessTime, 2);
  EXPECT_EQ(info.Size, 3);
  EXPECT_TRUE(info.WriteTimeKnown);
  EXPECT_FALSE(info.AccessTimeKnown);
  EXPECT_EQ(TFileExtInfo().Size, -1);
}

}  // namespace
