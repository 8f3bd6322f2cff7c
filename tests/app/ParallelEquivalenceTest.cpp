// Runs with workers forced (KORVANE_THREADS=4) against runs on one thread: standard output,
// standard error and the exit status must be the same bytes, on a pipe and on a
// pseudo-terminal, for every column, order, cut and kind of failure. And a first-N cut with
// workers stops the scan early, as the directories it opens show.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string FORCED_THREADS = "4";
constexpr int WATCHDOG_SECONDS = 120;
const char* const STRACE = "/usr/bin/strace";
// More files than one chunk of status reads, of lines and of a sort range given to a task.
constexpr int MANY_FILES = 20000;
// 2018-03-19 14:05:09 UTC.
constexpr int64_t T1 = 1521468309;

// How often part occurs in text, overlaps counted.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One tree for every case: "small" holds one file of each kind of trouble, "many" enough files
// for several units of every parallel stage, with many equal sizes and times (ties).
class Tree {
 public:
  explicit Tree(bool withMany) : root_(std::filesystem::canonical(tmp_.path()).string()) {
    ::chmod(root_.c_str(), 0755);
    tmp_.Mkdir("small");
    tmp_.WriteFile("small/run.sh", "#!/bin/sh\necho hi\n", 0755);
    tmp_.WriteFile("small/libz.so", std::string(3000, 'z'));
    tmp_.WriteFile("small/alpha", std::string(10, 'a'));
    tmp_.WriteFile("small/beta", std::string(20, 'b'));
    tmp_.WriteFile("small/gamma", std::string(10, 'g'));
    tmp_.WriteFile("small/empty", "");
    tmp_.WriteFile("small/big", std::string(300000, 'x'));
    tmp_.WriteFile("small/secret", "abcdef", 0000);
    ResetTimes();
    fifo_ = root_ + "/small/fifo";
    ::mkfifo(fifo_.c_str(), 0644);
    tmp_.Symlink(root_ + "/small/missing", "small/dangling");
    tmp_.Socket("small/sock");
    if (!withMany) return;
    tmp_.Mkdir("many");
    for (int i = 0; i < MANY_FILES; ++i) {
      const std::string rel = "many/f" + std::to_string(i);
      tmp_.WriteFile(rel, i % 7 == 0 ? std::string(size_t(i % 50), 'x') : std::string());
      if (i % 13 == 0) tmp_.SetTimes(rel, T1 + i % 5, T1 + i % 3);
    }
  }
  std::string Dir(const std::string& rel) const { return root_ + "/" + rel; }
  // A digest's read moves a file's access time, which a later run would show: every run of a
  // comparison starts from these times. Equal times make ties for the date orders.
  void ResetTimes() const {
    int64_t shift = 0;
    for (const char* name :
         {"run.sh", "libz.so", "alpha", "beta", "gamma", "empty", "big", "secret"}) {
      tmp_.SetTimes(std::string("small/") + name, T1 + (shift % 3), T1 + 60 + (shift % 2));
      ++shift;
    }
  }
  bool HasFifo() const { return std::filesystem::is_fifo(fifo_); }

 private:
  e2e::TempDir tmp_;
  std::string root_;
  std::string fifo_;
};

struct Case {
  std::string name;
  std::vector<std::string> args;
  bool manyToo;  // PATH holds the large directory besides the small one
};

const std::vector<Case> CASES = {
    {"Names", {"*"}, true},
    {"Long", {"-l", "*"}, true},
    {"Full", {"-of=f", "*"}, true},
    {"EveryDigestSmall", {"-of=f", "--crc", "--md5", "--sha1", "--sha2", "*"}, false},
    {"EveryDigestLastN", {"-n", "--crc", "--md5", "--sha1", "--sha2", "-lm=l300", "*"}, true},
    {"CrcSortedBySize", {"--crc", "-s", "-sb=size", "-lm=l100", "*"}, true},
    {"SizeAscending", {"-s", "-sb=size", "*"}, true},
    {"SizeDescending", {"-s", "-n", "-sb=size", "-sd=d", "*"}, true},
    {"WriteDateAscending", {"-dw", "-sb=dw", "*"}, true},
    {"AccessDateDescending", {"-da", "-sb=da", "-sd=d", "*"}, true},
    {"NameDescending", {"-n", "-sb=name", "-sd=d", "*"}, true},
    {"FirstN", {"-n", "-S", "-lm=f5", "*"}, true},
    {"FirstNLarge", {"-l", "-lm=f3000", "*"}, true},
    {"LastN", {"-s", "-lm=l5", "-sb=size", "*"}, true},
    {"LastNFull", {"-of=f", "-lm=l7000", "*"}, true},
    {"Highlights", {"-u", "-n", "-hus=f1", "-hus2=sh", "*"}, true},
    {"DuplicateMasksCaseInsensitive", {"-cs=0", "-s", "A*", "*.SH", "*a*", "*"}, false},
    {"ReportOff", {"-err=0", "--sha2", "--md5", "*"}, false},
    {"InvalidMask", {"-l", "--crc", "a*", "[a-"}, true},
    {"Md5SizeAndTimes", {"--md5", "-s", "-dw", "-da", "-u", "*"}, false},
};

// One run over tree with PATH path, its times set again first and its summary's elapsed time
// made constant. Permissions stop reads only without root: as root the run drops to "nobody".
e2e::Result RunOverTree(const Tree& tree, const std::vector<std::string>& args,
                        const std::string& path, const std::string& threads, bool pty) {
  const e2e::Unprivileged& u = e2e::UnprivilegedRun();
  EXPECT_EQ(u.failure, "");
  e2e::RunSpec spec;
  spec.args = args;
  spec.env = {{"PATH", path}, {"KORVANE_THREADS", threads}};
  spec.wrapper = u.wrapper;
  spec.argv0 = u.exe;
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  tree.ResetTimes();
  e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
  EXPECT_FALSE(r.timedOut);
  r.out = e2e::Timeless(r.out);
  return r;
}

class ParallelEquivalenceTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { tree_ = std::make_unique<Tree>(/*withMany=*/true); }
  static void TearDownTestSuite() { tree_.reset(); }

  e2e::Result Run(const std::string& threads, bool pty) const {
    std::string path = tree_->Dir("small");
    if (GetParam().manyToo) path += ":" + tree_->Dir("many");
    e2e::Result r = RunOverTree(*tree_, GetParam().args, path, threads, pty);
    // Timeless replaces only a summary line of the form it knows; one it missed would hold a
    // time of its own and make the runs differ by chance, so every one must have been replaced.
    EXPECT_EQ(Occurrences(r.out, "Elapsed time: "), Occurrences(r.out, e2e::kElapsedLine + "\n"))
        << r.out.substr(0, 2000);
    return r;
  }

  void ExpectSameRuns(bool pty) const {
    ASSERT_TRUE(tree_->HasFifo());
    const e2e::Result one = Run("1", pty);
    const e2e::Result forced = Run(FORCED_THREADS, pty);
    EXPECT_EQ(forced.out, one.out);
    EXPECT_EQ(forced.err, one.err);
    EXPECT_EQ(forced.status, one.status);
    // The listing must have reached the stages it is meant for.
    EXPECT_FALSE(one.out.empty());
  }

  static std::unique_ptr<Tree> tree_;
};

std::unique_ptr<Tree> ParallelEquivalenceTest::tree_;

TEST_P(ParallelEquivalenceTest, Pipe) {
  ExpectSameRuns(/*pty=*/false);
}

TEST_P(ParallelEquivalenceTest, Terminal) {
  E2E_SKIP_WITHOUT_PTY();
  ExpectSameRuns(/*pty=*/true);
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ParallelEquivalenceTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// A long listing that needs no file before its first line is written while the search runs, in
// chunks made on the workers: over the large directory, with workers forced and automatic, it
// must be the bytes of one thread's run, and of one thread's run of the whole-list path (a last-N
// cut that keeps every file lists the same lines after the search). The size column, an order and
// a cut take the whole-list path: the same comparisons hold for them.
struct StreamCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> oneThreadArgs;  // the run compared with, on one thread
};

const std::vector<StreamCase> STREAM_CASES = {
    {"Long", {"-l", "*"}, {"-l", "*"}},
    {"LongAgainstWholeList", {"-l", "*"}, {"-l", "-lm=l1000000", "*"}},
    {"ColumnsAgainstWholeList",
     {"-n", "-S", "-dw", "-da", "*"},
     {"-n", "-S", "-dw", "-da", "-lm=l1000000", "*"}},
    {"SizeColumn", {"-l", "-s", "*"}, {"-l", "-s", "*"}},
    {"SizeColumnAgainstWholeList", {"-l", "-s", "*"}, {"-l", "-s", "-lm=l1000000", "*"}},
    {"Sorted", {"-l", "-sb=dw", "-sd=d", "*"}, {"-l", "-sb=dw", "-sd=d", "*"}},
    {"SortedWithSizeColumn", {"-l", "-s", "-sb=size", "*"}, {"-l", "-s", "-sb=size", "*"}},
    {"FirstNCut", {"-l", "-lm=f12345", "*"}, {"-l", "-lm=f12345", "*"}},
    {"FirstNCutWithSizeColumn", {"-l", "-s", "-lm=f4321", "*"}, {"-l", "-s", "-lm=f4321", "*"}},
    {"LastNCut", {"-l", "-lm=l4321", "*"}, {"-l", "-lm=l4321", "*"}},
    // Names alone stream too: plain ones are written as they come, coloured ones in chunks.
    {"Names", {"*"}, {"*"}},
    {"NamesAgainstWholeList", {"*"}, {"-lm=l1000000", "*"}},
    {"NamesHighlightedAgainstWholeList",
     {"-hus=file1", "-hs=0", "*"},
     {"-hus=file1", "-hs=0", "-lm=l1000000", "*"}},
    {"NamesFirstNCut", {"-lm=f12345", "*"}, {"-lm=f12345", "*"}},
    {"NamesSorted", {"-sb=name", "*"}, {"-sb=name", "*"}},
};

class StreamedListingTest : public ::testing::TestWithParam<StreamCase> {
 protected:
  static void SetUpTestSuite() { tree_ = std::make_unique<Tree>(/*withMany=*/true); }
  static void TearDownTestSuite() { tree_.reset(); }

  e2e::Result Run(const std::vector<std::string>& args, const std::string& threads,
                  bool pty) const {
    return RunOverTree(*tree_, args, tree_->Dir("small") + ":" + tree_->Dir("many"), threads, pty);
  }

  void ExpectSameRuns(bool pty) const {
    ASSERT_TRUE(tree_->HasFifo());
    const e2e::Result one = Run(GetParam().oneThreadArgs, "1", pty);
    // More lines than one chunk of them: the listing reached its parallel stages.
    EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 4000) << one.out.substr(0, 2000);
    for (const std::string& threads : {FORCED_THREADS, std::string()}) {
      const e2e::Result r = Run(GetParam().args, threads, pty);
      EXPECT_EQ(r.out, one.out) << "threads '" << threads << "'";
      EXPECT_EQ(r.err, one.err) << "threads '" << threads << "'";
      EXPECT_EQ(r.status, one.status) << "threads '" << threads << "'";
    }
  }

  static std::unique_ptr<Tree> tree_;
};

std::unique_ptr<Tree> StreamedListingTest::tree_;

TEST_P(StreamedListingTest, Pipe) {
  ExpectSameRuns(/*pty=*/false);
}

TEST_P(StreamedListingTest, Terminal) {
  E2E_SKIP_WITHOUT_PTY();
  ExpectSameRuns(/*pty=*/true);
}

INSTANTIATE_TEST_SUITE_P(LargeDirectory, StreamedListingTest, ::testing::ValuesIn(STREAM_CASES),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return info.param.name;
                         });

// A streamed listing that finds nothing ends as the whole-list path ends: "No files found.", the
// summary of no files and exit status 2.
TEST(StreamedListingEdges, NothingFoundAsTheWholeListPath) {
  e2e::TempDir tmp;
  const std::string dir = std::filesystem::canonical(tmp.path()).string();
  tmp.WriteFile("a", "x");
  for (const std::string& threads : {std::string("1"), FORCED_THREADS}) {
    e2e::RunSpec spec;
    spec.env = {{"PATH", dir}, {"KORVANE_THREADS", threads}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-l"}, std::vector<std::string>{}}) {
      spec.args = args;
      spec.args.push_back("nomatch*");
      e2e::Result streamed = e2e::Run(spec);
      spec.args.insert(spec.args.end() - 1, "-lm=l1000000");
      e2e::Result whole = e2e::Run(spec);
      const std::string shown = "threads " + threads + ", " + std::to_string(args.size()) + " args";
      EXPECT_EQ(e2e::Timeless(streamed.out), e2e::Timeless(whole.out)) << shown;
      EXPECT_EQ(streamed.out.rfind("No files found.\n", 0), 0u) << streamed.out;
      EXPECT_EQ(streamed.status, 2) << shown;
      EXPECT_EQ(whole.status, 2) << shown;
    }
  }
}

// Sanity of the comparison itself: the tree's trouble shows in the output it compares.
TEST(ParallelEquivalenceFixture, FailuresReachTheReport) {
  const Tree tree(/*withMany=*/false);
  const e2e::Unprivileged& u = e2e::UnprivilegedRun();
  ASSERT_EQ(u.failure, "");
  e2e::RunSpec spec;
  spec.args = {"--crc", "--md5", "*"};
  spec.env = {{"PATH", tree.Dir("small")}, {"KORVANE_THREADS", FORCED_THREADS}};
  spec.wrapper = u.wrapper;
  spec.argv0 = u.exe;
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result r = e2e::Run(spec);
  EXPECT_NE(r.out.find("[MD5] Cannot calculate the MD5 hash of the file: \"" +
                       tree.Dir("small/secret") + "\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[CRC32] Cannot calculate the CRC32 cheksum of the file: \"" +
                       tree.Dir("small/fifo") + "\""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("dangling"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Directories of the tree that the traced run opened.
int OpenedTreeDirectories(const std::string& trace, const std::string& root) {
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex open("openat\\([^\"]*\"" + root + "/d[0-9]+/?\"[^)]*O_DIRECTORY");
  return int(
      std::distance(std::sregex_iterator(text.begin(), text.end(), open), std::sregex_iterator()));
}

// With a first-N cut the workers stop: of 300 directories full of matches, a run with two finds
// lists only those its window had reached, not all of them.
TEST(ParallelFirstNCut, StopsTheScanEarly) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir tmp;
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  constexpr int DIRS = 300;
  std::string path;
  for (int d = 0; d < DIRS; ++d) {
    const std::string dir = "d" + std::to_string(d);
    tmp.Mkdir(dir);
    for (int f = 0; f < 20; ++f) tmp.WriteFile(dir + "/f" + std::to_string(f), "");
    path += (d == 0 ? "" : ":") + root + "/" + dir;
  }
  for (const std::string& threads : {std::string("1"), FORCED_THREADS}) {
    const std::string trace = root + "/trace" + threads;
    e2e::RunSpec spec;
    spec.args = {"-lm=f2", "*"};
    spec.env = {{"PATH", path}, {"KORVANE_THREADS", threads}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.wrapper = {STRACE, "-f", "-e", "trace=openat", "-o", trace};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    const int opened = OpenedTreeDirectories(trace, root);
    // The calling thread alone opens the first directory only; the workers at most their window
    // ahead (two units each) and the ones running when the cut is reached.
    EXPECT_GE(opened, 1) << "threads " << threads;
    EXPECT_LE(opened, threads == "1" ? 1 : 3 * std::stoi(FORCED_THREADS)) << "threads " << threads;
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

struct NoThreadCase {
  std::string name;
  std::vector<std::string> args;
  std::string threads;  // KORVANE_THREADS; empty: unset
  int files;            // in the searched directory
};

// Work far below the threads' start cost runs on the main thread alone, and one thread asked
// for is one thread whatever the work.
const std::vector<NoThreadCase> NO_THREAD_CASES = {
    {"OneName", {"f1"}, "", 50},
    {"LongListing", {"-l", "*"}, "", 50},
    {"Digests", {"--crc", "--md5", "--sha1", "--sha2", "f1*"}, "", 50},
    {"SortedBySize", {"-s", "-sb=size", "*"}, "", 50},
    {"OneThreadLargeListing", {"-of=f", "-sb=size", "*"}, "1", 6000},
    {"OneThreadLargeDigests", {"--crc", "--md5", "*"}, "1", 6000},
};

class NoThreadTest : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(NoThreadTest, StartsNoThread) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir tmp;
  const std::string dir = std::filesystem::canonical(tmp.path()).string();
  for (int i = 0; i < GetParam().files; ++i) tmp.WriteFile("f" + std::to_string(i), "data");
  const std::string trace = dir + "/trace";
  e2e::RunSpec spec;
  spec.args = GetParam().args;
  spec.env = {{"PATH", dir},
              {"KORVANE_THREADS", GetParam().threads.empty() ? e2e::kUnset : GetParam().threads},
              {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.wrapper = {STRACE, "-f", "-e", "trace=clone,clone3,execve", "-o", trace};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result r = e2e::Run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(dir + "/f1"), std::string::npos) << r.out;
  std::ifstream in(trace);
  ASSERT_TRUE(in.good()) << trace;
  EXPECT_EQ(ThreadStarts(trace), 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, NoThreadTest, ::testing::ValuesIn(NO_THREAD_CASES),
                         [](const ::testing::TestParamInfo<NoThreadCase>& info) {
                           return info.param.name;
                         });

// The same trace sees the workers of a forced run, so the count above can fail.
TEST(NoThreadTestCheck, SeesTheWorkersOfAForcedRun) {
  e2e::TempDir tmp;
  const std::string dir = std::filesystem::canonical(tmp.path()).string();
  tmp.WriteFile("f1", "data");
  const std::string trace = dir + "/trace";
  e2e::RunSpec spec;
  spec.args = {"-l", "--crc", "*"};
  spec.env = {
      {"PATH", dir}, {"KORVANE_THREADS", FORCED_THREADS}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.wrapper = {STRACE, "-f", "-e", "trace=clone,clone3,execve", "-o", trace};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result r = e2e::Run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GE(ThreadStarts(trace), std::stoi(FORCED_THREADS));
}

// A listing written to a terminal as it is found keeps to a few search workers, which find
// faster than the terminal takes lines, and leaves the other processors to the terminal's
// reader; written to a file, the same listing may start one worker per processor.
TEST(TerminalSearchWorkers, AFewForAListingWrittenAsFound) {
  E2E_SKIP_WITHOUT_PTY();
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  constexpr int TERMINAL_SEARCH_WORKERS = 4;
  constexpr int SIGNAL_WATCHER = 1;  // the thread a terminal's writes start
#if defined(__SANITIZE_THREAD__)
  constexpr int RUNTIME_THREADS = 1;  // the sanitizer's own background thread
#else
  constexpr int RUNTIME_THREADS = 0;
#endif
  constexpr int MOST = TERMINAL_SEARCH_WORKERS + SIGNAL_WATCHER + RUNTIME_THREADS;
  e2e::TempDir tmp;
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  std::string path;
  for (int d = 0; d < 16; ++d) {
    const std::string dir = "d" + std::to_string(d);
    tmp.Mkdir(dir);
    for (int f = 0; f < 2000; ++f) tmp.WriteFile(dir + "/file" + std::to_string(f), "");
    path += (d == 0 ? "" : ":") + root + "/" + dir;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "*"}, std::vector<std::string>{"*"}}) {
    const std::string shown = args.size() == 2 ? "-l" : "names";
    int starts[2] = {0, 0};
    for (const bool pty : {false, true}) {
      const std::string trace = root + "/trace" + (pty ? "-pty" : "-file");
      e2e::RunSpec spec;
      spec.args = args;
      spec.env = {
          {"PATH", path}, {"KORVANE_THREADS", e2e::kUnset}, {"ASAN_OPTIONS", "detect_leaks=0"}};
      spec.wrapper = {STRACE, "-f", "-e", "trace=clone,clone3", "-o", trace};
      spec.timeoutSeconds = WATCHDOG_SECONDS;
      const e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
      EXPECT_EQ(r.status, 0) << shown << r.err;
      // Every file's line (and the long form's summary).
      EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\n'), 16 * 2000) << shown;
      starts[pty] = ThreadStarts(trace);
    }
    EXPECT_GE(starts[true], 1) << shown;
    EXPECT_LE(starts[true], MOST) << shown;
    // Where the processors allow more, the file's run shows that the limit is the terminal's.
    if (::sysconf(_SC_NPROCESSORS_ONLN) > MOST) {
      EXPECT_GT(starts[false], MOST) << shown;
    }
  }
}

// Out of memory with workers forced, under address-space limits from where threads can barely
// start to plenty: a worker that runs out hands the failure to the main thread, so a run either
// completes or ends with its one line after whole lines, never with an abort.
TEST(ParallelOutOfMemory, EndsWithItsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  const std::string OUT_OF_MEMORY_LINE = "EOutOfMemory: Out of memory\n";
  constexpr int LOADER_FAILURE_STATUS = 127;
  e2e::TempDir tmp;
  const std::string dir = std::filesystem::canonical(tmp.path()).string();
  for (int i = 0; i < 6000; ++i) {
    tmp.WriteFile("a_file_with_a_long_name_to_fill_memory_" + std::to_string(i), "x");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "--crc", "*"}, {"-s", "-sb=size", "*"}, {"-of=f", "*"}}) {
    int outOfMemoryRuns = 0;
    int completeRuns = 0;
    // From too little to start, through the limits where memory runs out (about 6 MiB with the
    // names packed), to plenty.
    for (int kib = 4096; kib <= (1 << 20); kib += kib < 16384 ? 512 : (1 << 20) - 16384) {
      e2e::RunSpec spec;
      spec.args = args;
      spec.env = {{"PATH", dir}, {"KORVANE_THREADS", FORCED_THREADS}};
      spec.wrapper = {"/bin/bash", "-c",
                      "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\""};
      spec.timeoutSeconds = WATCHDOG_SECONDS;
      const e2e::Result r = e2e::Run(spec);
      const std::string where = args.front() + ", ulimit -v " + std::to_string(kib);
      EXPECT_FALSE(r.timedOut) << where;
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << where;
      if (r.status == LOADER_FAILURE_STATUS) continue;
      EXPECT_EQ(r.err, "") << where;
      if (r.status == 0) {
        ++completeRuns;
        continue;
      }
      ASSERT_EQ(r.status, 2) << where << "\n" << r.out.substr(0, 300);
      if (r.out.rfind("No files found.\n", 0) == 0) continue;
      ++outOfMemoryRuns;
      ASSERT_GE(r.out.size(), OUT_OF_MEMORY_LINE.size()) << where;
      EXPECT_EQ(r.out.substr(r.out.size() - OUT_OF_MEMORY_LINE.size()), OUT_OF_MEMORY_LINE)
          << where;
    }
    EXPECT_GT(completeRuns, 0) << args.front();
    EXPECT_GT(outOfMemoryRuns, 0) << args.front();
  }
}

}  // namespace
