// The check images, drawn by the system as check boxes so that they follow its theme.
#include "setup/ui/win32/check_images.h"

namespace vlm::win32 {

HIMAGELIST MakeCheckImages(int size) {
  constexpr COLORREF kMask = RGB(255, 0, 255);
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 4, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (int index = 0; index < 4; ++index) {
    HBITMAP image = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(dc, image);
    RECT whole{0, 0, size, size};
    HBRUSH mask = CreateSolidBrush(kMask);
    FillRect(dc, &whole, mask);
    DeleteObject(mask);
    // A box of 13 of 16 pixels, as a check box of the dialog font has it.
    const int box = size * 13 / 16, at = (size - box) / 2;
    RECT frame{at, at, at + box, at + box};
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (index == 0 || index == 1) state |= DFCS_CHECKED;
    // A grey ground marks a subsystem of which only a part is chosen.
    if (index == 1 || index == 3) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &frame, DFC_BUTTON, state);
    SelectObject(dc, old);
    ImageList_AddMasked(list, image, kMask);
    DeleteObject(image);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

}  // namespace vlm::win32
