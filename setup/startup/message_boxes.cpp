// Message boxes of setup, handed to the window thread.
#include "setup/startup/message_boxes.h"

#include <mutex>

#include "platform/message_box.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"

namespace vlm {
namespace {

// Without a front end of its own a run shows its boxes through the platform's call.
class PlatformBoxes : public FrontEnd {
 public:
  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override {
    // Only Language 1 picks the English text here; 0, the value before the setup file is read,
    // gives the Russian one.
    return platform::MessageBox(Run().Language == 1 ? english : russian, title, flags);
  }
};

std::mutex g_front_end_mutex;
std::shared_ptr<FrontEnd> g_front_end;

int ShowOnWindowThread(const std::string& russian, const std::string& english,
                       const std::string& caption, uint32_t flags) {
  // Call blocks until the box is answered and carries the button code back. The front end is
  // looked up inside the task, so the one current when the box is shown is used.
  return Dispatcher::Instance().Call<int>(
      [&] { return CurrentFrontEnd().MessageBox(russian, english, caption, flags); });
}

}  // namespace

FrontEnd& CurrentFrontEnd() {
  std::lock_guard lock(g_front_end_mutex);
  // Also reached after SetFrontEnd(nullptr): the next box then goes to the platform again.
  if (!g_front_end) g_front_end = std::make_shared<PlatformBoxes>();
  // The lock covers only the pointer, not the calls made through the returned reference.
  return *g_front_end;
}

void SetFrontEnd(std::shared_ptr<FrontEnd> front_end) {
  std::lock_guard lock(g_front_end_mutex);
  g_front_end = std::move(front_end);
}

int BilingualMessageBox(const std::string& russian, const std::string& english,
                        const std::string& caption, uint32_t flags) {
  LogLine(" " + english);
  // The line is already logged by now, so a suppressed box still leaves its trace.
  if (Run().Language > 1) return platform::kIdOk;
  return ShowOnWindowThread(russian, english, caption, flags);
}

int ShowPlainMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  LogLine(" " + text);
  return ShowOnWindowThread(text, text, caption, flags);
}

}  // namespace vlm
