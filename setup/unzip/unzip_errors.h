// The exception classes of the archive reader.
#pragma once

#include "platform/errors.h"

namespace vlm::unzip {

#define VLM_UNZIP_ERROR(Name)                                \
  class Name : public vlm::Exception {                       \
   public:                                                   \
    using vlm::Exception::Exception;                         \
    const char* ClassName() const override { return #Name; } \
  }

VLM_UNZIP_ERROR(EBadZipFile);              // no member can be found at all
VLM_UNZIP_ERROR(EIncompleteZip);           // no end record, and failing is what was asked
VLM_UNZIP_ERROR(EFatalUnzipError);         // compressed input ends early
VLM_UNZIP_ERROR(EUserCanceled);            // cancel flag, or no further disk
VLM_UNZIP_ERROR(EBiggerThanUncompressed);  // output beyond the stored size

#undef VLM_UNZIP_ERROR

}  // namespace vlm::unzip
