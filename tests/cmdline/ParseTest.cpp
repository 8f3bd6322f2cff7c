/*
 * Checks how an argument vector turns into options, errors, unknown parameters and trailing
 * parameters, and how these are read back. Most tests build a fresh TZKCmdLineParser, register
 * options, hand over arguments with SetArgv, call Parse and compare what the queries return. Names
 * are resolved during Parse, so registration comes first and options read as not given until Parse
 * has run. Classification, parsing and boolean reading are driven by tables, where a new rule
 * needs one more row. The process-wide argument store outlives every parser, so the test that
 * fills it also empties it at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/CmdLineParser.h"

namespace {

// Arg is classified on its own, so the expected kind cannot depend on neighbouring arguments or on
// registered options.
struct ClassifyCase {
  const char* Arg;
  TClpArgKind Kind;
};

// A leading quote wins over any prefix, so "-x" in quotes is akQuoted. Otherwise the name ends at
// the first equals sign after the prefix: "-x=a=b" has the name x and the value a=b, and "-==" has
// an empty name and the value "=". One of the two parts may be empty and the argument is still an
// option with a value, as in "--x=" or "-=x". When both are empty, as in "-=" or "--=", it is
// akPrefixOnly.
constexpr ClassifyCase CLASSIFY_CASES[] = {
    {"--", akStopSwitch},
    {"\"quoted", akQuoted},
    {"\"-x\"", akQuoted},
    {"\"", akQuoted},
    {"-", akPrefixOnly},
    {"/", akPrefixOnly},
    {"-=", akPrefixOnly},
    {"/=", akPrefixOnly},
    {"--=", akPrefixOnly},
    {"--x", akLongOption},
    {"---x", akLongOption},  // a long option named -x
    {"--x=1", akLongOptionValue},
    {"--=x", akLongOptionValue},
    {"--x=", akLongOptionValue},
    {"-x", akShortOption},
    {"-ns", akShortOption},    // never split into -n -s
    {"-help", akShortOption},  // one short option named help
    {"/usr", akShortOption},
    {"/usr/bin", akShortOption},
    {"-x=1", akShortOptionValue},
    {"-=x", akShortOptionValue},
    {"-x=a=b", akShortOptionValue},
    {"/a=b", akShortOptionValue},
    {"-==", akShortOptionValue},
    {"plain", akPlain},
    {"gcc*", akPlain},
    {"a-b", akPlain},
    {"=", akPlain},
    {"x\"", akPlain},
};

TEST(ClassifyArg, Table) {
  for (const ClassifyCase& c : CLASSIFY_CASES) {
    EXPECT_EQ(ClassifyArg(c.Arg), c.Kind) << "argument: " << c.Arg;
  }
}

// The parser under test carries a small set of options resembling the application's.
void RegisterSample(TZKCmdLineParser& p) {
  p.SetAllowDuplicateNames(true);
  // Every test here that expects unknown parameters turns this on before it calls Parse.
  p.SetCollectUnknownParams(true);
  p.RegisterOption("cs", "case-sensitive", vkRequired, false, "Case", "1|0", "main");
  p.RegisterOption("n", "numbers", vkNone, false, "Numbers", "", "main");
  // The only option of the sample with an optional value; the rows about a value that may be
  // missing rely on it.
  p.RegisterOption("sb", "sort-by", vkOptional, false, "Sort", "COL", "sorting");
  p.RegisterOption("s", "size-bytes", vkNone, false, "Bytes", "", "main");
  p.RegisterOption("S", "size", vkNone, false, "Size", "", "main");
  p.RegisterShortOption("x", vkRequired, false, "X", "", "main");
  // Has no short name, which is why the "-crc" row expects an unregistered option while "--crc"
  // would match.
  p.RegisterLongOption("crc", vkNone, false, "CRC", "", "hash");
  p.RegisterShortOption("?", vkNone, true, "", "", "");
}

// An option that was not given, or was given without a value, is expected to return an empty
// Value, because it is registered and the default is kept for unregistered names.
struct OptionState {
  const char* Name;
  bool Exists;
  const char* Value;  // as returned by GetOptionValue
};

// ErrorsText is compared as one string, so it fixes the order of the errors, the two spaces before
// the bracket and the absence of a final line break. Args holds only what follows the program
// name.
struct ParseCase {
  const char* Title;
  std::vector<std::string> Args;
  std::vector<OptionState> Options;
  std::string ErrorsText;
  std::vector<std::string> Unknown;  // "param@position" with 1-based position
  std::vector<std::string> Trailing;
};

// Positions skip empty arguments: in {"", "-zz"} the option is at position 1. In the stop switch
// row, "a" comes before "--" and is unknown parameter 1; after it, even "-n" and a second "--" are
// trailing, and the empty string is dropped. In the overwriting row, cs becomes 1, then 0, and the
// bare long form reports a missing value at position 3 but leaves the 0. A value that starts with
// a quote loses one outer pair, so ""a b"" becomes "a b" with its inner quotes.
const std::vector<ParseCase>& ParseCases() {
  static const std::vector<ParseCase> cases = {
      {"inline short value", {"-cs=1"}, {{"cs", true, "1"}}, "", {}, {}},
      {"short value from next argument", {"-cs", "1"}, {{"cs", true, "1"}}, "", {}, {}},
      {"inline long value",
       {"--case-sensitive=1"},
       {{"cs", true, "1"}, {"case-sensitive", true, "1"}},
       "",
       {},
       {}},
      {"long value from next argument", {"--case-sensitive", "1"}, {{"cs", true, "1"}}, "", {}, {}},
      {"empty inline value is no error", {"-cs="}, {{"cs", true, ""}}, "", {}, {}},
      {"value on a valueless option",
       {"-n="},
       {{"n", true, ""}},
       "n - Option does not accept value  (Position: 1)",
       {},
       {}},
      {"valueless option never takes the next argument",
       {"-n", "mask"},
       {{"n", true, ""}},
       "",
       {"mask@2"},
       {}},
      {"required value missing at the end",
       {"-cs"},
       {{"cs", true, ""}},
       "cs - Option requires value  (Position: 1)",
       {},
       {}},
      {"an option is not taken as a value",
       {"-cs", "-n"},
       {{"cs", true, ""}, {"n", true, ""}},
       "cs - Option requires value  (Position: 1)",
       {},
       {}},
      {"optional value takes the next plain argument",
       {"-sb", "gcc*"},
       {{"sb", true, "gcc*"}},
       "",
       {},
       {}},
      {"optional value missing is no error", {"-sb", "-n"}, {{"sb", true, ""}}, "", {}, {}},
      {"quoted argument as value loses one pair of quotes",
       {"-cs", "\"\"a b\"\""},
       {{"cs", true, "\"a b\""}},
       "",
       {},
       {}},
      {"a lone quote is not stripped", {"-cs", "\""}, {{"cs", true, "\""}}, "", {}, {}},
      {"inline quoted value", {"-cs=\"1\""}, {{"cs", true, "1"}}, "", {}, {}},
      {"value cut at the first equals sign", {"-x=a=b"}, {{"x", true, "a=b"}}, "", {}, {}},
      {"empty arguments do not count",
       {"", "-zz"},
       {},
       "zz - Unregistered option  (Position: 1)",
       {},
       {}},
      {"prefix-only arguments are unknown parameters",
       {"-", "/", "-=", "/=", "--="},
       {},
       "",
       {"-@1", "/@2", "-=@3", "/=@4", "--=@5"},
       {}},
      {"empty short name", {"-=x"}, {}, " - Unregistered option  (Position: 1)", {}, {}},
      {"empty long name", {"--=x"}, {}, " - Unregistered option  (Position: 1)", {}, {}},
      {"stop switch",
       {"a", "--", "-n", "--", "--crc", "", "b"},
       {{"n", false, ""}, {"crc", false, ""}},
       "",
       {"a@1"},
       {"-n", "--", "--crc", "b"}},
      {"stop switch is not taken as a value",
       {"-cs", "--", "x"},
       {{"cs", true, ""}},
       "cs - Option requires value  (Position: 1)",
       {},
       {"x"}},
      {"names are case-sensitive",
       {"-S", "--SIZE"},
       {{"S", true, ""}, {"s", false, ""}, {"size", true, ""}},
       "SIZE - Unregistered option  (Position: 2)",
       {},
       {}},
      {"short and long names are separate name spaces",
       {"--cs", "-crc"},
       {{"cs", false, ""}, {"crc", false, ""}},
       "cs - Unregistered option  (Position: 1)\ncrc - Unregistered option  (Position: 2)",
       {},
       {}},
      {"absolute path reads as a short option",
       {"/usr/bin"},
       {},
       "usr/bin - Unregistered option  (Position: 1)",
       {},
       {}},
      {"short options are not combined",
       {"-nS"},
       {{"n", false, ""}, {"S", false, ""}},
       "nS - Unregistered option  (Position: 1)",
       {},
       {}},
      {"long option with a dash in its name",
       {"---n"},
       {},
       "-n - Unregistered option  (Position: 1)",
       {},
       {}},
      {"later value overwrites, a bare occurrence keeps it",
       {"-cs=1", "-cs=0", "--case-sensitive"},
       {{"cs", true, "0"}},
       "case-sensitive - Option requires value  (Position: 3)",
       {},
       {}},
      {"errors do not stop parsing",
       {"-q", "-cs", "-n=1", "m1", "--w", "m2"},
       {{"cs", true, ""}, {"n", true, ""}},
       "q - Unregistered option  (Position: 1)\n"
       "cs - Option requires value  (Position: 2)\n"
       "n - Option does not accept value  (Position: 3)\n"
       "w - Unregistered option  (Position: 5)",
       {"m1@4", "m2@6"},
       {}},
      {"hidden option is parsed like any other", {"-?"}, {{"?", true, ""}}, "", {}, {}},
      {"unknown parameters keep quotes", {"\"a b\""}, {}, "", {"\"a b\"@1"}, {}},
  };
  return cases;
}

TEST(Parse, Table) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.Title);
    // A new parser for each row, since given options and their values are kept inside it and would
    // leak into the next row.
    TZKCmdLineParser p;
    RegisterSample(p);
    p.SetArgv(c.Args);
    p.Parse();
    for (const OptionState& o : c.Options) {
      EXPECT_EQ(p.OptionExists(o.Name), o.Exists) << o.Name;
      // The text "default" never appears in the table: getting it back would mean that a
      // registered option was treated as unknown.
      EXPECT_EQ(p.GetOptionValue(o.Name, "default"), o.Value) << o.Name;
    }
    EXPECT_EQ(p.ErrorsText(), c.ErrorsText);
    std::vector<std::string> unknown;
    for (int32_t i = 0; i < p.UnknownParamCount(); ++i) {
      const TClpUnknownParam& u = p.GetUnknownParam(i);
      // Position is stored from 0, while the table and the error text count from 1.
      unknown.push_back(u.Param + "@" + std::to_string(u.Position + 1));
    }
    EXPECT_EQ(unknown, c.Unknown);
    std::vector<std::string> trailing;
    for (int32_t i = 0; i < p.TrailingParamCount(); ++i) trailing.push_back(p.GetTrailingParam(i));
    EXPECT_EQ(trailing, c.Trailing);
  }
}

// Only non-empty arguments are counted, so "-cs=1" has position 0 and "-zz=3" has position 1,
// although its index in the vector is 4. Param holds the bare name, without the prefix and without
// the value 3.
TEST(Parse, ErrorRecordsCarryNameAndZeroBasedPosition) {
  TZKCmdLineParser p;
  RegisterSample(p);
  p.SetArgv({"", "", "-cs=1", "", "-zz=3"});
  p.Parse();
  ASSERT_EQ(p.ErrorCount(), 1);
  EXPECT_EQ(p.Errors()[0].Param, "zz");
  EXPECT_EQ(p.Errors()[0].ErrorMsg, "Unregistered option");
  EXPECT_EQ(p.Errors()[0].Position, 1);
  // An unregistered option is reported as an error only and is not listed a second time as an
  // unknown parameter, even though collecting is on.
  EXPECT_EQ(p.UnknownParamCount(), 0);
}

// SetArgv only stores the arguments; "-n" does not count as given until Parse runs.
TEST(Parse, NothingGivenBeforeParse) {
  TZKCmdLineParser p;
  RegisterSample(p);
  p.SetArgv({"-n"});
  EXPECT_FALSE(p.OptionExists("n"));
  EXPECT_EQ(p.GetOptionValue("nosuch", "dflt"), "dflt");
  EXPECT_EQ(p.GetOptionValue("cs", "dflt"), "");  // registered, not given: empty, not default
  EXPECT_EQ(p.ErrorsText(), "");
}

TEST(Parse, OptionExistsFallsBackToLongNames) {
  // "size" is a long name here and a short name of a later option: the short lookup finds the
  // option that was not given, the long lookup the one that was.
  TZKCmdLineParser p;
  p.RegisterOption("q", "size", vkNone, false, "", "", "");
  p.RegisterOption("size", "", vkNone, false, "", "", "");
  p.SetArgv({"--size"});
  p.Parse();
  EXPECT_TRUE(p.OptionExists("size"));
  EXPECT_TRUE(p.LongOptionExists("size"));
  EXPECT_TRUE(p.OptionExists("q"));
  // The same option was given and is found as "q" one line above, but q is its short name and this
  // lookup searches long names alone.
  EXPECT_FALSE(p.LongOptionExists("q"));
}

// Both name lookups stop at the first match. The first registration takes a value and the second
// does not, so getting "v" back shows which of the two handled "-d". The second stays registered
// but is never marked as given.
TEST(Parse, DuplicateNamesUseTheFirstRegistration) {
  TZKCmdLineParser p;
  p.SetAllowDuplicateNames(true);
  p.RegisterOption("d", "dup", vkRequired, false, "first", "", "");
  p.RegisterOption("d", "dup", vkNone, false, "second", "", "");
  p.SetArgv({"-d", "v"});
  p.Parse();
  ASSERT_EQ(p.Options().size(), 2u);
  EXPECT_TRUE(p.Options()[0].Exists);
  EXPECT_FALSE(p.Options()[1].Exists);
  EXPECT_EQ(p.GetOptionValue("dup"), "v");
  EXPECT_EQ(p.UnknownParamCount(), 0);
}

// Result says whether the value was found in either list, not what the boolean is. "0" gives
// Result true and Out false. On no match the output must stay untouched, which is visible because
// it starts as true.
struct BoolCase {
  const char* Value;  // nullptr: option not given
  const char* TrueValues;
  const char* FalseValues;
  bool IgnoreCase;
  bool Result;
  bool Out;  // output after the call, which starts as true
};

// The lists are split at "|" and the value is compared with whole entries, so the value "1|0"
// matches neither 1 nor 0. Empty entries do no harm: "b" is still found in "a||b", and "c" in
// "|c". With IgnoreCase false, "on" does not match "ON", so the call fails and the output keeps
// its true.
constexpr BoolCase BOOL_CASES[] = {
    {"1", "1", "0", true, true, true},
    {"0", "1", "0", true, true, false},
    {"yes", "1", "0", true, false, true},
    {nullptr, "1", "0", true, false, true},
    {"", "1", "0", true, false, true},
    {"on", "ON|yes", "off", true, true, true},
    {"on", "ON|yes", "off", false, false, true},
    {"YES", "on|yes", "off", true, true, true},
    {"off", "on|yes", "OFF", true, true, false},
    {"b", "a||b", "c", false, true, true},
    {"c", "a|", "|c", false, true, false},
    {"\"0\"", "1", "0", false, true, false},  // quotes are removed first
    {"1|0", "1|0", "", false, false, true},
};

TEST(TryGetOptionValueAsBool, Table) {
  for (const BoolCase& c : BOOL_CASES) {
    TZKCmdLineParser p;
    p.RegisterOption("b", "", vkRequired, false, "", "", "");
    // The inline form can carry an empty value: "-b=" means given but empty, while nullptr leaves
    // the parser without arguments. Both fail to match and leave the output alone.
    if (c.Value != nullptr) p.SetArgv({std::string("-b=") + c.Value});
    p.Parse();
    bool out = true;
    EXPECT_EQ(p.TryGetOptionValueAsBool("b", out, c.TrueValues, c.FalseValues, c.IgnoreCase),
              c.Result)
        << (c.Value ? c.Value : "(none)") << " vs " << c.TrueValues << " / " << c.FalseValues;
    EXPECT_EQ(out, c.Out) << (c.Value ? c.Value : "(none)");
  }
}

// Five registrations leave three options. The two-name call trims " s " to "s" and drops an option
// whose names are both blank after trimming. The single-name calls store the name as it is, so " t
// " keeps its spaces and an empty long name is stored too.
TEST(Registration, TrimsOnlyTheTwoNameRegistration) {
  TZKCmdLineParser p;
  p.RegisterOption(" s ", "", vkNone, false, "", "", "");
  p.RegisterOption("", "   ", vkNone, false, "", "", "");
  p.RegisterOption("\t", "\n", vkNone, false, "", "", "");
  p.RegisterShortOption(" t ", vkNone, false, "", "", "");
  p.RegisterLongOption("", vkNone, false, "", "", "");
  ASSERT_EQ(p.Options().size(), 3u);
  EXPECT_EQ(p.Options()[0].ShortName, "s");
  EXPECT_EQ(p.Options()[1].ShortName, " t ");
  EXPECT_EQ(p.Options()[2].LongName, "");
  EXPECT_EQ(p.FindOptionByShortName(" t "), 1);
  EXPECT_EQ(p.FindOptionByShortName("t"), -1);
  EXPECT_EQ(p.FindOptionByLongName(""), -1);  // an empty name matches nothing
  // Parsing compares names exactly as stored: "- t " matches " t ", while "-t" at position 2 does
  // not.
  p.SetArgv({"- t ", "-t"});
  p.Parse();
  EXPECT_TRUE(p.Options()[1].Exists);
  EXPECT_EQ(p.ErrorsText(), "t - Unregistered option  (Position: 2)");
}

// Lookups return the 0-based registration index, or -1. No short name is "size", so FindOption
// goes on to the long names and finds index 1.
TEST(Registration, CaseSensitiveLookups) {
  TZKCmdLineParser p;
  p.RegisterOption("s", "size-bytes", vkNone, false, "", "", "");
  p.RegisterOption("S", "size", vkNone, false, "", "", "");
  EXPECT_EQ(p.FindOptionByShortName("S"), 1);
  EXPECT_EQ(p.FindOptionByShortName("s"), 0);
  EXPECT_EQ(p.FindOptionByLongName("SIZE"), -1);
  EXPECT_EQ(p.FindOption("size"), 1);
  EXPECT_EQ(p.FindOption("nope"), -1);
}

// Extra information is kept apart from the options, so it can be set although nothing is
// registered. A second call with the same name replaces both text and indent, even with another
// entry in between. A failed lookup, here by different case, leaves the caller's record as it was.
TEST(Registration, ExtraInfoIsReplacedByName) {
  TZKCmdLineParser p;
  p.SetOptionExtraInfo("of", "first", 32);
  p.SetOptionExtraInfo("sb", "other", 8);
  p.SetOptionExtraInfo("of", "second", 4);
  TClpOptionExtraInfo info;
  ASSERT_TRUE(p.TryGetOptionExtraInfo("of", info));
  EXPECT_EQ(info.OptionName, "of");
  EXPECT_EQ(info.Text, "second");
  EXPECT_EQ(info.Indent, 4);
  EXPECT_FALSE(p.TryGetOptionExtraInfo("OF", info));
  EXPECT_EQ(info.Text, "second");
}

// Callers may pass any index, negative ones included; outside the range they get an empty record
// or string.
TEST(Indexes, OutOfRangeYieldsEmptyRecords) {
  TZKCmdLineParser p;
  p.SetCollectUnknownParams(true);
  p.SetArgv({"a", "--", "b"});
  p.Parse();
  EXPECT_EQ(p.GetUnknownParam(0).Param, "a");
  EXPECT_EQ(p.GetUnknownParam(1).Param, "");
  EXPECT_EQ(p.GetUnknownParam(-1).Param, "");
  EXPECT_EQ(p.GetTrailingParam(0), "b");
  EXPECT_EQ(p.GetTrailingParam(1), "");
  EXPECT_EQ(p.GetTrailingParam(INT32_MIN), "");
}

// The count of 4 covers the program name and three arguments. The name is kept separately, the
// empty argument is preserved, and the closing nullptr is not included.
TEST(ProcessArguments, StoredAndReadOnce) {
  const char* argv[] = {"/bin/korvane", "-n", "", "gcc*", nullptr};
  SetProcessArguments(4, argv);
  EXPECT_EQ(ProcessArgument0(), "/bin/korvane");
  EXPECT_EQ(ProcessArguments(), (TArgv{"-n", "", "gcc*"}));

  TZKCmdLineParser p;
  p.SetArgSource(asCommandLine);
  EXPECT_EQ(p.Argv(), (TArgv{"-n", "", "gcc*"}));
  const char* later[] = {"x", "-S"};
  // Changes the stored arguments, but the parser holds its own copy and reads the store only when
  // its source changes.
  SetProcessArguments(2, later);
  p.SetArgSource(asCommandLine);  // same source: not read again
  EXPECT_EQ(p.Argv(), (TArgv{"-n", "", "gcc*"}));
  p.SetArgSource(asNone);
  EXPECT_TRUE(p.Argv().empty());

  // Empties the shared store for whatever runs afterwards, and shows that a count of 0 with a null
  // array is accepted.
  SetProcessArguments(0, nullptr);
  EXPECT_EQ(ProcessArgument0(), "");
  EXPECT_TRUE(ProcessArguments().empty());
}

// Every argument vector is parsed without reading out of range; built from the pieces that
// steer classification.
TEST(Parse, ArbitraryShortVectorsAreSafe) {
  // Ten pieces joined in threes give 1000 strings, from the empty one to mixtures such as "--cs="
  // with quotes inside.
  const std::vector<std::string> pieces = {"", "-", "/", "=", "--", "\"", "cs", "n", "sb", "x"};
  std::vector<std::string> all;
  for (const std::string& a : pieces)
    for (const std::string& b : pieces)
      for (const std::string& c : pieces) all.push_back(a + b + c);
  // Each window takes four strings and moves on by three, so neighbouring windows share one
  // string, which is tested both as the last and as the first argument. The last window starts at
  // 996 and ends at 999. Adding to i instead of subtracting from the unsigned size avoids a
  // wrap-around.
  for (size_t i = 0; i + 3 < all.size(); i += 3) {
    TZKCmdLineParser p;
    RegisterSample(p);
    p.SetArgv({all[i], all[i + 1], all[i + 2], all[i + 3]});
    p.Parse();
    // An argument lands in at most one of the three lists, so four arguments cannot give more than
    // four entries; empty ones and consumed values give none.
    EXPECT_LE(p.ErrorCount() + p.UnknownParamCount() + p.TrailingParamCount(), 4);
  }
}

}  // namespace
