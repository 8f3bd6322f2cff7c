// Text from outside (file names, directory names, PATH entries) made harmless for a terminal.
#pragma once

#include <string>
#include <string_view>

// True when the text holds a byte or character a terminal would act on: a C0 control
// (0x00-0x1F), DEL (0x7F), a C1 control encoded in UTF-8 (U+0080-U+009F, C2 80 to C2 9F) or a
// byte 0x80-0x9F that is not part of a valid UTF-8 sequence (taken by 8-bit terminals as C1).
bool HasTerminalControls(std::string_view text);
// The text with each of those shown as one "?": one for a control byte, one for the two bytes
// of an encoded C1 control. Every other byte, valid UTF-8 or not, stays as it is.
std::string TerminalSafeText(std::string_view text);
// Appends TerminalSafeText(text) to out; text of printable ASCII alone is appended as it is,
// after one pass that needs no decoding.
void AppendTerminalSafeText(std::string& out, std::string_view text);
