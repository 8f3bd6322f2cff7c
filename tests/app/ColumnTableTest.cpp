// The column table against what reads it: each column asked alone gives lines with a column,
// asks for the file's status exactly when its row says so, and shows at its width what it shows.
#include <gtest/gtest.h>

#include <string>

#include "Columns.h"
#include "LineText.h"
#include "ResultLines.h"

namespace {

TEST(ColumnTableTest, EachColumnAloneIsAColumnOfTheLine) {
  for (const TColumnDef& c : COLUMNS) {
    TAppParams p;
    p.*c.Shown = true;
    const TOutputPlan plan = MakeOutputPlan(p);
    EXPECT_TRUE(plan.Display.*c.Asked) << c.Option;
    EXPECT_TRUE(plan.HasColumns) << c.Option;
    EXPECT_EQ(plan.NeedsFileData, c.NeedsStatus) << c.Option;
    EXPECT_EQ(plan.DigestColumns.size(), c.Digest ? 1U : 0U) << c.Option;

    // A file that cannot be read shows the column's placeholder, and logs the column's item.
    const TFileExtInfo info("/nonexistent/korvane-column-test");
    TLineLog log;
    std::string line;
    BuildFileInfoLine(line, info, 1, 1, plan.Display, ComputeDigests(info, plan.Display), log);
    const std::string tail = p.ListSeparator + "/nonexistent/korvane-column-test";
    ASSERT_TRUE(line.ends_with(tail)) << c.Option << ": " << line;
    const std::string column = line.substr(0, line.size() - tail.size());
    if (c.Digest) {
      EXPECT_EQ(column, std::string(c.HexWidth(), '-')) << c.Option;
    }
    EXPECT_EQ(log.Failed(), c.Item ? TFailedItems(1U << *c.Item) : 0U) << c.Option;
  }
}

TEST(ColumnTableTest, NoColumnAskedIsTheNameAlone) {
  const TOutputPlan plan = MakeOutputPlan(TAppParams());
  EXPECT_FALSE(plan.HasColumns);
  EXPECT_FALSE(plan.NeedsFileData);
  EXPECT_TRUE(plan.DigestColumns.empty());
}

}  // namespace
