// TApp: the program's one application object.
#pragma once

#include <cstdint>
#include <string>

#include "Params.h"
#include "console/ConsoleApp.h"

class TApp : public TZKConsoleApp {
 public:
  // Init gives the date; the base's default would read the time zone at every start.
  TApp() : TZKConsoleApp(/*appDate=*/0.0) {}
  void Init();
  void Run();
  void Done();

  void RegisterOptions();
  void ProcessOptions();
  void ListDirs();
  void PerformMainAction();

  void DisplayHelpAndExit(int32_t code);
  void DisplayErrorAndExit(const std::string& message, int32_t code);
  void DisplayBannerAndExit(int32_t code);
  // The version number alone, without a line end.
  void DisplayShortVersionAndExit(int32_t code);

  TAppParams AppParams;
};
