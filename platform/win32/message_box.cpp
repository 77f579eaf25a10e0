// The system's message box.
#include "platform/message_box.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

int ShowHostMessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  return ::MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(title).c_str(),
                       flags | MB_SETFOREGROUND);
}

}  // namespace vlm::platform
