// The colours of a file's line by its extension, one row each. The line writer, IsShellScript
// and IsSharedObject, the options that switch a colour and -hn read the rows; the option table
// checks its options against them (Options.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "Params.h"
#include "console/ConsoleColors.h"

enum TLineColorId : size_t { lcShellScript, lcSharedObject, LINE_COLOR_COUNT };

struct TLineColorDef {
  TLineColorId Id;
  std::string_view Extension;          // in upper case, without the dot
  bool TAppParams::*Enabled;           // switched by Option, off after -hn
  TConsoleColors TAppParams::*Colors;  // the line's colours
  std::string_view Option;             // the option that switches it, by its short name
};

// The first row whose extension the name has decides.
inline constexpr std::array<TLineColorDef, LINE_COLOR_COUNT> LINE_COLORS{{
    {lcShellScript, "SH", &TAppParams::HighlightShellScripts, &TAppParams::ShellScriptColors, "hs"},
    {lcSharedObject, "SO", &TAppParams::HighlightSoLibs, &TAppParams::SoLibColors, "hl"},
}};

constexpr bool LineColorsAreDistinct() {
  for (size_t i = 0; i < LINE_COLORS.size(); ++i) {
    if (LINE_COLORS[i].Id != i) return false;
    for (size_t j = i + 1; j < LINE_COLORS.size(); ++j) {
      if (LINE_COLORS[i].Enabled == LINE_COLORS[j].Enabled ||
          LINE_COLORS[i].Colors == LINE_COLORS[j].Colors ||
          LINE_COLORS[i].Option == LINE_COLORS[j].Option ||
          LINE_COLORS[i].Extension == LINE_COLORS[j].Extension)
        return false;
    }
  }
  return true;
}
static_assert(LineColorsAreDistinct(),
              "LINE_COLORS: every TLineColorId in order, each with its own flag, colours, option "
              "and extension");
