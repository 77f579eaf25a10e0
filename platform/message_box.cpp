// The replaceable message box handler and its scripted form.
#include "platform/message_box.h"

#include <iostream>

#include "platform/codepage.h"

namespace vlm::platform {
namespace {

std::mutex g_handler_mutex;
std::shared_ptr<MessageBoxHandler> g_handler;

}  // namespace

std::vector<int> ButtonsOf(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

void ScriptedMessageBoxes::Queue(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

int ScriptedMessageBoxes::Show(const std::string& text, const std::string& title,
                               uint32_t flags) {
  std::lock_guard lock(mutex_);
  int answer = ButtonsOf(flags).front();
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  history_.push_back({text, title, flags, answer});
  if (out_) {
    *out_ << "[box] title=\"" << Cp1251ToUtf8(title) << "\" flags=0x" << std::hex << flags
          << std::dec << " answer=" << answer << "\n" << Cp1251ToUtf8(text) << "\n";
    out_->flush();
  }
  return answer;
}

std::vector<ScriptedMessageBoxes::Shown> ScriptedMessageBoxes::History() const {
  std::lock_guard lock(mutex_);
  return history_;
}

MessageBoxHandler& MessageBoxes() {
  std::lock_guard lock(g_handler_mutex);
  if (!g_handler) g_handler = std::make_shared<ScriptedMessageBoxes>(&std::cerr);
  return *g_handler;
}

void SetMessageBoxHandler(std::shared_ptr<MessageBoxHandler> handler) {
  std::lock_guard lock(g_handler_mutex);
  g_handler = std::move(handler);
}

int MessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  return MessageBoxes().Show(text, title, flags);
}

}  // namespace vlm::platform
