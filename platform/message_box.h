// The message box call of the platform: style flags, button codes, and a replaceable
// handler. Front ends install a handler that shows real windows; tools and tests use the
// scripted one, which prints each box and answers from a programmable list.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::platform {

// Style flags, as the Windows call takes them.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;

// Button codes a box returns.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The buttons a box of these flags offers, first the default one.
std::vector<int> ButtonsOf(uint32_t flags);

// Shows one box; texts and title are code page 1251.
class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  virtual int Show(const std::string& text, const std::string& title, uint32_t flags) = 0;
};

// Prints each box to a stream (UTF-8) and answers with the next queued button code; an
// empty queue answers the box's first button. Every box shown is kept for inspection.
class ScriptedMessageBoxes : public MessageBoxHandler {
 public:
  struct Shown {
    std::string Text;
    std::string Title;
    uint32_t Flags;
    int Answer;
  };

  explicit ScriptedMessageBoxes(std::ostream* out = nullptr) : out_(out) {}
  void Queue(int answer);
  int Show(const std::string& text, const std::string& title, uint32_t flags) override;
  std::vector<Shown> History() const;

 private:
  mutable std::mutex mutex_;
  std::ostream* out_;
  std::deque<int> answers_;
  std::vector<Shown> history_;
};

// The process's handler (a ScriptedMessageBoxes printing to stderr until one is set).
MessageBoxHandler& MessageBoxes();
void SetMessageBoxHandler(std::shared_ptr<MessageBoxHandler> handler);

// Shows a box through the process's handler.
int MessageBox(const std::string& text, const std::string& title, uint32_t flags);

}  // namespace vlm::platform
