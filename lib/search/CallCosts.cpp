#include "search/CallCosts.h"

#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A local status call or open takes a few microseconds, one that crosses to another side a
// round trip of a hundred or more.
constexpr double SLOW_CALL_MS = 0.05;

// The file systems whose calls wait for another side.
constexpr long WAITING_TYPES[] = {
    0x65735546 /* FUSE */,   0x6969 /* NFS */,        0xFE534D42 /* SMB2 */,
    0xFF534D42 /* CIFS */,   0x517B /* SMB */,        0x01021997 /* 9p */,
    0x786F4256 /* vboxsf */, 0x564C /* NCP */,        0x5346414F /* AFS */,
    0x6B414653 /* kAFS */,   0x73757245 /* Coda */,   0x00C36400 /* Ceph */,
    0x47504653 /* GPFS */,   0x0BD00BD0 /* Lustre */, 0x19830326 /* FhGFS */};

// Entries one read of a listing gives on the common file systems (its buffer of 32 KiB), and
// the calls of a listing besides its reads: the open, the status of the directory, the close.
constexpr double ENTRIES_PER_LISTING_READ = 64.0;
constexpr double CALLS_PER_LISTING = 3.0;

// The status calls a chunk shared with helpers waits for: a helper's start costs about a tenth
// of a millisecond, and a chunk this long keeps that small beside its waits.
constexpr double CHUNK_WAIT_MS = 2.0;

std::atomic<double> learnedCallMs{0.0};

double Learned(double callMs) {
  double known = learnedCallMs.load(std::memory_order_relaxed);
  while (callMs > known &&
         !learnedCallMs.compare_exchange_weak(known, callMs, std::memory_order_relaxed)) {
  }
  return callMs;
}

}  // namespace

double WaitingCallMsFor(long fileSystemType, double elapsedMs) {
  if (!(elapsedMs >= SLOW_CALL_MS)) return 0.0;
  const bool waits = std::find(std::begin(WAITING_TYPES), std::end(WAITING_TYPES),
                               fileSystemType) != std::end(WAITING_TYPES);
  return waits ? elapsedMs : 0.0;
}

double WaitingCallMs(const char* path, dev_t device, double elapsedMs) {
  if (!(elapsedMs >= SLOW_CALL_MS)) return 0.0;
  static std::mutex mutex;
  static std::vector<std::pair<dev_t, long>> types;  // under mutex
  std::unique_lock lock(mutex);
  const auto known = std::find_if(types.begin(), types.end(),
                                  [device](const auto& type) { return type.first == device; });
  if (known != types.end()) return Learned(WaitingCallMsFor(known->second, elapsedMs));
  lock.unlock();
  struct statfs fs;
  if (::statfs(path, &fs) != 0) return 0.0;
  lock.lock();
  types.emplace_back(device, long(fs.f_type));
  lock.unlock();
  return Learned(WaitingCallMsFor(long(fs.f_type), elapsedMs));
}

double LearnedCallMs() {
  return learnedCallMs.load(std::memory_order_relaxed);
}

double ScanEstimateMs(double cpuMs, double entries, double callMs, bool statusPerEntry) {
  if (callMs <= 0.0) return cpuMs;
  const double calls = CALLS_PER_LISTING + 1.0 + entries / ENTRIES_PER_LISTING_READ +
                       (statusPerEntry ? entries : 0.0);
  return cpuMs + calls * callMs;
}

size_t StatusChunkFor(double callMs, size_t localChunk) {
  if (callMs <= 0.0) return localChunk;
  return std::clamp(size_t(CHUNK_WAIT_MS / callMs), size_t(1), localChunk);
}
