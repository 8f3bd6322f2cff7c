/*
 * Checks the texts a TZKConsoleApp builds from its fields and the way it prints them. Templates
 * hold variables between percent signs that are replaced with field values; the banner is such a
 * template and takes in the full name, itself built from another one. The display tests catch the
 * printed bytes with TConsoleCapture. Since the program name comes from the process arguments,
 * tests set those with SetArgument0 before they create the object.
 */
#include "console/ConsoleApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"

namespace {

// The try-help text already holds the program name once the object is constructed, so this has to
// run first. The arguments are process-wide and stay set until the next call.
void SetArgument0(const char* arg0) {
  const char* argv[] = {arg0, "mask"};
  SetProcessArguments(2, argv);
}

// The application information the program itself uses.
void FillInfo(TZKConsoleApp& app) {
  app.AppName = "Korvane";
  app.MajorVersion = 1;
  app.MinorVersion = 1;
  app.AppDate = EncodeDateTime(2018, 3, 19, 14, 5, 6);
  app.Description = "Finds files in the PATH directories.";
  app.Author = "A. Writer";
  app.HomePage = "https://example.org/korvane";
  app.HelpPage = "https://example.org/korvane/help";
}

TEST(TZKConsoleApp, Defaults) {
  SetArgument0("/usr/local/bin/korvane");
  // AppDate starts as the time of construction, so the two readings around the constructor bound
  // it.
  const TDateTime before = NowLocal();
  TZKConsoleApp app;
  const TDateTime after = NowLocal();
  EXPECT_EQ(app.AppName, "TApp");
  EXPECT_EQ(app.TryHelpText, "Try \"korvane --help\" for more info.");
  EXPECT_EQ(app.BannerTemplate, "%AppFullName%%ENDL%%Description%%ENDL%%Author%, %HomePage%");
  EXPECT_EQ(app.AppFullNameTemplate(),
            "%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)");
  EXPECT_EQ(app.Bits, 64);
  EXPECT_EQ(app.MajorVersion, 0);
  EXPECT_EQ(app.MinorVersion, 0);
  // The outer parentheses stop the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(app.ErrorColors.AsWord(), (TConsoleColors{97, 41}.AsWord()));
  EXPECT_EQ(app.HintColors.AsWord(), (TConsoleColors{97, 42}.AsWord()));
  EXPECT_GE(app.AppDate, before);
  EXPECT_LE(app.AppDate, after);
  EXPECT_NE(app.CmdLineParser, nullptr);
  EXPECT_NE(app.Logger, nullptr);
  EXPECT_TRUE(app.Author.empty() && app.Description.empty() && app.UsageText.empty() &&
              app.OptionsHelpText.empty() && app.ExtraInfoText.empty() && app.HomePage.empty() &&
              app.HelpPage.empty());
  EXPECT_FALSE(app.Terminated);
  app.Terminate();
  EXPECT_TRUE(app.Terminated);
}

// The name is what follows the last slash or backslash, whichever comes later. An extension stays,
// and a path ending in a separator gives an empty name.
TEST(TZKConsoleApp, ExeShortName) {
  struct Case {
    const char* Arg0;
    const char* Expected;
  };
  const Case cases[] = {
      {"/usr/local/bin/korvane", "korvane"},
      {"korvane", "korvane"},
      {"./korvane", "korvane"},
      {"C:\\tools\\korvane.exe", "korvane.exe"},
      {"/mixed\\sep/name", "name"},
      {"/trailing/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SetArgument0(c.Arg0);
    EXPECT_EQ(TZKConsoleApp::ExeShortName(), c.Expected) << c.Arg0;
  }
}

// Names match in any letter case. Unknown names and a lone percent sign stay as written, and so
// does %AppFullName%, which GetBanner fills in.
TEST(TZKConsoleApp, ExpandTemplate) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  FillInfo(app);
  struct Case {
    const char* Template;
    const char* Expected;
  };
  const Case cases[] = {
      {"%AppName% %MajorVersion%.%MinorVersion%", "Korvane 1.1"},
      {"%appname%|%APPNAME%|%aPpNaMe%", "Korvane|Korvane|Korvane"},
      {"%OS% %OSShort% %Bits%", "Linux Lin 64"},
      {"(%AppDate%)", "(2018.03.19)"},
      {"a%ENDL%b%endl%", "a\nb\n"},
      {"%Description%", "Finds files in the PATH directories."},
      {"%Author%, %HomePage%, %HelpPage%",
       "A. Writer, https://example.org/korvane, "
       "https://example.org/korvane/help"},
      {"%AppFullName%", "%AppFullName%"},
      {"%Unknown% 100%", "%Unknown% 100%"},
      {"no variables", "no variables"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app.ExpandTemplate(c.Template), c.Expected) << c.Template;
}

// Variables are replaced one after another in a fixed order, so a value that itself holds a
// variable is expanded just when that variable's turn is still to come.
TEST(TZKConsoleApp, ExpandTemplateChainsOnlyForward) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  FillInfo(app);
  app.Author = "%HomePage%";        // later in the order: expanded
  app.Description = "%AppName%!";   // earlier in the order: stays as written
  app.AppName = "%Bits%-bit tool";  // later: expanded
  EXPECT_EQ(app.ExpandTemplate("%Author%"), "https://example.org/korvane");
  EXPECT_EQ(app.ExpandTemplate("%Description%"), "%AppName%!");
  EXPECT_EQ(app.ExpandTemplate("%AppName%"), "64-bit tool");
}

TEST(TZKConsoleApp, AppDatePadsEachPart) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  app.AppDate = EncodeDateTime(2009, 1, 5, 23, 59, 59);
  EXPECT_EQ(app.ExpandTemplate("%AppDate%"), "2009.01.05");
  app.AppDate = EncodeDateTime(2024, 12, 31);
  EXPECT_EQ(app.ExpandTemplate("%AppDate%"), "2024.12.31");
}

TEST(TZKConsoleApp, FullNameBannerAndVersion) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  EXPECT_EQ(app.GetVersionStr(), "0.0");
  FillInfo(app);
  EXPECT_EQ(app.GetVersionStr(), "1.1");
  EXPECT_EQ(app.GetAppFullName(), "Korvane 1.1 [Lin 64-bit] (2018.03.19)");
  EXPECT_EQ(app.GetBanner(),
            "Korvane 1.1 [Lin 64-bit] (2018.03.19)\nFinds files in the PATH directories.\n"
            "A. Writer, https://example.org/korvane");
  // The highest unsigned 16-bit value has to print as such and not as -1.
  app.MajorVersion = 65535;
  app.MinorVersion = 12;
  EXPECT_EQ(app.GetVersionStr(), "65535.12");
}

TEST(TZKConsoleApp, BannerFullNameVariableInAnyCase) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  FillInfo(app);
  app.BannerTemplate = "[%appfullname%] [%APPFULLNAME%]";
  EXPECT_EQ(app.GetBanner(),
            "[Korvane 1.1 [Lin 64-bit] (2018.03.19)] [Korvane 1.1 [Lin 64-bit] (2018.03.19)]");
}

// A full name that names itself would have to contain itself, so %AppFullName% is cut from the
// stored template in any letter case. The text around it stays, including the space before it.
TEST(TZKConsoleApp, FullNameTemplateLosesSelfReferenceForGood) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  FillInfo(app);
  app.SetAppFullNameTemplate("%AppName% %appFULLname%v%MajorVersion%");
  EXPECT_EQ(app.GetAppFullName(), "Korvane v1");
  EXPECT_EQ(app.AppFullNameTemplate(), "%AppName% v%MajorVersion%");
  app.BannerTemplate = "%AppFullName%";
  EXPECT_EQ(app.GetBanner(), "Korvane v1");
}

TEST(TZKConsoleApp, SetAppFullNameTemplate) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  app.SetAppFullNameTemplate("%AppName%");
  EXPECT_EQ(app.AppFullNameTemplate(), "%AppName%");
  app.SetAppFullNameTemplate("%AppName%");
  EXPECT_EQ(app.AppFullNameTemplate(), "%AppName%");
  app.SetAppFullNameTemplate("");
  EXPECT_EQ(app.AppFullNameTemplate(), "");
}

struct TDisplayCase {
  const char* Name;
  std::string Text;
  std::string Plain;
  std::string Escaped;
};

// The text is split at line feeds and each line ends with one, so a closing line feed adds no
// empty line and an empty text writes nothing. Just the lines with the lower-case marker end with
// a RESET: in "markup line" the plain "a" has none, while " c" is followed by one.
const TDisplayCase DISPLAY_CASES[] = {
    {"one line", "usage", "usage\n", "usage\n"},
    {"leading line feed", "\nx", "\nx\n", "\nx\n"},
    {"trailing line feed adds no line", "a\nb\n", "a\nb\n", "a\nb\n"},
    {"doubled line feed", "a\n\nb", "a\n\nb\n", "a\n\nb\n"},
    {"empty text", "", "", ""},
    {"markup line", "a\n<color=red>b</color> c", "a\nb c\n",
     "a\n\x1b[91mb" + RESET + " c" + RESET + "\n"},
    {"unmatched markup still resets", "<color=red>b", "b\n", "b" + RESET + "\n"},
    {"upper-case marker is text", "<COLOR=red>b</COLOR>", "<COLOR=red>b</COLOR>\n",
     "<COLOR=red>b</COLOR>\n"},
};

TEST(TZKConsoleApp, DisplayText) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  for (const TDisplayCase& c : DISPLAY_CASES) {
    {
      TConsoleCapture cap(false);
      app.DisplayText(c.Text);
      EXPECT_EQ(cap.Out, c.Plain) << c.Name;
    }
    {
      TConsoleCapture cap(true);
      app.DisplayText(c.Text);
      EXPECT_EQ(cap.Out, c.Escaped) << c.Name;
    }
  }
}

// Each section ends with its own line feed, so the five calls follow one another without gaps or
// joined lines.
TEST(TZKConsoleApp, DisplaySections) {
  SetArgument0("/bin/korvane");
  TZKConsoleApp app;
  FillInfo(app);
  app.UsageText = "Usage: korvane";
  app.OptionsHelpText = "-h  help";
  app.ExtraInfoText = "Examples:";
  TConsoleCapture cap(false);
  app.DisplayBanner();
  app.DisplayUsage();
  app.DisplayOptionsHelp();
  app.DisplayExtraInfo();
  app.DisplayTryHelp();
  EXPECT_EQ(cap.Out,
            "Korvane 1.1 [Lin 64-bit] (2018.03.19)\nFinds files in the PATH directories.\n"
            "A. Writer, https://example.org/korvane\nUsage: korvane\n-h  help\nExamples:\n"
            "Try \"korvane --help\" for more info.\n");
}

TEST(TZKConsoleApp, DisplayErrorAndHint) {
  SetArgument0("korvane");
  TZKConsoleApp app;
  {
    TConsoleCapture cap(false);
    app.DisplayError("first\nsecond");
    app.DisplayHint("hint\n");
    EXPECT_EQ(cap.Out, "first\nsecond\nhint\n");
  }
  {
    TConsoleCapture cap(true);
    // Each line gets its own colours and a RESET before the line feed, which keeps the background
    // from running on past the line's end. A closing line feed in the text makes no difference:
    // the hint prints as one line with it above and without it here.
    app.DisplayError("first\nsecond");
    app.DisplayHint("hint");
    const std::string err = "\x1b[97m\x1b[41m";
    EXPECT_EQ(cap.Out, err + "first" + RESET + "\n" + err + "second" + RESET + "\n" +
                           "\x1b[97m\x1b[42mhint" + RESET + "\n");
  }
  {
    TConsoleCapture cap(true);
    // The empty middle line still writes its colour and RESET, unlike the empty text given to
    // DisplayText. With no text colour just the background code appears, and with no colours at
    // all the RESET remains.
    app.DisplayColoredText("a\n\nb", TConsoleColors{CON_COLOR_NONE, 44});
    app.DisplayColoredText("c", TConsoleColors{});
    EXPECT_EQ(cap.Out, "\x1b[44ma" + RESET + "\n\x1b[44m" + RESET + "\n\x1b[44mb" + RESET + "\nc" +
                           RESET + "\n");
  }
}

}  // namespace
