// A listing that holds every file before its first line, of one mask over directories of
// distinct texts, where no name can be found twice: its records are the one list of the names,
// and short where nothing reads an access time.
// Over a directory larger than every chunk of the parallel stages, with workers forced and
// automatic, it must be the bytes of one thread's run, and of the runs that can find a name
// twice and so remove duplicates (a second mask that finds nothing, or only names found
// already), on a pipe and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int MANY_FILES = 20000;
constexpr int WATCHDOG_SECONDS = 120;
// 2018-03-19 14:05:09 UTC.
constexpr int64_t T1 = 1521468309;

class Tree {
 public:
  Tree() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    ::chmod(root_.c_str(), 0755);
    tmp_.Mkdir("small");
    tmp_.WriteFile("small/run.sh", "#!/bin/sh\n", 0755);
    tmp_.WriteFile("small/with space", std::string(12, 's'));
    tmp_.WriteFile("small/Upper", std::string(3, 'u'));
    // Its status cannot be read: its record's data is read by path after the search.
    tmp_.Symlink(root_ + "/small/missing", "small/dangling");
    tmp_.Mkdir("many");
    for (int i = 0; i < MANY_FILES; ++i) {
      const std::string rel = "many/f" + std::to_string(i);
      tmp_.WriteFile(rel, std::string(size_t(i % 9 == 0 ? i % 40 : 0), 'x'));
      // Few distinct times: long runs of ties in the date orders.
      tmp_.SetTimes(rel, T1 + i % 5, T1 + i % 3);
    }
  }
  std::string Dir(const std::string& rel) const { return root_ + "/" + rel; }

 private:
  e2e::TempDir tmp_;
  std::string root_;
};

struct Case {
  std::string name;
  std::vector<std::string> options;  // before the masks
  // The lines of one thread's run at least: more than one chunk of them unless a cut keeps
  // fewer.
  long minLines = 2000;
};

const std::vector<Case> CASES = {
    {"LongBySize", {"-l", "-sb=size"}},
    {"LongLastTen", {"-l", "-lm=l10"}, 10},
    {"LongSizeColumn", {"-l", "-s"}},
    {"LongByNameDescending", {"-l", "-sb=name", "-sd=d"}},
    {"ByNameNoCase", {"-cs=0", "-n", "-dw", "-sb=name"}},
    {"FullByAccessDate", {"-of=f", "-sb=da"}},
    {"SizeColumnFirstN", {"-s", "-lm=f15000"}},
    {"ByWriteDateLastN", {"-l", "-sb=dw", "-sd=d", "-lm=l3000"}},
    // An order on the access time, or lines without columns, keep the full records.
    {"LongByAccessDate", {"-l", "-sb=da"}},
    {"SummaryOfNames", {"-u"}},
};

// What differs between the runs compared: the threads, and a mask after "*" that lets a name
// be found twice.
struct Variant {
  std::string threads;     // KORVANE_THREADS, empty for the automatic count
  std::string secondMask;  // empty for none
};

class WholeListRecordsTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { tree_ = std::make_unique<Tree>(); }
  static void TearDownTestSuite() { tree_.reset(); }

  e2e::Result Run(const Variant& v, bool pty) const {
    e2e::RunSpec spec;
    spec.args = GetParam().options;
    spec.args.push_back("*");
    if (!v.secondMask.empty()) spec.args.push_back(v.secondMask);
    spec.env = {{"PATH", tree_->Dir("small") + ":" + tree_->Dir("many")},
                {"KORVANE_THREADS", v.threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    r.out = e2e::Timeless(r.out);
    return r;
  }

  void ExpectSameRuns(bool pty) const {
    const e2e::Result one = Run({"1", ""}, pty);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), GetParam().minLines)
        << one.out.substr(0, 2000);
    // "f1*" finds again names "*" found: they are removed, and the survivors are those of "*".
    const Variant variants[] = {
        {"4", ""},    {"", ""},     {"1", "no-such-name*"}, {"4", "no-such-name*"},
        {"1", "f1*"}, {"4", "f1*"},
    };
    for (const Variant& v : variants) {
      const e2e::Result r = Run(v, pty);
      const std::string what = "threads '" + v.threads + "', second mask '" + v.secondMask + "'";
      EXPECT_EQ(r.out, one.out) << what;
      EXPECT_EQ(r.err, one.err) << what;
      EXPECT_EQ(r.status, one.status) << what;
    }
  }

  static std::unique_ptr<Tree> tree_;
};

std::unique_ptr<Tree> WholeListRecordsTest::tree_;

TEST_P(WholeListRecordsTest, Pipe) {
  ExpectSameRuns(/*pty=*/false);
}

TEST_P(WholeListRecordsTest, Terminal) {
  E2E_SKIP_WITHOUT_PTY();
  ExpectSameRuns(/*pty=*/true);
}

INSTANTIATE_TEST_SUITE_P(OptionSets, WholeListRecordsTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
