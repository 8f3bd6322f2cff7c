// The program's error classes. Every error that crosses a module boundary is one of these; the
// program's entry turns whatever escapes into "ClassName: Message".
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Declares an error class derived from Base whose ClassName() is its own name.
#define KORV_DECLARE_ERROR_CLASS(Name, Base)                          \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

KORV_DECLARE_ERROR_CLASS(EConvertError, Exception);
KORV_DECLARE_ERROR_CLASS(ERangeError, Exception);
KORV_DECLARE_ERROR_CLASS(EInOutError, Exception);
