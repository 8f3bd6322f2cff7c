#include "console/Console.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Exceptions.h"
#include "base/Strings.h"

bool ConOutputIsCharacterDevice = ConIsCharacterDevice(/*defaultValue=*/true);
bool ConForceAEC = false;

namespace {

struct TColorName {
  std::string_view Name;
  uint8_t TextCode;  // the background code is always TextCode + CON_BG_OFFSET
};

// A plain markup name is the bright colour, BLACK apart; GRAY is the dark white and DARKGRAY
// the bright black.
constexpr TColorName COLOR_NAMES[] = {
    {"RED", TEXT_BRIGHT_RED},
    {"LIGHTRED", TEXT_BRIGHT_RED},
    {"DARKRED", TEXT_RED},
    {"GREEN", TEXT_BRIGHT_GREEN},
    {"LIGHTGREEN", TEXT_BRIGHT_GREEN},
    {"DARKGREEN", TEXT_GREEN},
    {"BLUE", TEXT_BRIGHT_BLUE},
    {"LIGHTBLUE", TEXT_BRIGHT_BLUE},
    {"DARKBLUE", TEXT_BLUE},
    {"BLACK", TEXT_BLACK},
    {"DARKBLACK", TEXT_BLACK},
    {"WHITE", TEXT_BRIGHT_WHITE},
    {"LIGHTWHITE", TEXT_BRIGHT_WHITE},
    {"GRAY", TEXT_WHITE},
    {"LIGHTGRAY", TEXT_WHITE},
    {"DARKWHITE", TEXT_WHITE},
    {"DARKGRAY", TEXT_BRIGHT_BLACK},
    {"LIGHTBLACK", TEXT_BRIGHT_BLACK},
    {"CYAN", TEXT_BRIGHT_CYAN},
    {"LIGHTCYAN", TEXT_BRIGHT_CYAN},
    {"DARKCYAN", TEXT_CYAN},
    {"MAGENTA", TEXT_BRIGHT_MAGENTA},
    {"LIGHTMAGENTA", TEXT_BRIGHT_MAGENTA},
    {"DARKMAGENTA", TEXT_MAGENTA},
    {"YELLOW", TEXT_BRIGHT_YELLOW},
    {"LIGHTYELLOW", TEXT_BRIGHT_YELLOW},
    {"DARKYELLOW", TEXT_YELLOW},
};

constexpr std::string_view OPEN_MARKER = "<color=";
constexpr std::string_view CLOSE_MARKER = "</color>";

constexpr size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
// Trivially destructible on purpose: the exit-time flush may run after static destructors.
std::array<char, OUTPUT_BUFFER_SIZE> outputBuffer;
size_t outputUsed = 0;
// A line that outgrew the buffer on a terminal, gathered until its line feed. Constant-
// initialised, and so destroyed only after the exit-time flush, which is registered later.
std::string longLine;
std::string* captureSink = nullptr;
bool exitFlushRegistered = false;

std::string WriteErrorMessage(int err) {
  return std::string("Cannot write to standard output: ") + std::strerror(err);
}

// On a terminal, the signals that end a run by their default action (no handler is installed
// for any of them) are held while a write makes progress: a write cut short by one would leave
// the output inside a line, and so perhaps inside a sequence or coloured. They are open again
// whenever the writer waits for the terminal to take more, so that a terminal nobody reads (a
// stalled connection, a paused multiplexer) never keeps a run alive that was told to end.
//
// How a write stays between whole lines and never keeps a signal waiting:
//  - before each write, ppoll waits for descriptor 1 to take output, with the mask the run had
//    before (the signals open): a signal pending or arriving then ends the run there, at once,
//    after the last whole write;
//  - on a terminal each write is a piece of whole lines of at most TERMINAL_PIECE_BYTES (a
//    longer line goes alone): a raw pseudo-terminal that reports room takes a piece that size
//    whole, so the write returns without waiting. The system tells no more of the room than
//    that there is some (a pseudo-terminal reports nothing in TIOCOUTQ), so larger pieces, up
//    to LARGE_PIECE_BYTES, are written only to a terminal that has shown it is being read: it
//    has taken more since it last made the writer wait long than any terminal holds unread
//    (TERMINAL_HOLDS_BYTES), and its writes come back at once. A wait longer than
//    STALLED_READER_MS, or a slow write, goes back to small pieces. A reader that stops in
//    the middle of a large piece leaves the line that piece had begun cut: that line the
//    terminal did not take;
//  - a terminal with output processing on (a newline written as two bytes) counts its room byte
//    by byte, and a piece can still wait part-way inside the write, with the signals held. For
//    that case one watcher thread (started at the first write to a terminal) accepts, with
//    sigwaitinfo, those of the signals that arrive while they are held and are at their default
//    action, waits for the write under way to end, and raises the signal again with its default
//    action; a write that stays blocked for STALLED_WRITE_GRACE is given up: the run ends, and
//    the line that write had begun stays cut (nothing else can end it without a reader);
//  - descriptor 1 is never set non-blocking and no other descriptor of the terminal is opened:
//    the open file is shared with the shell and whoever else writes to that terminal.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};
constexpr size_t TERMINAL_PIECE_BYTES = 1024;
constexpr size_t LARGE_PIECE_BYTES = 32 * 1024;
constexpr size_t TERMINAL_HOLDS_BYTES = 128 * 1024;
constexpr int64_t QUICK_WRITE_US = 1000;
constexpr int64_t STALLED_READER_MS = 20;
constexpr long STALLED_WRITE_GRACE_MS = 250;

// Held by the main thread for each write to a terminal; plain and constant-initialised, so that
// it outlives every static destructor the watcher could race with.
pthread_mutex_t terminalWriteLock = PTHREAD_MUTEX_INITIALIZER;
// Set by the watcher once it has taken a signal: the writer starts no further write, so that the
// lock is free for the watcher at the end of the write under way (a mutex is not fair: a writer
// that takes it again at once could keep it until the run ends, and the signal would be lost).
std::atomic<bool> signalTaken{false};

// The writer's side of the hand-over: with a signal taken, it waits for the watcher to end the
// run (which it does, at the latest after its grace).
void StopIfSignalTaken() {
  if (!signalTaken.load(std::memory_order_acquire)) return;
  ::pthread_mutex_unlock(&terminalWriteLock);
  for (;;) ::pause();
}

[[noreturn]] void RaiseWithDefaultAction(int sig) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  // Only a signal the run was given as ignored comes back here; none is waited for.
  ::_exit(128 + sig);
}

void* WatchHeldSignals(void* watched) {
  const sigset_t& set = *static_cast<const sigset_t*>(watched);
  for (;;) {
    const int sig = ::sigwaitinfo(&set, nullptr);
    if (sig < 0) continue;
    signalTaken.store(true, std::memory_order_release);
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += STALLED_WRITE_GRACE_MS * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    // Once the lock is had, no write is under way and none can begin: the run ends between
    // whole writes. Without it, the write has waited for the terminal all the grace long.
    ::pthread_mutex_timedlock(&terminalWriteLock, &deadline);
    RaiseWithDefaultAction(sig);
  }
}

// Starts the watcher once; without it (no thread could start) a blocked write keeps the signals
// waiting until the terminal takes more.
void EnsureSignalWatcher() {
  static sigset_t watched;
  static const bool started = [] {
    sigemptyset(&watched);
    for (const int sig : ENDING_SIGNALS) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        sigaddset(&watched, sig);
    }
    // The watcher blocks every signal, so that it takes the watched ones only by sigwaitinfo.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_BLOCK, &all, &saved) != 0) return false;
    pthread_attr_t attr;
    bool ok = ::pthread_attr_init(&attr) == 0;
    pthread_t thread;
    if (ok) {
      ::pthread_attr_setstacksize(&attr, size_t(64) << 10);
      ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      ok = ::pthread_create(&thread, &attr, WatchHeldSignals, &watched) == 0;
      ::pthread_attr_destroy(&attr);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return ok;
  }();
  (void)started;
}

class TInterruptsHeld {
 public:
  // A signal the run inherited as ignored stays ignored: held and then let go, it is dropped.
  explicit TInterruptsHeld(bool hold) : held_(hold) {
    if (!held_) return;
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ENDING_SIGNALS) sigaddset(&set, sig);
    held_ = ::sigprocmask(SIG_BLOCK, &set, &saved_) == 0;
  }
  ~TInterruptsHeld() {
    if (held_) ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  TInterruptsHeld(const TInterruptsHeld&) = delete;
  TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;

  bool Held() const { return held_; }
  // Until descriptor 1 takes output (or reports an error, which the write then meets), with the
  // signals as the run had them before.
  void WaitWithSignalsOpen() const {
    if (!held_) return;
    pollfd ready{STDOUT_FILENO, POLLOUT, 0};
    while (::ppoll(&ready, 1, nullptr, &saved_) < 0 && errno == EINTR) {
    }
  }

 private:
  bool held_;
  sigset_t saved_{};
};

// The length of the first piece of [p, p + n) to write: all of it when it is at most limit
// bytes, else its whole lines within limit, else its first line (with its line feed).
size_t WholeLinesPiece(const char* p, size_t n, size_t limit) {
  if (n <= limit) return n;
  if (const void* lf = ::memrchr(p, '\n', limit))
    return size_t(static_cast<const char*>(lf) - p) + 1;
  const void* lf = std::memchr(p + limit, '\n', n - limit);
  return lf == nullptr ? n : size_t(static_cast<const char*>(lf) - p) + 1;
}

int64_t MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The size of the pieces written to a terminal, from how it has taken the earlier ones.
class TTerminalPace {
 public:
  size_t Limit() const { return limit_; }
  void Waited(int64_t us) {
    if (us < STALLED_READER_MS * 1000) return;
    limit_ = TERMINAL_PIECE_BYTES;
    takenSinceStall_ = 0;
  }
  void Wrote(size_t asked, size_t taken, int64_t us) {
    takenSinceStall_ += taken;
    if (us >= QUICK_WRITE_US || taken < asked) {
      limit_ = std::max(limit_ / 2, TERMINAL_PIECE_BYTES);
    } else if (takenSinceStall_ >= TERMINAL_HOLDS_BYTES) {
      limit_ = std::min(limit_ * 2, LARGE_PIECE_BYTES);
    }
  }

 private:
  size_t limit_ = TERMINAL_PIECE_BYTES;
  size_t takenSinceStall_ = 0;
};
TTerminalPace terminalPace;

// Writes all of [p, p + n) to descriptor 1. A vanished reader ends the process the way the
// default SIGPIPE action would, without flushing anything else.
void WriteAll(const char* p, size_t n) {
  const TInterruptsHeld held(n > 0 && ConUseEscapeCodes());
  const bool terminal = held.Held() && ConOutputIsTerminal();
  if (terminal) EnsureSignalWatcher();
  while (n > 0) {
    const int64_t waitStart = terminal ? MonotonicMicroseconds() : 0;
    held.WaitWithSignalsOpen();
    const int64_t writeStart = terminal ? MonotonicMicroseconds() : 0;
    if (terminal) terminalPace.Waited(writeStart - waitStart);
    const size_t piece = WholeLinesPiece(p, n, terminal ? terminalPace.Limit() : SIZE_MAX);
    if (terminal) {
      ::pthread_mutex_lock(&terminalWriteLock);
      StopIfSignalTaken();
    }
    const ssize_t written = ::write(STDOUT_FILENO, p, piece);
    if (terminal) ::pthread_mutex_unlock(&terminalWriteLock);
    if (written < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EPIPE) ::_exit(CON_EXIT_BROKEN_PIPE);
      throw EInOutError(WriteErrorMessage(err));
    }
    if (terminal) terminalPace.Wrote(piece, size_t(written), MonotonicMicroseconds() - writeStart);
    p += written;
    n -= static_cast<size_t>(written);
  }
}

void WriteLongLine() {
  // Emptied first so a failed write is not retried by the exit-time flush.
  const std::string line = std::move(longLine);
  longLine.clear();
  WriteAll(line.data(), line.size());
}

void FlushBuffer() {
  if (!longLine.empty()) WriteLongLine();
  const size_t n = outputUsed;
  outputUsed = 0;
  WriteAll(outputBuffer.data(), n);
}

// Takes s up to its last line feed into longLine after what the buffer holds, writes that in
// one go and leaves the rest of s; without a line feed all of s is gathered.
void GatherLongLine(std::string_view& s) {
  const size_t lastLf = s.rfind('\n');
  // Nothing waits before s (many lines made at once, larger than the buffer): its whole lines
  // are written from where they lie, the same bytes in the same writes without the copy.
  if (outputUsed == 0 && longLine.empty() && lastLf != std::string_view::npos) {
    const std::string_view whole = s.substr(0, lastLf + 1);
    s.remove_prefix(lastLf + 1);
    WriteAll(whole.data(), whole.size());
    return;
  }
  longLine.append(outputBuffer.data(), outputUsed);
  outputUsed = 0;
  if (lastLf == std::string_view::npos) {
    longLine.append(s);
    s = {};
    return;
  }
  longLine.append(s.substr(0, lastLf + 1));
  s.remove_prefix(lastLf + 1);
  WriteLongLine();
}

// On a terminal every write ends at a line end, so an interrupt can stop the output only
// between whole lines, each of which resets its colours: never inside a sequence or with a
// colour left on.
void BufferWholeLines(std::string_view s) {
  if (!longLine.empty()) {
    const size_t lf = s.find('\n');
    if (lf == std::string_view::npos) {
      longLine.append(s);
      return;
    }
    longLine.append(s.substr(0, lf + 1));
    s.remove_prefix(lf + 1);
    WriteLongLine();
  }
  while (s.size() > OUTPUT_BUFFER_SIZE - outputUsed) {
    const auto* lastLf = static_cast<const char*>(::memrchr(outputBuffer.data(), '\n', outputUsed));
    if (lastLf == nullptr) {
      GatherLongLine(s);
      continue;
    }
    const size_t whole = static_cast<size_t>(lastLf - outputBuffer.data()) + 1;
    const size_t rest = outputUsed - whole;
    // Emptied first so a failed write is not retried by the exit-time flush.
    outputUsed = 0;
    WriteAll(outputBuffer.data(), whole);
    std::memmove(outputBuffer.data(), outputBuffer.data() + whole, rest);
    outputUsed = rest;
  }
  if (s.empty()) return;  // all of it gathered: no pointer to copy from
  std::memcpy(outputBuffer.data() + outputUsed, s.data(), s.size());
  outputUsed += s.size();
}

void BufferBlocks(std::string_view s) {
  if (s.size() > OUTPUT_BUFFER_SIZE - outputUsed) {
    FlushBuffer();
    if (s.size() >= OUTPUT_BUFFER_SIZE) {
      WriteAll(s.data(), s.size());
      return;
    }
  }
  std::memcpy(outputBuffer.data() + outputUsed, s.data(), s.size());
  outputUsed += s.size();
}

void FlushAtExit() {
  try {
    FlushBuffer();
  } catch (const Exception& e) {
    const std::string line = e.Message() + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(CON_EXIT_OUTPUT_FAILED);
  }
}

void EnsureExitFlush() {
  if (exitFlushRegistered) return;
  exitFlushRegistered = true;
  std::atexit(FlushAtExit);
}

// ESC [ nnn m: at most six bytes, built without allocation.
struct TSgrSequence {
  explicit TSgrSequence(uint8_t code) {
    if (code >= 100) seq[len++] = static_cast<char>('0' + code / 100);
    if (code >= 10) seq[len++] = static_cast<char>('0' + code / 10 % 10);
    seq[len++] = static_cast<char>('0' + code % 10);
    seq[len++] = 'm';
  }
  std::string_view View() const { return {seq, len}; }

  char seq[6] = {'\x1b', '['};
  size_t len = 2;
};

void WriteSgr(uint8_t code) {
  ConWrite(TSgrSequence(code).View());
}

uint8_t LookUpColor(const std::string& name) {
  if (name.empty()) return CON_COLOR_NONE;
  for (const TColorName& c : COLOR_NAMES) {
    if (c.Name == name) return c.TextCode;
  }
  return CON_COLOR_NONE;
}

std::string NormaliseColorName(std::string_view name) {
  std::string s = RemoveAll(name, " BG");
  s = RemoveAll(s, " FG");
  s = RemoveChars(s, "_ -");
  return TrimUp(s);
}

// NO_COLOR (any non-empty value) and TERM=dumb refuse colour. They take away the sequences and
// nothing else: ConUseEscapeCodes still says the output is shaped for a terminal, so names stay
// terminal-safe there. A client that forces escape codes overrides them.
bool colorsRefused = false;

bool ColorsRefusedByEnvironment() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return true;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

bool WriteSequences() {
  return ConForceAEC || (ConOutputIsCharacterDevice && !colorsRefused);
}

void SetColors(uint8_t textColor, uint8_t bgColor) {
  if (textColor != CON_COLOR_NONE) ConSetTextColor(textColor);
  if (bgColor != CON_COLOR_NONE) ConSetBackgroundColor(bgColor);
}

}  // namespace

bool ConIsCharacterDevice(bool defaultValue) {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return defaultValue;
  return S_ISCHR(st.st_mode);
}

void ConInit() {
  ConOutputIsCharacterDevice = ConIsCharacterDevice(/*defaultValue=*/true);
  colorsRefused = ColorsRefusedByEnvironment();
  EnsureExitFlush();
}

bool ConUseEscapeCodes() {
  return ConOutputIsCharacterDevice || ConForceAEC;
}

void ConSetCaptureSink(std::string* sink) {
  captureSink = sink;
}

void ConWrite(std::string_view s) {
  if (captureSink != nullptr) {
    captureSink->append(s);
    return;
  }
  if (s.empty()) return;
  EnsureExitFlush();
  // A pipe or file keeps the large blocks; output shaped for a terminal (ConUseEscapeCodes) is
  // written in whole lines.
  if (ConUseEscapeCodes()) {
    BufferWholeLines(s);
  } else {
    BufferBlocks(s);
  }
}

void ConWriteLn(std::string_view s) {
  ConWrite(s);
  ConWrite("\n");
}

void ConFlush() {
  if (outputUsed > 0 || !longLine.empty()) FlushBuffer();
}

void ConSetTextColor(uint8_t color) {
  if (WriteSequences()) WriteSgr(color);
}

void ConSetBackgroundColor(uint8_t color) {
  if (WriteSequences()) WriteSgr(color);
}

void ConResetColors() {
  if (WriteSequences()) ConWrite(CON_RESET_SEQUENCE);
}

bool ConWritesColorSequences() {
  return WriteSequences();
}

void ConAppendSgr(std::string& out, uint8_t code) {
  out.append(TSgrSequence(code).View());
}

void ConWriteColoredText(std::string_view s, uint8_t textColor, uint8_t bgColor) {
  SetColors(textColor, bgColor);
  ConWrite(s);
  ConResetColors();
}

void ConWriteColoredTextLine(std::string_view s, uint8_t textColor, uint8_t bgColor) {
  ConWriteColoredText(s, textColor, bgColor);
  ConWrite("\n");
}

void ConWriteColoredTextLine(std::string_view s, uint16_t colors) {
  const TConsoleColors c = TConsoleColors::FromWord(colors);
  ConWriteColoredTextLine(s, c.TextColor, c.BgColor);
}

void ConParseColorSpec(std::string_view spec, uint8_t& textColor, uint8_t& bgColor) {
  std::string_view textName = spec;
  std::string_view bgName;
  if (const size_t comma = spec.find(','); comma != std::string_view::npos) {
    textName = spec.substr(0, comma);
    bgName = spec.substr(comma + 1);
  }
  textColor = LookUpColor(NormaliseColorName(textName));
  bgColor = LookUpColor(NormaliseColorName(bgName));
  if (bgColor != CON_COLOR_NONE) bgColor = static_cast<uint8_t>(bgColor + CON_BG_OFFSET);
}

void ConWriteTaggedText(std::string_view s) {
  if (s.find(OPEN_MARKER) == std::string_view::npos) {
    ConWrite(s);
    return;
  }
  std::string_view rest = s;
  for (;;) {
    const size_t open = rest.find(OPEN_MARKER);
    if (open == std::string_view::npos) {
      ConWrite(rest);
      break;
    }
    ConWrite(rest.substr(0, open));
    rest.remove_prefix(open + OPEN_MARKER.size());
    const size_t specEnd = rest.find('>');
    if (specEnd == std::string_view::npos) {
      ConWrite(rest);
      break;
    }
    uint8_t textColor = CON_COLOR_NONE;
    uint8_t bgColor = CON_COLOR_NONE;
    ConParseColorSpec(rest.substr(0, specEnd), textColor, bgColor);
    rest.remove_prefix(specEnd + 1);
    const size_t close = rest.find(CLOSE_MARKER);
    if (close == std::string_view::npos) continue;  // the span's colours are dropped
    SetColors(textColor, bgColor);
    ConWrite(rest.substr(0, close));
    ConResetColors();
    rest.remove_prefix(close + CLOSE_MARKER.size());
  }
  ConResetColors();
}

void ConWriteTaggedTextLine(std::string_view s) {
  ConWriteTaggedText(s);
  ConWrite("\n");
}

bool ConOutputIsTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}
