// The message box call shown as a Qt dialog: icon and buttons from the style flags.
#pragma once

#include <QMessageBox>

#include "platform/message_box.h"

namespace vlm::platform {

// Builds the dialog a box of these flags shows (not yet executed), for showing and tests.
QMessageBox* CreateMessageBoxDialog(const std::string& text, const std::string& title,
                                    uint32_t flags, QWidget* parent = nullptr);

class QtMessageBoxHandler : public MessageBoxHandler {
 public:
  int Show(const std::string& text, const std::string& title, uint32_t flags) override;
};

}  // namespace vlm::platform
