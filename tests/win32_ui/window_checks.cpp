// The robot's checks of any window.
#include "tests/win32_ui/window_checks.h"

#include <algorithm>

namespace vlm::uitest {
namespace {

// Checks a running program's windows from outside, partly through the Driver and partly by asking
// Windows directly about rectangles, styles, owners and focus. A broken rule goes to Fail, which
// does not return, so the code after a failed test may rely on what was tested. The layout and
// access key checks share one walk over the visible descendants; the focus checks send keys and
// then poll, since the other process handles them in its own time. For a box, CheckOwnedBox comes
// while it is up and CheckOwnerBack after the caller has closed it.
struct Descendants {
  std::vector<HWND> found;
};

// Returning TRUE keeps the enumeration going; FALSE would end it at the first child.
BOOL CALLBACK CollectDescendant(HWND child, LPARAM data) {
  reinterpret_cast<Descendants*>(data)->found.push_back(child);
  return TRUE;
}

// EnumChildWindows also walks the children of children, so controls on child dialogs are found.
// IsWindowVisible takes the ancestors into account, which drops the controls of a hidden page even
// if their own style says visible.
std::vector<HWND> VisibleDescendants(HWND window) {
  Descendants all;
  EnumChildWindows(window, &CollectDescendant, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> visible;
  for (HWND child : all.found) {
    if (IsWindowVisible(child)) visible.push_back(child);
  }
  return visible;
}

std::string SizeText(LONG cx, LONG cy) { return std::to_string(cx) + "x" + std::to_string(cy); }

}  // namespace

int CheckLayout(Driver& d, HWND window, const std::string& where) {
  RECT frame{}, work{};
  GetWindowRect(window, &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT inside{};
  IntersectRect(&inside, &frame, &work);
  // The intersection equals the frame only when no edge sticks out of the work area: a frame
  // ending at 1930 on a work area ending at 1920 is cut to 1920 and fails.
  if (!EqualRect(&inside, &frame)) Fail(where + ": the window does not fit on the screen");
  int measured = 0;
  for (HWND control : VisibleDescendants(window)) {
    HWND parent = GetParent(control);
    RECT rect{}, room{};
    GetWindowRect(control, &rect);
    // The two corners of the rectangle are converted as two points, from the screen to the
    // parent's client area, where GetClientRect puts the origin at 0,0.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    GetClientRect(parent, &room);
    if (rect.left < room.left || rect.top < room.top || rect.right > room.right ||
        rect.bottom > room.bottom) {
      Fail(where + ": " + Describe(control) + " reaches out of its window (" +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " in " +
           SizeText(room.right, room.bottom) + ")");
    }
    const SIZE needs = d.Measure(control);
    // A zero size marks a control without a text to measure; its position has been checked by now,
    // but it does not count in the result.
    if (needs.cx == 0 && needs.cy == 0) continue;
    ++measured;
    RECT client{};
    GetClientRect(control, &client);
    if (needs.cx > client.right || needs.cy > client.bottom) {
      Fail(where + ": the text of " + Describe(control) + " needs " + SizeText(needs.cx, needs.cy) +
           " and has " + SizeText(client.right, client.bottom));
    }
  }
  return measured;
}

// With the cycle 1, 2, 3 and the focus on 2, the ids are rotated to 2, 3, 1 and the visited list
// must read 2, 3, 1, 2. The last Tab has to close the circle.
void CheckTabOrder(Driver& d, HWND window, const std::vector<int>& cycle, const std::string& where) {
  std::vector<int> visited;
  HWND focus = d.Focus();
  if (!focus) Fail(where + ": nothing has the focus");
  visited.push_back(GetDlgCtrlID(focus));
  // The cycle as it goes on from the control focused now.
  std::vector<int> ids = cycle;
  const auto now = std::find(ids.begin(), ids.end(), visited.front());
  if (now == ids.end()) Fail(where + ": the focus is on " + Describe(focus) + ", out of the Tab order");
  std::rotate(ids.begin(), now, ids.end());
  for (size_t i = 0; i < ids.size(); ++i) {
    HWND before = d.Focus();
    d.Key(VK_TAB);
    // A timeout is not reported here: the unchanged focus is recorded again and shows up in the
    // comparison below.
    WaitFor([&] { return d.Focus() != before; }, 5);
    visited.push_back(GetDlgCtrlID(d.Focus()));
  }
  std::vector<int> expected = ids;
  expected.push_back(ids.front());
  if (visited != expected) {
    std::string seen, wanted;
    for (int id : visited) seen += " " + std::to_string(id);
    for (int id : expected) wanted += " " + std::to_string(id);
    Fail(where + ": Tab visits" + seen + " instead of" + wanted);
  }
  Note("ok: " + where + ": Tab visits " + std::to_string(ids.size()) + " controls in order");
}

std::map<wchar_t, int> AccessKeys(Driver& d, HWND window, const std::string& where) {
  std::map<wchar_t, int> keys;
  for (HWND control : VisibleDescendants(window)) {
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    const std::wstring name = cls;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    // With SS_NOPREFIX a static control draws an ampersand as itself, so it marks no key. The
    // class is tested first because the same style bit means something else on a button.
    if (name == L"Static" && (style & SS_NOPREFIX)) continue;
    if (name != L"Static" && name != L"Button") continue;
    const wchar_t key = AccessKey(d.Text(control));
    if (!key) continue;
    // emplace leaves an existing entry alone, so on a clash `at` still holds the first control
    // with this key, and the message can name both.
    const auto [at, fresh] = keys.emplace(key, GetDlgCtrlID(control));
    if (!fresh) {
      Fail(where + ": the access key " + Narrow(std::wstring(1, key)) + " is taken by " +
           std::to_string(at->second) + " and " + Describe(control));
    }
  }
  return keys;
}

void CheckAccessKey(Driver& d, HWND window, int id, int target, const std::string& where) {
  HWND control = d.Control(window, id);
  const wchar_t key = AccessKey(d.Text(control));
  if (!key) Fail(where + ": " + Describe(control) + " has no access key");
  d.AltKey(key);
  HWND wanted = d.Control(window, target);
  // The focus moves when the program handles the key, so it is polled. For a label, `target`
  // differs from `id`, as a static control passes its access key on to the control after it.
  if (!WaitFor([&] { return d.Focus() == wanted; }, 5)) {
    Fail(where + ": Alt+" + Narrow(std::wstring(1, key)) + " leaves the focus on " +
         (d.Focus() ? Describe(d.Focus()) : "nothing") + ", not " + Describe(wanted));
  }
  Note("ok: " + where + ": Alt+" + Narrow(std::wstring(1, key)) + " reaches " + Describe(wanted));
}

HWND CheckOwnedBox(Driver& d, HWND owner, int button, const std::string& where) {
  HWND box = d.WaitBox();
  if (GetWindow(box, GW_OWNER) != owner) Fail(where + ": the box belongs to another window");
  if (IsWindowEnabled(owner)) Fail(where + ": the window under the box still takes input");
  HWND yes = GetDlgItem(box, button);
  if (!yes) Fail(where + ": the box has no button " + std::to_string(button));
  RECT rect{};
  GetWindowRect(yes, &rect);
  const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // The window at that point is normally the button, so the comparison climbs to its top-level
  // window. GA_ROOT follows parents and not owners, so a point covered by the owner does not pass
  // for the box.
  if (GetAncestor(WindowFromPoint(middle), GA_ROOT) != box) {
    Fail(where + ": the box lies under another window");
  }
  Note("ok: " + where + ": the box lies above its window, which waits for it");
  return box;
}

void CheckOwnerBack(Driver& d, HWND owner, const std::string& where) {
  if (!WaitFor([&] { return IsWindowEnabled(owner) && GetForegroundWindow() == owner; }, 5)) {
    Fail(where + ": the window under the box is not back in front");
  }
  Note("ok: " + where + ": the window under the box is back in front");
}

int DefaultButtonOfBox(HWND box) {
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
    HWND button = GetDlgItem(box, id);
    // The low four bits of a button's style hold its type, so they are compared as a whole number
    // and not tested as flags. 0 is returned if none of these ids is a default push button.
    if (button && (GetWindowLongPtrW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) return id;
  }
  return 0;
}

}  // namespace vlm::uitest
