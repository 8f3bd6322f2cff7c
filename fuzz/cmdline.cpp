// Argument classification, parsing and option processing on arbitrary argument vectors.
#include <string>
#include <vector>

#include "App.h"
#include "FuzzInput.h"
#include "cmdline/CmdLineParser.h"

// Cuts the input at NUL bytes into arguments after a fixed program name and takes them through
// registration, parsing and option processing. argv borrows pointers from args, which stays
// unchanged meanwhile. The application is destroyed before the capture sink is detached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto args = fuzz::SplitAtNul(data, size);
  std::vector<const char*> argv{"korvane"};
  for (const auto& arg : args) {
    ClassifyArg(arg);
    argv.push_back(arg.c_str());
  }
  SetProcessArguments(static_cast<int>(argv.size()), argv.data());
  std::string sink;
  ConSetCaptureSink(&sink);
  {
    TApp app;
    app.Init();
    app.RegisterOptions();
    app.CmdLineParser->Parse();
    app.ProcessOptions();
    app.CmdLineParser->ErrorsText();
    app.Done();
  }
  ConSetCaptureSink(nullptr);
  return 0;
}
