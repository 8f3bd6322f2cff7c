// The option table and the help texts. TApp::RegisterOptions and TApp::ProcessOptions live in
// Options.cpp beside the table they read; these two texts are the ones Init stores.
#pragma once

#include <string>

// The usage section of the help, for the executable's short name exe.
std::string HelpUsageText(const std::string& exe);
// The examples that close the help.
std::string HelpExamplesText(const std::string& exe);
