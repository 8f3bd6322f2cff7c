/*
 * Checks what the file information record, the many-file status reader and the fallback size
 * function report about real files in a temporary tree. Each fixture test gets a fresh tree,
 * changes it by mode, link or time stamp, reads it back and compares the result with constants or
 * with a direct stat call. Working directory, HOME and TZ belong to the whole process, so small
 * scope objects change them and put them back. Checks that depend on missing permissions run
 * through RunUnprivileged, since root passes permission bits, and are skipped where that cannot be
 * done.
 */
#include "search/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Unprivileged.h"
#include "search/FileSearch.h"
#include "support/TempDir.h"

namespace {

// Sets an environment variable for the life of the object and restores it afterwards.
class TEnvOverride {
 public:
  TEnvOverride(const char* name, const char* value) : name_(name) {
    // The old value is copied before Apply runs, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
  }
  ~TEnvOverride() { Apply(old_ ? old_->c_str() : nullptr); }
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

 private:
  // A null value removes the variable. tzset follows each change because localtime_r need not look
  // at TZ again by itself; without it a new zone could go unnoticed.
  void Apply(const char* value) {
    if (value != nullptr)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
    ::tzset();
  }
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty optional means the variable was unset, which the destructor restores by removing it; a
  // variable set to an empty text is restored as such.
  std::optional<std::string> old_;
};

// Moves the whole process to another directory until the end of the scope. old_ is initialised
// before the constructor body changes the directory, so it holds the one to return to.
class TCwdOverride {
 public:
  explicit TCwdOverride(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~TCwdOverride() { std::filesystem::current_path(old_); }
  TCwdOverride(const TCwdOverride&) = delete;
  TCwdOverride& operator=(const TCwdOverride&) = delete;

 private:
  std::filesystem::path old_;
};

// Takes the access time first, the order utimensat expects in its array. A failed assertion leaves
// only this helper; the calling test runs on, marked as failed.
void SetTimes(const std::string& path, int64_t accessSeconds, int64_t writeSeconds) {
  timespec times[2] = {{time_t(accessSeconds), 0}, {time_t(writeSeconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Mkdir("bin");
    tree_.Mkdir("home");
    // A directory literally named with a tilde, so that a name starting with "~/" has both a real
    // file here and an expansion under HOME.
    tree_.Mkdir("~");
    tree_.WriteFile("bin/x.sh", "#!/bin/sh\n");
    // The five bytes are the size the tests below expect of this file.
    tree_.WriteFile("ls", "12345");
    tree_.WriteFile("a.tar.gz");
    tree_.WriteFile(".bashrc");
    tree_.WriteFile("file.");
    tree_.WriteFile("~/notes.txt");
    tree_.WriteFile("back\\slash.sh");
  }
  korvtest::TempDir tree_;
};

TEST_F(FilesTest, NameFields) {
  struct Case {
    std::string Name;  // "@" stands for the temporary root
    std::string Full, Directory, DirectoryWithSlash, Short, Base, Extension;
  };
  const Case cases[] = {
      {"@/ls", "@/ls", "@", "@/", "ls", "ls", ""},
      {"bin/x.sh", "@/bin/x.sh", "@/bin", "@/bin/", "x.sh", "x", "sh"},
      {"./bin/../bin/./x.sh", "@/bin/x.sh", "@/bin", "@/bin/", "x.sh", "x", "sh"},
      {"@//bin///x.sh", "@/bin/x.sh", "@/bin", "@/bin/", "x.sh", "x", "sh"},
      {"a.tar.gz", "@/a.tar.gz", "@", "@/", "a.tar.gz", "a.tar", "gz"},
      {".bashrc", "@/.bashrc", "@", "@/", ".bashrc", ".bashrc", ""},
      {"file.", "@/file.", "@", "@/", "file.", "file", ""},
      {"bin", "@/bin", "@", "@/", "bin", "bin", ""},
      // Split at the backslash in every field, though the file's name holds it.
      {"back\\slash.sh", "@/back/slash.sh", "@/back", "@/back/", "slash.sh", "slash", "sh"},
      {"~/notes.txt", "@/home/notes.txt", "@/home", "@/home/", "notes.txt", "notes", "txt"},
      {"/etc/../etc", "/etc", "/", "/", "etc", "etc", ""},
      {"/", "/", "/", "/", "", "", ""},
  };
  // Replaces only a leading "@". Names without it are passed on as relative ones and resolve
  // against the working directory set below.
  auto expand = [this](std::string s) {
    if (!s.empty() && s[0] == '@') s.replace(0, 1, tree_.path());
    return s;
  };
  TCwdOverride cwd(tree_.path());
  TEnvOverride home("HOME", (tree_ / "home").c_str());
  for (const Case& c : cases) {
    // With false the status must be read as well, and the call must still succeed. For
    // "~/notes.txt" and the backslash name, the expected full names point to files that do not
    // exist (home/notes.txt, back/slash.sh), so the status has to come from the name as given, not
    // from FullFileName.
    for (bool namesOnly : {true, false}) {
      TFileInfoRec rec;
      ASSERT_TRUE(GetFileInfoRec(expand(c.Name), rec, namesOnly)) << c.Name;
      EXPECT_EQ(rec.FullFileName, expand(c.Full)) << c.Name;
      EXPECT_EQ(rec.Directory, expand(c.Directory)) << c.Name;
      EXPECT_EQ(rec.DirectoryWithSlash, expand(c.DirectoryWithSlash)) << c.Name;
      EXPECT_EQ(rec.ShortFileName, c.Short) << c.Name;
      EXPECT_EQ(rec.BaseFileName, c.Base) << c.Name;
      EXPECT_EQ(rec.Extension, c.Extension) << c.Name;
    }
  }
}

TEST_F(FilesTest, NamesOnlyLeavesTheStatusFieldsCleared) {
  TFileInfoRec rec;
  // A leftover number, to show that a names-only read resets the record rather than just skipping
  // the status.
  rec.Size = 99;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, true));
  EXPECT_EQ(rec.Size, 0);
  EXPECT_FALSE(rec.StatOK);
  EXPECT_FALSE(rec.AttributesRead);
  EXPECT_FALSE(rec.ReadOnly());
  EXPECT_EQ(rec.AttributeWord, -1);
  EXPECT_EQ(rec.LastWriteTime, 0.0);
  EXPECT_EQ(rec.LastAccessTime, 0.0);
  EXPECT_EQ(rec.StatusChangeTime, 0.0);
}

TEST_F(FilesTest, StatusFields) {
  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
  struct stat status;
  ASSERT_EQ(::stat((tree_ / "ls").c_str(), &status), 0);
  EXPECT_TRUE(rec.StatOK);
  EXPECT_TRUE(rec.AttributesRead);
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Device, uint64_t(status.st_dev));
  // The record is compared with the inode number cut to 32 bits: 4294967297 would appear as 1, so
  // Inode alone need not identify a file on a large file system.
  EXPECT_EQ(rec.Inode, uint32_t(status.st_ino));
  EXPECT_EQ(rec.Mode, uint32_t(status.st_mode));
  EXPECT_EQ(rec.LinkCount, 1u);
  EXPECT_EQ(rec.OwnerUid, ::getuid());
  EXPECT_EQ(rec.BlockSize, int64_t(status.st_blksize));
  EXPECT_EQ(rec.Blocks, int64_t(status.st_blocks));
  EXPECT_FALSE(rec.ReadOnly());
  EXPECT_EQ(rec.AttributeWord, -1);
  for (size_t i = 0; i < 8; ++i) {
    if (i == 2) continue;
    EXPECT_FALSE(rec.AttributeFlags[i]) << i;
  }
}

TEST_F(FilesTest, LinksAreFollowedForTheStatus) {
  tree_.Symlink("ls", "link");
  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "link", rec, false));
  // The target's size. The link's own size would be 2, the length of its text "ls", so reading the
  // link itself would show here.
  EXPECT_EQ(rec.Size, 5);
  EXPECT_TRUE(S_ISREG(rec.Mode));
  EXPECT_EQ(rec.ShortFileName, "link");
}

TEST_F(FilesTest, MissingFileOrDanglingLinkGiveFalse) {
  tree_.Symlink("missing", "dangling");
  for (const char* name : {"nope", "dangling", "bin/nope/x"}) {
    TFileInfoRec rec;
    // Stale values in both kinds of field show the split on failure: texts are emptied, numbers
    // stay. A caller must therefore look at the result before using a number.
    rec.FullFileName = "stale";
    rec.Extension = "stale";
    rec.Size = 42;
    rec.LastWriteTime = 1.5;
    EXPECT_FALSE(GetFileInfoRec(tree_ / name, rec, false)) << name;
    EXPECT_TRUE(rec.FullFileName.empty());
    EXPECT_TRUE(rec.Extension.empty());
    EXPECT_EQ(rec.Size, 42);  // numbers are left as they were
    EXPECT_EQ(rec.LastWriteTime, 1.5);
  }
  TFileInfoRec rec;
  EXPECT_FALSE(GetFileInfoRec("", rec, false));
}

TEST_F(FilesTest, ReadOnlyWithoutWritePermission) {
  ASSERT_EQ(::chmod((tree_ / "ls").c_str(), 0444), 0);
  // The checks are folded into one bool, the only thing RunUnprivileged hands back; an empty
  // optional means that the check could not be run.
  std::optional<bool> ok = RunUnprivileged([this] {
    TFileInfoRec rec;
    return GetFileInfoRec(tree_ / "ls", rec, false) && rec.ReadOnly() && rec.Size == 5 &&
           rec.StatOK;
  });
  if (!ok) GTEST_SKIP() << "cannot run without privileges";
  EXPECT_TRUE(*ok);
  // Not read-only for whoever may write it (the owner).
  ASSERT_EQ(::chmod((tree_ / "ls").c_str(), 0644), 0);
  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
  EXPECT_FALSE(rec.ReadOnly());
}

TEST_F(FilesTest, ClearFileInfoRecRestoresTheClearedState) {
  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
  // Neither value is left by the read above, so the expectations below can only hold if the
  // clearing resets them.
  rec.AttributeWord = 7;
  rec.AttributeFlags[2] = true;
  ClearFileInfoRec(rec);
  EXPECT_TRUE(rec.FullFileName.empty());
  EXPECT_TRUE(rec.ShortFileName.empty());
  EXPECT_EQ(rec.AttributeWord, -1);
  EXPECT_FALSE(rec.ReadOnly());
  EXPECT_FALSE(rec.StatOK);
  EXPECT_EQ(rec.Size, 0);
  EXPECT_EQ(rec.Device, 0u);
  EXPECT_EQ(rec.LastWriteTime, 0.0);
}

// Date-times are days as a double, with the time of day as the fraction: noon on 1970-01-01 is
// 25569.5.
constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double EPOCH_DAYS = 25569.0;  // 1970-01-01

TEST_F(FilesTest, TimesAreLocalAtTheirOwnMomentAndDoNotWrapIn2038) {
  struct Case {
    const char* Zone;
    int64_t UtcSeconds;
    int64_t LocalOffsetSeconds;
  };
  // In a POSIX zone text the sign is reversed, so "<+02>-2" lies east of UTC. The two Berlin rows
  // need different offsets, so applying one fixed offset to both would put one of them an hour
  // off.
  const Case cases[] = {
      {"<+02>-2", 0, 2 * 3600},                 // 1970-01-01 00:00 UTC, two hours east
      {"UTC0", 2222036800, 0},                  // 2040-06-01 00:00 UTC: past the 32-bit end
      {"UTC0", 2147483648, 0},                  // 2038-01-19 03:14:08, the first wrapping second
      {"Europe/Berlin", 1625140800, 2 * 3600},  // 2021-07-01 12:00 UTC, summer time: 14:00
      {"Europe/Berlin", 1610712000, 1 * 3600},  // 2021-01-15 12:00 UTC, winter time: 13:00
  };
  for (const Case& c : cases) {
    TEnvOverride zone("TZ", c.Zone);
    SetTimes(tree_ / "ls", c.UtcSeconds, c.UtcSeconds);
    TFileInfoRec rec;
    ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
    // For the summer row, 1625140800 + 7200 = 1625148000 seconds, which is 18809 days and 50400
    // seconds; the result is 44378.5833, or 14:00 local time. Half a second of tolerance absorbs
    // the rounding of the fraction.
    double expected = EPOCH_DAYS + double(c.UtcSeconds + c.LocalOffsetSeconds) / SECONDS_PER_DAY;
    EXPECT_NEAR(rec.LastWriteTime, expected, 0.5 / SECONDS_PER_DAY)
        << c.Zone << " " << c.UtcSeconds;
    EXPECT_NEAR(rec.LastAccessTime, expected, 0.5 / SECONDS_PER_DAY) << c.Zone;
  }
}

TEST_F(FilesTest, TwoTimesAreReadSeparately) {
  TEnvOverride zone("TZ", "UTC0");
  // One day apart, so that swapped fields show. Both are whole days in UTC, which lets the results
  // be compared without a tolerance.
  SetTimes(tree_ / "ls", 86400, 2 * 86400);
  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
  EXPECT_DOUBLE_EQ(rec.LastAccessTime, EPOCH_DAYS + 1);
  EXPECT_DOUBLE_EQ(rec.LastWriteTime, EPOCH_DAYS + 2);
  // The status change time cannot be set by utimensat, which moves it to the current moment
  // instead. The bound is 18000 days, some 49 years, after 1970.
  EXPECT_GT(rec.StatusChangeTime, EPOCH_DAYS + 18000);  // changed just now
}

// The size and times a status gives are the same whichever way the file is read: by its
// record, by the reader of many files, or by the scan that found it.
TEST_F(FilesTest, EveryReaderTakesTheSameSizeAndTimes) {
  SetTimes(tree_ / "ls", 86400, 2 * 86400);
  struct stat status {};
  ASSERT_EQ(::stat((tree_ / "ls").c_str(), &status), 0);
  // The conversion is first checked against the raw status, then serves as the yardstick for the
  // three ways of reading.
  const TSizeAndTimes expected = SizeAndTimesOf(status);
  EXPECT_EQ(expected.Size, int64_t(status.st_size));
  EXPECT_EQ(expected.AccessSeconds, 86400);
  EXPECT_EQ(expected.WriteSeconds, 2 * 86400);

  TFileInfoRec rec;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "ls", rec, false));
  EXPECT_EQ(rec.Size, expected.Size);
  EXPECT_EQ(rec.LastWriteSeconds, expected.WriteSeconds);
  EXPECT_EQ(rec.LastAccessSeconds, expected.AccessSeconds);

  TFileStatusReader reader;
  TSizeAndTimes read;
  // Read fills the write time before the access time, the opposite of the order SetTimes takes
  // them in.
  ASSERT_TRUE(reader.Read(tree_ / "ls", read.Size, read.WriteSeconds, read.AccessSeconds));
  EXPECT_EQ(read.Size, expected.Size);
  EXPECT_EQ(read.WriteSeconds, expected.WriteSeconds);
  EXPECT_EQ(read.AccessSeconds, expected.AccessSeconds);

  TPackedNames names;
  std::vector<TFoundStatus> statuses;
  // A mask, not a plain name: a name is looked up, and its status read by path later.
  FindFilesInTree("l?", tree_.path(), names, statuses, SIZE_MAX, 0);
  // "ls" is the only entry of the root that is an "l" and one more character, hence a single
  // status.
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].Size, expected.Size);
  EXPECT_EQ(statuses[0].WriteSeconds, expected.WriteSeconds);
  EXPECT_EQ(statuses[0].AccessSeconds, expected.AccessSeconds);
}

TEST_F(FilesTest, SizeSafeFallsBackToTheStatus) {
  struct stat dirStatus;
  ASSERT_EQ(::stat((tree_ / "bin").c_str(), &dirStatus), 0);
  EXPECT_EQ(GetFileSizeSafe(tree_ / "ls"), 5);
  EXPECT_EQ(GetFileSizeSafe(tree_ / "nope"), 0);
  EXPECT_EQ(GetFileSizeSafe(tree_ / "bin"), int64_t(dirStatus.st_size));
  // Opening a pipe for reading normally waits for a writer, and there is none here, so this also
  // shows that the size function returns without blocking.
  ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(GetFileSizeSafe(tree_ / "fifo"), 0);
}

TEST_F(FilesTest, SizeSafeOfAnUnreadableFileIsItsStatusSize) {
  ASSERT_EQ(::chmod((tree_ / "ls").c_str(), 0), 0);
  // With mode 0 the file cannot be opened, but stat needs only search permission on the
  // directories above it, so the five bytes are still reported.
  std::optional<bool> ok = RunUnprivileged([this] { return GetFileSizeSafe(tree_ / "ls") == 5; });
  if (!ok) GTEST_SKIP() << "cannot run without privileges";
  EXPECT_TRUE(*ok);
}

}  // namespace
