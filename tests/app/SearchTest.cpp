// The main job end to end on a pipe: directories from PATH and -c, duplicates, sorting, cuts,
// columns, summary, error report and the error guard, on temporary PATH trees with exact output
// and exit status.
#include <dirent.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string kSep = " | ";
using e2e::Timeless;
const std::string& kElapsed = e2e::kElapsedLine;

// 2018-03-19 14:05:09, 2019-07-01 08:00:00, 2020-12-01 03:04:05 UTC.
constexpr int64_t kT1 = 1521468309;
constexpr int64_t kT2 = 1561968000;
constexpr int64_t kT3 = 1606791845;

std::string Hex(const unsigned char* data, size_t len) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    out += buf;
  }
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &len, md, nullptr), 1);
  return Hex(out, len);
}

std::string Crc(const std::string& data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08lX", crc);
  return buf;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The entries of a directory in the order the file system returns them, as the search sees
// them; filtered by keep.
std::vector<std::string> ListingOrder(const std::string& dir,
                                      const std::function<bool(const std::string&)>& keep) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && keep(name)) names.push_back(dir + "/" + name);
  }
  closedir(d);
  return names;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

class SearchTest : public ::testing::Test {
 protected:
  e2e::Result Run(std::vector<std::string> args, const std::string& path) {
    return e2e::Run(args, {{"PATH", path}});
  }

  e2e::TempDir tree_;
};

TEST_F(SearchTest, TypicalRun) {
  const std::string a = tree_.Mkdir("a"), b = tree_.Mkdir("b");
  tree_.WriteFile("a/gcc", std::string(1234567, 'g'));
  tree_.WriteFile("a/gcc-12", std::string(10, 'x'));
  tree_.WriteFile("a/cc", "c");
  tree_.WriteFile("a/xgcc", "c");
  tree_.WriteFile("b/gcc-ar", std::string(2048, 'a'));
  tree_.Mkdir("b/gccdir");  // directories are never listed

  std::vector<std::string> found = ListingOrder(a, [](auto& n) { return StartsWith(n, "gcc"); });
  found.push_back(b + "/gcc-ar");
  const auto human = [](const std::string& path) {
    if (path.ends_with("/gcc")) return std::string("   1.18 MB");
    if (path.ends_with("/gcc-12")) return std::string("     10  B");
    return std::string("   2.00 KB");
  };
  std::vector<std::string> lines;
  for (size_t i = 0; i < found.size(); ++i)
    lines.push_back("  " + std::to_string(i + 1) + ". | " + human(found[i]) + kSep + found[i]);

  const e2e::Result r = Run({"-n", "-S", "gcc*"}, a + ":" + b);
  EXPECT_EQ(r.out, Lines(lines));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(SearchTest, ColumnsAloneAndTogether) {
  std::string content;
  for (int i = 0; i < 1500; ++i) content += char('a' + i % 26);
  tree_.Mkdir("bin");
  const std::string tool = tree_.WriteFile("bin/tool", content);
  const std::string crc = Crc(content), md5 = Digest(EVP_md5(), content),
                    sha1 = Digest(EVP_sha1(), content), sha2 = Digest(EVP_sha256(), content);
  const std::string w = "2018-03-19 - 14:05:09", acc = "2020-12-01 - 03:04:05";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, tool},
      {{"-n"}, "  1. | " + tool},
      {{"-s"}, "1 500 | " + tool},
      {{"-S"}, "   1.46 KB | " + tool},
      {{"-dw"}, w + kSep + tool},
      {{"-da"}, acc + kSep + tool},
      {{"--crc"}, crc + kSep + tool},
      {{"--md5"}, md5 + kSep + tool},
      {{"--sha1"}, sha1 + kSep + tool},
      {{"--sha2"}, sha2 + kSep + tool},
      // Output order is fixed, whatever the order of the options.
      {{"--sha2", "--sha1", "--md5", "--crc", "-da", "-dw", "-S", "-s", "-n"},
       "  1. | 1 500 |    1.46 KB | " + w + kSep + acc + kSep + crc + kSep + md5 + kSep + sha1 +
           kSep + sha2 + kSep + tool},
  };
  for (const Case& c : cases) {
    tree_.SetTimes("bin/tool", kT1, kT3);  // a digest read may move the access time
    std::vector<std::string> args = c.args;
    args.push_back("tool");
    const e2e::Result r = Run(args, tree_ / "bin");
    EXPECT_EQ(r.out, c.line + "\n") << c.args.size();
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(SearchTest, FormatsAndTheSummary) {
  tree_.Mkdir("bin");
  const std::string tool = tree_.WriteFile("bin/tool", std::string(1500, 't'));
  const std::string longLine = "  1. |    1.46 KB | 2018-03-19 - 14:05:09 | " + tool;
  const std::string fullLine =
      "  1. | 1 500 |    1.46 KB | 2018-03-19 - 14:05:09 | 2020-12-01 - 03:04:05 | " + tool;
  struct Case {
    std::vector<std::string> args;
    std::string line;
    bool summary;
  };
  const Case cases[] = {
      {{}, tool, false},
      {{"-l"}, longLine, true},
      {{"-of=l"}, longLine, true},
      {{"--out-format=Long"}, longLine, true},
      {{"-of=f"}, fullLine, true},
      {{"-of= FuLl "}, fullLine, true},
      {{"-of=s"}, tool, false},
      // -of=s never clears what -l set.
      {{"-l", "-of=s"}, longLine, true},
      {{"-u"}, tool, true},
  };
  for (const Case& c : cases) {
    tree_.SetTimes("bin/tool", kT1, kT3);
    std::vector<std::string> args = c.args;
    args.push_back("tool");
    const e2e::Result r = Run(args, tree_ / "bin");
    const std::string summary = "Files: 1\nTotal size: 1 500 bytes  [1.46 KB]\n" + kElapsed + "\n";
    EXPECT_EQ(Timeless(r.out), c.line + "\n" + (c.summary ? summary : "")) << e2e::ArgsName(c.args);
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(SearchTest, Separators) {
  tree_.Mkdir("bin");
  const std::string tool = tree_.WriteFile("bin/tool", std::string(1234, 't'));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"-sl= ; ", "-n", "-s"}, "  1. ; 1 234 ; " + tool},
      {{"-sdt=T", "-dw", "-da"}, "2018-03-19T14:05:09 | 2020-12-01T03:04:05 | " + tool},
      {{"-sl=", "-n", "-s", "-dw"}, "  1.1 2342018-03-19 - 14:05:09" + tool},
      {{"-sl=", "-sdt=", "-dw"}, "2018-03-1914:05:09" + tool},
      {{"-n", "-dw", "-sl=", "-sdt=T"}, "  1.2018-03-19T14:05:09" + tool},
  };
  for (const Case& c : cases) {
    tree_.SetTimes("bin/tool", kT1, kT3);
    std::vector<std::string> args = c.args;
    args.push_back("tool");
    const e2e::Result r = Run(args, tree_ / "bin");
    EXPECT_EQ(r.out, c.line + "\n") << c.args[0];
    EXPECT_EQ(r.status, 0);
  }
}

// Times are read as 64-bit seconds (2040 does not wrap round to 1904) and each is shown with
// the offset the zone had at that moment: summer and winter time differ in Berlin, also after
// 2038, and not in a zone without daylight saving.
TEST_F(SearchTest, DateColumnsFollowTheZoneAtEachMoment) {
  struct File {
    const char* name;
    int64_t time;  // written and accessed
  };
  const File files[] = {
      {"summer2040", 2222121600},  // 2040-06-01 00:00:00 UTC
      {"winter2040", 2210241600},  // 2040-01-15 12:00:00 UTC
      {"summer2021", 1625140800},  // 2021-07-01 12:00:00 UTC
      {"winter2021", 1610712000},  // 2021-01-15 12:00:00 UTC
  };
  tree_.Mkdir("bin");
  for (const File& f : files) {
    tree_.WriteFile(std::string("bin/") + f.name);
    tree_.SetTimes(std::string("bin/") + f.name, f.time, f.time);
  }
  struct Case {
    const char* tz;
    // In the order of the sort by write date: winter2021, summer2021, winter2040, summer2040.
    std::vector<std::string> times;
  };
  const Case cases[] = {
      {"Europe/Berlin",
       {"2021-01-15 - 13:00:00", "2021-07-01 - 14:00:00", "2040-01-15 - 13:00:00",
        "2040-06-01 - 02:00:00"}},
      {"Etc/GMT-2",
       {"2021-01-15 - 14:00:00", "2021-07-01 - 14:00:00", "2040-01-15 - 14:00:00",
        "2040-06-01 - 02:00:00"}},
      {"UTC",
       {"2021-01-15 - 12:00:00", "2021-07-01 - 12:00:00", "2040-01-15 - 12:00:00",
        "2040-06-01 - 00:00:00"}},
  };
  const char* const sorted[] = {"winter2021", "summer2021", "winter2040", "summer2040"};
  for (const Case& c : cases) {
    // Without its zone file the C library falls back to UTC without a word.
    const std::string zoneFile = std::string("/usr/share/zoneinfo/") + c.tz;
    ASSERT_EQ(access(zoneFile.c_str(), R_OK), 0) << zoneFile << ": install tzdata";
    std::vector<std::string> lines;
    for (size_t i = 0; i < c.times.size(); ++i) {
      lines.push_back(c.times[i] + kSep + c.times[i] + kSep + (tree_ / "bin/") + sorted[i]);
    }
    const e2e::Result r =
        e2e::Run({"-dw", "-da", "-sb=dw", "*20*"}, {{"PATH", tree_ / "bin"}, {"TZ", c.tz}});
    EXPECT_EQ(r.out, Lines(lines)) << c.tz;
    EXPECT_EQ(r.status, 0) << c.tz;
  }
}

TEST_F(SearchTest, FilesAndDirectoriesFoundTwiceAreListedOnce) {
  const std::string a = tree_.Mkdir("a"), b = tree_.Mkdir("b");
  const std::string gcc = tree_.WriteFile("a/gcc", std::string(10, 'g'));
  const std::string cc = tree_.WriteFile("b/cc", std::string(20, 'c'));
  // gcc matches both masks; a is named three times, once with its slash.
  const e2e::Result r = Run({"-u", "gcc*", "*cc"}, a + ":" + a + "/:" + b + ": " + a + " ");
  EXPECT_EQ(Timeless(r.out),
            Lines({gcc, cc, "Files: 2", "Total size: 30 bytes  [30 bytes]", kElapsed}));
  EXPECT_EQ(r.status, 0);

  // The same mask twice searches once.
  EXPECT_EQ(Run({"gcc", "gcc"}, a).out, gcc + "\n");
  // Under a first-two cut a second search of a, or with the second of two equal masks, would
  // find gcc twice and stop before b.
  EXPECT_EQ(Run({"-lm=f2", "*cc", "*cc"}, a + ":" + b).out, Lines({gcc, cc}));
  EXPECT_EQ(Run({"-lm=f2", "*cc"}, a + ":" + a + "/:" + b).out, Lines({gcc, cc}));

  // Two masks matching the file, and its directory twice, once with its slash.
  const e2e::Result twice = Run({"gcc*", "*cc", "-u"}, a + ":" + a + "/");
  EXPECT_EQ(Timeless(twice.out),
            Lines({gcc, "Files: 1", "Total size: 10 bytes  [10 bytes]", kElapsed}));
  EXPECT_EQ(twice.status, 0);
  // Under a first-two cut a second search of a would find gcc again and stop the search before
  // e; the later clean-up would then leave a/gcc alone.
  const std::string e = tree_.Mkdir("e");
  const std::string gccInE = tree_.WriteFile("e/gcc", "");
  const e2e::Result cut = Run({"gcc*", "-lm=f2"}, a + ":" + a + "/:" + e);
  EXPECT_EQ(cut.out, Lines({gcc, gccInE}));
  EXPECT_EQ(cut.status, 0);
}

TEST_F(SearchTest, PathOrderWithTheCurrentDirectoryFirst) {
  const std::string here = tree_.Mkdir("here"), a = tree_.Mkdir("a");
  const std::string local = tree_.WriteFile("here/tool", "1");
  const std::string inPath = tree_.WriteFile("a/tool", "2");
  struct Case {
    std::vector<std::string> args;  // before the mask
    std::string path;
    std::string out;
  };
  const Case cases[] = {
      // Without -c the working directory is not searched.
      {{}, a, inPath + "\n"},
      // Directories in PATH order; entries are trimmed.
      {{}, here + ":" + a, local + "\n" + inPath + "\n"},
      {{}, a + ":" + here, inPath + "\n" + local + "\n"},
      {{}, " " + here + " : " + a + "\t", local + "\n" + inPath + "\n"},
      {{"-c"}, a, local + "\n" + inPath + "\n"},
      // The current directory is also in PATH: searched once, first.
      {{"-c"}, a + ":" + here, local + "\n" + inPath + "\n"},
      // An empty PATH leaves no entry to insert before; the working directory is still searched.
      {{"-c"}, "", local + "\n"},
      {{"-c"}, e2e::kUnset, local + "\n"},
      {{"-c"}, "  ", local + "\n"},
  };
  // A mask without wildcards is looked up in each directory, one with wildcards lists it: the
  // directories and their order must not depend on which.
  for (const char* mask : {"tool", "t*"}) {
    for (const Case& c : cases) {
      e2e::RunSpec spec;
      spec.args = c.args;
      spec.args.push_back(mask);
      spec.env = {{"PATH", c.path}};
      spec.cwd = here;
      const e2e::Result r = e2e::Run(spec);
      EXPECT_EQ(r.out, c.out) << e2e::ArgsName(spec.args) << " [" << c.path << "]";
      EXPECT_EQ(r.status, 0) << e2e::ArgsName(spec.args) << " [" << c.path << "]";
    }
  }
}

TEST_F(SearchTest, NamesOnlyByDefault) {
  const std::string d = tree_.Mkdir("d");
  const std::string gcc = tree_.WriteFile("d/gcc", "x");
  tree_.WriteFile("d/cc", "x");
  const e2e::Result r = Run({"gcc"}, d);
  EXPECT_EQ(r.out, gcc + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(SearchTest, MasksAfterStopSwitchMayLookLikeOptions) {
  const std::string d = tree_.Mkdir("d");
  const std::string dashN = tree_.WriteFile("d/-n", "");
  tree_.WriteFile("d/plain", "");
  const e2e::Result r = Run({"--", "-n", "-zz"}, d);
  EXPECT_EQ(r.out, dashN + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(SearchTest, CaseSensitivityOfMasks) {
  const std::string d = tree_.Mkdir("d");
  const std::string upper = tree_.WriteFile("d/Gcc", "");
  EXPECT_EQ(Run({"gcc"}, d).out, "No files found.\n");
  EXPECT_EQ(Run({"gcc", "-cs=0"}, d).out, upper + "\n");
  // Masks equal but for case merge with -cs=0: the file is found and listed once.
  EXPECT_EQ(Timeless(Run({"gcc", "GCC", "-cs=0", "-u"}, d).out),
            Lines({upper, "Files: 1", "Total size: 0 bytes  [ 0 bytes]", kElapsed}));
  // Merged before the search: under a first-two cut the second directory is still reached.
  const std::string e = tree_.Mkdir("e");
  const std::string lower = tree_.WriteFile("e/gcc", "");
  EXPECT_EQ(Run({"gcc", "GCC", "-cs=0", "-lm=f2"}, d + ":" + e).out, Lines({upper, lower}));
  // Kept apart by default: each finds its own.
  EXPECT_EQ(Run({"gcc", "GCC", "-lm=f2"}, d + ":" + e).out, Lines({lower}));
}

TEST_F(SearchTest, InvalidMaskEndsTheRunThroughTheGuard) {
  const std::string d = tree_.Mkdir("d");
  tree_.WriteFile("d/a", "");
  const e2e::Result r = Run({"-u", "a", "[a-"}, d);
  EXPECT_EQ(r.out, "EConvertError: The char set in mask \"[a-\" is not valid!\n");
  EXPECT_EQ(r.status, 2);
}

// One file per directory, so the order before sorting is the PATH order.
class SortTest : public SearchTest {
 protected:
  struct File {
    const char* dir;
    const char* name;
    int size;
    int64_t write;
    int64_t access;
  };
  std::string Setup(const std::vector<File>& files) {
    std::string path;
    for (const File& f : files) {
      tree_.Mkdir(f.dir);
      const std::string rel = std::string(f.dir) + "/" + f.name;
      tree_.WriteFile(rel, std::string(size_t(f.size), 'x'));
      tree_.SetTimes(rel, f.write, f.access);
      path += (path.empty() ? "" : ":") + tree_ / f.dir;
    }
    return path;
  }
  std::string Expect(const std::vector<std::string>& rels) {
    std::vector<std::string> lines;
    for (const std::string& rel : rels) lines.push_back(tree_ / rel);
    return Lines(lines);
  }
};

struct SortCase {
  std::string name;
  std::vector<std::string> args;
  // The tree searched: one directory of five files, or three directories of one file each.
  bool onePerDirectory;
  std::vector<std::string> order;
};

class SortOrderTest : public SortTest, public ::testing::WithParamInterface<SortCase> {
 protected:
  void SetUp() override {
    // Sizes and write and access times in orders different from the names.
    onePerDirectory_ = Setup(
        {{"p3", "aaa", 20, kT2, kT1}, {"p1", "zzz", 10, kT3, kT2}, {"p2", "mmm", 30, kT1, kT3}});
    Setup({{"d", "b", 1, 1000000300, 1000000000},
           {"d", "c", 3, 1000000100, 1000000500},
           {"d", "a", 2, 1000000500, 1000000100},
           {"d", "e", 5, 1000000200, 1000000300},
           {"d", "D", 4, 1000000400, 1000000200}});
    oneDirectory_ = tree_ / "d";
  }
  std::string onePerDirectory_;
  std::string oneDirectory_;
};

TEST_P(SortOrderTest, Order) {
  const SortCase& c = GetParam();
  // Masks first: an option with an optional value takes the next argument as its value.
  std::vector<std::string> args = c.onePerDirectory ? std::vector<std::string>{"aaa", "zzz", "mmm"}
                                                    : std::vector<std::string>{"?"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const e2e::Result r = Run(args, c.onePerDirectory ? onePerDirectory_ : oneDirectory_);
  EXPECT_EQ(r.out, Expect(c.order));
  EXPECT_EQ(r.status, 0);
}

// Full paths are compared: p1/zzz sorts before p3/aaa.
INSTANTIATE_TEST_SUITE_P(
    Columns, SortOrderTest,
    ::testing::Values(
        SortCase{"Unsorted", {}, true, {"p3/aaa", "p1/zzz", "p2/mmm"}},
        SortCase{"ByName", {"-sb=name"}, true, {"p1/zzz", "p2/mmm", "p3/aaa"}},
        SortCase{"ByNameAsDefaultColumn", {"-sb"}, true, {"p1/zzz", "p2/mmm", "p3/aaa"}},
        SortCase{"ByNameDescending", {"-sb=name", "-sd=d"}, true, {"p3/aaa", "p2/mmm", "p1/zzz"}},
        SortCase{"BySize", {"-sb=size"}, true, {"p1/zzz", "p3/aaa", "p2/mmm"}},
        SortCase{"BySizeDescending",
                 {"-sb=size", "-sd=descending"},
                 true,
                 {"p2/mmm", "p3/aaa", "p1/zzz"}},
        SortCase{"ByWriteTime", {"-sb=dw"}, true, {"p2/mmm", "p3/aaa", "p1/zzz"}},
        SortCase{
            "ByWriteTimeDescending", {"-sb=dw", "-sd=d"}, true, {"p1/zzz", "p3/aaa", "p2/mmm"}},
        SortCase{"ByAccessTime", {"-sb=da", "-sd=a"}, true, {"p3/aaa", "p1/zzz", "p2/mmm"}},
        SortCase{
            "ByAccessTimeDescending", {"-sb=da", "-sd=d"}, true, {"p2/mmm", "p1/zzz", "p3/aaa"}},
        SortCase{"SortNone", {"-sb=none"}, true, {"p3/aaa", "p1/zzz", "p2/mmm"}},
        SortCase{"OneDirectoryByName", {"-sb"}, false, {"d/D", "d/a", "d/b", "d/c", "d/e"}},
        SortCase{"OneDirectoryByNameDescending",
                 {"-sb=name", "-sd=d"},
                 false,
                 {"d/e", "d/c", "d/b", "d/a", "d/D"}},
        SortCase{"OneDirectoryByNameIgnoringCase",
                 {"-sb", "-cs=0"},
                 false,
                 {"d/a", "d/b", "d/c", "d/D", "d/e"}},
        SortCase{"OneDirectoryBySize", {"-sb=size"}, false, {"d/b", "d/a", "d/c", "d/D", "d/e"}},
        SortCase{"OneDirectoryBySizeDescending",
                 {"-sb=size", "-sd=descending"},
                 false,
                 {"d/e", "d/D", "d/c", "d/a", "d/b"}},
        SortCase{"OneDirectoryByWriteTime", {"-sb=dw"}, false, {"d/c", "d/e", "d/b", "d/D", "d/a"}},
        SortCase{"OneDirectoryByAccessTimeDescending",
                 {"-sb=da", "-sd=d"},
                 false,
                 {"d/c", "d/e", "d/D", "d/a", "d/b"}},
        // The last-N cut comes after sorting.
        SortCase{"OneDirectoryLastTwoOfSorted", {"-sb", "-lm=l2"}, false, {"d/c", "d/e"}},
        SortCase{"OneDirectoryLastMoreThanThere",
                 {"-sb", "-lm=last9"},
                 false,
                 {"d/D", "d/a", "d/b", "d/c", "d/e"}},
        SortCase{"OneDirectoryZeroMeansNoLimit",
                 {"-sb", "-lm=0"},
                 false,
                 {"d/D", "d/a", "d/b", "d/c", "d/e"}},
        SortCase{"OneDirectoryNoneMeansNoLimit",
                 {"-sb", "-lm", "none"},
                 false,
                 {"d/D", "d/a", "d/b", "d/c", "d/e"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST_F(SortTest, TiesEndAsTheQuicksortLeavesThem) {
  const std::string path =
      Setup({{"p1", "aaa", 5, kT1, kT1}, {"p2", "bbb", 5, kT1, kT1}, {"p3", "ccc", 5, kT1, kT1}});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Two equal elements are exchanged; three come out reversed.
      {{"-sb=size", "aaa", "bbb"}, {"p2/bbb", "p1/aaa"}},
      {{"-sb=size", "aaa", "bbb", "ccc"}, {"p3/ccc", "p2/bbb", "p1/aaa"}},
      {{"-sb=size", "-sd=d", "aaa", "bbb", "ccc"}, {"p3/ccc", "p2/bbb", "p1/aaa"}},
      {{"-sb=dw", "aaa", "bbb"}, {"p2/bbb", "p1/aaa"}},
      {{"-sb=da", "-sd=d", "aaa", "bbb", "ccc"}, {"p3/ccc", "p2/bbb", "p1/aaa"}},
  };
  for (const Case& c : cases) {
    const e2e::Result r = Run(c.args, path);
    EXPECT_EQ(r.out, Expect(c.order)) << c.args[0] << " " << c.args.size();
  }
}

TEST_F(SortTest, FirstAndLastLimits) {
  const std::string path = Setup({{"p1", "f1", 50, kT1, kT1},
                                  {"p2", "f2", 40, kT1, kT1},
                                  {"p3", "f3", 30, kT1, kT1},
                                  {"p4", "f4", 20, kT1, kT1},
                                  {"p5", "f5", 10, kT1, kT1}});
  const auto line = [this](int no, const char* rel, int size) {
    return "  " + std::to_string(no) + ". | " + std::to_string(size) + kSep + (tree_ / rel);
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"-lm=f2"}, {line(1, "p1/f1", 50), line(2, "p2/f2", 40)}},
      {{"-lm=first 2"}, {line(1, "p1/f1", 50), line(2, "p2/f2", 40)}},
      // The first-N cut happens in search order, the sort only orders what it kept.
      {{"-lm=f2", "-sb=size"}, {line(1, "p2/f2", 40), line(2, "p1/f1", 50)}},
      {{"-lm=l2"}, {line(1, "p4/f4", 20), line(2, "p5/f5", 10)}},
      // The numbers of a last-N cut count from 1.
      {{"-lm=l2", "-sb"}, {line(1, "p4/f4", 20), line(2, "p5/f5", 10)}},
      {{"-lm=last2", "-sb=size"}, {line(1, "p2/f2", 40), line(2, "p1/f1", 50)}},
      {{"-lm=l2", "-sb=size", "-sd=d"}, {line(1, "p4/f4", 20), line(2, "p5/f5", 10)}},
      {{"-lm=l9"},
       {line(1, "p1/f1", 50), line(2, "p2/f2", 40), line(3, "p3/f3", 30), line(4, "p4/f4", 20),
        line(5, "p5/f5", 10)}},
      {{"-lm=0", "-sb=size"},
       {line(1, "p5/f5", 10), line(2, "p4/f4", 20), line(3, "p3/f3", 30), line(4, "p2/f2", 40),
        line(5, "p1/f1", 50)}},
      {{"-lm=none", "-sb=name", "-sd=d"},
       {line(1, "p5/f5", 10), line(2, "p4/f4", 20), line(3, "p3/f3", 30), line(4, "p2/f2", 40),
        line(5, "p1/f1", 50)}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-n", "-s", "f*"});
    const e2e::Result r = Run(args, path);
    EXPECT_EQ(r.out, Lines(c.lines)) << c.args[0];
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(SortTest, FirstCutCountsFindsInSearchOrder) {
  const std::string a = tree_.Mkdir("a");
  const std::string b = tree_.Mkdir("b");
  tree_.WriteFile("a/x1", "");
  tree_.WriteFile("a/x2", "");
  tree_.WriteFile("a/x3", "");
  tree_.WriteFile("b/a0", "");
  // b/a0 would sort first, but the search stops after two finds in the first directory.
  const e2e::Result r = Run({"x*", "a*", "-lm=f2", "-sb"}, a + ":" + b);
  // The first two of a in the order the file system lists them, then sorted by name.
  std::vector<std::string> firstTwo = ListingOrder(a, [](const std::string&) { return true; });
  ASSERT_GE(firstTwo.size(), 2u);
  firstTwo.resize(2);
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(r.out, Lines(firstTwo));
  EXPECT_EQ(r.status, 0);
}

TEST_F(SortTest, AllColumnsAfterSortAndCut) {
  const std::string d = tree_.Mkdir("d");
  const std::string abc = tree_.WriteFile("d/abc", "abc");
  tree_.WriteFile("d/big", std::string(1000, 'x'));
  tree_.SetTimes("d/abc", kT1, 1521507723);  // 2018-03-19 14:05:09, 2018-03-20 01:02:03
  // The size column is as wide as the largest size found, also when that file is cut off.
  const e2e::Result r = Run({"-n", "-s", "-S", "-dw", "-da", "--crc", "--md5", "--sha1", "--sha2",
                             "-sb=size", "-sd=d", "-lm=l1", "*"},
                            d);
  EXPECT_EQ(
      r.out,
      "  1. |     3 |       3  B | 2018-03-19 - 14:05:09 | 2018-03-20 - 01:02:03 | 352441C2 | "
      "900150983CD24FB0D6963F7D28E17F72 | A9993E364706816ABA3E25717850C26C9CD0D89D | "
      "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD | " +
          abc + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(SortTest, SizeColumnWidthComesFromEveryFileFound) {
  const std::string path = Setup({{"p1", "f1", 1000, kT1, kT1}, {"p2", "f2", 7, kT1, kT1}});
  // The cut keeps the small file, but the column is as wide as "1 000".
  EXPECT_EQ(Run({"-s", "-lm=l1", "f*"}, path).out, "    7 | " + (tree_ / "p2/f2") + "\n");
}

TEST_F(SearchTest, DigestsOfKnownFiles) {
  tree_.Mkdir("bin");
  std::string big;
  for (int i = 0; i < 300000; ++i) big += char((i * 7919) & 0xFF);
  const std::vector<std::pair<std::string, std::string>> files{
      {"empty", ""}, {"abc", "abc"}, {"big", big}, {"block", std::string(102400, 'q')}};
  std::string path = tree_ / "bin";
  for (const auto& [name, content] : files) {
    tree_.WriteFile("bin/" + name, content);
    const e2e::Result r = Run({"--crc", "--md5", "--sha1", "--sha2", name}, path);
    EXPECT_EQ(r.out, Crc(content) + kSep + Digest(EVP_md5(), content) + kSep +
                         Digest(EVP_sha1(), content) + kSep + Digest(EVP_sha256(), content) + kSep +
                         (tree_ / ("bin/" + name)) + "\n")
        << name;
    EXPECT_EQ(r.status, 0) << name;
  }
}

TEST_F(SearchTest, NoFilesFound) {
  tree_.Mkdir("bin");
  tree_.WriteFile("bin/tool", "x");
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string out;
  };
  const Case cases[] = {
      {{"nothing*"}, tree_ / "bin", "No files found.\n"},
      {{"tool"}, "", "No files found.\n"},
      {{"tool"}, e2e::kUnset, "No files found.\n"},
      {{"nothing*"}, "", "No files found.\n"},
      {{"nothing*"}, e2e::kUnset, "No files found.\n"},
      {{"-n", "-s", "--md5", "nothing"}, tree_ / "bin", "No files found.\n"},
      {{"-u", "nothing*"},
       tree_ / "bin",
       "No files found.\nFiles: 0\nTotal size: 0 bytes  [ 0 bytes]\n" + kElapsed + "\n"},
      {{"-u", "none"},
       tree_ / "bin",
       "No files found.\nFiles: 0\nTotal size: 0 bytes  [ 0 bytes]\n" + kElapsed + "\n"},
  };
  for (const Case& c : cases) {
    const e2e::Result r = e2e::Run(c.args, {{"PATH", c.path}});
    EXPECT_EQ(Timeless(r.out), c.out) << c.args[0];
    EXPECT_EQ(r.status, 2) << c.args[0];
  }
}

// Names from the edges of the lower-casing runs (U+1E00/U+1E01 opens Latin Extended Additional,
// U+1E94/U+1E95 ends its first run, U+2C2E/U+2C5E ends Glagolitic): with -cs=0 a mask in one case
// finds the name in the other, both ways; with the default it does not.
TEST_F(SearchTest, CaseInsensitiveMasksAtTheEdgesOfLowerCaseRuns) {
  struct Case {
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"\xE1\xB8\x80", "\xE1\xB8\x81"},
      {"\xE1\xBA\x94", "\xE1\xBA\x95"},
      {"\xE2\xB0\xAE", "\xE2\xB1\x9E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    e2e::TempDir tree;
    tree.Mkdir("up");
    tree.Mkdir("low");
    const std::string up = tree.WriteFile(std::string("up/n") + c.upper, "");
    const std::string low = tree.WriteFile(std::string("low/n") + c.lower, "");
    const std::string path = tree / "up" + ":" + tree / "low";
    EXPECT_EQ(Run({"-cs=0", std::string("n") + c.lower}, path).out, Lines({up, low}));
    EXPECT_EQ(Run({"-cs=0", std::string("N") + c.upper + "*"}, path).out, Lines({up, low}));
    EXPECT_EQ(Run({std::string("n") + c.lower}, path).out, Lines({low}));
  }
}

// With -cs=0 masks match either case, but found paths are still compared byte for byte: two
// files whose names differ only in case are two files.
TEST_F(SearchTest, NamesEqualButForCaseAreTwoFiles) {
  const std::string bin = tree_.Mkdir("bin");
  tree_.WriteFile("bin/Tool", "1");
  tree_.WriteFile("bin/tool", "22");
  const std::vector<std::string> both =
      ListingOrder(bin, [](const std::string& n) { return n == "Tool" || n == "tool"; });
  ASSERT_EQ(both.size(), 2u);
  const e2e::Result r = Run({"-cs=0", "-u", "TOOL"}, bin);
  EXPECT_EQ(Timeless(r.out),
            Lines({both[0], both[1], "Files: 2", "Total size: 3 bytes  [ 3 bytes]", kElapsed}));
  EXPECT_EQ(r.status, 0);
}

TEST_F(SearchTest, Summary) {
  tree_.Mkdir("bin");
  tree_.WriteFile("bin/s10", std::string(10, '1'));
  tree_.WriteFile("bin/s20", std::string(20, '2'));
  tree_.WriteFile("bin/s1m", std::string(1000000, '3'));
  const e2e::Result r = Run({"-u", "-sb=size", "s*"}, tree_ / "bin");
  EXPECT_EQ(Timeless(r.out),
            Lines({tree_ / "bin/s10", tree_ / "bin/s20", tree_ / "bin/s1m", "Files: 3",
                   "Total size: 1 000 030 bytes  [976.59 KB]", kElapsed}));
  EXPECT_EQ(r.status, 0);
  const e2e::Result byName = Run({"-u", "-sb=name", "s*"}, tree_ / "bin");
  EXPECT_EQ(Timeless(byName.out),
            Lines({tree_ / "bin/s10", tree_ / "bin/s1m", tree_ / "bin/s20", "Files: 3",
                   "Total size: 1 000 030 bytes  [976.59 KB]", kElapsed}));

  // Small totals: the second form is the byte count again, one digit with a leading space.
  const e2e::Result one = Run({"-u", "nope", "s10"}, tree_ / "bin");
  EXPECT_EQ(Timeless(one.out),
            Lines({tree_ / "bin/s10", "Files: 1", "Total size: 10 bytes  [10 bytes]", kElapsed}));

  // Without -u the elapsed time is never written.
  EXPECT_EQ(Run({"s10"}, tree_ / "bin").out.find("Elapsed"), std::string::npos);
}

// Root reads through any permission, so as root the runs drop to the ids of "nobody".
TEST_F(SearchTest, UnreadableFileIsReported) {
  const e2e::Unprivileged& nobody = e2e::UnprivilegedRun();
  ASSERT_EQ(nobody.failure, "");
  ASSERT_EQ(chmod(tree_.path().c_str(), 0755), 0);
  tree_.Mkdir("bin");
  const std::string locked = tree_.WriteFile("bin/locked", "secret", 0000);
  const std::string dashes(32, '-');
  auto run = [&](std::vector<std::string> args) {
    e2e::RunSpec spec;
    spec.args = std::move(args);
    spec.env = {{"PATH", tree_ / "bin"}};
    spec.wrapper = nobody.wrapper;
    spec.argv0 = nobody.exe;
    return e2e::Run(spec);
  };
  const e2e::Result r = run({"--md5", "locked"});
  EXPECT_EQ(r.out,
            Lines({dashes + kSep + locked, "Errors: 1",
                   "   1. [MD5] Cannot calculate the MD5 hash of the file: \"" + locked + "\""}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run({"--md5", "-err=0", "locked"}).out, dashes + kSep + locked + "\n");
}

// Report lines are " " + the number padded to 3 + ". [" + context + "] " + text.
// A FIFO in a PATH directory: every digest fails at once instead of waiting for a writer.
TEST_F(SearchTest, FifoDigestsFailWithoutBlocking) {
  tree_.Mkdir("bin");
  const std::string fifo = tree_ / "bin/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  tree_.SetTimes("bin/pipe", kT1, kT1);
  const std::string file = tree_.WriteFile("bin/plain", "abc");
  tree_.SetTimes("bin/plain", kT1, kT1);

  const e2e::Result r =
      Run({"--crc", "--md5", "--sha1", "--sha2", "-l", "-sb=size", "-sd=d", "pipe", "plain"},
          tree_ / "bin");
  const std::string quote = "\"";
  const std::string q = quote + fifo + quote;
  EXPECT_EQ(
      Timeless(r.out),
      Lines({"  1. |       3  B | 2018-03-19 - 14:05:09 | " + Crc("abc") + kSep +
                 Digest(EVP_md5(), "abc") + kSep + Digest(EVP_sha1(), "abc") + kSep +
                 Digest(EVP_sha256(), "abc") + kSep + file,
             "  2. |       0  B | 2018-03-19 - 14:05:09 | " + std::string(8, '-') + kSep +
                 std::string(32, '-') + kSep + std::string(40, '-') + kSep + std::string(64, '-') +
                 kSep + fifo,
             "Files: 2", "Total size: 3 bytes  [ 3 bytes]", kElapsed,
             // The error report follows the summary.
             "Errors: 4", "   1. [CRC32] Cannot calculate the CRC32 cheksum of the file: " + q,
             "   2. [MD5] Cannot calculate the MD5 hash of the file: " + q,
             "   3. [SHA-1] Cannot calculate the SHA-1 hash of the file: " + q,
             "   4. [SHA-2] Cannot calculate the SHA-2 hash of the file: " + q}));
  EXPECT_EQ(r.status, 0);

  const e2e::Result quiet = Run({"--md5", "-err=0", "pipe"}, tree_ / "bin");
  EXPECT_EQ(quiet.out, std::string(32, '-') + kSep + fifo + "\n");
  EXPECT_EQ(quiet.status, 0);
}

TEST_F(SearchTest, ErrorsAreNumberedAcrossFiles) {
  tree_.Mkdir("bin");
  std::vector<std::string> fifos;
  for (const char* name : {"f1", "f2"}) {
    fifos.push_back(tree_ / (std::string("bin/") + name));
    ASSERT_EQ(mkfifo(fifos.back().c_str(), 0644), 0);
  }
  const e2e::Result r = Run({"--crc", "-sb=name", "f1", "f2"}, tree_ / "bin");
  EXPECT_EQ(
      r.out,
      Lines(
          {"--------" + kSep + fifos[0], "--------" + kSep + fifos[1], "Errors: 2",
           "   1. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" + fifos[0] + "\"",
           "   2. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" + fifos[1] + "\""}));

  // Sockets stat fine but cannot be opened: each digest of each fails, in file order.
  const std::string s1 = tree_.Socket("bin/s1");
  const std::string s2 = tree_.Socket("bin/s2");
  const e2e::Result sockets = Run({"--md5", "--crc", "-sb=name", "s?"}, tree_ / "bin");
  EXPECT_EQ(sockets.out,
            Lines({"--------" + kSep + std::string(32, '-') + kSep + s1,
                   "--------" + kSep + std::string(32, '-') + kSep + s2, "Errors: 4",
                   "   1. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" + s1 + "\"",
                   "   2. [MD5] Cannot calculate the MD5 hash of the file: \"" + s1 + "\"",
                   "   3. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" + s2 + "\"",
                   "   4. [MD5] Cannot calculate the MD5 hash of the file: \"" + s2 + "\""}));
  // Errors in the log never change the status.
  EXPECT_EQ(sockets.status, 0);
  const e2e::Result quiet = Run({"--md5", "-err=0", "s1"}, tree_ / "bin");
  EXPECT_EQ(quiet.out, std::string(32, '-') + kSep + s1 + "\n");
  EXPECT_EQ(quiet.status, 0);
}

}  // namespace
