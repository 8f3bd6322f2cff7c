// TZKCmdLineParser: short and long options with values, non-option arguments, the stop-parsing
// switch, error records, and the grouped option help. Parsing never raises; it records errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Both the line end written into help and error texts and the separator at which extra option
// texts are split.
inline constexpr std::string_view ENDL = "\n";
inline constexpr std::string_view LONGOPTPREFIX = "--";
inline constexpr char EQCHAR = '=';
// The same text as LONGOPTPREFIX; only an argument equal to it as a whole is the switch, which
// ClassifyArg tests first.
inline constexpr std::string_view DEFAULTSTOPPARSINGSWITCH = "--";
// A set of single characters, each a prefix by itself, not a two-character prefix.
inline constexpr std::string_view SHORTOPTPREFIXES = "-/";
inline constexpr std::string_view DEFAULTUSAGEARGNAME = "ARG";

// vkNone makes an inline value an error, vkRequired makes a missing value one, and vkOptional
// accepts both forms.
enum TClpValueKind : int32_t { vkNone = 0, vkRequired = 1, vkOptional = 2 };
enum TClpArgSource : int32_t { asNone = 0, asCommandLine = 1 };
// The form of an argument by its text alone, before any registered option is consulted. Only
// akPlain and akQuoted arguments can become the value of the option before them.
enum TClpArgKind : int32_t {
  akPlain,
  akShortOption,
  akShortOptionValue,
  akLongOption,
  akLongOptionValue,
  akPrefixOnly,
  akStopSwitch,
  akQuoted
};

using TArgv = std::vector<std::string>;

// Holds the registration and the outcome of parsing together: Parse writes Value and Exists, and
// the other fields come from the Register calls.
struct TClpOption {
  std::string ShortName;
  std::string LongName;
  // As found in the arguments, surrounding quotes included.
  std::string Value;
  TClpValueKind ValueKind = vkNone;
  bool Exists = false;
  bool Hidden = false;
  std::string Description;
  std::string UsageArgName;
  std::string Category;
};

struct TClpError {
  std::string Param;
  std::string ErrorMsg;
  // Zero-based index among the non-empty arguments; ErrorsText adds 1 for display.
  int32_t Position = 0;
};

struct TClpUnknownParam {
  std::string Param;
  int32_t Position = 0;
};

struct TClpOptionExtraInfo {
  std::string OptionName;
  // Blanks put before each line of Text; zero or less means none.
  int32_t Indent = 0;
  std::string Text;
};

// Working record for one non-empty argument during Parse.
struct TClpParam {
  std::string Str;
  std::string OptionName;
  TClpArgKind Kind = akPlain;
  // True once the argument is dealt with, by itself or as the value of the option before it.
  bool Parsed = false;
};

TClpArgKind ClassifyArg(std::string_view arg);
int32_t FindBreakPos(std::string_view s, int32_t maxPos);
std::string WrapText(std::string_view text, int32_t maxLen, int32_t indent);

// The process arguments after the program name; set by main before the parser reads them.
void SetProcessArguments(int argc, const char* const* argv);
const TArgv& ProcessArguments();
const std::string& ProcessArgument0();

class TZKCmdLineParser {
 public:
  TZKCmdLineParser() = default;

  // Changing the source discards the current list, including one given through SetArgv; a custom
  // list is therefore set after this call.
  void SetArgSource(TClpArgSource source);
  // For tests and callers with their own list; replaces Argv.
  void SetArgv(TArgv argv) { argv_ = std::move(argv); }
  // Must be on before Parse for non-option arguments to be kept; arguments after the stop switch
  // are kept either way.
  void SetCollectUnknownParams(bool v) { collectUnknownParams_ = v; }
  void SetAllowDuplicateNames(bool v) { allowDuplicateNames_ = v; }
  void SetHelpLayout(int32_t v) { helpLayout_ = v; }

  void RegisterOption(const std::string& shortName, const std::string& longName,
                      TClpValueKind valueKind, bool hidden, const std::string& description,
                      const std::string& usageArgName, const std::string& category);
  void RegisterShortOption(const std::string& shortName, TClpValueKind valueKind, bool hidden,
                           const std::string& description, const std::string& usageArgName,
                           const std::string& category);
  void RegisterLongOption(const std::string& longName, TClpValueKind valueKind, bool hidden,
                          const std::string& description, const std::string& usageArgName,
                          const std::string& category);
  // The text appears in the help below the option's description, split into lines at ENDL.
  void SetOptionExtraInfo(const std::string& optionName, const std::string& text, int32_t indent);

  // The lookups return an index into Options(), or -1 for an empty or unknown name; they compare
  // case-sensitively.
  int32_t FindOptionByShortName(std::string_view name) const;
  int32_t FindOptionByLongName(std::string_view name) const;
  int32_t FindOption(std::string_view name) const;
  bool TryGetOptionExtraInfo(std::string_view name, TClpOptionExtraInfo& info) const;

  // Matches against the options registered so far, so registration has to come first. Problems are
  // found through ErrorCount afterwards.
  void Parse();

  bool OptionExists(std::string_view name) const;
  bool LongOptionExists(std::string_view name) const;
  std::string GetOptionValue(std::string_view name, std::string_view defaultValue = {}) const;
  bool TryGetOptionValueAsBool(std::string_view name, bool& value, std::string_view trueValues,
                               std::string_view falseValues, bool ignoreCase) const;
  int32_t ErrorCount() const { return static_cast<int32_t>(errors_.size()); }
  std::string ErrorsText() const;
  int32_t UnknownParamCount() const { return static_cast<int32_t>(unknownParams_.size()); }
  // Valid indexes run from 0 to UnknownParamCount() - 1; the reference points into the parser's
  // own list, so it must not outlive the parser.
  const TClpUnknownParam& GetUnknownParam(int32_t index) const;
  int32_t TrailingParamCount() const { return static_cast<int32_t>(trailingParams_.size()); }
  const std::string& GetTrailingParam(int32_t index) const;

  // An empty category shows every option that is not hidden; otherwise the category must match
  // exactly.
  std::string OptionsUsageText(std::string_view prefix, std::string_view category,
                               int32_t maxLineLen, std::string_view separator,
                               int32_t namesColumnWidth) const;

  const TArgv& Argv() const { return argv_; }
  const std::vector<TClpOption>& Options() const { return options_; }
  const std::vector<TClpError>& Errors() const { return errors_; }
  int32_t HelpLayout() const { return helpLayout_; }

 private:
  void AppendOption(std::string shortName, std::string longName, TClpValueKind valueKind,
                    bool hidden, const std::string& description, const std::string& usageArgName,
                    const std::string& category);

  bool collectUnknownParams_ = false;
  TArgv argv_;
  std::vector<TClpError> errors_;
  std::vector<TClpParam> params_;
  // In registration order, which decides both which duplicate a lookup finds and the order of the
  // help text.
  std::vector<TClpOption> options_;
  std::vector<std::string> trailingParams_;
  std::vector<TClpUnknownParam> unknownParams_;
  std::vector<TClpOptionExtraInfo> extraInfos_;
  // Compared by SetArgSource to tell a real change of source from a repeated call.
  TClpArgSource argSource_ = asNone;
  std::string stopParsingSwitch_{DEFAULTSTOPPARSINGSWITCH};
  bool allowDuplicateNames_ = false;
  int32_t helpLayout_ = 1;
};
