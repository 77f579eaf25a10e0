// The launcher's window, built once from the menu.
#include "install/qt/launcher_window.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "artwork/artwork.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"

namespace vlm::launcher {
namespace {

constexpr int kPanelWidth = 145;
constexpr int kInitialButtonWidth = 360;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace

TForm1::TForm1(TRunList& list, QSize screen, ProgramStarter start, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      list_(list),
      start_(std::move(start)) {
  setObjectName(QStringLiteral("Form1"));
  QFont font = this->font();
  font.setPixelSize(11);
  setFont(font);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("Panel1"));
  image_ = new QLabel(panel_);
  image_->setObjectName(QStringLiteral("Image1"));
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image_->setPixmap(artwork::LeftLogo());  // unscaled from the top-left corner, clipped

  scroll_box_ = new QScrollArea(this);
  scroll_box_->setObjectName(QStringLiteral("ScrollBox1"));
  scroll_box_->setFrameShape(QFrame::NoFrame);
  scroll_box_->setFocusPolicy(Qt::NoFocus);  // a container: Tab goes from button to button
  scroll_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_box_->verticalScrollBar()->setSingleStep(kButtonPitch);
  button_column_ = new QWidget;
  scroll_box_->setWidget(button_column_);

  std::vector<int> widths;
  for (size_t i = 0; i < list_.Items.size(); ++i) {
    AddButton(FromUtf8(list_.Items[i].ButtonText), static_cast<int>(i));
    widths.push_back(TextWidthOf(list_.Items[i].ButtonText));
  }
  setWindowTitle(platform::EmptyTitleKept(FromUtf8(list_.FormCaption)));
  layout_ = ComputeWindowLayout(widths, screen.width(), screen.height());

  TextWidth width = [this](const std::string& t) { return TextWidthOf(t); };
  for (QPushButton* button : buttons()) {
    button->resize(layout_.ButtonWidth, button->height());
    button->setText(FromUtf8(ShortenCaption(ToUtf8(button->text()), width, layout_.TextWidth)));
  }
  // The entries are shortened the same way, so a button's caption still finds its entry.
  list_.FitCaptions(width, layout_.TextWidth);

  int rows = static_cast<int>(list_.Items.size());
  button_column_->resize(layout_.Width - kPanelWidth - 20, rows * kButtonPitch + kButtonTop);
  // Until the window system tells the frame, the whole size goes to the client area.
  FitFrame();
  // The keyboard starts at the first entry, as the first control of a form has the focus.
  if (!buttons().isEmpty()) buttons().front()->setFocus();
}

void TForm1::FitFrame() {
  // The sizes are the window's outer ones: the title bar and the borders come off them.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QSize client(layout_.Width - frame.left() - frame.right(),
                     layout_.Height - frame.top() - frame.bottom());
  if (client != size() || minimumSize() != maximumSize()) setFixedSize(client);
}

void TForm1::CentreOn(QRect screen) {
  // A window's position is its frame's, so the outer size centres it.
  move(screen.x() + (screen.width() - layout_.Width) / 2,
       screen.y() + (screen.height() - layout_.Height) / 2);
}

bool TForm1::event(QEvent* event) {
  // The frame is known once the window is shown, and may change when the window manager
  // takes the window over (it moves it into its frame).
  if (event->type() == QEvent::Show || event->type() == QEvent::Move) FitFrame();
  return QWidget::event(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  panel_->setGeometry(0, 0, kPanelWidth, height());
  image_->setGeometry(0, 0, kPanelWidth, height());
  scroll_box_->setGeometry(kPanelWidth, 0, width() - kPanelWidth, height());
  QWidget::resizeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The focused button shows its frame from the start, not only once a key has moved the
  // focus: a menu of buttons is meant for the keyboard as well.
  if (event->type() == QEvent::FocusIn) setAttribute(Qt::WA_KeyboardFocusChange);
  // Enter presses the focused button, as it does in a dialog of the system.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

int TForm1::TextWidthOf(const std::string& text) const {
  return QFontMetrics(font()).horizontalAdvance(FromUtf8(text));
}

QList<QPushButton*> TForm1::buttons() const {
  return button_column_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void TForm1::AddButton(const QString& text, int index) {
  if (index < 0) return;
  auto* button = new QPushButton(text, button_column_);
  button->setObjectName(QStringLiteral("Button%1").arg(index));
  button->setGeometry(kButtonLeft, index * kButtonPitch + kButtonTop, kInitialButtonWidth, 25);
  connect(button, &QPushButton::clicked, this, &TForm1::ButtonClick);
  button->installEventFilter(this);
}

void TForm1::ButtonClick() {
  auto* button = qobject_cast<QPushButton*>(sender());
  if (!button) return;
  // The hourglass stays over the launcher's own window until the error, if any, has been
  // seen; the box is a window of its own and keeps the arrow.
  setCursor(Qt::WaitCursor);
  std::string caption = ToUtf8(button->text());
  bool exit_requested = false, declined = false;
  bool started = list_.RunItem(
      caption, start_, &exit_requested,
      [](const std::string& error) { platform::MessageBox(error, "", platform::kMbOk); },
      &declined);
  // A refused consent prompt was the user's own answer: back to the menu, no error.
  if (!started && !declined) {
    platform::MessageBox("Ошибка запуска установки " + caption,
                         "Ошибка",
                         platform::kMbTaskModal | platform::kMbIconError);
  }
  unsetCursor();
  if (exit_requested) emit exitRequested();
}

}  // namespace vlm::launcher
