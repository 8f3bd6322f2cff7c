// The option table's reading as a test drives it: a command line parsed by the program's table
// into parameters that start from their defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "cmdline/CmdLineParser.h"

namespace korvtest {

inline TAppParams Defaults() {
  TAppParams p;
  p.FileMasks = std::make_unique<TZKStrList>();
  p.Dirs = std::make_unique<TZKStrList>();
  return p;
}

inline TOptionsOutcome Read(const std::vector<std::string>& args, TAppParams& params) {
  TZKCmdLineParser parser;
  RegisterOptionTable(parser, params);
  parser.SetArgv(args);
  parser.Parse();
  return ReadOptions(parser, params);
}

}  // namespace korvtest
