// The modal dialogs of a run: the directory choice and the same-named file report.
#pragma once

#include <string>

#include "platform/win32_ui/win32_api.h"

namespace vlm {
class TDirSelectDlg;
}

namespace vlm::win32 {

// Shows the directory dialog over `owner` (nullptr: none); 1 for OK, 2 for Cancel.
int RunDirSelectDlg(TDirSelectDlg& dialog, HWND owner);

// The same-named file report over `owner`: 6 continue, 1 continue without further reports,
// 2 abort the installation.
int RunSearchForm(const std::string& report, bool english, HWND owner);

}  // namespace vlm::win32
