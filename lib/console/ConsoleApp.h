// TZKConsoleApp: application information, help sections with template variables, and the
// display operations; owns the command-line parser and the error log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/DateTime.h"
#include "base/SimpleLogger.h"
#include "cmdline/CmdLineParser.h"
#include "console/Console.h"

// The public fields are plain inputs: changing one alters the next text built from it, as no
// expanded text is cached.
class TZKConsoleApp {
 public:
  TZKConsoleApp();
  ~TZKConsoleApp();
  TZKConsoleApp(const TZKConsoleApp&) = delete;
  TZKConsoleApp& operator=(const TZKConsoleApp&) = delete;

  // Only raises the flag; it stops nothing by itself, so running code has to test Terminated.
  void Terminate() { Terminated = true; }
  static std::string ExeShortName();
  std::string ExpandTemplate(const std::string& text) const;
  // Not const, because it removes %AppFullName% from the stored template; GetBanner calls it and
  // so is not const either.
  std::string GetAppFullName();
  std::string GetBanner();
  std::string GetVersionStr() const;
  void SetAppFullNameTemplate(const std::string& s);
  const std::string& AppFullNameTemplate() const { return appFullNameTemplate_; }

  void DisplayText(const std::string& text) const;
  void DisplayBanner();
  // The four help texts are shown as stored: variables in them stay unreplaced unless the caller
  // has run ExpandTemplate on the text first.
  void DisplayUsage() const { DisplayText(UsageText); }
  void DisplayOptionsHelp() const { DisplayText(OptionsHelpText); }
  void DisplayExtraInfo() const { DisplayText(ExtraInfoText); }
  void DisplayTryHelp() const { DisplayText(TryHelpText); }
  void DisplayColoredText(const std::string& text, TConsoleColors colors) const;
  void DisplayError(const std::string& text) const { DisplayColoredText(text, ErrorColors); }
  void DisplayHint(const std::string& text) const { DisplayColoredText(text, HintColors); }

  std::string Author;
  // Gives three lines when the values hold no line break. ExpandTemplate does not know
  // %AppFullName%; GetBanner fills it in.
  std::string BannerTemplate = "%AppFullName%%ENDL%%Description%%ENDL%%Author%, %HomePage%";
  std::unique_ptr<TZKCmdLineParser> CmdLineParser;
  std::string Description;
  std::string ExtraInfoText;
  std::string HelpPage;
  std::string HomePage;
  std::string AppName = "TApp";
  std::string UsageText;
  bool Terminated = false;
  std::string TryHelpText;
  std::string OptionsHelpText;
  uint16_t MajorVersion = 0;
  uint16_t MinorVersion = 0;
  uint8_t Bits = 64;
  TDateTime AppDate;
  TConsoleColors ErrorColors{TEXT_BRIGHT_WHITE, BG_RED};
  TConsoleColors HintColors{TEXT_BRIGHT_WHITE, BG_GREEN};
  std::unique_ptr<TZKSimpleLogger> Logger;

 protected:
  // For an application whose Init sets AppDate: the current local time is not taken, which would
  // read the time zone at every start.
  explicit TZKConsoleApp(TDateTime appDate);

 private:
  // With AppName "TApp", version 1.2 and the date 7 March 2024 this gives "TApp 1.2 [Lin 64-bit]
  // (2024.03.07)".
  std::string appFullNameTemplate_ =
      "%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)";
};
