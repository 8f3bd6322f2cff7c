// The program's entry: start-up settings, the one application object, and the one place that
// turns an escaping error into the user's line and the exit status.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "App.h"
#include "ExitCodes.h"
#include "base/Exceptions.h"
#include "base/ProcessLocale.h"
#include "cmdline/CmdLineParser.h"
#include "console/Console.h"

namespace {

constexpr std::string_view OUT_OF_MEMORY_LINE = "EOutOfMemory: Out of memory\n";
// Freed when memory runs out, so that the last steps of the run have room.
constexpr size_t MEMORY_RESERVE_SIZE = 256 * 1024;

struct TFreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
std::unique_ptr<void, TFreeDeleter> memoryReserve;
bool flushingAfterOutOfMemory = false;
// Only the main thread writes output; a worker that runs out hands the failure to it.
std::thread::id mainThread;

// Allocation-free: used where memory may have run out.
bool WriteRaw(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t written = ::write(fd, s.data(), s.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Out of memory ends the run here rather than by a thrown std::bad_alloc: throwing needs memory
// for the exception object too, and when even that fails the runtime aborts.
[[noreturn]] void EndOutOfMemory() {
  // A worker's task passes the error on to the main thread, which raises it at the task's place
  // and ends the run from there.
  if (std::this_thread::get_id() != mainThread) throw std::bad_alloc();
  if (flushingAfterOutOfMemory) {
    // Only the failure report of standard output allocates during the flush.
    ::_exit(EXIT_OUTPUT_FAILED);
  }
  flushingAfterOutOfMemory = true;
  memoryReserve.reset();
  try {
    ConFlush();
  } catch (const EInOutError& e) {
    WriteRaw(STDERR_FILENO, e.Message());
    WriteRaw(STDERR_FILENO, "\n");
    ::_exit(EXIT_OUTPUT_FAILED);
  }
  if (!WriteRaw(STDOUT_FILENO, OUT_OF_MEMORY_LINE)) {
    const int err = errno;
    if (err == EPIPE) ::_exit(EXIT_BROKEN_PIPE);
    // The same line the console writes when standard output fails.
    WriteRaw(STDERR_FILENO, "Cannot write to standard output: ");
    WriteRaw(STDERR_FILENO, std::strerror(err));
    WriteRaw(STDERR_FILENO, "\n");
    ::_exit(EXIT_OUTPUT_FAILED);
  }
  ::_exit(EXIT_ESCAPING_ERROR);
}

void ReportError(std::string_view className, std::string_view message) {
  ConWrite(className);
  ConWrite(": ");
  ConWrite(message);
  ConWrite("\n");
  ExitCode = EXIT_ESCAPING_ERROR;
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
    ConWrite(OUT_OF_MEMORY_LINE);
    ExitCode = EXIT_ESCAPING_ERROR;
  } catch (const std::exception& e) {
    ReportError("Exception", e.what());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // First of all: the process may start with barely any memory left.
  memoryReserve.reset(std::malloc(MEMORY_RESERVE_SIZE));
  mainThread = std::this_thread::get_id();
  std::set_new_handler(EndOutOfMemory);
  SetProcessArguments(argc, argv);
  ConInit();
  // The locale and the time zone are read where a run first needs them: most runs compare no
  // text and show no time, and would pay for their files at every start.
  LoadEnvironmentLocaleOnFirstUse();
  try {
    RunApp();
    ConFlush();
  } catch (const EInOutError& e) {
    WriteRaw(STDERR_FILENO, e.Message());
    WriteRaw(STDERR_FILENO, "\n");
    return EXIT_OUTPUT_FAILED;
  }
  return ExitCode;
}
