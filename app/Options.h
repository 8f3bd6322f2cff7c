// The option table: its registration with the parser, the reading of the parsed options into
// the parameters, and the help texts. What the reading asks for (help, an error, the run) is
// data here; TApp turns it into output and the exit status.
#pragma once

#include <string>
#include <vector>

#include "Params.h"

class TZKCmdLineParser;

// The usage section of the help, for the executable's short name exe.
std::string HelpUsageText(const std::string& exe);
// The examples that close the help.
std::string HelpExamplesText(const std::string& exe);
// Declares every option to parser, in help order; five descriptions show the defaults of params.
void RegisterOptionTable(TZKCmdLineParser& parser, const TAppParams& params);
// The grouped help of the options registered on parser. Built only for the help output: the
// layout of every description is most of a short run's work otherwise.
std::string HelpOptionsText(const TZKCmdLineParser& parser);

enum TOptionsAction { oaRun, oaShowShortVersion, oaShowHelp, oaShowBanner, oaShowError };

struct TOptionsOutcome {
  TOptionsAction Action = oaRun;
  // oaShowError: the message, shown in the error colours.
  std::string ErrorMessage;
  // Written before anything else the outcome writes; the run goes on after them.
  std::vector<std::string> Hints;
};

// Reads the options that parser has parsed into params and appends the file masks. An
// information request wins over everything else, the first invalid value (in processing order)
// over the later ones; params may then hold part of the values.
TOptionsOutcome ReadOptions(const TZKCmdLineParser& parser, TAppParams& params);
