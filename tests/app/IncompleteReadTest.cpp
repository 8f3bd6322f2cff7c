// A checksum of a file that ends before the size its status announces: the kernel's attribute
// files announce a page and hold a few bytes, the same to every reader and every time, which
// makes them a deterministic file that "shrinks" while read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string RED_LINE = "\x1b[97m\x1b[41m";
const std::string DIR = "/sys/kernel";
const std::string NAME = "cpu_byteorder";
const std::string PATH_NAME = DIR + "/" + NAME;

// The file must announce more than it holds, or the test would prove nothing.
bool AnnouncesMoreThanItHolds() {
  struct stat st {};
  return stat(PATH_NAME.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096;
}

std::string ReportEntry(bool colours) {
  if (!colours) {
    return "   1. [CRC32] Cannot calculate the CRC32 cheksum of the file: \"" + PATH_NAME + "\"\n";
  }
  return "   1. [CRC32] Cannot calculate the \x1b[95mCRC32" + RESET +
         " cheksum of the file: " + RESET + "\x1b[93m\"" + PATH_NAME + "\"" + RESET + "\n";
}

class IncompleteReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AnnouncesMoreThanItHolds())
      GTEST_SKIP() << PATH_NAME << " is not a 4096-byte sysfs file"
                   << " (no sysfs at /sys: a chroot or a container without it)";
  }
  static e2e::RunSpec Spec(const std::vector<std::string>& args) {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", DIR}};
    return spec;
  }
};

TEST_F(IncompleteReadTest, CrcFailsOnAPipe) {
  const e2e::Result r = e2e::Run(Spec({"--crc", NAME}));
  EXPECT_EQ(r.out, "-------- | " + PATH_NAME + "\nErrors: 1\n" + ReportEntry(false));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(IncompleteReadTest, CrcFailsInTheErrorColours) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty(Spec({"--crc", NAME}));
  EXPECT_EQ(r.out, RESET + RED_LINE + "-------- | " + PATH_NAME + RESET + "\n" + RED_LINE +
                       "Errors: 1" + RESET + "\n" + ReportEntry(true));
  EXPECT_EQ(r.status, 0);
}

// The digests fail the same file as well, and the size column still shows what status says.
TEST_F(IncompleteReadTest, EveryChecksumFails) {
  const e2e::Result r = e2e::Run(Spec({"--crc", "--md5", "--sha1", "--sha2", "-s", NAME}));
  const std::string line = "4 096 | -------- | " + std::string(32, '-') + " | " +
                           std::string(40, '-') + " | " + std::string(64, '-') + " | " + PATH_NAME;
  const std::string report =
      ReportEntry(false) + "   2. [MD5] Cannot calculate the MD5 hash of the file: \"" + PATH_NAME +
      "\"\n   3. [SHA-1] Cannot calculate the SHA-1 hash of the file: \"" + PATH_NAME +
      "\"\n   4. [SHA-2] Cannot calculate the SHA-2 hash of the file: \"" + PATH_NAME + "\"\n";
  EXPECT_EQ(r.out, line + "\nErrors: 4\n" + report);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
