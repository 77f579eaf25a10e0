// The same-named file report.
#include "setup/ui/qt/search_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/window_frame.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {

// Shows one report in a small modal form and turns the button pressed into a result code. The
// constructor lays out the fixed-size form, picks the button texts by `english` and connects the
// buttons to done(), so exec() returns kContinue, kContinueQuietly or kAbort. The two event
// handlers keep a close asked for by the window system, and the Escape key, from ending the form
// without such an answer.
TSearchForm::TSearchForm(const std::string& report, bool english)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("SearchForm"));
  QFont font = this->font();
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(512, 136);
  setModal(true);
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setGeometry(8, 8, 497, 57);
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = memo->palette();
  // The memo takes the window's own colour as its background, so the read-only text looks like a
  // label.
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  memo->setPalette(palette);
  memo->clear();
  memo->setPlainText(LabelText(report));
  auto* go_on = new QPushButton(this);
  go_on->setObjectName(QStringLiteral("Button1"));
  go_on->setGeometry(16, 72, 217, 25);
  auto* abort = new QPushButton(this);
  abort->setObjectName(QStringLiteral("Button2"));
  abort->setGeometry(264, 72, 233, 25);
  auto* quiet = new QCheckBox(this);
  quiet->setObjectName(QStringLiteral("CheckBox1"));
  quiet->setGeometry(16, 112, 337, 17);
  go_on->setText(english ? QStringLiteral("Continue installation")
                         : QStringLiteral("Продолжить инсталляцию"));
  abort->setText(english ? QStringLiteral("Abort installation")
                         : QStringLiteral("Прервать инсталляцию"));
  quiet->setText(english ? QStringLiteral("To not output are more this warning")
                         : QStringLiteral("Больше не выводить это предупреждение"));
  // The box is read at the moment of the click: ticked gives 1, unticked 6. Abort ignores it.
  connect(go_on, &QPushButton::clicked, this,
          [this, quiet] { done(quiet->isChecked() ? kContinueQuietly : kContinue); });
  connect(abort, &QPushButton::clicked, this, [this] { done(kAbort); });
  platform::TWindowFrame::Dress(this, platform::TitleButtons::kNone,
                                platform::FrameRoom::kMoveChildren);
  // For a form still 512 by 136 on a 1920 by 1080 screen at the origin, the centres (959, 539) and
  // (255, 67) put the corner at (704, 472).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
}

void TSearchForm::closeEvent(QCloseEvent* event) {
  // No close box: only the two buttons answer the report.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  // A close() made by the program is not spontaneous and still goes through.
  QDialog::closeEvent(event);
}

void TSearchForm::keyPressEvent(QKeyEvent* event) {
  // The form has no close box; Escape must not end it with a result of its own.
  if (event->key() == Qt::Key_Escape) return;
  // Other keys keep the dialog's own handling. Passed on, Escape would reject the dialog with 0,
  // which is none of the three results.
  QDialog::keyPressEvent(event);
}

}  // namespace vlm::qt
