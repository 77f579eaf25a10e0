// The background window.
#include "setup/ui/qt/back_grnd_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>

#include "artwork/artwork.h"
#include "platform/qt/window_frame.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {

// --- the picture -------------------------------------------------------------------------------

TBackImage::TBackImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BackImage"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBackImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  scaled_ = QPixmap();
  update();
}

QRect TBackImage::SourceRect(QSize picture, QSize size) {
  if (picture.isEmpty() || size.isEmpty()) return {};
  // The largest part of the picture with the window's shape: its full width when the window
  // is wider in proportion, else its full height.
  QSize part = size.scaled(picture, Qt::KeepAspectRatio);
  return QRect(QPoint((picture.width() - part.width()) / 2, (picture.height() - part.height()) / 2),
               part);
}

void TBackImage::resizeEvent(QResizeEvent* event) {
  scaled_ = QPixmap();
  QWidget::resizeEvent(event);
}

void TBackImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  if (scaled_.size() != size()) {
    scaled_ = picture_.copy(SourceRect(picture_.size(), size()))
                  .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  painter.drawPixmap(0, 0, scaled_);
}

// --- the window --------------------------------------------------------------------------------

TBackGrndWindow::TBackGrndWindow(TfmBackGrnd& background)
    : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus),
      background_(background) {
  setObjectName(QStringLiteral("fmBackGrnd"));
  resize(395, 192);
  // The caption without any button: a window manager's frame would bring its own buttons
  // (openbox: minimise, maximise, close), so the window draws its title bar itself. Never
  // focused, it never comes between the user and the wizard.
  platform::TWindowFrame::Dress(this, platform::TitleButtons::kNone,
                                platform::FrameRoom::kContentsMargins);
  setAutoFillBackground(true);
  back_image_ = new TBackImage(this);
  top_label_ = new QLabel(this);
  top_label_->setObjectName(QStringLiteral("TopLabel"));
  top_label_->move(contentsRect().topLeft() + QPoint(7, 0));
  top_label_->setAttribute(Qt::WA_TranslucentBackground);
  QFont font = this->font();
  font.setPixelSize(24);
  font.setBold(true);
  font.setItalic(true);
  top_label_->setFont(font);
  // Navy in every colour group: the disabled window must not grey the name.
  QPalette palette = top_label_->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
  top_label_->setPalette(palette);
  // The window is only a backdrop: the mouse and the keyboard belong to the wizard.
  setEnabled(false);
  Refresh();
}

void TBackGrndWindow::Refresh() {
  setWindowTitle(FromUtf8(background_.Caption));
  top_label_->setText(FromUtf8(background_.TopLabel));
  top_label_->adjustSize();
  // Loaded once per file: a refresh follows every handler of the wizard.
  if (!picture_loaded_ || picture_file_ != background_.BackImageFile) {
    picture_loaded_ = true;
    picture_file_ = background_.BackImageFile;
    QPixmap picture;
    // An unreadable logo.bmp leaves the built-in picture.
    if (!picture_file_.empty()) picture.load(QString::fromStdString(picture_file_));
    if (picture.isNull()) picture = artwork::Background();
    back_image_->SetPicture(picture);
  }
  top_label_->raise();
}

void TBackGrndWindow::resizeEvent(QResizeEvent* event) {
  // The client area, below the caption.
  back_image_->setGeometry(contentsRect());
  top_label_->move(contentsRect().topLeft() + QPoint(7, 0));
  QWidget::resizeEvent(event);
}

void TBackGrndWindow::closeEvent(QCloseEvent* event) {
  // The run decides: it ends, and with it this window.
  event->ignore();
  if (CloseRequested) CloseRequested();
}

}  // namespace vlm::qt
