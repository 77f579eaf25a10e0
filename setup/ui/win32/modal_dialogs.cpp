// The directory dialog and the same-named file report.
#include "setup/ui/win32/modal_dialogs.h"

#include <initializer_list>

#include "platform/win32/owned_windows.h"
#include "setup/ui/dir_select_dlg.h"
#include "setup/ui/win32/resource_ids.h"
#include "platform/win32_ui/wide_text.h"
#include "platform/win32_ui/window_helpers.h"

namespace vlm::win32 {
namespace {

// These three are both the codes SearchFormProc ends its dialog with and the values RunSearchForm
// hands its caller, so changing one changes that function's contract.
constexpr int kContinue = 6;
constexpr int kContinueQuietly = 1;
constexpr int kAbort = 2;

// Lives on RunDirSelectDlg's stack. The window keeps only a pointer to it, which stays valid
// because the modal call returns after the dialog has ended.
struct DirSelectState {
  TDirSelectDlg* dialog;
  // True while RefreshDirSelect writes the controls; DirSelectProc then ignores drive changes, so
  // a refill can't pass for the user's choice.
  bool refreshing = false;
};

// Copies the model into the controls, never the other way, so each handler changes the model first
// and then calls this.
void RefreshDirSelect(HWND window, DirSelectState& state) {
  state.refreshing = true;
  const TDirSelectDlg& d = *state.dialog;
  HWND drives = GetDlgItem(window, IDC_DRIVECOMBOBOX1);
  // The item count alone decides whether the drives are filled in again. On the first call the box
  // is empty, so 3 drives against 0 items fill it; later calls normally just move the selection.
  if (SendMessageW(drives, CB_GETCOUNT, 0, 0) != static_cast<LRESULT>(d.DriveComboBox1.size())) {
    SendMessageW(drives, CB_RESETCONTENT, 0, 0);
    for (const auto& drive : d.DriveComboBox1) {
      SendMessageW(drives, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(WideFromUtf8(drive.Text).c_str()));
    }
  }
  SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(d.DriveIndex), 0);
  HWND list = GetDlgItem(window, IDC_DIRECTORYLISTBOX1);
  // Redrawing is off while the list is emptied and refilled, which avoids flicker; the repaint has
  // to be requested afterwards.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // Each level indents by two spaces: an item with Indent 3 gets six before its name.
  for (const auto& item : d.DirectoryListBox1) {
    // The folders of the path as an indented list, open ones first, then the subfolders.
    const std::wstring text = std::wstring(static_cast<size_t>(item.Indent) * 2, L' ') +
                              WideFromUtf8(item.Name);
    // List positions must match the model's vector, since DirectoryIndex and the index given to
    // OpenDirectory are both used as positions in this list.
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(d.DirectoryIndex), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  state.refreshing = false;
}

// Enter presses the button that has the focus, as in any dialog: neither form has a
// default button of its own. True when it did.
bool PressFocusedButton(HWND window, std::initializer_list<int> buttons) {
  // Works by sending the dialog the same WM_COMMAND a click would, so the button's own case does
  // the work, and EndDialog may already have been called on return.
  HWND focus = GetFocus();
  for (int id : buttons) {
    HWND button = GetDlgItem(window, id);
    // The null test matters when no window of the thread has the focus: a missing button would
    // otherwise equal the null focus.
    if (button && focus == button && IsWindowEnabled(button)) {
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return true;
    }
  }
  return false;
}

// Without a prompt (the destination's choice) its line goes, and the controls below move up.
void PlacePrompt(HWND window, const std::wstring& prompt) {
  HWND line = GetDlgItem(window, IDC_DIRPROMPT);
  if (!prompt.empty()) {
    SetText(line, prompt);
    return;
  }
  RECT first{}, list{};
  GetWindowRect(line, &first);
  GetWindowRect(GetDlgItem(window, IDC_DIRECTORYLISTBOX1), &list);
  // The distance from the prompt's top to the list's top, taken before anything moves. With the
  // prompt at 100 and the list at 124, every control rises by 24 and the window loses 24 in
  // height.
  const int shift = list.top - first.top;
  ShowWindow(line, SW_HIDE);
  for (int id : {IDC_DIRECTORYLISTBOX1, IDC_DRIVECOMBOBOX1, IDC_DIRBUTTON1, IDC_DIRBUTTON2}) {
    HWND control = GetDlgItem(window, id);
    RECT rect{};
    GetWindowRect(control, &rect);
    // GetWindowRect answers in screen coordinates, while a child is positioned in its parent's
    // client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(control, nullptr, rect.left, rect.top - shift, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - shift,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OpenChosenDirectory(HWND window, DirSelectState& state) {
  const LRESULT index = SendDlgItemMessageW(window, IDC_DIRECTORYLISTBOX1, LB_GETCURSEL, 0, 0);
  // With nothing selected there is no folder to open, and the model stays as it is.
  if (index == LB_ERR) return;
  state.dialog->OpenDirectory(static_cast<int>(index));
  RefreshDirSelect(window, state);
}

INT_PTR CALLBACK DirSelectProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Messages that arrive before this one find no state and get the default handling.
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    auto& state = *reinterpret_cast<DirSelectState*>(lparam);
    SetText(window, WideFromUtf8(state.dialog->Caption));
    SetText(GetDlgItem(window, IDC_DIRBUTTON1), WideLiteral(state.dialog->Button1));
    SetText(GetDlgItem(window, IDC_DIRBUTTON2), WideLiteral(state.dialog->Button2));
    // Has to come before CentreOnScreen, because it may shorten the window.
    PlacePrompt(window, WideFromUtf8(state.dialog->Prompt));
    RefreshDirSelect(window, state);
    CentreOnScreen(window);
    SetFocus(GetDlgItem(window, IDC_DIRECTORYLISTBOX1));
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its own choice.
    return FALSE;
  }
  auto* state = reinterpret_cast<DirSelectState*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam), code = HIWORD(wparam);
  switch (id) {
    case IDC_DIRECTORYLISTBOX1:
      if (code == LBN_DBLCLK) OpenChosenDirectory(window, *state);
      return TRUE;
    case IDC_DRIVECOMBOBOX1:
      if (code == CBN_SELCHANGE && !state->refreshing) {
        const LRESULT index = SendDlgItemMessageW(window, id, CB_GETCURSEL, 0, 0);
        state->dialog->DriveComboBox1Change(static_cast<int>(index));
        RefreshDirSelect(window, *state);
      }
      return TRUE;
    case IDC_DIRBUTTON1:
      // Runs before the dialog ends, so the model is up to date when RunDirSelectDlg returns.
      state->dialog->Button1Click();
      EndDialog(window, 1);
      return TRUE;
    case IDC_DIRBUTTON2:
      EndDialog(window, 2);
      return TRUE;
    case IDOK:
      // Neither button is the default: Enter opens the folder chosen in the list, and
      // presses a button that has the focus.
      if (GetFocus() == GetDlgItem(window, IDC_DIRECTORYLISTBOX1)) {
        OpenChosenDirectory(window, *state);
      } else {
        PressFocusedButton(window, {IDC_DIRBUTTON1, IDC_DIRBUTTON2});
      }
      return TRUE;
    case IDCANCEL:
      return TRUE;  // nor is either the cancel button: Escape does nothing
    default:
      return FALSE;
  }
}

// Read only during WM_INITDIALOG; the report must already have CR LF line ends by then.
struct SearchFormState {
  std::wstring report;
  bool english;
};

INT_PTR CALLBACK SearchFormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto& state = *reinterpret_cast<SearchFormState*>(lparam);
    SetText(GetDlgItem(window, IDC_SEARCHMEMO), state.report);
    std::wstring used;
    const bool en = state.english;
    SetText(GetDlgItem(window, IDC_SEARCHCONTINUE),
            WithAccessKey(en ? "Continue installation" : Utf8FromWide(L"Продолжить инсталляцию"), used));
    SetText(GetDlgItem(window, IDC_SEARCHABORT),
            WithAccessKey(en ? "Abort installation" : Utf8FromWide(L"Прервать инсталляцию"), used));
    SetText(GetDlgItem(window, IDC_SEARCHQUIET),
            WithAccessKey(en ? "To not output are more this warning"
                             : Utf8FromWide(L"Больше не выводить это предупреждение"),
                          used));
    CentreOnScreen(window);
    // The focus starts on Continue, so that Enter goes on with the installation.
    SendMessageW(window, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_SEARCHCONTINUE)), TRUE);
    return FALSE;
  }
  // BN_CLICKED is 0, as is the high word of the commands the dialog manager sends for Enter and
  // Escape, so those pass; the memo's edit notifications stop here.
  if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      // Enter presses the focused button; on the check box it does nothing.
      PressFocusedButton(window, {IDC_SEARCHCONTINUE, IDC_SEARCHABORT});
      return TRUE;
    case IDC_SEARCHCONTINUE: {
      // The check box counts only together with Continue: checked gives 1, unchecked 6. Abort
      // gives 2 either way.
      const bool quiet = IsDlgButtonChecked(window, IDC_SEARCHQUIET) == BST_CHECKED;
      EndDialog(window, quiet ? kContinueQuietly : kContinue);
      return TRUE;
    }
    case IDC_SEARCHABORT:
      EndDialog(window, kAbort);
      return TRUE;
    default:
      return TRUE;  // no close box, no cancel button: Escape and Enter end nothing
  }
}

}  // namespace

int RunDirSelectDlg(TDirSelectDlg& dialog, HWND owner) {
  // The template names this window class, so it must be registered before the dialog is created.
  RegisterDialogClass(VLM_CLASS_DIRSELECT);
  DirSelectState state{&dialog};
  platform::win32::TaskModal modal(owner);
  const INT_PTR result = DialogBoxParamW(ProgramInstance(), MAKEINTRESOURCEW(IDD_DIRSELECT),
                                         owner, &DirSelectProc, reinterpret_cast<LPARAM>(&state));
  // Anything but 1 counts as Cancel, including the -1 or 0 DialogBoxParamW gives when it can't
  // open the dialog.
  return result == 1 ? 1 : 2;
}

int RunSearchForm(const std::string& report, bool english, HWND owner) {
  RegisterDialogClass(VLM_CLASS_SEARCHFORM);
  std::wstring text;
  // The report's lines end in LF or CR LF; the edit box breaks lines at CR LF only.
  for (wchar_t ch : WideFromUtf8(report)) {
    // Adds a CR only where none precedes: "a\nb" becomes "a\r\nb", and "a\r\nb" stays unchanged.
    // The empty test covers a report that starts with a line feed.
    if (ch == L'\n' && (text.empty() || text.back() != L'\r')) text += L'\r';
    text += ch;
  }
  SearchFormState state{text, english};
  platform::win32::TaskModal modal(owner);
  const INT_PTR result = DialogBoxParamW(ProgramInstance(), MAKEINTRESOURCEW(IDD_SEARCHFORM),
                                         owner, &SearchFormProc, reinterpret_cast<LPARAM>(&state));
  // A dialog that fails to open yields neither 1 nor 2 and so reads as a plain continue (6).
  return result == kContinueQuietly || result == kAbort ? static_cast<int>(result) : kContinue;
}

}  // namespace vlm::win32
