// The system's message box, owned by the window in front of the calling thread.
#include "platform/message_box.h"
#include "platform/win32/owned_windows.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {

int ShowHostMessageBox(const std::string& text, const std::string& title, uint32_t flags) {
  return win32::ShowOwnedMessageBox(win32::FrontWindowOfThread(), win32::Wide(text),
                                    win32::Wide(title), flags);
}

}  // namespace vlm::platform
