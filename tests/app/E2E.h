// Running the built korvane as a user would, on a pipe or on a pseudo-terminal, with a
// controlled environment; temporary directory trees to search come from TempDir.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/EscapeCodes.h"
#include "support/TempDir.h"

namespace e2e {

struct Result {
  std::string out;        // standard output, byte for byte
  std::string err;        // standard error (empty on a pseudo-terminal run)
  int status = -1;        // exit status, or 128 + signal number
  bool timedOut = false;  // killed after RunSpec.timeoutSeconds
};

// Variables given here override the defaults; a variable given with the value of
// kUnset is removed. Defaults: PATH empty, TZ=UTC, LC_ALL=C.UTF-8, HOME=/nonexistent.
using Env = std::vector<std::pair<std::string, std::string>>;
inline const std::string kUnset = "\x01unset";

struct RunSpec {
  std::vector<std::string> args;  // after the program name
  Env env;
  std::string cwd;  // empty: the test's own working directory
  // The program name korvane is given (empty: the executable's path); with a wrapper, the
  // korvane that the wrapper runs.
  std::string argv0;
  std::string stdoutPath;  // non-empty: standard output goes to this file (e.g. /dev/full)
  // Run in front of korvane: this program with these arguments, then korvane's path and args
  // (e.g. a tool that drops privileges and then executes the rest of its command line).
  std::vector<std::string> wrapper;
  // Above 0: the run, with everything it started, is killed after this many seconds and the
  // result says timedOut. 0 waits for as long as the run takes.
  int timeoutSeconds = 0;
  // Above 0 (pipe runs only): once this many bytes of standard output arrived, the reading end
  // is closed, as by a reader that stops early (`| head -c N`); later output is lost.
  size_t closeStdoutAfter = 0;
  // The run starts with SIGPIPE ignored (as under a parent that ignores it), not at its default.
  bool ignoreSigpipe = false;
  // The run starts with standard output closed (`>&-`); stdoutPath is then not used.
  bool closedStdout = false;
};

Result Run(const RunSpec& spec);
Result Run(const std::vector<std::string>& args, const Env& env = {});
// Standard output on a pseudo-terminal in raw mode, so escape sequences and line feeds arrive
// unchanged.
Result RunPty(const RunSpec& spec);
Result RunPty(const std::vector<std::string>& args, const Env& env = {});

const std::string& KorvanePath();

// Why this system gives no pseudo-terminal (a chroot or a container without /dev/pts); empty
// where it does. Asked once.
const std::string& PtyRefusal();
// The first statement of a test that needs a pseudo-terminal.
#define E2E_SKIP_WITHOUT_PTY()                                                  \
  if (const std::string& e2eWhyNoPty = e2e::PtyRefusal(); !e2eWhyNoPty.empty()) \
  GTEST_SKIP() << e2eWhyNoPty

// The elapsed time of the summary varies from run to run: Timeless checks the form of its line
// and puts kElapsedLine in its place, so that the rest of the output is compared exactly.
inline const std::string kElapsedLine = "Elapsed time: <time>";
std::string Timeless(const std::string& out);

// A parameterised test's name made from the arguments of its case: "-of=l" gives "of_l", "-?"
// "Question"; arguments are joined by "__", and none at all gives "NoArguments".
std::string ArgsName(const std::vector<std::string>& args);

// A run as the unprivileged user "nobody" (uid and gid 65534), for checks that permissions stop
// reads: they never stop root. As root that is setpriv in front of korvane, and korvane from a
// copy in a directory open to everyone when that user cannot reach the built one (a clone under
// /root). Without root nothing is wrapped.
struct Unprivileged {
  std::vector<std::string> wrapper;  // for RunSpec.wrapper
  std::string exe;                   // for RunSpec.argv0: the korvane that user can run
  std::string failure;               // non-empty: why no unprivileged run is possible
};
const Unprivileged& UnprivilegedRun();

// The one temporary-tree helper of every test folder.
using TempDir = korvtest::TempDir;

}  // namespace e2e
