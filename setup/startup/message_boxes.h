// Message boxes of setup in the run's language.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

// Logs " " + the English text, then shows the Russian text when Language is 0 or the
// English one when it is 1 and returns the button code; for any other Language it shows
// nothing and returns 1. Callable from any thread: the box is shown on the window thread.
int BilingualMessageBox(const std::string& russian, const std::string& english,
                        const std::string& caption, uint32_t flags);

// A box with one text for both languages: logs " " + the text and shows it.
int ShowPlainMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

}  // namespace vlm
