// The launcher's window, built once from the menu.
#include "install/qt/launcher_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "artwork/artwork.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

namespace vlm::launcher {
namespace {

constexpr int kPanelWidth = 145;
constexpr int kInitialButtonWidth = 360;

QString FromAnsi(const std::string& text) { return QString::fromStdString(platform::Cp1251ToUtf8(text)); }
std::string ToAnsi(const QString& text) { return platform::Utf8ToCp1251(text.toStdString()); }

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

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  auto* image = new QLabel(panel);
  image->setObjectName(QStringLiteral("Image1"));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image->setPixmap(artwork::LeftLogo());  // unscaled from the top-left corner, clipped

  scroll_box_ = new QScrollArea(this);
  scroll_box_->setObjectName(QStringLiteral("ScrollBox1"));
  scroll_box_->setFrameShape(QFrame::NoFrame);
  scroll_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_box_->verticalScrollBar()->setSingleStep(kButtonPitch);
  button_column_ = new QWidget;
  scroll_box_->setWidget(button_column_);

  std::vector<int> widths;
  for (size_t i = 0; i < list_.Items.size(); ++i) {
    AddButton(FromAnsi(list_.Items[i].ButtonText), static_cast<int>(i));
    widths.push_back(TextWidthOf(list_.Items[i].ButtonText));
  }
  setWindowTitle(FromAnsi(list_.FormCaption));
  layout_ = ComputeWindowLayout(widths, screen.width(), screen.height());

  TextWidth width = [this](const std::string& t) { return TextWidthOf(t); };
  for (QPushButton* button : buttons()) {
    button->resize(layout_.ButtonWidth, button->height());
    button->setText(FromAnsi(ShortenCaption(ToAnsi(button->text()), width, layout_.TextWidth)));
  }
  // The entries are shortened the same way, so a button's caption still finds its entry.
  list_.FitCaptions(width, layout_.TextWidth);

  setFixedSize(layout_.Width, layout_.Height);
  panel->setGeometry(0, 0, kPanelWidth, layout_.Height);
  image->setGeometry(0, 0, kPanelWidth, layout_.Height);
  scroll_box_->setGeometry(kPanelWidth, 0, layout_.Width - kPanelWidth, layout_.Height);
  int rows = static_cast<int>(list_.Items.size());
  button_column_->resize(layout_.Width - kPanelWidth - 20, rows * kButtonPitch + kButtonTop);
}

int TForm1::TextWidthOf(const std::string& ansi) const {
  return QFontMetrics(font()).horizontalAdvance(FromAnsi(ansi));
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
}

void TForm1::ButtonClick() {
  auto* button = qobject_cast<QPushButton*>(sender());
  if (!button) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string caption = ToAnsi(button->text());
  bool exit_requested = false;
  bool started = list_.RunItem(caption, start_, &exit_requested, [](const std::string& error) {
    platform::MessageBox(error, "", platform::kMbOk);
  });
  QApplication::restoreOverrideCursor();
  if (exit_requested) {
    emit exitRequested();
    return;
  }
  if (!started) {
    platform::MessageBox(platform::Utf8ToCp1251("Ошибка запуска установки ") + caption,
                         platform::Utf8ToCp1251("Ошибка"),
                         platform::kMbTaskModal | platform::kMbIconError);
  }
}

}  // namespace vlm::launcher
