// The wizard's window: a dialog whose pages are child dialogs, a thin view over TfmInstDlg.
// After each handler the view copies the wizard's fields back into the controls (Refresh).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win32_ui/window_helpers.h"

namespace vlm {
class TfmInstDlg;
}

namespace vlm::win32 {

class TInstDlgWindow {
 public:
  TInstDlgWindow(TfmInstDlg& wizard, Guard guard);
  ~TInstDlgWindow();
  TInstDlgWindow(const TInstDlgWindow&) = delete;
  TInstDlgWindow& operator=(const TInstDlgWindow&) = delete;

  HWND Handle() const { return window_; }
  // The control `id` of the frame or of any page.
  HWND Control(int id) const;
  void Refresh();
  void FocusEditSelDir();

 private:
  // One line of the picture panel's texts where it is drawn, in the panel's coordinates.
  struct PictureLine {
    bool url;            // a line of the web address (the part that takes a click)
    ptrdiff_t text;      // which of the panel's texts
    std::wstring text_line;
    RECT rect;
  };

  static INT_PTR CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR data);

  void CreatePages();
  void CreateFonts();
  void Handle(const std::function<void()>& handler);
  bool OnCommand(int id, int code);
  bool OnNotify(HWND page, const NMHDR& header);
  INT_PTR OnColour(HDC dc, HWND control);
  void OnEditSelDirLeft();
  void CommitEdits();
  void OnNext();
  void OnTreeClick(bool right);
  void OnTreeSpace();
  std::vector<PictureLine> LayOutPictureTexts(HDC dc, const RECT& inside) const;
  SIZE PictureTextsExtent();
  void DrawPicturePanel(const DRAWITEMSTRUCT& item);
  void PlaceWelcomeText();
  void OnPictureClick();
  void RefreshTree();
  void RefreshPicture();
  void RefreshPages();

  TfmInstDlg& wizard_;
  Guard guard_;
  HWND window_ = nullptr;
  std::vector<std::pair<std::string, HWND>> pages_;  // by page name
  bool refreshing_ = false;
  HFONT font_13_ = nullptr, font_13_bold_ = nullptr, font_licence_ = nullptr;
  HIMAGELIST check_images_ = nullptr;
  HBITMAP picture_ = nullptr;
  std::string picture_file_;
  bool picture_loaded_ = false;
  RECT url_rect_{};  // where the URL label is drawn, in the panel's coordinates
  RECT welcome_area_{};  // where the welcome text is centred, in its page's coordinates
  std::vector<const void*> tree_nodes_;  // the subsystems the tree control shows
  std::vector<HTREEITEM> tree_items_;    // by item index of the wizard's tree
};

}  // namespace vlm::win32
