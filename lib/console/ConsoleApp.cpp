/*
 * Builds an application's descriptive texts and writes them to the console. Templates hold %Name%
 * variables, which ExpandTemplate fills from a fixed table that reads the object's current fields;
 * the full name is not in that table, and GetBanner inserts it last from its own template.
 * Finished text goes through DisplayText, which splits it at ENDL and picks the tagged or the
 * plain writer for each line. Fields are read at each call, so they must be set before a text is
 * requested.
 */
#include "console/ConsoleApp.h"

#include <string_view>

#include "base/Strings.h"

namespace {

constexpr std::string_view FULL_NAME_VARIABLE = "%AppFullName%";
constexpr std::string_view MARKUP_OPENER = "<color=";

// Pads to at least two digits and never cuts: 7 gives "07" and 2024 stays "2024", so DateText can
// use it for the year too.
std::string TwoDigits(uint16_t v) {
  return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

std::string DateText(TDateTime dt) {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  SplitDateTime(dt, year, month, day, hour, minute, second, ms);
  return TwoDigits(year) + "." + TwoDigits(month) + "." + TwoDigits(day);
}

struct TTemplateVariable {
  std::string_view Name;
  std::string (*Value)(const TZKConsoleApp& app);
};

// Replaced in this order, each on the result of the previous one: a value that contains a
// later variable is expanded too.
constexpr TTemplateVariable TEMPLATE_VARIABLES[] = {
    {"%AppName%", [](const TZKConsoleApp& a) { return a.AppName; }},
    {"%MajorVersion%", [](const TZKConsoleApp& a) { return std::to_string(a.MajorVersion); }},
    {"%MinorVersion%", [](const TZKConsoleApp& a) { return std::to_string(a.MinorVersion); }},
    {"%OSShort%", [](const TZKConsoleApp&) { return std::string("Lin"); }},
    {"%OS%", [](const TZKConsoleApp&) { return std::string("Linux"); }},
    {"%Bits%", [](const TZKConsoleApp& a) { return std::to_string(a.Bits); }},
    {"%AppDate%", [](const TZKConsoleApp& a) { return DateText(a.AppDate); }},
    {"%ENDL%", [](const TZKConsoleApp&) { return std::string(ENDL); }},
    {"%Description%", [](const TZKConsoleApp& a) { return a.Description; }},
    {"%Author%", [](const TZKConsoleApp& a) { return a.Author; }},
    {"%HomePage%", [](const TZKConsoleApp& a) { return a.HomePage; }},
    {"%HelpPage%", [](const TZKConsoleApp& a) { return a.HelpPage; }},
};

}  // namespace

TZKConsoleApp::TZKConsoleApp() : TZKConsoleApp(NowLocal()) {}

// ExeShortName is static, so it can run here while the members are still being initialised.
TZKConsoleApp::TZKConsoleApp(TDateTime appDate)
    : CmdLineParser(std::make_unique<TZKCmdLineParser>()),
      TryHelpText("Try \"" + ExeShortName() + " --help\" for more info."),
      AppDate(appDate),
      Logger(std::make_unique<TZKSimpleLogger>()) {}

TZKConsoleApp::~TZKConsoleApp() = default;

std::string TZKConsoleApp::ExeShortName() {
  const std::string& arg0 = ProcessArgument0();
  // Either separator counts: "/usr/bin/tool" gives "tool", and a name without one is returned
  // whole.
  const size_t sep = arg0.find_last_of("/\\");
  return sep == std::string::npos ? arg0 : arg0.substr(sep + 1);
}

std::string TZKConsoleApp::ExpandTemplate(const std::string& text) const {
  std::string s = text;
  for (const TTemplateVariable& v : TEMPLATE_VARIABLES) {
    // Skips computing the value (a date split, number texts) for variables not present.
    if (s.find('%') == std::string::npos) break;
    s = ReplaceAllIgnoreCase(s, v.Name, v.Value(*this));
  }
  return s;
}

std::string TZKConsoleApp::GetAppFullName() {
  // A full name cannot contain itself; the variable is dropped from the template for good.
  appFullNameTemplate_ = ReplaceAllIgnoreCase(appFullNameTemplate_, FULL_NAME_VARIABLE, "");
  return ExpandTemplate(appFullNameTemplate_);
}

std::string TZKConsoleApp::GetBanner() {
  const std::string s = ExpandTemplate(BannerTemplate);
  // The full name goes in after the expansion, so a %AppFullName% brought in by another value,
  // such as Description, is replaced too.
  return ReplaceAllIgnoreCase(s, FULL_NAME_VARIABLE, GetAppFullName());
}

std::string TZKConsoleApp::GetVersionStr() const {
  return std::to_string(MajorVersion) + "." + std::to_string(MinorVersion);
}

void TZKConsoleApp::SetAppFullNameTemplate(const std::string& s) {
  if (s != appFullNameTemplate_) appFullNameTemplate_ = s;
}

void TZKConsoleApp::DisplayText(const std::string& text) const {
  for (const std::string& line : SplitStrToArray(text, ENDL)) {
    // The search is case-sensitive, unlike the one for template variables, and decides for this
    // line alone.
    if (line.find(MARKUP_OPENER) != std::string::npos) {
      ConWriteTaggedTextLine(line);
    } else {
      ConWriteLn(line);
    }
  }
}

void TZKConsoleApp::DisplayBanner() {
  DisplayText(GetBanner());
}

void TZKConsoleApp::DisplayColoredText(const std::string& text, TConsoleColors colors) const {
  for (const std::string& line : SplitStrToArray(text, ENDL)) {
    if (colors.TextColor != CON_COLOR_NONE) ConSetTextColor(colors.TextColor);
    if (colors.BgColor != CON_COLOR_NONE) ConSetBackgroundColor(colors.BgColor);
    ConWrite(line);
    // Reset before the line break, since a terminal may otherwise fill the next line with the
    // background; this is why the colours are set again for each line.
    ConResetColors();
    ConWrite(ENDL);
  }
}
