// What the robot checks on any window of ours: every text whole and every control inside
// its window, the order Tab walks, the access keys, and boxes that belong to the window in
// front of the run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/win32_ui/ui_driver.h"

namespace vlm::uitest {

// Every visible control of `window` lies inside its parent's client area, and every text
// fits its control, as the control's window measures it in the font in use; the window lies
// on the screen. Fails naming the control otherwise. Returns how many texts were measured.
int CheckLayout(Driver& d, HWND window, const std::string& where);

// Tab walks the controls `cycle` in this order, from the one focused now round to it again.
void CheckTabOrder(Driver& d, HWND window, const std::vector<int>& cycle, const std::string& where);

// The access keys of the visible controls of `window`: none taken twice. Returns them, key to
// control id.
std::map<wchar_t, int> AccessKeys(Driver& d, HWND window, const std::string& where);

// Alt with the key of control `id` moves the focus to `target` (the control itself, or the
// one a label names).
void CheckAccessKey(Driver& d, HWND window, int id, int target, const std::string& where);

// A box of the program is up, owned by `owner`, with `owner` taking no input meanwhile, and
// the window at the middle of its button `button` is the box itself (it lies above
// everything of the run). Returns the box.
HWND CheckOwnedBox(Driver& d, HWND owner, int button, const std::string& where);

// After a box owned by `owner` has closed: the owner takes input again and is in front.
void CheckOwnerBack(Driver& d, HWND owner, const std::string& where);

// The button Enter presses in a message box: its default push button's id.
int DefaultButtonOfBox(HWND box);

}  // namespace vlm::uitest
