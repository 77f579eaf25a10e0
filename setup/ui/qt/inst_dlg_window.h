// The wizard's window: a thin view over TfmInstDlg. Every widget carries the name of the
// control it shows; after each handler the view copies the wizard's fields back into the
// widgets (Refresh).
#pragma once

#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QStackedWidget;

namespace vlm {
class TfmInstDlg;
}

namespace vlm::qt {

// The subsystem tree: reports mouse presses with whether they hit an item's check image, and
// Space as a press on the current item's image.
class TComponentTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TComponentTreeView(QWidget* parent);
  // The check image's rectangle of `item`, in viewport coordinates.
  QRect IconRect(QTreeWidgetItem* item) const;

 signals:
  void itemPressed(QTreeWidgetItem* item, bool on_icon);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TInstDlgWindow : public QDialog {
  Q_OBJECT
 public:
  // `guard` runs a handler and hands what it throws to the background's exception handler.
  TInstDlgWindow(TfmInstDlg& wizard, std::function<void(const std::function<void()>&)> guard);

  // Copies the wizard's fields into the widgets, and its visibility onto the window.
  void Refresh();
  void FocusEditSelDir();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPicturePanel();
  void BuildPages();
  QWidget* AddPage(const char* name);
  void Handle(const std::function<void()>& handler);
  void CommitEdits();
  void RefreshTree();
  void OnNext();

  TfmInstDlg& wizard_;
  std::function<void(const std::function<void()>&)> guard_;
  bool refreshing_ = false;
  std::vector<const void*> tree_nodes_;  // the subsystems the tree widget shows

  QLabel* image_ = nullptr;
  QLabel* label9_ = nullptr;
  QLabel* label10_ = nullptr;
  QLabel* label11_ = nullptr;
  QLabel* label12_ = nullptr;
  QPushButton* btn_prev_ = nullptr;
  QPushButton* btn_next_ = nullptr;
  QPushButton* btn_exit_ = nullptr;
  QStackedWidget* nb_screens_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QPlainTextEdit* license_memo_ = nullptr;
  QGroupBox* type_group_ = nullptr;
  QRadioButton* type_items_[2] = {};
  QCheckBox* check_box1_ = nullptr;
  QGroupBox* group_box1_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QLineEdit* edit_sel_dir_ = nullptr;
  QPushButton* btn_sel_dir_ = nullptr;
  QLabel* label5_ = nullptr;
  TComponentTreeView* component_tree_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* label14_ = nullptr;
  QLabel* label13_ = nullptr;
  QLabel* label15_ = nullptr;
  QGroupBox* group_box2_ = nullptr;
  QPlainTextEdit* descr_memo_ = nullptr;
  QLabel* label6_ = nullptr;
  QLineEdit* ed_folder_ = nullptr;
  QLabel* label7_ = nullptr;
  QListWidget* folders_list_box_ = nullptr;
  QLabel* uninstall_label_ = nullptr;
  QGroupBox* act_group_ = nullptr;
  QRadioButton* act_items_[2] = {};
  QLabel* label8_ = nullptr;
  QPlainTextEdit* last_memo_ = nullptr;
};

}  // namespace vlm::qt
