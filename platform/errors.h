// The error classes of the class library the system was written against.
//
// Every error carries its class name and a message, because the system shows and logs
// errors as class name plus message ("EFOpenError: Cannot open file ...").
#pragma once

#include <stdexcept>
#include <string>

namespace vlm {

// Base of every error the system raises on purpose. The message is UTF-8 text.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
};

#define VLM_DECLARE_ERROR(Name, Base)                                   \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const override { return #Name; }            \
  }

VLM_DECLARE_ERROR(EStreamError, Exception);
VLM_DECLARE_ERROR(EFOpenError, EStreamError);
VLM_DECLARE_ERROR(EFCreateError, EStreamError);
VLM_DECLARE_ERROR(EReadError, EStreamError);
VLM_DECLARE_ERROR(EWriteError, EStreamError);
VLM_DECLARE_ERROR(EListError, Exception);
VLM_DECLARE_ERROR(EConvertError, Exception);
VLM_DECLARE_ERROR(EInOutError, Exception);
VLM_DECLARE_ERROR(EOSError, Exception);

#undef VLM_DECLARE_ERROR

}  // namespace vlm
