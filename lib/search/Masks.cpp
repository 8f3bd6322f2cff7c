// Deliberate departures from the obvious wildcard behaviour:
//  - there is no escape character: "\" is a literal like any other;
//  - only "!" negates a set ("^" is a member), and a "-" may enter a set only inside a range;
//  - a character of more than one byte never matches a set, negated or not;
//  - set members are lower-cased as ASCII only, literals and names with the UTF-8 mapping.
#include "search/Masks.h"

#include <climits>
#include <cstring>

#include "base/Ascii.h"
#include "base/Exceptions.h"
#include "base/UTF8Text.h"

namespace {

constexpr int32_t UNBOUNDED_CHARS = INT32_MAX;
constexpr size_t MAX_LITERAL_BYTES = 7;

[[noreturn]] void RaiseInvalidSet(const std::string& maskText) {
  throw EConvertError("The char set in mask \"" + maskText + "\" is not valid!");
}

bool SetHas(const TMaskCharSet& set, unsigned char b) {
  return (set[b >> 3] >> (b & 7)) & 1;
}
void SetAdd(TMaskCharSet& set, unsigned char b) {
  set[b >> 3] |= uint8_t(1u << (b & 7));
}
bool SetEmpty(const TMaskCharSet& set) {
  for (uint8_t byte : set)
    if (byte != 0) return false;
  return true;
}

// Walks the mask text character by character, as UTF8CharByteLength delimits them.
class TMaskReader {
 public:
  explicit TMaskReader(const std::string& text)
      : pos_(text.data()), end_(text.data() + text.size()) {}
  bool AtEnd() const { return pos_ >= end_; }
  std::string_view Current() const { return {pos_, size_t(UTF8CharByteLength(pos_, end_))}; }
  void Advance() { pos_ += UTF8CharByteLength(pos_, end_); }

 private:
  const char* pos_;
  const char* end_;
};

void CountFixedChar(TMaskString& compiled) {
  ++compiled.MinChars;
  if (compiled.MaxChars != UNBOUNDED_CHARS) ++compiled.MaxChars;
}

// Entered on the "["; leaves the reader past the "]".
void CompileSet(TMaskReader& reader, const std::string& maskText, bool caseSensitive,
                TMaskChar& element) {
  reader.Advance();
  if (!reader.AtEnd() && reader.Current() == "!") {
    element.Negated = true;
    reader.Advance();
  }
  auto member = [caseSensitive](std::string_view c) {
    return static_cast<unsigned char>(caseSensitive ? c[0] : AsciiLower(c[0]));
  };
  TMaskCharSet set{};
  unsigned char last = '-';
  bool closed = false;
  while (!reader.AtEnd()) {
    std::string_view c = reader.Current();
    if (c.size() > 1) RaiseInvalidSet(maskText);
    if (c[0] == '-') {
      if (last == '-') RaiseInvalidSet(maskText);
      reader.Advance();
      if (reader.AtEnd() || reader.Current().size() > 1) RaiseInvalidSet(maskText);
      unsigned char hi = member(reader.Current());
      for (unsigned b = last; b <= hi; ++b) SetAdd(set, static_cast<unsigned char>(b));
      reader.Advance();
    } else if (c[0] == ']') {
      closed = true;
      break;
    } else {
      last = member(c);
      SetAdd(set, last);
      reader.Advance();
    }
  }
  if (!closed || SetEmpty(set)) RaiseInvalidSet(maskText);
  element.CharSet = std::make_unique<TMaskCharSet>(set);
  reader.Advance();
}

TMaskString CompileMask(const std::string& maskText, bool caseSensitive) {
  TMaskString compiled;
  TMaskReader reader(maskText);
  bool afterStar = false;
  std::string lowerBuffer;
  while (!reader.AtEnd()) {
    std::string_view c = reader.Current();
    if (c == "*") {
      if (!afterStar) {
        compiled.Elements.emplace_back().Kind = mckAnyRun;
        compiled.MaxChars = UNBOUNDED_CHARS;
        afterStar = true;
      }
      reader.Advance();
      continue;
    }
    afterStar = false;
    TMaskChar& element = compiled.Elements.emplace_back();
    if (c == "?") {
      element.Kind = mckOneChar;
      reader.Advance();
    } else if (c == "[") {
      element.Kind = mckSet;
      CompileSet(reader, maskText, caseSensitive, element);
    } else {
      element.Kind = mckLiteral;
      std::string_view literal = caseSensitive ? c : UTF8LowerCase(c, lowerBuffer);
      element.Literal.assign(literal.substr(0, MAX_LITERAL_BYTES));
      reader.Advance();
    }
    CountFixedChar(compiled);
  }
  return compiled;
}

bool ElementMatchesChar(const TMaskChar& element, std::string_view c) {
  switch (element.Kind) {
    case mckLiteral:
      return c == element.Literal;
    case mckSet:
      return c.size() == 1 &&
             SetHas(*element.CharSet, static_cast<unsigned char>(c[0])) != element.Negated;
    case mckOneChar:
      return true;
    case mckAnyRun:
      break;
  }
  return false;
}

// Every element but "*" consumes exactly one character and no two "*" are adjacent, so going
// back only to the most recent "*" and letting it swallow one more character finds a match
// whenever the full backtracking search does, in O(mask * name) steps without recursion.
// CharLength gives the byte length of the character at a position.
template <typename TCharLength>
bool MatchElements(const std::vector<TMaskChar>& elements, std::string_view text,
                   TCharLength charLength) {
  const char* pos = text.data();
  const char* const end = pos + text.size();
  size_t e = 0;
  size_t resumeElement = 0;  // element after the most recent "*"; 0 while there is none
  const char* resumePos = nullptr;
  while (pos < end) {
    if (e < elements.size() && elements[e].Kind == mckAnyRun) {
      if (e + 1 == elements.size()) return true;
      resumeElement = ++e;
      resumePos = pos;
      continue;
    }
    size_t len = charLength(pos, end);
    if (e < elements.size() && ElementMatchesChar(elements[e], {pos, len})) {
      ++e;
      pos += len;
      continue;
    }
    if (resumeElement == 0) return false;
    resumePos += charLength(resumePos, end);
    pos = resumePos;
    e = resumeElement;
  }
  while (e < elements.size() && elements[e].Kind == mckAnyRun) ++e;
  return e == elements.size();
}

size_t UTF8Length(const char* pos, const char* end) {
  return size_t(UTF8CharByteLength(pos, end));
}
size_t OneByte(const char*, const char*) {
  return 1;
}

// Eight bytes at a time: names are short, and this test replaces counting their characters.
bool IsAscii(std::string_view s) {
  constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & HIGH_BITS) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

TMask::TMask(const std::string& maskText, bool caseSensitive)
    : Compiled(CompileMask(maskText, caseSensitive)),
      CaseSensitive(caseSensitive),
      MaskText(maskText) {}

bool TMask::MatchesName(std::string_view name) const {
  // In ASCII every byte is one character and lower-casing keeps it ASCII, so the character
  // count is the length and the match needs no UTF-8 decoding.
  if (!IsAscii(name)) return MatchesNameByCharacters(name);
  if (name.empty()) return Compiled.MinChars == 0;
  const int64_t charCount = int64_t(name.size());
  if (charCount < Compiled.MinChars || charCount > Compiled.MaxChars) return false;
  std::string_view text = CaseSensitive ? name : UTF8LowerCase(name, lowerBuffer_);
  return MatchElements(Compiled.Elements, text, OneByte);
}

bool TMask::MatchesNameByCharacters(std::string_view name) const {
  if (name.empty()) return Compiled.MinChars == 0;
  // Without bounds ("*" alone or with only "*" around nothing) every length passes.
  if (Compiled.MinChars != 0 || Compiled.MaxChars != UNBOUNDED_CHARS) {
    int64_t charCount = UTF8CharCount(name.data(), int64_t(name.size()));
    if (charCount < Compiled.MinChars || charCount > Compiled.MaxChars) return false;
  }
  std::string_view text = CaseSensitive ? name : UTF8LowerCase(name, lowerBuffer_);
  return MatchElements(Compiled.Elements, text, UTF8Length);
}

bool FileNameMatchesMask(std::string_view fileName, const std::string& maskText,
                         bool caseSensitive) {
  return TMask(maskText, caseSensitive).MatchesName(fileName);
}
