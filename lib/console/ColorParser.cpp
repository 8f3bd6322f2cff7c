// Case-insensitive matching runs on locale upper-cased copies. Upper-casing may change a
// character's byte length (U+0131 becomes "I", one byte shorter), so matches are found in the
// upper-cased text and mapped back through a byte map: a match colours exactly the characters
// of Text whose upper-cased forms it touches, and never a byte beyond the end of Text. The
// search resumes after the match in the upper-cased text, so matches of one highlight never
// overlap there either.
//
// Fragments are the runs of bytes of one colour pair, found from the matches alone: a line
// without a match is one fragment, and only a line with one gets a pair per byte.
#include "console/ColorParser.h"

#include <algorithm>

#include "base/TerminalText.h"

namespace {

constexpr std::string_view LINE_END = "\n";

// Appends one fragment as WriteResults writes it: own holds the program's bytes of it, outside
// those from outside, which follow them; safe says whether these are made terminal-safe.
void AppendFragment(std::string& out, std::string_view own, std::string_view outside,
                    TConsoleColors colors, bool sequences, bool safe) {
  if (sequences) {
    out.append(CON_RESET_SEQUENCE);
    // Outside text is never a bare line end: a line feed there is shown as "?".
    if (own == LINE_END && outside.empty()) {
      out.append(LINE_END);
      return;
    }
    if (colors.TextColor != CON_COLOR_NONE) ConAppendSgr(out, colors.TextColor);
    if (colors.BgColor != CON_COLOR_NONE) ConAppendSgr(out, colors.BgColor);
  }
  out.append(own);
  if (safe) {
    AppendTerminalSafeText(out, outside);
  } else {
    out.append(outside);
  }
}

}  // namespace

void TConColorParser::Reset() {
  Text.clear();
  DefaultTextColor = CON_COLOR_NONE;
  DefaultBgColor = CON_COLOR_NONE;
  Highlights.clear();
  Results.clear();
}

void TConColorParser::AddHighlightedText(const std::string& s, uint8_t textColor, uint8_t bgColor) {
  if (s.empty()) return;
  Highlights.push_back({s, textColor, bgColor});
}

void TConColorParser::SetDefaultColors(uint8_t textColor, uint8_t bgColor) {
  DefaultTextColor = textColor;
  DefaultBgColor = bgColor;
}

void TConColorParser::SetDefaultColors(uint16_t colors) {
  const TConsoleColors c = TConsoleColors::FromWord(colors);
  SetDefaultColors(c.TextColor, c.BgColor);
}

void TConColorParser::FindMatches(std::string_view text) {
  matches_.clear();
  if (Highlights.empty()) return;  // most lines: nothing to look for, so no case folding
  if (CaseSensitive) {
    for (const TConParTextRec& h : Highlights) {
      if (h.Text.empty()) continue;  // Highlights is public; an empty needle would never advance
      const uint16_t colors = TConsoleColors{h.TextColor, h.BgColor}.AsWord();
      for (size_t p = text.find(h.Text); p != std::string_view::npos;
           p = text.find(h.Text, p + h.Text.size())) {
        matches_.push_back({p, p + h.Text.size(), colors});
      }
    }
    return;
  }

  if (!upperCaser_) upperCaser_.emplace();
  upperText_.clear();
  upperToText_.clear();
  upperCaser_->Append(text, upperText_, &upperToText_);
  upperToText_.push_back(text.size());  // sentinel: the end of the upper text is the end of text
  const std::string_view upper = upperText_;
  for (const TConParTextRec& h : Highlights) {
    if (h.Text.empty()) continue;
    const uint16_t colors = TConsoleColors{h.TextColor, h.BgColor}.AsWord();
    upperHighlight_.clear();
    upperCaser_->Append(h.Text, upperHighlight_, /*map=*/nullptr);
    const size_t len = upperHighlight_.size();
    for (size_t p = upper.find(upperHighlight_); p != std::string_view::npos;
         p = upper.find(upperHighlight_, p + len)) {
      // The match ends after the last character it touches, even if it ends inside one.
      const size_t lastCharStart = upperToText_[p + len - 1];
      size_t q = p + len;
      while (upperToText_[q] == lastCharStart) ++q;
      matches_.push_back({upperToText_[p], upperToText_[q], colors});
    }
  }
}

// A fragment starts wherever the pair changes. A text that starts with a highlight yields an
// empty first fragment in the default pair; callers see it only as one more reset sequence, and
// it is kept for that reason.
template <typename Emit>
void TConColorParser::ForEachFragment(std::string_view text, TConsoleColors defaults, Emit emit) {
  if (text.empty()) return;
  FindMatches(text);
  if (matches_.empty()) {
    emit(size_t{0}, text.size(), defaults);
    return;
  }
  pairs_.assign(text.size(), defaults.AsWord());
  // In recorded order, so a later highlight wins on the bytes it shares with an earlier one.
  for (const TMatch& m : matches_) {
    std::fill(pairs_.begin() + std::ptrdiff_t(m.Start), pairs_.begin() + std::ptrdiff_t(m.End),
              m.Colors);
  }
  uint16_t current = defaults.AsWord();
  size_t start = 0;
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (pairs_[i] == current) continue;
    emit(start, i, TConsoleColors::FromWord(current));
    start = i;
    current = pairs_[i];
  }
  emit(start, text.size(), TConsoleColors::FromWord(current));
}

void TConColorParser::Parse() {
  ForEachFragment(
      Text, {DefaultTextColor, DefaultBgColor},
      [this](size_t start, size_t end, TConsoleColors colors) {
        Results.push_back({Text.substr(start, end - start), colors.TextColor, colors.BgColor});
      });
}

void TConColorParser::WriteResults() const {
  const bool sequences = ConWritesColorSequences();
  std::string out;
  for (const TConParTextRec& r : Results) {
    AppendFragment(out, r.Text, {}, {r.TextColor, r.BgColor}, sequences, /*safe=*/false);
  }
  if (sequences) out.append(CON_RESET_SEQUENCE);
  ConWrite(out);
}

void TConColorParser::WriteLine(std::string_view text, TConsoleColors colors, size_t outsideStart) {
  line_.clear();
  AppendLine(line_, text, colors, outsideStart);
  ConWrite(line_);
}

void TConColorParser::AppendLine(std::string& out, std::string_view text, TConsoleColors colors,
                                 size_t outsideStart) {
  const bool sequences = ConWritesColorSequences();
  const bool safe = ConUseEscapeCodes();
  outsideStart = std::min(outsideStart, text.size());
  ForEachFragment(text, colors, [&](size_t start, size_t end, TConsoleColors pair) {
    const size_t split = std::clamp(outsideStart, start, end);
    AppendFragment(out, text.substr(start, split - start), text.substr(split, end - split), pair,
                   sequences, safe);
  });
  if (sequences) out.append(CON_RESET_SEQUENCE);
  out.append(LINE_END);
}
