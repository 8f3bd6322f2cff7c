// Files that must never be opened, reports that grow with them, and names that try to act on
// the terminal, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "support/BlockedFifoWriter.h"

namespace {

const std::string RED_LINE = "\x1b[97m\x1b[41m";
const std::string SEP = " | ";
constexpr int WATCHDOG_SECONDS = 60;
const char* const STRACE = "/usr/bin/strace";

struct DigestColumn {
  const char* option;
  const char* context;
  const char* text;  // before the quoted name
  size_t width;
};
const DigestColumn DIGESTS[] = {
    {"--crc", "CRC32", "Cannot calculate the CRC32 cheksum of the file: ", 8},
    {"--md5", "MD5", "Cannot calculate the MD5 hash of the file: ", 32},
    {"--sha1", "SHA-1", "Cannot calculate the SHA-1 hash of the file: ", 40},
    {"--sha2", "SHA-2", "Cannot calculate the SHA-2 hash of the file: ", 64},
};

// Numbers of the report: groups of three digits split by a space.
std::string WithSeparators(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, " ");
  return digits;
}

std::string PadLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A run under strace -y, which names what every descriptor is. Each thread is traced into a
// file of its own: into one file, calls that overlap in threads are split into "unfinished" and
// "resumed" halves that no line pattern recognises.
struct TracedRun {
  e2e::Result result;
  std::vector<std::string> threads;  // one trace per thread, each in its calls' order
};

class HostileFileTest : public ::testing::Test {
 protected:
  HostileFileTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {}

  std::string Dir(const std::string& rel) const {
    tmp_.Mkdir(rel);
    return root_ + "/" + rel;
  }
  std::string Fifo(const std::string& path) const {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
    return path;
  }
  e2e::Result Run(const std::vector<std::string>& args, const std::string& path, bool pty = false,
                  std::vector<std::string> wrapper = {}) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}};
    // The leak checker of a sanitizer build cannot work under a tracer and fails the run.
    if (!wrapper.empty()) spec.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    spec.cwd = root_;
    spec.wrapper = std::move(wrapper);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = pty ? e2e::RunPty(spec) : e2e::Run(spec);
    EXPECT_FALSE(r.timedOut) << "korvane did not finish within " << WATCHDOG_SECONDS << " s";
    return r;
  }

  // The run under strace, tracing the given calls.
  TracedRun Traced(const std::vector<std::string>& args, const std::string& path,
                   const std::string& calls) const {
    const std::string dir = Dir("trace");
    TracedRun t;
    t.result =
        Run(args, path, false, {STRACE, "-ff", "-y", "-e", "trace=" + calls, "-o", dir + "/t"});
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path());
      t.threads.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return t;
  }

  e2e::TempDir tmp_;
  std::string root_;
};

// ---- a FIFO whose writer waits for a reader

struct ColumnsCase {
  const char* name;
  std::vector<std::string> digests;  // the digest options asked besides every other column
};

const ColumnsCase COLUMNS_CASES[] = {
    {"NoDigest", {}},     {"Crc", {"--crc"}},
    {"Md5", {"--md5"}},   {"Sha1", {"--sha1"}},
    {"Sha2", {"--sha2"}}, {"AllDigests", {"--crc", "--md5", "--sha1", "--sha2"}},
};

void PrintTo(const ColumnsCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileFifoTest : public HostileFileTest,
                        public ::testing::WithParamInterface<ColumnsCase> {};

// Opening the FIFO would release the writer, and its data would go into a pipe closed unread.
TEST_P(HostileFifoTest, BlockedWriterStaysBlocked) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  const std::string fifo = Fifo(d + "/fifo");
  TBlockedFifoWriter writer(fifo);
  ASSERT_TRUE(writer.StartedBlocked());
  std::vector<std::string> args{"fifo", "-n", "-s", "-S", "-dw", "-da", "-u", "-sb=size"};
  args.insert(args.end(), GetParam().digests.begin(), GetParam().digests.end());
  for (const bool pty : {false, true}) {
    const e2e::Result r = Run(args, d, pty);
    EXPECT_TRUE(writer.StillBlocked()) << (pty ? "terminal" : "pipe") << " run released it";
    EXPECT_EQ(r.status, 0);
    std::string failed;
    std::string report;
    int n = 0;
    for (const DigestColumn& column : DIGESTS) {
      for (const std::string& asked : GetParam().digests) {
        if (asked != column.option) continue;
        failed += std::string(column.width, '-') + SEP;
        report += "   " + std::to_string(++n) + ". [" + column.context + "] ";
      }
    }
    const std::string line = failed + fifo + (pty ? RESET + "\n" : "\n");
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    if (n == 0) {
      EXPECT_EQ(r.out.find("Errors:"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find((pty ? RED_LINE : "") + "Errors: " + std::to_string(n)),
                std::string::npos)
          << r.out;
      if (pty) {
        EXPECT_NE(r.out.find(RED_LINE + "  1. | "), std::string::npos) << r.out;
      }
    }
  }
  EXPECT_TRUE(writer.StillBlocked());
  int status = -1;
  EXPECT_EQ(writer.Collect(status), TBlockedFifoWriter::PAYLOAD);
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Columns, HostileFifoTest, ::testing::ValuesIn(COLUMNS_CASES),
                         [](const ::testing::TestParamInfo<ColumnsCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- what is opened, from a trace

// Every open the run made for data (not an O_PATH lookup, not a directory listing) and what it
// gave, from the trace.
struct TracedOpen {
  std::string line;
  std::string name;    // the path argument
  std::string opened;  // what the descriptor names, as strace -y shows it
};

// The directory argument of openat, if any, is skipped whatever it is: AT_FDCWD or a descriptor.
// openat2's flags are the first field of its structure.
const std::regex OPEN_CALL(
    R"re(^open(at2?)?\(([^,"]*, )?"([^"]*)", \{?(?:flags=)?([A-Z_|0-9x]+)[^)]*\) = (-?\d+)(<([^>]*)>)?)re");

// An openat2 that only a regular file passes (OPENAT2_REGULAR, which an older strace shows as a
// number): the kernel refuses anything else before opening it.
bool OnlyRegular(const std::smatch& m) {
  const std::string flags = m[4];
  return m[1] == "at2" && (flags.find("OPENAT2_REGULAR") != std::string::npos ||
                           flags.find("|0x100000000") != std::string::npos);
}
const std::regex CLOSE_CALL(R"re(^close\((\d+))re");
const std::regex READ_CALL(R"re(^(p?read(v|64)?|preadv2)\((\d+)<([^>]*)>)re");

std::vector<TracedOpen> DataOpens(const std::vector<std::string>& threads) {
  std::vector<TracedOpen> out;
  for (const std::string& trace : threads) {
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, OPEN_CALL) || !m[6].matched) continue;
      const std::string flags = m[4];
      if (flags.find("O_PATH") != std::string::npos) continue;
      if (flags.find("O_DIRECTORY") != std::string::npos) continue;
      out.push_back({line, m[3], m[7]});
    }
  }
  return out;
}

// How a regular file's data was reached. The safe open either leaves the check to the kernel
// (OnlyRegular), or resolves the name to an O_PATH descriptor N and opens the file for data only
// as /proc/thread-self/fd/N while N is still that descriptor; every read of the file must then
// be through a descriptor opened one of these ways.
struct SafeOpenAudit {
  int reopens = 0;                  // such opens that gave the file
  int reads = 0;                    // reads of the file through those descriptors
  std::vector<std::string> faults;  // trace lines that reached the file in any other way
};

SafeOpenAudit AuditSafeOpens(const std::vector<std::string>& threads, const std::string& file) {
  const std::string procFd = "/proc/thread-self/fd/";
  SafeOpenAudit audit;
  for (const std::string& trace : threads) {
    std::set<int> lookups;   // O_PATH descriptors of the file's name
    std::set<int> reopened;  // descriptors of the file from such opens
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, OPEN_CALL)) {
        const std::string name = m[3];
        const bool lookup = m[4].str().find("O_PATH") != std::string::npos;
        const int fd = std::stoi(m[5]);
        int n = -1;
        const bool throughLookup =
            name.starts_with(procFd) &&
            std::from_chars(name.data() + procFd.size(), name.data() + name.size(), n).ptr ==
                name.data() + name.size() &&
            lookups.contains(n);
        const bool reopen = !lookup && fd >= 0 && m[7] == file && (throughLookup || OnlyRegular(m));
        if (reopen) ++audit.reopens;
        if (!lookup && !reopen && (name == file || (fd >= 0 && m[7] == file)))
          audit.faults.push_back(line);
        if (fd < 0) continue;
        // A number opened again was closed in between, perhaps in another thread's trace.
        lookups.erase(fd);
        reopened.erase(fd);
        if (lookup && name == file) lookups.insert(fd);
        if (reopen) reopened.insert(fd);
      } else if (std::regex_search(line, m, CLOSE_CALL)) {
        lookups.erase(std::stoi(m[1]));
        reopened.erase(std::stoi(m[1]));
      } else if (std::regex_search(line, m, READ_CALL) && m[4] == file) {
        if (reopened.contains(std::stoi(m[3])))
          ++audit.reads;
        else
          audit.faults.push_back(line);
      }
    }
  }
  return audit;
}

// ---- devices

// Opening a device can act on the machine: a new pseudo-terminal for /dev/ptmx, a reboot for a
// watchdog. No device may be opened for data, through any name.
TEST_F(HostileFileTest, NoDeviceIsOpenedForData) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  std::vector<std::string> args{"*", "-s", "-dw", "-da"};
  for (const DigestColumn& c : DIGESTS) args.push_back(c.option);
  const TracedRun t = Traced(args, "/dev", "open,openat,openat2");
  const e2e::Result& r = t.result;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(8, '-') + SEP + std::string(32, '-') + SEP +
                       std::string(40, '-') + SEP + std::string(64, '-') + SEP + "/dev/null\n"),
            std::string::npos)
      << r.out;
  std::string text;
  for (const std::string& trace : t.threads) text += trace;
  ASSERT_TRUE(
      text.find("\"/dev/null\", O_RDONLY|O_NOCTTY|O_CLOEXEC|O_PATH") != std::string::npos ||
      std::regex_search(
          text,
          std::regex(
              R"re(openat2\(AT_FDCWD[^,]*, "/dev/null", \{flags=[^}]*(OPENAT2_REGULAR|\|0x100000000)[^)]*\) = -1)re")))
      << "the trace shows no lookup of /dev/null:\n"
      << text;
  const std::vector<TracedOpen> opens = DataOpens(t.threads);
  ASSERT_FALSE(opens.empty()) << "no open for data recognised in the trace:\n" << text;
  for (const TracedOpen& o : opens) {
    EXPECT_FALSE(o.name.starts_with("/dev/")) << o.line;
    EXPECT_FALSE(o.opened.starts_with("/dev/")) << o.line;
  }
}

// ---- regular files

// The name is resolved once, without opening anything; the data comes from the inode checked,
// not from whatever the name may point at by the time it is opened.
TEST_F(HostileFileTest, RegularFileIsReadThroughItsLookup) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const std::string d = Dir("d");
  const std::string tool = d + "/tool";
  { std::ofstream(tool) << "abc"; }
  std::vector<std::string> args{"tool"};
  for (const DigestColumn& c : DIGESTS) args.push_back(c.option);
  const TracedRun t =
      Traced(args, d, "open,openat,openat2,close,read,pread64,readv,preadv,preadv2");
  EXPECT_EQ(t.result.out,
            "352441C2 | 900150983CD24FB0D6963F7D28E17F72 | "
            "A9993E364706816ABA3E25717850C26C9CD0D89D | "
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD | " +
                tool + "\n");
  EXPECT_EQ(t.result.err, "");
  EXPECT_EQ(t.result.status, 0);
  std::string text;
  for (const std::string& trace : t.threads) text += trace;
  const SafeOpenAudit audit = AuditSafeOpens(t.threads, tool);
  EXPECT_GT(audit.reopens, 0) << "no checked open gave " << tool << ":\n" << text;
  EXPECT_GT(audit.reads, 0) << "no read of " << tool << " through such an open:\n" << text;
  for (const std::string& line : audit.faults) ADD_FAILURE() << "reached otherwise: " << line;
}

// ---- the error report at size

// Thousands of entries, each numbered and in the order of the lines; FIFOs are cheap to make
// and fail every digest.
TEST_F(HostileFileTest, ReportWithThousandsOfEntries) {
  constexpr int FILES = 1500;
  const std::string d = Dir("many");
  std::vector<std::string> names;
  for (int i = 0; i < FILES; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    names.push_back(Fifo(d + "/" + name));
  }
  const e2e::Result r = Run({"*", "-sb", "--crc", "--md5"}, d);
  std::string expected;
  for (const std::string& name : names) {
    expected += std::string(8, '-') + SEP + std::string(32, '-') + SEP + name + "\n";
  }
  expected += "Errors: " + WithSeparators(2 * FILES) + "\n";
  size_t n = 0;
  for (const std::string& name : names) {
    for (const DigestColumn& c : {DIGESTS[0], DIGESTS[1]}) {
      expected += " " + PadLeft(WithSeparators(++n), 3) + ". [" + c.context + "] " + c.text + "\"" +
                  name + "\"\n";
    }
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const e2e::Result quiet = Run({"*", "-sb", "--crc", "--md5", "-err=0"}, d);
  EXPECT_EQ(quiet.out, expected.substr(0, expected.find("Errors: ")));
}

// ---- C0 and C1 controls

struct C1Case {
  const char* name;
  std::string text;
  std::string shown;  // on a terminal
};

const C1Case C1_CASES[] = {
    {"EncodedCsi",
     "csi\xc2\x9b"
     "31mx",
     "csi?31mx"},
    {"RawCsi",
     "raw\x9b"
     "31mx",
     "raw?31mx"},
    {"EncodedOsc",
     "osc\xc2\x9d"
     "0;owned\xc2\x9c",
     "osc?0;owned?"},
    {"RawOscAndSt",
     "rosc\x9d"
     "0;owned\x9c",
     "rosc?0;owned?"},
    {"NextLine", "nel\xc2\x85x", "nel?x"},
    {"StrayAfterCut", "cut\xe2\x9b", "cut\xe2?"},
    {"TextAroundStays", "nbsp\xc2\xa0\xc3\xa9\xe2\x82\xac", "nbsp\xc2\xa0\xc3\xa9\xe2\x82\xac"},
    // C0 bytes, inside the name: at its ends a PATH entry would lose them to the trimming.
    {"StartOfHeading", "soh\x01x", "soh?x"},
    {"EscOscBel", "esc\x1b]0;owned\x07x", "esc?]0;owned?x"},
    {"EscFullReset",
     "ris\x1b"
     "cx",
     "ris?cx"},
};

void PrintTo(const C1Case& c, std::ostream* os) {
  *os << c.name;
}

class HostileC1Test : public HostileFileTest, public ::testing::WithParamInterface<C1Case> {};

TEST_P(HostileC1Test, FileNameInResultLine) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  const std::string name = d + "/" + GetParam().text;
  { std::ofstream(name) << ""; }
  const e2e::Result p = Run({"--", GetParam().text}, d);
  EXPECT_EQ(p.out, name + "\n");
  const e2e::Result t = Run({"--", GetParam().text}, d, true);
  EXPECT_EQ(t.out, RESET + d + "/" + GetParam().shown + RESET + "\n");
  const e2e::Result columns = Run({"-s", "--", GetParam().text}, d, true);
  EXPECT_EQ(columns.out, RESET + "0" + SEP + d + "/" + GetParam().shown + RESET + "\n");
}

TEST_P(HostileC1Test, FileNameInErrorReport) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  const std::string fifo = Fifo(d + "/" + GetParam().text);
  const std::string shown = d + "/" + GetParam().shown;
  const e2e::Result p = Run({"--md5", "--", GetParam().text}, d);
  EXPECT_EQ(p.out, std::string(32, '-') + SEP + fifo +
                       "\nErrors: 1\n   1. [MD5] Cannot calculate the MD5 hash of the file: \"" +
                       fifo + "\"\n");
  const e2e::Result t = Run({"--md5", "--", GetParam().text}, d, true);
  EXPECT_EQ(t.out, RESET + RED_LINE + std::string(32, '-') + SEP + shown + RESET + "\n" + RED_LINE +
                       "Errors: 1" + RESET + "\n" + "   1. [MD5] Cannot calculate the \x1b[95mMD5" +
                       RESET + " hash of the file: " + RESET + "\x1b[93m\"" + shown + "\"" + RESET +
                       "\n");
}

// The user's separator next to the name is the user's text and is written as given.
TEST_P(HostileC1Test, FileNameAfterUserSeparator) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir("d");
  const std::string name = d + "/" + GetParam().text;
  { std::ofstream(name) << ""; }
  const e2e::Result p = Run({"-n", "-sl=\t", "--", GetParam().text}, d);
  EXPECT_EQ(p.out, "  1.\t" + name + "\n");
  const e2e::Result t = Run({"-n", "-sl=\t", "--", GetParam().text}, d, true);
  EXPECT_EQ(t.out, RESET + "  1.\t" + d + "/" + GetParam().shown + RESET + "\n");
}

TEST_P(HostileC1Test, PathEntryInDirectoryListing) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string entry = "/opt/" + GetParam().text;
  const e2e::Result p = Run({"-ld"}, entry + ":/x");
  EXPECT_EQ(p.out, entry + "\n/x\n");
  const e2e::Result t = Run({"-ld"}, entry + ":/x", true);
  EXPECT_EQ(t.out, RESET + "/opt/" + GetParam().shown + RESET + "\n" + RESET + "/x" + RESET + "\n");
}

TEST_P(HostileC1Test, PathEntryInResultLine) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string d = Dir(GetParam().text);
  { std::ofstream(d + "/tool") << ""; }
  const e2e::Result p = Run({"tool"}, d);
  EXPECT_EQ(p.out, d + "/tool\n");
  const e2e::Result t = Run({"tool"}, d, true);
  EXPECT_EQ(t.out, RESET + root_ + "/" + GetParam().shown + "/tool" + RESET + "\n");
}

// A name's bytes cannot join the user's into a control: the separator ends in the lead byte of
// an encoded C1 control and the (relative) PATH entry begins with its second byte, which alone
// is shown as "?".
TEST_F(HostileFileTest, UserLeadByteBeforeTheName) {
  E2E_SKIP_WITHOUT_PTY();
  const std::string entry =
      "\x9b"
      "d";
  Dir(entry);
  { std::ofstream(root_ + "/" + entry + "/tool") << ""; }
  const std::vector<std::string> args{"-n", "-sl=\xc2", "tool"};
  EXPECT_EQ(Run(args, entry).out, "  1.\xc2" + entry + "/tool\n");
  EXPECT_EQ(Run(args, entry, true).out, RESET + "  1.\xc2?d/tool" + RESET + "\n");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileC1Test, ::testing::ValuesIn(C1_CASES),
                         [](const ::testing::TestParamInfo<C1Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
