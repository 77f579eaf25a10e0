// The background window: covers the screen with the picture and the system's name while
// the run lasts. It takes no input and has no title-bar button; a close request that still
// reaches it (from the window manager or a task bar) ends the run.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace vlm {
class TfmBackGrnd;
}

namespace vlm::qt {

// The picture filling the window: scaled smoothly to cover it whole, keeping its shape, and
// centred, so that what does not fit is cut evenly from both sides. It draws itself, since
// a disabled label would grey its picture out.
class TBackImage : public QWidget {
  Q_OBJECT
 public:
  explicit TBackImage(QWidget* parent);
  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return picture_; }
  // The part of the picture shown and where it goes, for a client area of `size`.
  static QRect SourceRect(QSize picture, QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap picture_;
  QPixmap scaled_;  // the picture at the window's size, made once per size
};

class TBackGrndWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TBackGrndWindow(TfmBackGrnd& background);
  // Copies the caption, the label and the picture from the logic.
  void Refresh();

  // What a close request does; the window itself stays until the run ends it.
  std::function<void()> CloseRequested;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TfmBackGrnd& background_;
  TBackImage* back_image_ = nullptr;
  QLabel* top_label_ = nullptr;
  std::string picture_file_;  // the file the shown picture came from; empty: the built-in one
  bool picture_loaded_ = false;
};

}  // namespace vlm::qt
