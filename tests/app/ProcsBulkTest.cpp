// The forms of the line builder and the file-data step that serve many files at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "E2E.h"
#include "Procs.h"
#include "base/DateTime.h"

namespace {

std::string Formatted(TDateTime dt, const std::string& separator) {
  return FormatDateTimeTemplate("$Y-$M-$D", dt) + separator +
         FormatDateTimeTemplate("$H:$MIN:$S", dt);
}

TEST(ProcsBulkTest, DateColumnsReadAsTheTemplates) {
  std::vector<TDateTime> dates = {
      EncodeDateTime(2018, 3, 19, 14, 5, 9),
      EncodeDateTime(1970, 1, 1),
      EncodeDateTime(2038, 1, 19, 3, 14, 8),
      EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
      EncodeDateTime(1, 1, 1, 0, 0, 1),
      EncodeDateTime(1899, 12, 29, 12, 0, 0),  // before day 0: the time counts away from zero
      EncodeDateTime(2020, 2, 29, 23, 59, 59, 999) + 0.6 / 86400000.0,  // rounds to next day
      1e-9,
      -1e-9,
      -700000.0,
      3e6,
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (int i = 0; i < 2000; ++i) dates.push_back(i * 12.3456789 - 4000.0);
  TDisplayParams params;
  params.ListSeparator = "|";
  params.DateTimeSeparator = " $Y ";  // written as it is, never read as a placeholder
  params.ShowWriteTime = true;
  params.ShowAccessTime = true;
  for (TDateTime dt : dates) {
    TFileExtInfo info{"/f", dt, dt + 0.5, 1};
    bool hasError = true;
    const std::string text = Formatted(dt, params.DateTimeSeparator) + "|" +
                             Formatted(dt + 0.5, params.DateTimeSeparator) + "|/f";
    EXPECT_EQ(GetFileInfoLine(info, 1, 1, params, hasError, nullptr), text) << dt;
    EXPECT_FALSE(hasError);
  }
}

TEST(ProcsBulkTest, AppendFileInfoLineAppends) {
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.ShowNumbers = true;
  params.ShowFileSizeBytes = true;
  params.ShowFileSize = true;
  params.ShowWriteTime = true;
  const TFileExtInfo files[] = {
      {"/usr/bin/gcc", EncodeDateTime(2018, 3, 19, 14, 5, 9), 0.0, 1234567},
      {"/gone", 0.0, 0.0, -1},
  };
  std::string line = "kept:";
  int32_t no = 999;
  for (const TFileExtInfo& f : files) {
    TZKSimpleLogger appendLog;
    TZKSimpleLogger getLog;
    bool appendError = false;
    bool getError = false;
    line.resize(5);
    AppendFileInfoLine(line, f, no, 9, params, appendError, &appendLog);
    EXPECT_EQ(line, "kept:" + GetFileInfoLine(f, no, 9, params, getError, &getLog));
    EXPECT_EQ(appendError, getError);
    EXPECT_EQ(appendLog.ItemCount(), getLog.ItemCount());
    ++no;
  }
}

class ProcsBulkFilesTest : public ::testing::Test {
 protected:
  e2e::TempDir tree_;
};

TEST_F(ProcsBulkFilesTest, FileDataOnlyWhenAsked) {
  const std::string abc = tree_.WriteFile("bin/abc", "abc");
  const std::string other = tree_.WriteFile("lib/other", "12345");
  const std::string missing = tree_ / "bin/missing";
  const std::vector<std::string> names = {abc, other, missing, abc};
  for (bool read : {false, true}) {
    TZKStrList list;
    for (const std::string& n : names) list.Add(n);
    TFileInfoArray files;
    FillFileInfoArray(list, files, read);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(files.size(), names.size());
    TZKStrList again;
    for (const std::string& n : names) again.Add(n);
    TFileInfoArray reference;
    FillFileInfoArray(again, reference);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(files[i].FileName, names[i]);
      if (read) {
        EXPECT_EQ(files[i].Size, reference[i].Size) << names[i];
        EXPECT_EQ(files[i].WriteTime, reference[i].WriteTime) << names[i];
        EXPECT_EQ(files[i].AccessTime, reference[i].AccessTime) << names[i];
      } else {
        EXPECT_EQ(files[i].Size, -1) << names[i];
        EXPECT_EQ(files[i].WriteTime, 0.0) << names[i];
        EXPECT_EQ(files[i].AccessTime, 0.0) << names[i];
      }
    }
  }
}

}  // namespace
