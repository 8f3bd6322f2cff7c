// Option processing in the process: a command line parsed by the program's option table and read
// into TAppParams, with the information requests, the first invalid value and the hints as the
// outcome. What the outcome prints is checked end to end in CmdLineTest.
#include "Options.h"
#include "OptionsRead.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvtest::Defaults;
using korvtest::Read;

// Every field that option processing writes, on one line, so that a failing case shows the
// whole difference.
std::string Describe(const TAppParams& p) {
  // Both sides of a comparison go through this one function, so a difference in a written field
  // becomes a difference in the string, and the failing test prints both lines in full.
  std::ostringstream s;
  // Text fields stand in brackets so that an empty value or outer spaces stay visible: a date
  // separator of " T " prints as dtsep=[ T ]. The four digest flags are written with nothing
  // between them, so CRC32 and SHA1 alone give digests=1010.
  s << "numbers=" << p.ShowNumbers << " bytes=" << p.ShowFileSizeBytes << " size=" << p.ShowFileSize
    << " write=" << p.ShowWriteTime << " access=" << p.ShowAccessTime
    << " summary=" << p.ShowSummary << " limit=" << p.LimitMode << "/" << p.LimitCount << " sep=["
    << p.ListSeparator << "] dtsep=[" << p.DateTimeSeparator << "] cs=" << p.CaseSensitive
    << " errors=" << p.ShowErrors << " sort=" << p.SortBy << "/" << p.SortDirection
    << " cwd=" << p.SearchCurrentDir << " digests=" << p.CalcCrc32 << p.CalcMd5 << p.CalcSha1
    << p.CalcSha2 << " dirs=" << p.ListDirsMode << " hus=[" << p.HighlightStr << "] hus2=["
    << p.HighlightStr2 << "] husc=" << p.HighlightStrCaseSensitive
    << " sh=" << p.HighlightShellScripts << " so=" << p.HighlightSoLibs << " masks=";
  // The list is walked node by node until the null after its last item; an empty list leaves the
  // line ending at "masks=".
  for (PSLItem item = p.FileMasks->First(); item != nullptr; item = item->Next) {
    // One bracket pair per mask keeps order, repeats and spaces apart: the masks b, a and " x "
    // print as [b][a][ x ], which differs from the same masks in another order.
    s << "[" << item->Str << "]";
  }
  return s.str();
}

// The exact text expected when a sort direction is given but no sort column is in effect. It is
// shared by the cases that run normally and by the one where an error follows the hint.
const std::string SORT_DIRECTION_HINT =
    "Hint: Option \"-sd\" will not be used. Not specified column to sort in the \"-sb\" option.";

// One command line that must lead to a normal run. The expectation is stated as a change to the
// defaults, so a case names just the fields its options touch, and a field changed by mistake
// still shows up in the comparison.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  void (*expect)(TAppParams&);  // turns the defaults into what the options give
  // Comes last with an empty default, so a case that leaves it out demands that no hints are
  // produced.
  std::vector<std::string> hints = {};
};

class OptionsRunTest : public ::testing::TestWithParam<RunCase> {};

// The parameters that the options produced are compared with fresh defaults changed by the case's
// own function, both rendered by Describe.
TEST_P(OptionsRunTest, ReadsTheOptionsIntoTheParameters) {
  const RunCase& c = GetParam();
  TAppParams params = Defaults();
  const TOptionsOutcome outcome = Read(c.args, params);
  // The error message is attached because a refused command line fails here first, and its text
  // tells which option was refused.
  EXPECT_EQ(outcome.Action, oaRun) << outcome.ErrorMessage;
  EXPECT_EQ(outcome.ErrorMessage, "");
  EXPECT_EQ(outcome.Hints, c.hints);
  // A second call to Defaults gives the expected side a mask list of its own, so masks read from
  // the command line can't leak into it.
  TAppParams expected = Defaults();
  c.expect(expected);
  EXPECT_EQ(Describe(params), Describe(expected));
}

// Many cases pass "m" because a run without a mask ends in an error unless directories are listed.
// This adds the matching mask to the expected side.
void MaskM(TAppParams& p) {
  p.FileMasks->Add("m");
}

// Shared by the spellings -l, --long and -of=L, which holds them to the same four columns and
// flags.
void LongFormatAndMaskM(TAppParams& p) {
  p.ShowNumbers = p.ShowFileSize = p.ShowWriteTime = p.ShowSummary = true;
  MaskM(p);
}

// Builds on the long format, so the full format is checked as a superset of it: the long fields
// plus size in bytes and access time.
void FullFormatAndMaskM(TAppParams& p) {
  LongFormatAndMaskM(p);
  p.ShowFileSizeBytes = p.ShowAccessTime = true;
}

// The closing lambda turns each case's name into the last part of the test's name, so names must
// be unique within the suite and use only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRunTest,
    ::testing::Values(
        RunCase{"MaskAlone", {"m"}, &MaskM}, RunCase{"Long", {"-l", "m"}, &LongFormatAndMaskM},
        RunCase{"LongByItsLongName", {"--long", "m"}, &LongFormatAndMaskM},
        RunCase{"OutFormatLong", {"-of=L", "m"}, &LongFormatAndMaskM},
        RunCase{"OutFormatFullInAnyCaseAndSpaces", {"-of= FuLl ", "m"}, &FullFormatAndMaskM},
        // -of=s never clears what -l set.
        RunCase{"OutFormatSimpleKeepsLong", {"-of=simple", "-l", "m"}, &LongFormatAndMaskM},
        RunCase{"ColumnFlags",
                {"-s", "-S", "-dw", "-da", "-n", "-u", "m"},
                [](TAppParams& p) {
                  // Six options stand for six separate flags; -s and -S given together must leave
                  // both size fields on, neither replacing the other.
                  p.ShowFileSizeBytes = p.ShowFileSize = p.ShowWriteTime = p.ShowAccessTime = true;
                  p.ShowNumbers = p.ShowSummary = true;
                  MaskM(p);
                }},
        RunCase{"LimitNumber",
                {"-lm=5", "m"},
                [](TAppParams& p) {
                  // A bare number means the first files: -lm=5 gives the same mode and count as
                  // "first 5" in the next case.
                  p.LimitMode = lmFirst;
                  p.LimitCount = 5;
                  MaskM(p);
                }},
        RunCase{"LimitFirstWithASpace",
                {"-lm=first 5", "m"},
                [](TAppParams& p) {
                  p.LimitMode = lmFirst;
                  p.LimitCount = 5;
                  MaskM(p);
                }},
        RunCase{"LimitLastByTheLongName",
                {"--limit=l3", "m"},
                [](TAppParams& p) {
                  // The one-letter form needs no space before its number: l3 splits into the mode
                  // "last" and the count 3.
                  p.LimitMode = lmLast;
                  p.LimitCount = 3;
                  MaskM(p);
                }},
        RunCase{"LimitZeroIsFirstZero",
                {"-lm=0", "m"},
                [](TAppParams& p) {
                  // Only the mode is changed here, so the count has to equal its default after
                  // -lm=0. A limit of zero is therefore a mode of its own and not the same as no
                  // limit.
                  p.LimitMode = lmFirst;
                  MaskM(p);
                }},
        RunCase{"LimitNone", {"-lm=5", "-lm=none", "m"}, &MaskM},
        RunCase{"SeparatorsAsTyped",
                {"-sl=", "-sdt= T ", "m"},
                [](TAppParams& p) {
                  // "-sl=" carries an explicit empty value, which must be stored as an empty
                  // separator. The spaces around T are kept as well, unlike those around the value
                  // of -of, which are ignored.
                  p.ListSeparator = "";
                  p.DateTimeSeparator = " T ";
                  MaskM(p);
                }},
        RunCase{"CaseSensitivityAndErrorsOff",
                {"-cs=0", "-err=0", "m"},
                [](TAppParams& p) {
                  p.CaseSensitive = p.ShowErrors = false;
                  MaskM(p);
                }},
        // Without a value -sb sorts by name; the mask comes first, or -sb would take it.
        RunCase{"SortByWithoutValueIsName",
                {"m", "-sb"},
                [](TAppParams& p) {
                  p.SortBy = sbName;
                  MaskM(p);
                }},
        RunCase{"SortBySizeDescending",
                {"-sb=size", "-sd=descending", "m"},
                [](TAppParams& p) {
                  // With a column chosen the direction has something to act on, so this case
                  // expects no hint.
                  p.SortBy = sbSize;
                  p.SortDirection = sdDescending;
                  MaskM(p);
                }},
        RunCase{"SortDirectionWithoutColumnHints",
                {"-sd=d", "m"},
                [](TAppParams& p) {
                  // The direction is stored even though it has no effect without a column; the
                  // hint informs the user and the run still goes ahead.
                  p.SortDirection = sdDescending;
                  MaskM(p);
                },
                {SORT_DIRECTION_HINT}},
        RunCase{"SortByNoneStillHints", {"-sb=NONE", "-sd=a", "m"}, &MaskM, {SORT_DIRECTION_HINT}},
        RunCase{"CurrentDirAndDigests",
                {"-c", "--crc", "--md5", "--sha1", "--sha2", "m"},
                [](TAppParams& p) {
                  p.SearchCurrentDir = p.CalcCrc32 = p.CalcMd5 = p.CalcSha1 = p.CalcSha2 = true;
                  MaskM(p);
                }},
        RunCase{"ListDirsNeedsNoMask", {"-ld"}, [](TAppParams& p) { p.ListDirsMode = true; }},
        RunCase{"HighlightStrings",
                {"-hus=a", "--highlight-str2=b", "m", "-husc"},
                [](TAppParams& p) {
                  p.HighlightStr = "a";
                  p.HighlightStr2 = "b";
                  p.HighlightStrCaseSensitive = true;
                  MaskM(p);
                }},
        RunCase{"ShellScriptsAndLibrariesOff",
                {"-hs=0", "-hl=0", "-husc=1", "m"},
                [](TAppParams& p) {
                  p.HighlightShellScripts = p.HighlightSoLibs = false;
                  p.HighlightStrCaseSensitive = true;
                  MaskM(p);
                }},
        // -hn wins over the options it overrides, wherever it stands.
        RunCase{"HighlightNoneWins",
                {"-hn", "-hs=1", "-hl=1", "-hus=a", "-hus2=b", "m"},
                [](TAppParams& p) {
                  // Neither highlight string is set here: the values a and b from -hus and -hus2
                  // must be gone, leaving both fields at their defaults.
                  p.HighlightShellScripts = p.HighlightSoLibs = false;
                  MaskM(p);
                }},
        // Non-option arguments in order, then those after "--", none trimmed or de-duplicated.
        RunCase{"MasksInOrderThenTrailing",
                {"b", "-n", "a", "--", "-c", "a", " x "},
                [](TAppParams& p) {
                  // The "-c" after "--" has to arrive as a mask. Were it read as an option,
                  // SearchCurrentDir would change and the comparison would fail.
                  p.ShowNumbers = true;
                  for (const char* mask : {"b", "a", "-c", "a", " x "}) p.FileMasks->Add(mask);
                }}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// One command line that must not lead to a normal run: it ends in an information request or an
// error. Message and hints default to empty, so the help and version cases also demand that
// neither is reported.
struct EndCase {
  const char* name;
  std::vector<std::string> args;
  TOptionsAction action;
  std::string message = {};
  std::vector<std::string> hints = {};
};

class OptionsEndTest : public ::testing::TestWithParam<EndCase> {};

// Only the outcome is compared; what the parameters hold after such an ending is not part of the
// expectation.
TEST_P(OptionsEndTest, EndsTheRunWithTheRequestOrTheFirstError) {
  const EndCase& c = GetParam();
  TAppParams params = Defaults();
  const TOptionsOutcome outcome = Read(c.args, params);
  EXPECT_EQ(outcome.Action, c.action);
  EXPECT_EQ(outcome.ErrorMessage, c.message);
  EXPECT_EQ(outcome.Hints, c.hints);
}

// The common tail of the message for the options that take 1 or 0, appended to the line naming the
// option and the value as typed: -cs=yes gives the line ending in "yes", then this one.
const std::string BOOL_EXPECTED = "\nExpected: 1 or 0";

// Several cases give more than one reason to end, which fixes the precedence: short version, help,
// version, parse errors, then bad values. Parse errors are listed together with positions counted
// from 1, while of several bad values only one is reported. In the parse error case -of=x is
// absent from the message, since its value is not looked at by then.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsEndTest,
    ::testing::Values(
        EndCase{"NoArgumentsShowTheHelp", {}, oaShowHelp},
        EndCase{"HelpWinsOverParseErrors", {"-zz", "--help"}, oaShowHelp},
        EndCase{"ShortHelp", {"m", "-h"}, oaShowHelp}, EndCase{"HiddenHelp", {"-?"}, oaShowHelp},
        EndCase{"VersionWinsOverParseErrors", {"-zz", "-V"}, oaShowBanner},
        EndCase{"HelpWinsOverVersion", {"-V", "-h"}, oaShowHelp},
        EndCase{"ShortVersionWinsOverEverything",
                {"-zz", "--help", "-V", "--version-short"},
                oaShowShortVersion},
        EndCase{"ParseErrorsAllListed",
                {"-zz", "-n=1", "-of=x"},
                oaShowError,
                "zz - Unregistered option  (Position: 1)\n"
                "n - Option does not accept value  (Position: 2)"},
        EndCase{"OutFormat",
                {"-of= lo", "m"},
                oaShowError,
                "Invalid value for output format:  lo\nValid values: s, Simple, l, Long, f, Full"},
        EndCase{"LimitWithReason",
                {"-lm=-1", "m"},
                oaShowError,
                "Invalid value for \"--limit\" option: -1\n"
                "The number of files must be non-negative integer."},
        EndCase{"LimitWithoutReason",
                {"-lm=x5", "m"},
                oaShowError,
                "Invalid value for \"--limit\" option: x5"},
        EndCase{"CaseSensitive",
                {"-cs=yes", "m"},
                oaShowError,
                "Invalid value for option \"-cs\": yes" + BOOL_EXPECTED},
        EndCase{"ShowErrors",
                {"-err=2", "m"},
                oaShowError,
                "Invalid value for option \"-err\": 2" + BOOL_EXPECTED},
        EndCase{"HighlightCaseSensitive",
                {"-husc=2", "m"},
                oaShowError,
                "Invalid value for option \"-husc\": 2" + BOOL_EXPECTED},
        // -hn does not skip the check of the values it overrides.
        EndCase{"ShellScriptsUnderHighlightNone",
                {"-hn", "-hs=on", "m"},
                oaShowError,
                "Invalid value for option \"-hs\": on" + BOOL_EXPECTED},
        EndCase{"SoLibs",
                {"-hl=x", "m"},
                oaShowError,
                "Invalid value for option \"-hl\": x" + BOOL_EXPECTED},
        EndCase{"SortBy",
                {"-sb=date", "m"},
                oaShowError,
                "Invalid value for \"-sb\" option: date\n"
                "Available values: \"name\", \"size\", \"dw\", \"da\"."},
        EndCase{"SortDirection",
                {"-sd=up", "m"},
                oaShowError,
                "Invalid value for \"-sd\" option: up\n"
                "Expected: \"a\" or \"ascending\" or \"d\" or \"descending\"."},
        // Processing order, not command-line order, decides which bad value is reported.
        EndCase{"FirstInProcessingOrder",
                {"-cs=x", "-sb=x", "-of=y", "m"},
                oaShowError,
                "Invalid value for output format: y\nValid values: s, Simple, l, Long, f, Full"},
        EndCase{"CaseSensitiveBeforeShowErrors",
                {"-err=x", "-cs=y", "m"},
                oaShowError,
                "Invalid value for option \"-cs\": y" + BOOL_EXPECTED},
        EndCase{"SortByBeforeSortDirection",
                {"-sd=x", "-sb=y", "m"},
                oaShowError,
                "Invalid value for \"-sb\" option: y\n"
                "Available values: \"name\", \"size\", \"dw\", \"da\"."},
        EndCase{"HighlightCaseBeforeShellScriptsAndSoLibs",
                {"-hl=x", "-hs=y", "-husc=z", "m"},
                oaShowError,
                "Invalid value for option \"-husc\": z" + BOOL_EXPECTED},
        // A hint met before the error is still written, ahead of it.
        EndCase{"HintBeforeALaterError",
                {"-sd=d", "-husc=2", "m"},
                oaShowError,
                "Invalid value for option \"-husc\": 2" + BOOL_EXPECTED,
                {SORT_DIRECTION_HINT}},
        EndCase{"OptionsWithoutMask",
                {"-n", "-S", "-u"},
                oaShowError,
                "You must provide at least one file name/mask."}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The help shows the defaults that the parameters hold when the options are registered.
TEST(OptionsRegisterTest, EveryOptionInHelpOrderWithTheDefaultsOfTheParameters) {
  TAppParams params = Defaults();
  // These two fields must be changed before RegisterOptionTable, which puts the current values
  // into the descriptions. The changed values show that the help text follows the parameters and
  // not fixed wording.
  params.ListSeparator = ";";
  params.ShowErrors = false;
  TZKCmdLineParser parser;
  RegisterOptionTable(parser, params);
  std::vector<std::string> names;
  for (const TClpOption& o : parser.Options()) {
    // An option is named by its short form when it has one, else by its long form: the digest
    // options have no short name and appear as --crc or --sha2.
    names.push_back(o.ShortName.empty() ? "--" + o.LongName : "-" + o.ShortName);
  }
  // The order matters as well as the content. A new or moved option has to be entered here at its
  // place, and the fixed indexes used below shift with it.
  const std::vector<std::string> expected{
      "-c",  "-ld",   "-cs",   "-lm",    "-n",     "-s",  "-S",   "-dw",   "-da",   "-u",  "-of",
      "-l",  "-sl",   "-sdt",  "-err",   "-sb",    "-sd", "-hus", "-hus2", "-husc", "-hn", "-hs",
      "-hl", "--crc", "--md5", "--sha1", "--sha2", "-h",  "-?",   "-V",    "-vs"};
  EXPECT_EQ(names, expected);
  // Stops the test on a wrong count, because the checks below index the options directly, up to
  // 28.
  ASSERT_EQ(parser.Options().size(), expected.size());
  // Index 12 is -sl in the list above, and 14 is -err; the flag set to false is shown as 0.
  EXPECT_EQ(parser.Options()[12].Description, "List separator. Default: \";\"");
  EXPECT_EQ(parser.Options()[14].Description,
            "Display errors. 1 - enabled, 0 - disabled. Default: 0");
  // Index 28 is -?, which is registered and parsed like the others but marked as hidden.
  EXPECT_TRUE(parser.Options()[28].Hidden);
  TClpOptionExtraInfo info;
  // The lookup takes the short name without its dash. These four options carry extra information,
  // and all of it must be indented by the same 32.
  for (const char* name : {"lm", "of", "sb", "sd"}) {
    EXPECT_TRUE(parser.TryGetOptionExtraInfo(name, info)) << name;
    EXPECT_EQ(info.Indent, 32) << name;
  }
}

}  // namespace
