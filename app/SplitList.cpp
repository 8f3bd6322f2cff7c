// Where this module departs from the obvious reading: an empty delimiter matches nowhere, so
// the whole text is one entry.
#include "SplitList.h"

#include <string_view>

#include "base/Strings.h"

void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter) {
  std::string_view rest(text);
  if (!delimiter.empty()) {
    for (size_t pos = rest.find(delimiter); pos != std::string_view::npos;
         pos = rest.find(delimiter)) {
      list.Add(std::string(TrimView(rest.substr(0, pos))));
      // The rest is trimmed at both ends before the next search, so a delimiter that begins or
      // ends with blanks can be cut by that trim.
      rest = TrimView(rest.substr(pos + delimiter.size()));
    }
  }
  rest = TrimView(rest);
  if (!rest.empty()) list.Add(std::string(rest));
}
