// Case-insensitive matching runs on locale upper-cased copies. Upper-casing may change a
// character's byte length (U+0131 becomes "I", one byte shorter), so matches are found in the
// upper-cased text and mapped back through a byte map: a match colours exactly the characters
// of Text whose upper-cased forms it touches, and never a byte beyond the end of Text. The
// search resumes after the match in the upper-cased text, so matches of one highlight never
// overlap there either.
#include "console/ColorParser.h"

namespace {

constexpr std::string_view LINE_END = "\n";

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

void TConColorParser::FindMatches() {
  matches_.clear();
  if (Highlights.empty()) return;  // most lines: nothing to look for, so no case folding
  if (CaseSensitive) {
    const std::string_view text = Text;
    for (const TConParTextRec& h : Highlights) {
      if (h.Text.empty()) continue;  // Highlights is public; an empty needle would never advance
      for (size_t p = text.find(h.Text); p != std::string_view::npos;
           p = text.find(h.Text, p + h.Text.size())) {
        matches_.push_back({p, p + h.Text.size(), h.TextColor, h.BgColor});
      }
    }
    return;
  }

  if (!upperCaser_) upperCaser_.emplace();
  upperText_.clear();
  upperToText_.clear();
  upperCaser_->Append(Text, upperText_, &upperToText_);
  upperToText_.push_back(Text.size());  // sentinel: the end of the upper text is the end of Text
  const std::string_view upper = upperText_;
  for (const TConParTextRec& h : Highlights) {
    if (h.Text.empty()) continue;
    upperHighlight_.clear();
    upperCaser_->Append(h.Text, upperHighlight_, /*map=*/nullptr);
    const size_t len = upperHighlight_.size();
    for (size_t p = upper.find(upperHighlight_); p != std::string_view::npos;
         p = upper.find(upperHighlight_, p + len)) {
      // The match ends after the last character it touches, even if it ends inside one.
      const size_t lastCharStart = upperToText_[p + len - 1];
      size_t q = p + len;
      while (upperToText_[q] == lastCharStart) ++q;
      matches_.push_back({upperToText_[p], upperToText_[q], h.TextColor, h.BgColor});
    }
  }
}

void TConColorParser::Parse() {
  if (Text.empty()) return;
  FindMatches();

  letters_.resize(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    letters_[i] = {Text[i], DefaultTextColor, DefaultBgColor};
  }
  // In recorded order, so a later highlight wins on the bytes it shares with an earlier one.
  for (const TMatch& m : matches_) {
    for (size_t i = m.Start; i < m.End; ++i) {
      letters_[i].TextColor = m.TextColor;
      letters_[i].BgColor = m.BgColor;
    }
  }

  // A text that starts with a highlight yields an empty first fragment in the default pair;
  // callers see it only as one more reset sequence, and it is kept for that reason.
  uint8_t textColor = DefaultTextColor;
  uint8_t bgColor = DefaultBgColor;
  size_t fragmentStart = 0;
  for (size_t i = 0; i < letters_.size(); ++i) {
    const TLetter& letter = letters_[i];
    if (letter.TextColor == textColor && letter.BgColor == bgColor) continue;
    Results.push_back({Text.substr(fragmentStart, i - fragmentStart), textColor, bgColor});
    fragmentStart = i;
    textColor = letter.TextColor;
    bgColor = letter.BgColor;
  }
  if (fragmentStart < Text.size()) {
    Results.push_back({Text.substr(fragmentStart), textColor, bgColor});
  }
}

void TConColorParser::WriteResults() const {
  for (const TConParTextRec& r : Results) {
    ConResetColors();
    if (r.Text == LINE_END) {
      ConWrite(LINE_END);
      continue;
    }
    if (r.TextColor != CON_COLOR_NONE) ConSetTextColor(r.TextColor);
    if (r.BgColor != CON_COLOR_NONE) ConSetBackgroundColor(r.BgColor);
    ConWrite(r.Text);
  }
  ConResetColors();
}
