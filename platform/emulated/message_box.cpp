// The emulated machine has no screen of its own: a box nobody handles is printed and
// answered with its default button, as Enter would answer it.
#include <iostream>
#include <mutex>

#include "platform/message_box.h"

namespace vlm::platform {

int ShowHostMessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  static std::mutex fallback_mutex;
  static ScriptedMessageBox fallback(&std::cerr);
  std::lock_guard<std::mutex> lock(fallback_mutex);
  return fallback.Show(text, title, flags);
}

}  // namespace vlm::platform
