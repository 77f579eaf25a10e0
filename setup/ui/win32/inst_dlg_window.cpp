// The wizard's window.
#include "setup/ui/win32/inst_dlg_window.h"

#include <algorithm>
#include <utility>

#include "setup/ui/inst_dlg.h"
#include "setup/ui/win32/check_images.h"
#include "setup/ui/win32/resource_ids.h"
#include "platform/win32/text_measure.h"
#include "platform/win32_ui/wide_text.h"

namespace vlm::win32 {
namespace {

// Posted when the destination box lost the focus: by then the focus has arrived where it
// went, and only a move inside this window takes the box's text.
constexpr UINT kEditSelDirLeft = WM_APP + 1;

struct PageTemplate {
  const char* name;
  int resource;
};
constexpr PageTemplate kPages[] = {
    {"pgFirst", IDD_PG_FIRST},     {"pgLicense", IDD_PG_LICENSE}, {"pgTypeInst", IDD_PG_TYPEINST},
    {"pgSelComp", IDD_PG_SELCOMP}, {"pgProgGrp", IDD_PG_PROGGRP}, {"pgAction", IDD_PG_ACTION},
    {"pgLast", IDD_PG_LAST},
};

// The picture panel's texts: the company's name (Label9) and then the web address
// (Label12), each in blue over its white shadow one pixel off (Label10, Label11, which show
// the same texts), on the picture's pale foot. Designed at 12, 207 and 13, 223 (pixels at
// 96 dots per inch) for one font's measure; laid out from the font in use instead, so that
// no text is cut at any scale or with any font.
struct PictureText {
  const TLabelState TfmInstDlg::*label;
  int x;  // left edge, 96-dpi pixels
  int shadow_dx, shadow_dy;
};
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr PictureText kPictureTexts[] = {
    {&TfmInstDlg::Label9, 12, -1, 1},
    {&TfmInstDlg::Label12, 13, 1, 1},
};
constexpr int kPictureTextTop = 207;  // the first line, 96-dpi pixels (the pale foot is at 198)

// The width of `text` in `dc`'s font.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Breaks `text` into lines of at most `width` pixels, in as few lines as it takes: at blanks
// (which go), else inside a word too wide for a line (a web address) after a "/", "." or
// "-", else anywhere. Among breaks that give as few lines, blanks come first, then "/", so
// that "URL:  http://www.example/" reads "URL:  http://" over "www.example/".
std::vector<std::wstring> BreakLines(HDC dc, const std::wstring& text, int width) {
  // Penalties of a break after text[i - 1] (the line ends at i): a line costs far more than
  // any choice of places.
  constexpr int kLine = 1000;
  auto penalty = [&text](size_t i) {
    if (i >= text.size() || text[i] == L' ') return 0;  // at a blank, or the end
    switch (text[i - 1]) {
      case L'/': return 1;
      case L'.':
      case L'-': return 2;
      default: return 50;
    }
  };
  auto skip_blanks = [&text](size_t i) {
    while (i < text.size() && text[i] == L' ') ++i;
    return i;
  };
  auto line = [&text](size_t from, size_t to) {
    size_t end = to;
    while (end > from && text[end - 1] == L' ') --end;
    return text.substr(from, end - from);
  };
  const size_t n = text.size();
  // best[i]: the least cost of laying out text[i..]; next[i]: where its first line ends.
  std::vector<long> best(n + 1, 0);
  std::vector<size_t> next(n + 1, n);
  for (size_t i = n; i-- > 0;) {
    best[i] = -1;
    if (text[i] == L' ' && i > 0) {  // a line never starts with the blanks of a break
      best[i] = best[skip_blanks(i)];
      next[i] = next[skip_blanks(i)];
      continue;
    }
    for (size_t end = i + 1; end <= n; ++end) {
      const bool fits = TextWidth(dc, line(i, end)) <= width;
      if (!fits && end > i + 1) break;  // one character always makes a line
      const size_t after = skip_blanks(end);
      const long cost = kLine + penalty(end) + (after < n ? best[after] : 0);
      if (best[i] < 0 || cost <= best[i]) {
        best[i] = cost;
        next[i] = end;
      }
    }
  }
  std::vector<std::wstring> lines;
  for (size_t i = skip_blanks(0); i < n; i = skip_blanks(next[i])) lines.push_back(line(i, next[i]));
  return lines;
}

void SetLabel(HWND control, const TLabelState& state) {
  SetText(control, WideFromUtf8(state.Caption));
  SetVisible(control, state.Visible);
}

void SetButton(HWND control, const TButtonState& state, std::wstring& keys) {
  SetText(control, WithAccessKey(state.Caption, keys));
  SetVisible(control, state.Visible);
  EnableWindow(control, state.Enabled);
}

void SetRadioGroup(HWND group, HWND first, HWND second, const TRadioGroupState& state,
                   std::wstring& keys) {
  SetText(group, WideLiteral(state.Caption));
  SetVisible(group, state.Visible);
  HWND items[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const bool present = i < static_cast<int>(state.Items.size());
    if (present) SetText(items[i], WithAccessKey(state.Items[i], keys));
    SetVisible(items[i], state.Visible && present);
    SendMessageW(items[i], BM_SETCHECK, state.ItemIndex == i ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void SetMemo(HWND control, const std::vector<std::string>& lines) {
  const std::wstring text = WideLines(lines);
  if (WindowTextOf(control) == text) return;
  SetWindowTextW(control, text.c_str());
  // The memo shows its beginning.
  SendMessageW(control, EM_SETSEL, 0, 0);
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
}

std::string EditText(HWND control) { return Utf8FromWide(WindowTextOf(control)); }

}  // namespace

TInstDlgWindow::TInstDlgWindow(TfmInstDlg& wizard, Guard guard)
    : wizard_(wizard), guard_(std::move(guard)) {
  RegisterDialogClass(VLM_CLASS_INSTDLG);
  RegisterDialogClass(VLM_CLASS_PAGE);
  // Created without owner: the wizard has its own button on the task bar.
  window_ = CreateDialogParamW(ProgramInstance(), MAKEINTRESOURCEW(IDD_INSTDLG), nullptr,
                               &FrameProc, reinterpret_cast<LPARAM>(this));
  SetSuiteIcon(window_);
  CreateFonts();
  CreatePages();
  check_images_ = MakeCheckImages(Scaled(window_, 16));
  HWND tree = Control(IDC_COMPONENTTREE);
  TreeView_SetImageList(tree, check_images_, TVSIL_NORMAL);
  TreeView_SetIndent(tree, Scaled(window_, 19));
  SetWindowSubclass(tree, &TreeProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // The bevel over the buttons runs from edge to edge, whatever the dialog units round to.
  HWND bevel = GetDlgItem(window_, IDC_BTNBEVEL);
  RECT client{}, line{};
  GetClientRect(window_, &client);
  GetWindowRect(bevel, &line);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&line), 2);
  SetWindowPos(bevel, nullptr, 0, line.top, client.right, Scaled(window_, 2),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Enter clicks Next wherever the focus is.
  SendMessageW(window_, DM_SETDEFID, IDC_BTNNEXT, 0);
  CentreOnScreen(window_);
  Refresh();
}

TInstDlgWindow::~TInstDlgWindow() {
  if (window_) {
    SetWindowLongPtrW(window_, DWLP_USER, 0);
    for (auto& page : pages_) SetWindowLongPtrW(page.second, DWLP_USER, 0);
    DestroyWindow(window_);
  }
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_13_), static_cast<HGDIOBJ>(font_13_bold_),
                         static_cast<HGDIOBJ>(font_licence_), static_cast<HGDIOBJ>(picture_)}) {
    if (object) DeleteObject(object);
  }
  if (check_images_) ImageList_Destroy(check_images_);
}

void TInstDlgWindow::CreateFonts() {
  font_13_ = MakeFont(window_, 13);
  font_13_bold_ = MakeFont(window_, 13, true);
  font_licence_ = MakeFont(window_, 10, false, false, L"Arial", RUSSIAN_CHARSET);
}

void TInstDlgWindow::CreatePages() {
  HWND holder = GetDlgItem(window_, IDC_NBSCREENS);
  RECT area;
  GetWindowRect(holder, &area);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
  // Each page follows the placeholder in the order of the controls: Tab goes through the
  // page before it reaches the buttons.
  HWND after = holder;
  for (const PageTemplate& page : kPages) {
    HWND child = CreateDialogParamW(ProgramInstance(), MAKEINTRESOURCEW(page.resource), window_,
                                    &PageProc, reinterpret_cast<LPARAM>(this));
    SetWindowLongPtrW(child, GWLP_ID, page.resource);
    SetWindowPos(child, after, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    after = child;
    pages_.emplace_back(page.name, child);
  }
  ShowWindow(holder, SW_HIDE);
  SendMessageW(Control(IDC_LABEL1), WM_SETFONT, reinterpret_cast<WPARAM>(font_13_), FALSE);
  // The welcome text is centred in the place its template gives it, whatever its lines.
  HWND welcome = Control(IDC_LABEL1);
  GetWindowRect(welcome, &welcome_area_);
  MapWindowPoints(nullptr, GetParent(welcome), reinterpret_cast<POINT*>(&welcome_area_), 2);
  SendMessageW(Control(IDC_LABEL2), WM_SETFONT, reinterpret_cast<WPARAM>(font_13_bold_), FALSE);
  SendMessageW(Control(IDC_LICENSEMEMO), WM_SETFONT, reinterpret_cast<WPARAM>(font_licence_),
               FALSE);
}

HWND TInstDlgWindow::Control(int id) const {
  if (HWND own = GetDlgItem(window_, id)) return own;
  for (const auto& page : pages_) {
    if (HWND control = GetDlgItem(page.second, id)) return control;
  }
  return nullptr;
}

void TInstDlgWindow::Handle(const std::function<void()>& handler) {
  guard_(handler);
  Refresh();
}

void TInstDlgWindow::CommitEdits() {
  wizard_.CommitEdits(EditText(Control(IDC_EDITSELDIR)), EditText(Control(IDC_EDFOLDER)));
}

void TInstDlgWindow::OnNext() {
  Handle([this] {
    wizard_.NextClicked(EditText(Control(IDC_EDITSELDIR)), EditText(Control(IDC_EDFOLDER)));
  });
}

void TInstDlgWindow::OnEditSelDirLeft() {
  HWND edit = Control(IDC_EDITSELDIR);
  HWND focus = GetFocus();
  // A box popping up takes the focus out of the window: that is no leaving of the box.
  if (!focus || focus == edit || !IsChild(window_, focus)) return;
  if (wizard_.Step != 3 || wizard_.Closed || !IsWindowVisible(edit)) return;
  // Leaving for Exit is leaving the wizard: an empty box holds nobody back there.
  const std::string text = EditText(edit);
  if (text.empty() && focus == Control(IDC_BTNEXIT)) return;
  // An empty box says so and takes the focus back.
  Handle([this, text] {
    wizard_.EditSelDir = text;
    wizard_.EditSelDirExit();
  });
}

void TInstDlgWindow::FocusEditSelDir() {
  HWND edit = Control(IDC_EDITSELDIR);
  SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
}

bool TInstDlgWindow::OnCommand(int id, int code) {
  if (refreshing_) return false;
  switch (id) {
    case IDC_BTNNEXT:
      OnNext();
      return true;
    case IDC_BTNPREV:
      Handle([this] {
        CommitEdits();
        wizard_.BtnPrevClick();
      });
      return true;
    case IDC_BTNEXIT:
      Handle([this] { wizard_.BtnExitClick(); });
      return true;
    case IDC_BTNSELDIR:
      Handle([this] {
        CommitEdits();
        wizard_.BtnSelDirClick();
      });
      return true;
    case IDC_TYPEINSTFULL:
    case IDC_TYPEINSTCUSTOM:
      if (code == BN_CLICKED) {
        Handle([this, id] {
          wizard_.TypeInstRadioGroup.ItemIndex = id == IDC_TYPEINSTFULL ? 0 : 1;
          wizard_.TypeInstRadioGroupClick();
        });
      }
      return true;
    case IDC_ACTCHANGE:
    case IDC_ACTUNINSTALL:
      if (code == BN_CLICKED) {
        Handle([this, id] {
          wizard_.ActRadioGroup.ItemIndex = id == IDC_ACTCHANGE ? 0 : 1;
          wizard_.ActRadioGroupClick();
        });
      }
      return true;
    case IDC_CHECKBOX1:
      if (code == BN_CLICKED) {
        wizard_.CheckBox1.Checked = IsDlgButtonChecked(GetParent(Control(id)), id) == BST_CHECKED;
      }
      return true;
    case IDC_EDITSELDIR:
      if (code == EN_KILLFOCUS) PostMessageW(window_, kEditSelDirLeft, 0, 0);
      return true;
    case IDC_EDFOLDER:
      if (code == EN_CHANGE) {
        const std::string text = EditText(Control(id));
        Handle([this, text] {
          wizard_.edFolder = text;
          wizard_.edFolderChange();
        });
      }
      return true;
    case IDC_FOLDERSLISTBOX:
      if (code == LBN_SELCHANGE) {
        const auto row = static_cast<int>(SendMessageW(Control(id), LB_GETCURSEL, 0, 0));
        if (row >= 0) Handle([this, row] { wizard_.FoldersListBoxClick(row); });
      }
      return true;
    case IDC_IMGPANEL:
      if (code == STN_CLICKED) OnPictureClick();
      return true;
    default:
      // Escape (IDCANCEL) and Enter in a memo (IDOK): the form has no cancel button.
      return false;
  }
}

void TInstDlgWindow::OnTreeClick(bool right) {
  HWND tree = Control(IDC_COMPONENTTREE);
  const DWORD at = GetMessagePos();
  TVHITTESTINFO hit{};
  hit.pt = POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  ScreenToClient(tree, &hit.pt);
  HTREEITEM item = TreeView_HitTest(tree, &hit);
  if (!item) return;
  // Any button selects the item under the mouse, a right click too.
  if (right) TreeView_SelectItem(tree, item);
  TVITEMW data{};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  TreeView_GetItem(tree, &data);
  const int index = static_cast<int>(data.lParam);
  const bool on_icon = (hit.flags & TVHT_ONITEMICON) != 0;
  Handle([this, index, on_icon] { wizard_.ComponentTreeMouseDown(index, on_icon); });
}

void TInstDlgWindow::OnTreeSpace() {
  HWND tree = Control(IDC_COMPONENTTREE);
  HTREEITEM item = TreeView_GetSelection(tree);
  if (!item) return;
  TVITEMW data{};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  TreeView_GetItem(tree, &data);
  const int index = static_cast<int>(data.lParam);
  Handle([this, index] { wizard_.ComponentTreeMouseDown(index, true); });
}

LRESULT CALLBACK TInstDlgWindow::TreeProc(HWND tree, UINT message, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<TInstDlgWindow*>(data);
  // Space toggles the current subsystem as a click on its check image does, so that the
  // selection can be changed without a mouse; its character is no incremental search.
  if (message == WM_KEYDOWN && wparam == VK_SPACE) {
    if (!self->refreshing_) self->OnTreeSpace();
    return 0;
  }
  if (message == WM_CHAR && wparam == L' ') return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(tree, &TreeProc, id);
  return DefSubclassProc(tree, message, wparam, lparam);
}

bool TInstDlgWindow::OnNotify(HWND page, const NMHDR& header) {
  if (header.idFrom != IDC_COMPONENTTREE || refreshing_) return false;
  switch (header.code) {
    case NM_CLICK:
    case NM_RCLICK:
      OnTreeClick(header.code == NM_RCLICK);
      return false;
    case TVN_SELCHANGEDW: {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      if (!change.itemNew.hItem) return false;
      const int index = static_cast<int>(change.itemNew.lParam);
      Handle([this, index] { wizard_.ComponentTreeChange(index); });
      return false;
    }
    default:
      return false;
  }
}

INT_PTR TInstDlgWindow::OnColour(HDC dc, HWND control) {
  // The licence reads black on white although it cannot be edited.
  if (control != Control(IDC_LICENSEMEMO)) return 0;
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

// --- the picture panel --------------------------------------------------------------------------

std::vector<TInstDlgWindow::PictureLine> TInstDlgWindow::LayOutPictureTexts(HDC dc,
                                                                         const RECT& inside) const {
  std::vector<PictureLine> lines;
  HGDIOBJ old = SelectObject(dc, font_13_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int height = metrics.tmHeight;
  int y = inside.top - 1 + Scaled(window_, kPictureTextTop);
  for (const PictureText& text : kPictureTexts) {
    const TLabelState& state = wizard_.*text.label;
    if (!state.Visible || state.Caption.empty()) continue;
    const int left = inside.left - 1 + Scaled(window_, text.x);
    // As wide on the right as on the left, the shadow's pixel included.
    const int width = inside.right - left - Scaled(window_, text.x) + 1;
    for (const std::wstring& line : BreakLines(dc, WideFromUtf8(state.Caption), width)) {
      lines.push_back({text.label == &TfmInstDlg::Label12, &text - kPictureTexts, line,
                       RECT{left, y, left + TextWidth(dc, line), y + height}});
      y += height;
    }
  }
  SelectObject(dc, old);
  // A block too tall for the foot below its designed top moves up, over the foot's edge if
  // it must: the last line's shadow ends on the panel's edge.
  const int bottom = inside.bottom - 1;
  if (!lines.empty() && lines.back().rect.bottom > bottom) {
    const int up = std::min<int>(lines.back().rect.bottom - bottom, lines.front().rect.top - inside.top);
    for (PictureLine& line : lines) OffsetRect(&line.rect, 0, -up);
  }
  return lines;
}

SIZE TInstDlgWindow::PictureTextsExtent() {
  // The texts' extent in the panel's client coordinates, against which a robot checks them.
  HWND panel = GetDlgItem(window_, IDC_IMGPANEL);
  RECT client{};
  GetClientRect(panel, &client);
  RECT inside = client;
  InflateRect(&inside, -1, -1);
  HDC dc = GetDC(panel);
  SIZE extent{0, 0};
  for (const PictureLine& line : LayOutPictureTexts(dc, inside)) {
    const PictureText& text = kPictureTexts[line.text];
    extent.cx = std::max<LONG>(extent.cx, line.rect.right + std::max(text.shadow_dx, 0));
    extent.cy = std::max<LONG>(extent.cy, line.rect.bottom + std::max(text.shadow_dy, 0));
  }
  ReleaseDC(panel, dc);
  return extent;
}

void TInstDlgWindow::DrawPicturePanel(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT panel = item.rcItem;
  FillRect(dc, &panel, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &panel, BDR_SUNKENINNER, BF_RECT);
  RECT inside = panel;
  InflateRect(&inside, -1, -1);
  // The picture unscaled (at 96 dots per inch) from the top-left corner, clipped.
  HRGN clip = CreateRectRgnIndirect(&inside);
  SelectClipRgn(dc, clip);
  const SIZE size = PictureSize(picture_);
  const RECT source{0, 0, size.cx, size.cy};
  const RECT target{inside.left, inside.top, inside.left + Scaled(window_, size.cx),
                    inside.top + Scaled(window_, size.cy)};
  DrawPicture(dc, picture_, source, target);
  SetBkMode(dc, TRANSPARENT);
  const std::vector<PictureLine> lines = LayOutPictureTexts(dc, inside);
  HGDIOBJ old = SelectObject(dc, font_13_);
  SetRectEmpty(&url_rect_);
  // The shadows first, so that the blue texts lie over them.
  for (const bool shadow : {true, false}) {
    SetTextColor(dc, shadow ? kWhite : kBlue);
    for (const PictureLine& line : lines) {
      const PictureText& text = kPictureTexts[line.text];
      const int dx = shadow ? text.shadow_dx : 0, dy = shadow ? text.shadow_dy : 0;
      TextOutW(dc, line.rect.left + dx, line.rect.top + dy, line.text_line.c_str(),
               static_cast<int>(line.text_line.size()));
      if (!shadow && line.url) UnionRect(&url_rect_, &url_rect_, &line.rect);
    }
  }
  SelectObject(dc, old);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void TInstDlgWindow::PlaceWelcomeText() {
  HWND label = Control(IDC_LABEL1);
  const std::wstring text = WindowTextOf(label);
  const int width = welcome_area_.right - welcome_area_.left;
  const int room = welcome_area_.bottom - welcome_area_.top;
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font_13_);
  RECT needed{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const int height = std::min<int>(needed.bottom, room);
  SetWindowPos(label, nullptr, welcome_area_.left, welcome_area_.top + (room - height) / 2, width,
               height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TInstDlgWindow::OnPictureClick() {
  const DWORD at = GetMessagePos();
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  ScreenToClient(GetDlgItem(window_, IDC_IMGPANEL), &point);
  if (!wizard_.Label12.Visible || !PtInRect(&url_rect_, point)) return;
  Handle([this] { wizard_.Label12Click(); });
}

// --- fields to controls ---------------------------------------------------------------------------

void TInstDlgWindow::RefreshTree() {
  HWND tree = Control(IDC_COMPONENTTREE);
  const auto& items = wizard_.ComponentTree.Items;
  // A toggle changes the items' version too; only a new set of items rebuilds the control,
  // so that a click keeps the tree where it was.
  std::vector<const void*> nodes;
  for (const auto& item : items) nodes.push_back(item.Node);
  if (nodes != tree_nodes_) {
    tree_nodes_ = nodes;
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(tree);
    tree_items_.assign(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
      const int parent = items[i].Parent;
      std::wstring text = WideFromUtf8(items[i].Text);
      TVINSERTSTRUCTW insert{};
      insert.hParent = parent >= 0 && parent < static_cast<int>(i) ? tree_items_[parent] : TVI_ROOT;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      insert.item.pszText = text.data();
      insert.item.lParam = static_cast<LPARAM>(i);
      insert.item.iImage = insert.item.iSelectedImage = kImageEmpty;
      tree_items_[i] = TreeView_InsertItem(tree, &insert);
    }
    for (HTREEITEM item : tree_items_) TreeView_Expand(tree, item, TVE_EXPAND);
    if (!tree_items_.empty()) TreeView_EnsureVisible(tree, tree_items_.front());
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  }
  for (size_t i = 0; i < tree_items_.size(); ++i) {
    TVITEMW data{};
    data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    data.hItem = tree_items_[i];
    data.iImage = wizard_.ComponentTreeGetImageIndex(static_cast<int>(i));
    data.iSelectedImage = wizard_.ComponentTreeGetSelectedIndex(static_cast<int>(i));
    TreeView_SetItem(tree, &data);
  }
  const int selected = wizard_.ComponentTreeSelected;
  if (selected >= 0 && selected < static_cast<int>(tree_items_.size()) &&
      TreeView_GetSelection(tree) != tree_items_[selected]) {
    TreeView_SelectItem(tree, tree_items_[selected]);
  }
  InvalidateRect(tree, nullptr, FALSE);
}

void TInstDlgWindow::RefreshPicture() {
  if (!picture_loaded_ || picture_file_ != wizard_.ImageFile) {
    picture_loaded_ = true;
    picture_file_ = wizard_.ImageFile;
    if (picture_) DeleteObject(picture_);
    picture_ = LoadPicture(IDB_LEFTLOGO_NAME, picture_file_);
  }
  InvalidateRect(GetDlgItem(window_, IDC_IMGPANEL), nullptr, FALSE);
}

void TInstDlgWindow::RefreshPages() {
  const TfmInstDlg& w = wizard_;
  // Access keys are given per page after the frame's buttons, which every page shares.
  std::wstring frame_keys;
  SetButton(Control(IDC_BTNPREV), w.BtnPrev, frame_keys);
  SetButton(Control(IDC_BTNNEXT), w.BtnNext, frame_keys);
  SetButton(Control(IDC_BTNEXIT), w.BtnExit, frame_keys);

  SetLabel(Control(IDC_LABEL1), w.Label1);
  PlaceWelcomeText();
  SetLabel(Control(IDC_LABEL2), w.Label2);
  SetMemo(Control(IDC_LICENSEMEMO), w.LicenseMemo);

  std::wstring keys = frame_keys;
  SetRadioGroup(Control(IDC_TYPEINSTGROUP), Control(IDC_TYPEINSTFULL), Control(IDC_TYPEINSTCUSTOM),
                w.TypeInstRadioGroup, keys);
  SetText(Control(IDC_CHECKBOX1), WithAccessKey(w.CheckBox1.Caption, keys));
  CheckDlgButton(GetParent(Control(IDC_CHECKBOX1)), IDC_CHECKBOX1,
                 w.CheckBox1.Checked ? BST_CHECKED : BST_UNCHECKED);
  SetText(Control(IDC_GROUPBOX1), WideLiteral(w.GroupBox1.Caption));
  SetMemo(Control(IDC_MEMO1), w.Memo1);
  if (EditText(Control(IDC_EDITSELDIR)) != w.EditSelDir) {
    SetWindowTextW(Control(IDC_EDITSELDIR), WideFromUtf8(w.EditSelDir).c_str());
  }
  SetButton(Control(IDC_BTNSELDIR), w.BtnSelDir, keys);

  keys = frame_keys;
  SetText(Control(IDC_LABEL5), WithAccessKey(w.Label5.Caption, keys));
  SetVisible(Control(IDC_LABEL5), w.Label5.Visible);
  RefreshTree();
  SetLabel(Control(IDC_LABEL14), w.Label14);
  SetLabel(Control(IDC_LABEL15), w.Label15);
  SetText(Control(IDC_LABEL4), WideLiteral(w.Label4.Caption));
  SetText(Control(IDC_LABEL13), WideLiteral(w.Label13.Caption));
  SetText(Control(IDC_GROUPBOX2), WideLiteral(w.GroupBox2.Caption));
  SetMemo(Control(IDC_DESCRMEMO), w.DescrMemo);

  keys = frame_keys;
  SetText(Control(IDC_LABEL6), WithAccessKey(w.Label6.Caption, keys));
  if (EditText(Control(IDC_EDFOLDER)) != w.edFolder) {
    SetWindowTextW(Control(IDC_EDFOLDER), WideFromUtf8(w.edFolder).c_str());
  }
  SetText(Control(IDC_LABEL7), WithAccessKey(w.Label7.Caption, keys));
  HWND folders = Control(IDC_FOLDERSLISTBOX);
  std::vector<std::wstring> shown;
  const auto count = static_cast<int>(SendMessageW(folders, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring item(static_cast<size_t>(SendMessageW(folders, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    item.resize(static_cast<size_t>(
        SendMessageW(folders, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
    shown.push_back(item);
  }
  std::vector<std::wstring> wanted;
  for (const std::string& folder : w.FoldersListBox) wanted.push_back(WideFromUtf8(folder));
  if (shown != wanted) {
    SendMessageW(folders, LB_RESETCONTENT, 0, 0);
    for (const auto& item : wanted) {
      SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
  }

  keys = frame_keys;
  SetLabel(Control(IDC_UNINSTALLLABEL), w.UninstallLabel);
  SetRadioGroup(Control(IDC_ACTGROUP), Control(IDC_ACTCHANGE), Control(IDC_ACTUNINSTALL),
                w.ActRadioGroup, keys);
  SetLabel(Control(IDC_LABEL8), w.Label8);
  SetMemo(Control(IDC_LASTMEMO), w.LastMemo);

  for (const auto& [name, page] : pages_) {
    if (name != w.ActivePage) SetVisible(page, false);
  }
  for (const auto& [name, page] : pages_) {
    if (name == w.ActivePage) SetVisible(page, true);
  }
}

void TInstDlgWindow::Refresh() {
  if (refreshing_ || !window_) return;
  refreshing_ = true;
  SetText(window_, WideFromUtf8(wizard_.Caption));
  RefreshPicture();
  RefreshPages();
  const bool visible = wizard_.Visible && !wizard_.Closed;
  const bool shown = IsWindowVisible(window_) != FALSE;
  if (visible && !shown) {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_BTNNEXT)), TRUE);
  } else if (!visible && shown) {
    ShowWindow(window_, SW_HIDE);
  }
  // A button that just went away must not keep the focus.
  HWND focus = GetFocus();
  if (visible && focus && IsChild(window_, focus) && !IsWindowVisible(focus)) {
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_BTNNEXT)), TRUE);
  }
  refreshing_ = false;
}

// --- window procedures ----------------------------------------------------------------------------

INT_PTR CALLBACK TInstDlgWindow::FrameProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<TInstDlgWindow*>(lparam)->window_ = window;
    return FALSE;
  }
  auto* self = reinterpret_cast<TInstDlgWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item.CtlID != IDC_IMGPANEL) return FALSE;
      self->DrawPicturePanel(item);
      return TRUE;
    }
    case kEditSelDirLeft:
      self->OnEditSelDirLeft();
      return TRUE;
    case WM_CLOSE:
      // The close box and Alt+F4 are the Exit button: the run ends, cancelled by the user.
      if (!self->wizard_.Closed) self->Handle([self] { self->wizard_.FormCloseQuery(); });
      return TRUE;
    default:
      // The picture panel draws its texts itself: their room is its own answer.
      if (message == platform::win32::MeasureTextMessage() &&
          reinterpret_cast<HWND>(wparam) == GetDlgItem(window, IDC_IMGPANEL)) {
        const SIZE extent = self->PictureTextsExtent();
        SetWindowLongPtrW(window, DWLP_MSGRESULT, MAKELRESULT(extent.cx, extent.cy));
        return TRUE;
      }
      return FALSE;
  }
}

INT_PTR CALLBACK TInstDlgWindow::PageProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    return FALSE;
  }
  auto* self = reinterpret_cast<TInstDlgWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_NOTIFY:
      return self->OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam)) ? TRUE : FALSE;
    case WM_CTLCOLORSTATIC:
      return self->OnColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_NEXTDLGCTL:
      // A memo passes Tab on to its dialog, the page: the next control is the wizard's to
      // find (the page's own would wrap round inside the page and never reach the buttons).
      SendMessageW(self->window_, WM_NEXTDLGCTL, wparam, lparam);
      SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace vlm::win32
