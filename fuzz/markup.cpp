// Colour markup and colour specifications, with and without escape codes.
#include <string>

#include "console/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string sink;
  ConSetCaptureSink(&sink);
  for (bool force : {false, true}) {
    ConForceAEC = force;
    ConWriteTaggedText(text);
    ConWriteTaggedTextLine(text);
  }
  uint8_t fg = 0, bg = 0;
  ConParseColorSpec(text, fg, bg);
  ConSetCaptureSink(nullptr);
  return 0;
}
