// The background window: covers the screen with the picture and the system's name while
// the run lasts. It takes no input; closing it ends the run.
#pragma once

#include <QWidget>

class QLabel;

namespace vlm {
class TfmBackGrnd;
}

namespace vlm::qt {

class TBackGrndWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TBackGrndWindow(TfmBackGrnd& background);
  // Copies the caption, the label and the picture from the logic.
  void Refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TfmBackGrnd& background_;
  QLabel* back_image_ = nullptr;
  QLabel* top_label_ = nullptr;
};

}  // namespace vlm::qt
