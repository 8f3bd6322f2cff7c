// GetFileSizeViaStream: the size a read-only stream reports, 0 for a missing file, EFOpenError
// for a file that opens no stream, and never a lock of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/Streams.h"
#include "support/TempDir.h"

namespace {

class StreamsSizeTest : public ::testing::Test {
 protected:
  korvtest::TempDir tree_;
};

TEST_F(StreamsSizeTest, SizeOfRegularAndMissingFiles) {
  EXPECT_EQ(GetFileSizeViaStream(tree_.WriteFile("ls", "12345")), 5);
  EXPECT_EQ(GetFileSizeViaStream(tree_.WriteFile("empty")), 0);
  EXPECT_EQ(GetFileSizeViaStream(tree_ / "nope"), 0);
}

TEST_F(StreamsSizeTest, FilesThatOpenNoStreamRaiseEFOpenErrorWithTheName) {
  const std::string fifo = tree_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& name : {tree_.Mkdir("bin"), fifo}) {
    try {
      GetFileSizeViaStream(name);
      ADD_FAILURE() << name << ": no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Unable to open file \"" + name + "\"");
    }
  }
}

TEST_F(StreamsSizeTest, TakesNoLock) {
  const std::string name = tree_.WriteFile("ls", "12345");
  // flock locks belong to the open file, so a second open in this process conflicts too.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(GetFileSizeViaStream(name), 5);
  // The stream did not take (and drop) a lock of its own: ours is still held.
  const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(other);
  ::close(fd);
}

}  // namespace
