// What a front end shows for setup: the one interface the GUI and the unattended run
// implement. Every call runs on the window thread (callers on other threads go through the
// Dispatcher).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vlm {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A message box. Both texts are given (a box with one text passes it twice): the box
  // shows the one of the run's language, and unattended answers may match either.
  // Returns the button code (IDOK, IDYES, ...).
  virtual int MessageBox(const std::string& russian, const std::string& english,
                         const std::string& title, uint32_t flags) = 0;
};

// The run's front end. Until one is set, boxes go to the platform's message box call with
// the text of the run's language.
FrontEnd& CurrentFrontEnd();
void SetFrontEnd(std::shared_ptr<FrontEnd> front_end);

}  // namespace vlm
