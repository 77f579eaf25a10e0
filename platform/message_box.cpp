// The message box seam and the scripted box.
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>


namespace vlm::platform {
namespace {

std::atomic<MessageBoxHandler*> g_handler{nullptr};

// The buttons of a box, left to right, by its type.
std::vector<int> ButtonsOf(uint32_t flags) {
  switch (flags & 0x0F) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case 0x02: return {3, 4, 5};  // Abort, Retry, Ignore
    case 0x03: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case 0x05: return {4, kIdCancel};  // Retry, Cancel
    default: return {kIdOk};
  }
}

}  // namespace

int DefaultButtonOf(uint32_t flags) {
  const std::vector<int> buttons = ButtonsOf(flags);
  // MB_DEFBUTTON2..4 count from 0x100; one beyond the box's buttons falls back to the first,
  // as the system does.
  const size_t index = (flags >> 8) & 0x0F;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

void SetMessageBoxHandler(MessageBoxHandler* handler) { g_handler = handler; }

int MessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  if (MessageBoxHandler* handler = g_handler.load()) return handler->Show(text, title, flags);
  return ShowHostMessageBox(text, title, flags);
}

int ScriptedMessageBox::Show(const std::string& text, const std::string& title,
                             uint32_t flags) {
  int answer = DefaultButtonOf(flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  shown_.push_back({text, title, flags, answer});
  if (out_) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", flags);
    *out_ << "MessageBox [" << title << "] (" << hex << "): " << text
          << " -> " << answer << "\n";
    out_->flush();
  }
  return answer;
}

}  // namespace vlm::platform
