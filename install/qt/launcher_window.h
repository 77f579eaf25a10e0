// The launcher's window: the logo panel on the left and a scrolling column of buttons.
#pragma once

#include <QWidget>

#include "install/run_list.h"
#include "install/window_layout.h"

class QLabel;
class QScrollArea;
class QPushButton;

namespace vlm::launcher {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `screen` is the screen's whole size; `start` starts the programs of the entries.
  TForm1(TRunList& list, QSize screen, ProgramStarter start, QWidget* parent = nullptr);

  const WindowLayout& layout() const { return layout_; }
  QList<QPushButton*> buttons() const;

  // Adds a button for an entry; a negative index adds nothing.
  void AddButton(const QString& text, int index);
  // Puts the window in the middle of the screen's area `screen`.
  void CentreOn(QRect screen);

 signals:
  // An exit entry was chosen.
  void exitRequested();

 public slots:
  void ButtonClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int TextWidthOf(const std::string& text) const;
  // Gives the client area what the layout's outer size leaves inside the window's frame.
  void FitFrame();

  TRunList& list_;
  ProgramStarter start_;
  WindowLayout layout_;
  QWidget* panel_ = nullptr;
  QLabel* image_ = nullptr;
  QScrollArea* scroll_box_ = nullptr;
  QWidget* button_column_ = nullptr;
};

}  // namespace vlm::launcher
