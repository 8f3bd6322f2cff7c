/*
 * Turns a list of argument strings into option values, error records and leftover arguments, and
 * formats the help text for the registered options. Options are registered first and the arguments
 * set; Parse then classifies each non-empty argument, walks the classified list once, and writes
 * what it finds into the option records themselves. The lookups and value getters read those same
 * records afterwards, so before Parse they see options that were not given. Command-line arguments
 * take one more step: SetProcessArguments stores them in a process-wide holder, and SetArgSource
 * copies them into the parser. The help text needs only the registrations and the extra texts, not
 * a parse.
 */
#include "cmdline/CmdLineParser.h"

#include <algorithm>
#include <array>

#include "base/Strings.h"

// Where this parser deliberately departs from the obvious behaviour:
// - "-" and "/" both start a short option, so an absolute path is read as an option named by the
//   rest of the path. Short options are never combined: -ns is the one option "ns".
// - A value-taking option takes the next plain or quoted argument even when its value is
//   optional.
// - WrapText treats a width of zero or less as "no wrapping", so no loop can stall on it.
// - Out-of-range indexes into the unknown and trailing lists yield an empty record instead of
//   undefined behaviour; the parser never raises.

namespace {

constexpr std::string_view UNREGISTERED_OPTION = "Unregistered option";
constexpr std::string_view OPTION_REQUIRES_VALUE = "Option requires value";
constexpr std::string_view OPTION_DOES_NOT_ACCEPT_VALUE = "Option does not accept value";
// Its length goes into the column arithmetic of OptionsUsageText, so the text can change without
// touching the layout code.
constexpr std::string_view NAMES_SEPARATOR = ", ";

// Neither the slash nor the underscore nor the tab is here, so a path like /usr/my_dir is not
// broken at those characters.
constexpr std::string_view WRAPBREAKCHARS = " @!\"#$%()*+,-.:;<=>[\\]^{|}~";
// The escaped quote and backslash make the literal hard to count by eye; the assertion catches a
// character lost or added in an edit.
static_assert(WRAPBREAKCHARS.size() == 27);

// Built at compile time, so testing a character is one array access instead of a search through 27
// characters.
constexpr std::array<bool, 256> MakeBreakCharTable() {
  std::array<bool, 256> table{};
  // The cast matters where char is signed: a byte of 0x80 or above would otherwise give a negative
  // index.
  for (char c : WRAPBREAKCHARS) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> BREAK_CHARS = MakeBreakCharTable();

struct TProcessArgs {
  std::string Arg0;
  TArgv Args;
};

// Function-local so that main may fill it before any other static is built.
TProcessArgs& ProcessArgs() {
  static TProcessArgs args;
  return args;
}

// Only ever lengthens: a string already at or past len stays as it is, and a negative len does
// nothing because the comparison is signed.
void PadTo(std::string& s, int64_t len) {
  if (len > static_cast<int64_t>(s.size())) s.append(static_cast<size_t>(len) - s.size(), ' ');
}

bool IsShortPrefix(char c) {
  return SHORTOPTPREFIXES.find(c) != std::string_view::npos;
}

// akPrefixOnly is left out on purpose of the four: a lone "-" or "--=" names no option, so Parse
// files it with the non-option arguments.
bool IsOptionKind(TClpArgKind kind) {
  return kind == akShortOption || kind == akShortOptionValue || kind == akLongOption ||
         kind == akLongOptionValue;
}

bool IsLongKind(TClpArgKind kind) {
  return kind == akLongOption || kind == akLongOptionValue;
}

bool HasInlineValue(TClpArgKind kind) {
  return kind == akShortOptionValue || kind == akLongOptionValue;
}

std::string ArgNameOf(const TClpOption& opt) {
  return opt.UsageArgName.empty() ? std::string(DEFAULTUSAGEARGNAME) : opt.UsageArgName;
}

// With the argument name FILE, an option "out" gives "--out=FILE" when its value is required,
// "--out=[FILE]" when optional and "--out" when it takes none. An option without a long name gives
// an empty string, which counts as width 0 in the help columns.
std::string LongForm(const TClpOption& opt) {
  std::string s;
  if (opt.LongName.empty()) return s;
  s.append(LONGOPTPREFIX).append(opt.LongName);
  if (opt.ValueKind == vkRequired) s.append("=").append(ArgNameOf(opt));
  if (opt.ValueKind == vkOptional) s.append("=[").append(ArgNameOf(opt)).append("]");
  return s;
}

// The placeholder goes with the short form only when there is no long form to carry it.
std::string ShortForm(const TClpOption& opt, bool withPlaceholder) {
  std::string s;
  if (opt.ShortName.empty()) return s;
  s.append("-").append(opt.ShortName);
  if (withPlaceholder && opt.LongName.empty()) {
    if (opt.ValueKind == vkRequired) s.append(" ").append(ArgNameOf(opt));
    if (opt.ValueKind == vkOptional) s.append(" [").append(ArgNameOf(opt)).append("]");
  }
  return s;
}

// Saturates instead of wrapping, so a size or difference computed in 64 bits keeps its sign and
// order when narrowed.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The order of the tests carries the meaning. The stop switch must be recognised before the prefix
// tests, since "--" also starts like a long option, and "--" must be tried before a single "-", or
// every long option would come out as a short one.
TClpArgKind ClassifyArg(std::string_view arg) {
  if (arg.empty()) return akPlain;
  if (arg == DEFAULTSTOPPARSINGSWITCH) return akStopSwitch;
  // Only the first character is looked at; a closing quote is not required here.
  if (arg.front() == '"') return akQuoted;
  if (arg.size() == 1 && IsShortPrefix(arg[0])) return akPrefixOnly;
  if (arg.size() == 2 && IsShortPrefix(arg[0]) && arg[1] == EQCHAR) return akPrefixOnly;
  if (arg.size() == LONGOPTPREFIX.size() + 1 && arg.starts_with(LONGOPTPREFIX) &&
      arg.back() == EQCHAR)
    return akPrefixOnly;
  // The search starts after the prefix and asks only whether an equals sign is present; Parse does
  // the splitting. "--=x" has one and is longer than the prefix-only form, so it counts as a long
  // option with a value and an empty name.
  if (arg.starts_with(LONGOPTPREFIX)) {
    return arg.substr(LONGOPTPREFIX.size()).find(EQCHAR) != std::string_view::npos
               ? akLongOptionValue
               : akLongOption;
  }
  if (IsShortPrefix(arg.front())) {
    return arg.substr(1).find(EQCHAR) != std::string_view::npos ? akShortOptionValue
                                                                : akShortOption;
  }
  return akPlain;
}

// Returns how many characters go on the line, not an index: the break character itself stays on
// the left. For "ab cd" and maxPos 4 it skips 'c', finds the blank at index 2 and returns 3. The
// result is -1 when there is no break character in reach and also when maxPos exceeds the text, so
// callers must handle both.
int32_t FindBreakPos(std::string_view s, int32_t maxPos) {
  if (s.empty() || maxPos < 1 || static_cast<size_t>(maxPos) > s.size()) return -1;
  for (int32_t pos = maxPos; pos >= 1; --pos)
    if (BREAK_CHARS[static_cast<unsigned char>(s[static_cast<size_t>(pos - 1)])]) return pos;
  return -1;
}

// The first line may use maxLen characters, later ones maxLen minus the indent. "aaa bbb ccc" with
// maxLen 6 and indent 2 takes "aaa " first, then "bbb " within width 4, then the rest, and gives
// "aaa ", "  bbb" and "  ccc". Only the later lines are trimmed, because the first may begin with
// blanks that belong to the layout.
std::string WrapText(std::string_view text, int32_t maxLen, int32_t indent) {
  // A width below 1 cannot hold a character; wrapping at it would never make progress.
  if (static_cast<int64_t>(text.size()) <= indent || maxLen <= 0) return std::string(text);

  // Reaching here means indent < text length, so the indent string stays bounded.
  const size_t indentLen = indent > 0 ? static_cast<size_t>(indent) : 0;
  // Subtracted in 64 bits because a negative indent could push the result past int32_t. An indent
  // of maxLen or more gives a width below 1, for which FindBreakPos returns -1 and the loop falls
  // back to maxLen.
  const int32_t restWidth = ClampToInt32(static_cast<int64_t>(maxLen) - indent);

  std::string result;
  // Only an estimate that saves reallocations; the string still grows if more lines are needed.
  result.reserve(text.size() + text.size() / 8 * (indentLen + 1) + indentLen + 1);

  int32_t p = FindBreakPos(text, maxLen);
  if (p == -1) p = maxLen;
  // A text shorter than maxLen also arrives here with p equal to maxLen, so the cut is limited to
  // what is left.
  size_t take = std::min(static_cast<size_t>(p), text.size());
  result.append(text.substr(0, take)).append(ENDL);
  text.remove_prefix(take);

  while (!text.empty()) {
    p = FindBreakPos(text, restWidth);
    if (p == -1) p = maxLen;  // maxLen >= 1 here, so every round consumes text
    take = std::min(static_cast<size_t>(p), text.size());
    result.append(indentLen, ' ').append(Trim(text.substr(0, take))).append(ENDL);
    text.remove_prefix(take);
  }
  return TrimRight(result);
}

// Replaces what an earlier call stored. The strings are copied, so argv need not outlive the call.
void SetProcessArguments(int argc, const char* const* argv) {
  TProcessArgs& pa = ProcessArgs();
  pa.Arg0.clear();
  pa.Args.clear();
  if (argc <= 0 || argv == nullptr) return;
  if (argv[0] != nullptr) pa.Arg0 = argv[0];
  pa.Args.reserve(static_cast<size_t>(argc - 1));
  // A null entry becomes an empty string, which keeps the indexes of the later arguments; Parse
  // skips it.
  for (int i = 1; i < argc; ++i) pa.Args.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

const TArgv& ProcessArguments() {
  return ProcessArgs().Args;
}

const std::string& ProcessArgument0() {
  return ProcessArgs().Arg0;
}

void TZKCmdLineParser::SetArgSource(TClpArgSource source) {
  // Asking for the current source again leaves the list alone, so one set through SetArgv
  // survives, and the process arguments are not read a second time.
  if (source == argSource_) return;
  argSource_ = source;
  argv_.clear();
  // A copy taken now: SetProcessArguments has to run before this, as later changes to the process
  // arguments do not reach the parser.
  if (source == asCommandLine) argv_ = ProcessArguments();
}

// Duplicate names are always appended: lookups return the first registration, which is what
// AllowDuplicateNames promises, and merging is never asked for by this program.
void TZKCmdLineParser::RegisterOption(const std::string& shortName, const std::string& longName,
                                      TClpValueKind valueKind, bool hidden,
                                      const std::string& description,
                                      const std::string& usageArgName,
                                      const std::string& category) {
  std::string s = Trim(shortName);
  std::string l = Trim(longName);
  // An option with neither name could never be found by a lookup, so it is dropped without an
  // error.
  if (s.empty() && l.empty()) return;
  AppendOption(std::move(s), std::move(l), valueKind, hidden, description, usageArgName, category);
}

// The single-name forms store the name exactly as given: not trimmed, not tested for emptiness.
void TZKCmdLineParser::RegisterShortOption(const std::string& shortName, TClpValueKind valueKind,
                                           bool hidden, const std::string& description,
                                           const std::string& usageArgName,
                                           const std::string& category) {
  AppendOption(shortName, {}, valueKind, hidden, description, usageArgName, category);
}

void TZKCmdLineParser::RegisterLongOption(const std::string& longName, TClpValueKind valueKind,
                                          bool hidden, const std::string& description,
                                          const std::string& usageArgName,
                                          const std::string& category) {
  AppendOption({}, longName, valueKind, hidden, description, usageArgName, category);
}

void TZKCmdLineParser::AppendOption(std::string shortName, std::string longName,
                                    TClpValueKind valueKind, bool hidden,
                                    const std::string& description, const std::string& usageArgName,
                                    const std::string& category) {
  // Exists and Value keep their defaults until Parse sets them. The reference is good only until
  // options_ grows again.
  TClpOption& opt = options_.emplace_back();
  opt.ShortName = std::move(shortName);
  opt.LongName = std::move(longName);
  opt.ValueKind = valueKind;
  opt.Hidden = hidden;
  opt.Description = description;
  opt.UsageArgName = usageArgName;
  opt.Category = category;
}

// Keeps one record for each exact name: a second call with the same name replaces text and indent.
// The name need not be registered, and may be the short or the long one.
void TZKCmdLineParser::SetOptionExtraInfo(const std::string& optionName, const std::string& text,
                                          int32_t indent) {
  auto it = std::find_if(extraInfos_.begin(), extraInfos_.end(),
                         [&](const TClpOptionExtraInfo& e) { return e.OptionName == optionName; });
  TClpOptionExtraInfo& info = it != extraInfos_.end() ? *it : extraInfos_.emplace_back();
  info.OptionName = optionName;
  info.Indent = indent;
  info.Text = text;
}

int32_t TZKCmdLineParser::FindOptionByShortName(std::string_view name) const {
  // Needed because an option with only a long name has an empty ShortName, which an empty search
  // would otherwise match.
  if (name.empty()) return -1;
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i].ShortName == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t TZKCmdLineParser::FindOptionByLongName(std::string_view name) const {
  if (name.empty()) return -1;
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i].LongName == name) return static_cast<int32_t>(i);
  return -1;
}

// Short names win: if "v" is the short name of one option and the long name of another, the first
// is returned.
int32_t TZKCmdLineParser::FindOption(std::string_view name) const {
  const int32_t i = FindOptionByShortName(name);
  return i != -1 ? i : FindOptionByLongName(name);
}

// On a miss, info is left as the caller passed it.
bool TZKCmdLineParser::TryGetOptionExtraInfo(std::string_view name,
                                             TClpOptionExtraInfo& info) const {
  for (const TClpOptionExtraInfo& e : extraInfos_) {
    if (e.OptionName == name) {
      info = e;
      return true;
    }
  }
  return false;
}

// Works in two passes, because deciding whether an option takes the next argument needs that
// argument's kind already known.
void TZKCmdLineParser::Parse() {
  params_.clear();
  for (const std::string& arg : argv_) {
    // Skipped arguments get no position: in "a", "", "-x" the option has position 1, which
    // ErrorsText prints as 2.
    if (arg.empty()) continue;
    TClpParam& p = params_.emplace_back();
    p.Str = arg;
    p.Kind = ClassifyArg(arg);
  }

  for (size_t i = 0; i < params_.size(); ++i) {
    TClpParam& param = params_[i];
    // Set for an argument that the option before it already took as its value.
    if (param.Parsed) continue;
    const int32_t position = ClampToInt32(static_cast<int64_t>(i));

    // Everything after the switch is kept word for word, even what looks like an option, and the
    // walk ends here. A switch that was itself reached after a value-taking option still stops
    // parsing, since it is neither plain nor quoted.
    if (param.Kind == akStopSwitch) {
      param.Parsed = true;
      for (size_t j = i + 1; j < params_.size(); ++j) {
        trailingParams_.push_back(params_[j].Str);
        params_[j].Parsed = true;
      }
      break;
    }

    if (!IsOptionKind(param.Kind)) {
      // Without collecting, a non-option argument is simply dropped; this program always collects.
      if (collectUnknownParams_) unknownParams_.push_back({param.Str, position});
      param.Parsed = true;
      continue;
    }

    // A view into param.Str; it stays valid because params_ no longer grows in this pass.
    std::string_view name = param.Str;
    name.remove_prefix(IsLongKind(param.Kind) ? LONGOPTPREFIX.size() : 1);
    std::string_view value;
    const bool inlineValue = HasInlineValue(param.Kind);
    if (inlineValue) {
      const size_t eq = name.find(EQCHAR);
      // Taken before name is cut on the next line. Only the first equals sign splits: "--out=a=b"
      // gives the name "out" and the value "a=b", and "--out=" gives an empty value.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    param.OptionName = name;
    param.Parsed = true;

    const int32_t idx =
        IsLongKind(param.Kind) ? FindOptionByLongName(name) : FindOptionByShortName(name);
    // An unknown option takes no value, so a plain argument after it is handled on its own as a
    // non-option argument. An empty name, as in "-=x", also ends here.
    if (idx == -1) {
      errors_.push_back({std::string(name), std::string(UNREGISTERED_OPTION), position});
      continue;
    }

    TClpOption& opt = options_[static_cast<size_t>(idx)];
    // Set before the value is checked, so an option recorded with a value error still counts as
    // given.
    opt.Exists = true;
    if (opt.ValueKind == vkRequired || opt.ValueKind == vkOptional) {
      if (inlineValue) {
        // An inline value may be empty without an error, even when a value is required. When an
        // option is repeated, the last value stored wins.
        opt.Value = value;
      } else if (i + 1 < params_.size() &&
                 (params_[i + 1].Kind == akPlain || params_[i + 1].Kind == akQuoted)) {
        // Values starting with a prefix character, such as "-5", are never taken here and must be
        // written inline, as in "--n=-5". Quotes are kept and removed only by GetOptionValue.
        opt.Value = params_[i + 1].Str;
        params_[i + 1].Parsed = true;
      } else if (opt.ValueKind == vkRequired) {
        errors_.push_back({std::string(name), std::string(OPTION_REQUIRES_VALUE), position});
      }
    } else if (inlineValue) {
      errors_.push_back({std::string(name), std::string(OPTION_DOES_NOT_ACCEPT_VALUE), position});
    }
  }
}

// Goes on to the long names when the option with this short name was not given, so either of two
// options sharing the name can answer.
bool TZKCmdLineParser::OptionExists(std::string_view name) const {
  const int32_t s = FindOptionByShortName(name);
  if (s != -1 && options_[static_cast<size_t>(s)].Exists) return true;
  return LongOptionExists(name);
}

bool TZKCmdLineParser::LongOptionExists(std::string_view name) const {
  const int32_t l = FindOptionByLongName(name);
  return l != -1 && options_[static_cast<size_t>(l)].Exists;
}

// The default is for names that are not registered. A registered option that was not given, or
// came without a value, yields its empty Value instead.
std::string TZKCmdLineParser::GetOptionValue(std::string_view name,
                                             std::string_view defaultValue) const {
  const int32_t idx = FindOption(name);
  if (idx == -1) return std::string(defaultValue);
  std::string_view v = options_[static_cast<size_t>(idx)].Value;
  // Removes one surrounding pair; the size test keeps a single quote character from counting as
  // both ends.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Each list holds alternatives split at "|", and the value must equal one of them whole: with
// "yes|1", "yes" matches and "ye" does not. The true list is tried first. When nothing matches or
// the value is empty, the result is false and value is untouched.
bool TZKCmdLineParser::TryGetOptionValueAsBool(std::string_view name, bool& value,
                                               std::string_view trueValues,
                                               std::string_view falseValues,
                                               bool ignoreCase) const {
  std::string v = GetOptionValue(name, "");
  if (v.empty()) return false;
  std::string t(trueValues);
  std::string f(falseValues);
  if (ignoreCase) {
    v = UpperCaseAscii(v);
    t = UpperCaseAscii(t);
    f = UpperCaseAscii(f);
  }
  for (const std::string& item : SplitStrToArray(t, "|")) {
    if (item == v) {
      value = true;
      return true;
    }
  }
  for (const std::string& item : SplitStrToArray(f, "|")) {
    if (item == v) {
      value = false;
      return true;
    }
  }
  return false;
}

// One line for each error in the order met, such as "foo - Unregistered option  (Position: 3)" for
// a stored position of 2; empty when there are none.
std::string TZKCmdLineParser::ErrorsText() const {
  std::string text;
  for (const TClpError& e : errors_) {
    text.append(e.Param)
        .append(" - ")
        .append(e.ErrorMsg)
        .append("  (Position: ")
        .append(std::to_string(static_cast<int64_t>(e.Position) + 1))
        .append(")")
        .append(ENDL);
  }
  return TrimRight(text);
}

const TClpUnknownParam& TZKCmdLineParser::GetUnknownParam(int32_t index) const {
  // Static so that the returned reference outlives the call.
  static const TClpUnknownParam empty;
  if (index < 0 || index >= UnknownParamCount()) return empty;
  return unknownParams_[static_cast<size_t>(index)];
}

const std::string& TZKCmdLineParser::GetTrailingParam(int32_t index) const {
  static const std::string empty;
  if (index < 0 || index >= TrailingParamCount()) return empty;
  return trailingParams_[static_cast<size_t>(index)];
}

// Every help layout uses the two-column layout; it is the only one this program asks for.
std::string TZKCmdLineParser::OptionsUsageText(std::string_view prefix, std::string_view category,
                                               int32_t maxLineLen, std::string_view separator,
                                               int32_t namesColumnWidth) const {
  std::string result;
  if (options_.empty()) return result;
  // Names as wide as the line would leave no room for descriptions, so both widths are replaced
  // together.
  if (namesColumnWidth >= maxLineLen) {
    maxLineLen = 90;
    namesColumnWidth = 30;
  }

  int64_t longCount = 0;
  int64_t shortCount = 0;
  // Hidden options and other categories count here, while the widths below are measured on the
  // shown options alone.
  for (const TClpOption& opt : options_) {
    if (!opt.LongName.empty()) ++longCount;
    if (!opt.ShortName.empty()) ++shortCount;
  }

  auto visible = [&](const TClpOption& opt) {
    return !opt.Hidden && (category.empty() || opt.Category == category);
  };

  int64_t maxShort = 0;
  int64_t maxLong = 0;
  for (const TClpOption& opt : options_) {
    if (!visible(opt)) continue;
    maxShort = std::max<int64_t>(maxShort, ShortForm(opt, longCount == 0).size());
    maxLong = std::max<int64_t>(maxLong, LongForm(opt).size());
  }

  const int64_t prefixLen = static_cast<int64_t>(prefix.size());
  const int64_t sepLen = static_cast<int64_t>(NAMES_SEPARATOR.size());
  const int64_t shortColEnd = prefixLen + maxShort + (shortCount > 0 ? sepLen : 0);
  // With a prefix of 2 blanks, "-o" and "--out=ARG", shortColEnd is 2 + 2 + 2 = 6 and w is 2 + 2 +
  // 9 + 2 = 15, if namesColumnWidth allows it. Names longer than the cap are not cut; they push
  // their own description to the right.
  const int64_t w = std::min<int64_t>(prefixLen + maxShort + maxLong + (longCount > 0 ? sepLen : 0),
                                      namesColumnWidth);
  // Continuation lines start where the descriptions do: after the names column and the separator.
  const int32_t wrapIndent = ClampToInt32(w + static_cast<int64_t>(separator.size()));

  for (const TClpOption& opt : options_) {
    if (!visible(opt)) continue;
    std::string line(prefix);
    if (!opt.ShortName.empty()) {
      line.append(ShortForm(opt, /*withPlaceholder=*/true));
      if (!opt.LongName.empty()) line.append(NAMES_SEPARATOR);
      PadTo(line, prefixLen + maxShort);
    }
    if (!opt.LongName.empty()) {
      if (!opt.ShortName.empty()) {
        PadTo(line, shortColEnd);
      } else {
        // Blanks replace the whole start of the line, prefix included, so that a lone long name
        // stands under the long names of options that have both.
        line.assign(static_cast<size_t>(shortColEnd), ' ');
      }
      line.append(LongForm(opt));
    }
    PadTo(line, w);
    line.append(separator).append(opt.Description);
    line = WrapText(line, maxLineLen, wrapIndent);

    TClpOptionExtraInfo info;
    // Added after wrapping, so these lines keep their own breaks and indent whatever maxLineLen
    // is. Text stored under the short name is preferred.
    if (TryGetOptionExtraInfo(opt.ShortName, info) || TryGetOptionExtraInfo(opt.LongName, info)) {
      const size_t indent = info.Indent > 0 ? static_cast<size_t>(info.Indent) : 0;
      for (const std::string& piece : SplitStrToArray(info.Text, ENDL))
        line.append(ENDL).append(indent, ' ').append(piece);
    }
    result.append(line).append(ENDL);
  }
  return TrimRight(result);
}
