// Hostile PATH trees end to end: files that cannot be reached any more when their data is read,
// unreadable directories and files, FIFOs, sockets and devices with every column asked, link
// loops and dangling links. Every run must end (a watchdog kills it otherwise), write nothing
// to standard error and produce the exact listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string RED_LINE = "\x1b[97m\x1b[41m";
const std::string SEP = " | ";
const std::string NO_CRC(8, '-');
const std::string NO_MD5(32, '-');
const std::string NO_SHA1(40, '-');
const std::string NO_SHA2(64, '-');
const std::string NO_DIGESTS = NO_CRC + SEP + NO_MD5 + SEP + NO_SHA1 + SEP + NO_SHA2 + SEP;
const std::vector<std::string> ALL_DIGESTS{"--crc", "--md5", "--sha1", "--sha2"};
constexpr int WATCHDOG_SECONDS = 20;

// 2018-03-19 14:05:09 and 2019-07-01 08:00:00 UTC.
constexpr int64_t T1 = 1521468309;
constexpr int64_t T2 = 1561968000;
const std::string T1_TEXT = "2018-03-19 - 14:05:09";
const std::string T2_TEXT = "2019-07-01 - 08:00:00";

struct ReportItem {
  const char* context;
  const char* text;  // before the quoted name
};
const ReportItem CRC{"CRC32", "Cannot calculate the CRC32 cheksum of the file: "};
const ReportItem MD5{"MD5", "Cannot calculate the MD5 hash of the file: "};
const ReportItem SHA1{"SHA-1", "Cannot calculate the SHA-1 hash of the file: "};
const ReportItem SHA2{"SHA-2", "Cannot calculate the SHA-2 hash of the file: "};
const ReportItem SIZE{"FileSize", "Cannot read size of the file: "};
const ReportItem WRITTEN{"LW-Date", "Cannot read last write date of the file: "};
const ReportItem ACCESSED{"LA-Date", "Cannot read last access date of the file: "};
const std::vector<ReportItem> DIGEST_ITEMS{CRC, MD5, SHA1, SHA2};

// The error report on a pipe for the given (item, file) entries, in order.
std::string Report(const std::vector<std::pair<ReportItem, std::string>>& entries) {
  std::string out = "Errors: " + std::to_string(entries.size()) + "\n";
  int n = 0;
  for (const auto& [item, name] : entries) {
    std::string no = std::to_string(++n);
    out += std::string(4 - no.size(), ' ') + no + ". [" + item.context + "] " + item.text + "\"" +
           name + "\"\n";
  }
  return out;
}

std::vector<std::pair<ReportItem, std::string>> Entries(const std::vector<ReportItem>& items,
                                                        const std::string& name) {
  std::vector<std::pair<ReportItem, std::string>> out;
  for (const ReportItem& item : items) out.emplace_back(item, name);
  return out;
}

class FaultTest : public ::testing::Test {
 protected:
  // Paths the program prints are resolved ones. The tree is open to other users, for the runs
  // without privileges.
  FaultTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    chmod(root_.c_str(), 0755);
  }
  std::string Dir(const std::string& rel, unsigned mode = 0755) const {
    tmp_.Mkdir(rel, mode);
    return root_ + "/" + rel;
  }
  std::string File(const std::string& rel, const std::string& content = "",
                   unsigned mode = 0644) const {
    tmp_.WriteFile(rel, content, mode);
    return root_ + "/" + rel;
  }
  std::string Socket(const std::string& rel) {
    tmp_.Socket(rel);
    return root_ + "/" + rel;
  }

  e2e::Result Run(const std::vector<std::string>& args, const std::string& path,
                  bool pty = false) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    spec.wrapper = wrapper_;
    spec.argv0 = exe_;
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << "korvane did not finish within " << WATCHDOG_SECONDS << " s";
    return r;
  }

  // Root reads through any permission: the run then drops to the ids of "nobody". Returns why
  // that is impossible here, or nothing.
  std::string RunUnprivileged() {
    const e2e::Unprivileged& u = e2e::UnprivilegedRun();
    wrapper_ = u.wrapper;
    exe_ = u.exe;
    return u.failure;
  }

  e2e::TempDir tmp_;
  std::string root_;
  std::vector<std::string> wrapper_;
  std::string exe_;
};

// Removes a file by its directory and name, which works where its full path is too long.
class EntryRemover {
 public:
  EntryRemover(const std::string& dir, const std::string& name)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), name_(name) {}
  ~EntryRemover() {
    if (fd_ >= 0) {
      unlinkat(fd_, name_.c_str(), 0);
      close(fd_);
    }
  }
  EntryRemover(const EntryRemover&) = delete;
  EntryRemover& operator=(const EntryRemover&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::string name_;
};

// The scan lists names first and reads their data later. A file in a directory whose path is
// just under the system's path limit can be listed, yet its full path is too long for any
// later access: deterministically, the file is gone for every step after the scan.
TEST_F(FaultTest, FileUnreachableAfterTheScan) {
  const size_t pathLimit = PATH_MAX - 1;
  std::string rel = "deep";
  while (root_.size() + 1 + rel.size() + 201 < pathLimit - 60) rel += "/" + std::string(200, 'd');
  const std::string dir = Dir(rel);
  const std::string name(250, 'n');
  const std::string full = dir + "/" + name;
  ASSERT_LT(dir.size() + 1, pathLimit);
  ASSERT_GT(full.size(), pathLimit);
  EntryRemover remover(dir, name);
  ASSERT_GE(remover.Fd(), 0);
  {
    const int fd = openat(remover.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
  }
  std::vector<std::string> args{"-of=f", "*"};
  args.insert(args.end(), ALL_DIGESTS.begin(), ALL_DIGESTS.end());
  const e2e::Result r = Run(args, dir);
  // No size, no times, no digests: each reported, in the order the line computes them.
  EXPECT_EQ(e2e::Timeless(r.out),
            "  1. | - |          - | xxxx-xx-xx - xx:xx:xx | xxxx-xx-xx - xx:xx:xx | " +
                NO_DIGESTS + full + "\nFiles: 1\nTotal size: -1 bytes  [-1 bytes]\n" +
                e2e::kElapsedLine + "\n" +
                Report(Entries({CRC, MD5, SHA1, SHA2, SIZE, WRITTEN, ACCESSED}, full)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Directories the user may not list contribute nothing, and nothing is reported about them.
TEST_F(FaultTest, UnreadableDirectoriesContributeNothing) {
  const std::string open = Dir("open");
  const std::string listed = File("open/f1");
  struct Case {
    const char* name;
    unsigned mode;
  };
  const Case cases[] = {{"closed", 0000}, {"searchonly", 0311}};
  std::string path;
  for (const Case& c : cases) {
    const std::string dir = Dir(c.name);
    File(std::string(c.name) + "/f2");
    File(std::string(c.name) + "/f3.sh");
    chmod(dir.c_str(), c.mode);
    path += dir + ":";
  }
  if (const std::string reason = RunUnprivileged(); !reason.empty()) GTEST_FAIL() << reason;
  struct Listing {
    std::vector<std::string> args;
    std::string expected;
  };
  const Listing runs[] = {{{"f*"}, listed + "\n"},
                          {{"f*", "--md5"}, "D41D8CD98F00B204E9800998ECF8427E | " + listed + "\n"}};
  for (const Listing& run : runs) {
    const e2e::Result r = Run(run.args, path + open);
    EXPECT_EQ(r.out, run.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  const e2e::Result alone = Run({"f*"}, path);
  EXPECT_EQ(alone.out, "No files found.\n");
  EXPECT_EQ(alone.status, 2);
}

// Without search permission a directory can be listed, but the status of no entry can be read.
// Its entries used to be listed (from the listing's own types), each with every value missing.
TEST_F(FaultTest, ListOnlyDirectoryContributesNothing) {
  const std::string open = Dir("open");
  const std::string listed = File("open/f1");
  const std::string dir = Dir("listonly");
  File("listonly/f2");
  File("listonly/f3.sh");
  Dir("listonly/sub");
  // Read without search for its owner as well as for anyone else, so the run means the same
  // whether the suite runs as an ordinary user or as root dropping to "nobody".
  chmod(dir.c_str(), 0644);
  if (const std::string reason = RunUnprivileged(); !reason.empty()) GTEST_FAIL() << reason;
  const e2e::Result r = Run({"*", "--md5", "-u"}, dir + ":" + open);
  EXPECT_EQ(e2e::Timeless(r.out), "D41D8CD98F00B204E9800998ECF8427E | " + listed +
                                      "\nFiles: 1\nTotal size: 0 bytes  [ 0 bytes]\n" +
                                      e2e::kElapsedLine + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const e2e::Result alone = Run({"*"}, dir);
  EXPECT_EQ(alone.out, "No files found.\n");
  EXPECT_EQ(alone.status, 2);
}

TEST_F(FaultTest, UnreadableFileShowsHyphensAndFourErrors) {
  E2E_SKIP_WITHOUT_PTY();
  Dir("d");
  const std::string secret = File("d/secret", "abcdef", 0000);
  tmp_.SetTimes("d/secret", T1, T2);
  if (const std::string reason = RunUnprivileged(); !reason.empty()) GTEST_FAIL() << reason;
  std::vector<std::string> args{"-s", "-dw", "secret"};
  args.insert(args.end(), ALL_DIGESTS.begin(), ALL_DIGESTS.end());

  // The status is readable: the size and the time still come from it.
  const std::string line = "6" + SEP + T1_TEXT + SEP + NO_DIGESTS + secret;
  const e2e::Result r = Run(args, root_ + "/d");
  EXPECT_EQ(r.out, line + "\n" + Report(Entries(DIGEST_ITEMS, secret)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  std::string report = RED_LINE + "Errors: 4" + RESET + "\n";
  const char* names[] = {"CRC32", "MD5", "SHA-1", "SHA-2"};
  const char* kinds[] = {" cheksum", " hash", " hash", " hash"};
  for (int i = 0; i < 4; ++i) {
    report += "   " + std::to_string(i + 1) + ". [" + DIGEST_ITEMS[size_t(i)].context +
              "] Cannot calculate the \x1b[95m" + names[i] + RESET + kinds[i] +
              " of the file: " + RESET + "\x1b[93m\"" + secret + "\"" + RESET + "\n";
  }
  const e2e::Result p = Run(args, root_ + "/d", true);
  EXPECT_EQ(p.out, RESET + RED_LINE + line + RESET + "\n" + report);
  EXPECT_EQ(p.status, 0);
}

// Nothing here can be read as data, and nothing may block: an open of a FIFO waits for a writer,
// a read of a device may never end.
TEST_F(FaultTest, SpecialFilesWithEveryColumn) {
  const std::string d = Dir("d");
  const std::string fifo = d + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string sock = Socket("d/sock");
  std::vector<std::string> special{fifo, sock};
  const std::string dev = d + "/null";
  // Without CAP_MKNOD the one character device anybody may make is 0:0 (the kernel allows it
  // for whiteouts since 5.8): it has no driver, but its status is a device's all the same.
  const bool haveDevice = mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                          mknod(dev.c_str(), S_IFCHR | 0666, makedev(0, 0)) == 0;
  if (haveDevice) special.insert(special.begin() + 1, dev);
  for (const char* name : {"fifo", "null", "sock"}) {
    if (std::filesystem::exists(std::filesystem::symlink_status(d + "/" + name))) {
      tmp_.SetTimes(std::string("d/") + name, T1, T2);
    }
  }
  std::vector<std::string> args{"*", "-of=f", "-sb"};
  args.insert(args.end(), ALL_DIGESTS.begin(), ALL_DIGESTS.end());
  const e2e::Result r = Run(args, d);

  std::string expected;
  std::vector<std::pair<ReportItem, std::string>> entries;
  int n = 0;
  for (const std::string& name : special) {
    expected += "  " + std::to_string(++n) + ". | 0 |       0  B | " + T1_TEXT + SEP + T2_TEXT +
                SEP + NO_DIGESTS + name + "\n";
    for (const auto& e : Entries(DIGEST_ITEMS, name)) entries.push_back(e);
  }
  expected += "Files: " + std::to_string(n) + "\nTotal size: 0 bytes  [ 0 bytes]\n" +
              e2e::kElapsedLine + "\n" + Report(entries);
  EXPECT_EQ(e2e::Timeless(r.out), expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  if (!haveDevice) {
    GTEST_SKIP() << "no character device could be made here (mknod needs CAP_MKNOD, and the "
                    "unprivileged 0:0 node was refused): the FIFO and socket rows were checked, "
                    "the device row was left out";
  }
}

// The system's own devices, found through PATH, never block and are never read.
TEST_F(FaultTest, SystemDevicesInPath) {
  E2E_SKIP_WITHOUT_PTY();
  std::vector<std::string> args{"null", "zero", "full", "urandom", "tty", "-sb"};
  args.insert(args.end(), ALL_DIGESTS.begin(), ALL_DIGESTS.end());
  for (const bool pty : {false, true}) {
    const e2e::Result r = Run(args, "/dev", pty);
    for (const char* name : {"null", "zero", "full", "urandom"}) {
      EXPECT_NE(r.out.find(NO_DIGESTS + "/dev/" + name), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(FaultTest, LinkLoopsAndDanglingLinksAreSkipped) {
  const std::string d = Dir("d");
  const std::string plain = File("d/plain", "abc");
  tmp_.Symlink("b", "d/a");
  tmp_.Symlink("a", "d/b");
  tmp_.Symlink("nowhere", "d/dangling");
  tmp_.Symlink(".", "d/self");
  tmp_.Symlink(d, "d/absself");
  tmp_.Symlink("../d", "d/up");
  tmp_.Symlink("self/self/self/plain", "d/deep");
  const std::string deep = d + "/deep";
  const e2e::Result r = Run({"-sb", "-s", "--crc", "*"}, d);
  // A link to a file is a file; links to directories, loops and dangling links are not.
  EXPECT_EQ(r.out, "3 | 352441C2 | " + deep + "\n3 | 352441C2 | " + plain + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // PATH entries that are loops or dangling links name no directory.
  const e2e::Result none = Run({"*"}, d + "/a:" + d + "/dangling:" + d + "/plain");
  EXPECT_EQ(none.out, "No files found.\n");
  EXPECT_EQ(none.status, 2);
  // A PATH entry through a link to a directory is searched under the name it was given.
  EXPECT_EQ(Run({"plain"}, d + "/self/up/self").out, d + "/self/up/self/plain\n");
}

}  // namespace
