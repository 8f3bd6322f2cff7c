// The option table and the help texts. TApp::RegisterOptions and TApp::ProcessOptions live in
// Options.cpp beside the table they read; these two texts are the ones Init stores.
#pragma once

#include <string>

class TZKCmdLineParser;

// The usage section of the help, for the executable's short name exe.
std::string HelpUsageText(const std::string& exe);
// The examples that close the help.
std::string HelpExamplesText(const std::string& exe);
// The grouped help of the options registered on parser. Built only for the help output: the
// layout of every description is most of a short run's work otherwise.
std::string HelpOptionsText(const TZKCmdLineParser& parser);
