// en_US.UTF-8 built once per test program into a temporary LOCPATH: the machine need not have it
// installed, only the locale sources (package locales) and localedef.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace korvtest {

class CollatingLocale {
 public:
  ~CollatingLocale() {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Empty on success; otherwise why it failed.
  std::string Build() {
    if (!dir_.empty()) return failure_;
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-locale-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return failure_ = "mkdtemp failed";
    dir_ = tmpl;
    const std::string command =
        "localedef -i en_US -f UTF-8 '" + dir_ + "/en_US.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      return failure_ = "\"" + command + "\" failed: are localedef and the locales package " +
                        "installed?";
    }
    setenv("LOCPATH", dir_.c_str(), 1);
    return {};
  }

 private:
  std::string dir_;
  std::string failure_;
};

// The one locale of a test program.
inline CollatingLocale& TestLocale() {
  static CollatingLocale locale;
  return locale;
}

}  // namespace korvtest
