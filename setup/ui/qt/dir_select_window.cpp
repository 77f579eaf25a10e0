// The directory selection dialog's window.
#include "setup/ui/qt/dir_select_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/qt/window_frame.h"
#include "setup/ui/dir_select_dlg.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {

TDirSelectWindow::TDirSelectWindow(TDirSelectDlg& dialog)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      dialog_(dialog) {
  setObjectName(QStringLiteral("DirSelectDlg"));
  QFont font = this->font();
  font.setPixelSize(11);
  setFont(font);
  // Asked for a file, the dialog names it on a line above the list; choosing the destination
  // it has no such line and keeps its usual size.
  int top = 0;
  if (!dialog_.Prompt.empty()) {
    auto* prompt = new QLabel(FromUtf8(dialog_.Prompt), this);
    prompt->setObjectName(QStringLiteral("DirPrompt"));
    prompt->setWordWrap(true);
    prompt->setGeometry(7, 5, 210, 30);
    top = 34;
  }
  setFixedSize(225, 244 + top);
  setModal(true);
  directories_ = new QListWidget(this);
  directories_->setObjectName(QStringLiteral("DirectoryListBox1"));
  directories_->setGeometry(7, 7 + top, 210, 154);
  directories_->setIconSize(QSize(16, 16));
  connect(directories_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    dialog_.OpenDirectory(directories_->row(item));
    Refresh();
  });
  drives_ = new QComboBox(this);
  drives_->setObjectName(QStringLiteral("DriveComboBox1"));
  drives_->setGeometry(7, 170 + top, 210, 22);
  connect(drives_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_) return;
    dialog_.DriveComboBox1Change(index);
    Refresh();
  });
  auto* ok = new QPushButton(this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setGeometry(7, 207 + top, 98, 26);
  auto* cancel = new QPushButton(this);
  cancel->setObjectName(QStringLiteral("Button2"));
  cancel->setGeometry(120, 207 + top, 97, 26);
  // Neither button is the default: Enter in the list opens a folder.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  ok->setText(FromUtf8(dialog_.Button1));
  cancel->setText(FromUtf8(dialog_.Button2));
  connect(ok, &QPushButton::clicked, this, [this] {
    dialog_.Button1Click();
    done(1);
  });
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
  setWindowTitle(FromUtf8(dialog_.Caption));
  // A caption without a button: the dialog ends by OK or Cancel only.
  platform::TWindowFrame::Dress(this, platform::TitleButtons::kNone,
                                platform::FrameRoom::kMoveChildren);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  Refresh();
}

void TDirSelectWindow::Refresh() {
  refreshing_ = true;
  const QIcon drive_icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  if (drives_->count() != static_cast<int>(dialog_.DriveComboBox1.size())) {
    drives_->clear();
    for (const auto& drive : dialog_.DriveComboBox1) drives_->addItem(drive_icon, FromUtf8(drive.Text));
  }
  drives_->setCurrentIndex(dialog_.DriveIndex);
  directories_->clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  for (const auto& item : dialog_.DirectoryListBox1) {
    auto* row = new QListWidgetItem(item.Open ? open : closed, FromUtf8(item.Name), directories_);
    // The folders of the path as an indented list, as the class library's list draws them.
    row->setText(QString(item.Indent * 2, QLatin1Char(' ')) + row->text());
  }
  if (dialog_.DirectoryIndex >= 0) directories_->setCurrentRow(dialog_.DirectoryIndex);
  refreshing_ = false;
}

void TDirSelectWindow::closeEvent(QCloseEvent* event) {
  // Without a close box a close request of the window manager (Alt+F4) changes nothing.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TDirSelectWindow::keyPressEvent(QKeyEvent* event) {
  // Without a cancel button of the window, Escape does nothing.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

}  // namespace vlm::qt
