// CallCosts: what one call costs where the files lie, learned from the time taken by calls the
// search makes anyway, so that the workers are sized from the waiting as well as from the work.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

// Times one call.
class TCallTimer {
 public:
  TCallTimer() : start_(std::chrono::steady_clock::now()) {}
  double ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// What a call on path's file system costs, given that one call there, on device, took
// elapsedMs: elapsedMs on a file system whose calls cross to another side (network, FUSE, a
// virtual machine's host), 0 everywhere else. A call as quick as a local one asks nothing
// more; only a slow one is checked by the file system's type, asked once per device, so that
// a local disk whose call met a cold cache or a busy processor keeps its figures. Learned
// costs are remembered for the whole run (LearnedCallMs). Any thread.
double WaitingCallMs(const char* path, dev_t device, double elapsedMs);
// The largest call cost learned so far in the process, 0 while every call looked local: what
// the stages after the search assume for each call they make on the files found.
double LearnedCallMs();
// The same decision for a file system type (statfs's f_type) and a call's time.
double WaitingCallMsFor(long fileSystemType, double elapsedMs);

// A directory scan's single-threaded cost: the CPU work of its entries (cpuMs) and, where a
// call costs callMs, the waits of its calls: the open, the reads of the listing, the close,
// and a status call per entry when statusPerEntry.
double ScanEstimateMs(double cpuMs, double entries, double callMs, bool statusPerEntry);

// The entries per chunk of status calls shared with helpers where a call costs callMs: a few
// milliseconds' waits each, so that small directories on a far file system are shared too;
// localChunk where calls are local (callMs 0).
size_t StatusChunkFor(double callMs, size_t localChunk);
