// The launcher's window.
#include "install/win32/launcher_window.h"

#include <algorithm>

#include "install/win32/launcher_ids.h"
#include "platform/win32_ui/wide_text.h"
#include "platform/win32_ui/window_helpers.h"

namespace vlm::launcher {
namespace {

using win32::WideFromUtf8;

// Shows the menu as a modal dialog and turns clicks, Enter, the wheel and the scroll bar into runs
// of entries or moves of the column. Run passes this object to FrameProc, whose WM_INITDIALOG has
// FormCreate make the buttons, size the window and set up scrolling; later the frame answers
// Enter, wheel and painting, while the inner box gets the buttons' notifications. One index ties a
// button's place in buttons_, its entry in list_.Items and its control id less IDC_FIRSTBUTTON, so
// the three must agree. Layout constants are 96-dpi pixels and pass through Px; scroll_ and
// content_ are monitor pixels.
constexpr int kPanelWidth = 145;
constexpr int kInitialButtonWidth = 360;
constexpr int kButtonHeight = 25;

std::wstring R(const char* utf8) { return win32::WideFromUtf8(utf8); }

}  // namespace

// The list is held by reference: it must outlive the window, and FormCreate shortens its texts in
// place.
TLauncherWindow::TLauncherWindow(TRunList& list, ProgramStarter start)
    : list_(list), start_(std::move(start)) {}

void TLauncherWindow::Run() {
  win32::RegisterDialogClass(VLM_CLASS_LAUNCHER);
  win32::RegisterDialogClass(VLM_CLASS_SCROLLBOX);
  DialogBoxParamW(win32::ProgramInstance(), MAKEINTRESOURCEW(IDD_LAUNCHER), nullptr, &FrameProc,
                  reinterpret_cast<LPARAM>(this));
  // DialogBoxParamW returns only after the dialog has ended, so no WM_DRAWITEM can still need the
  // bitmap.
  if (logo_) DeleteObject(logo_);
  logo_ = nullptr;
}

int TLauncherWindow::Px(int pixels) const { return win32::Scaled(window_, pixels); }

int TLauncherWindow::TextWidth(const std::string& text) const {
  // Measured in the window's font, given back in pixels at 96 dots per inch: the layout's
  // rules are written in those.
  HDC dc = GetDC(window_);
  // Without this the DC would measure in its default font, not the one the buttons are given.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  // At 144 dpi a text 300 monitor pixels wide counts as 200.
  return MulDiv(size.cx, 96, win32::DpiOf(window_));
}

// The index fixes both place and id: index 2 sits at 2 * 40 + 25 = 105 and gets id 2002. The width
// is provisional, since the final one depends on the widest of all texts.
void TLauncherWindow::AddButton(const std::string& text, int index) {
  if (index < 0) return;
  // BS_NOTIFY makes the button send BN_SETFOCUS, on which ScrollBoxProc relies to bring it into
  // view.
  HWND button = CreateWindowExW(
      0, L"BUTTON", win32::WideLiteral(text).c_str(),
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, Px(kButtonLeft),
      Px(index * kButtonPitch + kButtonTop), Px(kInitialButtonWidth), Px(kButtonHeight),
      scroll_box_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FIRSTBUTTON + index)),
      win32::ProgramInstance(), nullptr);
  SendMessageW(button, WM_SETFONT, SendMessageW(window_, WM_GETFONT, 0, 0), FALSE);
  buttons_.push_back(button);
}

void TLauncherWindow::FormCreate(HWND window) {
  // Set before anything else, because Px and TextWidth work on this window.
  window_ = window;
  win32::SetSuiteIcon(window_);
  logo_ = win32::LoadPicture("LEFTLOGO", "");
  HWND holder = GetDlgItem(window_, IDC_SCROLLBOX1);
  scroll_box_ = CreateDialogParamW(win32::ProgramInstance(), MAKEINTRESOURCEW(IDD_SCROLLBOX1),
                                   window_, &ScrollBoxProc, reinterpret_cast<LPARAM>(this));
  // An id of its own keeps the box apart from the placeholder, which stays in the dialog under
  // IDC_SCROLLBOX1.
  SetWindowLongPtrW(scroll_box_, GWLP_ID, IDC_SCROLLBOX1 + 100);
  // Placed right behind the placeholder in the Z order, which is also the dialog's tab order.
  SetWindowPos(scroll_box_, holder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  std::vector<int> widths;
  for (size_t i = 0; i < list_.Items.size(); ++i) {
    AddButton(list_.Items[i].ButtonText, static_cast<int>(i));
    widths.push_back(TextWidth(list_.Items[i].ButtonText));
  }
  SetWindowTextW(window_, WideFromUtf8(list_.FormCaption).c_str());
  // The limits are the screen's, task bar included, in pixels at 96 dots per inch.
  const int dpi = win32::DpiOf(window_);
  // Five texts narrower than 340 on a large screen give a width of 340 + 225 = 565, a height of 5
  // * 40 + 50 = 250 and buttons 565 - 205 = 360 wide.
  layout_ = ComputeWindowLayout(widths, MulDiv(GetSystemMetrics(SM_CXSCREEN), 96, dpi),
                                MulDiv(GetSystemMetrics(SM_CYSCREEN), 96, dpi));

  // The type needs its namespace here, as the bare name means the method inside this class.
  launcher::TextWidth measure = [this](const std::string& t) { return this->TextWidth(t); };
  for (size_t i = 0; i < buttons_.size(); ++i) {
    SetWindowPos(buttons_[i], nullptr, 0, 0, Px(layout_.ButtonWidth), Px(kButtonHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(buttons_[i],
                   win32::WideLiteral(ShortenCaption(list_.Items[i].ButtonText, measure,
                                                     layout_.TextWidth)).c_str());
  }
  // The entries are shortened the same way, so a button's caption still names its entry.
  list_.FitCaptions(measure, layout_.TextWidth);

  // The sizes are the window's outer ones: the frame comes off them.
  SetWindowPos(window_, nullptr, 0, 0, Px(layout_.Width), Px(layout_.Height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client;
  // Read after the resize, so that the panel and the box share the client area of the final
  // window.
  GetClientRect(window_, &client);
  SetWindowPos(GetDlgItem(window_, IDC_PANEL1), nullptr, 0, 0, Px(kPanelWidth), client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(scroll_box_, nullptr, Px(kPanelWidth), 0, client.right - Px(kPanelWidth),
               client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  // Ten entries make a column of 10 * 40 + 25 = 425 before scaling. ScrollTo needs this and the
  // box's final size.
  content_ = Px(static_cast<int>(list_.Items.size()) * kButtonPitch + kButtonTop);
  // Nothing moves yet; the call gives the scroll bar its range and page.
  ScrollTo(0);
  win32::CentreOnScreen(window_);
  ShowWindow(scroll_box_, SW_SHOW);
  // The keyboard starts at the first entry.
  if (!buttons_.empty()) SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(buttons_[0]), TRUE);
}

void TLauncherWindow::ScrollTo(int position) {
  RECT box;
  GetClientRect(scroll_box_, &box);
  const int page = box.bottom;
  // The inner max keeps the upper bound at 0 when the column is shorter than the box; std::clamp
  // needs bounds in order. A column of 425 in a box of 250 scrolls to 175 at most.
  position = std::clamp(position, 0, std::max(0, content_ - page));
  if (position != scroll_) {
    // Old minus new offset: going from 0 to 40 shifts the contents by -40, upwards.
    // SW_SCROLLCHILDREN takes the buttons along.
    ScrollWindowEx(scroll_box_, 0, scroll_ - position, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    scroll_ = position;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range is inclusive, and Windows limits the thumb to nMax - nPage + 1, so 424 - 250 + 1 =
  // 175 agrees with the clamp above.
  info.nMax = content_ - 1;
  info.nPage = static_cast<UINT>(page);
  info.nPos = scroll_;
  SetScrollInfo(scroll_box_, SB_VERT, &info, TRUE);
}

void TLauncherWindow::ShowButton(HWND button) {
  // Tab may reach a button out of sight: the column scrolls to it.
  RECT rect;
  GetWindowRect(button, &rect);
  // In the box's client coordinates a button scrolled off the top has a negative top.
  MapWindowPoints(nullptr, scroll_box_, reinterpret_cast<POINT*>(&rect), 2);
  RECT box;
  GetClientRect(scroll_box_, &box);
  if (rect.top < 0) {
    // Leaves the top margin above the button: with the column at 40 the first button's top is -15,
    // and -15 - 25 = -40 brings it back to 0.
    ScrollBy(rect.top - Px(kButtonTop));
  } else if (rect.bottom > box.bottom) {
    // Adds the gap between two buttons below it: a bottom of 290 in a box of 250 scrolls by 40 +
    // 15 = 55.
    ScrollBy(rect.bottom - box.bottom + Px(kButtonPitch - kButtonHeight));
  }
}

void TLauncherWindow::ButtonClick(int index) {
  // The index comes from a control id and may lie outside the list.
  if (index < 0 || index >= static_cast<int>(list_.Items.size())) return;
  const std::string caption = list_.Items[index].ButtonText;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  bool exit_requested = false, declined = false;
  const bool started = list_.RunItem(caption, start_, &exit_requested,
                                     [this](const std::string& error) {
                                       MessageBoxW(window_, WideFromUtf8(error).c_str(), L"",
                                                   MB_OK);
                                     },
                                     &declined);
  // A refused consent prompt was the user's own answer: back to the menu, no error.
  if (!started && !declined) {
    // Follows the detailed message that RunItem may already have shown through the callback.
    MessageBoxW(window_, (R("Ошибка запуска установки ") + WideFromUtf8(caption)).c_str(),
                R("Ошибка").c_str(), MB_TASKMODAL | MB_ICONERROR);
  }
  SetCursor(previous ? previous : LoadCursorW(nullptr, IDC_ARROW));
  // EndDialog only marks the dialog for closing; it goes away after the message handler has
  // returned.
  if (exit_requested) EndDialog(window_, 0);
}

void TLauncherWindow::PressFocusedButton() {
  HWND focus = GetFocus();
  const auto at = std::find(buttons_.begin(), buttons_.end(), focus);
  // With the focus anywhere but on a menu button, nothing is run.
  if (at != buttons_.end()) ButtonClick(static_cast<int>(at - buttons_.begin()));
}

void TLauncherWindow::DrawPanel(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  // The picture unscaled (at 96 dots per inch) from the top-left corner, clipped.
  const SIZE size = win32::PictureSize(logo_);
  HRGN clip = CreateRectRgnIndirect(&item.rcItem);
  // The DC takes a copy of the region, so the region itself is still ours to delete below.
  SelectClipRgn(item.hDC, clip);
  win32::DrawPicture(item.hDC, logo_, RECT{0, 0, size.cx, size.cy},
                     RECT{0, 0, Px(size.cx), Px(size.cy)});
  SelectClipRgn(item.hDC, nullptr);
  DeleteObject(clip);
}

INT_PTR CALLBACK TLauncherWindow::FrameProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Stored before FormCreate runs, because the calls made there can send messages back to this
    // procedure.
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<TLauncherWindow*>(lparam)->FormCreate(window);
    return FALSE;  // the focus is on the first button
  }
  auto* self = reinterpret_cast<TLauncherWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  // Some messages arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  switch (message) {
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item.CtlID != IDC_PANEL1) return FALSE;
      self->DrawPanel(item);
      return TRUE;
    }
    case WM_MOUSEWHEEL:
      // One notch away from the user is +120, giving -120 / 120 * 40 = -40, a row up at 96 dpi.
      // The division is in integers, so a turn below one notch counts as 0.
      self->ScrollBy(-GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA * self->Px(kButtonPitch));
      return TRUE;
    case WM_COMMAND:
      // The dialog manager's Enter: IDOK, or the id of the button it takes for the default.
      // Either presses the entry that has the focus. There is no cancel button: Escape does
      // not end the menu.
      if (HIWORD(wparam) == BN_CLICKED) self->PressFocusedButton();
      return TRUE;
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK TLauncherWindow::ScrollBoxProc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    return FALSE;
  }
  auto* self = reinterpret_cast<TLauncherWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      // The buttons are children of the box, so their notifications come here and not to
      // FrameProc.
      const int index = LOWORD(wparam) - IDC_FIRSTBUTTON;
      if (HIWORD(wparam) == BN_CLICKED) self->ButtonClick(index);
      if (HIWORD(wparam) == BN_SETFOCUS) self->ShowButton(reinterpret_cast<HWND>(lparam));
      return TRUE;
    }
    case WM_VSCROLL: {
      RECT box;
      GetClientRect(window, &box);
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      // The thumb position in wparam has only 16 bits; the scroll info gives the full value.
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(window, SB_VERT, &info);
      const int step = self->Px(kButtonPitch);
      switch (LOWORD(wparam)) {
        case SB_LINEUP: self->ScrollBy(-step); break;
        case SB_LINEDOWN: self->ScrollBy(step); break;
        case SB_PAGEUP: self->ScrollBy(-box.bottom); break;
        case SB_PAGEDOWN: self->ScrollBy(box.bottom); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: self->ScrollTo(info.nTrackPos); break;
        case SB_TOP: self->ScrollTo(0); break;
        // Past the last valid offset on purpose: ScrollTo clamps it to the end.
        case SB_BOTTOM: self->ScrollTo(self->content_); break;
        default: break;
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace vlm::launcher
