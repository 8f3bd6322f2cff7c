// The error report: entries of the line log worded around the raw file name, other entries as
// their own markup, on a pipe and with escape codes.
#include "Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineText.h"
#include "ResultLines.h"
#include "base/SimpleLogger.h"
#include "console/Console.h"
#include "support/EscapeCodes.h"

namespace {

// Routes the console into Out and fixes the colour decision for the life of the object.
class TReportCapture {
 public:
  explicit TReportCapture(bool escapes)
      : savedDevice_(ConOutputIsCharacterDevice), savedForce_(ConForceAEC) {
    ConOutputIsCharacterDevice = false;
    ConForceAEC = escapes;
    ConSetCaptureSink(&Out);
  }
  ~TReportCapture() {
    ConSetCaptureSink(nullptr);
    ConOutputIsCharacterDevice = savedDevice_;
    ConForceAEC = savedForce_;
  }
  TReportCapture(const TReportCapture&) = delete;
  TReportCapture& operator=(const TReportCapture&) = delete;

  std::string Out;

 private:
  bool savedDevice_;
  bool savedForce_;
};

constexpr TConsoleColors ERROR_COLORS{TEXT_BRIGHT_WHITE, BG_RED};

std::string Report(const TZKSimpleLogger& logger, bool escapes) {
  TReportCapture capture(escapes);
  WriteErrorReport(logger, ERROR_COLORS);
  return capture.Out;
}

struct Item {
  TLogItemKind kind;
  const char* context;
  const char* lead;
  const char* label;
  const char* tail;
};

const Item ITEMS[] = {
    {liCrc32, "CRC32", "Cannot calculate the ", "CRC32", " cheksum of the file: "},
    {liMd5, "MD5", "Cannot calculate the ", "MD5", " hash of the file: "},
    {liSha1, "SHA-1", "Cannot calculate the ", "SHA-1", " hash of the file: "},
    {liSha256, "SHA-2", "Cannot calculate the ", "SHA-2", " hash of the file: "},
    {liSize, "FileSize", "Cannot read ", "size", " of the file: "},
    {liWriteTime, "LW-Date", "Cannot read ", "last write date", " of the file: "},
    {liAccessTime, "LA-Date", "Cannot read ", "last access date", " of the file: "},
};

// A file name is data: markup, quotes and escape bytes in it never act on the report.
const std::string NAMES[] = {
    "/bin/plain",           "/bin/<color=red>red</color>",
    "/bin/quote\"</color>", "/bin/<color=yellow>\"twice\"</color>",
    "/bin/esc\x1b[31mape",
};

TEST(ReportTest, EveryLineItemWordedAroundTheRawName) {
  for (const std::string& name : NAMES) {
    TZKSimpleLogger logger;
    TFailedItems all = 0;
    for (const Item& item : ITEMS) all = TFailedItems(all | (1U << item.kind));
    LogFailedItems(&logger, all, name);

    std::string plain = "Errors: 7\n";
    std::string coloured = Sgr(97) + Sgr(41) + "Errors: 7" + RESET + "\n";
    int n = 0;
    for (const Item& item : ITEMS) {
      const std::string head = "   " + std::to_string(++n) + ". [" + item.context + "] ";
      plain += head + item.lead + item.label + item.tail + "\"" + name + "\"\n";
      coloured += head + item.lead + Sgr(95) + item.label + RESET + item.tail + RESET + Sgr(93) +
                  "\"" + ForOutput(name, /*terminal=*/true) + "\"" + RESET + "\n";
    }
    EXPECT_EQ(Report(logger, /*escapes=*/false), plain) << name;
    EXPECT_EQ(Report(logger, /*escapes=*/true), coloured) << name;
  }
}

// Entries that are not the line log's: a text is markup, numbering counts errors only, and a
// context of the line log with a text of its own keeps that text.
TEST(ReportTest, OtherEntriesAreTheirOwnMarkup) {
  TZKSimpleLogger logger;
  logger.AddError("Disk <color=magenta>gone</color>", "Other", LOG_PRIORITY_NORMAL, true);
  logger.AddLogEntry("not an error", "Info", /*logType=*/0, LOG_PRIORITY_NORMAL, false);
  logger.AddError("own text", "MD5", LOG_PRIORITY_NORMAL, true);
  LogFailedItems(&logger, TFailedItems(1U << liSize), "/x");
  EXPECT_EQ(Report(logger, /*escapes=*/false),
            "Errors: 3\n"
            "   1. [Other] Disk gone\n"
            "   2. [MD5] own text\n"
            "   3. [FileSize] Cannot read size of the file: \"/x\"\n");
  EXPECT_EQ(Report(logger, /*escapes=*/true),
            Sgr(97) + Sgr(41) + "Errors: 3" + RESET + "\n" + "   1. [Other] Disk " + Sgr(95) +
                "gone" + RESET + RESET + "\n" + "   2. [MD5] own text\n" +
                "   3. [FileSize] Cannot read " + Sgr(95) + "size" + RESET +
                " of the file: " + RESET + Sgr(93) + "\"/x\"" + RESET + "\n");
}

// A refusal is said inside a digest item's words, before the ": " that leads to the raw name;
// the other items of the same line never carry it.
TEST(ReportTest, RefusalSaidInsideTheDigestItemsWords) {
  const std::string name = "/d/<color=red>x</color>\"";
  TZKSimpleLogger logger;
  LogFailedItems(&logger, TFailedItems((1U << liMd5) | (1U << liSha256) | (1U << liSize)), name,
                 drUnsafeOpen);
  const std::string reason = " (it cannot be opened safely without /proc): \"";
  EXPECT_EQ(Report(logger, /*escapes=*/false),
            "Errors: 3\n   1. [MD5] Cannot calculate the MD5 hash of the file" + reason + name +
                "\"\n   2. [SHA-2] Cannot calculate the SHA-2 hash of the file" + reason + name +
                "\"\n   3. [FileSize] Cannot read size of the file: \"" + name + "\"\n");
}

}  // namespace
