// Where this module departs from the obvious reading:
//  - -c with an empty or unset PATH still searches the current directory;
//  - the PATH listing is sorted by name whatever column -sb names, and -cs does not apply to it.
#include "App.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "ExitCodes.h"
#include "FileRecords.h"
#include "FileSort.h"
#include "ListCut.h"
#include "ListWindow.h"
#include "Options.h"
#include "Report.h"
#include "ResultLines.h"
#include "SortKeys.h"
#include "SplitList.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TimeLogger.h"
#include "base/WorkerPool.h"
#include "console/ColorParser.h"
#include "console/Console.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"

int32_t ExitCode = EXIT_OK;

namespace {

constexpr int32_t DIR_NUMBER_WIDTH = 2;

// The search workers of a listing written to a terminal as it is found: 500,000 names of -l went
// out 10% sooner with 4 than with 14 on 15 processors, as the terminal and its reader had the
// processors the other workers took.
constexpr int32_t TERMINAL_SEARCH_WORKERS = 4;

std::string PathEnv() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? std::string(path) : std::string();
}

void AddTrailingSlash(std::string& dir) {
  if (!dir.ends_with('/') && !dir.ends_with('\\')) dir += '/';
}

struct TDirPrefixColor {
  std::string_view Prefix;
  uint8_t TextColor;
};

// The first matching prefix decides; the test is case-sensitive and needs the slash.
constexpr TDirPrefixColor DIR_PREFIX_COLORS[] = {
    {"/usr/", TEXT_BRIGHT_YELLOW},
    {"/home/", TEXT_BRIGHT_CYAN},
};

TConsoleColors DirEntryColors(const std::string& entry) {
  for (const TDirPrefixColor& c : DIR_PREFIX_COLORS) {
    if (entry.starts_with(c.Prefix)) return {c.TextColor, CON_COLOR_NONE};
  }
  return {};
}

TStringArray PrepareMasks(TAppParams& p) {
  p.FileMasks->RemoveDuplicates(p.CaseSensitive);
  TStringArray masks;
  p.FileMasks->ToArray(masks);
  return masks;
}

// The working directory, or "" when it cannot be told (removed, or out of the root's reach). The
// C library's call, not std::filesystem's: that alone would link the streams and locales of the
// C++ library into the program, whose relocation every start pays for.
std::string WorkingDirectory() {
  const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd != nullptr ? std::string(cwd.get()) : std::string();
}

void BuildSearchDirs(TAppParams& p) {
  TZKStrList entries;
  SplitToList(PathEnv(), entries, ":");
  for (PSLItem item = entries.First(); item != nullptr; item = item->Next) {
    AddTrailingSlash(item->Str);
  }
  p.Dirs->AddStrings(entries);
  if (p.SearchCurrentDir) {
    std::string cwd = WorkingDirectory();
    // A working directory that no longer exists cannot be searched.
    if (!cwd.empty()) {
      AddTrailingSlash(cwd);
      // Inserting at 0 needs an entry there: with an empty PATH the list is empty.
      if (p.Dirs->Count() == 0) {
        p.Dirs->Add(std::move(cwd));
      } else {
        p.Dirs->Insert(0, std::move(cwd));
      }
    }
  }
  p.Dirs->RemoveDuplicates(p.CaseSensitive);
}

// The first-N cut happens here, in search order, before duplicates go and before any sorting.
// When the output needs file data, each find's status is read by the scan that found it, and
// its record is made as it arrives; the records follow the names through sorting and duplicate
// removal.
void SearchFiles(const TAppParams& p, const TStringArray& masks, const TOutputPlan& plan,
                 TWorkerPool& pool, TFoundFiles& found, TStreamedLines* streamed = nullptr) {
  TZKFileSearcher searcher;
  for (PSLItem item = p.Dirs->First(); item != nullptr; item = item->Next) {
    const std::string dir = Trim(item->Str);
    if (!dir.empty()) searcher.AddInput(dir, masks, /*recurseDepth=*/0);
  }
  // The one place the search's case sensitivity is set: mask matching follows -cs.
  ZKFileSearchCaseSensitive = p.CaseSensitive;
  searcher.SetFileCountLimit(TListCut(p).SearchStop());
  searcher.SetFileInfoMode(fsimNone);
  searcher.SetWorkerPool(&pool);
  // Lines written as they are found go no faster than a terminal takes them, which is slower
  // than a few workers find them; more workers would only take the processors that the
  // terminal's reader needs.
  if (streamed != nullptr && ConOutputIsTerminal())
    searcher.SetAutomaticWorkerLimit(TERMINAL_SEARCH_WORKERS);
  if (streamed != nullptr && !plan.NeedsFileData) {
    searcher.SearchNameUnits([streamed](TPackedNames&& names) { streamed->Add(std::move(names)); });
  } else if (streamed != nullptr) {
    searcher.SearchUnits(
        [streamed](TPackedNames&& names, const std::vector<TFoundStatus>& statuses) {
          streamed->Add(std::move(names), statuses);
        });
  } else if (plan.NeedsFileData) {
    // The directories' texts are distinct (BuildSearchDirs).
    found.RecordsListNames = MasksFindNoNameTwice(masks.size());
    found.ShortRecords = found.RecordsListNames && plan.ShortRecords;
    const auto onFound = [&found](const TFoundStatus& status) {
      VisitRecords(found, [&status](auto& records) { AddFoundRecord(status, records); });
    };
    const auto onExpected = [&found](size_t expected) {
      VisitRecords(found, [expected](auto& records) { ReserveFoundRecords(expected, records); });
    };
    if (found.RecordsListNames) {
      searcher.SearchKeepingBytes(found.Names, onFound, onExpected);
    } else {
      searcher.SearchInto(found.Names, onFound, onExpected);
    }
    found.HasRecords = true;
  } else {
    searcher.SearchInto(found.Names);
  }
  searcher.ClearAll();
}

void SortNamesIfAsked(const TAppParams& p, TFoundFiles& found) {
  if (p.SortBy != sbName) return;
  const bool descending = p.SortDirection == sdDescending;
  if (!found.RecordsListNames) {
    found.Names.Sort(p.CaseSensitive, descending);
    return;
  }
  VisitRecords(
      found, [&](auto& records) { SortFileInfoArrayByName(records, p.CaseSensitive, descending); });
}

// Case-sensitive whatever -cs says: one path found twice is one file. Records that list the
// names hold none twice.
void RemoveDuplicateNames(TFoundFiles& found, TWorkerPool& pool) {
  if (!found.RecordsListNames) found.Names.RemoveDuplicates(&pool);
}

// Lines without columns (coloured or not), no summary and no order taken from file data: the
// lines are the names themselves, so file records would only repeat them. The records borrow the
// packed names; those the search made follow the names (unless they list them themselves), and
// the statuses it could not read are read by path.
void MakeFileRecords(const TAppParams& p, const TOutputPlan& plan, TWorkerPool& pool,
                     TFoundFiles& found) {
  if (found.RecordsListNames) {
    VisitRecords(found, [&pool](auto& records) { ReadMissingFileData(records, pool); });
    return;
  }
  if (found.HasRecords) {
    MatchRecordsToNames(found.Names, /*inSearchOrder=*/p.SortBy != sbName, found.Files, pool);
    return;
  }
  if (!plan.HasColumns) return;
  FillFileInfoArray(found.Names, found.Files, /*readFileData=*/false);
  found.HasRecords = true;
}

void SortFilesIfAsked(const TAppParams& p, TFoundFiles& found, TWorkerPool& pool) {
  if (!SortKeyNeedsStatus(p.SortBy)) return;
  const bool ascending = p.SortDirection == sdAscending;
  VisitRecords(found,
               [&](auto& records) { SortFileInfoArray(records, p.SortBy, ascending, &pool); });
}

}  // namespace

void TApp::Init() {
  AppName = "Korvane";
  MajorVersion = 1;
  MinorVersion = 1;
  AppDate = EncodeDateTime(2018, 3, 19, 0, 0);
  SetAppFullNameTemplate(
      "%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)");
  Description =
      "Searches for files in the directories specified in the $PATH environment variable.";
  Author = "Korvane developers";
  HomePage = "https://korvane.example/";
  HelpPage = HomePage + "help.html";

  const std::string exe = ExeShortName();
  TryHelpText = "\nTry <color=yellow>" + exe + " --help</color> for more info.";
  UsageText = HelpUsageText(exe);
  ExtraInfoText = HelpExamplesText(exe);

  AppParams = TAppParams();
  AppParams.FileMasks = std::make_unique<TZKStrList>();
  AppParams.Dirs = std::make_unique<TZKStrList>();
}

void TApp::Run() {
  RegisterOptions();
  CmdLineParser->Parse();
  ProcessOptions();
  if (Terminated) return;
  if (AppParams.ListDirsMode) {
    ListDirs();
  } else {
    PerformMainAction();
  }
}

void TApp::Done() {
  AppParams.FileMasks.reset();
  AppParams.Dirs.reset();
}

void TApp::ListDirs() {
  TZKStrList entries;
  SplitToList(PathEnv(), entries, ":");
  if (AppParams.SortBy != sbNone) {
    entries.Sort(/*caseSensitive=*/true, AppParams.SortDirection == sdDescending);
  }

  TConColorParser parser;
  PrepareHighlighter(parser, AppParams);
  int32_t i = 0;
  std::string line;
  for (PSLItem item = entries.First(); item != nullptr; item = item->Next) {
    ++i;
    line.clear();
    if (AppParams.ShowNumbers) line = PadLeft(InsertNumSep(i, " "), DIR_NUMBER_WIDTH, ' ') + ".  ";
    // The number is the program's; the entry comes from outside.
    const size_t entryStart = line.size();
    line += item->Str;
    parser.WriteLine(line, DirEntryColors(item->Str), entryStart);
  }
}

void TApp::PerformMainAction() {
  TTimeLogger::StartLog();
  // The workers of the whole run: each stage takes as many as its own work pays for, and no
  // thread starts twice. Declared first, so it outlives everything its runs touch.
  TWorkerPool workers(/*workerCount=*/0);
  const TOutputPlan plan = MakeOutputPlan(AppParams);
  const TStringArray masks = PrepareMasks(AppParams);
  BuildSearchDirs(AppParams);
  TFoundFiles found;
  TListTotals totals;
  if (CanStreamLines(AppParams, plan, masks.size())) {
    // Nothing to sort, cut at the end or remove: each line is written soon after its find.
    TStreamedLines lines(AppParams, plan, ErrorColors, Logger.get(), workers);
    SearchFiles(AppParams, masks, plan, workers, found, &lines);
    totals = lines.Finish();
  } else {
    SearchFiles(AppParams, masks, plan, workers, found);
    SortNamesIfAsked(AppParams, found);
    RemoveDuplicateNames(found, workers);
    MakeFileRecords(AppParams, plan, workers, found);
    SortFilesIfAsked(AppParams, found, workers);
    const TListWindow window = TListCut(AppParams).Window(found.Count());
    totals = WriteResultLines(AppParams, plan, found, window, ErrorColors, Logger.get(), workers);
  }
  if (totals.FileCount <= 0) ExitCode = EXIT_NOTHING_FOUND;
  if (AppParams.ShowSummary) WriteSummary(totals);
  if (AppParams.ShowErrors && Logger->ErrorCount() > 0) WriteErrorReport(*Logger, ErrorColors);
}

void TApp::DisplayHelpAndExit(int32_t code) {
  DisplayBanner();
  DisplayUsage();
  OptionsHelpText = HelpOptionsText(*CmdLineParser);
  DisplayOptionsHelp();
  DisplayExtraInfo();
  ExitCode = code;
  Terminate();
}

void TApp::DisplayErrorAndExit(const std::string& message, int32_t code) {
  if (!message.empty()) DisplayError(message);
  DisplayUsage();
  DisplayTryHelp();
  ExitCode = code;
  Terminate();
}

void TApp::DisplayBannerAndExit(int32_t code) {
  DisplayBanner();
  ExitCode = code;
  Terminate();
}

void TApp::DisplayShortVersionAndExit(int32_t code) {
  ConWrite(GetVersionStr());
  ExitCode = code;
  Terminate();
}

void TApp::RegisterOptions() {
  RegisterOptionTable(*CmdLineParser, AppParams);
}

void TApp::ProcessOptions() {
  const TOptionsOutcome outcome = ReadOptions(*CmdLineParser, AppParams);
  for (const std::string& hint : outcome.Hints) DisplayHint(hint);
  switch (outcome.Action) {
    case oaRun:
      break;
    case oaShowShortVersion:
      DisplayShortVersionAndExit(EXIT_OK);
      break;
    case oaShowHelp:
      DisplayHelpAndExit(EXIT_OK);
      break;
    case oaShowBanner:
      DisplayBannerAndExit(EXIT_OK);
      break;
    case oaShowError:
      DisplayErrorAndExit(outcome.ErrorMessage, EXIT_USAGE);
      break;
  }
}
