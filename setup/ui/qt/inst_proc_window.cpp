// The progress window.
#include "setup/ui/qt/inst_proc_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/qt/window_frame.h"
#include "setup/ui/inst_proc.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {

// Shows the install run's progress by copying fields of the logic object, progress_, into widgets,
// and sends user actions back to it. The constructor builds the widgets and ends with Refresh,
// which can start the timer and show the window; from then on timer ticks pull new state. Calls
// into the logic from the button, timer, close box and Escape go through guard_.
TInstProcWindow::TInstProcWindow(TfmInstProc& progress,
                                 std::function<void(const std::function<void()>&)> guard)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      progress_(progress),
      guard_(std::move(guard)) {
  setObjectName(QStringLiteral("fmInstProc"));
  QFont font = this->font();
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(422, 108);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("ProcessMesLabel"));
  label_->setGeometry(13, 16, 400, 28);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setGeometry(13, 48, 400, 16);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("BtnCancel"));
  cancel_->setGeometry(174, 74, 75, 25);
  // In a QDialog, Enter presses an autoDefault button, so left on, a stray Enter would ask to
  // cancel the run.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    guard_([this] { progress_.BtnCancelClick(); });
  });
  timer_ = new QTimer(this);
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] {
    guard_([this] {
      if (progress_.Timer1Timer()) Refresh();
    });
  });
  platform::TWindowFrame::Dress(this, platform::TitleButtons::kClose,
                                platform::FrameRoom::kMoveChildren);
  // Runs after Dress, so rect() has the final size. For a 422x108 window on a 1920x1080 screen at
  // the origin: (959,539) - (210,53) = (749,486).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  Refresh();
}

void TInstProcWindow::Refresh() {
  setWindowTitle(FromUtf8(progress_.Caption));
  cancel_->setText(FromUtf8(progress_.BtnCancel));
  label_->setText(LabelText(progress_.ProcessMesLabel));
  bar_->setValue(progress_.ProgressBar);
  // Calling start() on a running QTimer restarts its interval, so frequent refreshes would keep
  // putting off the tick. Clearing Timer1Enabled doesn't stop the timer; StopTimer does.
  if (progress_.Timer1Enabled && !timer_->isActive()) timer_->start();
  // Comes last, so the window appears with its texts and bar already filled in.
  if (progress_.Visible != isVisible()) setVisible(progress_.Visible);
}

// A later Refresh starts the timer again if Timer1Enabled is still set.
void TInstProcWindow::StopTimer() { timer_->stop(); }

void TInstProcWindow::closeEvent(QCloseEvent* event) {
  // The close box asks the Cancel question and the window stays: hidden, it would leave the
  // run with neither progress nor Cancel.
  event->ignore();
  guard_([this] { progress_.FormCloseQuery(); });
}

void TInstProcWindow::keyPressEvent(QKeyEvent* event) {
  // Escape asks the Cancel question, as in any dialog whose Cancel button it presses; the
  // dialog's own reject would close the window behind the logic's back.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    guard_([this] { progress_.BtnCancelClick(); });
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vlm::qt
