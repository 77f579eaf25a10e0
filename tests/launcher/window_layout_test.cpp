// The launcher's window size for few and many entries and small screens.
#include <gtest/gtest.h>

#include "install/window_layout.h"

namespace vlm::launcher {
namespace {

TEST(WindowLayout, HeightInWholeRowsWithinLimits) {
  struct Case {
    int entries;
    int screen_height;
    int height;
  } cases[] = {
      {0, 1000, 210},   // 50 raised to 240, then down to 90 + 3 rows
      {1, 1000, 210},
      {5, 1000, 250},   // exactly 90 + 4 rows
      {20, 1000, 570},  // 850 cut to 600, then to 90 + 12 rows
      {20, 500, 490},   // the screen's 500, then to 90 + 10 rows
  };
  for (const auto& c : cases) {
    auto layout = ComputeWindowLayout(std::vector<int>(c.entries, 100), 1280, c.screen_height);
    EXPECT_EQ(layout.Height, c.height) << c.entries << " entries, screen " << c.screen_height;
  }
}

TEST(WindowLayout, WidthFollowsTheWidestTextAndTheScreen) {
  struct Case {
    int widest;
    int screen_width;
    int width, text_width, button_width;
  } cases[] = {
      {100, 1280, 565, 340, 360},  // at least 340 for the text column
      {500, 1280, 725, 500, 520},
      {500, 600, 600, 375, 395},   // the screen limits, the text column shrinks
      {100, 250, 250, 25, 45},
  };
  for (const auto& c : cases) {
    auto layout = ComputeWindowLayout({c.widest}, c.screen_width, 1000);
    EXPECT_EQ(layout.Width, c.width) << c.widest << " " << c.screen_width;
    EXPECT_EQ(layout.TextWidth, c.text_width);
    EXPECT_EQ(layout.ButtonWidth, c.button_width);
  }
}

}  // namespace
}  // namespace vlm::launcher
