// The size of the launcher's window and its buttons, from the texts and the screen.
#pragma once

#include <vector>

namespace vlm::launcher {

struct WindowLayout {
  int Width = 0;        // outer window width
  int Height = 0;       // outer window height
  int TextWidth = 0;    // the widest a button caption may be
  int ButtonWidth = 0;  // every button's width
};

inline constexpr int kButtonPitch = 40;  // one button row, also the scroll step
inline constexpr int kButtonLeft = 10;
inline constexpr int kButtonTop = 25;

// `text_widths` are the widths of the button texts in file order.
WindowLayout ComputeWindowLayout(const std::vector<int>& text_widths, int screen_width,
                                 int screen_height);

}  // namespace vlm::launcher
