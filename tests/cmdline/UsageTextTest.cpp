/*
 * Checks the help text that OptionsUsageText lays out: where names and descriptions start, where
 * long descriptions break and how extra lines are added below an option. The AppHelp fixture
 * registers one full option table, and its tests ask for the text of one category at a time with
 * fixed widths. Column widths come from the options of the requested group, so a longer name or
 * placeholder in one row can move every line of its group. Rules that this table does not reach
 * are covered by small parsers with a few options each.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmdline/CmdLineParser.h"

namespace {

// An empty Short or Long means that the option has no such name. The fields are not in the order
// of the Register calls, which take Hidden and Description before ArgName and Category. Several
// are plain strings, so a swapped pair would still compile.
struct AppOption {
  const char* Short;
  const char* Long;
  TClpValueKind Kind;
  const char* ArgName;
  const char* Category;
  const char* Description;
  bool Hidden;
};

// The program's own option table, with its default values written into the descriptions.
constexpr AppOption APP_OPTIONS[] = {
    {"c", "current-dir", vkNone, "", "main", "Also searches for files in the current directory.",
     false},
    {"ld", "list-dirs", vkNone, "", "main",
     "List directories specified in the $PATH and exit. You can sort list of directories with "
     "\"-sb\" switch in ascending (\"-sd=a\") or descending (\"-sd=d\") order.",
     false},
    {"cs", "case-sensitive", vkRequired, "1|0", "main",
     "Case sensitive. 1 - enabled, 0 - disabled. Default: 1. Used when searching and sorting "
     "files.",
     false},
    {"lm", "limit", vkRequired, "n|X|fX|lX", "main", "File count limit:", false},
    {"n", "numbers", vkNone, "", "main", "Display file numbers.", false},
    {"s", "size-bytes", vkNone, "", "main", "Display file size in bytes.", false},
    {"S", "size", vkNone, "", "main",
     "Display file size in human readable format (e.g. 8KB, 16MB).", false},
    {"dw", "date-write", vkNone, "", "main", "Display file last write (modification) time.", false},
    {"da", "date-access", vkNone, "", "main", "Display file last access time.", false},
    {"u", "summary", vkNone, "", "main",
     "Show summary: the number of files found, their total size, elapsed time.", false},
    {"of", "out-format", vkRequired, "s|l|f", "main", "Output format: s, l, f", false},
    {"l", "long", vkNone, "", "main", "Long format. Alias for --out-format=long", false},
    {"sl", "list-separator", vkRequired, "STR", "main", "List separator. Default: \" | \"", false},
    {"sdt", "dt-separator", vkRequired, "STR", "main", "Date-time separator. Default: \" - \"",
     false},
    {"err", "show-errors", vkRequired, "1|0", "main",
     "Display errors. 1 - enabled, 0 - disabled. Default: 1", false},
    {"sb", "sort-by", vkOptional, "COL", "sorting",
     "Sort results by specified column. Available values:", false},
    {"sd", "sort-direction", vkRequired, "a|d", "sorting",
     "Sorting order. The \"-sb\" switch should be specified. Available values:", false},
    {"hus", "highlight-str", vkRequired, "STR", "colors", "Highlight string specified by the user.",
     false},
    {"hus2", "highlight-str2", vkRequired, "STR", "colors",
     "Highlight string specified by the user.", false},
    {"husc", "highlight-str-cs", vkOptional, "1|0", "colors",
     "Take into account (or not) the character size when highlighting the text provided by the "
     "user. 1 - enabled, 0 - disabled. Default: 0",
     false},
    {"hn", "highlight-none", vkNone, "", "colors", "Don't highlight any files.", false},
    {"hs", "highlight-sh", vkRequired, "1|0", "colors",
     "Highlight shell scripts - SH. 1 - enabled, 0 - disabled. Default: 1", false},
    {"hl", "highlight-so", vkRequired, "1|0", "colors",
     "Highlight SO libraries. 1 - enabled, 0 - disabled. Default: 1", false},
    {"", "crc", vkNone, "", "hash", "Calculate CRC32 checksums of found files.", false},
    {"", "md5", vkNone, "", "hash", "Calculate MD5 hash of found files.", false},
    {"", "sha1", vkNone, "", "hash", "Calculate SHA-1 hash of found files.", false},
    {"", "sha2", vkNone, "", "hash", "Calculate SHA-2-256 hash of found files.", false},
    {"h", "help", vkNone, "", "info", "Show this help.", false},
    {"?", "", vkNone, "", "", "", true},
    {"V", "version", vkNone, "", "info", "Show application name and version.", false},
    {"vs", "version-short", vkNone, "", "info", "Show only the version number and exit.", false},
};
// The total is 15 main, 2 sorting, 6 colors, 4 hash and 3 info options plus the hidden "?".
// MainGroupLines counts on the 15, so a new main row needs a change there as well.
static_assert(std::size(APP_OPTIONS) == 31);

// Each line break in these extra texts starts a new help line, which gives 4 lines here.
constexpr const char* LM_EXTRA =
    "n | none - no limit (show all files). Default.\nX - show only the first X files.\nfX | "
    "firstX - as above\nlX | lastX - show only the last X files.";
// Gives 5 lines. The four spaces before each "Alias for" are part of the text and are added to the
// indent passed with it.
constexpr const char* OF_EXTRA =
    "s | Simple - only file names (default)\nl | Long - file names with additional "
    "information.\n    Alias for: -n -S -dw -u.\nf | Full - displays full information.\n    "
    "Alias for: -n -s -S -dw -da -u.";
constexpr const char* SB_EXTRA =
    "name - Sort results by file name. Default.\nsize - Sort results by file size.\ndw - Sort "
    "results by file last write date.\nda - Sort results by file last access date.\nnone - Do not "
    "sort results.";
constexpr const char* SD_EXTRA =
    "a | Ascending - Sort results in ascending order. Default.\nd | Descending - Sort results in "
    "descending order.";

// The framework creates a new fixture object for each test, so arguments parsed in one test cannot
// mark options as given in another.
class AppHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetHelpLayout(2);
    p.SetAllowDuplicateNames(true);
    p.SetCollectUnknownParams(true);
    for (const AppOption& o : APP_OPTIONS) {
      // The names present decide the call: "c" has both, "?" only a short one and "crc" only a
      // long one. The last branch takes a long name for granted, so a row with both names empty
      // would register an empty long name.
      if (o.Short[0] != '\0' && o.Long[0] != '\0') {
        p.RegisterOption(o.Short, o.Long, o.Kind, o.Hidden, o.Description, o.ArgName, o.Category);
      } else if (o.Short[0] != '\0') {
        p.RegisterShortOption(o.Short, o.Kind, o.Hidden, o.Description, o.ArgName, o.Category);
      } else {
        p.RegisterLongOption(o.Long, o.Kind, o.Hidden, o.Description, o.ArgName, o.Category);
      }
    }
    // The key is the option's short name. The indent of 32 counts from the start of the line, so
    // it does not move with the description column of the group.
    p.SetOptionExtraInfo("lm", LM_EXTRA, 32);
    p.SetOptionExtraInfo("of", OF_EXTRA, 32);
    p.SetOptionExtraInfo("sb", SB_EXTRA, 32);
    p.SetOptionExtraInfo("sd", SD_EXTRA, 32);
  }

  // All groups use the same settings: a two-space prefix, lines of at most 102 characters, a
  // two-space separator and a names column of at most 30.
  std::string Group(std::string_view category) const {
    return p.OptionsUsageText("  ", category, 102, "  ", 30);
  }

  TZKCmdLineParser p;
};

// Splits at line breaks and keeps empty lines. Text that ends in a line break gives a last empty
// element ("a\n" becomes "a" and ""), so an unwanted final break changes the line count. An empty
// text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// For main, the widest short name is "-err" with 4 characters and the widest long form is
// "--case-sensitive=1|0" with 20, placeholder included. That gives W = 2 + 4 + 20 + 2 = 28, and
// descriptions start at 28 + 2 + 1 = 31. For colors, W would be 33 and is capped, so its
// DescriptionColumn is 30 + 2 + 1 = 33; that the two numbers are equal is a coincidence.
struct GroupLayout {
  const char* Category;
  const char* FirstDescription;  // of the group's first option
  size_t LongColumn;             // 0-based start of "--" on the first line (ShortColEnd)
  size_t DescriptionColumn;      // 1-based, W + separator + 1
};

// ShortColEnd = 2 + MaxShort + 2; W = 2 + MaxShort + MaxLong + 2, capped at 30.
constexpr GroupLayout GROUP_LAYOUTS[] = {
    {"main", "Also searches", 8, 31},       // MaxShort 4, MaxLong 20, W 28
    {"sorting", "Sort results", 7, 30},     // MaxShort 3, MaxLong 20, W 27
    {"colors", "Highlight string", 9, 33},  // MaxShort 5, MaxLong 24, W 33 capped to 30
    {"hash", "Calculate CRC32", 4, 13},     // MaxShort 0, MaxLong 6, W 10
    {"info", "Show this help", 7, 25},      // MaxShort 3, MaxLong 15, W 22
};

TEST_F(AppHelp, GroupColumns) {
  for (const GroupLayout& g : GROUP_LAYOUTS) {
    SCOPED_TRACE(g.Category);
    const std::vector<std::string> lines = Lines(Group(g.Category));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].find("--"), g.LongColumn);
    // If the text is missing, find returns npos and the addition wraps to 0, which no expected
    // column equals.
    EXPECT_EQ(lines[0].find(g.FirstDescription) + 1, g.DescriptionColumn);
    // The limit includes the space that stays at the end of a line broken after a word.
    for (const std::string& line : lines) EXPECT_LE(line.size(), 102u) << line;
  }
}

// The comma stays directly behind the short name and the padding follows it, so "-h," gets two
// spaces where "-vs," gets one.
TEST_F(AppHelp, InfoGroupWhole) {
  EXPECT_EQ(Group("info"),
            "  -h,  --help           Show this help.\n"
            "  -V,  --version        Show application name and version.\n"
            "  -vs, --version-short  Show only the version number and exit.");
}

// No option of this group has a short name, yet the long names start at column 4: the prefix of 2,
// a short width of 0 and the 2 characters reserved for the comma and space.
TEST_F(AppHelp, HashGroupWhole) {
  EXPECT_EQ(Group("hash"),
            "    --crc   Calculate CRC32 checksums of found files.\n"
            "    --md5   Calculate MD5 hash of found files.\n"
            "    --sha1  Calculate SHA-1 hash of found files.\n"
            "    --sha2  Calculate SHA-2-256 hash of found files.");
}

TEST_F(AppHelp, SortingGroupWithExtraLines) {
  // Descriptions in this group start after 29 characters, but the extra lines still get their full
  // 32 spaces: the indent is absolute and the prefix is not added to it.
  const std::string ind(32, ' ');
  EXPECT_EQ(Group("sorting"),
            "  -sb, --sort-by=[COL]       Sort results by specified column. Available values:\n" +
                ind + "name - Sort results by file name. Default.\n" + ind +
                "size - Sort results by file size.\n" + ind +
                "dw - Sort results by file last write date.\n" + ind +
                "da - Sort results by file last access date.\n" + ind +
                "none - Do not sort results.\n"
                "  -sd, --sort-direction=a|d  Sorting order. The \"-sb\" switch should be "
                "specified. Available values:\n" +
                ind + "a | Ascending - Sort results in ascending order. Default.\n" + ind +
                "d | Descending - Sort results in descending order.");
}

// Descriptions start after 30 characters, which leaves 72 for text. The first part of "-ld" takes
// 71 with its trailing space, and "directories" no longer fits. The second part ends after 70 at
// the hyphen, because "sd=" would need 73. Spaces and hyphens stay on the line they end, and
// continuation lines are indented to the description column.
TEST_F(AppHelp, MainGroupLines) {
  const std::vector<std::string> lines = Lines(Group("main"));
  const std::string ind30(30, ' ');
  const std::string ind32(32, ' ');
  const std::vector<std::string> head = {
      "  -c,   --current-dir         Also searches for files in the current directory.",
      // Broken after the space before "directories" and after the hyphen inside "-sd=d".
      "  -ld,  --list-dirs           List directories specified in the $PATH and exit. You can "
      "sort list of ",
      ind30 + "directories with \"-sb\" switch in ascending (\"-sd=a\") or descending (\"-",
      ind30 + "sd=d\") order.",
      "  -cs,  --case-sensitive=1|0  Case sensitive. 1 - enabled, 0 - disabled. Default: 1. Used "
      "when ",
      ind30 + "searching and sorting files.",
      "  -lm,  --limit=n|X|fX|lX     File count limit:",
      ind32 + "n | none - no limit (show all files). Default.",
      ind32 + "X - show only the first X files.",
      ind32 + "fX | firstX - as above",
      ind32 + "lX | lastX - show only the last X files.",
      "  -n,   --numbers             Display file numbers.",
  };
  // Guards the indexing below and the call to back(), which need enough lines.
  ASSERT_GE(lines.size(), head.size());
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i;
  EXPECT_EQ(lines.back(),
            "  -err, --show-errors=1|0     Display errors. 1 - enabled, 0 - disabled. Default: 1");
  // The lines between the checked head and the last one are not compared, so the total of 27 is
  // what catches an additional wrap or a lost line among them.
  EXPECT_EQ(lines.size(), 15u + 3u + 4u + 5u);  // options, continuations, -lm and -of extras
}

// The names of "-husc" end after 33 characters, 3 beyond the cap, so its description starts after
// 35 instead of 32. Up to "highlighting " the line has 99 characters; "the" and its space would
// reach 103, so the text breaks there. The continuation returns to the common column of 32.
TEST_F(AppHelp, ColorsGroupCappedAndWrapped) {
  const std::vector<std::string> lines = Lines(Group("colors"));
  const std::string ind32(32, ' ');
  const std::vector<std::string> expected = {
      "  -hus,  --highlight-str=STR    Highlight string specified by the user.",
      "  -hus2, --highlight-str2=STR   Highlight string specified by the user.",
      // Names wider than the capped column push only this line's description to the right.
      "  -husc, --highlight-str-cs=[1|0]  Take into account (or not) the character size when "
      "highlighting ",
      ind32 + "the text provided by the user. 1 - enabled, 0 - disabled. Default: 0",
      "  -hn,   --highlight-none       Don't highlight any files.",
      "  -hs,   --highlight-sh=1|0     Highlight shell scripts - SH. 1 - enabled, 0 - disabled. "
      "Default: 1",
      "  -hl,   --highlight-so=1|0     Highlight SO libraries. 1 - enabled, 0 - disabled. Default: "
      "1",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(AppHelp, AllCategoriesAndHiddenOption) {
  // An empty category selects the options of all categories; hidden ones are still left out.
  const std::string all = p.OptionsUsageText("  ", "", 102, "  ", 30);
  EXPECT_EQ(all.find("-?"), std::string::npos);
  EXPECT_NE(all.find("--sha2"), std::string::npos);
  EXPECT_NE(all.find("--version-short"), std::string::npos);
  // A category that no option has gives an empty text, not an error.
  EXPECT_EQ(Group("nosuch"), "");
  EXPECT_EQ(Group("Main"), "");  // categories compare exactly
}

// "-n" and "-S" take no value, so "gcc*" stays an unknown parameter at 0-based position 2. "-sb"
// and "-lm" take the argument behind them, and "-husc" may end the line because its value is
// optional. Options given by one name are then read by the other, such as "-n" through "numbers".
TEST_F(AppHelp, ParsesTheProgramsOwnVocabulary) {
  p.SetArgv({"-n", "-S", "gcc*", "-sb", "size", "-lm", "5", "--md5", "-?", "-husc"});
  p.Parse();
  EXPECT_EQ(p.ErrorCount(), 0);
  EXPECT_TRUE(p.OptionExists("numbers"));
  EXPECT_TRUE(p.OptionExists("S"));
  EXPECT_FALSE(p.OptionExists("s"));
  EXPECT_EQ(p.GetOptionValue("sort-by"), "size");
  EXPECT_EQ(p.GetOptionValue("lm"), "5");
  EXPECT_TRUE(p.LongOptionExists("md5"));
  EXPECT_TRUE(p.OptionExists("?"));
  EXPECT_TRUE(p.OptionExists("husc"));
  ASSERT_EQ(p.UnknownParamCount(), 1);
  EXPECT_EQ(p.GetUnknownParam(0).Param, "gcc*");
  EXPECT_EQ(p.GetUnknownParam(0).Position, 2);
}

// Small parsers for the layout rules that the program's table does not exercise.
struct UsageCase {
  const char* Title;
  std::vector<AppOption> Options;
  std::string Prefix;
  int32_t MaxLineLen;
  // An upper bound, not a fixed width: with 30, the row for "-o, --opt=[V]" still starts its
  // description after 13 + 2 = 15 characters.
  int32_t NamesColumnWidth;
  std::string Expected;
};

// In the two "-q" rows the names column is 8 wide for different reasons. Next to "--rr" it is 2 +
// 4 + 2, and "NUM" is not counted; without long names, "-r [ARG]" itself is 8 wide. In the "# "
// row the column is 2 + 2 + 6 + 2 = 12, so both descriptions start after 14 characters. The rows
// for "--x" and the very long name have no short name in the whole parser, and there the long name
// starts right at the prefix width.
const std::vector<UsageCase>& UsageCases() {
  // With both widths at 50 no room is left for text, so 90 and 30 are used and the continuation
  // line is indented by 30 + 2 = 32. The word of 36 characters has no place to break: it moves
  // below "-w" and is cut after 20 characters. The indent of 4 comes on top, so that line is 24
  // long although MaxLineLen is 20. Padding after an empty description stays inside the text, and
  // is removed only at its very end.
  static const std::vector<UsageCase> cases = {
      {"empty description keeps inner trailing spaces",
       {{"a", "alpha", vkNone, "", "", "", false}, {"b", "beta", vkNone, "", "", "B", false}},
       "  ",
       80,
       30,
       "  -a, --alpha  \n  -b, --beta   B"},
      {"only the final trailing spaces are dropped",
       {{"a", "alpha", vkNone, "", "", "", false}},
       "  ",
       80,
       30,
       "  -a, --alpha"},
      {"default placeholder",
       {{"", "x", vkRequired, "", "", "D", false}},
       "  ",
       80,
       30,
       "  --x=ARG    D"},
      {"optional placeholder only in the long form",
       {{"o", "opt", vkOptional, "V", "", "D", false}},
       "",
       80,
       30,
       "-o, --opt=[V]  D"},
      {"short-only placeholder not measured when long names exist",
       {{"q", "", vkRequired, "NUM", "", "D", false}, {"r", "rr", vkNone, "", "", "E", false}},
       "",
       80,
       30,
       "-q NUM    D\n-r, --rr  E"},
      {"short-only placeholder measured without long names",
       {{"q", "", vkRequired, "NUM", "", "D", false}, {"r", "", vkOptional, "", "", "E", false}},
       "",
       80,
       30,
       "-q NUM    D\n-r [ARG]  E"},
      {"long-only line starts with spaces instead of the prefix",
       {{"", "long", vkNone, "", "", "D", false}, {"s", "", vkNone, "", "", "E", false}},
       "# ",
       80,
       30,
       "      --long  D\n# -s          E"},
      {"names column equal to the width falls back to 90 and 30",
       {{"", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", vkNone, "", "",
         "aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa", false}},
       "",
       50,
       50,
       "--xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx  aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa \n"
       "                                aaaaaaaaa aaaaaaaaa aaaaaaaaa"},
      {"word without break characters is cut hard",
       {{"w", "", vkNone, "", "", "abcdefghijklmnopqrstuvwxyz0123456789", false}},
       "",
       20,
       10,
       "-w  \n    abcdefghijklmnopqrst\n    uvwxyz0123456789"},
      {"no option at all", {}, "  ", 80, 30, ""},
  };
  return cases;
}

TEST(OptionsUsageText, Table) {
  for (const UsageCase& c : UsageCases()) {
    SCOPED_TRACE(c.Title);
    TZKCmdLineParser p;
    p.SetHelpLayout(2);
    for (const AppOption& o : c.Options) {
      // Passes both names even if one is empty; the two-name registration accepts this as long as
      // the other is not blank.
      p.RegisterOption(o.Short, o.Long, o.Kind, o.Hidden, o.Description, o.ArgName, o.Category);
    }
    EXPECT_EQ(p.OptionsUsageText(c.Prefix, "", c.MaxLineLen, "  ", c.NamesColumnWidth), c.Expected);
  }
}

// "a" has no extra text of its own, so the entry under "alpha" is used. Its 60-character line
// stays whole although the limit is 20. The empty line in the middle still gets its indent of 3,
// and the closing line break adds no further line. The negative indent of "b" counts as 0.
TEST(OptionsUsageText, ExtraLinesAreNotWrappedAndFallBackToTheLongName) {
  TZKCmdLineParser p;
  p.RegisterOption("a", "alpha", vkNone, false, "D", "", "");
  p.RegisterOption("b", "beta", vkNone, false, "E", "", "");
  const std::string longLine(60, 'x');
  p.SetOptionExtraInfo("alpha", longLine + "\n\nlast\n", 3);
  p.SetOptionExtraInfo("b", "bee", -5);
  // "-a, --alpha" is 11 wide, one more than the cap of 10, so D stands one column further right
  // than E.
  EXPECT_EQ(p.OptionsUsageText("", "", 20, " ", 10),
            "-a, --alpha D\n   " + longLine + "\n   \n   last\n-b, --beta E\nbee");
}

// Tries all 144 pairs of widths. Zero and negative values could leave a wrapping loop without
// progress, and the extreme values could overflow when widths are added or subtracted. Only a
// finished, non-empty text is required; the layout itself is not compared.
TEST(OptionsUsageText, ArbitraryWidthsTerminate) {
  TZKCmdLineParser p;
  p.RegisterOption("a", "alpha", vkRequired, false, "one two three four five six seven", "", "");
  p.RegisterLongOption("beta-beta-beta", vkOptional, false, "x-y-z=w", "", "");
  // This indent is larger than every tried width except INT32_MAX.
  p.SetOptionExtraInfo("a", "extra", 1000);
  const int32_t widths[] = {INT32_MIN, -100, -1, 0, 1, 2, 3, 5, 10, 31, 100, INT32_MAX};
  for (int32_t maxLen : widths) {
    for (int32_t names : widths) {
      const std::string text = p.OptionsUsageText("  ", "", maxLen, "  ", names);
      EXPECT_FALSE(text.empty()) << maxLen << " " << names;
    }
  }
}

}  // namespace
