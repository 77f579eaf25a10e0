// The background window.
#include "setup/ui/qt/back_grnd_window.h"

#include <QLabel>
#include <QPixmap>

#include "artwork/artwork.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {

TBackGrndWindow::TBackGrndWindow(TfmBackGrnd& background)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      background_(background) {
  setObjectName(QStringLiteral("fmBackGrnd"));
  resize(395, 192);
  setAutoFillBackground(true);
  back_image_ = new QLabel(this);
  back_image_->setObjectName(QStringLiteral("BackImage"));
  back_image_->setScaledContents(true);
  top_label_ = new QLabel(this);
  top_label_->setObjectName(QStringLiteral("TopLabel"));
  top_label_->move(7, 0);
  top_label_->setAttribute(Qt::WA_TranslucentBackground);
  QFont font = this->font();
  font.setPixelSize(24);
  font.setBold(true);
  font.setItalic(true);
  top_label_->setFont(font);
  QPalette palette = top_label_->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
  top_label_->setPalette(palette);
  // The window is only a backdrop: the mouse and the keyboard belong to the wizard.
  setEnabled(false);
  Refresh();
}

void TBackGrndWindow::Refresh() {
  setWindowTitle(FromAnsi(background_.Caption));
  top_label_->setText(FromAnsi(background_.TopLabel));
  top_label_->adjustSize();
  QPixmap picture;
  // An unreadable logo.bmp leaves the built-in picture.
  if (!background_.BackImageFile.empty()) picture.load(QString::fromStdString(background_.BackImageFile));
  if (picture.isNull()) picture = artwork::Background();
  back_image_->setPixmap(picture);
  top_label_->raise();
}

void TBackGrndWindow::resizeEvent(QResizeEvent* event) {
  back_image_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace vlm::qt
