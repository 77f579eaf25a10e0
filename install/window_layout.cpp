// The window-size rules: room for every button row up to a limit, in whole rows.
#include "install/window_layout.h"

namespace vlm::launcher {

WindowLayout ComputeWindowLayout(const std::vector<int>& text_widths, int screen_width,
                                 int screen_height) {
  int w = 340;  // the narrowest text column
  for (int width : text_widths) {
    if (width > w) w = width;
  }
  WindowLayout layout;
  layout.Height = kButtonPitch * static_cast<int>(text_widths.size()) + 50;
  layout.Width = w + 225;  // the picture panel and the margins
  if (layout.Height < 240) {
    layout.Height = 240;
  } else if (layout.Height > 600) {
    layout.Height = 600;
  }
  if (screen_height < layout.Height) layout.Height = screen_height;
  // Whole button rows below the 90 pixels of title bar and margins; C++'s remainder takes
  // the sign of the dividend, as the rule wants.
  layout.Height -= (layout.Height - 90) % kButtonPitch;
  if (layout.Width < 300) layout.Width = 300;
  if (screen_width < layout.Width) layout.Width = screen_width;
  if (layout.Width - 225 < w) w = layout.Width - 225;
  layout.TextWidth = w;
  layout.ButtonWidth = layout.Width - 205;
  return layout;
}

}  // namespace vlm::launcher
