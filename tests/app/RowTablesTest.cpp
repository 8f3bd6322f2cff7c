// The sort keys and the line colours against what reads their rows: the option parse, the
// plan of the file data, the sort, the help, the line colour and -hn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileSort.h"
#include "LineColors.h"
#include "LineText.h"
#include "Options.h"
#include "OptionsRead.h"
#include "ResultLines.h"
#include "SortKeys.h"
#include "base/Ascii.h"

namespace {

using korvtest::Defaults;
using korvtest::Read;

// The loop runs over the table itself, so a new row is covered without a change here. The
// upper-case pass pins that case in the value is ignored, and the last check that file data is
// planned exactly for the keys that need it.
TEST(SortKeyTableTest, EachValueParsesToItsKeyAndPlansItsFileData) {
  for (const TSortKeyDef& k : SORT_KEYS) {
    for (const std::string& text : {std::string(k.Text), UpperCaseAscii(k.Text)}) {
      TAppParams p = Defaults();
      ASSERT_EQ(Read({"-sb=" + text, "x"}, p).Action, oaRun) << text;
      EXPECT_EQ(p.SortBy, k.Key) << text;
      EXPECT_EQ(MakeOutputPlan(p).NeedsFileData, k.NeedsStatus()) << text;
    }
  }
}

TEST(SortKeyTableTest, TheSynopsisAndTheErrorNameEveryColumn) {
  TAppParams p = Defaults();
  const TOptionsOutcome bad = Read({"-sb=nosuchcolumn", "x"}, p);
  ASSERT_EQ(bad.Action, oaShowError);
  const std::string usage = HelpUsageText("korvane");
  for (const TSortKeyDef& k : SORT_KEYS) {
    // The row for no sorting is not a column, so neither text has to name it.
    if (k.Key == sbNone) continue;
    // The quotes are part of the search, so a column whose text is contained in a longer one still
    // has to appear by itself.
    EXPECT_NE(bad.ErrorMessage.find("\"" + std::string(k.Text) + "\""), std::string::npos)
        << k.Text;
    EXPECT_NE(usage.find(std::string(k.Text)), std::string::npos) << k.Text;
  }
}

// Three records whose keys, by the row's key function, are 3, 1, 2: sorted up, they come in
// the order of those keys.
TEST(SortKeyTableTest, EachDataSortOrdersByItsKey) {
  for (const TSortKeyDef& k : SORT_KEYS) {
    // All records below share the name "f", so only keys read from the file data can tell them
    // apart.
    if (!k.NeedsStatus()) continue;
    TFileInfoArray files;
    // The same number fills all three value fields, so the row's key function gets it whichever of
    // them it reads.
    for (const int64_t v : {3, 1, 2}) files.emplace_back("f", v, v, v, true, true);
    SortFileInfoArray(files, k.Key, /*ascending=*/true);
    // Keys 3, 1, 2 sorted up become 1, 2, 3, so index 0 must hold 1, index 1 must hold 2, and so
    // on.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(k.KeyOf(files[i]).Value, int64_t(i + 1));
  }
}

TEST(LineColorTableTest, EachOptionSwitchesItsColourAndNoneClearsThemAll) {
  for (const TLineColorDef& c : LINE_COLORS) {
    TAppParams p = Defaults();
    ASSERT_EQ(Read({"-" + std::string(c.Option) + "=0", "x"}, p).Action, oaRun) << c.Option;
    // Enabled is a pointer to member: the row says which switch of the parameters its option
    // controls.
    EXPECT_FALSE(p.*c.Enabled) << c.Option;
    TAppParams q = Defaults();
    // Cleared by hand first, so that a true value afterwards can only come from the option and not
    // from the default.
    q.*c.Enabled = false;
    ASSERT_EQ(Read({"-" + std::string(c.Option) + "=1", "x"}, q).Action, oaRun) << c.Option;
    EXPECT_TRUE(q.*c.Enabled) << c.Option;
  }
  TAppParams p = Defaults();
  ASSERT_EQ(Read({"-hn", "x"}, p).Action, oaRun);
  for (const TLineColorDef& c : LINE_COLORS) EXPECT_FALSE(p.*c.Enabled) << c.Option;
}

TEST(LineColorTableTest, EachExtensionIsRecognisedInEitherCase) {
  for (const TLineColorDef& c : LINE_COLORS) {
    EXPECT_TRUE(ExtensionIs("/bin/x." + std::string(c.Extension), c.Extension)) << c.Extension;
    EXPECT_TRUE(ExtensionIs("/bin/x." + LowerCaseAscii(c.Extension), c.Extension)) << c.Extension;
    // The table holds extensions without their dot; a name that merely ends in the same letters
    // must not match.
    EXPECT_FALSE(ExtensionIs("/bin/x" + std::string(c.Extension), c.Extension)) << c.Extension;
  }
  // Rows are picked by enumerator, so the order of the table must follow the enum: swapping these
  // two rows would fail both checks.
  EXPECT_TRUE(IsShellScript(std::string("a.") + std::string(LINE_COLORS[lcShellScript].Extension)));
  EXPECT_TRUE(
      IsSharedObject(std::string("a.") + std::string(LINE_COLORS[lcSharedObject].Extension)));
}

}  // namespace
