// Standard output, colours and colour markup. Everything the program prints goes through
// ConWrite, which buffers and keeps the byte order; ConFlush empties the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/ConsoleColors.h"

// The statuses the console ends the process with itself, where no caller is left to decide:
//   CON_EXIT_OUTPUT_FAILED   1  the exit-time flush could not write standard output;
//   CON_EXIT_BROKEN_PIPE   141  a write found the reader gone (SIGPIPE ignored): the status the
//                               default SIGPIPE action would have given.
constexpr int32_t CON_EXIT_OUTPUT_FAILED = 1;
constexpr int32_t CON_EXIT_BROKEN_PIPE = 141;

// Set once at start-up from the status of standard output.
extern bool ConOutputIsCharacterDevice;
extern bool ConForceAEC;

bool ConIsCharacterDevice(bool defaultValue);
// Decides ConOutputIsCharacterDevice; called once before the application code runs.
void ConInit();
bool ConUseEscapeCodes();
// Whether standard output is a terminal (not merely a character device such as /dev/null): a
// reader that takes output more slowly than the program makes it.
bool ConOutputIsTerminal();

// Raw buffered output. A failed write raises EInOutError, except a reader that went away
// (broken pipe), which ends the process quietly.
void ConWrite(std::string_view s);
void ConWriteLn(std::string_view s = {});
void ConFlush();
// Test hook: while set, ConWrite appends to *sink instead of standard output.
void ConSetCaptureSink(std::string* sink);

void ConSetTextColor(uint8_t color);
void ConSetBackgroundColor(uint8_t color);
void ConResetColors();
// Whether the three calls above write their sequences: escape codes in use, and colour not
// refused by the environment (NO_COLOR, TERM=dumb) unless escape codes are forced.
bool ConWritesColorSequences();
// The sequence ConResetColors writes.
constexpr std::string_view CON_RESET_SEQUENCE = "\x1b[0m";
// Appends to out the sequence ConSetTextColor or ConSetBackgroundColor writes for code, whatever
// ConWritesColorSequences says: for a caller that builds a whole line before it writes it.
void ConAppendSgr(std::string& out, uint8_t code);
void ConWriteColoredText(std::string_view s, uint8_t textColor, uint8_t bgColor);
void ConWriteColoredTextLine(std::string_view s, uint8_t textColor, uint8_t bgColor);
void ConWriteColoredTextLine(std::string_view s, uint16_t colors);
void ConParseColorSpec(std::string_view spec, uint8_t& textColor, uint8_t& bgColor);
void ConWriteTaggedText(std::string_view s);
void ConWriteTaggedTextLine(std::string_view s);
