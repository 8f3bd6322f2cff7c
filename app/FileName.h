// The file name of a result record, borrowed or owned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

// A record's file name: the text, its length and whether the name owns it, all in the name
// itself. A borrowed name (Borrow) points at a text that someone else keeps, such as the found
// names of TPackedNames, which must outlive the name; a name made from a string holds a copy of
// its own. Either way the text is NUL-terminated, for the system calls that take a path. There
// is no conversion to std::string: a caller that needs one makes it, and pays for it, visibly.
class TFileName {
 public:
  TFileName() = default;
  TFileName(const char* text) : TFileName(std::string_view(text)) {}
  TFileName(const std::string& text) : TFileName(std::string_view(text)) {}
  TFileName(std::string_view text);
  TFileName(const TFileName& other);
  TFileName(TFileName&& other) noexcept
      : text_(std::exchange(other.text_, EMPTY)),
        size_(std::exchange(other.size_, 0)),
        owned_(std::exchange(other.owned_, false)) {}
  TFileName& operator=(TFileName other) noexcept {
    std::swap(text_, other.text_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~TFileName();

  // text stays in place, NUL-terminated, for as long as the name or any copy of it lives.
  static TFileName Borrow(std::string_view text);
  static TFileName Borrow(const char* text) { return Borrow(std::string_view(text)); }

  bool OwnsText() const { return owned_; }
  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  const char* c_str() const { return text_; }
  std::string_view View() const { return {text_, size_}; }
  operator std::string_view() const { return View(); }
  friend bool operator==(const TFileName& a, std::string_view b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TFileName& name) {
    return out << name.View();
  }

 private:
  static constexpr const char* EMPTY = "";

  const char* text_ = EMPTY;
  uint32_t size_ = 0;
  bool owned_ = false;
};
