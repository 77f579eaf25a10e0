// The message box call shown as a Qt dialog: icon and buttons from the style flags, the box's
// own words (its default title and its buttons) in the language of the program's run.
#pragma once

#include <QMessageBox>
#include <functional>

#include "platform/message_box.h"

namespace vlm::platform {

enum class BoxLanguage { kRussian, kEnglish };

// The window title that shows `title`: Qt puts the program's name (on the machine its
// Windows path) on a window whose title is empty, so an empty title becomes one blank.
inline QString EmptyTitleKept(const QString& title) {
  return title.isEmpty() ? QStringLiteral(" ") : title;
}

// Builds the dialog a box of these flags shows (not yet executed), for showing and tests.
// An empty title leaves the title bar empty, never the program's file name.
QMessageBox* CreateMessageBoxDialog(const std::string& text, const std::string& title,
                                    uint32_t flags, BoxLanguage language,
                                    QWidget* parent = nullptr);

class QtMessageBoxHandler : public MessageBoxHandler {
 public:
  // `language` is asked at every box: a run learns its language after its first boxes.
  explicit QtMessageBoxHandler(std::function<BoxLanguage()> language)
      : language_(std::move(language)) {}
  int Show(const std::string& text, const std::string& title, uint32_t flags) override;

 private:
  std::function<BoxLanguage()> language_;
};

}  // namespace vlm::platform
