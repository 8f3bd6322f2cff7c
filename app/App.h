// TApp: the program's one application object.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"
#include "console/ConsoleApp.h"

// The process exit status.
extern int32_t ExitCode;

class TApp : public TZKConsoleApp {
 public:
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

  TAppParams AppParams;

 private:
  // Reads a "1"/"0" option into field; on a bad value shows the error and ends the run.
  bool ReadBoolOption(const std::string& name, bool& field);
};
