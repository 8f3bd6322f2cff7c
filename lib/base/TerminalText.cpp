#include "base/TerminalText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Byte = unsigned char;

constexpr bool IsC0OrDel(Byte b) {
  return b < 0x20 || b == 0x7F;
}

constexpr bool InRange(Byte b, Byte low, Byte high) {
  return b >= low && b <= high;
}

// Length of the well-formed UTF-8 sequence at text[pos] (the table of RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF); 0 when the bytes there form none. Only a
// well-formed sequence is one character to a UTF-8 terminal; any other byte from 0x80 up stands
// alone.
size_t WellFormedLength(std::string_view text, size_t pos) {
  const size_t left = text.size() - pos;
  const auto at = [&](size_t i) { return static_cast<Byte>(text[pos + i]); };
  const Byte lead = at(0);
  Byte low = 0x80;
  Byte high = 0xBF;
  size_t length;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || !InRange(at(1), low, high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!InRange(at(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

// Bytes taken by the control at text[pos], 0 when there is none there; `advance` is how far
// the walk moves on in either case.
size_t ControlAt(std::string_view text, size_t pos, size_t& advance) {
  const auto b = static_cast<Byte>(text[pos]);
  advance = 1;
  if (b < 0x80) return IsC0OrDel(b) ? 1 : 0;
  const size_t length = WellFormedLength(text, pos);
  if (length == 0) return InRange(b, 0x80, 0x9F) ? 1 : 0;
  advance = length;
  // U+0080-U+009F are exactly the two-byte forms C2 80 to C2 9F.
  return b == 0xC2 && static_cast<Byte>(text[pos + 1]) <= 0x9F ? 2 : 0;
}

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x80 * EVERY_BYTE;

// Whether any of the eight bytes of w is below 0x20, is 0x7F or has its high bit set: the
// classic tests for a zero byte and for a byte below n, which may misjudge a byte only next to
// one they rightly find, so that the answer for the word is exact.
constexpr bool HasNonPrintable(uint64_t w) {
  const uint64_t below = (w - 0x20 * EVERY_BYTE) & ~w;
  const uint64_t del = w ^ (0x7F * EVERY_BYTE);
  const uint64_t isDel = (del - EVERY_BYTE) & ~del;
  return ((w | below | isDel) & HIGH_BITS) != 0;
}

// True when every byte is printable ASCII (0x20-0x7E), which holds no control of any kind:
// eight bytes at a time, as most names are.
bool AllPrintableAscii(std::string_view text) {
  size_t pos = 0;
  for (; pos + sizeof(uint64_t) <= text.size(); pos += sizeof(uint64_t)) {
    uint64_t w;
    std::memcpy(&w, text.data() + pos, sizeof w);
    if (HasNonPrintable(w)) return false;
  }
  for (; pos < text.size(); ++pos) {
    const auto b = static_cast<Byte>(text[pos]);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

void AppendSafe(std::string& out, std::string_view text) {
  size_t advance = 1;
  for (size_t pos = 0; pos < text.size(); pos += advance) {
    if (ControlAt(text, pos, advance) != 0) {
      out.push_back('?');
    } else {
      out.append(text.substr(pos, advance));
    }
  }
}

}  // namespace

bool HasTerminalControls(std::string_view text) {
  if (AllPrintableAscii(text)) return false;
  size_t advance = 1;
  for (size_t pos = 0; pos < text.size(); pos += advance) {
    if (ControlAt(text, pos, advance) != 0) return true;
  }
  return false;
}

std::string TerminalSafeText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  AppendSafe(result, text);
  return result;
}

void AppendTerminalSafeText(std::string& out, std::string_view text) {
  if (AllPrintableAscii(text)) {
    out.append(text);
  } else {
    AppendSafe(out, text);
  }
}
