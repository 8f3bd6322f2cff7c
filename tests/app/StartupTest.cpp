// The locale and the time zone are read where a run first needs them: every result that depends
// on them is the one a load at start gives, and a run that needs neither reads neither's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "support/CollatingLocale.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
const char* const COLLATING_LOCALE = "en_US.UTF-8";  // built into LOCPATH by the test
const char* const BYTE_ORDER_LOCALE = "C.UTF-8";  // byte order, with the Unicode character classes

std::string Lines(const std::string& root, const std::vector<std::string>& rel) {
  std::string out;
  for (const std::string& r : rel) out += root + "/" + r + "\n";
  return out;
}

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { localeFailure_ = korvtest::TestLocale().Build(); }

  void SetUp() override {
    for (const char* file : {"sort/a1", "sort/B2", "sort/c3",
                             "fold/\xC3\xA4"
                             "b",
                             "fold/Ac", "\xC3\x84pfel/x", "\xC3\xA4pfel/x", "mask/\xC3\xA4pfelsaft",
                             "mask/\xC3\x96L", "mask/plain"})
      tree_.WriteFile(file);
  }

  // The run under LC_ALL=locale, with the test's collating locale within reach.
  e2e::Env Environment(const std::vector<std::string>& dirs, const std::string& locale) const {
    std::string path;
    for (const std::string& d : dirs) path += (path.empty() ? "" : ":") + (tree_ / d);
    e2e::Env env{{"PATH", path}, {"LC_ALL", locale}};
    if (const char* locpath = std::getenv("LOCPATH")) env.emplace_back("LOCPATH", locpath);
    return env;
  }

  static std::string localeFailure_;
  e2e::TempDir tree_;
};

std::string StartupTest::localeFailure_;

struct LocaleCase {
  const char* Label;
  const char* Locale;             // LC_ALL of the run
  std::vector<std::string> Dirs;  // PATH, relative to the tree
  std::vector<std::string> Args;
  std::vector<std::string> Found;  // the lines, relative to the tree
};

const LocaleCase LOCALE_CASES[] = {
    // The collation puts letter case after the letters; byte order would put B2 first.
    {"NameSortCollates",
     COLLATING_LOCALE,
     {"sort"},
     {"-sb=name", "*"},
     {"sort/a1", "sort/B2", "sort/c3"}},
    {"DescendingNameSortCollates",
     COLLATING_LOCALE,
     {"sort"},
     {"-sb=name", "-sd=d", "*"},
     {"sort/c3", "sort/B2", "sort/a1"}},
    // The keys are upper-cased by the locale's case mapping (\u00E4b to \u00C4B), then collated:
    // \u00C4B before AC. Without the case mapping \u00E4B would follow AC.
    {"CaseInsensitiveSortUpperCasesNonAscii",
     COLLATING_LOCALE,
     {"fold"},
     {"-cs=0", "-sb=name", "*"},
     {"fold/\xC3\xA4"
      "b",
      "fold/Ac"}},
    {"ByteOrderSortWithoutCollation",
     BYTE_ORDER_LOCALE,
     {"sort"},
     {"-sb=name", "*"},
     {"sort/B2", "sort/a1", "sort/c3"}},
    // \u00C4pfel and \u00E4pfel are one directory to a case-insensitive run.
    {"CaseInsensitiveDuplicateDirectories",
     BYTE_ORDER_LOCALE,
     {"\xC3\x84pfel", "\xC3\xA4pfel"},
     {"-cs=0", "x"},
     {"\xC3\x84pfel/x"}},
    {"CaseSensitiveDirectoriesStayApart",
     BYTE_ORDER_LOCALE,
     {"\xC3\x84pfel", "\xC3\xA4pfel"},
     {"x"},
     {"\xC3\x84pfel/x", "\xC3\xA4pfel/x"}},
    {"CaseInsensitiveMaskMatchesNonAsciiLetters",
     COLLATING_LOCALE,
     {"mask"},
     {"-cs=0", "\xC3\x84PFEL*", "\xC3\xB6l"},
     {"mask/\xC3\xA4pfelsaft", "mask/\xC3\x96L"}},
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.Label;
}

class StartupLocaleTest : public StartupTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(StartupLocaleTest, ResultIsTheLocalesFromTheStart) {
  const LocaleCase& c = GetParam();
  ASSERT_EQ(localeFailure_, "");
  const e2e::Result r = e2e::Run(c.Args, Environment(c.Dirs, c.Locale));
  EXPECT_EQ(r.out, Lines(tree_.path(), c.Found));
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupLocaleTest, ::testing::ValuesIn(LOCALE_CASES),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                           return std::string(info.param.Label);
                         });

// Highlighting ignores letter case by the locale's case mapping, also for letters beyond ASCII.
TEST_F(StartupTest, HighlightIgnoresCaseOfNonAsciiLetters) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string dir = tree_.Mkdir("hl") + "/";
  tree_.WriteFile("hl/x\xC3\xA4y");
  tree_.WriteFile("hl/X\xC3\x84Y");
  const std::string hus = Sgr(97) + Sgr(104);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-hus=\xC3\x84", "x\xC3\xA4y"},
       RESET + dir + "x" + RESET + hus + "\xC3\xA4" + RESET + "y" + RESET + "\n"},
      {{"-hus=\xC3\xA4", "X\xC3\x84Y"},
       RESET + dir + "X" + RESET + hus + "\xC3\x84" + RESET + "Y" + RESET + "\n"},
      {{"-hus=\xC3\x84", "x\xC3\xA4y", "-husc"}, RESET + dir + "x\xC3\xA4y" + RESET + "\n"},
  };
  for (const char* locale : {BYTE_ORDER_LOCALE, COLLATING_LOCALE}) {
    for (const Case& c : cases) {
      const e2e::Result r = e2e::RunPty(c.args, Environment({"hl"}, locale));
      EXPECT_EQ(r.out, c.out) << locale << " " << c.args[0] << " " << c.args.back();
      EXPECT_EQ(r.status, 0);
    }
  }
}

// The date column alone, on a name looked up directly: no other option reads the locale or a
// time, so the zone is read by the column itself.
TEST_F(StartupTest, DateColumnHonoursTimeZone) {
  const std::string stamp = tree_.WriteFile("tz/stamp");
  tree_.SetTimes("tz/stamp", /*2021-01-15 12:00:00 UTC*/ 1610712000, 1610712000);
  struct Case {
    const char* tz;
    const char* time;
  };
  const Case cases[] = {
      {"UTC", "2021-01-15 - 12:00:00"},
      {"Etc/GMT-2", "2021-01-15 - 14:00:00"},
      {"America/St_Johns", "2021-01-15 - 08:30:00"},
  };
  for (const Case& c : cases) {
    const std::string zoneFile = std::string("/usr/share/zoneinfo/") + c.tz;
    ASSERT_EQ(::access(zoneFile.c_str(), R_OK), 0) << zoneFile << ": install tzdata";
    const e2e::Result r = e2e::Run({"-dw", "stamp"}, {{"PATH", tree_ / "tz"}, {"TZ", c.tz}});
    EXPECT_EQ(r.out, std::string(c.time) + " | " + stamp + "\n") << c.tz;
    EXPECT_EQ(r.status, 0);
  }
}

// What a run reads, as strace shows its calls.
class StartupTraceTest : public StartupTest {
 protected:
  std::vector<std::string> Traced(const std::vector<std::string>& args, e2e::Env env) {
    const std::string trace = tree_.Mkdir("trace") + "/t";
    std::filesystem::remove(trace);
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = std::move(env);
    // The leak checker of a sanitizer build cannot work under a tracer and fails the run.
    spec.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    spec.wrapper = {STRACE, "-f", "-qq", "-e", "trace=%file,%desc", "-o", trace};
    spec.timeoutSeconds = 60;
    result_ = e2e::Run(spec);
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::vector<std::string> Mentioning(const std::vector<std::string>& lines,
                                             const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.find(what) != std::string::npos) out.push_back(line);
    return out;
  }

  e2e::Result result_;
};

// A run that compares no text and shows no time opens neither the locale's nor the zone's files,
// and a name missing from a directory costs one status call there.
TEST_F(StartupTraceTest, PlainRunReadsNoLocaleNorZone) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << ": install strace";
  ASSERT_EQ(localeFailure_, "");
  tree_.WriteFile("found/prog");
  tree_.Mkdir("empty");
  const e2e::Env env = Environment({"missing", "empty", "found"}, COLLATING_LOCALE);
  const std::vector<std::string> plain = Traced({"prog"}, env);
  EXPECT_EQ(result_.out, tree_ / "found/prog" + "\n");
  for (const char* file : {"locale", "gconv", "localtime", "zoneinfo"})
    EXPECT_EQ(Mentioning(plain, file), std::vector<std::string>{}) << file;
  for (const char* dir : {"missing", "empty"}) {
    const std::vector<std::string> calls = Mentioning(plain, tree_ / dir);
    ASSERT_EQ(calls.size(), 1u) << dir << ":\n" << testing::PrintToString(calls);
    EXPECT_NE(calls[0].find(tree_ / dir + "/prog\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("ENOENT"), std::string::npos) << calls[0];
  }

  // The same trace sees them where a run needs them: two names to sort, a time to show.
  tree_.WriteFile("found/prog2");
  const std::vector<std::string> sorted = Traced({"-sb=name", "-dw", "prog*"}, env);
  EXPECT_NE(Mentioning(sorted, "LC_COLLATE"), std::vector<std::string>{});
  EXPECT_NE(Mentioning(sorted, "zoneinfo/UTC"), std::vector<std::string>{});
}

}  // namespace
