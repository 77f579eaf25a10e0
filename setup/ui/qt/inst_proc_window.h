// The progress window of the install worker: the worker's text and percentage, copied by
// a 200 ms timer, and the Cancel button, which its close box and Escape press too.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vlm {
class TfmInstProc;
}

namespace vlm::qt {

class TInstProcWindow : public QDialog {
  Q_OBJECT
 public:
  TInstProcWindow(TfmInstProc& progress, std::function<void(const std::function<void()>&)> guard);
  // Copies the logic's texts, bar and visibility into the window.
  void Refresh();
  // The window is being freed: its timer never reads the worker again.
  void StopTimer();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TfmInstProc& progress_;
  std::function<void(const std::function<void()>&)> guard_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace vlm::qt
