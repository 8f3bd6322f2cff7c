/*
 * Recognises the two descriptor-limit errors and raises them as an exception holding the path and
 * strerror's text.
 */
#include "base/Descriptors.h"

#include <cerrno>
#include <cstring>

bool IsDescriptorShortage(int err) {
  return err == EMFILE || err == ENFILE;
}

void RaiseDescriptorShortage(int err, const char* what, const std::string& path) {
  throw EOutOfDescriptors(std::string("Cannot open ") + what + " \"" + path +
                          "\": " + std::strerror(err));
}
