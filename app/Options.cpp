// Where option processing departs from the obvious reading:
//  - -hn switches off every colouring of file lines (shell scripts, shared libraries, the user's
//    highlight strings); lines with errors keep the error colours, since they report a failure.
#include "Options.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Columns.h"
#include "LineColors.h"
#include "OptionValues.h"
#include "SortKeys.h"
#include "base/Strings.h"
#include "cmdline/CmdLineParser.h"

namespace {

// Drawn above and below the FILES paragraph of the options help, and above the examples.
constexpr std::string_view RULE =
    "--------------------------------------------------------------------------------";
constexpr int32_t EXTRA_INFO_INDENT = 32;
constexpr int32_t HELP_LAYOUT_TWO_COLUMNS = 2;
constexpr std::string_view HELP_PREFIX = "  ";
constexpr int32_t HELP_MAX_LINE_LEN = 102;
constexpr std::string_view HELP_SEPARATOR = "  ";
constexpr int32_t HELP_NAMES_COLUMN_WIDTH = 30;

// Name is the key that ties a group to its options: it has to be spelled exactly as
// TOptionDef::Category, since HelpOptionsText asks the parser for a group's options by it. Title
// is just the heading printed above them.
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
  ddLineColor  // the line colour's flag, of the LINE_COLORS row of the option
};

// The options in the order of OPTIONS; everything else names an option by its entry there.
enum TOptionId : size_t {
  // The values count up from 0 and are used as indexes into OPTIONS, so a new id goes in at the
  // same position as its row there. It also needs one handler or one request, or the build stops
  // at a static_assert.
  oiCurrentDir,
  oiListDirs,
  oiCaseSensitive,
  oiLimit,
  oiNumbers,
  oiSizeBytes,
  oiSize,
  oiDateWrite,
  oiDateAccess,
  oiSummary,
  oiOutFormat,
  oiLong,
  oiListSeparator,
  oiDateTimeSeparator,
  oiShowErrors,
  oiSortBy,
  oiSortDirection,
  oiHighlightStr,
  oiHighlightStr2,
  oiHighlightStrCaseSensitive,
  oiHighlightNone,
  oiHighlightShellScripts,
  oiHighlightSoLibs,
  oiCrc,
  oiMd5,
  oiSha1,
  oiSha2,
  oiHelp,
  oiHelpHidden,
  oiVersion,
  oiVersionShort,
  // Has to stay last: its value is then the number of ids, which both compile-time checks count
  // against.
  OPTION_COUNT
};

// One row holds all that the parser and the help need to know about an option. What the option
// does to the parameters is kept apart, in OPTION_HANDLERS and INFO_REQUESTS, and joined to the
// row by Id.
struct TOptionDef {
  TOptionId Id;
  // Empty for the digest options, which have a long name alone; a row needs at least one of the
  // two names, because LookupName has nothing else to return.
  std::string_view ShortName;
  std::string_view LongName;
  TClpValueKind ValueKind;
  std::string_view UsageArgName;
  std::string_view Category;
  std::string_view Description;
  // The text of this default is added straight after Description, which is why such descriptions
  // end in "Default: " with the space. Being defaulted, this member and the next can be left off a
  // row.
  TDescDefault Default = ddNone;
  bool Hidden = false;
};

// Registration order is help order within a group.
constexpr TOptionDef OPTIONS[] = {
    {oiCurrentDir, "c", "current-dir", vkNone, "", "main",
     "Also searches for files in the current directory."},
    {oiListDirs, "ld", "list-dirs", vkNone, "", "main",
     "List directories specified in the $PATH and exit. You can sort list of directories with "
     "\"-sb\" switch in ascending (\"-sd=a\") or descending (\"-sd=d\") order."},
    {oiCaseSensitive, "cs", "case-sensitive", vkRequired, "1|0", "main",
     "Case sensitive. 1 - enabled, 0 - disabled. Default: 1. Used when searching and sorting "
     "files."},
    {oiLimit, "lm", "limit", vkRequired, "n|X|fX|lX", "main", "File count limit:"},
    {oiNumbers, "n", "numbers", vkNone, "", "main", "Display file numbers."},
    {oiSizeBytes, "s", "size-bytes", vkNone, "", "main", "Display file size in bytes."},
    {oiSize, "S", "size", vkNone, "", "main",
     "Display file size in human readable format (e.g. 8KB, 16MB)."},
    {oiDateWrite, "dw", "date-write", vkNone, "", "main",
     "Display file last write (modification) time."},
    {oiDateAccess, "da", "date-access", vkNone, "", "main", "Display file last access time."},
    {oiSummary, "u", "summary", vkNone, "", "main",
     "Show summary: the number of files found, their total size, elapsed time."},
    {oiOutFormat, "of", "out-format", vkRequired, "s|l|f", "main", "Output format: s, l, f"},
    {oiLong, "l", "long", vkNone, "", "main", "Long format. Alias for --out-format=long"},
    {oiListSeparator, "sl", "list-separator", vkRequired, "STR", "main",
     "List separator. Default: ", ddListSeparator},
    {oiDateTimeSeparator, "sdt", "dt-separator", vkRequired, "STR", "main",
     "Date-time separator. Default: ", ddDateTimeSeparator},
    {oiShowErrors, "err", "show-errors", vkRequired, "1|0", "main",
     "Display errors. 1 - enabled, 0 - disabled. Default: ", ddShowErrors},
    {oiSortBy, "sb", "sort-by", vkOptional, "COL", "sorting",
     "Sort results by specified column. Available values:"},
    {oiSortDirection, "sd", "sort-direction", vkRequired, "a|d", "sorting",
     "Sorting order. The \"-sb\" switch should be specified. Available values:"},
    {oiHighlightStr, "hus", "highlight-str", vkRequired, "STR", "colors",
     "Highlight string specified by the user."},
    {oiHighlightStr2, "hus2", "highlight-str2", vkRequired, "STR", "colors",
     "Highlight string specified by the user."},
    {oiHighlightStrCaseSensitive, "husc", "highlight-str-cs", vkOptional, "1|0", "colors",
     "Take into account (or not) the character size when highlighting the text provided by the "
     "user. 1 - enabled, 0 - disabled. Default: ",
     ddHighlightStrCaseSensitive},
    {oiHighlightNone, "hn", "highlight-none", vkNone, "", "colors", "Don't highlight any files."},
    {oiHighlightShellScripts, "hs", "highlight-sh", vkRequired, "1|0", "colors",
     "Highlight shell scripts - SH. 1 - enabled, 0 - disabled. Default: ", ddLineColor},
    {oiHighlightSoLibs, "hl", "highlight-so", vkRequired, "1|0", "colors",
     "Highlight SO libraries. 1 - enabled, 0 - disabled. Default: ", ddLineColor},
    {oiCrc, "", "crc", vkNone, "", "hash", "Calculate CRC32 checksums of found files."},
    {oiMd5, "", "md5", vkNone, "", "hash", "Calculate MD5 hash of found files."},
    {oiSha1, "", "sha1", vkNone, "", "hash", "Calculate SHA-1 hash of found files."},
    {oiSha2, "", "sha2", vkNone, "", "hash", "Calculate SHA-2-256 hash of found files."},
    {oiHelp, "h", "help", vkNone, "", "info", "Show this help."},
    {oiHelpHidden, "?", "", vkNone, "", "", "", ddNone, /*Hidden=*/true},
    {oiVersion, "V", "version", vkNone, "", "info", "Show application name and version."},
    {oiVersionShort, "vs", "version-short", vkNone, "", "info",
     "Show only the version number and exit."},
};

// Every entry's Id is its position, so that OPTIONS[id] is the option id names.
constexpr bool IdsArePositions() {
  for (size_t i = 0; i < std::size(OPTIONS); ++i) {
    // A row inserted, dropped or moved out of step shows up here as the first Id that differs from
    // its index.
    if (OPTIONS[i].Id != i) return false;
  }
  // Catches what the loop cannot: if the last rows are missing, the Ids that remain still equal
  // their positions, and just the count is short.
  return std::size(OPTIONS) == OPTION_COUNT;
}
static_assert(IdsArePositions(), "OPTIONS lists every TOptionId once, in enumeration order");

// The -sb values, one line each, as SORT_KEYS lists them.
std::string SortByValuesHelp() {
  std::string help;
  for (const TSortKeyDef& k : SORT_KEYS) {
    if (!help.empty()) help += "\n";
    help.append(k.Text).append(" - ").append(k.Help);
  }
  return help;
}

// The -sb values that name a column, in SORT_KEYS order: each as before, then separator.
std::string SortColumnNames(std::string_view before, std::string_view separator,
                            std::string_view after) {
  std::string names;
  for (const TSortKeyDef& k : SORT_KEYS) {
    if (k.Key == sbNone) continue;
    if (!names.empty()) names.append(separator);
    names.append(before).append(k.Text).append(after);
  }
  return names;
}

struct TExtraInfo {
  TOptionId Option;
  std::string_view Text;
  std::string (*Make)() = nullptr;  // a text made from a table, in place of Text
};

constexpr TExtraInfo EXTRA_INFOS[] = {
    {oiLimit,
     "n | none - no limit (show all files). Default.\nX - show only the first X files.\n"
     "fX | firstX - as above\nlX | lastX - show only the last X files."},
    {oiOutFormat,
     "s | Simple - only file names (default)\nl | Long - file names with additional "
     "information.\n    Alias for: -n -S -dw -u.\nf | Full - displays full information.\n"
     "    Alias for: -n -s -S -dw -da -u."},
    {oiSortBy, {}, &SortByValuesHelp},
    {oiSortDirection,
     "a | Ascending - Sort results in ascending order. Default.\n"
     "d | Descending - Sort results in descending order."},
};

// The name the parser knows an option by: its short name, or the long one where it has none.
constexpr std::string_view LookupName(const TOptionDef& o) {
  // For example, the limit option is known as "lm" and the CRC32 option as "crc".
  return o.ShortName.empty() ? o.LongName : o.ShortName;
}

// Whether the command line gives the option, whichever of its names it uses.
bool Given(const TZKCmdLineParser& parser, TOptionId id) {
  // Indexing by id is right because IdsArePositions has been checked at compile time.
  const TOptionDef& o = OPTIONS[id];
  // The two parser calls are not interchangeable here: "crc" has no short name to ask for, and "?"
  // has no long one.
  return o.ShortName.empty() ? parser.LongOptionExists(o.LongName)
                             : parser.OptionExists(o.ShortName);
}

// The line colour an option switches: the row of LINE_COLORS that names it.
constexpr const TLineColorDef* LineColorOf(const TOptionDef& o) {
  for (const TLineColorDef& c : LINE_COLORS) {
    if (c.Option == o.ShortName) return &c;
  }
  return nullptr;
}

std::string DescriptionDefault(const TOptionDef& o, const TAppParams& p) {
  switch (o.Default) {
    case ddListSeparator:
      return "\"" + p.ListSeparator + "\"";
    case ddDateTimeSeparator:
      return "\"" + p.DateTimeSeparator + "\"";
    case ddShowErrors:
      return BoolToStr01(p.ShowErrors);
    case ddHighlightStrCaseSensitive:
      return BoolToStr01(p.HighlightStrCaseSensitive);
    case ddLineColor:
      return BoolToStr01(p.*LineColorOf(o)->Enabled);
    case ddNone:
      break;
  }
  return {};
}

// Switches flags on and clears none, so it can be combined with the single column options whatever
// order they are handled in.
void SetLongFormat(TAppParams& p) {
  p.ShowNumbers = true;
  p.ShowFileSize = true;
  p.ShowWriteTime = true;
  p.ShowSummary = true;
}

// Long format plus two columns, which together make up the -n -s -S -dw -da -u that the help
// promises for "full".
void SetFullFormat(TAppParams& p) {
  SetLongFormat(p);
  p.ShowFileSizeBytes = true;
  p.ShowAccessTime = true;
}

// Both names are in upper case because FindOutFormat compares them with the upper-cased value; a
// lower-case name here would never match.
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

// Returns null when no name matches, which the caller turns into an error. A value of "long" is
// compared as "LONG" and finds the second entry. The pointer leads into a constant table, so it
// stays valid after the return.
const TOutFormat* FindOutFormat(const std::string& value) {
  const std::string format = TrimUp(value);
  const TOutFormat* found = nullptr;
  for (const TOutFormat& f : OUT_FORMATS) {
    // The loop runs on after a match, which changes nothing as long as the names in the table are
    // distinct.
    if (format == f.ShortName || format == f.LongName) found = &f;
  }
  return found;
}

// One option as its handler sees it.
struct TOptionArg {
  // The references reach into ReadOptions: its parser, the table row and its list of hints. A
  // TOptionArg serves one handler call and is not to be kept.
  const TZKCmdLineParser& Parser;
  const TOptionDef& Option;
  // Worked out once by ReadOptions. Handlers are called for absent options too, so each has to
  // look at this before it asks for Value().
  bool Given;
  // Where a handler leaves a hint, to be written before anything else the outcome writes.
  std::vector<std::string>& Hints;

  // Uses the lookup name even when the user typed the long one, so handlers need not care which
  // form was given.
  std::string Value() const { return Parser.GetOptionValue(LookupName(Option)); }
};

// Reads one option into the parameters; the message when its value is invalid.
using TReadOption = std::optional<std::string> (*)(const TOptionArg& arg, TAppParams& p);

std::optional<std::string> ReadLongFormat(const TOptionArg& arg, TAppParams& p) {
  // Has its turn before -of. As both add flags without clearing them, "-l -of=s" still gives the
  // long format and "-l -of=f" the full one.
  if (arg.Given) SetLongFormat(p);
  return std::nullopt;
}

std::optional<std::string> ReadOutFormat(const TOptionArg& arg, TAppParams& p) {
  if (!arg.Given) return std::nullopt;
  const std::string value = arg.Value();
  const TOutFormat* format = FindOutFormat(value);
  if (format == nullptr) {
    // Quotes the value as typed, not the trimmed upper-case form it was compared in, so the user
    // recognises it.
    return "Invalid value for output format: " + value +
           "\nValid values: s, Simple, l, Long, f, Full";
  }
  // "simple" has nothing to apply, so the null has to be tested before the call.
  if (format->Apply != nullptr) format->Apply(p);
  return std::nullopt;
}

// Switches a flag on when the option is given; a flag that an alias may have set stays set.
template <bool TAppParams::*Field>
std::optional<std::string> SetWhenGiven(const TOptionArg& arg, TAppParams& p) {
  // Storing arg.Given instead would undo the aliases: with "-l" alone, -S is not given, and its
  // turn comes after SetLongFormat has switched ShowFileSize on.
  if (arg.Given) p.*Field = true;
  return std::nullopt;
}

// The flag is whether the option is given.
template <bool TAppParams::*Field>
std::optional<std::string> StorePresence(const TOptionArg& arg, TAppParams& p) {
  // Writes false when the option is absent, replacing whatever the field held. That suits fields
  // with no other option behind them; a field that an alias also sets needs SetWhenGiven.
  p.*Field = arg.Given;
  return std::nullopt;
}

// The column an option asks for: the row of COLUMNS that names it.
constexpr const TColumnDef* ColumnOf(const TOptionDef& o) {
  for (const TColumnDef& c : COLUMNS) {
    if (c.Option == o.LongName) return &c;
  }
  return nullptr;
}

// Switches the option's column on when it is given; a column an alias may have switched on
// stays on.
std::optional<std::string> ReadColumnOption(const TOptionArg& arg, TAppParams& p) {
  if (arg.Given) p.*ColumnOf(arg.Option)->Shown = true;
  return std::nullopt;
}

// The option's value as typed; an empty value is kept.
template <std::string TAppParams::*Field>
std::optional<std::string> StoreValue(const TOptionArg& arg, TAppParams& p) {
  // An absent option leaves the default alone, while "-sl=" with nothing after it makes the list
  // separator empty.
  if (arg.Given) p.*Field = arg.Value();
  return std::nullopt;
}

// A "1"/"0" value, in either letter case.
std::optional<std::string> ReadBoolInto(const TOptionArg& arg, bool& field) {
  if (!arg.Given) return std::nullopt;
  const std::string_view name = LookupName(arg.Option);
  if (arg.Parser.TryGetOptionValueAsBool(name, field, "1", "0", /*ignoreCase=*/true)) {
    return std::nullopt;
  }
  return "Invalid value for option \"-" + std::string(name) + "\": " + arg.Value() +
         "\nExpected: 1 or 0";
}

template <bool TAppParams::*Field>
std::optional<std::string> ReadBool(const TOptionArg& arg, TAppParams& p) {
  return ReadBoolInto(arg, p.*Field);
}

// Switches the option's line colour on or off.
std::optional<std::string> ReadLineColorOption(const TOptionArg& arg, TAppParams& p) {
  return ReadBoolInto(arg, p.*LineColorOf(arg.Option)->Enabled);
}

std::optional<std::string> ReadLimit(const TOptionArg& arg, TAppParams& p) {
  if (!arg.Given) return std::nullopt;
  const std::string value = arg.Value();
  std::string msg;
  // Mode and count are filled by one call, as a value such as "l5" holds both: the last files,
  // five of them.
  if (TryStrToLimit(value, p.LimitMode, p.LimitCount, msg)) return std::nullopt;
  std::string text = "Invalid value for \"--limit\" option: " + value;
  // The converter may explain what is wrong with the value; the reason then goes on a line of its
  // own.
  if (!msg.empty()) text += "\n" + msg;
  return text;
}

std::optional<std::string> ReadSortBy(const TOptionArg& arg, TAppParams& p) {
  if (!arg.Given) return std::nullopt;
  std::string value = arg.Value();
  if (value.empty()) value = "name";
  if (TryStrToSortBy(value, p.SortBy)) return std::nullopt;
  return "Invalid value for \"-sb\" option: " + value +
         "\nAvailable values: " + SortColumnNames("\"", ", ", "\"") + ".";
}

// Reads after -sb, whose column decides whether a direction means anything.
std::optional<std::string> ReadSortDirection(const TOptionArg& arg, TAppParams& p) {
  if (!arg.Given) return std::nullopt;
  const std::string value = arg.Value();
  // The value is checked before the sort column is looked at, so a bad direction is an error even
  // where the direction would have no effect.
  if (!TryStrToSortDirection(value, p.SortDirection)) {
    return "Invalid value for \"-sd\" option: " + value +
           "\nExpected: \"a\" or \"ascending\" or \"d\" or \"descending\".";
  }
  // A direction without a column is harmless, so it earns a hint and the run goes on. The test
  // relies on ReadSortBy having stored the column, which the order of OPTION_HANDLERS ensures.
  if (p.SortBy == sbNone) {
    arg.Hints.emplace_back(
        "Hint: Option \"-sd\" will not be used. Not specified column to sort in the \"-sb\" "
        "option.");
  }
  return std::nullopt;
}

// Without a value the option switches case-sensitive highlighting on.
std::optional<std::string> ReadHighlightCaseSensitive(const TOptionArg& arg, TAppParams& p) {
  // Must come before ReadBool, which expects "1" or "0" and would report an empty value as
  // invalid.
  if (arg.Given && arg.Value().empty()) {
    p.HighlightStrCaseSensitive = true;
    return std::nullopt;
  }
  // Also taken when the option is absent; ReadBool then returns at once and the default stays.
  return ReadBool<&TAppParams::HighlightStrCaseSensitive>(arg, p);
}

// Every line colour LINE_COLORS lists, and the user's two strings.
std::optional<std::string> ReadHighlightNone(const TOptionArg& arg, TAppParams& p) {
  if (!arg.Given) return std::nullopt;
  for (const TLineColorDef& c : LINE_COLORS) p.*c.Enabled = false;
  p.HighlightStr.clear();
  p.HighlightStr2.clear();
  return std::nullopt;
}

// Joins a row of OPTIONS to the function that reads it. The position of an entry carries meaning:
// -l and -of come before the single columns, -sb before -sd, and -hn at the end.
struct TOptionHandler {
  TOptionId Option;
  TReadOption Read;
};

// Processing order, which decides which invalid value is reported when there are several and
// which option wins where two set the same field.
constexpr TOptionHandler OPTION_HANDLERS[] = {
    {oiLong, &ReadLongFormat},
    {oiOutFormat, &ReadOutFormat},
    {oiSizeBytes, &ReadColumnOption},
    {oiSize, &ReadColumnOption},
    {oiDateWrite, &ReadColumnOption},
    {oiDateAccess, &ReadColumnOption},
    {oiLimit, &ReadLimit},
    {oiListSeparator, &StoreValue<&TAppParams::ListSeparator>},
    {oiDateTimeSeparator, &StoreValue<&TAppParams::DateTimeSeparator>},
    {oiCaseSensitive, &ReadBool<&TAppParams::CaseSensitive>},
    {oiShowErrors, &ReadBool<&TAppParams::ShowErrors>},
    {oiSortBy, &ReadSortBy},
    {oiSortDirection, &ReadSortDirection},
    {oiNumbers, &ReadColumnOption},
    {oiCurrentDir, &StorePresence<&TAppParams::SearchCurrentDir>},
    {oiCrc, &ReadColumnOption},
    {oiMd5, &ReadColumnOption},
    {oiSha1, &ReadColumnOption},
    {oiSha2, &ReadColumnOption},
    {oiListDirs, &StorePresence<&TAppParams::ListDirsMode>},
    {oiSummary, &SetWhenGiven<&TAppParams::ShowSummary>},
    {oiHighlightStr, &StoreValue<&TAppParams::HighlightStr>},
    {oiHighlightStr2, &StoreValue<&TAppParams::HighlightStr2>},
    {oiHighlightStrCaseSensitive, &ReadHighlightCaseSensitive},
    {oiHighlightShellScripts, &ReadLineColorOption},
    {oiHighlightSoLibs, &ReadLineColorOption},
    // After the highlight options, so that -hn wins over them.
    {oiHighlightNone, &ReadHighlightNone},
};

// Each row of rows names one option of OPTIONS (by the option's name field), and the options
// that read names are exactly those the rows name.
template <typename TRow, size_t N>
constexpr bool OptionsAgreeWith(const std::array<TRow, N>& rows, std::string_view TOptionDef::*name,
                                TReadOption read) {
  for (const TRow& row : rows) {
    size_t named = 0;
    for (const TOptionDef& o : OPTIONS) named += o.*name == row.Option ? 1 : 0;
    if (named != 1) return false;
  }
  for (const TOptionHandler& h : OPTION_HANDLERS) {
    bool named = false;
    for (const TRow& row : rows) named = named || OPTIONS[h.Option].*name == row.Option;
    if ((h.Read == read) != named) return false;
  }
  return true;
}
static_assert(OptionsAgreeWith(COLUMNS, &TOptionDef::LongName, &ReadColumnOption),
              "each column's option is in OPTIONS and read as a column");
static_assert(OptionsAgreeWith(LINE_COLORS, &TOptionDef::ShortName, &ReadLineColorOption),
              "each line colour's option is in OPTIONS and read as one");

// A line colour's option shows the colour's default in its help, and no other option does.
constexpr bool LineColorDefaultsAgree() {
  for (const TOptionDef& o : OPTIONS) {
    bool named = false;
    for (const TLineColorDef& c : LINE_COLORS) named = named || c.Option == o.ShortName;
    if ((o.Default == ddLineColor) != named) return false;
  }
  return true;
}
static_assert(LineColorDefaultsAgree(), "the line colours' options show their defaults");

// An option that asks for a text instead of a search. ReadOptions returns its Action as soon as it
// finds the option given, and TApp::ProcessOptions writes the text.
struct TInfoRequest {
  TOptionId Option;
  TOptionsAction Action;
};

// The requests that end the run before any value is read, in the order they win over each other
// and over the parse errors: the short version over everything, the help over the version.
constexpr TInfoRequest INFO_REQUESTS[] = {
    {oiVersionShort, oaShowShortVersion},
    {oiHelp, oaShowHelp},
    {oiHelpHidden, oaShowHelp},
    {oiVersion, oaShowBanner},
};

// Every option is read exactly once: either as a request or by one handler.
constexpr bool EveryOptionReadOnce() {
  for (size_t id = 0; id < OPTION_COUNT; ++id) {
    // Counts the entries for this id across both tables. Zero would mean an option that the parser
    // accepts and the program ignores; two would mean that one reading could override the other.
    size_t readers = 0;
    for (const TOptionHandler& h : OPTION_HANDLERS) readers += h.Option == id ? 1 : 0;
    for (const TInfoRequest& r : INFO_REQUESTS) readers += r.Option == id ? 1 : 0;
    if (readers != 1) return false;
  }
  return true;
}
static_assert(EveryOptionReadOnce(), "each option has one handler or is one request");

// Takes its strings and hints by value so that callers can move theirs in; an action with nothing
// to say is written with the action alone.
TOptionsOutcome Outcome(TOptionsAction action, std::string message = {},
                        std::vector<std::string> hints = {}) {
  TOptionsOutcome outcome;
  outcome.Action = action;
  outcome.ErrorMessage = std::move(message);
  outcome.Hints = std::move(hints);
  return outcome;
}

// Hints gathered before the failure travel with it. With "-sb=none -sd=a -hs=x" the user sees the
// hint about -sd first and then the error about -hs.
TOptionsOutcome Failed(std::string message, std::vector<std::string> hints = {}) {
  return Outcome(oaShowError, std::move(message), std::move(hints));
}

// An option of the synopsis without a value, by the name the parser knows it by.
std::string Synopsis(const TOptionDef& o) {
  return std::string(o.ShortName.empty() ? " [--" : " [-").append(LookupName(o)).append("]");
}

// The options of the columns, digests or not, in column order.
std::string ColumnOptionsUsage(bool digests) {
  std::string usage;
  for (const TColumnDef& c : COLUMNS) {
    if (c.Digest.has_value() != digests) continue;
    for (const TOptionDef& o : OPTIONS) {
      if (o.LongName == c.Option) usage += Synopsis(o);
    }
  }
  return usage;
}

// The options of the line colours, in LINE_COLORS order.
std::string LineColorOptionsUsage() {
  std::string usage;
  for (const TLineColorDef& c : LINE_COLORS) {
    for (const TOptionDef& o : OPTIONS) {
      if (o.ShortName == c.Option) usage += Synopsis(o);
    }
  }
  return usage;
}

}  // namespace

std::string HelpUsageText(const std::string& exe) {
  return "\nUsage: " + exe + " FILES [-c]" + ColumnOptionsUsage(/*digests=*/false) +
         " [-u] [-of=s|l|w] [-l] [-cs=1|0] [-sd=a|d] [-sb=[" + SortColumnNames("", "|", "") +
         "]] [-hus=STR] [-hus2=STR] [-husc=[1|0]]" + LineColorOptionsUsage() +
         " [-hn] [-lm=n|X|fX|lX]" + ColumnOptionsUsage(/*digests=*/true) +
         " [-ld] [-err=[1|0]] [-h] [-V] [-vs]\n"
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
  // The rule is a string_view, which has no + with a literal in this form; making a string of it
  // first lets the rest be joined on.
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

void RegisterOptionTable(TZKCmdLineParser& parser, const TAppParams& params) {
  parser.SetArgSource(asCommandLine);
  parser.SetHelpLayout(HELP_LAYOUT_TWO_COLUMNS);
  parser.SetAllowDuplicateNames(true);
  parser.SetCollectUnknownParams(true);

  for (const TOptionDef& o : OPTIONS) {
    const std::string description = std::string(o.Description) + DescriptionDefault(o, params);
    parser.RegisterOption(std::string(o.ShortName), std::string(o.LongName), o.ValueKind, o.Hidden,
                          description, std::string(o.UsageArgName), std::string(o.Category));
  }
  for (const TExtraInfo& e : EXTRA_INFOS) {
    parser.SetOptionExtraInfo(std::string(LookupName(OPTIONS[e.Option])),
                              e.Make != nullptr ? e.Make() : std::string(e.Text),
                              EXTRA_INFO_INDENT);
  }
}

// Needs a parser whose options are registered. The hidden "?" option has an empty category, which
// no entry of CATEGORIES asks for.
std::string HelpOptionsText(const TZKCmdLineParser& parser) {
  std::string help = std::string(RULE) +
                     "\n<color=yellow>FILES</color> - Any combination of file names / masks.\n"
                     "        E.g.: picture.png *build*.log \"long file name*\"\n" +
                     std::string(RULE) + "\n";
  for (const TCategory& c : CATEGORIES) {
    // Puts a blank line between groups but not before the first. Comparing addresses works because
    // c is a reference into CATEGORIES; a copy would differ from the first entry every time.
    if (&c != &CATEGORIES[0]) help += "\n";
    help += "<color=yellow>" + std::string(c.Title) + "</color>\n" +
            parser.OptionsUsageText(HELP_PREFIX, c.Name, HELP_MAX_LINE_LEN, HELP_SEPARATOR,
                                    HELP_NAMES_COLUMN_WIDTH) +
            "\n";
  }
  return help;
}

// Works in stages, each of which can end the reading: no arguments, information requests, parse
// errors, option values, file masks. After a failure params may be partly filled, which does no
// harm as TApp ends the run on every outcome but oaRun.
TOptionsOutcome ReadOptions(const TZKCmdLineParser& parser, TAppParams& params) {
  // Ahead of the requests, as it cannot meet one: with no argument no option is given either.
  if (parser.Argv().empty()) return Outcome(oaShowHelp);
  for (const TInfoRequest& r : INFO_REQUESTS) {
    // Going by the table and not by the command line, "-h -vs" prints the short version. As parse
    // errors are looked at later, a mistyped option next to --help still brings up the help.
    if (Given(parser, r.Option)) return Outcome(r.Action);
  }
  // Stops before the handlers, so that none of them reads values from a command line the parser
  // has rejected.
  if (parser.ErrorCount() > 0) return Failed(parser.ErrorsText());

  std::vector<std::string> hints;
  for (const TOptionHandler& h : OPTION_HANDLERS) {
    // Built for every handler, given or not, because StorePresence also has to record that an
    // option is absent.
    const TOptionArg arg{parser, OPTIONS[h.Option], Given(parser, h.Option), hints};
    // The first failure ends the loop, so one bad value is reported at a time. With "-lm=y -of=x"
    // it is the output format, whose handler comes earlier in the table.
    if (std::optional<std::string> error = h.Read(arg, params)) {
      return Failed(std::move(*error), std::move(hints));
    }
  }

  // Masks are taken after the options, in two groups: first the parameters no option claimed, then
  // those after "--". So "gcc* -- -x" gives the masks "gcc*" and "-x", the second of which would
  // otherwise be taken for an option.
  for (int32_t i = 0; i < parser.UnknownParamCount(); ++i) {
    params.FileMasks->Add(parser.GetUnknownParam(i).Param);
  }
  for (int32_t i = 0; i < parser.TrailingParamCount(); ++i) {
    params.FileMasks->Add(parser.GetTrailingParam(i));
  }
  // Listing the PATH directories searches for nothing, so it is the one mode that does without a
  // mask. FileMasks itself must exist by now; TApp::Init creates it.
  if (params.FileMasks->Count() == 0 && !params.ListDirsMode) {
    return Failed("You must provide at least one file name/mask.", std::move(hints));
  }
  // Hints go along with a successful outcome too, and are written before the search starts.
  return Outcome(oaRun, {}, std::move(hints));
}
