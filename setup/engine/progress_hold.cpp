// The test seam that holds the worker at a chosen progress checkpoint.
#include "setup/engine/progress_hold.h"

#include <chrono>
#include <thread>

#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"

namespace vlm {
namespace {

std::optional<TProgressHold>& Hold() {
  static std::optional<TProgressHold> hold;
  return hold;
}

}  // namespace

std::optional<TProgressHold> ParseProgressHold(const std::string& utf8) {
  if (utf8.empty()) return std::nullopt;
  TProgressHold hold;
  std::string caption = utf8;
  const size_t at = utf8.rfind('@');
  if (at != std::string::npos && at + 1 < utf8.size() &&
      utf8.find_first_not_of("0123456789", at + 1) == std::string::npos && utf8.size() - at <= 10) {
    hold.MinPosition = std::stoi(utf8.substr(at + 1));
    caption.resize(at);
  }
  hold.CaptionPrefix = caption;
  return hold;
}

void SetProgressHold(std::optional<TProgressHold> hold) { Hold() = std::move(hold); }

void WaitAtProgressHold(const TProgressThread& worker, int32_t position,
                        const std::string& caption) {
  const std::optional<TProgressHold>& hold = Hold();
  if (!hold || worker.Terminated() || Dispatcher::Instance().OnWindowThread()) return;
  if (position < hold->MinPosition || caption.rfind(hold->CaptionPrefix, 0) != 0) return;
  if (hold->OnHeld) hold->OnHeld(caption, position);
  // Polled: the seam must not add a wake-up path to the terminate request of real runs.
  while (!worker.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace vlm
