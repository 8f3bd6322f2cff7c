// The colour bytes and the colour pair TConsoleColors, apart from the output of Console.h, so that
// a record that only holds colours does not depend on standard output.
#pragma once

#include <cstdint>

constexpr uint8_t CON_COLOR_NONE = 200;

// The SGR colour codes under their standard names: text 30-37 and the bright forms 90-97. A
// background code is its text code + CON_BG_OFFSET; the backgrounds named are the ones the
// default colours use. The names of the colour markup map onto these in Console.cpp.
constexpr uint8_t TEXT_BLACK = 30;
constexpr uint8_t TEXT_RED = 31;
constexpr uint8_t TEXT_GREEN = 32;
constexpr uint8_t TEXT_YELLOW = 33;
constexpr uint8_t TEXT_BLUE = 34;
constexpr uint8_t TEXT_MAGENTA = 35;
constexpr uint8_t TEXT_CYAN = 36;
constexpr uint8_t TEXT_WHITE = 37;
constexpr uint8_t TEXT_BRIGHT_BLACK = 90;
constexpr uint8_t TEXT_BRIGHT_RED = 91;
constexpr uint8_t TEXT_BRIGHT_GREEN = 92;
constexpr uint8_t TEXT_BRIGHT_YELLOW = 93;
constexpr uint8_t TEXT_BRIGHT_BLUE = 94;
constexpr uint8_t TEXT_BRIGHT_MAGENTA = 95;
constexpr uint8_t TEXT_BRIGHT_CYAN = 96;
constexpr uint8_t TEXT_BRIGHT_WHITE = 97;
constexpr uint8_t CON_BG_OFFSET = 10;
constexpr uint8_t BG_RED = TEXT_RED + CON_BG_OFFSET;
constexpr uint8_t BG_GREEN = TEXT_GREEN + CON_BG_OFFSET;
constexpr uint8_t BG_BRIGHT_GREEN = TEXT_BRIGHT_GREEN + CON_BG_OFFSET;
constexpr uint8_t BG_BRIGHT_BLUE = TEXT_BRIGHT_BLUE + CON_BG_OFFSET;

struct TConsoleColors {
  uint8_t TextColor = CON_COLOR_NONE;
  uint8_t BgColor = CON_COLOR_NONE;
  constexpr uint16_t AsWord() const { return static_cast<uint16_t>(TextColor | (BgColor << 8)); }
  static constexpr TConsoleColors FromWord(uint16_t w) {
    return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
  }
};
