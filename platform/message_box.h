// Message boxes: one interface for the front ends, and a scripted box for tools and tests.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::platform {

// Flags and answers with the Windows numbers.
inline constexpr uint32_t kMbOk = 0x00;
inline constexpr uint32_t kMbOkCancel = 0x01;
inline constexpr uint32_t kMbYesNo = 0x04;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;  // also called the exclamation icon
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr uint32_t kMbDefButton2 = 0x100;  // Enter presses the second button
inline constexpr uint32_t kMbTaskModal = 0x2000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  // Shows the box and returns the code of the button pressed. Texts are UTF-8.
  virtual int Show(const std::string& text, const std::string& title, uint32_t flags) = 0;
};

// The button a box of these flags gives to Enter: its first button (OK, Yes, Abort, Retry),
// or the second one with kMbDefButton2 (No of a Yes/No box).
int DefaultButtonOf(uint32_t flags);

// The handler MessageBox uses; the front end installs its own. Without one, boxes are the
// system's own on Windows, and on the emulated machine go to a ScriptedMessageBox printing
// on stderr with no answers queued.
void SetMessageBoxHandler(MessageBoxHandler* handler);
int MessageBox(const std::string& text, const std::string& title, uint32_t flags);
// The host's box, for when no handler is set: on Windows the system's box, owned by the
// window in front of the calling thread and keeping every other window of the thread from
// input while it is open; a ScriptedMessageBox printing on stderr on the emulated machine,
// which has no screen of its own.
int ShowHostMessageBox(const std::string& text, const std::string& title, uint32_t flags);

// Prints every box as "MessageBox [TITLE] (FLAGS): TEXT" (UTF-8) and answers from a queue
// of button codes; when the queue is empty, with the box's default button, as Enter would.
class ScriptedMessageBox : public MessageBoxHandler {
 public:
  struct Box {
    std::string text, title;
    uint32_t flags = 0;
    int answer = 0;
  };

  explicit ScriptedMessageBox(std::ostream* out = nullptr) : out_(out) {}
  void QueueAnswer(int button) { answers_.push_back(button); }
  int Show(const std::string& text, const std::string& title, uint32_t flags) override;
  const std::vector<Box>& shown() const { return shown_; }

 private:
  std::ostream* out_;
  std::deque<int> answers_;
  std::vector<Box> shown_;
};

}  // namespace vlm::platform
