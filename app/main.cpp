// The program's entry: start-up settings, the one application object, and the one place that
// turns an escaping error into the user's line and the exit status.
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "App.h"
#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "cmdline/CmdLineParser.h"
#include "console/Console.h"

namespace {

void ReportError(std::string_view className, std::string_view message) {
  ConWrite(std::string(className) + ": " + std::string(message) + "\n");
}

void RunApp() {
  TApp app;
  try {
    app.Init();
    app.Run();
    app.Done();
  } catch (const EInOutError&) {
    // Standard output itself failed: reporting there again would fail the same way.
    throw;
  } catch (const Exception& e) {
    ReportError(e.ClassName(), e.Message());
  } catch (const std::bad_alloc&) {
    ReportError("EOutOfMemory", "Out of memory");
  } catch (const std::exception& e) {
    ReportError("Exception", e.what());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  SetProcessArguments(argc, argv);
  ConInit();
  std::setlocale(LC_ALL, "");
  tzset();
  ReloadLocalUtcOffset();
  try {
    RunApp();
    ConFlush();
  } catch (const EInOutError& e) {
    const std::string line = e.Message() + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    return EXIT_OUTPUT_FAILED;
  }
  return ExitCode;
}
