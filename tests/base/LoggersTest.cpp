/*
 * Tests elapsed-time measurement and an in-memory log. One timer keeps its start and end in static
 * fields shared by the whole program, the other keeps them in each object. The log hands back the
 * zero-based position of each added entry, and that position is what reads the entry again until
 * the log is cleared.
 */
#include <gtest/gtest.h>

#include "base/SimpleLogger.h"
#include "base/TimeLogger.h"

namespace {

TEST(TimeLogger, ElapsedTimeStr) {
  struct Case {
    int64_t start;
    int64_t end;
    const char* expected;
  };
  // The second row spans 3723004 ms: 3600000 is one hour, 120000 two minutes, 3000 three seconds,
  // and 4 ms remain. An end before the start prints as zero. The last row stops at 2147483647 ms.
  const Case cases[] = {
      {1000, 1000, "00:00:00.000"},
      {5, 3723009, "01:02:03.004"},
      {10, 5, "00:00:00.000"},
      {0, 3000000000LL, "596:31:23.647"},  // beyond 32 bits: clamped, not wrapped
  };
  for (const Case& c : cases) {
    // Writing the static fields directly gives exact spans without waiting. The values outlive
    // this test, so a later one must set both again before it measures.
    TTimeLogger::XStart = c.start;
    TTimeLogger::XEnd = c.end;
    // The number itself is not clamped: the third row gives -5 and the last 3000000000; only the
    // text is limited.
    EXPECT_EQ(TTimeLogger::ElapsedTime(), c.end - c.start);
    EXPECT_EQ(TTimeLogger::ElapsedTimeStr(), c.expected);
  }
}

TEST(TimeLogger, StartAndEndReadTheClockInOrder) {
  TTimeLogger::StartLog();
  TTimeLogger::EndLog();
  EXPECT_GT(TTimeLogger::XStart, 0);
  EXPECT_GE(TTimeLogger::ElapsedTime(), 0);
  const int64_t a = GetTickCountMs();
  const int64_t b = GetTickCountMs();
  EXPECT_GE(b, a);
}

TEST(ClassTimeLogger, Lifecycle) {
  TClassTimeLogger t;
  // A new object counts as started at its creation, and an end of 0 means it has not been stopped
  // yet.
  EXPECT_EQ(t.CreateTime, t.StartTime);
  EXPECT_EQ(t.EndTime, 0);
  t.StartLog();
  t.EndLog();
  EXPECT_GE(t.EndTime, t.StartTime);
  EXPECT_GE(t.ElapsedTime(), 0);
  EXPECT_LE(t.CreateTime, t.StartTime);
}

TEST(SimpleLogger, EmptyLog) {
  TZKSimpleLogger log;
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(log.ItemCount(), 0);
  EXPECT_EQ(log.CountOfType(LOG_TYPE_ERROR, true), 0);
}

TEST(SimpleLogger, CountsAndEntries) {
  TZKSimpleLogger log;
  EXPECT_EQ(log.AddError("<color=red>no digest</color>", "MD5", LOG_PRIORITY_NORMAL, true), 0);
  EXPECT_EQ(log.AddLogEntry("note", "info", 0, 3, true), 1);
  EXPECT_EQ(log.AddError("no size", "FileSize", LOG_PRIORITY_NORMAL, false), 2);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(log.ItemCount(), 3);
  // Two errors were added, but the one from "FileSize" is not flagged and drops out, leaving 1.
  EXPECT_EQ(log.CountOfType(LOG_TYPE_ERROR, true), 1);
  EXPECT_EQ(log.CountOfType(0, false), 1);

  struct Case {
    int32_t pos;
    int32_t id;
    uint8_t type;
    const char* context;
    bool flagged;
    bool isError;
  };
  const Case cases[] = {
      {0, 1, LOG_TYPE_ERROR, "MD5", true, true},
      {1, 2, 0, "info", true, false},
      {2, 3, LOG_TYPE_ERROR, "FileSize", false, true},
  };
  for (const Case& c : cases) {
    const TLogItem item = log.GetItem(c.pos);
    EXPECT_EQ(item.ID, c.id);
    EXPECT_EQ(item.LogType, c.type);
    EXPECT_EQ(item.Context, c.context);
    EXPECT_EQ(item.Flagged, c.flagged);
    EXPECT_EQ(TZKSimpleLogger::IsError(item), c.isError);
    EXPECT_FALSE(item.Removed);
    EXPECT_GT(item.LogTime, UNIX_EPOCH_DATE);
    EXPECT_EQ(item.Tag.TagID, 0);
    EXPECT_TRUE(item.Tag.TagText.empty());
  }
  EXPECT_EQ(log.GetItem(1).Priority, 3);
  EXPECT_EQ(log.GetItem(0).Text, "<color=red>no digest</color>");

  EXPECT_EQ(log.GetItem(3).ID, -1);  // outside the list: a cleared entry, no read past the end
  EXPECT_EQ(log.GetItem(-1).ID, -1);

  log.Clear();
  EXPECT_EQ(log.ItemCount(), 0);
  // Clearing restarts the numbering too: the next entry is at position 0 with ID 1.
  EXPECT_EQ(log.AddError("again", "CRC32", 0, true), 0);
  EXPECT_EQ(log.GetItem(0).ID, 1);
}

// A caller keeps data of its own on an entry in the tag, through either way of adding one.
TEST(SimpleLogger, EntriesKeepTheCallersTag) {
  TZKSimpleLogger log;
  TLogTag subject;
  subject.TagID = 7;
  subject.TagText = "/bin/<color=red>x</color>";
  subject.TagValue = 1.5;
  subject.TagFlag = true;
  EXPECT_EQ(log.AddError("", "MD5", LOG_PRIORITY_NORMAL, true, subject), 0);
  EXPECT_EQ(log.AddLogEntry("note", "info", 0, LOG_PRIORITY_NORMAL, false, subject), 1);
  for (int32_t pos : {0, 1}) {
    const TLogItem item = log.GetItem(pos);
    EXPECT_EQ(item.Tag.TagID, 7) << pos;
    EXPECT_EQ(item.Tag.TagText, subject.TagText) << pos;
    EXPECT_EQ(item.Tag.TagValue, 1.5) << pos;
    EXPECT_TRUE(item.Tag.TagFlag) << pos;
  }
  EXPECT_EQ(log.GetItem(0).Text, "");
  EXPECT_EQ(log.ErrorCount(), 1);
  log.Clear();
  // Position 0 is now outside the list, so this reads a cleared entry and not the old tag.
  EXPECT_EQ(log.GetItem(0).Tag.TagText, "");
}

// The report asks for the count at every step: it must follow additions and clearing exactly.
TEST(SimpleLogger, ItemCountFollowsTheLog) {
  TZKSimpleLogger log;
  for (int32_t i = 0; i < 1000; ++i) {
    log.AddLogEntry("entry", "ctx", i % 3 == 0 ? LOG_TYPE_ERROR : 0, 0, true);
    ASSERT_EQ(log.ItemCount(), i + 1);
  }
  // Every third i from 0 to 999 is an error: 999 / 3 + 1 = 334.
  EXPECT_EQ(log.ErrorCount(), 334);
  log.Clear();
  EXPECT_EQ(log.ItemCount(), 0);
  EXPECT_EQ(log.AddError("again", "CRC32", 0, true), 0);
  EXPECT_EQ(log.ItemCount(), 1);
}

}  // namespace
