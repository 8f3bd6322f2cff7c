#include "base/ProcessLocale.h"

#include <atomic>
#include <clocale>
#include <mutex>

namespace {

std::atomic<bool> loadOnFirstUse{false};
std::once_flag loaded;

// Only what the program takes from the locale: collation, and the character classes and case
// mapping. Numbers are formatted the same in every locale, and the other categories would only
// cost their files.
void LoadEnvironmentLocale() {
  std::setlocale(LC_COLLATE, "");
  std::setlocale(LC_CTYPE, "");
}

}  // namespace

void LoadEnvironmentLocaleOnFirstUse() {
  loadOnFirstUse.store(true, std::memory_order_release);
}

void UseProcessLocale() {
  // The once flag orders the load before every use on every thread that gets here.
  if (loadOnFirstUse.load(std::memory_order_acquire)) std::call_once(loaded, LoadEnvironmentLocale);
}
