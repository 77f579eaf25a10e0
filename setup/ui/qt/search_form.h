// The same-named file report TSearchForm: the report, Continue, Abort and the box that
// silences further reports.
#pragma once

#include <QDialog>
#include <string>

namespace vlm::qt {

class TSearchForm : public QDialog {
  Q_OBJECT
 public:
  // `report` is the text of the run's language; `english` picks the buttons' language.
  TSearchForm(const std::string& report, bool english);

  // Results of the dialog.
  static constexpr int kContinue = 6;
  static constexpr int kContinueQuietly = 1;
  static constexpr int kAbort = 2;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vlm::qt
