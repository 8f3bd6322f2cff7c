/*
 * Checks the helpers that turn option text into sort keys, directions and limits, split delimited
 * text into a linked string list, and reserve and fill the array of file records. The parser and
 * splitter tests walk a local table of cases and print the input of a row that fails. The record
 * tests make real files in a temporary tree, set their times, pass the names through a list and
 * compare the records by index. Filling empties the list it is given, so a list has to be built
 * again before another fill.
 */
#include "FileRecords.h"
#include "OptionValues.h"
#include "SplitList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "E2E.h"
#include "base/StrList.h"
#include "support/ZoneSetting.h"

namespace {

// Copies the strings out by following Next from First() to null, so that a whole list can be
// compared and printed in one expectation. An empty list gives an empty vector.
std::vector<std::string> ListStrings(TZKStrList& list) {
  std::vector<std::string> out;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) out.push_back(item->Str);
  return out;
}

// Case and surrounding blanks do not matter, but the word must match in full: "n" is no short form
// of "name", and "date" is refused although "dw" and "DA" are accepted. The expected value of a
// refused row is not compared.
TEST(ProcsTest, TryStrToSortBy) {
  struct Case {
    const char* text;
    bool ok;
    TSortBy expected;
  };
  const Case cases[] = {
      {"name", true, sbName},     {" Size ", true, sbSize}, {"dw", true, sbWriteDate},
      {"DA", true, sbAccessDate}, {"NONE", true, sbNone},   {"date", false, sbNone},
      {"", false, sbNone},        {"n", false, sbNone},
  };
  for (const Case& c : cases) {
    // Starts at a value that only the " Size " row expects, so in the other accepted rows a parser
    // that returned true without storing a result would fail.
    TSortBy by = sbSize;
    EXPECT_EQ(TryStrToSortBy(c.text, by), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(by, c.expected) << c.text;
    }
  }
}

// A direction is its first letter or its whole word and nothing between: "a" and "Ascending" pass,
// "asc" does not.
TEST(ProcsTest, TryStrToSortDirection) {
  struct Case {
    const char* text;
    bool ok;
    TSortDirection expected;
  };
  const Case cases[] = {
      {"a", true, sdAscending},     {"Ascending", true, sdAscending},
      {" d ", true, sdDescending},  {"DESCENDING", true, sdDescending},
      {"asc", false, sdAscending},  {"", false, sdAscending},
      {"down", false, sdAscending},
  };
  for (const Case& c : cases) {
    // The opposite of what the ascending rows expect, so those rows prove that the result is
    // stored.
    TSortDirection direction = sdDescending;
    EXPECT_EQ(TryStrToSortDirection(c.text, direction), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(direction, c.expected) << c.text;
    }
  }
}

TEST(ProcsTest, TryStrToLimit) {
  // Shared by "-1", "f0" and "l0": zero after a prefix is refused with this message, while a bare
  // "0" is a valid limit of no files.
  const std::string negative = "The number of files must be non-negative integer.";
  // The message is compared in every row, mode and count only in accepted ones. A refusal with an
  // empty message is the plain failure, where the text is not recognised as a limit at all.
  struct Case {
    std::string text;
    bool ok;
    TLimitMode mode;
    int32_t count;
    std::string message;
  };
  // The edge is the 32-bit maximum: "f2147483647" passes, and "l2147483648", one more, is refused
  // with its number quoted. The quoted part comes back in upper case, so "f5x" reports "5X".
  const Case cases[] = {
      {"5", true, lmFirst, 5, ""},
      {"f5", true, lmFirst, 5, ""},
      {"F5", true, lmFirst, 5, ""},
      {"first 5", true, lmFirst, 5, ""},
      {" First  5 ", true, lmFirst, 5, ""},
      {"l3", true, lmLast, 3, ""},
      {"last3", true, lmLast, 3, ""},
      {"LAST 3", true, lmLast, 3, ""},
      {"n", true, lmNone, 0, ""},
      {"none", true, lmNone, 0, ""},
      {"0", true, lmFirst, 0, ""},
      {"+5", true, lmFirst, 5, ""},
      {"2147483647", true, lmFirst, 2147483647, ""},
      {"f2147483647", true, lmFirst, 2147483647, ""},
      {"f0", false, lmNone, 0, negative},
      {"l0", false, lmNone, 0, negative},
      {"-1", false, lmNone, 0, negative},
      {"f99999999999", false, lmNone, 0, "Invalid or too large number: 99999999999"},
      {"l2147483648", false, lmNone, 0, "Invalid or too large number: 2147483648"},
      {"f5x", false, lmNone, 0, "Invalid or too large number: 5X"},
      {"x5", false, lmNone, 0, ""},
      {"abc", false, lmNone, 0, ""},
      {"f", false, lmNone, 0, ""},
      {"first", false, lmNone, 0, ""},
      {"fir5", false, lmNone, 0, ""},
      {"f-5", false, lmNone, 0, ""},
      {"", false, lmNone, 0, ""},
      {"+-5", false, lmNone, 0, ""},
      {"+", false, lmNone, 0, ""},
      // Not a 32-bit integer and no prefix: the plain failure.
      {"99999999999", false, lmNone, 0, ""},
  };
  for (const Case& c : cases) {
    TLimitMode mode = lmNone;
    // No row expects -7, so an accepted row passes only if the count was written.
    int32_t count = -7;
    // Rows that expect an empty message fail unless the call clears this old text, on success as
    // well as on plain failure.
    std::string message = "stale";
    EXPECT_EQ(TryStrToLimit(c.text, mode, count, message), c.ok) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.text;
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
}

// Leading and doubled delimiters give empty items, a trailing one does not: ":/bin" gives "" and
// "/bin", but "/bin:" gives "/bin" alone. Blanks around an item are dropped, and an empty
// delimiter leaves the text as one item.
TEST(ProcsTest, SplitToList) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/bin:/usr/bin", ":", {"/bin", "/usr/bin"}},
      {":/bin", ":", {"", "/bin"}},
      {"/bin::/sbin", ":", {"/bin", "", "/sbin"}},
      {"/bin:", ":", {"/bin"}},
      {" /bin : /usr/bin ", ":", {"/bin", "/usr/bin"}},
      {"/bin: :/sbin", ":", {"/bin", "", "/sbin"}},
      {"", ":", {}},
      {"   ", ":", {}},
      {":", ":", {""}},
      {"/only", ":", {"/only"}},
      {"a\tb", ":", {"a\tb"}},
      {"a<>b<>c", "<>", {"a", "b", "c"}},
      // The rest is trimmed before each search: the trailing blank of the delimiter is gone.
      {"a: b: ", ": ", {"a", "b:"}},
      {"a:b", "", {"a:b"}},
  };
  for (const Case& c : cases) {
    TZKStrList list;
    // Present before the split, to show that items are appended and the list is not cleared first.
    list.Add("kept");
    SplitToList(c.text, list, c.delimiter);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    // The brackets make empty and blank inputs visible in a failure message.
    EXPECT_EQ(ListStrings(list), expected) << "[" << c.text << "]";
  }
}

// The room asked for is a hint: half as much again as the estimate, nothing when the process
// cannot have it, and never a change to the records already there.
TEST(ProcsTest, ReserveFoundRecords) {
  TFileInfoArray files;
  files.emplace_back().FileName = TFileName("kept");
  ReserveFoundRecords(1000, files);
  // 1000 and half of it again is 1500, plus the one record already held.
  EXPECT_GE(files.capacity(), size_t(1501));
  ASSERT_EQ(files.size(), size_t(1));
  EXPECT_EQ(files[0].FileName.View(), "kept");
  // Half as much again as SIZE_MAX does not fit in size_t, and no array could hold that many
  // records, so neither an overflow nor a failed allocation may reach the caller.
  EXPECT_NO_THROW(ReserveFoundRecords(SIZE_MAX, files));
  ASSERT_EQ(files.size(), size_t(1));
  EXPECT_EQ(files[0].FileName.View(), "kept");
}

TEST(ProcsTest, FillFileInfoArray) {
  const korvtest::ZoneSetting utc("UTC");
  e2e::TempDir tree_;
  const std::string abc_ = tree_.WriteFile("bin/abc.txt", "abc");
  const std::string empty_ = tree_.WriteFile("bin/empty", "");
  const std::string missing_ = tree_ / "bin/missing";
  // The write time comes first, then the access time. They differ, so records with the two swapped
  // would fail.
  tree_.SetTimes("bin/abc.txt", 1521468309, 1606791845);  // 2018-03-19 14:05:09, 2020-12-01
  tree_.SetTimes("bin/empty", 0, 86400);
  // A plain open of a fifo for reading waits for a writer, and there is none here, so filling must
  // not depend on one.
  const std::string fifo = tree_ / "bin/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Expected to look like a missing file, which holds only if the link is followed: the status of
  // the link itself would give a size and times.
  const std::string dangling = tree_.Symlink(tree_ / "bin/nowhere", "bin/dangling");

  TZKStrList list;
  for (const std::string& name : {abc_, empty_, missing_, dangling, fifo}) list.Add(name);
  TFileInfoArray files;
  // Stays at index 0, so the names from the list begin at index 1.
  files.push_back(TFileExtInfo{"already", 1, 2, 3});
  FillFileInfoArray(list, files);

  // One old record and five names. This must stop the test on failure, because the lines below
  // index the array.
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0].FileName, "already");
  EXPECT_EQ(files[1].FileName, abc_);
  EXPECT_EQ(files[1].Size, 3);
  EXPECT_EQ(files[1].WriteTime, 1521468309);
  EXPECT_EQ(files[1].AccessTime, 1606791845);
  EXPECT_TRUE(files[1].WriteTimeKnown && files[1].AccessTimeKnown);
  EXPECT_EQ(files[2].Size, 0);
  // The epoch itself is a time like any other.
  EXPECT_EQ(files[2].WriteTime, 0);
  EXPECT_EQ(files[2].AccessTime, 86400);
  EXPECT_TRUE(files[2].WriteTimeKnown && files[2].AccessTimeKnown);
  // Files that are not there have no size and no times.
  for (size_t i : {3u, 4u}) {
    // -1 keeps a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(files[i].Size, -1) << files[i].FileName;
    EXPECT_FALSE(files[i].WriteTimeKnown) << files[i].FileName;
    EXPECT_FALSE(files[i].AccessTimeKnown) << files[i].FileName;
  }
  EXPECT_EQ(files[3].FileName, missing_);
  EXPECT_EQ(files[4].FileName, dangling);
  EXPECT_EQ(files[5].FileName, fifo);
  EXPECT_EQ(files[5].Size, 0);
  EXPECT_TRUE(files[5].WriteTimeKnown);
  EXPECT_EQ(list.Count(), 0);
}

class ProcsFilesTest : public ::testing::Test {
 protected:
  e2e::TempDir tree_;
};

// Without the flag the records carry names only, and even files that exist look as if nothing is
// known of them.
TEST_F(ProcsFilesTest, FileDataOnlyWhenAsked) {
  // 2018-03-19 14:05:09 and 2019-07-01 08:00:00 UTC.
  constexpr int64_t T1 = 1521468309;
  constexpr int64_t T2 = 1561968000;
  const std::string abc = tree_.WriteFile("bin/abc", "abc");
  tree_.SetTimes("bin/abc", T1, T2);
  const std::string other = tree_.WriteFile("lib/other", "12345");
  // The same two times the other way round, so a mix-up between files or between fields shows.
  tree_.SetTimes("lib/other", T2, T1);
  const std::string missing = tree_ / "bin/missing";
  // The first name comes twice, and each occurrence must get a record of its own, in list order.
  const std::vector<std::string> names = {abc, other, missing, abc};
  struct Data {
    int64_t size;
    bool timesKnown;
    int64_t writeTime;
    int64_t accessTime;
  };
  // A vanished file has no size (-1: no status and no stream) and no times.
  const Data onDisk[] = {
      {3, true, T1, T2}, {5, true, T2, T1}, {-1, false, 0, 0}, {3, true, T1, T2}};
  const auto expectData = [](const TFileExtInfo& info, const Data& data) {
    EXPECT_EQ(info.Size, data.size);
    EXPECT_EQ(info.WriteTimeKnown, data.timesKnown);
    EXPECT_EQ(info.AccessTimeKnown, data.timesKnown);
    // When the times are not known, their stored values are left unchecked.
    if (data.timesKnown) {
      EXPECT_EQ(info.WriteTime, data.writeTime);
      EXPECT_EQ(info.AccessTime, data.accessTime);
    }
  };
  for (bool read : {false, true}) {
    TZKStrList list;
    for (const std::string& n : names) list.Add(n);
    TFileInfoArray files;
    FillFileInfoArray(list, files, read);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(files.size(), names.size());
    // The overload without the flag reads everything.
    TZKStrList again;
    for (const std::string& n : names) again.Add(n);
    TFileInfoArray full;
    FillFileInfoArray(again, full);
    ASSERT_EQ(full.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      // Names the file in failures raised inside expectData, which do not tell which record was
      // being compared.
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(files[i].FileName, names[i]);
      EXPECT_EQ(full[i].FileName, names[i]);
      expectData(full[i], onDisk[i]);
      expectData(files[i], read ? onDisk[i] : Data{-1, false, 0, 0});
    }
  }
}

}  // namespace
