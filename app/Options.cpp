// Where option processing departs from the obvious reading:
//  - -hn switches off every colouring of file lines (shell scripts, shared libraries, the user's
//    highlight strings); lines with errors keep the error colours, since they report a failure.
#include "Options.h"

#include <optional>
#include <string>
#include <string_view>

#include "App.h"
#include "Procs.h"
#include "base/Strings.h"
#include "cmdline/CmdLineParser.h"
#include "console/Console.h"

namespace {

constexpr std::string_view RULE =
    "--------------------------------------------------------------------------------";
constexpr int32_t EXTRA_INFO_INDENT = 32;
constexpr int32_t HELP_LAYOUT_TWO_COLUMNS = 2;
constexpr std::string_view HELP_PREFIX = "  ";
constexpr int32_t HELP_MAX_LINE_LEN = 102;
constexpr std::string_view HELP_SEPARATOR = "  ";
constexpr int32_t HELP_NAMES_COLUMN_WIDTH = 30;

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
    {"?", "", vkNone, "", "", "", ddNone, /*Hidden=*/true},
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

const TOutFormat* FindOutFormat(const std::string& value) {
  const std::string format = TrimUp(value);
  const TOutFormat* found = nullptr;
  for (const TOutFormat& f : OUT_FORMATS) {
    if (format == f.ShortName || format == f.LongName) found = &f;
  }
  return found;
}

// Reads a "1"/"0" option into field when it is given; the message when its value is neither.
std::optional<std::string> ReadBoolOption(const TZKCmdLineParser& parser, const std::string& name,
                                          bool& field) {
  if (!parser.OptionExists(name)) return std::nullopt;
  if (parser.TryGetOptionValueAsBool(name, field, "1", "0", /*ignoreCase=*/true)) {
    return std::nullopt;
  }
  return "Invalid value for option \"-" + name + "\": " + parser.GetOptionValue(name) +
         "\nExpected: 1 or 0";
}

}  // namespace

std::string HelpUsageText(const std::string& exe) {
  return "\nUsage: " + exe +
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
}

std::string HelpExamplesText(const std::string& exe) {
  return std::string(RULE) +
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
}

void TApp::RegisterOptions() {
  TZKCmdLineParser& parser = *CmdLineParser;
  parser.SetArgSource(asCommandLine);
  parser.SetHelpLayout(HELP_LAYOUT_TWO_COLUMNS);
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
}

std::string HelpOptionsText(const TZKCmdLineParser& parser) {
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
  return help;
}

void TApp::ProcessOptions() {
  const TZKCmdLineParser& parser = *CmdLineParser;
  if (parser.OptionExists("vs")) {
    DisplayShortVersionAndExit(EXIT_OK);
    return;
  }
  if (ProcessArguments().empty() || parser.LongOptionExists("help") || parser.OptionExists("?")) {
    DisplayHelpAndExit(EXIT_OK);
    return;
  }
  if (parser.OptionExists("V")) {
    DisplayBannerAndExit(EXIT_OK);
    return;
  }
  const std::optional<std::string> error =
      parser.ErrorCount() > 0 ? parser.ErrorsText() : ReadOptionValues();
  if (error) DisplayErrorAndExit(*error, EXIT_USAGE);
}

std::optional<std::string> TApp::ReadOptionValues() {
  const TZKCmdLineParser& parser = *CmdLineParser;
  TAppParams& p = AppParams;

  if (parser.OptionExists("l")) SetLongFormat(p);
  if (parser.OptionExists("of")) {
    const std::string value = parser.GetOptionValue("of");
    const TOutFormat* format = FindOutFormat(value);
    if (format == nullptr) {
      return "Invalid value for output format: " + value +
             "\nValid values: s, Simple, l, Long, f, Full";
    }
    if (format->Apply != nullptr) format->Apply(p);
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
      return text;
    }
  }
  if (parser.OptionExists("sl")) p.ListSeparator = parser.GetOptionValue("sl");
  if (parser.OptionExists("sdt")) p.DateTimeSeparator = parser.GetOptionValue("sdt");
  if (auto e = ReadBoolOption(parser, "cs", p.CaseSensitive)) return e;
  if (auto e = ReadBoolOption(parser, "err", p.ShowErrors)) return e;

  if (parser.OptionExists("sb")) {
    std::string value = parser.GetOptionValue("sb");
    if (value.empty()) value = "name";
    if (!TryStrToSortBy(value, p.SortBy)) {
      return "Invalid value for \"-sb\" option: " + value +
             "\nAvailable values: \"name\", \"size\", \"dw\", \"da\".";
    }
  }
  if (parser.OptionExists("sd")) {
    const std::string value = parser.GetOptionValue("sd");
    if (!TryStrToSortDirection(value, p.SortDirection)) {
      return "Invalid value for \"-sd\" option: " + value +
             "\nExpected: \"a\" or \"ascending\" or \"d\" or \"descending\".";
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
  if (parser.OptionExists("husc") && parser.GetOptionValue("husc").empty()) {
    p.HighlightStrCaseSensitive = true;
  } else if (auto e = ReadBoolOption(parser, "husc", p.HighlightStrCaseSensitive)) {
    return e;
  }
  if (auto e = ReadBoolOption(parser, "hs", p.HighlightShellScripts)) return e;
  if (auto e = ReadBoolOption(parser, "hl", p.HighlightSoLibs)) return e;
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
    return "You must provide at least one file name/mask.";
  }
  return std::nullopt;
}
