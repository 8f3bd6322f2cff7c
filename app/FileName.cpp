#include "FileName.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The length a name can hold; longer texts are not names of files.
constexpr size_t MAX_NAME_SIZE = UINT32_MAX;

uint32_t NameSize(std::string_view text) {
  if (text.size() > MAX_NAME_SIZE) throw std::length_error("TFileName: text too long");
  return uint32_t(text.size());
}

}  // namespace

TFileName::TFileName(std::string_view text) {
  if (text.empty()) return;
  const uint32_t size = NameSize(text);
  std::unique_ptr<char[]> copy = std::make_unique_for_overwrite<char[]>(size_t(size) + 1);
  std::memcpy(copy.get(), text.data(), size);
  copy[size] = '\0';
  text_ = copy.release();
  size_ = size;
  owned_ = true;
}

TFileName::TFileName(const TFileName& other)
    : TFileName(other.owned_ ? TFileName(other.View()) : Borrow(other.View())) {}

TFileName::~TFileName() {
  // Only a copy made by the constructor is owned, and it was made as a char array.
  if (owned_) std::unique_ptr<char[]>(const_cast<char*>(text_)).reset();
}

TFileName TFileName::Borrow(std::string_view text) {
  TFileName name;
  if (text.empty()) return name;
  name.size_ = NameSize(text);
  name.text_ = text.data();
  return name;
}
