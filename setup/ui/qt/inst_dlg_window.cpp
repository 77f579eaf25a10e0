// The wizard's window.
#include "setup/ui/qt/inst_dlg_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <optional>
#include <utility>

#include "artwork/artwork.h"
#include "platform/qt/window_frame.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/qt/check_images.h"
#include "setup/ui/qt/qt_text.h"

namespace vlm::qt {
namespace {

constexpr int kClientWidth = 490;
constexpr int kClientHeight = 311;
constexpr int kButtonPanelHeight = 41;
constexpr int kPageWidth = 323;
constexpr int kPageHeight = 260;
constexpr int kItemRole = Qt::UserRole + 1;

QFont PixelFont(const QFont& base, int pixels, bool bold = false) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A read-only memo in the button-face colour, without a frame unless asked for.
QPlainTextEdit* FlatMemo(QWidget* parent, const char* name, bool framed) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setReadOnly(true);
  if (!framed) memo->setFrameShape(QFrame::NoFrame);
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, memo->palette().color(QPalette::Button));
  memo->setPalette(palette);
  return memo;
}

void SetMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  const QString text = LinesText(lines);
  if (memo->toPlainText() == text) return;
  memo->setPlainText(text);
  // The memo shows its beginning.
  QTextCursor cursor = memo->textCursor();
  cursor.movePosition(QTextCursor::Start);
  memo->setTextCursor(cursor);
}

void SetLabel(QLabel* label, const TLabelState& state) {
  label->setText(LabelText(state.Caption));
  label->setVisible(state.Visible);
}

// The font of `widget` at `pixels`, made smaller until `text` fits in `width`: the screen's
// fonts run wider than the ones the window was laid out for.
void FitFont(QWidget* widget, int pixels, int width, const QString& text) {
  QFont font = widget->font();
  for (; pixels > 8; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
  }
  font.setPixelSize(pixels);
  widget->setFont(font);
}

// The text broken into lines no wider than `width`, greedily after the characters
// `may_break` allows, blanks at a line's ends dropped; nothing when a piece alone is too wide
// or more than `max_lines` lines are needed.
std::optional<QString> Wrap(const QString& text, const QFontMetrics& metrics, int width,
                            int max_lines, const std::function<bool(QChar)>& may_break) {
  QStringList pieces{QString()};
  for (QChar ch : text) {
    pieces.back() += ch;
    if (may_break(ch)) pieces << QString();
  }
  QStringList lines;
  QString line;
  for (const QString& piece : pieces) {
    if (!line.trimmed().isEmpty() && metrics.horizontalAdvance((line + piece).trimmed()) > width) {
      lines << line.trimmed();
      line.clear();
    }
    line += piece;
    if (metrics.horizontalAdvance(line.trimmed()) > width) return std::nullopt;
  }
  lines << line.trimmed();
  if (lines.size() > max_lines) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

// Lays out a text of the left picture within `width`, on one line as the picture's labels
// are: in the largest font from 13 pixels down that holds it whole; when none does down to
// 8 pixels, broken at its blanks into at most `max_lines` lines (never inside a word, so a
// web address stays in one piece); at the smallest size cut short with an ellipsis rather
// than clipped at the picture's edge. Returns the font and the text with its line breaks.
std::pair<QFont, QString> FitPictureText(QFont font, const QString& text, int width,
                                         int max_lines) {
  constexpr int kLargest = 13, kSmallest = 8;
  auto nowhere = [](QChar) { return false; };
  auto at_blank = [](QChar ch) { return ch == QLatin1Char(' '); };
  for (const auto& may_break : {std::function<bool(QChar)>(nowhere), std::function<bool(QChar)>(at_blank)}) {
    for (int pixels = kLargest; pixels >= kSmallest; --pixels) {
      font.setPixelSize(pixels);
      if (auto lines = Wrap(text, QFontMetrics(font), width, max_lines, may_break)) {
        return {font, *lines};
      }
    }
  }
  return {font, QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
}

void SetButton(QPushButton* button, const TButtonState& state) {
  button->setText(LabelText(state.Caption));
  button->setVisible(state.Visible);
  button->setEnabled(state.Enabled);
}

}  // namespace

// --- the tree --------------------------------------------------------------------------------

TComponentTreeView::TComponentTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setIndentation(19);
  setIconSize(QSize(16, 16));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRootIsDecorated(true);
}

QRect TComponentTreeView::IconRect(QTreeWidgetItem* item) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualItemRect(item);
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.icon = item->icon(0);
  option.decorationSize = iconSize();
  option.text = item->text(0);
  option.index = indexFromItem(item);
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

void TComponentTreeView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Any button selects the item under the mouse (right clicks too).
  if (item) setCurrentItem(item);
  const bool on_icon = item && IconRect(item).contains(event->position().toPoint());
  if (item) emit itemPressed(item, on_icon);
  QTreeWidget::mousePressEvent(event);
}

void TComponentTreeView::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current subsystem as a click on its check image does, so that the
  // selection can be changed without a mouse.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()) {
    emit itemPressed(currentItem(), true);
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// --- the window ---------------------------------------------------------------------------------

TInstDlgWindow::TInstDlgWindow(TfmInstDlg& wizard,
                               std::function<void(const std::function<void()>&)> guard)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      wizard_(wizard),
      guard_(std::move(guard)) {
  setObjectName(QStringLiteral("fmInstDlg"));
  setFont(PixelFont(font(), 11));
  setFixedSize(kClientWidth, kClientHeight);
  BuildPicturePanel();

  auto* panel = Named(new QWidget(this), "BtnPanel");
  panel->setGeometry(0, kClientHeight - kButtonPanelHeight, kClientWidth, kButtonPanelHeight);
  auto* bevel = new QFrame(panel);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(0, 0, kClientWidth, 2);
  btn_prev_ = Named(new QPushButton(panel), "BtnPrev");
  btn_prev_->setGeometry(185, 10, 95, 25);
  btn_next_ = Named(new QPushButton(panel), "BtnNext");
  btn_next_->setGeometry(287, 10, 95, 25);
  btn_next_->setDefault(true);
  btn_exit_ = Named(new QPushButton(panel), "BtnExit");
  btn_exit_->setGeometry(389, 10, 95, 25);
  for (QPushButton* button : {btn_prev_, btn_next_, btn_exit_}) button->setAutoDefault(false);
  btn_next_->setDefault(true);
  connect(btn_next_, &QPushButton::clicked, this, [this] { OnNext(); });
  connect(btn_prev_, &QPushButton::clicked, this, [this] {
    Handle([this] {
      CommitEdits();
      wizard_.BtnPrevClick();
    });
  });
  connect(btn_exit_, &QPushButton::clicked, this, [this] { Handle([this] { wizard_.BtnExitClick(); }); });

  BuildPages();
  // A caption with the close box and nothing else, whatever the window manager would add.
  platform::TWindowFrame::Dress(this, platform::TitleButtons::kClose,
                                platform::FrameRoom::kMoveChildren);
  Refresh();
  btn_next_->setFocus();
}

void TInstDlgWindow::BuildPicturePanel() {
  auto* panel = Named(new QFrame(this), "imgPanel");
  panel->setGeometry(4, 5, 157, 260);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  image_ = Named(new QLabel(panel), "Image");
  image_->setGeometry(1, 1, 155, 258);
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QFont font = PixelFont(this->font(), 13);
  auto make_label = [&](const char* name, int x, int y, const QColor& colour) {
    auto* label = Named(new QLabel(panel), name);
    label->setFont(font);
    label->move(x, y);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
  };
  // Shadows first, so that the blue texts lie over them.
  label10_ = make_label("Label10", 11, 208, Qt::white);
  label9_ = make_label("Label9", 12, 207, Qt::blue);
  label11_ = make_label("Label11", 14, 224, Qt::white);
  label12_ = make_label("Label12", 13, 223, Qt::blue);
  label12_->setCursor(Qt::PointingHandCursor);
  label12_->installEventFilter(this);
}

QWidget* TInstDlgWindow::AddPage(const char* name) {
  auto* page = Named(new QWidget(nb_screens_), name);
  nb_screens_->addWidget(page);
  return page;
}

void TInstDlgWindow::BuildPages() {
  nb_screens_ = Named(new QStackedWidget(this), "nbScreens");
  nb_screens_->setGeometry(164, 5, kPageWidth, kPageHeight);
  const int inner = kPageWidth - 16;

  QWidget* first = AddPage("pgFirst");
  label1_ = Named(new QLabel(first), "Label1");
  label1_->setFont(PixelFont(font(), 13));
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setGeometry(8, 8, inner, 170);
  label2_ = Named(new QLabel(first), "Label2");
  label2_->setFont(PixelFont(font(), 13, true));
  label2_->setGeometry(8, 190, inner, 20);

  QWidget* licence = AddPage("pgLicense");
  license_memo_ = Named(new QPlainTextEdit(licence), "LicenseMemo");
  license_memo_->setReadOnly(true);
  license_memo_->setGeometry(0, 0, kPageWidth, kPageHeight);
  license_memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  license_memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  license_memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(10);
  license_memo_->setFont(arial);

  QWidget* type = AddPage("pgTypeInst");
  type_group_ = Named(new QGroupBox(type), "TypeInstRadioGroup");
  type_group_->setGeometry(8, 4, inner, 66);
  for (int i = 0; i < 2; ++i) {
    type_items_[i] = Named(new QRadioButton(type_group_), i == 0 ? "TypeInstFull" : "TypeInstCustom");
    type_items_[i]->setGeometry(10, 18 + i * 22, inner - 20, 20);
    connect(type_items_[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (refreshing_ || !on) return;
      Handle([this, i] {
        wizard_.TypeInstRadioGroup.ItemIndex = i;
        wizard_.TypeInstRadioGroupClick();
      });
    });
  }
  check_box1_ = Named(new QCheckBox(type), "CheckBox1");
  check_box1_->setGeometry(8, 76, inner, 18);
  connect(check_box1_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) wizard_.CheckBox1.Checked = on;
  });
  group_box1_ = Named(new QGroupBox(type), "GroupBox1");
  group_box1_->setGeometry(8, 100, inner, 152);
  memo1_ = FlatMemo(group_box1_, "Memo1", false);
  memo1_->setGeometry(8, 18, inner - 16, 62);
  memo1_->setFocusPolicy(Qt::NoFocus);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_sel_dir_ = Named(new QLineEdit(group_box1_), "EditSelDir");
  edit_sel_dir_->setGeometry(8, 92, inner - 100, 22);
  edit_sel_dir_->installEventFilter(this);
  btn_sel_dir_ = Named(new QPushButton(group_box1_), "BtnSelDir");
  btn_sel_dir_->setGeometry(inner - 84, 90, 75, 25);
  btn_sel_dir_->setAutoDefault(false);
  connect(btn_sel_dir_, &QPushButton::clicked, this, [this] {
    Handle([this] {
      CommitEdits();
      wizard_.BtnSelDirClick();
    });
  });

  QWidget* select = AddPage("pgSelComp");
  label5_ = Named(new QLabel(select), "Label5");
  label5_->setGeometry(8, 2, inner, 16);
  component_tree_ = Named(new TComponentTreeView(select), "ComponentTree");
  component_tree_->setGeometry(8, 20, inner, 128);
  connect(component_tree_, &TComponentTreeView::itemPressed, this,
          [this](QTreeWidgetItem* item, bool on_icon) {
            const int index = item->data(0, kItemRole).toInt();
            Handle([this, index, on_icon] { wizard_.ComponentTreeMouseDown(index, on_icon); });
          });
  connect(component_tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (refreshing_ || !item) return;
    const int index = item->data(0, kItemRole).toInt();
    Handle([this, index] { wizard_.ComponentTreeChange(index); });
  });
  label4_ = Named(new QLabel(select), "Label4");
  label4_->setGeometry(8, 152, 140, 16);
  label14_ = Named(new QLabel(select), "Label14");
  label14_->setGeometry(150, 152, inner - 142, 16);
  label13_ = Named(new QLabel(select), "Label13");
  label13_->setGeometry(8, 168, 140, 16);
  label15_ = Named(new QLabel(select), "Label15");
  label15_->setGeometry(150, 168, inner - 142, 16);
  group_box2_ = Named(new QGroupBox(select), "GroupBox2");
  group_box2_->setGeometry(8, 186, inner, 72);
  descr_memo_ = FlatMemo(group_box2_, "DescrMemo", false);
  descr_memo_->setGeometry(6, 16, inner - 12, 52);
  descr_memo_->setFocusPolicy(Qt::NoFocus);
  descr_memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  descr_memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  QWidget* group = AddPage("pgProgGrp");
  label6_ = Named(new QLabel(group), "Label6");
  label6_->setGeometry(8, 4, inner, 16);
  ed_folder_ = Named(new QLineEdit(group), "edFolder");
  ed_folder_->setGeometry(8, 22, inner, 22);
  connect(ed_folder_, &QLineEdit::textEdited, this, [this] {
    Handle([this] {
      wizard_.edFolder = ToUtf8(ed_folder_->text());
      wizard_.edFolderChange();
    });
  });
  label7_ = Named(new QLabel(group), "Label7");
  label7_->setGeometry(8, 52, inner, 16);
  folders_list_box_ = Named(new QListWidget(group), "FoldersListBox");
  folders_list_box_->setGeometry(8, 70, inner, kPageHeight - 74);
  connect(folders_list_box_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = folders_list_box_->row(item);
    Handle([this, row] { wizard_.FoldersListBoxClick(row); });
  });

  QWidget* action = AddPage("pgAction");
  uninstall_label_ = Named(new QLabel(action), "UninstallLabel");
  uninstall_label_->setGeometry(8, 24, inner, 20);
  act_group_ = Named(new QGroupBox(action), "ActRadioGroup");
  act_group_->setGeometry(8, 8, inner, 70);
  for (int i = 0; i < 2; ++i) {
    act_items_[i] = Named(new QRadioButton(act_group_), i == 0 ? "ActChange" : "ActUninstall");
    act_items_[i]->setGeometry(10, 12 + i * 26, inner - 20, 20);
    connect(act_items_[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (refreshing_ || !on) return;
      Handle([this, i] {
        wizard_.ActRadioGroup.ItemIndex = i;
        wizard_.ActRadioGroupClick();
      });
    });
  }

  QWidget* last = AddPage("pgLast");
  label8_ = Named(new QLabel(last), "Label8");
  label8_->setGeometry(8, 8, inner, 60);
  label8_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  last_memo_ = FlatMemo(last, "LastMemo", true);
  last_memo_->setGeometry(8, 76, inner, kPageHeight - 80);
  last_memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  last_memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TInstDlgWindow::Handle(const std::function<void()>& handler) {
  guard_(handler);
  Refresh();
}

void TInstDlgWindow::CommitEdits() {
  wizard_.CommitEdits(ToUtf8(edit_sel_dir_->text()), ToUtf8(ed_folder_->text()));
}

void TInstDlgWindow::OnNext() {
  Handle([this] { wizard_.NextClicked(ToUtf8(edit_sel_dir_->text()), ToUtf8(ed_folder_->text())); });
}

void TInstDlgWindow::FocusEditSelDir() { edit_sel_dir_->setFocus(); }

bool TInstDlgWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label12_ && event->type() == QEvent::MouseButtonPress) {
    Handle([this] { wizard_.Label12Click(); });
    return true;
  }
  if (watched == edit_sel_dir_ && event->type() == QEvent::FocusOut) {
    // Only a move to another control of this window counts; a box popping up does not.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
        !ToUtf8(edit_sel_dir_->text()).empty()) {
      Handle([this] {
        wizard_.EditSelDir = ToUtf8(edit_sel_dir_->text());
        wizard_.EditSelDirExit();
      });
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TInstDlgWindow::keyPressEvent(QKeyEvent* event) {
  // The form has no cancel button: Escape does nothing.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void TInstDlgWindow::closeEvent(QCloseEvent* event) {
  // The close box is the Exit button: the run ends as cancelled by the user.
  if (!wizard_.Closed) Handle([this] { wizard_.FormCloseQuery(); });
  if (wizard_.Closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

// --- fields to widgets --------------------------------------------------------------------------

void TInstDlgWindow::RefreshTree() {
  const auto& items = wizard_.ComponentTree.Items;
  // A toggle changes the items' version too; only a new set of items rebuilds the widget,
  // so that a click keeps the tree where it was.
  std::vector<const void*> nodes;
  for (const auto& item : items) nodes.push_back(item.Node);
  if (nodes != tree_nodes_ || component_tree_->topLevelItemCount() == 0) {
    tree_nodes_ = nodes;
    component_tree_->clear();
    std::vector<QTreeWidgetItem*> made(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
      const int parent = items[i].Parent;
      QTreeWidgetItem* item =
          parent >= 0 && parent < static_cast<int>(i) && made[parent]
              ? new QTreeWidgetItem(made[parent])
              : new QTreeWidgetItem(component_tree_);
      item->setText(0, FromUtf8(items[i].Text));
      item->setData(0, kItemRole, static_cast<int>(i));
      made[i] = item;
    }
    component_tree_->expandAll();
  }
  QTreeWidgetItem* current = nullptr;
  for (QTreeWidgetItemIterator it(component_tree_); *it; ++it) {
    const int index = (*it)->data(0, kItemRole).toInt();
    (*it)->setIcon(0, CheckImage(wizard_.ComponentTreeGetImageIndex(index)));
    if (index == wizard_.ComponentTreeSelected) current = *it;
  }
  if (current && component_tree_->currentItem() != current) component_tree_->setCurrentItem(current);
}

void TInstDlgWindow::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const TfmInstDlg& w = wizard_;
  setWindowTitle(FromUtf8(w.Caption));
  QPixmap picture;
  if (!w.ImageFile.empty()) picture.load(QString::fromStdString(w.ImageFile));
  if (picture.isNull()) picture = artwork::LeftLogo();
  if (image_->pixmap().cacheKey() != picture.cacheKey()) image_->setPixmap(picture);
  // Each text and its white shadow one pixel off get the same room, so they lay out alike:
  // the company's name one line above the address, the address on one line (or, when it
  // cannot be, broken at its blanks over two lines down to the panel's foot); both end at
  // the picture's right edge.
  const int right = image_->x() + image_->width();
  struct PictureText {
    QLabel* text;
    QLabel* shadow;
    const TLabelState& text_state;
    const TLabelState& shadow_state;
    int max_lines;
  };
  for (const PictureText& pair : {PictureText{label9_, label10_, w.Label9, w.Label10, 1},
                                  PictureText{label12_, label11_, w.Label12, w.Label11, 2}}) {
    const int width = right - std::max(pair.text->x(), pair.shadow->x());
    for (auto [label, state] : {std::pair{pair.text, &pair.text_state},
                                std::pair{pair.shadow, &pair.shadow_state}}) {
      const auto [font, text] =
          FitPictureText(label->font(), LabelText(state->Caption), width, pair.max_lines);
      label->setFont(font);
      label->setText(text);
      label->setVisible(state->Visible);
      label->adjustSize();
    }
  }
  SetButton(btn_prev_, w.BtnPrev);
  SetButton(btn_next_, w.BtnNext);
  SetButton(btn_exit_, w.BtnExit);

  SetLabel(label1_, w.Label1);
  SetLabel(label2_, w.Label2);
  SetMemo(license_memo_, w.LicenseMemo);
  type_group_->setTitle(FromUtf8(w.TypeInstRadioGroup.Caption));
  for (int i = 0; i < 2; ++i) {
    const bool present = i < static_cast<int>(w.TypeInstRadioGroup.Items.size());
    type_items_[i]->setVisible(present);
    if (present) type_items_[i]->setText(FromUtf8(w.TypeInstRadioGroup.Items[i]));
    type_items_[i]->setChecked(w.TypeInstRadioGroup.ItemIndex == i);
  }
  check_box1_->setText(FromUtf8(w.CheckBox1.Caption));
  FitFont(check_box1_, 11, check_box1_->width() - 24, check_box1_->text());
  check_box1_->setChecked(w.CheckBox1.Checked);
  group_box1_->setTitle(FromUtf8(w.GroupBox1.Caption));
  SetMemo(memo1_, w.Memo1);
  if (ToUtf8(edit_sel_dir_->text()) != w.EditSelDir) edit_sel_dir_->setText(FromUtf8(w.EditSelDir));
  SetButton(btn_sel_dir_, w.BtnSelDir);

  SetLabel(label5_, w.Label5);
  RefreshTree();
  SetLabel(label4_, w.Label4);
  SetLabel(label14_, w.Label14);
  SetLabel(label13_, w.Label13);
  SetLabel(label15_, w.Label15);
  group_box2_->setTitle(FromUtf8(w.GroupBox2.Caption));
  SetMemo(descr_memo_, w.DescrMemo);

  SetLabel(label6_, w.Label6);
  if (ToUtf8(ed_folder_->text()) != w.edFolder) ed_folder_->setText(FromUtf8(w.edFolder));
  SetLabel(label7_, w.Label7);
  QStringList folders;
  for (const std::string& folder : w.FoldersListBox) folders << FromUtf8(folder);
  QStringList shown;
  for (int i = 0; i < folders_list_box_->count(); ++i) shown << folders_list_box_->item(i)->text();
  if (shown != folders) {
    folders_list_box_->clear();
    folders_list_box_->addItems(folders);
  }

  SetLabel(uninstall_label_, w.UninstallLabel);
  act_group_->setVisible(w.ActRadioGroup.Visible);
  act_group_->setTitle(FromUtf8(w.ActRadioGroup.Caption));
  for (int i = 0; i < 2; ++i) {
    const bool present = i < static_cast<int>(w.ActRadioGroup.Items.size());
    act_items_[i]->setVisible(present);
    if (present) act_items_[i]->setText(FromUtf8(w.ActRadioGroup.Items[i]));
    act_items_[i]->setChecked(w.ActRadioGroup.ItemIndex == i);
  }
  SetLabel(label8_, w.Label8);
  SetMemo(last_memo_, w.LastMemo);

  if (!w.ActivePage.empty()) {
    if (QWidget* page = nb_screens_->findChild<QWidget*>(QString::fromStdString(w.ActivePage),
                                                         Qt::FindDirectChildrenOnly)) {
      nb_screens_->setCurrentWidget(page);
    }
  }
  const bool visible = w.Visible && !w.Closed;
  if (visible && !isVisible()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->geometry().center() - rect().center());
    }
    show();
    // The offscreen platform (tests) has no stacking to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
      raise();
      activateWindow();
    }
    btn_next_->setFocus();
  } else if (!visible && isVisible()) {
    hide();
  }
  refreshing_ = false;
}

}  // namespace vlm::qt
