// The message box seam and the scripted box.
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>


namespace vlm::platform {
namespace {

std::atomic<MessageBoxHandler*> g_handler{nullptr};

int FirstButton(uint32_t flags) {
  switch (flags & 0x0F) {
    case 0x03:  // Yes, No, Cancel
    case kMbYesNo: return kIdYes;
    case 0x02: return 3;  // Abort, Retry, Ignore: Abort
    case 0x05: return 4;  // Retry, Cancel: Retry
    default: return kIdOk;
  }
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler* handler) { g_handler = handler; }

int MessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  if (MessageBoxHandler* handler = g_handler.load()) return handler->Show(text, title, flags);
  return ShowHostMessageBox(text, title, flags);
}

int ScriptedMessageBox::Show(const std::string& text, const std::string& title,
                             uint32_t flags) {
  int answer = FirstButton(flags);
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
