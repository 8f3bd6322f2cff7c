// TMask: a wildcard mask (*, ?, [set], [!set]) compiled once into a flat list of elements and
// matched against many names, character by character over UTF-8 text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TMaskCharKind : int32_t { mckLiteral = 0, mckSet = 1, mckOneChar = 2, mckAnyRun = 3 };

using TMaskCharSet = std::array<uint8_t, 32>;  // bit b of byte b/8, least significant first

struct TMaskChar {
  TMaskCharKind Kind = mckLiteral;
  std::string Literal;  // at most 7 bytes
  bool Negated = false;
  std::unique_ptr<TMaskCharSet> CharSet;
};

struct TMaskString {
  int32_t MinChars = 0;
  int32_t MaxChars = 0;
  std::vector<TMaskChar> Elements;
};

class TMask {
 public:
  // Raises EConvertError "The char set in mask \"...\" is not valid!" for an invalid set.
  TMask(const std::string& maskText, bool caseSensitive);
  bool MatchesName(std::string_view name) const;
  // The character-by-character match that MatchesName uses for names with a byte of 0x80 or
  // above; it gives the same answer for every name, so the ASCII shortcut can be checked by it.
  bool MatchesNameByCharacters(std::string_view name) const;

  TMaskString Compiled;
  bool CaseSensitive;
  std::string MaskText;

 private:
  bool Matches(std::string_view name, bool ascii) const;

  // Reused by case-insensitive matching so that a scan lower-cases names without allocating.
  mutable std::string lowerBuffer_;
};

bool FileNameMatchesMask(std::string_view fileName, const std::string& maskText,
                         bool caseSensitive);

// Many masks matched against one name at once, as a directory read once is matched against every
// mask of a search. Each name is asked one question per kind of mask: masks that are plain names
// (one hash lookup), masks with a fixed start or end (one lookup per pair of their lengths), masks
// made of "*" alone (no question), and the rest each matched in turn. Every candidate is
// confirmed by the mask's own match, so the answers are those of TMask mask by mask.
// Built once; Matches may run on several threads at once, each with its own scratch text.
class TMaskSet {
 public:
  // Compiles the masks in order up to the first invalid one, which raises nothing here: a
  // search raises it only once a directory's names are matched (RaiseInvalid).
  TMaskSet(const std::vector<std::string>& maskTexts, bool caseSensitive);

  size_t Count() const { return texts_.size(); }
  // The masks before the first invalid one (Count() when all are valid).
  size_t ValidCount() const { return compiled_.size(); }
  const std::string& Text(size_t i) const { return texts_[i]; }
  // Raises the EConvertError of the first invalid mask; only when ValidCount() < Count().
  [[noreturn]] void RaiseInvalid() const;
  // The positions of the valid masks that name matches, ascending, into matches.
  void Matches(std::string_view name, std::vector<uint32_t>& matches, std::string& scratch) const;

 private:
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using TByText =
      std::unordered_map<std::string, std::vector<uint32_t>, TTextHash, std::equal_to<>>;
  // Masks whose fixed start is Start bytes long and whose fixed end is End bytes long, by those
  // texts joined with a NUL (which no name holds).
  struct TAffixGroup {
    size_t Start = 0;
    size_t End = 0;
    TByText Masks;
  };

  std::vector<std::string> texts_;
  std::vector<TMaskString> compiled_;
  bool caseSensitive_;
  std::vector<uint32_t> matchAll_;
  TByText names_;
  std::vector<TAffixGroup> affixes_;
  std::vector<uint32_t> others_;
};
