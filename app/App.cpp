// Where this module departs from the obvious reading:
//  - -hn switches off every colouring of file lines (shell scripts, shared libraries, the user's
//    highlight strings); lines with errors keep the error colours, since they report a failure;
//  - -c with an empty or unset PATH still searches the current directory;
//  - on a terminal, control bytes of PATH entries and file names are written as "?", so outside
//    text cannot send escape sequences; redirected output stays byte for byte;
//  - a file name in the error report is written as it is, never read as colour markup.
#include "App.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Procs.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "base/TerminalText.h"
#include "base/TimeLogger.h"
#include "console/ColorParser.h"
#include "console/Console.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"

int32_t ExitCode = 0;

namespace {

constexpr std::string_view RULE =
    "--------------------------------------------------------------------------------";
constexpr int32_t EXTRA_INFO_INDENT = 32;
constexpr std::string_view HELP_PREFIX = "  ";
constexpr int32_t HELP_MAX_LINE_LEN = 102;
constexpr std::string_view HELP_SEPARATOR = "  ";
constexpr int32_t HELP_NAMES_COLUMN_WIDTH = 30;
constexpr int32_t EXIT_USAGE = 2;
constexpr int32_t EXIT_NOTHING_FOUND = 2;

struct TCategory {
  std::string_view Name;
  std::string_view Title;
};

// Help order of the option groups.
constexpr TCategory CATEGORIES[] = {
    {"main", "Main options:"},    {"sorting", "Sorting:"},  {"colors", "Highlighting:"},
    {"hash", "Checksum & hash:"}, {"info", "Information:"},
};

// The default a description shows, taken from the parameters at registration.
enum TDescDefault {
  ddNone,
  ddListSeparator,
  ddDateTimeSeparator,
  ddShowErrors,
  ddHighlightStrCaseSensitive,
  ddHighlightShellScripts,
  ddHighlightSoLibs
};

struct TOptionDef {
  std::string_view ShortName;
  std::string_view LongName;
  TClpValueKind ValueKind;
  std::string_view UsageArgName;
  std::string_view Category;
  std::string_view Description;
  TDescDefault Default = ddNone;
  bool Hidden = false;
};

// Registration order is help order within a group.
constexpr TOptionDef OPTIONS[] = {
    {"c", "current-dir", vkNone, "", "main", "Also searches for files in the current directory."},
    {"ld", "list-dirs", vkNone, "", "main",
     "List directories specified in the $PATH and exit. You can sort list of directories with "
     "\"-sb\" switch in ascending (\"-sd=a\") or descending (\"-sd=d\") order."},
    {"cs", "case-sensitive", vkRequired, "1|0", "main",
     "Case sensitive. 1 - enabled, 0 - disabled. Default: 1. Used when searching and sorting "
     "files."},
    {"lm", "limit", vkRequired, "n|X|fX|lX", "main", "File count limit:"},
    {"n", "numbers", vkNone, "", "main", "Display file numbers."},
    {"s", "size-bytes", vkNone, "", "main", "Display file size in bytes."},
    {"S", "size", vkNone, "", "main",
     "Display file size in human readable format (e.g. 8KB, 16MB)."},
    {"dw", "date-write", vkNone, "", "main", "Display file last write (modification) time."},
    {"da", "date-access", vkNone, "", "main", "Display file last access time."},
    {"u", "summary", vkNone, "", "main",
     "Show summary: the number of files found, their total size, elapsed time."},
    {"of", "out-format", vkRequired, "s|l|f", "main", "Output format: s, l, f"},
    {"l", "long", vkNone, "", "main", "Long format. Alias for --out-format=long"},
    {"sl", "list-separator", vkRequired, "STR", "main",
     "List separator. Default: ", ddListSeparator},
    {"sdt", "dt-separator", vkRequired, "STR", "main",
     "Date-time separator. Default: ", ddDateTimeSeparator},
    {"err", "show-errors", vkRequired, "1|0", "main",
     "Display errors. 1 - enabled, 0 - disabled. Default: ", ddShowErrors},
    {"sb", "sort-by", vkOptional, "COL", "sorting",
     "Sort results by specified column. Available values:"},
    {"sd", "sort-direction", vkRequired, "a|d", "sorting",
     "Sorting order. The \"-sb\" switch should be specified. Available values:"},
    {"hus", "highlight-str", vkRequired, "STR", "colors",
     "Highlight string specified by the user."},
    {"hus2", "highlight-str2", vkRequired, "STR", "colors",
     "Highlight string specified by the user."},
    {"husc", "highlight-str-cs", vkOptional, "1|0", "colors",
     "Take into account (or not) the character size when highlighting the text provided by the "
     "user. 1 - enabled, 0 - disabled. Default: ",
     ddHighlightStrCaseSensitive},
    {"hn", "highlight-none", vkNone, "", "colors", "Don't highlight any files."},
    {"hs", "highlight-sh", vkRequired, "1|0", "colors",
     "Highlight shell scripts - SH. 1 - enabled, 0 - disabled. Default: ", ddHighlightShellScripts},
    {"hl", "highlight-so", vkRequired, "1|0", "colors",
     "Highlight SO libraries. 1 - enabled, 0 - disabled. Default: ", ddHighlightSoLibs},
    {"", "crc", vkNone, "", "hash", "Calculate CRC32 checksums of found files."},
    {"", "md5", vkNone, "", "hash", "Calculate MD5 hash of found files."},
    {"", "sha1", vkNone, "", "hash", "Calculate SHA-1 hash of found files."},
    {"", "sha2", vkNone, "", "hash", "Calculate SHA-2-256 hash of found files."},
    {"h", "help", vkNone, "", "info", "Show this help."},
    {"?", "", vkNone, "", "", "", ddNone, true},
    {"V", "version", vkNone, "", "info", "Show application name and version."},
    {"vs", "version-short", vkNone, "", "info", "Show only the version number and exit."},
};

struct TExtraInfo {
  std::string_view OptionName;
  std::string_view Text;
};

constexpr TExtraInfo EXTRA_INFOS[] = {
    {"lm",
     "n | none - no limit (show all files). Default.\nX - show only the first X files.\n"
     "fX | firstX - as above\nlX | lastX - show only the last X files."},
    {"of",
     "s | Simple - only file names (default)\nl | Long - file names with additional "
     "information.\n    Alias for: -n -S -dw -u.\nf | Full - displays full information.\n"
     "    Alias for: -n -s -S -dw -da -u."},
    {"sb",
     "name - Sort results by file name. Default.\nsize - Sort results by file size.\n"
     "dw - Sort results by file last write date.\nda - Sort results by file last access "
     "date.\nnone - Do not sort results."},
    {"sd",
     "a | Ascending - Sort results in ascending order. Default.\n"
     "d | Descending - Sort results in descending order."},
};

std::string DescriptionDefault(TDescDefault d, const TAppParams& p) {
  switch (d) {
    case ddListSeparator:
      return "\"" + p.ListSeparator + "\"";
    case ddDateTimeSeparator:
      return "\"" + p.DateTimeSeparator + "\"";
    case ddShowErrors:
      return BoolToStr01(p.ShowErrors);
    case ddHighlightStrCaseSensitive:
      return BoolToStr01(p.HighlightStrCaseSensitive);
    case ddHighlightShellScripts:
      return BoolToStr01(p.HighlightShellScripts);
    case ddHighlightSoLibs:
      return BoolToStr01(p.HighlightSoLibs);
    case ddNone:
      break;
  }
  return {};
}

void SetLongFormat(TAppParams& p) {
  p.ShowNumbers = true;
  p.ShowFileSize = true;
  p.ShowWriteTime = true;
  p.ShowSummary = true;
}

void SetFullFormat(TAppParams& p) {
  SetLongFormat(p);
  p.ShowFileSizeBytes = true;
  p.ShowAccessTime = true;
}

struct TOutFormat {
  std::string_view ShortName;
  std::string_view LongName;
  void (*Apply)(TAppParams&);  // null: nothing changes, flags set by -l stay set
};

constexpr TOutFormat OUT_FORMATS[] = {
    {"S", "SIMPLE", nullptr},
    {"L", "LONG", &SetLongFormat},
    {"F", "FULL", &SetFullFormat},
};

struct TShowFlagOption {
  std::string_view Name;
  bool TAppParams::*Field;
};

constexpr TShowFlagOption SHOW_FLAG_OPTIONS[] = {
    {"s", &TAppParams::ShowFileSizeBytes},
    {"S", &TAppParams::ShowFileSize},
    {"dw", &TAppParams::ShowWriteTime},
    {"da", &TAppParams::ShowAccessTime},
};

std::string PathEnv() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? std::string(path) : std::string();
}

void AddTrailingSlash(std::string& dir) {
  if (!dir.ends_with('/') && !dir.ends_with('\\')) dir += '/';
}

// Outside text (PATH entries, file names) as it may reach a terminal.
std::string ForOutput(std::string text, bool terminal) {
  if (terminal && HasTerminalControls(text)) return TerminalSafe(text);
  return text;
}

void PrepareHighlighter(TConColorParser& parser, const TAppParams& p) {
  parser.Reset();
  parser.CaseSensitive = p.HighlightStrCaseSensitive;
  parser.AddHighlightedText(p.HighlightStr, p.HighlightStrColors.TextColor,
                            p.HighlightStrColors.BgColor);
  parser.AddHighlightedText(p.HighlightStr2, p.HighlightStr2Colors.TextColor,
                            p.HighlightStr2Colors.BgColor);
}

void WriteHighlightedLine(TConColorParser& parser, std::string text, TConsoleColors colors) {
  parser.ClearResults();
  parser.SetText(std::move(text));
  parser.SetDefaultColors(colors.TextColor, colors.BgColor);
  parser.Parse();
  parser.WriteResults();
  ConWrite("\n");
}

struct TDirPrefixColor {
  std::string_view Prefix;
  uint8_t TextColor;
};

// The first matching prefix decides; the test is case-sensitive and needs the slash.
constexpr TDirPrefixColor DIR_PREFIX_COLORS[] = {
    {"/usr/", 93},
    {"/home/", 96},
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

void BuildSearchDirs(TAppParams& p) {
  TZKStrList entries;
  SplitToList(PathEnv(), entries, ":");
  for (PSLItem item = entries.First(); item != nullptr; item = item->Next) {
    AddTrailingSlash(item->Str);
  }
  p.Dirs->AddStrings(entries);
  if (p.SearchCurrentDir) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    // A working directory that no longer exists cannot be searched.
    if (!ec && !cwd.empty()) {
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

void SearchFiles(const TAppParams& p, const TStringArray& masks, TZKStrList& names) {
  TZKFileSearcher searcher;
  for (PSLItem item = p.Dirs->First(); item != nullptr; item = item->Next) {
    const std::string dir = Trim(item->Str);
    if (!dir.empty()) searcher.AddInput(dir, masks, 0);
  }
  ZKFileSearchCaseSensitive = p.CaseSensitive;
  if (p.LimitMode == lmFirst && p.LimitCount > 0) searcher.SetFileCountLimit(p.LimitCount);
  searcher.SetFileInfoMode(fsimNone);
  searcher.SearchInto(names);
  searcher.ClearAll();
}

void SortNamesIfAsked(const TAppParams& p, TZKStrList& names) {
  if (p.SortBy == sbName) names.Sort(p.CaseSensitive, p.SortDirection == sdDescending);
}

// Whether any part of the output shows a file's size or times: a column, the summary's total,
// or an order taken from them. Without that, no file needs to be asked for its status.
bool OutputNeedsFileData(const TAppParams& p) {
  return p.ShowFileSizeBytes || p.ShowFileSize || p.ShowWriteTime || p.ShowAccessTime ||
         p.ShowSummary || p.SortBy == sbSize || p.SortBy == sbWriteDate || p.SortBy == sbAccessDate;
}

// Only the size-in-bytes column uses the width.
int32_t SizeColumnWidth(const TAppParams& p, const TFileInfoArray& files) {
  if (!p.ShowFileSizeBytes) return 0;
  return static_cast<int32_t>(InsertNumSep(GetMaxFileSize(files), " ").size());
}

void SortFilesIfAsked(const TAppParams& p, TFileInfoArray& files) {
  if (p.SortBy == sbSize || p.SortBy == sbWriteDate || p.SortBy == sbAccessDate) {
    SortFileInfoArray(files, p.SortBy, p.SortDirection == sdAscending);
  }
}

// 1-based position of the first element written; 0 writes from the start.
int64_t FirstWrittenIndex(const TAppParams& p, int64_t count) {
  if (p.LimitMode != lmLast) return 0;
  return count - p.LimitCount + 1;
}

// Nothing found, or a last-N cut that leaves nothing.
bool NothingToWrite(int64_t count, int64_t startIndex) {
  return count == 0 || startIndex > count;
}

void WriteNothingFound() {
  ExitCode = EXIT_NOTHING_FOUND;
  ConWriteLn("No files found.");
}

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
TConsoleColors FileLineColors(const TAppParams& p, const std::string& name, bool hasError,
                              TConsoleColors errorColors) {
  if (hasError) return errorColors;
  if (p.HighlightShellScripts && IsShellScript(name)) return p.ShellScriptColors;
  if (p.HighlightSoLibs && IsSharedObject(name)) return p.SoLibColors;
  return {};
}

struct TListTotals {
  int32_t FileCount = 0;
  int64_t TotalSize = 0;
};

// Bare names without colours, no summary and no order taken from file data: the lines are the
// names themselves, so the file records would only copy them.
bool NamesAreTheWholeListing(const TAppParams& p) {
  return !ConUseEscapeCodes() && !OutputNeedsFileData(p) && !HasColumns(MakeDisplayParams(p));
}

void WriteNameLines(const TAppParams& p, const TZKStrList& names, TListTotals& totals) {
  const int64_t startIndex = FirstWrittenIndex(p, names.Count());
  if (NothingToWrite(names.Count(), startIndex)) {
    WriteNothingFound();
    return;
  }
  int64_t position = 0;
  for (PSLItem item = names.First(); item != nullptr; item = item->Next) {
    if (++position < startIndex) continue;
    ++totals.FileCount;
    ConWrite(item->Str);
    ConWrite("\n");
  }
}

void WriteFileLines(const TAppParams& p, const TFileInfoArray& files, int64_t startIndex,
                    int32_t sizeWidth, TConsoleColors errorColors, TZKSimpleLogger* logger,
                    TListTotals& totals) {
  const TDisplayParams display = MakeDisplayParams(p);
  TConColorParser parser;
  PrepareHighlighter(parser, p);
  const bool terminal = ConUseEscapeCodes();
  const bool nameOnly = !HasColumns(display);
  std::string line;
  int64_t position = 0;
  for (const TFileExtInfo& file : files) {
    if (++position < startIndex) continue;
    ++totals.FileCount;
    totals.TotalSize += file.Size;
    if (nameOnly && !terminal) {
      ConWrite(file.FileName);
      ConWrite("\n");
      continue;
    }
    bool hasError = false;
    line.clear();
    AppendFileInfoLine(line, file, totals.FileCount, sizeWidth, display, hasError, logger);
    if (!terminal) {
      // Without escape codes the highlighter writes exactly the line's text.
      line.push_back('\n');
      ConWrite(line);
      continue;
    }
    WriteHighlightedLine(parser, ForOutput(line, terminal),
                         FileLineColors(p, file.FileName, hasError, errorColors));
  }
}

void WriteSummary(const TListTotals& totals) {
  ConWriteLn("Files: " + InsertNumSep(totals.FileCount, " "));
  ConWriteLn("Total size: " + InsertNumSep(totals.TotalSize, " ") + " bytes  [" +
             GetFileSizeString(totals.TotalSize, " bytes") + "]");
  TTimeLogger::EndLog();
  ConWriteLn("Elapsed time: " + TTimeLogger::ElapsedTimeStr());
}

// The name part of a log text is written raw, so a name holding "<color=...>" stays as it is.
void WriteReportText(const std::string& text, bool terminal) {
  std::string markupPart;
  std::string name;
  if (!SplitLogTextName(text, markupPart, name)) {
    ConWriteTaggedText(text);
    return;
  }
  ConWriteTaggedText(markupPart);
  ConWriteColoredText("\"" + ForOutput(std::move(name), terminal) + "\"", 93, CON_COLOR_NONE);
}

void WriteErrorReport(const TZKSimpleLogger& logger, TConsoleColors errorColors) {
  ConWriteColoredTextLine("Errors: " + InsertNumSep(logger.ErrorCount(), " "),
                          errorColors.AsWord());
  const bool terminal = ConUseEscapeCodes();
  int32_t n = 0;
  for (int32_t i = 0, count = logger.ItemCount(); i < count; ++i) {
    const TLogItem item = logger.GetItem(i);
    if (!TZKSimpleLogger::IsError(item)) continue;
    ++n;
    ConWriteTaggedText(" " + PadLeft(InsertNumSep(n, " "), 3, ' ') + ". [" + item.Context + "] ");
    WriteReportText(item.Text, terminal);
    ConWrite("\n");
  }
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
  UsageText =
      "\nUsage: " + exe +
      " FILES [-c] [-n] [-s] [-S] [-dw] [-da] [-u] [-of=s|l|w] [-l] [-cs=1|0] [-sd=a|d] "
      "[-sb=[name|size|dw|da]] [-hus=STR] [-hus2=STR] [-husc=[1|0]] [-hs] [-hl] [-hn] "
      "[-lm=n|X|fX|lX] [--crc] [--md5] [--sha1] [--sha2] [-ld] [-err=[1|0]] [-h] [-V] [-vs]\n"
      "\n"
      "Mandatory arguments to long options are mandatory for short options too.\n"
      "Options are <color=cyan>case-sensitive</color>. Options in square brackets are "
      "optional.\n"
      "All parameters that do not start with the \"-\" or \"/\" sign are treated as file "
      "names/masks.\n"
      "Options and input files can be placed in any order, but -- (double dash)\n"
      "indicates the end of parsing options and all subsequent parameters are treated as file "
      "names/masks.";
  ExtraInfoText =
      std::string(RULE) +
      "\n<color=cyan>Examples:</color>\n\n"
      "Show all files from directories listed in the $PATH environment variable:\n  " +
      exe +
      " \"*\"\n\n"
      "Show the first file from directories listed in the $PATH environment variable, whose "
      "name begins with \"gcc\":\n  " +
      exe +
      " gcc* -lm 1\n\n"
      "Show files from directories listed in the $PATH environment variable, whose names "
      "contain the text \"README\", not case-sensitive:\n  " +
      exe + " *README* -s 0";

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

void TApp::RegisterOptions() {
  TZKCmdLineParser& parser = *CmdLineParser;
  parser.SetArgSource(asCommandLine);
  parser.SetHelpLayout(2);
  parser.SetAllowDuplicateNames(true);
  parser.SetCollectUnknownParams(true);

  for (const TOptionDef& o : OPTIONS) {
    const std::string description =
        std::string(o.Description) + DescriptionDefault(o.Default, AppParams);
    parser.RegisterOption(std::string(o.ShortName), std::string(o.LongName), o.ValueKind, o.Hidden,
                          description, std::string(o.UsageArgName), std::string(o.Category));
  }
  for (const TExtraInfo& e : EXTRA_INFOS) {
    parser.SetOptionExtraInfo(std::string(e.OptionName), std::string(e.Text), EXTRA_INFO_INDENT);
  }

  std::string help = std::string(RULE) +
                     "\n<color=yellow>FILES</color> - Any combination of file names / masks.\n"
                     "        E.g.: picture.png *build*.log \"long file name*\"\n" +
                     std::string(RULE) + "\n";
  for (const TCategory& c : CATEGORIES) {
    if (&c != &CATEGORIES[0]) help += "\n";
    help += "<color=yellow>" + std::string(c.Title) + "</color>\n" +
            parser.OptionsUsageText(HELP_PREFIX, c.Name, HELP_MAX_LINE_LEN, HELP_SEPARATOR,
                                    HELP_NAMES_COLUMN_WIDTH) +
            "\n";
  }
  OptionsHelpText = help;
}

bool TApp::ReadBoolOption(const std::string& name, bool& field) {
  const TZKCmdLineParser& parser = *CmdLineParser;
  if (parser.TryGetOptionValueAsBool(name, field, "1", "0", true)) return true;
  DisplayErrorAndExit("Invalid value for option \"-" + name + "\": " + parser.GetOptionValue(name) +
                          "\nExpected: 1 or 0",
                      EXIT_USAGE);
  return false;
}

void TApp::ProcessOptions() {
  const TZKCmdLineParser& parser = *CmdLineParser;
  TAppParams& p = AppParams;

  if (parser.OptionExists("vs")) {
    ConWrite(GetVersionStr());
    ExitCode = 0;
    Terminate();
    return;
  }
  if (ProcessArguments().empty() || parser.LongOptionExists("help") || parser.OptionExists("?")) {
    DisplayHelpAndExit(0);
    return;
  }
  if (parser.OptionExists("V")) {
    DisplayBannerAndExit(0);
    return;
  }
  if (parser.ErrorCount() > 0) {
    DisplayErrorAndExit(parser.ErrorsText(), EXIT_USAGE);
    return;
  }

  if (parser.OptionExists("l")) SetLongFormat(p);
  if (parser.OptionExists("of")) {
    const std::string value = parser.GetOptionValue("of");
    const std::string format = TrimUp(value);
    const TOutFormat* found = nullptr;
    for (const TOutFormat& f : OUT_FORMATS) {
      if (format == f.ShortName || format == f.LongName) found = &f;
    }
    if (found == nullptr) {
      DisplayErrorAndExit("Invalid value for output format: " + value +
                              "\nValid values: s, Simple, l, Long, f, Full",
                          EXIT_USAGE);
      return;
    }
    if (found->Apply != nullptr) found->Apply(p);
  }
  for (const TShowFlagOption& o : SHOW_FLAG_OPTIONS) {
    if (parser.OptionExists(o.Name)) p.*o.Field = true;
  }

  if (parser.OptionExists("lm")) {
    const std::string value = parser.GetOptionValue("lm");
    std::string msg;
    if (!TryStrToLimit(value, p.LimitMode, p.LimitCount, msg)) {
      std::string text = "Invalid value for \"--limit\" option: " + value;
      if (!msg.empty()) text += "\n" + msg;
      DisplayErrorAndExit(text, EXIT_USAGE);
      return;
    }
  }
  if (parser.OptionExists("sl")) p.ListSeparator = parser.GetOptionValue("sl");
  if (parser.OptionExists("sdt")) p.DateTimeSeparator = parser.GetOptionValue("sdt");
  if (parser.OptionExists("cs") && !ReadBoolOption("cs", p.CaseSensitive)) return;
  if (parser.OptionExists("err") && !ReadBoolOption("err", p.ShowErrors)) return;

  if (parser.OptionExists("sb")) {
    std::string value = parser.GetOptionValue("sb");
    if (value.empty()) value = "name";
    if (!TryStrToSortBy(value, p.SortBy)) {
      DisplayErrorAndExit("Invalid value for \"-sb\" option: " + value +
                              "\nAvailable values: \"name\", \"size\", \"dw\", \"da\".",
                          EXIT_USAGE);
      return;
    }
  }
  if (parser.OptionExists("sd")) {
    const std::string value = parser.GetOptionValue("sd");
    if (!TryStrToSortDirection(value, p.SortDirection)) {
      DisplayErrorAndExit("Invalid value for \"-sd\" option: " + value +
                              "\nExpected: \"a\" or \"ascending\" or \"d\" or \"descending\".",
                          EXIT_USAGE);
      return;
    }
    if (p.SortBy == sbNone) {
      DisplayHint(
          "Hint: Option \"-sd\" will not be used. Not specified column to sort in the \"-sb\" "
          "option.");
    }
  }

  if (parser.OptionExists("n")) p.ShowNumbers = true;
  p.SearchCurrentDir = parser.OptionExists("c");
  p.CalcCrc32 = parser.LongOptionExists("crc");
  p.CalcMd5 = parser.LongOptionExists("md5");
  p.CalcSha1 = parser.LongOptionExists("sha1");
  p.CalcSha2 = parser.LongOptionExists("sha2");
  p.ListDirsMode = parser.OptionExists("ld");
  if (parser.OptionExists("u")) p.ShowSummary = true;

  if (parser.OptionExists("hus")) p.HighlightStr = parser.GetOptionValue("hus");
  if (parser.OptionExists("hus2")) p.HighlightStr2 = parser.GetOptionValue("hus2");
  if (parser.OptionExists("husc")) {
    if (parser.GetOptionValue("husc").empty()) {
      p.HighlightStrCaseSensitive = true;
    } else if (!ReadBoolOption("husc", p.HighlightStrCaseSensitive)) {
      return;
    }
  }
  if (parser.OptionExists("hs") && !ReadBoolOption("hs", p.HighlightShellScripts)) return;
  if (parser.OptionExists("hl") && !ReadBoolOption("hl", p.HighlightSoLibs)) return;
  // After the highlight options, so that -hn wins over them.
  if (parser.OptionExists("hn")) {
    p.HighlightShellScripts = false;
    p.HighlightSoLibs = false;
    p.HighlightStr.clear();
    p.HighlightStr2.clear();
  }

  for (int32_t i = 0; i < parser.UnknownParamCount(); ++i) {
    p.FileMasks->Add(parser.GetUnknownParam(i).Param);
  }
  for (int32_t i = 0; i < parser.TrailingParamCount(); ++i) {
    p.FileMasks->Add(parser.GetTrailingParam(i));
  }
  if (p.FileMasks->Count() == 0 && !p.ListDirsMode) {
    DisplayErrorAndExit("You must provide at least one file name/mask.", EXIT_USAGE);
  }
}

void TApp::ListDirs() {
  TZKStrList entries;
  SplitToList(PathEnv(), entries, ":");
  // Sorted by name whatever column -sb names; -cs is for file names, not for these entries.
  if (AppParams.SortBy != sbNone) entries.Sort(true, AppParams.SortDirection == sdDescending);

  TConColorParser parser;
  PrepareHighlighter(parser, AppParams);
  const bool terminal = ConUseEscapeCodes();
  int32_t i = 0;
  for (PSLItem item = entries.First(); item != nullptr; item = item->Next) {
    ++i;
    std::string line = AppParams.ShowNumbers
                           ? PadLeft(InsertNumSep(i, " "), 2, ' ') + ".  " + item->Str
                           : item->Str;
    WriteHighlightedLine(parser, ForOutput(std::move(line), terminal), DirEntryColors(item->Str));
  }
}

void TApp::PerformMainAction() {
  TTimeLogger::StartLog();
  const TStringArray masks = PrepareMasks(AppParams);
  BuildSearchDirs(AppParams);

  TZKStrList names;
  SearchFiles(AppParams, masks, names);
  SortNamesIfAsked(AppParams, names);
  // Case-sensitive whatever -cs says: one path found twice is one file.
  names.RemoveDuplicates(true);

  TListTotals totals;
  if (NamesAreTheWholeListing(AppParams)) {
    WriteNameLines(AppParams, names, totals);
  } else {
    TFileInfoArray files;
    FillFileInfoArray(names, files, OutputNeedsFileData(AppParams));
    // Over every file found, before the cut, so the column keeps its width.
    const int32_t sizeWidth = SizeColumnWidth(AppParams, files);
    SortFilesIfAsked(AppParams, files);
    const auto count = static_cast<int64_t>(files.size());
    const int64_t startIndex = FirstWrittenIndex(AppParams, count);
    if (NothingToWrite(count, startIndex)) {
      WriteNothingFound();
    } else {
      WriteFileLines(AppParams, files, startIndex, sizeWidth, ErrorColors, Logger.get(), totals);
    }
  }
  names.Clear();
  if (AppParams.ShowSummary) WriteSummary(totals);
  if (AppParams.ShowErrors && Logger->ErrorCount() > 0) WriteErrorReport(*Logger, ErrorColors);
}

void TApp::DisplayHelpAndExit(int32_t code) {
  DisplayBanner();
  DisplayUsage();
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
