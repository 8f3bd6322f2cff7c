// The one output stage: every line form (bare names, plain columns, highlighted on a terminal,
// with and without digests, first-N and last-N, sorted) gives the same bytes on one thread,
// with workers forced and with the automatic count; the program's finds are the searcher's, cut
// once; and one run starts its workers once, whatever stages use them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2E.h"
#include "base/StrList.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;
// More lines than one chunk of built lines (2,048), so that several chunks are in flight.
constexpr int MANY_FILES = 5000;
constexpr int64_t T1 = 1521468309;
// A name that would turn a terminal's text red if it reached it as it is.
const std::string ESCAPING_NAME = "small/esc\x1b[31mname";

// "small": files of both highlighted kinds, a FIFO, whose digests fail (an error line), and a
// name holding an escape sequence; "many": enough files for several chunks, with many equal
// sizes and times.
class StageTree {
 public:
  StageTree() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    tmp_.Mkdir("small");
    tmp_.WriteFile("small/run.sh", "#!/bin/sh\necho hi\n", 0755);
    tmp_.WriteFile("small/libz.so", std::string(3000, 'z'));
    tmp_.WriteFile("small/alpha", std::string(10, 'a'));
    tmp_.WriteFile("small/f1-twin", std::string(10, 'a'));
    tmp_.WriteFile("small/empty", "");
    const std::string fifo = root_ + "/small/fifo";
    ::mkfifo(fifo.c_str(), 0644);
    tmp_.WriteFile(ESCAPING_NAME, "red");
    tmp_.Mkdir("many");
    for (int i = 0; i < MANY_FILES; ++i) {
      const std::string rel = "many/f" + std::to_string(i);
      tmp_.WriteFile(rel, std::string(size_t(i % 17), 'x'));
    }
    ResetTimes();
  }
  std::string Path() const { return root_ + "/small:" + root_ + "/many"; }
  std::string Dir(const std::string& rel) const { return root_ + "/" + rel; }
  // Digests move access times: every run starts from the same ones.
  void ResetTimes() const {
    for (int i = 0; i < MANY_FILES; ++i)
      tmp_.SetTimes("many/f" + std::to_string(i), T1 + i % 5, T1 + i % 3);
    int i = 0;
    for (const char* name : {"run.sh", "libz.so", "alpha", "f1-twin", "empty"}) {
      tmp_.SetTimes(std::string("small/") + name, T1 + i % 2, T1 + 60 + i % 3);
      ++i;
    }
    tmp_.SetTimes(ESCAPING_NAME, T1, T1 + 60);
  }

 private:
  e2e::TempDir tmp_;
  std::string root_;
};

struct FormCase {
  std::string name;
  std::vector<std::string> args;
};

const std::vector<FormCase> FORM_CASES = {
    {"BareNames", {"*"}},
    {"BareNamesFirstN", {"-lm=f3000", "*"}},
    {"BareNamesLastN", {"-lm=l2500", "*"}},
    {"BareNamesSortedByName", {"-sb=name", "-sd=d", "*"}},
    {"BareNamesSortedBySizeWithSummary", {"-u", "-sb=size", "*"}},
    {"PlainColumns", {"-n", "-s", "-dw", "*"}},
    {"PlainColumnsFirstN", {"-l", "-lm=f2100", "*"}},
    {"PlainColumnsLastN", {"-l", "-lm=l4100", "*"}},
    {"PlainColumnsSortedByWriteDate", {"-s", "-da", "-sb=dw", "*"}},
    {"DigestsOnly", {"--crc", "*"}},
    {"DigestsWithColumns", {"-n", "-S", "--md5", "--sha1", "*"}},
    {"DigestsFirstN", {"--sha2", "-lm=f40", "*"}},
    {"DigestsLastNSortedBySize", {"-s", "--crc", "--sha2", "-sb=size", "-lm=l300", "*"}},
    {"HighlightsAndSummary", {"-u", "-s", "-hus=f1", "-hus2=so", "*"}},
    {"BareNamesHighlighted", {"-hus=f1", "-hus2=sh", "*"}},
    // Every colour a line can have over several chunks: plain, shell script, library, error
    // (the FIFO's checksum), both highlights, and an outside name made safe.
    {"EveryLineColour", {"-u", "-s", "--crc", "-hus=f1", "-hus2=so", "*"}},
    {"NumbersOnly", {"-n", "*"}},
};

class OutputStageTest : public ::testing::TestWithParam<FormCase> {
 protected:
  static void SetUpTestSuite() { tree_ = std::make_unique<StageTree>(); }
  static void TearDownTestSuite() { tree_.reset(); }

  e2e::Result Run(const std::string& threads, bool pty) const {
    e2e::RunSpec spec;
    spec.args = GetParam().args;
    spec.env = {{"PATH", tree_->Path()}, {"KORVANE_THREADS", threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    tree_->ResetTimes();
    e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    r.out = e2e::Timeless(r.out);
    return r;
  }

  void ExpectSameBytes(bool pty) const {
    const e2e::Result one = Run("1", pty);
    EXPECT_EQ(one.status, 0);
    EXPECT_FALSE(one.out.empty());
    for (const std::string& threads : {std::string("4"), std::string(e2e::kUnset)}) {
      const e2e::Result r = Run(threads, pty);
      EXPECT_EQ(r.out, one.out) << "KORVANE_THREADS=" << threads;
      EXPECT_EQ(r.err, one.err) << "KORVANE_THREADS=" << threads;
      EXPECT_EQ(r.status, one.status) << "KORVANE_THREADS=" << threads;
    }
  }

  static std::unique_ptr<StageTree> tree_;
};

std::unique_ptr<StageTree> OutputStageTest::tree_;

TEST_P(OutputStageTest, PipeMatchesOneThread) {
  ExpectSameBytes(/*pty=*/false);
}

TEST_P(OutputStageTest, TerminalMatchesOneThread) {
  E2E_SKIP_WITHOUT_PTY();
  ExpectSameBytes(/*pty=*/true);
}

INSTANTIATE_TEST_SUITE_P(LineForms, OutputStageTest, ::testing::ValuesIn(FORM_CASES),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                           return info.param.name;
                         });

// The program lists what the searcher finds with the same inputs: the first-N cut applied once,
// in search order, and then the duplicates (a file two masks match) gone.
TEST(ProgramAndSearcherTest, TheProgramListsTheSearchersCut) {
  const StageTree tree;
  const std::vector<std::string> masks = {"f1*", "*", "a*"};
  for (const int limit : {1, 7, 1111, 4000, 100000}) {
    for (const std::string threads : {"1", "4"}) {
      TZKFileSearcher searcher;
      for (const std::string& dir : {tree.Dir("small"), tree.Dir("many")})
        searcher.AddInput(dir, masks, /*recurseDepth=*/0);
      searcher.SetFileCountLimit(limit);
      TZKStrList found;
      searcher.SearchInto(found);
      std::string expected;
      std::set<std::string> seen;
      for (PSLItem item = found.First(); item != nullptr; item = item->Next)
        if (seen.insert(item->Str).second) expected += item->Str + "\n";

      std::vector<std::string> args = {"-lm=f" + std::to_string(limit)};
      args.insert(args.end(), masks.begin(), masks.end());
      e2e::RunSpec spec;
      spec.args = args;
      spec.env = {{"PATH", tree.Path()}, {"KORVANE_THREADS", threads}};
      spec.timeoutSeconds = WATCHDOG_SECONDS;
      const e2e::Result r = e2e::Run(spec);
      EXPECT_EQ(r.status, 0) << limit;
      EXPECT_EQ(r.out, expected) << "-lm=f" << limit << ", KORVANE_THREADS=" << threads;
    }
  }
}

// Thread starts the traced run made (clone and clone3 calls).
int ThreadStarts(const std::string& trace) {
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex start("\\bclone3?\\(");
  return int(
      std::distance(std::sregex_iterator(text.begin(), text.end(), start), std::sregex_iterator()));
}

struct PoolCase {
  std::string name;
  std::vector<std::string> args;
};

// Search, file data, sort, lines and digests each use workers here; with four forced, the run
// starts four threads in all, not four per stage.
const std::vector<PoolCase> POOL_CASES = {
    {"Long", {"-l", "*"}},
    {"LongWithDigests", {"-l", "--crc", "*"}},
    {"Summary", {"-u", "-n", "--md5", "*"}},
    {"SortedBySize", {"-l", "-sb=size", "*"}},
    {"SortedByWriteTime", {"-s", "-sb=dw", "-sd=d", "*"}},
};

class OnePoolTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(OnePoolTest, StartsEachWorkerOnce) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const StageTree tree;
  const std::string trace = tree.Dir("trace");
  e2e::RunSpec spec;
  spec.args = GetParam().args;
  spec.env = {{"PATH", tree.Path()}, {"KORVANE_THREADS", "4"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.wrapper = {STRACE, "-f", "-e", "trace=clone,clone3,execve", "-o", trace};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result r = e2e::Run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  // The thread sanitizer's runtime starts a thread of its own beside the first worker.
#if defined(__SANITIZE_THREAD__)
  constexpr int RUNTIME_THREADS = 1;
#else
  constexpr int RUNTIME_THREADS = 0;
#endif
  EXPECT_EQ(ThreadStarts(trace), 4 + RUNTIME_THREADS);
}

INSTANTIATE_TEST_SUITE_P(Runs, OnePoolTest, ::testing::ValuesIn(POOL_CASES),
                         [](const ::testing::TestParamInfo<PoolCase>& info) {
                           return info.param.name;
                         });

}  // namespace
