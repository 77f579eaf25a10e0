// Clicks through setup's native windows on a sample medium, as a user would: a whole
// installation and then the uninstallation, each checked on disk and in the registry, with
// a picture of every page. Started by scripts/win32-smoke.sh under Wine with a virtual
// display:
//
//   setup_windows_smoke.exe MEDIUM_DIR en|ru SCREENSHOT_DIR
//
// The English run takes the full installation and drives the first page by the keyboard;
// the Russian run takes the custom one and ticks a subsystem off and on again in the tree.
// Then the launcher's menu starts setup and ends.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32_ui/wide_text.h"
#include "install/win32/launcher_ids.h"
#include "setup/ui/win32/resource_ids.h"
#include "tests/win32_ui/ui_driver.h"

namespace vlm::uitest {
namespace {

struct Language {
  std::wstring tag;
  bool english;
  std::wstring agree;           // Next on the licence page
  std::wstring installed;       // the final box of an installation
  std::wstring uninstalled;     // the final box of an uninstallation
  std::wstring group;           // the medium's program group
};

const Language kLanguages[] = {
    {L"en", true, L"I Agree", L"Installation is completed", L"Installation is completed",
     L"Velmora"},
    {L"ru", false, L"Согласен", L"Инсталляция завершена", L"Деинсталляция завершена",
     L"Велмора"},
};

// A control's text without the access-key marks.
std::wstring Plain(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

void Expect(bool holds, const std::string& what) {
  if (!holds) Fail(what);
  Note("ok: " + what);
}

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  // The installation's records live in the 32-bit view, where a 32-bit setup has them.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until the wizard shows `id`, answering Yes to the questions a page's checks ask on
// the way; a box without Yes is the wizard refusing to go on.
HWND NextPage(Driver& d, HWND wizard, int id) {
  HWND control = nullptr;
  const bool arrived = WaitFor(
      [&] {
        if (HWND box = d.FindBox()) {
          if (!GetDlgItem(box, IDYES)) Fail("the wizard refused: " + Narrow(d.Text(GetDlgItem(box, 0xFFFF))));
          d.AnswerBox(IDYES);
        }
        control = d.Control(wizard, id);
        return control && IsWindowVisible(control);
      },
      30);
  if (!arrived) Fail("the page with control " + std::to_string(id) + " never showed");
  return control;
}

// From the Install button to the program's end: the progress window, any question on the
// way answered with its first button, the final box. Returns the final box's text.
std::wstring RunToEnd(Driver& d, const Language& lang, const std::wstring& expected_end,
                      const std::wstring& shot) {
  bool progress_seen = false;
  std::wstring final_text;
  const bool ended = WaitFor(
      [&] {
        if (!progress_seen) {
          for (HWND w = FindWindowW(VLM_CLASS_INSTPROC, nullptr); w; w = nullptr) {
            if (!IsWindowVisible(w)) break;
            progress_seen = true;
            d.Screenshot(w, lang.tag + L"-" + shot + L"-progress");
          }
        }
        HWND box = d.FindBox();
        if (!box) return false;
        const std::wstring text = d.Text(GetDlgItem(box, 0xFFFF));
        if (text.rfind(expected_end, 0) == 0) {
          d.Screenshot(box, lang.tag + L"-" + shot + L"-done");
          final_text = d.AnswerBox(IDOK);
          return true;
        }
        d.AnswerBox(GetDlgItem(box, IDYES) ? IDYES : IDOK);
        return false;
      },
      120);
  if (!ended) Fail("the worker never reported its end");
  Note(progress_seen ? "the progress window showed" : "the worker ended before a progress tick");
  return final_text;
}

void Install(const std::wstring& medium, const Language& lang, const std::wstring& shots) {
  Driver d(L"\"" + medium + L"\\setup.exe\"", medium, shots);
  HWND wizard = d.WaitWindow(VLM_CLASS_INSTDLG);
  HWND background = d.WaitWindow(VLM_CLASS_BACKGRND);
  Expect(IsWindowVisible(background) && !IsWindowEnabled(background),
         "the background shows and takes no input");
  Expect(d.Text(wizard).find(L"Velmora") != std::wstring::npos, "the caption names the system");
  d.WaitControl(wizard, IDC_LABEL1);
  // A control hidden before its window first showed once came up with it.
  HWND back = d.Control(wizard, IDC_BTNPREV);
  Expect(!IsWindowVisible(back), "Back is hidden on the welcome page");
  d.Screenshot(background, lang.tag + L"-00-screen");
  d.Screenshot(wizard, lang.tag + L"-01-welcome");
  HWND next = d.Control(wizard, IDC_BTNNEXT);
  if (lang.english) {
    // Enter clicks the default button, wherever the focus is.
    d.Key(VK_RETURN);
  } else {
    d.Click(next);
  }

  d.WaitControl(wizard, IDC_LICENSEMEMO);
  Expect(Plain(d.Text(next)) == lang.agree, "Next reads as the agreement on the licence page");
  Expect(!d.Text(d.Control(wizard, IDC_LICENSEMEMO)).empty(), "the licence is shown");
  d.Screenshot(wizard, lang.tag + L"-02-licence");
  d.Click(next);

  HWND directory = d.WaitControl(wizard, IDC_EDITSELDIR);
  const std::wstring target = d.Text(directory);
  Expect(target == L"C:\\Velmora", "the destination comes from the definition file");
  Expect(IsWindowVisible(back) != FALSE, "Back shows on the type page");
  if (!lang.english) d.Click(d.Control(wizard, IDC_TYPEINSTCUSTOM));
  d.Settle();
  d.Screenshot(wizard, lang.tag + L"-03-type");
  d.Click(next);

  if (!lang.english) {
    HWND tree = NextPage(d, wizard, IDC_COMPONENTTREE);
    HWND required = d.Control(wizard, IDC_LABEL15);
    // The first subsystem at the top, a group with archives below it: select it, then Space
    // ticks it (and its children) off and on again. The sample archives are a few hundred
    // bytes, less than the label's unit once the copies of setup are counted in, so the
    // figure may only not grow; the tick shows in the item's image.
    auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (!first) Fail("the tree is empty");
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
    d.Settle();
    Expect(!d.Text(d.Control(wizard, IDC_DESCRMEMO)).empty(), "a chosen subsystem is described");
    const auto image = [&] { return d.TreeItemImage(tree, first); };
    const auto kilobytes = [&] { return std::wcstoll(d.Text(required).c_str(), nullptr, 10); };
    const int ticked = image();
    Expect(ticked >= 0, "the tree item's image can be read");
    const long long all = kilobytes();
    d.KeyTo(tree, VK_SPACE);
    Expect(WaitFor([&] { return image() != ticked; }, 10), "Space ticks a subsystem off");
    Expect(kilobytes() <= all && kilobytes() > 0, "the required space follows");
    d.Screenshot(wizard, lang.tag + L"-04-components");
    d.KeyTo(tree, VK_SPACE);
    Expect(WaitFor([&] { return image() == ticked; }, 10), "Space ticks it on again");
    Expect(kilobytes() == all, "the required space is as before");
    d.Click(next);
  }

  HWND folder = NextPage(d, wizard, IDC_EDFOLDER);
  Expect(d.Text(folder) == lang.group, "the program group comes from the definition file");
  d.Screenshot(wizard, lang.tag + L"-05-group");
  // Enter in the group's box presses the default button, Next, through the dialog manager.
  d.KeyTo(folder, VK_RETURN);

  HWND summary = NextPage(d, wizard, IDC_LASTMEMO);
  Expect(d.Text(summary).find(target) != std::wstring::npos, "the summary names the directory");
  d.Screenshot(wizard, lang.tag + L"-06-summary");
  d.Click(next);

  RunToEnd(d, lang, lang.installed, L"07-install");
  const DWORD status = d.WaitExit();
  Expect(status == 0, "setup ends with status 0 after the installation (got " +
                          std::to_string(status) + ")");
  Expect(FileExists(target + L"\\uninst.inf"), "the installation directory holds uninst.inf");
  Expect(KeyExists(L"Software\\Velmora\\SubSystems"), "the installed subsystems are recorded");
}

void Uninstall(const std::wstring& medium, const Language& lang, const std::wstring& shots) {
  Driver d(L"\"" + medium + L"\\setup.exe\"", medium, shots);
  HWND wizard = d.WaitWindow(VLM_CLASS_INSTDLG);
  d.WaitControl(wizard, IDC_LABEL1);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  HWND uninstall = NextPage(d, wizard, IDC_ACTUNINSTALL);
  d.Click(uninstall);
  d.Settle();
  Expect(SendMessageW(uninstall, BM_GETCHECK, 0, 0) == BST_CHECKED, "the uninstallation is chosen");
  d.Screenshot(wizard, lang.tag + L"-08-action");
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  RunToEnd(d, lang, lang.uninstalled, L"09-uninstall");
  const DWORD status = d.WaitExit();
  Expect(status == 0, "setup ends with status 0 after the uninstallation (got " +
                          std::to_string(status) + ")");
  Expect(!KeyExists(L"Software\\Velmora\\SubSystems"), "the records are gone");
  Expect(!FileExists(L"C:\\Velmora\\uninst.inf"), "uninst.inf is gone");
}

// The launcher's menu: one button per entry of Run.inf; the first starts setup (whose wizard
// is closed again), the last ends the menu.
void Launcher(const std::wstring& medium, const Language& lang, const std::wstring& shots) {
  Driver d(L"\"" + medium + L"\\install.exe\"", medium, shots);
  HWND menu = d.WaitWindow(VLM_CLASS_LAUNCHER);
  HWND install = d.WaitControl(menu, IDC_FIRSTBUTTON);
  HWND exit = d.WaitControl(menu, IDC_FIRSTBUTTON + 2);
  Expect(d.Control(menu, IDC_FIRSTBUTTON + 3) == nullptr, "one button per entry of Run.inf");
  d.Screenshot(menu, lang.tag + L"-10-launcher");
  d.Click(install);
  HWND wizard = nullptr;
  Expect(WaitFor([&] { return (wizard = FindWindowW(VLM_CLASS_INSTDLG, nullptr)) != nullptr &&
                              IsWindowVisible(wizard); }, 30),
         "the menu's first entry starts setup");
  PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDC_BTNEXIT, BN_CLICKED),
               reinterpret_cast<LPARAM>(d.Control(wizard, IDC_BTNEXIT)));
  Expect(WaitFor([&] { return !IsWindow(wizard); }, 30), "setup's Exit closes the wizard");
  d.Click(exit);
  const DWORD status = d.WaitExit();
  Expect(status == 0, "the menu's exit entry ends the launcher");
}

}  // namespace
}  // namespace vlm::uitest

int wmain(int argc, wchar_t** argv) {
  using namespace vlm::uitest;
  if (argc != 4) {
    std::fprintf(stderr, "usage: setup_windows_smoke MEDIUM_DIR en|ru SCREENSHOT_DIR\n");
    return 2;
  }
  const std::wstring medium = argv[1], tag = argv[2], shots = argv[3];
  for (const Language& lang : kLanguages) {
    if (lang.tag != tag) continue;
    CreateDirectoryW(shots.c_str(), nullptr);
    Install(medium, lang, shots);
    Uninstall(medium, lang, shots);
    Launcher(medium, lang, shots);
    Note("passed (" + Narrow(tag) + ")");
    return 0;
  }
  std::fprintf(stderr, "setup_windows_smoke: unknown language\n");
  return 2;
}
