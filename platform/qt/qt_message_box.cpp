// Qt dialogs for the message box call.
#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QPushButton>

#include "platform/codepage.h"

namespace vlm::platform {
namespace {

constexpr uint32_t kTypeMask = 0x0F;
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
};

std::vector<Button> ButtonsOf(uint32_t flags) {
  switch (flags & kTypeMask) {
    case 0x1: return {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}};
    case 0x2: return {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
    case 0x3: return {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}};
    case 0x4: return {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}};
    case 0x5: return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}};
    default: return {{QMessageBox::Ok, 1}};
  }
}

QString FromAnsi(const std::string& text) {
  return QString::fromStdString(Cp1251ToUtf8(text));
}

}  // namespace

QMessageBox* CreateMessageBoxDialog(const std::string& text, const std::string& title,
                                    uint32_t flags, QWidget* parent) {
  auto* box = new QMessageBox(IconOf(flags), FromAnsi(title), FromAnsi(text),
                              QMessageBox::NoButton, parent);
  box->setObjectName(QStringLiteral("MessageBox"));
  for (const Button& b : ButtonsOf(flags)) box->addButton(b.standard);
  box->setDefaultButton(ButtonsOf(flags).front().standard);
  // A box that names an error or a question stays above the windows of its program.
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

int QtMessageBoxHandler::Show(const std::string& text, const std::string& title,
                              uint32_t flags) {
  QMessageBox* box = CreateMessageBoxDialog(text, title, flags, QApplication::activeWindow());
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
