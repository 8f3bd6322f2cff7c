// Listings on file systems whose entries come without their types or whose calls cross to
// another side, and on file systems that keep their directories their own way: a FUSE
// passthrough of a local tree (tests/latencyfs) with entry types and without, an ext2 image
// without the filetype feature and a btrfs image on a loop device, and a tmpfs. Every column,
// order and cut gives the same bytes as on a file system that gives types, on one thread, on
// four and automatic; and the calls a listing makes there are counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "E2E.h"
#include "FuseMount.h"

namespace {

using e2e::FuseMount;
using e2e::LATENCYFS;
using e2e::Shell;
using e2e::ShellResult;

constexpr int WATCHDOG_SECONDS = 120;
// More files than two chunks of status reads, so that the workers share the directory.
constexpr int MANY_FILES = 9000;
// 2018-03-19 14:05:09 UTC; whole seconds, as an ext2 inode of 128 bytes keeps them.
constexpr int64_t T1 = 1521468309;
// Every place is a sibling of the source with a name as long as "src", so that a listing there
// is the source's listing with the one name replaced, its column widths included.
const std::string SOURCE = "src";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string ThreadsLabel(const std::string& threads) {
  return threads == e2e::kUnset ? "automatic" : threads;
}

// The tree every place shows: "a" holds one file of each kind of trouble and links, "b" enough
// files for several units of every parallel stage with equal sizes and times (ties), "c" names
// that "a" holds too.
const std::vector<std::pair<std::string, std::string>> SMALL_FILES = {
    {"run.sh", "#!/bin/sh\necho hi\n"}, {"libz.so", std::string(3000, 'z')},
    {"alpha", std::string(10, 'a')},    {"beta", std::string(20, 'b')},
    {"gamma", std::string(10, 'g')},    {"empty", ""},
    {"big", std::string(300000, 'x')},  {"secret", "abcdef"}};
const std::vector<std::string> NAMES_OF_C = {"alpha", "Run.SH", "zeta"};

// A read (a digest, or mkfs.ext2 filling an image) moves a file's access time, which a later
// listing would show: every listing and image starts from these times.
void ResetTimes(const e2e::TempDir& tmp) {
  const std::string src = SOURCE + "/";
  int64_t shift = 0;
  for (const auto& [name, content] : SMALL_FILES) {
    tmp.SetTimes(src + "a/" + name, T1 + shift % 3, T1 + 60 + shift % 2);
    ++shift;
  }
  for (const char* name : {"fifo", "sock"}) tmp.SetTimes(src + "a/" + name, T1, T1);
  for (int i = 0; i < MANY_FILES; i += 7) {
    tmp.SetTimes(src + "b/f" + std::to_string(i), T1 + i % 5, T1 + i % 3);
  }
  for (const std::string& name : NAMES_OF_C) tmp.SetTimes(src + "c/" + name, T1 + 7, T1 + 8);
}

void MakeSourceTree(e2e::TempDir& tmp) {
  const std::string src = SOURCE + "/";
  tmp.Mkdir(SOURCE);
  for (const auto& [name, content] : SMALL_FILES) {
    tmp.WriteFile(src + "a/" + name, content,
                  name == "run.sh"   ? 0755
                  : name == "secret" ? 0000
                                     : 0644);
  }
  tmp.Mkdir(src + "a/sub");
  ::mkfifo((tmp / (src + "a/fifo")).c_str(), 0644);
  tmp.Socket(src + "a/sock");
  tmp.Symlink("alpha", src + "a/to-alpha");
  tmp.Symlink("../c", src + "a/to-dir");
  tmp.Symlink("missing", src + "a/dangling");
  // Only the files with content are ever read; the others keep these times.
  for (int i = 0; i < MANY_FILES; ++i) {
    const std::string rel = src + "b/f" + std::to_string(i);
    tmp.WriteFile(rel, i % 7 == 0 ? std::string(size_t(i % 50), 'x') : std::string());
    tmp.SetTimes(rel, T1 + i % 5, T1 + i % 3);
  }
  for (const std::string& name : NAMES_OF_C) tmp.WriteFile(src + "c/" + name, name, 0755);
  ResetTimes(tmp);
}

// A mount a test makes at mountPoint, taken down when it goes (lazily while something still
// uses it): failure() says what went wrong in making it, skip() why the system refused it.
class TestMount {
 public:
  explicit TestMount(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {}
  ~TestMount() {
    if (mounted_ && Shell("umount " + mountPoint_).status != 0) Shell("umount -l " + mountPoint_);
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& skip() const { return skip_; }

 protected:
  std::string mountPoint_;
  bool mounted_ = false;
  std::string failure_;
  std::string skip_;
};

// An image of a file system that makeImage (a shell command line) writes to image, mounted
// read-only on a loop device as type.
class LoopMount : public TestMount {
 public:
  LoopMount(const std::string& type, const std::string& package, const std::string& makeImage,
            const std::string& image, const std::string& mountPoint)
      : TestMount(mountPoint) {
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) {
      skip_ = "no loop device can be set up here (/dev/loop-control)";
      return;
    }
    std::filesystem::create_directories(mountPoint);
    const ShellResult made = Shell(makeImage);
    if (made.status != 0) {
      failure_ = "mkfs." + type + " failed (" + package +
                 " is installed by scripts/deps.sh): " + made.output;
      return;
    }
    const ShellResult r = Shell("mount -o loop,ro -t " + type + " " + image + " " + mountPoint);
    if (r.status != 0) {
      skip_ = "mounting the " + type + " image on a loop device was refused: " + r.output;
      return;
    }
    mounted_ = true;
  }
};

// An ext2 image of source, made with the features given.
std::unique_ptr<LoopMount> Ext2Image(const std::string& source, const std::string& image,
                                     const std::string& mountPoint, const std::string& features) {
  // Linear directories (no dir_index) list in the order the image was filled, the same in
  // both images.
  return std::make_unique<LoopMount>(
      "ext2", "e2fsprogs",
      "mkfs.ext2 -q -F -N 16384 -O " + features + ",^dir_index -d " + source + " " + image + " 64M",
      image, mountPoint);
}

// A btrfs image of source: mkfs.btrfs fills each directory in the order the source lists it,
// and btrfs lists in the order a directory was filled, so its listing is the source's.
std::unique_ptr<LoopMount> BtrfsImage(const std::string& source, const std::string& image,
                                      const std::string& mountPoint) {
  return std::make_unique<LoopMount>("btrfs", "btrfs-progs",
                                     "mkfs.btrfs -q -f --rootdir " + source + " " + image, image,
                                     mountPoint);
}

namespace fs = std::filesystem;

// The names of a directory in the order it lists them.
std::vector<std::string> ListingOrder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  return names;
}

// Copies the tree at from to to, each directory's entries made in its listing order or in the
// reverse of it, with modes and times (a link's own); fifos and sockets are made by mknod. The
// source keeps its times.
void CopyTree(const fs::path& from, const fs::path& to, bool reverse) {
  std::vector<std::string> names = ListingOrder(from);
  if (reverse) std::reverse(names.begin(), names.end());
  for (const std::string& name : names) {
    const fs::path src = from / name, dst = to / name;
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + src.string());
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (S_ISDIR(st.st_mode)) {
      fs::create_directory(dst);
      CopyTree(src, dst, reverse);
    } else if (S_ISLNK(st.st_mode)) {
      fs::create_symlink(fs::read_symlink(src), dst);
    } else if (S_ISREG(st.st_mode)) {
      fs::copy_file(src, dst);
      // The read moved the source's access time, which the reference listing shows.
      if (::utimensat(AT_FDCWD, src.c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed: " + src.string());
      }
    } else if (::mknod(dst.c_str(), st.st_mode, 0) != 0) {
      throw std::runtime_error("mknod failed: " + dst.string());
    }
    if (!S_ISLNK(st.st_mode)) ::chmod(dst.c_str(), st.st_mode & 07777);
    if (::utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat failed: " + dst.string());
    }
  }
}

bool SameListingOrder(const fs::path& a, const fs::path& b) {
  if (ListingOrder(a) != ListingOrder(b)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(a)) {
    if (entry.is_directory() && !entry.is_symlink() &&
        !SameListingOrder(entry.path(), b / entry.path().filename())) {
      return false;
    }
  }
  return true;
}

// A tmpfs at mountPoint holding a copy of source that lists every directory in the source's
// order, then made read-only, so that no read moves an access time there.
class TmpfsMount : public TestMount {
 public:
  TmpfsMount(const std::string& source, const std::string& mountPoint) : TestMount(mountPoint) {
    fs::create_directories(mountPoint);
    const ShellResult r = Shell("mount -t tmpfs -o size=64m,mode=0755 none " + mountPoint);
    if (r.status != 0) {
      skip_ = "mounting a tmpfs was refused: " + r.output;
      return;
    }
    mounted_ = true;
    // Kernels differ in whether tmpfs lists a directory newest or oldest first: the copy is
    // made in the order that gives the source's listing.
    for (const bool reverse : {true, false}) {
      CopyTree(source, mountPoint, reverse);
      if (SameListingOrder(source, mountPoint)) {
        const ShellResult ro = Shell("mount -o remount,ro " + mountPoint);
        if (ro.status != 0) failure_ = "a tmpfs could not be made read-only: " + ro.output;
        return;
      }
      for (const std::string& name : ListingOrder(mountPoint))
        fs::remove_all(fs::path(mountPoint) / name);
    }
    failure_ = "tmpfs lists a directory neither in the order it was filled nor in its reverse";
  }
};

enum class EPlace { FuseWithTypes, FuseWithoutTypes, Ext2WithoutTypes, Btrfs, Tmpfs };

struct Place {
  EPlace kind;
  const char* name;
};
const Place PLACES[] = {{EPlace::FuseWithTypes, "FuseWithTypes"},
                        {EPlace::FuseWithoutTypes, "FuseWithoutTypes"},
                        {EPlace::Ext2WithoutTypes, "Ext2WithoutTypes"},
                        {EPlace::Btrfs, "Btrfs"},
                        {EPlace::Tmpfs, "Tmpfs"}};

struct Case {
  std::string name;
  std::vector<std::string> args;
};

const std::vector<Case> CASES = {
    {"Names", {"*"}},
    {"Long", {"-l", "*"}},
    {"Sizes", {"-s", "*"}},
    {"WriteAndAccessDates", {"-dw", "-da", "*"}},
    {"EveryDigest", {"--crc", "--md5", "--sha1", "--sha2", "*"}},
    {"SortedByName", {"-sb=name", "*"}},
    {"SortedBySize", {"-s", "-sb=size", "*"}},
    {"SortedByWriteDate", {"-dw", "-sb=dw", "*"}},
    {"FirstThree", {"-l", "-lm=3", "*"}},
    {"LastThree", {"-l", "-lm=l3", "*"}},
    {"MasksCaseInsensitive", {"-cs=0", "-s", "A*", "*.SH", "*a*"}},
    {"Full", {"-of=f", "*"}},
};

// The same listing as on a file system that gives entry types: on FUSE the source itself on the
// local disk; for the ext2 image without types, an image of the same tree with them, since an
// image lists its directories in the order it was filled, not in the source's.
class RemoteEquivalenceTest : public ::testing::TestWithParam<std::tuple<Place, Case>> {
 protected:
  // Permissions stop reads only without root: as root the run drops to "nobody".
  e2e::Result Run(const std::string& placeDir, const std::string& threads) const {
    const e2e::Unprivileged& u = e2e::UnprivilegedRun();
    EXPECT_EQ(u.failure, "");
    e2e::RunSpec spec;
    spec.args = std::get<1>(GetParam()).args;
    const std::string base = tmp_.path() + "/" + placeDir + "/";
    spec.env = {{"PATH", base + "a:" + base + "b:" + base + "c"}, {"KORVANE_THREADS", threads}};
    spec.wrapper = u.wrapper;
    spec.argv0 = u.exe;
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    ResetTimes(tmp_);
    e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << placeDir << ", threads " << threads;
    r.out = e2e::Timeless(r.out);
    return r;
  }

  e2e::TempDir tmp_;
};

TEST_P(RemoteEquivalenceTest, SameBytesAsWithTypes) {
  MakeSourceTree(tmp_);
  const std::string source = tmp_ / SOURCE;
  std::unique_ptr<FuseMount> fuse;
  std::unique_ptr<LoopMount> image, imageReference;
  std::unique_ptr<TmpfsMount> tmpfs;
  std::string placeDir, referenceDir = SOURCE;
  switch (std::get<0>(GetParam()).kind) {
    case EPlace::FuseWithTypes:
    case EPlace::FuseWithoutTypes: {
      const bool types = std::get<0>(GetParam()).kind == EPlace::FuseWithTypes;
      placeDir = types ? "fty" : "fun";
      fuse = std::make_unique<FuseMount>(source, tmp_ / placeDir, types ? "" : "--no-types");
      ASSERT_EQ(fuse->failure(), "");
      if (!fuse->skip().empty()) GTEST_SKIP() << fuse->skip();
      break;
    }
    case EPlace::Ext2WithoutTypes:
      placeDir = "e2u";
      referenceDir = "e2t";
      image = Ext2Image(source, tmp_ / "untyped.img", tmp_ / placeDir, "^filetype");
      ASSERT_EQ(image->failure(), "");
      if (!image->skip().empty()) GTEST_SKIP() << image->skip();
      ResetTimes(tmp_);
      imageReference = Ext2Image(source, tmp_ / "typed.img", tmp_ / referenceDir, "filetype");
      ASSERT_EQ(imageReference->failure(), "");
      if (!imageReference->skip().empty()) GTEST_SKIP() << imageReference->skip();
      break;
    case EPlace::Btrfs:
      placeDir = "btr";
      image = BtrfsImage(source, tmp_ / "btrfs.img", tmp_ / placeDir);
      ASSERT_EQ(image->failure(), "");
      if (!image->skip().empty()) GTEST_SKIP() << image->skip();
      break;
    case EPlace::Tmpfs:
      placeDir = "tfs";
      tmpfs = std::make_unique<TmpfsMount>(source, tmp_ / placeDir);
      ASSERT_EQ(tmpfs->failure(), "");
      if (!tmpfs->skip().empty()) GTEST_SKIP() << tmpfs->skip();
      break;
  }
  const e2e::Result reference = Run(referenceDir, "1");
  // The comparison is of listings, not of two messages that nothing was found.
  EXPECT_NE(reference.out.find(tmp_.path() + "/" + referenceDir + "/"), std::string::npos)
      << reference.out.substr(0, 2000);
  const std::string from = tmp_.path() + "/" + placeDir + "/";
  const std::string to = tmp_.path() + "/" + referenceDir + "/";
  for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
    const std::string label = ThreadsLabel(threads);
    const e2e::Result r = Run(placeDir, threads);
    EXPECT_EQ(ReplaceAll(r.out, from, to), reference.out) << "threads " << label;
    EXPECT_EQ(ReplaceAll(r.err, from, to), reference.err) << "threads " << label;
    EXPECT_EQ(r.status, reference.status) << "threads " << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, RemoteEquivalenceTest,
                         ::testing::Combine(::testing::ValuesIn(PLACES),
                                            ::testing::ValuesIn(CASES)),
                         [](const ::testing::TestParamInfo<std::tuple<Place, Case>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

constexpr int COUNTED_FILES = 200;

// A directory of COUNTED_FILES files on a FUSE mount without entry types, and what one status
// call of one entry costs there in the file system's getattr calls (a lookup and a getattr
// today: nothing is cached).
class StatusCallCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < COUNTED_FILES; ++i) {
      tmp_.WriteFile(SOURCE + "/d/f" + std::to_string(i), std::string(size_t(i % 9), 'x'));
    }
    mount_ = std::make_unique<FuseMount>(tmp_ / SOURCE, tmp_ / "mnt", "--no-types");
    ASSERT_EQ(mount_->failure(), "");
    if (!mount_->skip().empty()) GTEST_SKIP() << mount_->skip();
    dir_ = tmp_ / "mnt/d";
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const long long before = EntryStatusCalls();
    struct stat st {};
    EXPECT_EQ(::fstatat(fd, "f1", &st, AT_SYMLINK_NOFOLLOW), 0);
    ::close(fd);
    callsPerStatus_ = EntryStatusCalls() - before;
    ASSERT_GT(callsPerStatus_, 0);
  }
  long long EntryStatusCalls() const { return mount_->Counts()["getattr-nondir"]; }
  // The entries' status calls one listing made, in units of one status call.
  double StatusCallsPerEntry(const std::vector<std::string>& args, const std::string& threads) {
    const long long before = EntryStatusCalls();
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", dir_}, {"KORVANE_THREADS", threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(dir_ + "/f1"), std::string::npos) << r.out.substr(0, 2000);
    return double(EntryStatusCalls() - before) / double(callsPerStatus_ * COUNTED_FILES);
  }

  e2e::TempDir tmp_;
  std::unique_ptr<FuseMount> mount_;
  std::string dir_;
  long long callsPerStatus_ = 0;
};

// Names alone: each entry of unknown type is classified by one status call.
TEST_F(StatusCallCountTest, NamesAloneAskOnePerEntry) {
  for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
    EXPECT_EQ(StatusCallsPerEntry({"*"}, threads), 1.0) << "threads " << ThreadsLabel(threads);
  }
}

// A long listing: the status that classified the entry also gives its size and times.
TEST_F(StatusCallCountTest, LongListingAsksOnePerEntry) {
  for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
    EXPECT_EQ(StatusCallsPerEntry({"-l", "*"}, threads), 1.0)
        << "threads " << ThreadsLabel(threads);
  }
}

// A first-N cut found in the first directory ends at once, though a later directory answers no
// call for a minute (a server that stopped answering): nothing the answer does not need is
// asked, on one thread and with workers.
TEST(RemoteFirstNCut, NeverWaitsForALaterDirectory) {
  e2e::TempDir tmp;
  tmp.WriteFile(SOURCE + "/near/t00-00");
  tmp.WriteFile(SOURCE + "/hang/t00-01");
  const FuseMount mount(tmp / SOURCE, tmp / "mnt", "--slow-prefix=/hang --slow-delay-us=60000000");
  ASSERT_EQ(mount.failure(), "");
  if (!mount.skip().empty()) GTEST_SKIP() << mount.skip();
  for (const std::string& threads : {std::string("1"), e2e::kUnset}) {
    e2e::RunSpec spec;
    spec.args = {"-lm=f1", "t00-0*"};
    spec.env = {{"PATH", tmp / "mnt/near" + ":" + tmp / "mnt/hang"}, {"KORVANE_THREADS", threads}};
    // Far below the minute a call to the hanging directory waits.
    spec.timeoutSeconds = 20;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << "threads " << ThreadsLabel(threads);
    EXPECT_EQ(r.out, tmp / "mnt/near/t00-00" + "\n") << "threads " << ThreadsLabel(threads);
    EXPECT_EQ(r.status, 0);
  }
}

// Masks that share names, plain names among wildcards, a plain name given twice: on a mount
// without entry types the listing has the bytes of the local source's, and each PATH directory
// is opened and read as often as for one mask, once. (Plain names alone are looked up by name
// instead, which on FUSE, where lookups may fold names, opens the directory once more.)
struct MasksCase {
  std::string name;
  std::vector<std::string> args;
};
const std::vector<MasksCase> MASKS_CASES = {
    {"Overlapping", {"f1*", "*1", "f?1", "*"}},
    {"LiteralAndWildcard", {"f10", "g*", "f10", "*0", "lib.so"}},
    {"CaseInsensitive", {"-cs=0", "F1*", "G?", "LIB.SO", "*1"}},
    {"LongListingLastThree", {"-l", "-lm=l3", "f2*", "*5", "f3", "g?"}},
};
const std::vector<std::string> MASKS_DIRS = {"d1", "d2", "d3"};

class ManyMasksOnFuseTest : public ::testing::TestWithParam<MasksCase> {
 protected:
  void SetUp() override {
    for (const std::string& dir : MASKS_DIRS) {
      for (int i = 0; i < 40; ++i) {
        tmp_.WriteFile(SOURCE + "/" + dir + "/f" + std::to_string(i), std::string(size_t(i), 'x'));
      }
      for (const char* name : {"g1", "G2", "lib.so"})
        tmp_.WriteFile(SOURCE + "/" + dir + "/" + name);
    }
    mount_ = std::make_unique<FuseMount>(tmp_ / SOURCE, tmp_ / "mnt", "--no-types");
    ASSERT_EQ(mount_->failure(), "");
    if (!mount_->skip().empty()) GTEST_SKIP() << mount_->skip();
  }
  e2e::Result Run(const std::string& root, const std::vector<std::string>& args,
                  const std::string& threads) const {
    std::string path;
    for (const std::string& dir : MASKS_DIRS)
      path += (path.empty() ? "" : ":") + tmp_ / root + "/" + dir;
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}, {"KORVANE_THREADS", threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << root << ", threads " << ThreadsLabel(threads);
    r.out = e2e::Timeless(r.out);
    return r;
  }
  // The calls that open and read a directory during one run.
  std::pair<long long, long long> DirectoryCalls(const std::vector<std::string>& args,
                                                 const std::string& threads) {
    const std::map<std::string, long long> before = mount_->Counts();
    Run("mnt", args, threads);
    std::map<std::string, long long> after = mount_->Counts();
    return {after["opendir"] - before.at("opendir"), after["readdir"] - before.at("readdir")};
  }

  e2e::TempDir tmp_;
  std::unique_ptr<FuseMount> mount_;
};

TEST_P(ManyMasksOnFuseTest, SameBytesAndEachDirectoryReadOnce) {
  const std::vector<std::string>& args = GetParam().args;
  const e2e::Result reference = Run(SOURCE, args, "1");
  EXPECT_NE(reference.out.find(tmp_ / SOURCE + "/d3/"), std::string::npos) << reference.out;
  const std::string from = tmp_ / "mnt/", to = tmp_ / SOURCE + "/";
  for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
    const std::string label = ThreadsLabel(threads);
    const e2e::Result r = Run("mnt", args, threads);
    EXPECT_EQ(ReplaceAll(r.out, from, to), reference.out) << "threads " << label;
    EXPECT_EQ(ReplaceAll(r.err, from, to), reference.err) << "threads " << label;
    EXPECT_EQ(r.status, reference.status) << "threads " << label;
    // What one mask that lists every directory costs.
    const auto [opensForOne, readsForOne] = DirectoryCalls({"*"}, threads);
    EXPECT_EQ(opensForOne, (long long)MASKS_DIRS.size()) << "threads " << label;
    const auto [opens, reads] = DirectoryCalls(args, threads);
    EXPECT_EQ(opens, opensForOne) << "threads " << label;
    EXPECT_EQ(reads, readsForOne) << "threads " << label;
  }
}

INSTANTIATE_TEST_SUITE_P(MaskSets, ManyMasksOnFuseTest, ::testing::ValuesIn(MASKS_CASES),
                         [](const ::testing::TestParamInfo<MasksCase>& info) {
                           return info.param.name;
                         });

}  // namespace
