// Where result lines depart from the obvious reading: on a terminal, control bytes of PATH
// entries and file names are written as "?", so outside text cannot send escape sequences;
// the user's own text (separators, highlight strings) is used as given, and redirected output
// stays byte for byte.
#include "ResultLines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "base/Arith.h"
#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "base/WorkerPool.h"
#include "hash/HashCommon.h"
#include "hash/Shared.h"
#include "hash/Streams.h"
#include "search/Files.h"

namespace {

TDisplayParams MakeDisplayParams(const TAppParams& p) {
  TDisplayParams d;
  d.ListSeparator = p.ListSeparator;
  d.DateTimeSeparator = p.DateTimeSeparator;
  d.ShowNumbers = p.ShowNumbers;
  d.ShowFileSizeBytes = p.ShowFileSizeBytes;
  d.ShowFileSize = p.ShowFileSize;
  d.ShowWriteTime = p.ShowWriteTime;
  d.ShowAccessTime = p.ShowAccessTime;
  d.CalcCrc32 = p.CalcCrc32;
  d.CalcMd5 = p.CalcMd5;
  d.CalcSha1 = p.CalcSha1;
  d.CalcSha2 = p.CalcSha2;
  return d;
}

// Without columns a line is the file name alone, and nothing can fail.
bool HasColumns(const TDisplayParams& d) {
  return d.ShowNumbers || d.ShowFileSizeBytes || d.ShowFileSize || d.ShowWriteTime ||
         d.ShowAccessTime || d.CalcCrc32 || d.CalcMd5 || d.CalcSha1 || d.CalcSha2;
}

// Error colouring wins over the file-type colours.
TConsoleColors FileLineColors(const TAppParams& p, std::string_view name, bool hasError,
                              TConsoleColors errorColors) {
  if (hasError) return errorColors;
  if (p.HighlightShellScripts && IsShellScript(name)) return p.ShellScriptColors;
  if (p.HighlightSoLibs && IsSharedObject(name)) return p.SoLibColors;
  return {};
}

// Only the size-in-bytes column uses the width.
int32_t SizeColumnWidth(const TAppParams& p, const TFileInfoArray& files) {
  if (!p.ShowFileSizeBytes) return 0;
  return static_cast<int32_t>(InsertNumSep(GetMaxFileSize(files), " ").size());
}

// The lines of up to LINES_PER_CHUNK consecutive files of a listing, built ahead of their
// writing: their text, each line ending in a line feed, and what failed on each.
struct TLineChunk {
  std::string Text;
  std::vector<size_t> Ends;  // where each line ends in Text, after its line feed
  std::vector<TFailedItems> Failed;
};

// Writes every line of one listing in the form chosen for it, and counts what it writes. The
// building of lines (BuildChunk) may run on workers; everything else runs on the writing thread.
class TResultLineWriter {
 public:
  TResultLineWriter(const TAppParams& p, TLineForm form, int32_t sizeWidth,
                    TConsoleColors errorColors, TZKSimpleLogger* logger)
      : params_(p),
        display_(MakeDisplayParams(p)),
        form_(form),
        hasColumns_(HasColumns(display_)),
        sizeWidth_(sizeWidth),
        errorColors_(errorColors),
        logger_(logger) {
    if (form_ == lfHighlighted) PrepareHighlighter(parser_, p);
  }

  const TDisplayParams& Display() const { return display_; }

  // A name without its record: only lines without columns are written from the names.
  void Write(std::string_view name) {
    ++totals_.FileCount;
    WriteName(name);
  }

  void Write(const TFileExtInfo& file) {
    if (!hasColumns_) {
      Count(file);
      WriteName(file.FileName);
      return;
    }
    WriteWithDigests(file, ComputeDigests(file, display_));
  }

  // A line whose digests were computed ahead.
  void WriteWithDigests(const TFileExtInfo& file, const TDigestValues& digests) {
    Count(file);
    TLineLog log;
    line_.clear();
    BuildFileInfoLine(line_, file, totals_.FileCount, sizeWidth_, display_, digests, log);
    LogFailedItems(logger_, log.Failed(), file.FileName, log.Refusal());
    if (form_ == lfPlainColumns) {
      // Without escape codes the highlighter would write exactly the line's text.
      line_.push_back('\n');
      ConWrite(line_);
      return;
    }
    WriteColoured(file, line_, log.Failed() != 0);
  }

  // The lines of files[first + i] for the listing's positions from firstNo on (numbered from
  // 1), for a listing without digests. Reads only what no other call changes.
  TLineChunk BuildChunk(const TFileInfoArray& files, size_t first, size_t count,
                        int32_t firstNo) const {
    TLineChunk chunk;
    chunk.Ends.reserve(count);
    chunk.Failed.reserve(count);
    const TDigestValues noDigests;
    for (size_t i = 0; i < count; ++i) {
      TLineLog log;
      BuildFileInfoLine(chunk.Text, files[first + i], firstNo + int32_t(i), sizeWidth_, display_,
                        noDigests, log);
      chunk.Text.push_back('\n');
      chunk.Ends.push_back(chunk.Text.size());
      chunk.Failed.push_back(log.Failed());
    }
    return chunk;
  }

  // The chunk built for files[first...], in order.
  void WriteChunk(const TFileInfoArray& files, size_t first, TLineChunk& chunk) {
    size_t start = 0;
    for (size_t i = 0; i < chunk.Ends.size(); ++i) {
      const TFileExtInfo& file = files[first + i];
      Count(file);
      LogFailedItems(logger_, chunk.Failed[i], file.FileName);
      if (form_ == lfHighlighted) {
        WriteColoured(file, std::string_view(chunk.Text).substr(start, chunk.Ends[i] - 1 - start),
                      chunk.Failed[i] != 0);
      }
      start = chunk.Ends[i];
    }
    if (form_ == lfPlainColumns) ConWrite(chunk.Text);
  }

  const TListTotals& Totals() const { return totals_; }

 private:
  void Count(const TFileExtInfo& file) {
    ++totals_.FileCount;
    totals_.TotalSize += file.Size;
  }

  // The line ends with the file's name: everything before it is the program's or the user's.
  void WriteColoured(const TFileExtInfo& file, std::string_view text, bool hasError) {
    const std::string_view name = file.FileName.View();
    WriteHighlightedLine(parser_, text, FileLineColors(params_, name, hasError, errorColors_),
                         text.size() - name.size());
  }

  // A line without columns: the name alone, on which nothing can fail.
  void WriteName(std::string_view name) {
    if (form_ == lfHighlighted) {
      WriteHighlightedLine(parser_, name,
                           FileLineColors(params_, name, /*hasError=*/false, errorColors_),
                           /*outsideStart=*/0);
      return;
    }
    ConWrite(name);
    ConWrite("\n");
  }

  const TAppParams& params_;
  const TDisplayParams display_;
  const TLineForm form_;
  const bool hasColumns_;
  const int32_t sizeWidth_;
  const TConsoleColors errorColors_;
  TZKSimpleLogger* const logger_;
  TConColorParser parser_;
  std::string line_;  // one buffer for every line
  TListTotals totals_;
};

// The one loop over the lines of a listing, for the names or the records alike.
template <typename Results>
void WriteWindow(const Results& results, TListWindow window, TResultLineWriter& writer) {
  const int64_t end = window.First + window.Count;
  int64_t position = 0;
  for (const auto& result : results) {
    if (position >= end) break;
    if (position++ >= window.First) writer.Write(result);
  }
}

// Opening a file and reading it costs about this much besides its bytes; MD5, the slowest
// digest, covers about 600 bytes a microsecond. A file is opened and read once for all its
// digests.
constexpr double MS_PER_DIGESTED_FILE = 0.03;
constexpr double MS_PER_DIGESTED_BYTE = 1.0 / 600000.0;
// Units handed to the workers ahead of the writing thread, per worker, so that one large file
// does not leave the other workers idle.
constexpr size_t DIGEST_UNITS_PER_WORKER = 4;
// A unit of small files is over in microseconds, and handing it to a worker and its result back
// cost more than its digests: 100,000 empty files took twice as long in units of 16 as in units
// of 256. So units grow with the listing, up to MAX_DIGESTED_FILES_PER_UNIT files, while every
// worker still gets MIN_DIGEST_UNITS_PER_WORKER of them to share out large files.
constexpr size_t MIN_DIGESTED_FILES_PER_UNIT = 16;
constexpr size_t MAX_DIGESTED_FILES_PER_UNIT = 256;
constexpr size_t MIN_DIGEST_UNITS_PER_WORKER = 8;
// Building one line with its columns, without digests.
constexpr double MS_PER_LINE = 0.0001;
constexpr size_t LINES_PER_CHUNK = 2048;
constexpr size_t LINE_CHUNKS_PER_WORKER = 2;
// The writing thread takes the lines no faster than a few workers build them; more would only
// hold more chunks (and their heaps) waiting: at 500,000 lines of -l, 14 workers took 10 MiB
// more than one thread, 4 took 6 MiB, in the same time.
constexpr int32_t MAX_LINE_WORKERS = 4;

// Every file costs its open and read, so the count alone often reaches ceilingMs, past which
// more workers would not start anyway: then no size is needed. Below it, a size not at hand (no
// column and no order needed it) is read here, one status call per file on this thread before
// any worker starts, until the ceiling is reached: ceilingMs / MS_PER_DIGESTED_FILE files at
// most (750 on 15 processors).
double DigestWorkMs(const TFileInfoArray& files, TListWindow window, size_t digestsPerFile,
                    double ceilingMs) {
  double ms = double(window.Count) * MS_PER_DIGESTED_FILE;
  for (int64_t i = window.First; i < window.First + window.Count && ms < ceilingMs; ++i) {
    const TFileExtInfo& file = files[size_t(i)];
    int64_t size = file.Size;
    TDateTime writeTime = 0.0;
    TDateTime accessTime = 0.0;
    if (size < 0 && !GetFileSizeAndTimes(file.FileName.c_str(), size, writeTime, accessTime))
      size = 0;
    ms += double(size) * MS_PER_DIGESTED_BYTE * double(digestsPerFile);
  }
  return ms;
}

size_t DigestedFilesPerUnit(size_t count, int32_t workerCount) {
  return std::clamp(count / (MIN_DIGEST_UNITS_PER_WORKER * size_t(workerCount)),
                    MIN_DIGESTED_FILES_PER_UNIT, MAX_DIGESTED_FILES_PER_UNIT);
}

// The digests of files, all of one file from one open and one read, run on workers in line
// order ahead of the lines; each line is built, logged and written here once its digests are
// in. Files go to the workers in units of consecutive ones (DigestedFilesPerUnit). A file's
// escaping error ends its unit and is raised here at that file's place, after exactly the lines
// before. Each worker opens its files in a descriptor table of its own: in the process's one,
// the kernel's lock of the table serialised the opens and closes of all workers.
struct TDigestedFile {
  TDigestValues Values;
  std::exception_ptr Error;
};

void WriteWithDigestsAhead(const TFileInfoArray& files, TListWindow window, int32_t workerCount,
                           TResultLineWriter& writer) {
  const size_t count = size_t(window.Count);
  const size_t perUnit = DigestedFilesPerUnit(count, workerCount);
  const size_t units = DivideRoundingUp(count, perUnit);
  TWorkerPool pool(workerCount);
  TOrderedRun<std::vector<TDigestedFile>> run(
      pool, units,
      [&](size_t unit) {
        std::vector<TDigestedFile> done;
        const size_t first = unit * perUnit;
        const size_t end = std::min(count, first + perUnit);
        done.reserve(end - first);
        for (size_t i = first; i < end; ++i) {
          TDigestedFile& result = done.emplace_back();
          try {
            result.Values = ComputeDigests(files[size_t(window.First) + i], writer.Display());
          } catch (...) {
            result.Error = std::current_exception();
            break;
          }
        }
        return done;
      },
      DIGEST_UNITS_PER_WORKER * size_t(workerCount));
  std::vector<TDigestedFile> unit;
  size_t next = 0;  // in unit
  for (size_t i = 0; i < count; ++i) {
    if (next == unit.size()) {
      run.Next(unit);
      next = 0;
    }
    TDigestedFile& file = unit[next++];
    if (file.Error) std::rethrow_exception(std::exchange(file.Error, nullptr));
    writer.WriteWithDigests(files[size_t(window.First) + i], file.Values);
  }
}

// Chunks of lines built on workers, written and logged here in order.
void WriteWithLinesAhead(const TFileInfoArray& files, TListWindow window, int32_t workerCount,
                         TResultLineWriter& writer) {
  const size_t count = size_t(window.Count);
  const size_t chunks = DivideRoundingUp(count, LINES_PER_CHUNK);
  TWorkerPool pool(workerCount);
  TOrderedRun<TLineChunk> run(
      pool, chunks,
      [&](size_t chunk) {
        const size_t offset = chunk * LINES_PER_CHUNK;
        return writer.BuildChunk(files, size_t(window.First) + offset,
                                 std::min(LINES_PER_CHUNK, count - offset), int32_t(offset) + 1);
      },
      LINE_CHUNKS_PER_WORKER * size_t(workerCount));
  TLineChunk chunk;
  for (size_t index = 0; run.Next(chunk); ++index)
    writer.WriteChunk(files, size_t(window.First) + index * LINES_PER_CHUNK, chunk);
}

// Records with columns go to workers when the estimate says the work is worth their start;
// the rest is written in the one loop.
void WriteRecords(const TFileInfoArray& files, TListWindow window, TLineForm form,
                  TResultLineWriter& writer) {
  if (form != lfBareName) {
    const std::vector<size_t> asked = AskedDigestColumns(writer.Display());
    if (!asked.empty()) {
      // Where the count does not depend on the estimate (a number set by the user, or one
      // processor), no size is read for it at all.
      const int32_t workerCount =
          WorkerCountFor(DigestWorkMs(files, window, asked.size(), WorkerEstimateCeilingMs()));
      if (workerCount > 0) {
        WriteWithDigestsAhead(files, window, workerCount, writer);
        return;
      }
    } else if (HasColumns(writer.Display())) {  // a line without columns is only its name
      const int32_t workerCount =
          WorkerCountFor(double(window.Count) * MS_PER_LINE, MAX_LINE_WORKERS);
      if (workerCount > 0) {
        WriteWithLinesAhead(files, window, workerCount, writer);
        return;
      }
    }
  }
  WriteWindow(files, window, writer);
}

}  // namespace

bool LinesAreNames(const TAppParams& p) {
  return !HasColumns(MakeDisplayParams(p));
}

TLineForm ChooseLineForm(const TAppParams& p) {
  if (ConUseEscapeCodes()) return lfHighlighted;
  return HasColumns(MakeDisplayParams(p)) ? lfPlainColumns : lfBareName;
}

TListTotals WriteResultLines(const TAppParams& p, TLineForm form, const TFoundFiles& found,
                             TListWindow window, TConsoleColors errorColors,
                             TZKSimpleLogger* logger) {
  if (window.Count <= 0) {
    ConWriteLn("No files found.");
    return {};
  }
  // Over every file found, before the cut, so the column keeps its width.
  TResultLineWriter writer(p, form, SizeColumnWidth(p, found.Files), errorColors, logger);
  if (found.HasRecords) {
    WriteRecords(found.Files, window, form, writer);
  } else {
    WriteWindow(found.Names, window, writer);
  }
  return writer.Totals();
}

void PrepareHighlighter(TConColorParser& parser, const TAppParams& p) {
  parser.Reset();
  parser.CaseSensitive = p.HighlightStrCaseSensitive;
  parser.AddHighlightedText(p.HighlightStr, p.HighlightStrColors.TextColor,
                            p.HighlightStrColors.BgColor);
  parser.AddHighlightedText(p.HighlightStr2, p.HighlightStr2Colors.TextColor,
                            p.HighlightStr2Colors.BgColor);
}

void WriteHighlightedLine(TConColorParser& parser, std::string_view text, TConsoleColors colors,
                          size_t outsideStart) {
  parser.WriteLine(text, colors, outsideStart);
}

std::string ForOutput(std::string text, bool terminal) {
  if (terminal && HasTerminalControls(text)) return TerminalSafeText(text);
  return text;
}
