// korvane only reads: under a tracer, no run of any kind opens a file for writing, creates,
// removes, renames or changes one, or writes anywhere but to standard output and standard error;
// and the searched tree is the same afterwards, to the byte and the modification time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 60;

// Calls that create, remove, rename or change a file or its metadata, or write through a
// descriptor without a write call of their own.
const std::set<std::string> CHANGING_CALLS = {
    "creat",
    "unlink",
    "unlinkat",
    "rename",
    "renameat",
    "renameat2",
    "mkdir",
    "mkdirat",
    "rmdir",
    "link",
    "linkat",
    "symlink",
    "symlinkat",
    "mknod",
    "mknodat",
    "chmod",
    "fchmod",
    "fchmodat",
    "chown",
    "fchown",
    "fchownat",
    "lchown",
    "truncate",
    "ftruncate",
    "utime",
    "utimes",
    "utimensat",
    "futimesat",
    "setxattr",
    "lsetxattr",
    "fsetxattr",
    "removexattr",
    "lremovexattr",
    "fremovexattr",
    "fallocate",
    "copy_file_range",
    "sendfile",
    "splice",
    "tee",
    "vmsplice",
    "io_uring_setup",
    "name_to_handle_at",
    "open_by_handle_at",
};
const std::set<std::string> WRITING_CALLS = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};
const std::set<std::string> OPENING_CALLS = {"open", "openat", "openat2"};
// A descriptor as strace -y shows it when it is a pipe.
const std::regex PIPE_DESCRIPTOR(R"(^\d+<pipe:\[)");
const char* const WRITE_FLAGS[] = {"O_WRONLY", "O_RDWR",   "O_CREAT",
                                   "O_TRUNC",  "O_APPEND", "O_TMPFILE"};

struct TracedCall {
  std::string line;
  std::string name;
  std::string args;  // everything after the opening parenthesis
};

// The calls of a trace written with -f: "pid name(args...) = result", where a call cut by
// another thread's goes on later in a "resumed" line that holds no name of its own.
std::vector<TracedCall> Calls(const std::string& trace) {
  static const std::regex call(R"re(^(\d+ +)?([a-z_0-9]+)\((.*)$)re");
  std::vector<TracedCall> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, call)) out.push_back({line, m[2], m[3]});
  }
  return out;
}

// What a tree holds, as a comparable text: every entry's type, mode, size, modification time and
// (for a regular file) its bytes.
std::string Snapshot(const std::string& root) {
  std::ostringstream out;
  std::vector<std::filesystem::path> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    entries.push_back(e.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& p : entries) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      out << p << " gone\n";
      continue;
    }
    out << p << ' ' << std::oct << st.st_mode << std::dec << ' ' << st.st_size << ' '
        << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(p, std::ios::binary);
      out << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
          << '\n';
    }
  }
  return out.str();
}

struct Case {
  const char* name;
  std::vector<std::string> args;
};

// One run of each kind of work: every column and checksum with a sort and the summary, a cut,
// the directory listing, a run that finds nothing, an escaping error, and the help.
const Case CASES[] = {
    {"EveryColumn", {"*", "-of=f", "--crc", "--md5", "--sha1", "--sha2", "-sb=size", "-u"}},
    {"SortedAndCut", {"*", "-l", "-sb=name", "-sd=d", "-lm=l2", "-n"}},
    {"LiteralName", {"tool", "-l", "--crc", "-c"}},
    {"ListDirs", {"-ld", "-n", "-sb"}},
    {"NothingFound", {"nothing*", "-u"}},
    {"InvalidMask", {"[a-"}},
    {"Help", {"--help"}},
};

class ReadOnlyTest : public ::testing::TestWithParam<Case> {
 protected:
  ReadOnlyTest() {
    tree_.WriteFile("bin/tool", "#!/bin/sh\necho tool\n", 0755);
    tree_.WriteFile("bin/lib.so", std::string(3000, 'x'));
    tree_.WriteFile("bin/big", std::string(300000, 'b'));
    tree_.WriteFile("bin/locked", "secret", 0000);
    tree_.Symlink("tool", "bin/link");
    tree_.Symlink("missing", "bin/dangling");
    tree_.Mkdir("bin/sub");
    tree_.Socket("bin/socket");
    const std::string fifo = tree_ / "bin/fifo";
    if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + fifo);
    tree_.WriteFile("more/tool", "another tool\n", 0755);
    tree_.WriteFile("more/notes.txt", "notes\n");
    for (const char* rel : {"bin/tool", "bin/big", "more/tool"})
      tree_.SetTimes(rel, 1000000000, 1000000000);
  }

  e2e::TempDir tree_;
};

TEST_P(ReadOnlyTest, ChangesNothing) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's runtime makes and removes files of its own in every run; "
                  "the release and AddressSanitizer suites run this test";
#endif
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const std::string before = Snapshot(tree_.path());
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("KORVANE_THREADS=") + threads);
    const std::string trace = tree_ / ("trace-" + std::string(threads));
    e2e::RunSpec spec;
    spec.args = GetParam().args;
    spec.env = {{"PATH", (tree_ / "bin") + ":" + (tree_ / "more")},
                {"KORVANE_THREADS", threads},
                // The leak checker of a sanitizer build cannot work under a tracer.
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.cwd = tree_ / "more";
    spec.wrapper = {STRACE, "-f", "-qq", "-y", "-o", trace};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.out, "");

    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(trace);
    const std::vector<TracedCall> calls = Calls(text);
    ASSERT_FALSE(calls.empty()) << "no call recognised in the trace:\n" << text;
    size_t writes = 0;
    for (const TracedCall& c : calls) {
      EXPECT_EQ(CHANGING_CALLS.count(c.name), 0u) << c.line;
      if (OPENING_CALLS.count(c.name) != 0) {
        for (const char* flag : WRITE_FLAGS) {
          EXPECT_EQ(c.args.find(flag), std::string::npos) << c.line;
        }
      }
      if (WRITING_CALLS.count(c.name) != 0) {
        ++writes;
        // With -y the descriptor shows as "1<what it names>". A pipe changes no file (a
        // sanitizer's runtime probes memory through one of its own).
        EXPECT_TRUE(c.args.starts_with("1<") || c.args.starts_with("2<") ||
                    std::regex_search(c.args, PIPE_DESCRIPTOR))
            << c.line;
      }
    }
    EXPECT_GT(writes, 0u) << "no write of the output recognised in the trace:\n" << text;
  }
  EXPECT_EQ(Snapshot(tree_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReadOnlyTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
