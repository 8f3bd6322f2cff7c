// Where result lines depart from the obvious reading: on a terminal, control bytes of PATH
// entries and file names are written as "?", so outside text cannot send escape sequences;
// the user's own text (separators, highlight strings) is used as given, and redirected output
// stays byte for byte.
#include "ResultLines.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "Columns.h"
#include "FileRecords.h"
#include "LineColors.h"
#include "ListCut.h"
#include "SortKeys.h"
#include "base/Arith.h"
#include "base/Ascii.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "base/WorkerPool.h"
#include "files/StreamErrors.h"
#include "files/Streams.h"
#include "hash/HashCommon.h"
#include "search/CallCosts.h"
#include "search/Files.h"

namespace {

// The one copy of the display parameters from the application's.
TDisplayParams MakeDisplayParams(const TAppParams& p) {
  TDisplayParams d;
  d.ListSeparator = p.ListSeparator;
  d.DateTimeSeparator = p.DateTimeSeparator;
  for (const TColumnDef& c : COLUMNS) d.*c.Asked = p.*c.Shown;
  return d;
}

bool HasColumns(const TDisplayParams& d) {
  return std::ranges::any_of(COLUMNS, [&d](const TColumnDef& c) { return d.*c.Asked; });
}

bool NeedsFileData(const TAppParams& p) {
  return p.ShowSummary || SortKeyNeedsStatus(p.SortBy) ||
         std::ranges::any_of(COLUMNS,
                             [&p](const TColumnDef& c) { return c.NeedsStatus && p.*c.Shown; });
}

// A digest column reads every file of its lines, one whose width is that of the widest file
// found waits for all of them: neither suits lines written as the search finds them.
bool ColumnsStream(const TDisplayParams& d) {
  return std::ranges::none_of(
      COLUMNS, [&d](const TColumnDef& c) { return (c.Digest || c.NeedsEveryFile) && d.*c.Asked; });
}

// Error colouring wins over the file-type colours.
TConsoleColors FileLineColors(const TAppParams& p, std::string_view name, bool hasError,
                              TConsoleColors errorColors) {
  if (hasError) return errorColors;
  for (const TLineColorDef& c : LINE_COLORS) {
    if (p.*c.Enabled && ExtensionIs(name, c.Extension)) return p.*c.Colors;
  }
  return {};
}

// Only the size-in-bytes column uses the width.
int32_t SizeColumnWidth(const TDisplayParams& d, const TFoundFiles& found) {
  if (!d.ShowFileSizeBytes) return 0;
  const int64_t largest =
      VisitRecords(found, [](const auto& records) { return GetMaxFileSize(records); });
  return static_cast<int32_t>(InsertNumSep(largest, " ").size());
}

// The lines of consecutive files of a window, made ahead of their writing: their bytes as they
// are written (on a terminal with their colours and safe names), each line ending in a line
// feed, and what failed on each. A file's escaping error (a condition of the process met where
// no worker could hand the unit back) ends the chunk and is raised at that file's place, after
// exactly the lines before it.
struct TLineChunk {
  // Lines that are the names alone: in Text on a terminal, else written from the names.
  size_t Names = 0;
  std::string Text;
  std::vector<size_t> Ends;  // where each line ends in Text, after its line feed
  std::vector<TFailedItems> Failed;
  std::vector<TDigestRefusal> Refusals;
  std::exception_ptr Error;
  // Of a listing of short records: the full records the lines were made from, for their
  // writing.
  TFileInfoArray Records;
};

// Opening a file and reading it costs about this much besides its bytes; MD5, the slowest
// digest, covers about 600 bytes a microsecond. A file is opened and read once for all its
// digests.
constexpr double MS_PER_DIGESTED_FILE = 0.03;
constexpr double MS_PER_DIGESTED_BYTE = 1.0 / 600000.0;
// Where the files' calls wait for another side, a file's open, status, read and close each wait.
constexpr double CALLS_PER_DIGESTED_FILE = 4.0;
// Chunks handed to the workers ahead of the writing thread, per worker, so that one large file
// does not leave the other workers idle; one thread writes each line as soon as its digests are
// in. A chunk of small files is over in microseconds, and handing it to a worker and its result
// back cost more than its digests: 100,000 empty files took twice as long in chunks of 16 as in
// chunks of 256. So chunks grow with the listing, up to MAX_DIGESTED_FILES_PER_CHUNK files,
// while every worker still gets MIN_DIGEST_CHUNKS_PER_WORKER of them to share out large files.
constexpr size_t DIGEST_CHUNKS_PER_WORKER = 4;
constexpr size_t MIN_DIGESTED_FILES_PER_CHUNK = 16;
constexpr size_t MAX_DIGESTED_FILES_PER_CHUNK = 256;
constexpr size_t MIN_DIGEST_CHUNKS_PER_WORKER = 8;
// Building one line with its columns, without digests.
constexpr double MS_PER_LINE = 0.0001;
// A name alone in its colours, made safe for a terminal: about 70 ns, most of which the writing
// thread would otherwise spend between its writes.
constexpr double MS_PER_HIGHLIGHTED_NAME = 0.00007;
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
  double ms =
      double(window.Count) * (MS_PER_DIGESTED_FILE + CALLS_PER_DIGESTED_FILE * LearnedCallMs());
  TFileStatusReader reader;
  for (int64_t i = window.First; i < window.First + window.Count && ms < ceilingMs; ++i) {
    const TFileExtInfo& file = files[size_t(i)];
    int64_t size = file.Size;
    int64_t writeSeconds = 0;
    int64_t accessSeconds = 0;
    if (size < 0 && !reader.Read(file.FileName.c_str(), file.FileName.Size(), size, writeSeconds,
                                 accessSeconds))
      size = 0;
    ms += double(size) * MS_PER_DIGESTED_BYTE * double(digestsPerFile);
  }
  return ms;
}

size_t DigestedFilesPerChunk(size_t count, int32_t workerCount) {
  return std::clamp(count / (MIN_DIGEST_CHUNKS_PER_WORKER * size_t(workerCount)),
                    MIN_DIGESTED_FILES_PER_CHUNK, MAX_DIGESTED_FILES_PER_CHUNK);
}

// How the lines of one window are made: the workers asked for (0: on the writing thread) and
// the lines per chunk. Digests go to workers when the estimate says their work is worth the
// start, lines with columns or names on a terminal when there are enough of them; plain names
// are copied, never worth it.
struct TProduction {
  int32_t Workers = 0;
  size_t LinesPerChunk = LINES_PER_CHUNK;
  size_t ChunksPerWorker = LINE_CHUNKS_PER_WORKER;
};

TProduction PlanProduction(const TOutputPlan& plan, const TFoundFiles& found, TListWindow window) {
  if (!plan.HasColumns) {
    if (plan.Form != lfHighlighted) return {};
    return {WorkerCountFor(double(window.Count) * MS_PER_HIGHLIGHTED_NAME, MAX_LINE_WORKERS),
            LINES_PER_CHUNK, LINE_CHUNKS_PER_WORKER};
  }
  if (!found.HasRecords) return {};
  if (!plan.DigestColumns.empty()) {
    // Where the count does not depend on the estimate (a number set by the user, or one
    // processor), no size is read for it at all.
    const int32_t workers = WorkerCountFor(
        DigestWorkMs(found.Files, window, plan.DigestColumns.size(), WorkerEstimateCeilingMs()));
    return {workers, workers > 0 ? DigestedFilesPerChunk(size_t(window.Count), workers) : 1,
            DIGEST_CHUNKS_PER_WORKER};
  }
  return {WorkerCountFor(double(window.Count) * MS_PER_LINE, MAX_LINE_WORKERS), LINES_PER_CHUNK,
          LINE_CHUNKS_PER_WORKER};
}

// The one producer and the one writer of a listing's lines. The chunks are made in window
// order (MakeChunk, on workers or on the writing thread alike), each with a highlighter of its
// own, into the bytes that are written; counting, logging and writing run on the writing thread
// only, in line order.
class TResultLineWriter {
 public:
  TResultLineWriter(const TAppParams& p, const TOutputPlan& plan, const TFoundFiles& found,
                    TListWindow window, TConsoleColors errorColors, TZKSimpleLogger* logger)
      : params_(p),
        plan_(plan),
        found_(found),
        window_(window),
        // Over every file found, before the cut, so the column keeps its width.
        sizeWidth_(found.HasRecords ? SizeColumnWidth(plan.Display, found) : 0),
        errorColors_(errorColors),
        logger_(logger) {
    if (plan_.Form == lfHighlighted) PrepareHighlighter(highlighter_, p);
  }

  // The lines of the window's positions first... first + count - 1 (0-based), by the maker of
  // the listing's line form. Reads only what no other call changes.
  TLineChunk MakeChunk(size_t first, size_t count) const { return (this->*maker_)(first, count); }

  // Without columns the lines are the names themselves, on which nothing but the memory for
  // their colours can fail. Plain, they are written from where they lie, without a copy.
  TLineChunk MakeBareNames(size_t, size_t count) const {
    TLineChunk chunk;
    chunk.Names = count;
    return chunk;
  }

  // The names alone in their colours, on a terminal.
  TLineChunk MakeHighlightedNames(size_t first, size_t count) const {
    return HighlightNames(count, [this, first](size_t i) { return Name(first + i); });
  }

  // The same for names given, which are not the found files' (lines streamed as found).
  TLineChunk MakeHighlightedNameChunk(std::span<const std::string_view> names) const {
    return HighlightNames(names.size(), [names](size_t i) { return names[i]; });
  }

  // A name alone, plain, counted and written at once: nothing is made for it.
  void WriteBareName(std::string_view name) {
    ++totals_.FileCount;
    ConWrite(name);
    ConWrite("\n");
  }

  // The lines with columns, plain or in their colours, from the window's records.
  TLineChunk MakeColumns(size_t first, size_t count) const {
    const size_t at = size_t(window_.First) + first;
    if (!found_.ShortRecords)
      return MakeColumnChunk(std::span<const TFileExtInfo>(found_.Files).subspan(at, count), first);
    // Short records: the lines are made from the full records they stand for, a chunk's worth
    // at a time.
    TFileInfoArray full;
    full.reserve(count);
    for (size_t k = at; k < at + count; ++k) full.push_back(found_.ShortFiles[k].Full());
    TLineChunk chunk = MakeColumnChunk(full, first);
    chunk.Records = std::move(full);
    return chunk;
  }

  // The lines with columns of files, whose first is at the window's position first. Reads only
  // files and what no other call changes.
  TLineChunk MakeColumnChunk(std::span<const TFileExtInfo> files, size_t first) const {
    TLineChunk chunk;
    const bool highlighted = plan_.Form == lfHighlighted;
    std::optional<TConColorParser> highlighter;
    if (highlighted) highlighter.emplace(highlighter_);
    const bool onWriter = OnWriter();
    const size_t count = files.size();
    chunk.Ends.reserve(count);
    chunk.Failed.reserve(count);
    chunk.Refusals.reserve(count);
    const TDigestValues noDigests;
    // On a terminal a line is built here first and then goes into the chunk in its colours.
    std::string built;
    std::string& line = highlighted ? built : chunk.Text;
    for (size_t k = 0; k < count; ++k) {
      TLineLog log;
      const size_t lineStart = chunk.Text.size();
      try {
        const TFileExtInfo& file = files[k];
        built.clear();
        BuildFileInfoLine(
            line, file, int32_t(first + k) + 1, sizeWidth_, plan_.Display,
            plan_.DigestColumns.empty() ? noDigests : ComputeDigests(file, plan_.Display), log);
        if (highlighted) {
          // The line ends with the file's name: everything before it is the program's or the
          // user's.
          const std::string_view name = file.FileName.View();
          highlighter->AppendLine(chunk.Text, built, FileLineColors(name, log.Failed() != 0),
                                  built.size() - name.size());
        } else {
          chunk.Text.push_back('\n');
        }
      } catch (...) {
        Fail(chunk, onWriter, lineStart);
        break;
      }
      // In the room reserved above: nothing left to fail.
      chunk.Ends.push_back(chunk.Text.size());
      chunk.Failed.push_back(log.Failed());
      chunk.Refusals.push_back(log.Refusal());
    }
    return chunk;
  }

  // The chunk made for the window's positions from first on, in order: its bytes are written
  // as they are, in one piece.
  void Write(size_t first, TLineChunk& chunk) {
    const size_t lines = chunk.Names + chunk.Ends.size();
    std::span<const TFileExtInfo> files;
    if (found_.ShortRecords) {
      files = std::span<const TFileExtInfo>(chunk.Records).first(lines);
    } else if (found_.HasRecords) {
      files =
          std::span<const TFileExtInfo>(found_.Files).subspan(size_t(window_.First) + first, lines);
    }
    WriteLines(files, first, chunk);
  }

  // The same with the chunk's records given (none: the lines are names without records).
  void WriteLines(std::span<const TFileExtInfo> files, size_t first, TLineChunk& chunk) {
    const auto name = [&](size_t i) {
      return files.empty() ? Name(first + i) : files[i].FileName.View();
    };
    const auto count = [&](size_t i) {
      ++totals_.FileCount;
      if (!files.empty()) totals_.TotalSize += files[i].Size;
    };
    const bool fromNames = chunk.Names > 0 && plan_.Form != lfHighlighted;
    for (size_t i = 0; i < chunk.Names; ++i) {
      count(i);
      if (fromNames) {
        ConWrite(name(i));
        ConWrite("\n");
      }
    }
    for (size_t i = 0; i < chunk.Ends.size(); ++i) {
      count(i);
      LogFailedItems(logger_, chunk.Failed[i], name(i), chunk.Refusals[i]);
    }
    if (!fromNames) ConWrite(chunk.Text);
    if (chunk.Error) std::rethrow_exception(std::exchange(chunk.Error, nullptr));
  }

  const TListTotals& Totals() const { return totals_; }

 private:
  bool OnWriter() const { return std::this_thread::get_id() == writerThread_; }

  // The names nameAt(0...count - 1) in their colours.
  template <class TNameAt>
  TLineChunk HighlightNames(size_t count, TNameAt nameAt) const {
    TLineChunk chunk;
    // The highlighter keeps working storage: every chunk, on whatever thread, has its own.
    TConColorParser highlighter(highlighter_);
    const bool onWriter = OnWriter();
    for (size_t i = 0; i < count; ++i) {
      const size_t lineStart = chunk.Text.size();
      try {
        const std::string_view name = nameAt(i);
        highlighter.AppendLine(chunk.Text, name, FileLineColors(name, /*hasError=*/false),
                               /*outsideStart=*/0);
      } catch (...) {
        Fail(chunk, onWriter, lineStart);
        break;
      }
      ++chunk.Names;
    }
    return chunk;
  }

  // A line that fails leaves nothing in the chunk: the lines before it are written, then its
  // error is raised. On a worker, a condition of the process hands the chunk back instead
  // (TOrderedRun): the writing thread then makes it alone and meets what one thread meets.
  static void Fail(TLineChunk& chunk, bool onWriter, size_t lineStart) {
    if (!onWriter && IsProcessCondition(std::current_exception())) throw;
    chunk.Error = std::current_exception();
    chunk.Text.resize(lineStart);
  }

  TConsoleColors FileLineColors(std::string_view name, bool hasError) const {
    return ::FileLineColors(params_, name, hasError, errorColors_);
  }

  std::string_view Name(size_t position) const {
    const size_t at = size_t(window_.First) + position;
    if (!found_.HasRecords) return found_.Names[at];
    return found_.ShortRecords ? found_.ShortFiles[at].FileName.View()
                               : found_.Files[at].FileName.View();
  }

  const TAppParams& params_;
  const TOutputPlan& plan_;
  const TFoundFiles& found_;
  const TListWindow window_;
  const int32_t sizeWidth_;
  const TConsoleColors errorColors_;
  TZKSimpleLogger* const logger_;
  // The maker of every chunk, chosen once by the line form.
  using TMaker = TLineChunk (TResultLineWriter::*)(size_t first, size_t count) const;
  const TMaker maker_ = plan_.HasColumns              ? &TResultLineWriter::MakeColumns
                        : plan_.Form == lfHighlighted ? &TResultLineWriter::MakeHighlightedNames
                                                      : &TResultLineWriter::MakeBareNames;
  const std::thread::id writerThread_ = std::this_thread::get_id();
  // With the user's strings; never used itself, only copied for each chunk.
  TConColorParser highlighter_;
  TListTotals totals_;
};

// Frees what value holds. Assigning an empty value would not: a string keeps its room when it
// is assigned one that holds nothing, and a vector when it is assigned an empty list.
template <typename T>
void LetGo(T& value) {
  [[maybe_unused]] const T gone = std::move(value);
}

// Chunks of streamed lines made ahead of the writing, at most: as many as the workers a
// listing's lines take keep busy.
constexpr size_t MAX_STREAMED_CHUNKS = size_t(MAX_LINE_WORKERS) * LINE_CHUNKS_PER_WORKER;
// Chunks made but not yet written, kept while the search goes on: a writing thread that wrote
// every chunk made before it hands out the next ones waits for a worker to make the first of
// them, and a terminal, whose buffer holds well under a millisecond of output, stops reading.
constexpr size_t RESERVED_STREAMED_CHUNKS = 2;

}  // namespace

// The records of one chunk of streamed lines, from the window's position First on, and the
// lines made of them once Ready. A chunk whose worker met a condition of the process is handed
// back, and one the writing thread waits for before any worker took it up is taken back: the
// writing thread makes either itself.
struct TStreamedChunk {
  TFileInfoArray Files;
  // Or, for names alone in their colours, the names themselves.
  std::vector<std::string_view> NameTexts;
  size_t First = 0;
  TLineChunk Lines;
  bool Started = false;
  bool Ready = false;
  bool HandedBack = false;
};

// The names of one scanned unit, kept until every line that borrows them is written: the lines
// of the window's positions up to End.
struct TStreamedNames {
  TPackedNames Names;
  size_t End = 0;
};

struct TStreamedLines::TState {
  TState(const TAppParams& p, const TOutputPlan& plan, TConsoleColors errorColors,
         TZKSimpleLogger* logger, TWorkerPool& pool)
      : Writer(p, plan, NoFiles, {0, 0}, errorColors, logger),
        Pool(pool),
        NamesAlone(!plan.HasColumns),
        BareNames(NamesAlone && plan.Form != lfHighlighted) {}
  ~TState() {
    std::unique_lock lock(Mutex);
    Done.wait(lock, [this] { return Running == 0; });
  }

  // A scanned unit's names, kept until the lines of its count finds are written.
  const TPackedNames& Keep(TPackedNames&& names, size_t count) {
    Added += count;
    Names.push_back({std::move(names), Added});
    return Names.back().Names;
  }

  // The lines of items go into batch one by one (addOne), each full batch becoming a chunk.
  template <typename TBatch, typename TItems, typename TAddOne>
  void Fill(TBatch& batch, const TItems& items, TAddOne addOne) {
    for (const auto& item : items) {
      if (batch.empty()) batch.reserve(LINES_PER_CHUNK);
      addOne(item, batch);
      if (batch.size() < LINES_PER_CHUNK) continue;
      Submit();
      WriteMade(/*wait=*/false);
    }
  }

  // The batch filled so far becomes a chunk, made on a worker while there are workers.
  void Submit() {
    if (Batch.empty() && NameBatch.empty()) return;
    auto made = std::make_shared<TStreamedChunk>();
    made->Files = std::exchange(Batch, {});
    made->NameTexts = std::exchange(NameBatch, {});
    made->First = Taken;
    Taken += made->Files.size() + made->NameTexts.size();
    Chunks.push_back(made);
    if (Alone || Pool.WorkerCount() == 0) {
      MakeHere(*made);
      return;
    }
    {
      std::lock_guard lock(Mutex);
      ++Running;
    }
    // Ahead of the scans queued, which run a long window ahead of the writing. The job shares
    // the chunk: one taken back may be written and let go before the job runs.
    Pool.SubmitFirst([this, made] {
      {
        std::lock_guard lock(Mutex);
        if (made->Started) {
          --Running;
          Done.notify_all();
          return;
        }
        made->Started = true;
      }
      bool handedBack = false;
      try {
        MakeLines(*made);
      } catch (...) {
        handedBack = true;
      }
      std::lock_guard lock(Mutex);
      made->HandedBack = handedBack;
      made->Ready = true;
      // Under the lock: the state may go as soon as Running is 0.
      --Running;
      Done.notify_all();
    });
  }

  void MakeLines(TStreamedChunk& chunk) {
    if (NamesAlone) {
      chunk.Lines = Writer.MakeHighlightedNameChunk(chunk.NameTexts);
      return;
    }
    ReadUnreadFileData(chunk.Files);
    chunk.Lines = Writer.MakeColumnChunk(chunk.Files, chunk.First);
  }

  void MakeHere(TStreamedChunk& chunk) {
    MakeLines(chunk);
    chunk.Ready = true;
  }

  // Writes the chunks that are made, in order; with wait, every chunk, else the oldest ones
  // until no more than MAX_STREAMED_CHUNKS are left, keeping the last RESERVED_STREAMED_CHUNKS
  // for the next call.
  void WriteMade(bool wait) {
    while (!Chunks.empty()) {
      if (!wait && Chunks.size() <= RESERVED_STREAMED_CHUNKS) return;
      TStreamedChunk& chunk = *Chunks.front();
      bool takenBack = false;
      {
        std::unique_lock lock(Mutex);
        if (!chunk.Ready && !wait && Chunks.size() <= MAX_STREAMED_CHUNKS) return;
        // The workers are busy scanning: rather than wait, the writing thread makes the chunk.
        takenBack = !chunk.Ready && !chunk.Started;
        chunk.Started = true;
        if (!takenBack) Done.wait(lock, [&chunk] { return chunk.Ready; });
      }
      if (chunk.HandedBack) Alone = true;
      if (takenBack || chunk.HandedBack) MakeHere(chunk);
      const std::shared_ptr<TStreamedChunk> written = std::move(Chunks.front());
      Chunks.pop_front();
      Writer.WriteLines(written->Files, written->First, written->Lines);
      const size_t end = written->First + written->Files.size() + written->NameTexts.size();
      while (!Names.empty() && Names.front().End <= end) Names.pop_front();
      // A job that has not run yet keeps the chunk, but never reads its records or lines
      // again: they go now, or every chunk the busy workers have not reached would hold them.
      LetGo(written->Files);
      LetGo(written->NameTexts);
      LetGo(written->Lines);
    }
  }

  // Every line is made from a chunk's records: the writer reads no found files of its own.
  const TFoundFiles NoFiles;
  TResultLineWriter Writer;
  TWorkerPool& Pool;
  // Lines without columns: names alone, which plain are written as they come.
  const bool NamesAlone;
  const bool BareNames;
  TFileInfoArray Batch;
  std::vector<std::string_view> NameBatch;
  size_t Taken = 0;  // records handed to chunks
  size_t Added = 0;  // records made
  std::deque<TStreamedNames> Names;
  std::deque<std::shared_ptr<TStreamedChunk>> Chunks;
  bool Alone = false;
  std::mutex Mutex;
  std::condition_variable Done;
  size_t Running = 0;
};

TStreamedLines::TStreamedLines(const TAppParams& p, const TOutputPlan& plan,
                               TConsoleColors errorColors, TZKSimpleLogger* logger,
                               TWorkerPool& pool)
    : state_(std::make_unique<TState>(p, plan, errorColors, logger, pool)) {}

TStreamedLines::~TStreamedLines() = default;

void TStreamedLines::Add(TPackedNames&& names, const std::vector<TFoundStatus>& statuses) {
  TState& s = *state_;
  s.Keep(std::move(names), statuses.size());
  s.Fill(s.Batch, statuses,
         [](const TFoundStatus& status, TFileInfoArray& batch) { AddFoundRecord(status, batch); });
}

void TStreamedLines::Add(TPackedNames&& names) {
  TState& s = *state_;
  if (s.BareNames) {
    for (const std::string_view name : names) s.Writer.WriteBareName(name);
    return;
  }
  const size_t count = names.Count();
  // The texts stay where they are when their list moves.
  s.Fill(
      s.NameBatch, s.Keep(std::move(names), count),
      [](std::string_view name, std::vector<std::string_view>& batch) { batch.push_back(name); });
}

TListTotals TStreamedLines::Finish() {
  state_->Submit();
  state_->WriteMade(/*wait=*/true);
  if (state_->Writer.Totals().FileCount == 0) ConWriteLn("No files found.");
  return state_->Writer.Totals();
}

bool CanStreamLines(const TAppParams& p, const TOutputPlan& plan, size_t maskCount) {
  const bool linesStream =
      plan.HasColumns ? plan.NeedsFileData && ColumnsStream(plan.Display) : !plan.NeedsFileData;
  return linesStream && p.SortBy == sbNone && !TListCut(p).CutsSortedList() &&
         MasksFindNoNameTwice(maskCount);
}

TOutputPlan MakeOutputPlan(const TAppParams& p) {
  TOutputPlan plan;
  plan.Display = MakeDisplayParams(p);
  plan.HasColumns = HasColumns(plan.Display);
  plan.NeedsFileData = NeedsFileData(p);
  plan.DigestColumns = AskedDigestColumns(plan.Display);
  plan.ShortRecords = plan.HasColumns && plan.DigestColumns.empty() &&
                      !plan.Display.ShowAccessTime && p.SortBy != sbAccessDate;
  if (ConUseEscapeCodes()) {
    plan.Form = lfHighlighted;
  } else {
    plan.Form = plan.HasColumns ? lfPlainColumns : lfBareName;
  }
  return plan;
}

TListTotals WriteResultLines(const TAppParams& p, const TOutputPlan& plan, const TFoundFiles& found,
                             TListWindow window, TConsoleColors errorColors,
                             TZKSimpleLogger* logger, TWorkerPool& pool) {
  if (window.Count <= 0) {
    ConWriteLn("No files found.");
    return {};
  }
  TResultLineWriter writer(p, plan, found, window, errorColors, logger);
  const TProduction production = PlanProduction(plan, found, window);
  // Workers the lines do not need are let go: what their stacks and heaps held is free again
  // for the one thread that writes.
  if (production.Workers == 0) pool.StopWorkers();
  TWorkerPool& workers = pool.Share(production.Workers);
  const size_t count = size_t(window.Count);
  const size_t per = production.LinesPerChunk;
  TOrderedRun<TLineChunk> run(
      workers, DivideRoundingUp(count, per),
      [&](size_t chunk) {
        const size_t first = chunk * per;
        return writer.MakeChunk(first, std::min(per, count - first));
      },
      StageWindow(workers, production.Workers, production.ChunksPerWorker),
      /*ahead=*/{}, size_t(production.Workers));
  TLineChunk chunk;
  for (size_t index = 0; run.Next(chunk); ++index) writer.Write(index * per, chunk);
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

std::string ForOutput(std::string text, bool terminal) {
  if (terminal && HasTerminalControls(text)) return TerminalSafeText(text);
  return text;
}
