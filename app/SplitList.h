// The splitting of PATH-like texts into entries.
#pragma once

#include <string>

#include "base/StrList.h"

// Appends the pieces of text between delimiters, each trimmed (empty pieces kept, except a
// trailing one).
void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter);
