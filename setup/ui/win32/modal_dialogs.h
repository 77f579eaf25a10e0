// The modal dialogs of a run: the directory choice and the same-named file report.
#pragma once

#include <string>

#include "platform/win32_ui/win32_api.h"

namespace vlm {
class TDirSelectDlg;
}

namespace vlm::win32 {

// Both are owned by `owner` (nullptr: none) and keep the thread's other windows from input
// while they are open (platform/win32/owned_windows.h).

// Shows the directory dialog; 1 for OK, 2 for Cancel. Its prompt line names the file a
// required-file choice looks for.
int RunDirSelectDlg(TDirSelectDlg& dialog, HWND owner);

// The same-named file report over `owner`: 6 continue, 1 continue without further reports,
// 2 abort the installation.
int RunSearchForm(const std::string& report, bool english, HWND owner);

}  // namespace vlm::win32
