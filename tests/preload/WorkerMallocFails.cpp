// Loaded into the program by LD_PRELOAD: malloc fails on every thread but the process's first,
// so that every allocation a worker makes meets a process out of memory while the main thread
// goes on as usual.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);

void* malloc(size_t size) {
  if (::gettid() != ::getpid()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
}
