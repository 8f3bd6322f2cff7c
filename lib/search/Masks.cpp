// Deliberate departures from the obvious wildcard behaviour:
//  - there is no escape character: "\" is a literal like any other;
//  - only "!" negates a set ("^" is a member), and a "-" may enter a set only inside a range;
//  - a character of more than one byte never matches a set, negated or not;
//  - set members are lower-cased as ASCII only, literals and names with the UTF-8 mapping.
#include "search/Masks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/Ascii.h"
#include "base/Exceptions.h"
#include "base/UTF8Text.h"

namespace {

constexpr int32_t UNBOUNDED_CHARS = INT32_MAX;
// Up to this many masks each is matched in turn: a hash lookup costs more than their matches,
// which mostly end at the length check or the first character.
constexpr size_t DIRECT_MASKS = 4;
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

// The whole match of one compiled mask: textOf() gives the name itself, or lower-cased for a
// case-insensitive mask, and is asked only once the name's length is within the mask's bounds.
// Characters are counted only where the bounds need it, once per name (chars, -1 until then).
template <typename TTextOf>
bool MatchesCompiled(const TMaskString& mask, std::string_view name, TTextOf&& textOf, bool ascii,
                     int64_t& chars) {
  if (name.empty()) return mask.MinChars == 0;
  // In ASCII every byte is one character and lower-casing keeps it ASCII, so the character
  // count is the length and the match needs no UTF-8 decoding.
  if (ascii) {
    const int64_t charCount = int64_t(name.size());
    if (charCount < mask.MinChars || charCount > mask.MaxChars) return false;
    return MatchElements(mask.Elements, textOf(), OneByte);
  }
  // Without bounds ("*" alone or with only "*" around nothing) every length passes.
  if (mask.MinChars != 0 || mask.MaxChars != UNBOUNDED_CHARS) {
    if (chars < 0) chars = UTF8CharCount(name.data(), int64_t(name.size()));
    if (chars < mask.MinChars || chars > mask.MaxChars) return false;
  }
  return MatchElements(mask.Elements, textOf(), UTF8Length);
}

// The bytes that every text the mask matches begins with (or ends with): its leading (trailing)
// literal elements.
std::string FixedStart(const TMaskString& mask) {
  std::string start;
  for (const TMaskChar& element : mask.Elements) {
    if (element.Kind != mckLiteral) break;
    start += element.Literal;
  }
  return start;
}

std::string FixedEnd(const TMaskString& mask) {
  std::string end;
  for (auto element = mask.Elements.rbegin(); element != mask.Elements.rend(); ++element) {
    if (element->Kind != mckLiteral) break;
    end.insert(0, element->Literal);
  }
  return end;
}

bool IsAllLiterals(const TMaskString& mask) {
  return std::all_of(mask.Elements.begin(), mask.Elements.end(),
                     [](const TMaskChar& element) { return element.Kind == mckLiteral; });
}

}  // namespace

TMask::TMask(const std::string& maskText, bool caseSensitive)
    : Compiled(CompileMask(maskText, caseSensitive)),
      CaseSensitive(caseSensitive),
      MaskText(maskText) {}

bool TMask::MatchesName(std::string_view name) const {
  return Matches(name, IsAscii(name));
}

bool TMask::MatchesNameByCharacters(std::string_view name) const {
  return Matches(name, /*ascii=*/false);
}

bool TMask::Matches(std::string_view name, bool ascii) const {
  int64_t chars = -1;
  return MatchesCompiled(
      Compiled, name,
      [&]() -> std::string_view {
        return CaseSensitive ? name : UTF8LowerCase(name, lowerBuffer_);
      },
      ascii, chars);
}

bool FileNameMatchesMask(std::string_view fileName, const std::string& maskText,
                         bool caseSensitive) {
  return TMask(maskText, caseSensitive).MatchesName(fileName);
}

TMaskSet::TMaskSet(const std::vector<std::string>& maskTexts, bool caseSensitive)
    : texts_(maskTexts), caseSensitive_(caseSensitive) {
  compiled_.reserve(texts_.size());
  for (const std::string& text : texts_) {
    try {
      compiled_.push_back(CompileMask(text, caseSensitive));
    } catch (const EConvertError&) {
      break;
    }
  }
  for (uint32_t i = 0; i < uint32_t(compiled_.size()); ++i) {
    const TMaskString& mask = compiled_[i];
    if (mask.Elements.size() == 1 && mask.Elements[0].Kind == mckAnyRun) {
      matchAll_.push_back(i);
    } else if (compiled_.size() <= DIRECT_MASKS) {
      others_.push_back(i);
    } else if (IsAllLiterals(mask)) {
      names_[FixedStart(mask)].push_back(i);
    } else if (const std::string start = FixedStart(mask), end = FixedEnd(mask);
               !start.empty() || !end.empty()) {
      auto group = std::find_if(affixes_.begin(), affixes_.end(), [&](const TAffixGroup& g) {
        return g.Start == start.size() && g.End == end.size();
      });
      if (group == affixes_.end())
        group = affixes_.insert(affixes_.end(), TAffixGroup{start.size(), end.size(), {}});
      group->Masks[start + '\0' + end].push_back(i);
    } else {
      others_.push_back(i);
    }
  }
}

void TMaskSet::RaiseInvalid() const {
  // Compiled again only to raise its own error.
  CompileMask(texts_[compiled_.size()], caseSensitive_);
  RaiseInvalidSet(texts_[compiled_.size()]);
}

void TMaskSet::Matches(std::string_view name, std::vector<uint32_t>& matches,
                       std::string& scratch) const {
  matches.assign(matchAll_.begin(), matchAll_.end());
  if (names_.empty() && affixes_.empty() && others_.empty()) return;
  const bool ascii = IsAscii(name);
  const std::string_view text = caseSensitive_ ? name : UTF8LowerCase(name, scratch);
  int64_t chars = -1;
  const auto confirm = [&](const std::vector<uint32_t>& candidates) {
    for (uint32_t i : candidates)
      if (MatchesCompiled(
              compiled_[i], name, [text] { return text; }, ascii, chars))
        matches.push_back(i);
  };
  if (!names_.empty())
    if (const auto found = names_.find(text); found != names_.end()) confirm(found->second);
  // Start and end joined as the groups' keys are: the two never overlap in a text matched.
  std::string key;
  for (const TAffixGroup& group : affixes_) {
    if (group.Start + group.End > text.size()) continue;
    key.assign(text.substr(0, group.Start)).push_back('\0');
    key.append(text.substr(text.size() - group.End));
    if (const auto found = group.Masks.find(key); found != group.Masks.end())
      confirm(found->second);
  }
  confirm(others_);
  // Each kind of mask gives its positions in order; only several kinds need merging.
  if (matches.size() > 1) std::sort(matches.begin(), matches.end());
}
