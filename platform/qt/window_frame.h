// A window's own title bar and border: the window asks the window manager for no frame and
// draws the caption and the one title-bar button it has itself.
//
// Window managers decide a frame's buttons on their own: openbox, for one, gives every
// decorated window a minimise button and a close button whatever the window's hints say, and
// a full-screen window a maximise button too. The windows of setup have a fixed set (the
// wizard: a close box only; the directory dialog: none; the background: a caption and no
// button), so they draw it. Moving by the caption is left to the window manager
// (startSystemMove), and a close request it sends (Alt+F4, a task bar) still arrives as a
// close event.
//
// Header-only, without Q_OBJECT, so that a plug-in library's own box can wear the same frame
// as setup's boxes without linking any part of setup.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <QWindow>
#include <qdrawutil.h>

namespace vlm::platform {

enum class TitleButtons { kNone, kClose };

// How the frame makes room: kMoveChildren moves the window's children (placed at fixed
// positions) down and right and grows the window's fixed size; kContentsMargins gives the
// window contents margins, which its layout (or its own resize handling) keeps clear.
enum class FrameRoom { kMoveChildren, kContentsMargins };

class TWindowFrame : public QWidget {
 public:
  static constexpr int kBorder = 2;  // a raised panel edge, as a fixed dialog border is drawn
  static constexpr const char* kObjectName = "WindowFrame";

  // Frames `window` (a top-level window not yet shown): no frame from the window manager,
  // this widget under all children drawing the border and the caption.
  static TWindowFrame* Dress(QWidget* window, TitleButtons buttons, FrameRoom room) {
    // The button hints go: Qt takes a window that asks for them out of frameless.
    window->setWindowFlags((window->windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                                       Qt::WindowCloseButtonHint |
                                                       Qt::WindowContextHelpButtonHint)) |
                           Qt::FramelessWindowHint);
    auto* frame = new TWindowFrame(window, buttons);
    const int top = kBorder + frame->TitleHeight();
    if (room == FrameRoom::kMoveChildren) {
      for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != frame && !widget->isWindow()) widget->move(widget->pos() + QPoint(kBorder, top));
      }
      const QSize size = window->size() + QSize(2 * kBorder, top + kBorder);
      if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(size);
      } else {
        window->resize(size);
      }
    } else {
      window->setContentsMargins(kBorder, top, kBorder, kBorder);
    }
    frame->setGeometry(window->rect());
    frame->lower();
    return frame;
  }

  // The frame of `window`, or none.
  static TWindowFrame* Of(const QWidget* window) {
    return window->findChild<TWindowFrame*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
  }

  bool HasCloseBox() const { return buttons_ == TitleButtons::kClose; }

  int TitleHeight() const {
    QStyleOptionTitleBar option = TitleOption();
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this);
  }

  // The caption's rectangle and the close box's, in window coordinates (empty without one).
  QRect TitleRect() const { return QRect(kBorder, kBorder, width() - 2 * kBorder, TitleHeight()); }
  QRect CloseBoxRect() const {
    if (!HasCloseBox()) return {};
    QStyleOptionTitleBar option = TitleOption();
    return style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, this);
  }

 protected:
  TWindowFrame(QWidget* window, TitleButtons buttons) : QWidget(window), buttons_(buttons) {
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent()) {
      switch (event->type()) {
        case QEvent::Resize:
          setGeometry(parentWidget()->rect());
          break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
        case QEvent::EnabledChange:
          update();
          break;
        default:
          break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
    QStyleOptionTitleBar option = TitleOption();
    if (pressed_ && option.rect.isValid()) {
      option.activeSubControls = QStyle::SC_TitleBarCloseButton;
      option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, this);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (CloseBoxRect().contains(at)) {
      pressed_ = true;
      update();
      return;
    }
    // The caption moves the window, unless it fills the screen.
    QWidget* window = parentWidget();
    if (TitleRect().contains(at) && !window->isMaximized() && window->windowHandle()) {
      window->windowHandle()->startSystemMove();
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    update();
    if (CloseBoxRect().contains(event->position().toPoint())) parentWidget()->close();
  }

 private:
  QStyleOptionTitleBar TitleOption() const {
    QStyleOptionTitleBar option;
    option.initFrom(this);
    const QWidget* window = parentWidget();
    option.text = window->windowTitle().trimmed();
    option.titleBarFlags = Qt::Window | Qt::WindowTitleHint;
    option.subControls = QStyle::SC_TitleBarLabel;
    if (HasCloseBox()) {
      option.titleBarFlags |= Qt::WindowSystemMenuHint;
      option.subControls |= QStyle::SC_TitleBarCloseButton;
    }
    const bool active = window->isActiveWindow();
    option.titleBarState = active ? Qt::WindowActive : Qt::WindowNoState;
    if (active) {
      option.state |= QStyle::State_Active;
    } else {
      option.state &= ~QStyle::State_Active;
      option.palette.setCurrentColorGroup(QPalette::Inactive);
    }
    // Measured with the title height the style gives; before the first measure the height
    // is asked of the style with the same option.
    option.rect = QRect(kBorder, kBorder, width() - 2 * kBorder,
                        style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    return option;
  }

  TitleButtons buttons_;
  bool pressed_ = false;
};

}  // namespace vlm::platform
