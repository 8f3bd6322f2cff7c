// Mask compilation and matching on arbitrary masks and names, both case modes.
#include <clocale>

#include "FuzzInput.h"
#include "base/Exceptions.h"
#include "search/Masks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser sets the locale once per process, before the first mask is compiled.
  static const bool init = (setlocale(LC_ALL, "C.UTF-8"), true);
  (void)init;
  bool caseSensitive = fuzz::TakeByte(data, size) & 1;
  auto pieces = fuzz::SplitAtNul(data, size);
  if (pieces.empty()) return 0;
  try {
    TMask mask(pieces[0], caseSensitive);
    for (size_t i = 1; i < pieces.size(); ++i) mask.MatchesName(pieces[i]);
    // With a lone piece the loop above never runs, so the mask is matched against its own text.
    if (pieces.size() == 1) mask.MatchesName(pieces[0]);
  } catch (const EConvertError&) {
  }
  return 0;
}
