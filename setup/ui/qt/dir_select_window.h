// The directory selection dialog's window over TDirSelectDlg: the directory list above the
// drive box, OK and Cancel. Modal; the caller reads the result from the logic.
#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace vlm {
class TDirSelectDlg;
}

namespace vlm::qt {

class TDirSelectWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TDirSelectWindow(TDirSelectDlg& dialog);
  void Refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TDirSelectDlg& dialog_;
  QListWidget* directories_ = nullptr;
  QComboBox* drives_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace vlm::qt
