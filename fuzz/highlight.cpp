// The line highlighter on arbitrary texts and highlight strings, including characters whose
// upper-case form has another byte length.
#include <clocale>
#include <string>

#include "FuzzInput.h"
#include "console/ColorParser.h"

// Checks that highlighting loses and changes no text: the fragments joined in order must equal the
// first piece, or the run traps. The remaining pieces are the strings to highlight. Bit 0 of the
// leading byte selects case sensitivity, bit 1 ConForceAEC. Console output goes to a local sink,
// detached before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = (setlocale(LC_ALL, "C.UTF-8"), true);
  (void)init;
  uint8_t flags = fuzz::TakeByte(data, size);
  auto pieces = fuzz::SplitAtNul(data, size);
  if (pieces.empty()) return 0;
  std::string sink;
  ConSetCaptureSink(&sink);
  ConForceAEC = flags & 2;
  TConColorParser parser;
  parser.CaseSensitive = flags & 1;
  for (size_t i = 1; i < pieces.size(); ++i) {
    parser.AddHighlightedText(pieces[i], static_cast<uint8_t>(90 + i), 104);
  }
  parser.ClearResults();
  parser.SetText(pieces[0]);
  parser.SetDefaultColors(93, 200);
  parser.Parse();
  std::string joined;
  for (const auto& fragment : parser.Results) joined += fragment.Text;
  if (joined != pieces[0]) __builtin_trap();
  parser.WriteResults();
  ConSetCaptureSink(nullptr);
  return 0;
}
