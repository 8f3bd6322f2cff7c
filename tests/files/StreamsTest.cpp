#include "files/Streams.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

#include "support/BlockedFifoWriter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class StreamsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  korvtest::TempDir dir_;
};

// A child process that holds a flock on a file until the parent lets it go.
class TLockHolder {
 public:
  TLockHolder(const std::string& fileName, int operation) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      int fd = open(fileName.c_str(), O_RDONLY);
      char ok = (fd >= 0 && flock(fd, operation) == 0) ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char ok = '0';
    locked_ = read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  ~TLockHolder() {
    close(releaseFd_);
    int status;
    waitpid(pid_, &status, 0);
  }
  bool Locked() const { return locked_; }

 private:
  pid_t pid_;
  int releaseFd_ = -1;
  bool locked_ = false;
};

// Takes the way of a kernel without its own check of regular files: the O_PATH lookup, its
// status and the reopening through /proc.
class TByLookup {
 public:
  explicit TByLookup(bool byLookup = true) : saved_(StreamUseKernelRegularCheck) {
    if (byLookup) StreamUseKernelRegularCheck = false;
  }
  ~TByLookup() { StreamUseKernelRegularCheck = saved_; }
  TByLookup(const TByLookup&) = delete;
  TByLookup& operator=(const TByLookup&) = delete;

 private:
  bool saved_;
};

// Both ways of opening only a regular file: the kernel's own check (where it has one) and the
// lookup.
constexpr bool BY_LOOKUP[] = {false, true};

std::string WayName(bool byLookup) {
  return byLookup ? "by lookup" : "by the kernel's check";
}

template <typename E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

TEST_F(StreamsTest, OpenFailuresRaiseEFOpenErrorWithTheName) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string socketPath = Path("sock");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string FileName;
    uint16_t Mode;
  };
  const Case cases[] = {
      {dir_.path(), fmShareDenyNone},                  // a directory
      {Path("missing"), fmShareDenyNone},              // no such file
      {fifo, fmShareDenyNone},                         // a FIFO without writer: must not hang
      {fifo, fmOpenReadWrite | fmShareDenyNone},       // nor when opened for writing
      {socketPath, fmShareDenyNone},                   // a socket
      {"/dev/null", fmShareDenyNone},                  // a device
      {"/dev/zero", fmShareDenyNone | fmShareNoLock},  // would read without end
      {MakeFile("f", "x"), fmShareDenyNone | 0x30},    // no such sharing value
  };
  for (const bool byLookup : BY_LOOKUP) {
    const TByLookup way(byLookup);
    for (const Case& c : cases) {
      EXPECT_EQ(MessageOf<EFOpenError>([&] { TM_FileStream s(c.FileName, c.Mode); }),
                "EFOpenError: Unable to open file \"" + c.FileName + "\"")
          << c.FileName << " mode " << c.Mode << ", " << WayName(byLookup);
    }
  }
  close(sock);
}

TEST_F(StreamsTest, CreateFailuresNameTheirMode) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TM_FileStream s(fifo, fmCreate | fmShareDenyNone); }),
            "EFOpenError: Unable to open file \"" + fifo + "\"");
  std::string inMissingDir = Path("none/new");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TM_FileStream s(inMissingDir, fmCreate); }),
            "EFCreateError: Unable to create file \"" + inMissingDir + "\"");
}

TEST_F(StreamsTest, CreateTruncatesAndWrites) {
  std::string name = MakeFile("f", "old contents");
  {
    TM_FileStream s(name, fmCreate);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("abc", 3), 3);
    s.SetSize(5);
    EXPECT_EQ(s.GetSize(), 5);
  }
  EXPECT_EQ(fs::file_size(name), 5u);
}

TEST_F(StreamsTest, SetSizeOfAReadOnlyStreamRaisesAndKeepsTheFile) {
  const std::string name = MakeFile("f", "old contents");
  TM_FileStream s(name, fmShareDenyNone);
  EXPECT_EQ(MessageOf<EStreamError>([&] { s.SetSize(0); }),
            "EStreamError: Unable to set the size of TM_FileStream: Invalid argument");
  EXPECT_EQ(s.GetSize(), 12);
  EXPECT_EQ(fs::file_size(name), 12u);
}

TEST_F(StreamsTest, CreateUnderAForeignLockFailsAndKeepsTheFile) {
  std::string name = MakeFile("f", "keep");
  TLockHolder holder(name, LOCK_EX);
  ASSERT_TRUE(holder.Locked());
  EXPECT_THROW(TM_FileStream(name, fmCreate), EFCreateError);
  EXPECT_EQ(fs::file_size(name), 4u);
}

TEST_F(StreamsTest, LocksHeldByAnotherProcess) {
  struct Case {
    int HeldLock;
    uint16_t Mode;
    bool Opens;
  };
  const Case cases[] = {
      {LOCK_EX, fmShareDenyNone, false}, {LOCK_EX, fmShareDenyWrite, false},
      {LOCK_EX, fmShareNoLock, true},    {LOCK_SH, fmShareDenyNone, true},
      {LOCK_SH, fmShareDenyWrite, true}, {LOCK_SH, fmShareExclusive, false},
      {LOCK_SH, fmOpenRead, false},  // sharing 0 is exclusive
  };
  std::string name = MakeFile("locked", "data");
  for (const bool byLookup : BY_LOOKUP) {
    const TByLookup way(byLookup);
    for (const Case& c : cases) {
      TLockHolder holder(name, c.HeldLock);
      ASSERT_TRUE(holder.Locked());
      bool opened = true;
      try {
        TM_FileStream s(name, c.Mode);
        char buf[8];
        EXPECT_EQ(s.Read(buf, sizeof buf), 4);
      } catch (const EFOpenError&) {
        opened = false;
      }
      EXPECT_EQ(opened, c.Opens) << "held " << c.HeldLock << " mode " << c.Mode << ", "
                                 << WayName(byLookup);
    }
  }
}

TEST_F(StreamsTest, LockIsReleasedWithTheStream) {
  std::string name = MakeFile("f", "x");
  { TM_FileStream s(name, fmShareExclusive); }
  TLockHolder holder(name, LOCK_EX | LOCK_NB);
  EXPECT_TRUE(holder.Locked());
}

TEST_F(StreamsTest, GetSizeKeepsThePosition) {
  TM_FileStream empty(MakeFile("empty", ""), fmShareDenyNone);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetPosition(), 0);

  TM_FileStream s(MakeFile("ten", "0123456789"), fmShareDenyNone);
  s.SetPosition(4);
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.GetPosition(), 4);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, '4');
}

TEST_F(StreamsTest, ReadAtEndAndSeekResults) {
  TM_FileStream s(MakeFile("ten", "0123456789"), fmShareDenyNone);
  char buf[16];
  EXPECT_EQ(s.Read(buf, sizeof buf), 10);
  EXPECT_EQ(s.Read(buf, sizeof buf), 0);
  EXPECT_EQ(s.Read(buf, 0), 0);
  EXPECT_EQ(s.Seek(-3, soFromEnd), 7);
  EXPECT_EQ(s.Seek(1, soFromCurrent), 8);
  EXPECT_EQ(s.Seek32(2, soFromBeginning), 2);
  EXPECT_EQ(s.Seek(-1, soFromBeginning), -1);
  EXPECT_EQ(s.Seek(0, 7), -1);
  // 64-bit offsets go straight to the handle.
  EXPECT_EQ(s.Seek(int64_t{1} << 33, soFromBeginning), int64_t{1} << 33);
  EXPECT_EQ(s.Read(buf, sizeof buf), 0);
  EXPECT_EQ(s.Write("x", 1), 0);  // opened read-only
}

TEST_F(StreamsTest, HandleStreamDoesNotOwnItsHandle) {
  std::string name = MakeFile("f", "abc");
  int fd = open(name.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    TM_HandleStream s(fd);
    EXPECT_EQ(s.GetSize(), 3);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), 0) << "handle closed by TM_HandleStream";
  close(fd);
  TM_HandleStream bad(-1);
  char c;
  EXPECT_EQ(bad.Read(&c, 1), 0);
  EXPECT_EQ(bad.GetPosition(), -1);
}

TEST_F(StreamsTest, BaseStreamOperationsRaise) {
  TM_Stream s;
  char c;
  struct Case {
    std::function<void()> Action;
    std::string Expected;
  };
  const Case cases[] = {
      {[&] { s.Read(&c, 1); }, "EStreamError: Reading from TM_Stream is not supported"},
      {[&] { s.Write(&c, 1); }, "EStreamError: Writing to TM_Stream is not supported"},
      {[&] { s.Seek(0, soFromBeginning); }, "EStreamError: TM_Stream.Seek not implemented"},
      {[&] { s.Seek32(0, soFromBeginning); }, "EStreamError: TM_Stream.Seek not implemented"},
      {[&] { s.GetSize(); }, "EStreamError: TM_Stream.Seek not implemented"},
      {[&] { s.RaiseInvalidSeek(); }, "EStreamError: Invalid stream operation TM_Stream.Seek"},
      {[&] { s.Seek(int64_t{1} << 31, soFromBeginning); }, "ERangeError: Range error"},
      {[&] { s.SetSize(-(int64_t{1} << 31) - 1); }, "ERangeError: Range error"},
  };
  for (const Case& cs : cases) EXPECT_EQ(MessageOf<Exception>(cs.Action), cs.Expected);
  s.SetSize(10);  // within range: the base SetSize32 does nothing
  s.SetSize64(10);
}

// Points the reopening at a directory that does not exist, as on a system without /proc.
class TWithoutProc {
 public:
  TWithoutProc() : saved_(StreamProcFdDir) { StreamProcFdDir = "/nonexistent-proc/self/fd/"; }
  ~TWithoutProc() { StreamProcFdDir = saved_; }
  TWithoutProc(const TWithoutProc&) = delete;
  TWithoutProc& operator=(const TWithoutProc&) = delete;

 private:
  const char* saved_;
};

struct TFifoCase {
  const char* Name;
  uint16_t Mode;
  bool WithProc;
  bool ByLookup;
};

constexpr TFifoCase FIFO_CASES[] = {
    {"Read", fmShareDenyNone, true, false},
    {"ReadNoLock", fmShareDenyNone | fmShareNoLock, true, false},
    {"ReadWrite", fmOpenReadWrite | fmShareDenyNone, true, false},
    {"Create", fmCreate | fmShareDenyNone, true, false},
    {"ReadWithoutProc", fmShareDenyNone, false, false},
    {"ReadNoLockWithoutProc", fmShareDenyNone | fmShareNoLock, false, false},
    {"ReadWriteWithoutProc", fmOpenReadWrite | fmShareDenyNone, false, false},
    {"CreateWithoutProc", fmCreate | fmShareDenyNone, false, false},
    {"ReadByLookup", fmShareDenyNone, true, true},
    {"ReadNoLockByLookup", fmShareDenyNone | fmShareNoLock, true, true},
    {"ReadWriteByLookup", fmOpenReadWrite | fmShareDenyNone, true, true},
    {"CreateByLookup", fmCreate | fmShareDenyNone, true, true},
    {"ReadByLookupWithoutProc", fmShareDenyNone, false, true},
    {"ReadNoLockByLookupWithoutProc", fmShareDenyNone | fmShareNoLock, false, true},
    {"ReadWriteByLookupWithoutProc", fmOpenReadWrite | fmShareDenyNone, false, true},
    {"CreateByLookupWithoutProc", fmCreate | fmShareDenyNone, false, true},
};

void PrintTo(const TFifoCase& c, std::ostream* os) {
  *os << c.Name;
}

class StreamsFifoTest : public StreamsTest, public ::testing::WithParamInterface<TFifoCase> {};

// Opening a FIFO for reading releases its blocked writer, whose data is then lost: the stream
// must fail without opening it at all.
TEST_P(StreamsFifoTest, BlockedWriterStaysBlocked) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TBlockedFifoWriter writer(fifo);
  ASSERT_TRUE(writer.StartedBlocked());
  {
    const TByLookup way(GetParam().ByLookup);
    std::unique_ptr<TWithoutProc> withoutProc;
    if (!GetParam().WithProc) withoutProc = std::make_unique<TWithoutProc>();
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TM_FileStream s(fifo, GetParam().Mode); }),
              "EFOpenError: Unable to open file \"" + fifo + "\"");
  }
  EXPECT_TRUE(writer.StillBlocked());
  int status = -1;
  EXPECT_EQ(writer.Collect(status), TBlockedFifoWriter::PAYLOAD);
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamsFifoTest, ::testing::ValuesIn(FIFO_CASES),
                         [](const ::testing::TestParamInfo<TFifoCase>& info) {
                           return std::string(info.param.Name);
                         });

// Without /proc, on a kernel that cannot refuse what is not a regular file itself, there is no
// way to open the regular file that was checked: opening its name again could open a FIFO or a
// device put there meanwhile (even O_NONBLOCK releases a FIFO's blocked writer). Such a file is
// refused, and the error says why; what was refused before is refused as before, and a file
// that does not exist yet can still be created.
TEST_F(StreamsTest, WithoutProcExistingFilesAreRefusedSayingWhy) {
  const std::string name = MakeFile("f", "contents");
  const std::string link = Path("link");
  fs::create_symlink(name, link);
  const TByLookup byLookup;
  TWithoutProc withoutProc;
  for (const std::string& refused : {name, link}) {
    for (const uint16_t mode : {uint16_t(fmOpenRead | fmShareDenyNone),
                                uint16_t(fmOpenRead | fmShareDenyNone | fmShareNoLock),
                                uint16_t(fmOpenReadWrite | fmShareDenyNone), fmCreate}) {
      EXPECT_EQ(MessageOf<EFOpenError>([&] { TM_FileStream s(refused, mode); }),
                "EFOpenUnsafeError: Unable to open file \"" + refused +
                    "\" safely: no /proc to open the file checked")
          << refused << " mode " << mode;
    }
  }
  const std::string made = Path("made");
  {
    TM_FileStream s(made, fmCreate);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("new", 3), 3);
  }
  EXPECT_TRUE(fs::is_regular_file(made));
  for (const std::string& refused : {dir_.path(), std::string("/dev/null"), Path("missing")}) {
    EXPECT_EQ(
        MessageOf<EFOpenError>([&] { TM_FileStream s(refused, fmOpenRead | fmShareDenyNone); }),
        "EFOpenError: Unable to open file \"" + refused + "\"")
        << refused;
  }
  std::ifstream in(name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "contents");
}

std::string ReadAll(TM_FileStream& s) {
  std::string text(size_t(s.OpenedSize), '\0');
  if (!text.empty()) text.resize(size_t(std::max(s.Read(text.data(), int32_t(text.size())), 0)));
  return text;
}

// Where the kernel refuses what is not a regular file in the open itself, /proc is not needed:
// a regular file opens without it (through a link as well), in one call; everything else is
// still refused without being opened (BlockedWriterStaysBlocked, above). Elsewhere the file is
// refused as unsafe.
TEST_F(StreamsTest, WithoutProcTheKernelsCheckStillOpensRegularFiles) {
  const std::string name = MakeFile("f", "contents");
  const std::string link = Path("link");
  fs::create_symlink(name, link);
  TWithoutProc withoutProc;
  for (const std::string& file : {name, link}) {
    if (KernelOpensOnlyRegularFiles()) {
      TM_FileStream s(file, fmOpenRead | fmShareDenyNone);
      EXPECT_EQ(s.OpenedSize, 8);
      EXPECT_EQ(ReadAll(s), "contents");
    } else {
      EXPECT_EQ(
          MessageOf<EFOpenError>([&] { TM_FileStream s(file, fmOpenRead | fmShareDenyNone); }),
          "EFOpenUnsafeError: Unable to open file \"" + file +
              "\" safely: no /proc to open the file checked");
    }
  }
  for (const std::string& refused : {dir_.path(), std::string("/dev/null"), Path("missing")}) {
    EXPECT_EQ(
        MessageOf<EFOpenError>([&] { TM_FileStream s(refused, fmOpenRead | fmShareDenyNone); }),
        "EFOpenError: Unable to open file \"" + refused + "\"")
        << refused;
  }
}

// A /proc that is not the process file system (a tmpfs mounted there, with links planted in it)
// is not trusted: its descriptor names could lead anywhere. Here every name a descriptor could
// have leads to a FIFO with a blocked writer; the file is refused as on a system without /proc,
// and the writer stays blocked.
TEST_F(StreamsTest, PlantedProcIsRefused) {
  const std::string name = MakeFile("f", "contents");
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string planted = Path("proc-fd");
  fs::create_directory(planted);
  for (int fd = 0; fd < 1024; ++fd) fs::create_symlink(fifo, planted + "/" + std::to_string(fd));
  TBlockedFifoWriter writer(fifo);
  ASSERT_TRUE(writer.StartedBlocked());
  {
    const TByLookup byLookup;
    const std::string dir = planted + "/";
    const char* const saved = StreamProcFdDir;
    StreamProcFdDir = dir.c_str();
    const std::string message =
        MessageOf<EFOpenError>([&] { TM_FileStream s(name, fmOpenRead | fmShareDenyNone); });
    StreamProcFdDir = saved;
    EXPECT_EQ(message, "EFOpenUnsafeError: Unable to open file \"" + name +
                           "\" safely: no /proc to open the file checked");
  }
  EXPECT_TRUE(writer.StillBlocked());
  int status = -1;
  EXPECT_EQ(writer.Collect(status), TBlockedFifoWriter::PAYLOAD);
  EXPECT_EQ(status, 0);
  // The process file system itself is still used.
  const TByLookup byLookup;
  TM_FileStream s(name, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(ReadAll(s), "contents");
}

// The check of /proc reads errno only where its own call failed: an error an earlier call left
// there (memory, which would be taken for a passing shortage) does not turn the refusal into
// an out-of-memory failure.
TEST_F(StreamsTest, PlantedProcIsRefusedWhateverAnEarlierCallLeftInErrno) {
  const std::string name = MakeFile("f", "contents");
  const std::string planted = Path("proc-fd-errno");
  fs::create_directory(planted);
  const TByLookup byLookup;
  const std::string dir = planted + "/";
  const char* const saved = StreamProcFdDir;
  StreamProcFdDir = dir.c_str();
  const std::string message = MessageOf<EFOpenError>([&] {
    errno = ENOMEM;
    TM_FileStream s(name, fmOpenRead | fmShareDenyNone);
  });
  StreamProcFdDir = saved;
  EXPECT_EQ(message, "EFOpenUnsafeError: Unable to open file \"" + name +
                         "\" safely: no /proc to open the file checked");
}

}  // namespace
