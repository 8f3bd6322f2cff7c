// Help layout and wrapping on arbitrary descriptions, names and widths.
#include <string>

#include "FuzzInput.h"
#include "cmdline/CmdLineParser.h"

// Feeds option registration, usage text and wrapping. Three leading bytes become signed numbers
// from -128 to 127; indent & 63 turns -1 into 63 for the extra info. Each four pieces make one
// option, and leftover pieces reach only WrapText and FindBreakPos.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t maxLen = static_cast<int8_t>(fuzz::TakeByte(data, size));
  int32_t width = static_cast<int8_t>(fuzz::TakeByte(data, size));
  int32_t indent = static_cast<int8_t>(fuzz::TakeByte(data, size));
  auto pieces = fuzz::SplitAtNul(data, size);
  TZKCmdLineParser parser;
  for (size_t i = 0; i + 4 <= pieces.size(); i += 4) {
    auto kind = static_cast<TClpValueKind>(pieces[i + 3].size() % 3);
    parser.RegisterOption(pieces[i], pieces[i + 1], kind, false, pieces[i + 2], pieces[i + 3], "");
    parser.SetOptionExtraInfo(pieces[i], pieces[i + 2], indent & 63);
  }
  parser.OptionsUsageText("  ", "", maxLen, "  ", width);
  for (const auto& piece : pieces) {
    WrapText(piece, maxLen, indent);
    FindBreakPos(piece, maxLen);
  }
  return 0;
}
