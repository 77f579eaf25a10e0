// Qt dialogs for the message box call.
#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QPushButton>

#include "platform/qt/window_frame.h"

namespace vlm::platform {
namespace {

constexpr uint32_t kTypeMask = 0x0F;
constexpr uint32_t kMbSystemModalFlag = 0x1000;
constexpr uint32_t kMbTopMostFlag = 0x40000;
constexpr uint32_t kIconMask = 0xF0;

QMessageBox::Icon IconOf(uint32_t flags) {
  switch (flags & kIconMask) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

struct Button {
  QMessageBox::StandardButton standard;
  int code;
  const char* russian;  // the words of a Russian system's boxes
  const char* english;
};

constexpr Button kOk{QMessageBox::Ok, 1, "ОК", "OK"};
constexpr Button kCancel{QMessageBox::Cancel, 2, "Отмена", "Cancel"};
constexpr Button kAbort{QMessageBox::Abort, 3, "&Прервать", "&Abort"};
constexpr Button kRetry{QMessageBox::Retry, 4, "&Повтор", "&Retry"};
constexpr Button kIgnore{QMessageBox::Ignore, 5, "&Пропустить", "&Ignore"};
constexpr Button kYes{QMessageBox::Yes, 6, "&Да", "&Yes"};
constexpr Button kNo{QMessageBox::No, 7, "&Нет", "&No"};
// The one box of this kind asks about a file in use: Continue replaces it at the restart.
constexpr Button kTryAgain{QMessageBox::Retry, 10, "&Повторить", "&Retry"};
constexpr Button kContinue{QMessageBox::Ignore, 11, "&Заменить при перезагрузке", "Replace at &restart"};

std::vector<Button> ButtonsOf(uint32_t flags) {
  switch (flags & kTypeMask) {
    case 0x1: return {kOk, kCancel};
    case 0x2: return {kAbort, kRetry, kIgnore};
    case 0x3: return {kYes, kNo, kCancel};
    case 0x4: return {kYes, kNo};
    case 0x5: return {kRetry, kCancel};
    case 0x6: return {kTryAgain, kContinue, kCancel};
    default: return {kOk};
  }
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QMessageBox* CreateMessageBoxDialog(const std::string& text, const std::string& title,
                                    uint32_t flags, BoxLanguage language, QWidget* parent) {
  const bool russian = language == BoxLanguage::kRussian;
  auto* box = new QMessageBox(IconOf(flags), EmptyTitleKept(FromUtf8(title)), FromUtf8(text),
                              QMessageBox::NoButton, parent);
  box->setObjectName(QStringLiteral("MessageBox"));
  // Qt's standard buttons speak the desktop's language, not the run's: name them ourselves.
  for (const Button& b : ButtonsOf(flags)) {
    box->addButton(b.standard)->setText(QString::fromUtf8(russian ? b.russian : b.english));
  }
  // Enter presses the button the flags make the default (No of a question whose Yes
  // destroys data).
  for (const Button& b : ButtonsOf(flags)) {
    if (b.code == DefaultButtonOf(flags)) box->setDefaultButton(b.standard);
  }
  // A box that names an error or a question stays above the windows of its program.
  box->setWindowModality(Qt::ApplicationModal);
  // The system's box has a close box only where closing has an answer of its own; Yes/No
  // and Abort/Retry/Ignore have none.
  const uint32_t type = flags & kTypeMask;
  TWindowFrame::Dress(box, type == 0x2 || type == 0x4 ? TitleButtons::kNone : TitleButtons::kClose,
                      FrameRoom::kContentsMargins);
  return box;
}

int QtMessageBoxHandler::Show(const std::string& text, const std::string& title,
                              uint32_t flags) {
  const BoxLanguage language = language_ ? language_() : BoxLanguage::kEnglish;
  QMessageBox* box = CreateMessageBoxDialog(text, title, flags, language, QApplication::activeWindow());
  // A box is never hidden behind a window that stays on top (the progress window, whose
  // Cancel asks), and a system-modal or topmost one stays on top itself, as the system's do.
  bool on_top = (flags & (kMbSystemModalFlag | kMbTopMostFlag)) != 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != box && window->isVisible() && (window->windowFlags() & Qt::WindowStaysOnTopHint)) {
      on_top = true;
    }
  }
  if (on_top) box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->exec();
  int code = ButtonsOf(flags).front().code;
  QAbstractButton* clicked = box->clickedButton();
  for (const Button& b : ButtonsOf(flags)) {
    if (clicked && box->standardButton(clicked) == b.standard) code = b.code;
  }
  // Closing the box without a button gives Cancel where the box has one, else its default.
  if (!clicked && (flags & kTypeMask) != 0 && (flags & kTypeMask) != 0x4) code = 2;
  delete box;
  return code;
}

}  // namespace vlm::platform
