// Clicks through setup's native windows on a sample medium, as a user would, and checks what
// a Windows user expects of them. Started by scripts/win32-smoke.sh under Wine with a virtual
// display:
//
//   setup_windows_smoke.exe MEDIUM_DIR en|ru SCREENSHOT_DIR flow|layout [NAME]
//
// "flow" is everything a user meets, at the prefix's scale: the programs' icons and versions,
// `setup /?`, a custom installation from a copy of the medium (every page with its Tab order,
// access keys and texts, the empty destination, the directory dialog with an unreadable drive,
// the destructive questions under Enter, clicks in the subsystem tree, the existing program
// group, the same-named file report), a change that adds a subsystem whose required file the
// copy lacks (the required-file dialog), the uninstallation, Cancel and its question through
// the button, Escape, the close box and Alt+F4, the wizard's close box and Alt+F4, and the
// launcher's menu with Enter. "layout" walks each window once at whatever scale and font the
// prefix has, measures every text against its control and takes a picture of each window,
// named NAME (e.g. en-144dpi).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "install/win32/launcher_ids.h"
#include "platform/win32_ui/wide_text.h"
#include "setup/ui/win32/resource_ids.h"
#include "tests/win32_ui/ui_driver.h"
#include "tests/win32_ui/window_checks.h"

#include <shlobj.h>

namespace vlm::uitest {
namespace {

struct Language {
  std::wstring tag;
  bool english;
  std::wstring agree;        // Next on the licence page
  std::wstring installed;    // the final box of an installation
  std::wstring changed;      // ... of an added subsystem
  std::wstring uninstalled;  // ... of an uninstallation
  std::wstring interrupted;  // ... of a cancelled installation
  std::wstring group;        // the medium's program group
  std::wstring error_title;  // the title of the class library's error dialog
  std::wstring prompt;       // the beginning of the required-file dialog's line
  std::wstring hold;         // a progress caption where the worker is held for Cancel
};

const Language kLanguages[] = {
    {L"en", true, L"I Agree", L"Installation is completed", L"Add/Delete subsystems is completed",
     L"Installation is completed", L"Installation was interrupted", L"Velmora", L"Error",
     L"Choose the directory that holds the file", L"Creation of structure"},
    {L"ru", false, L"Согласен", L"Инсталляция завершена", L"Добавление/удаление подсистем завершено",
     L"Деинсталляция завершена", L"Установка была прервана", L"Велмора", L"Ошибка",
     L"Укажите каталог, в котором находится файл", L"Создание структуры"},
};

constexpr DWORD kCancelledStatus = 1602;
constexpr wchar_t kTarget[] = L"C:\\Velmora";
constexpr wchar_t kMediumCopy[] = L"C:\\VlmMedium";  // the medium the installation is made from
constexpr wchar_t kData[] = L"C:\\VlmData";           // a directory with data in it
constexpr wchar_t kExistingGroup[] = L"VlmExisting";  // a program group that exists
constexpr wchar_t kRequiredFile[] = L"reports.dat";   // the Reports subsystem's required file
constexpr wchar_t kCheckFile[] = L"vlmrt.dll";        // a file the installation checks for

struct Run {
  std::wstring medium;
  std::wstring shots;
  std::wstring name;  // of the pictures: "en", "en-144dpi"
  const Language& lang;
  std::wstring Shot(const std::wstring& what) const { return name + L"-" + what; }
  std::string Where(const std::string& what) const { return Narrow(name) + " " + what; }
};

// --- the machine ---------------------------------------------------------------------------------

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::wstring& path, const char* text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot write " + Narrow(path));
  DWORD written = 0;
  ::WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

void CopyFiles(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) Fail("cannot read " + Narrow(from));
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = data.cFileName;
    if (!CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE)) {
      Fail("cannot copy " + Narrow(name));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::wstring SystemDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring CommonPrograms() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path);
  return path;
}

// The installation's records live in the 32-bit view, where a 32-bit setup has them.
HKEY OpenRecords(const wchar_t* path, REGSAM access = KEY_READ) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

bool KeyExists(const wchar_t* path) {
  HKEY key = OpenRecords(path);
  if (key) RegCloseKey(key);
  return key != nullptr;
}

bool ValueExists(const wchar_t* path, const wchar_t* name) {
  HKEY key = OpenRecords(path);
  if (!key) return false;
  const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

// What a cancelled installation leaves: its mark and its directory.
void ForgetInterruptedRun() {
  if (HKEY key = OpenRecords(L"Software\\Velmora Setup", KEY_ALL_ACCESS)) {
    RegDeleteTreeW(key, L"Pending");
    RegCloseKey(key);
  }
  RemoveTree(kTarget);
}

// The "Full name" of the subsystem whose "Short name" is `short_name` in the medium's
// setup.idf (code page 1251).
std::wstring FullNameOf(const std::wstring& medium, const std::wstring& short_name) {
  HANDLE file = CreateFileW((medium + L"\\setup.idf").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot read setup.idf");
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<size_t>(MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                      text.data(), static_cast<int>(text.size()))));
  std::wstring short_seen, full;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(at, end - at);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    at = end + 1;
    if (!line.empty() && line.front() == L'[') {
      short_seen.clear();
      full.clear();
    } else if (line.rfind(L"Short name=", 0) == 0) {
      short_seen = line.substr(11);
    } else if (line.rfind(L"Full name=", 0) == 0) {
      full = line.substr(10);
    }
    if (short_seen == short_name && !full.empty()) return full;
  }
  Fail("setup.idf has no subsystem " + Narrow(short_name));
}

// --- the programs' files ---------------------------------------------------------------------------

std::wstring VersionString(const std::wstring& path, const wchar_t* name) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (!size) return L"";
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return L"";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"";
  return std::wstring(value, length ? length - 1 : 0);
}

bool HasOwnIcon(const std::wstring& path) {
  return ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0) > 0;
}

// Every program and library of the medium and of the robot's own build carries the suite's
// version; the three programs a user starts carry the suite's icon.
void CheckFiles(const Run& r) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring bin = self;
  bin.resize(bin.find_last_of(L'\\'));
  int checked = 0;
  for (const std::wstring& dir : {r.medium, bin}) {
    for (const wchar_t* pattern : {L"\\*.exe", L"\\*.dll"}) {
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileW((dir + pattern).c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        const std::wstring path = dir + L"\\" + data.cFileName;
        const std::wstring version = VersionString(path, L"ProductVersion");
        if (version != win32::WideFromUtf8(VLM_VERSION)) {
          Fail(Narrow(path) + " carries the version '" + Narrow(version) + "', not " VLM_VERSION);
        }
        ++checked;
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  Expect(checked >= 8, std::to_string(checked) + " programs and libraries carry the version " VLM_VERSION);
  for (const wchar_t* program : {L"setup.exe", L"install.exe", L"vlmuinst.exe"}) {
    Expect(HasOwnIcon(r.medium + L"\\" + program), Narrow(program) + " carries the suite's icon");
  }
}

// The suite's icon in the window's caption: its gold mark on the left of the title bar, where
// the system's program icon has none. (Another process cannot ask a window of Wine for its
// icon; the screen shows it.)
void CheckWindowIcon(HWND window, const std::string& what) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const int caption = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFIXEDFRAME);
  HDC screen = GetDC(nullptr);
  int gold = 0;
  for (int y = frame.top; y < frame.top + caption + 4; ++y) {
    for (int x = frame.left; x < frame.left + caption + 8; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      if (GetRValue(pixel) > 190 && GetGValue(pixel) > 140 && GetBValue(pixel) < 140) ++gold;
    }
  }
  ReleaseDC(nullptr, screen);
  Expect(gold >= 4, what + " shows the suite's icon (" + std::to_string(gold) + " gold pixels)");
}

// --- steps of the wizard ---------------------------------------------------------------------------

Launch SetupIn(const std::wstring& directory, const std::wstring& arguments = L"") {
  Launch launch;
  launch.command_line = L"\"" + directory + L"\\setup.exe\"" + (arguments.empty() ? L"" : L" " + arguments);
  launch.directory = directory;
  return launch;
}

// setup on the medium in `directory`, held at the progress report `hold` (VLM_TEST_HOLD): the
// twin of setup built with the test hooks (test-programs\setup.exe beside bin\), which the
// medium's own setup, the program users get, does not read.
Launch HeldSetupIn(const std::wstring& directory, const std::wstring& hold) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring build = self;
  build.resize(build.find_last_of(L'\\'));  // bin
  build.resize(build.find_last_of(L'\\'));
  Launch launch;
  launch.command_line = L"\"" + build + L"\\test-programs\\setup.exe\"";
  launch.directory = directory;
  launch.environment.emplace_back(L"VLM_TEST_HOLD", hold);
  return launch;
}

// The wizard on its welcome page, with the keyboard's focus on Next.
HWND Wizard(Driver& d) {
  HWND wizard = d.WaitWindow(VLM_CLASS_INSTDLG);
  d.WaitControl(wizard, IDC_LABEL1);
  HWND next = d.Control(wizard, IDC_BTNNEXT);
  if (!WaitFor([&] { return d.Focus() == next; }, 10)) Fail("the wizard's focus is not on Next");
  return wizard;
}

// Waits until the wizard shows `id`; in `answering`, each question on the way gets Yes.
HWND NextPage(Driver& d, HWND wizard, int id, bool answering = false) {
  HWND control = nullptr;
  const bool arrived = WaitFor(
      [&] {
        if (HWND box = d.FindBox()) {
          if (!answering || !GetDlgItem(box, IDYES)) Fail("the wizard asked: " + Narrow(Driver::BoxText(box)));
          d.Answer(box, IDYES);
        }
        control = d.Control(wizard, id);
        return control && IsWindowVisible(control);
      },
      30);
  if (!arrived) Fail("the page with control " + std::to_string(id) + " never showed");
  d.Settle(200);
  return control;
}

void Page(Driver& d, const Run& r, HWND wizard, const std::wstring& shot, const std::string& where) {
  d.Screenshot(wizard, r.Shot(shot));
  const int texts = CheckLayout(d, wizard, r.Where(where));
  Note("ok: " + r.Where(where) + ": " + std::to_string(texts) + " texts fit their controls");
}

// The worker from its start to the program's end: the progress window and the boxes and
// dialogs on the way (questions get Yes, a same-named file report Continue), the final box.
DWORD RunToEnd(Driver& d, const Run& r, const std::wstring& expected_end, const std::wstring& shot) {
  bool progress_seen = false;
  const bool ended = WaitFor(
      [&] {
        HWND progress = FindWindowW(VLM_CLASS_INSTPROC, nullptr);
        if (!progress_seen && progress && IsWindowVisible(progress)) {
          progress_seen = true;
          d.Screenshot(progress, r.Shot(shot + L"-progress"));
          CheckLayout(d, progress, r.Where("progress window"));
        }
        if (HWND report = FindWindowW(VLM_CLASS_SEARCHFORM, nullptr); report && IsWindowVisible(report)) {
          d.Click(GetDlgItem(report, IDC_SEARCHCONTINUE));
          WaitFor([&] { return !IsWindow(report) || !IsWindowVisible(report); }, 10);
          return false;
        }
        HWND box = d.FindBox();
        if (!box) return false;
        const std::wstring text = Driver::BoxText(box);
        if (text.rfind(expected_end, 0) == 0) {
          d.Screenshot(box, r.Shot(shot + L"-done"));
          d.Answer(box, IDOK);
          return true;
        }
        Note("box: " + Narrow(text));
        d.Answer(box, GetDlgItem(box, IDYES) ? IDYES : IDOK);
        return false;
      },
      120);
  if (!ended) Fail("the worker never reported its end");
  return d.WaitExit();
}

// The items of a tree view, in order, with their texts.
std::vector<std::pair<HTREEITEM, std::wstring>> TreeItems(Driver& d, HWND tree) {
  std::vector<std::pair<HTREEITEM, std::wstring>> items;
  std::vector<HTREEITEM> stack;
  auto next = [tree](HTREEITEM item, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  };
  for (HTREEITEM item = next(nullptr, TVGN_ROOT); item;) {
    items.emplace_back(item, d.TreeItemText(tree, item));
    if (HTREEITEM child = next(item, TVGN_CHILD)) {
      stack.push_back(item);
      item = child;
      continue;
    }
    HTREEITEM sibling = next(item, TVGN_NEXT);
    while (!sibling && !stack.empty()) {
      sibling = next(stack.back(), TVGN_NEXT);
      stack.pop_back();
    }
    item = sibling;
  }
  return items;
}

HTREEITEM TreeItem(Driver& d, HWND tree, const std::wstring& text) {
  for (const auto& [item, shown] : TreeItems(d, tree)) {
    if (shown == text) return item;
  }
  Fail("the tree shows no " + Narrow(text));
}

// The middle of the item's text, and of its check image (left of the text, as high as the line).
POINT TextPoint(Driver& d, HWND tree, HTREEITEM item) {
  const RECT text = d.TreeItemRect(tree, item, true);
  return POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
}
POINT IconPoint(Driver& d, HWND tree, HTREEITEM item) {
  const RECT text = d.TreeItemRect(tree, item, true);
  const int side = text.bottom - text.top;
  return POINT{text.left - side / 2 - 1, (text.top + text.bottom) / 2};
}

std::wstring ShortNameOf(const Run& r, const wchar_t* english, const wchar_t* russian) {
  return r.lang.english ? english : russian;
}

// Clicks `item`'s text with the mouse: the description shows its full name, its tick stays.
void ClickTreeText(Driver& d, const Run& r, HWND wizard, HWND tree, const std::wstring& name) {
  HTREEITEM item = TreeItem(d, tree, name);
  const int image = d.TreeItemImage(tree, item);
  d.MouseClick(tree, TextPoint(d, tree, item));
  const std::wstring full = FullNameOf(r.medium, name);
  HWND memo = d.Control(wizard, IDC_DESCRMEMO);
  Expect(WaitFor([&] { return d.Text(memo) == full; }, 10),
         r.Where("a click on " + Narrow(name) + " shows its description"));
  Expect(d.TreeItemImage(tree, item) == image, r.Where("a click on the name does not tick"));
}

// Toggles `item` by `toggle` and waits for its tick and the required space to change. The space
// is shown in whole kilobytes, so the item's archive must unpack to more than one (Reports'
// monthly report does), or the label may rightly stay as it was.
void ToggleTree(Driver& d, const Run& r, HWND wizard, HWND tree, HTREEITEM item,
                const std::function<void()>& toggle, const std::string& what) {
  HWND required = d.Control(wizard, IDC_LABEL15);
  const int image = d.TreeItemImage(tree, item);
  const std::wstring space = d.Text(required);
  toggle();
  Expect(WaitFor([&] { return d.TreeItemImage(tree, item) != image; }, 10), r.Where(what + " ticks"));
  Expect(WaitFor([&] { return d.Text(required) != space; }, 10), r.Where(what + " updates the required space"));
}

// --- the flow ------------------------------------------------------------------------------------

// setup /? shows its usage in a window, the same text as on a console.
void Usage(const Run& r) {
  const std::wstring file = r.shots + L"\\usage-" + r.lang.tag + L".txt";
  {
    Launch launch = SetupIn(r.medium, L"/?");
    launch.output_file = file;
    Driver d(launch, r.shots);
    Expect(d.WaitExit() == 0, "setup /? with an output ends with status 0");
  }
  HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) Fail("cannot read " + Narrow(file));
  std::string printed(GetFileSize(in, nullptr), '\0');
  DWORD read = 0;
  ReadFile(in, printed.data(), static_cast<DWORD>(printed.size()), &read, nullptr);
  CloseHandle(in);
  Expect(printed.find("/answers=FILE") != std::string::npos, "setup /? prints the usage");

  Launch launch = SetupIn(r.medium, L"/?");
  launch.no_standard_handles = true;
  Driver d(launch, r.shots);
  HWND window = nullptr;
  Expect(WaitFor([&] {
           window = FindWindowW(L"#32770", nullptr);
           return window && IsWindowVisible(window) && GetDlgItem(window, 100);
         }, 30), "without a console setup /? opens a window");
  std::wstring shown = d.Text(GetDlgItem(window, 100));
  std::string lines;
  for (char ch : Narrow(shown)) {
    if (ch != '\r') lines += ch;
  }
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
  std::string printed_lines;
  for (char ch : printed) {
    if (ch != '\r') printed_lines += ch;
  }
  Expect(lines == printed_lines, "the window holds the console's text, line for line");
  d.Screenshot(window, r.Shot(L"usage"));
  CheckLayout(d, window, r.Where("usage window"));
  d.Key(VK_RETURN);
  Expect(d.WaitExit() == 0, "Enter closes the usage window");
}

// The directory dialog of Browse: its owner, its keyboard, an unreadable drive, Cancel.
void DirectoryDialog(Driver& d, const Run& r, HWND wizard) {
  HWND edit = d.Control(wizard, IDC_EDITSELDIR);
  const std::wstring before = d.Text(edit);
  d.Click(d.Control(wizard, IDC_BTNSELDIR));
  HWND dialog = d.WaitWindow(VLM_CLASS_DIRSELECT);
  d.Settle();
  Expect(GetWindow(dialog, GW_OWNER) == wizard && !IsWindowEnabled(wizard),
         r.Where("the directory dialog belongs to the wizard, which waits for it"));
  Expect(!(GetWindowLongPtrW(dialog, GWL_STYLE) & WS_SYSMENU), r.Where("the directory dialog has no close box"));
  Expect(!IsWindowVisible(d.Control(dialog, IDC_DIRPROMPT)), r.Where("a destination's choice names no file"));
  d.Screenshot(dialog, r.Shot(L"03-directory"));
  CheckLayout(d, dialog, r.Where("directory dialog"));
  CheckTabOrder(d, dialog, {IDC_DIRECTORYLISTBOX1, IDC_DRIVECOMBOBOX1, IDC_DIRBUTTON1, IDC_DIRBUTTON2},
                r.Where("directory dialog"));

  // Enter in the list opens the folder chosen in the list: the drive's root, above the
  // working directory (the medium's copy).
  HWND list = d.Control(dialog, IDC_DIRECTORYLISTBOX1);
  const auto current = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  Expect(current > 0, r.Where("the list shows the working directory below its drive"));
  std::wstring folder(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, 0, 0)), L'\0');
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(folder.data()));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
  d.KeyTo(list, VK_RETURN);
  auto opened = [&] {
    const auto at = SendMessageW(list, LB_GETCURSEL, 0, 0);
    std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, at, 0)), L'\0');
    SendMessageW(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()));
    return text.find_first_not_of(L' ') != std::wstring::npos &&
           text.substr(text.find_first_not_of(L' ')) == folder.substr(folder.find_first_not_of(L' ')) &&
           SendMessageW(list, LB_GETCOUNT, 0, 0) != count;
  };
  Expect(WaitFor(opened, 10), r.Where("Enter in the list opens the chosen folder"));

  // A drive that cannot be read says so in a box over the dialog; the list stays.
  HWND drives = d.Control(dialog, IDC_DRIVECOMBOBOX1);
  const auto drive_count = SendMessageW(drives, CB_GETCOUNT, 0, 0);
  Expect(drive_count >= 3, r.Where("the drive box lists the drives"));
  LRESULT unreadable = -1;
  for (LRESULT i = 0; i < drive_count; ++i) {
    wchar_t text[64] = {};
    SendMessageW(drives, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    if (text[0] == L'x') unreadable = i;
  }
  Expect(unreadable >= 0, r.Where("the drive box lists the unreadable drive x:"));
  const auto shown_items = SendMessageW(list, LB_GETCOUNT, 0, 0);
  SendMessageW(drives, CB_SETCURSEL, unreadable, 0);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_DRIVECOMBOBOX1, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(drives));
  HWND box = CheckOwnedBox(d, dialog, IDOK, r.Where("drive error"));
  Expect(Driver::BoxText(box).find(L"x:") != std::wstring::npos, r.Where("the box names the drive"));
  d.Screenshot(box, r.Shot(L"03-drive-error"));
  d.Answer(box, IDOK);
  CheckOwnerBack(d, dialog, r.Where("drive error"));
  Expect(SendMessageW(list, LB_GETCOUNT, 0, 0) == shown_items, r.Where("the list stays where it was"));

  // Enter on the focused Cancel ends the dialog; the destination stays.
  HWND cancel = d.Control(dialog, IDC_DIRBUTTON2);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
  d.Key(VK_RETURN);
  Expect(WaitFor([&] { return !IsWindow(dialog); }, 10), r.Where("Enter presses the focused Cancel"));
  Expect(d.Text(edit) == before, r.Where("a cancelled choice keeps the destination"));
  CheckOwnerBack(d, wizard, r.Where("directory dialog"));
}

// Enter on a box: its default button.
void EnterOn(Driver& d, HWND box) {
  d.Key(VK_RETURN);
  if (!WaitFor([&] { return !IsWindow(box); }, 10)) Fail("Enter left the box " + Narrow(Driver::BoxText(box)));
}

// Enter through the destination's questions never empties a directory.
void DestructiveQuestions(Driver& d, const Run& r, HWND wizard) {
  HWND edit = d.Control(wizard, IDC_EDITSELDIR);
  HWND next = d.Control(wizard, IDC_BTNNEXT);
  CreateDirectoryW(kData, nullptr);
  WriteFile(std::wstring(kData) + L"\\keep.txt", "data");

  d.Type(edit, kData);
  d.Click(next);
  HWND exists = CheckOwnedBox(d, wizard, IDYES, r.Where("existing directory"));
  Expect(DefaultButtonOfBox(exists) == IDYES, r.Where("Enter goes on past the existence question"));
  EnterOn(d, exists);
  HWND data = CheckOwnedBox(d, wizard, IDNO, r.Where("data question"));
  Expect(DefaultButtonOfBox(data) == IDNO, r.Where("the data question takes No for Enter"));
  d.Screenshot(data, r.Shot(L"03-data-question"));
  EnterOn(d, data);
  CheckOwnerBack(d, wizard, r.Where("data question"));
  Expect(IsWindowVisible(edit) && FileExists(std::wstring(kData) + L"\\keep.txt"),
         r.Where("Enter leaves the directory and its data alone"));

  d.Type(edit, L"C:\\");
  d.Click(next);
  EnterOn(d, CheckOwnedBox(d, wizard, IDYES, r.Where("root")));
  d.Answer(CheckOwnedBox(d, wizard, IDYES, r.Where("root data")), IDYES);
  HWND root = CheckOwnedBox(d, wizard, IDNO, r.Where("root question"));
  Expect(Driver::BoxText(root).find(L"C:") != std::wstring::npos &&
             DefaultButtonOfBox(root) == IDNO,
         r.Where("the root question takes No for Enter"));
  EnterOn(d, root);
  CheckOwnerBack(d, wizard, r.Where("root question"));
  Expect(IsWindowVisible(edit), r.Where("Enter stays on the page"));
  d.Type(edit, kTarget);
}

// Leaving an empty destination box with Tab says so and takes the focus back.
void EmptyDestination(Driver& d, const Run& r, HWND wizard) {
  HWND edit = d.Control(wizard, IDC_EDITSELDIR);
  d.Type(edit, L"");
  SendMessageW(wizard, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  d.Key(VK_TAB);
  HWND box = CheckOwnedBox(d, wizard, IDOK, r.Where("empty destination"));
  wchar_t title[64] = {};
  GetWindowTextW(box, title, 64);
  Expect(title == r.lang.error_title, r.Where("the error's title is in the run's language"));
  d.Screenshot(box, r.Shot(L"03-empty-destination"));
  d.Answer(box, IDOK);
  CheckOwnerBack(d, wizard, r.Where("empty destination"));
  Expect(WaitFor([&] { return d.Focus() == edit; }, 5), r.Where("the focus is back in the destination box"));
  d.Type(edit, kTarget);
}

void Install(const Run& r) {
  RemoveTree(kMediumCopy);
  CopyFiles(r.medium, kMediumCopy);
  WriteFile(SystemDirectory() + L"\\" + kCheckFile, "a file of the same name");
  CreateDirectoryW((CommonPrograms() + L"\\" + kExistingGroup).c_str(), nullptr);

  Driver d(SetupIn(kMediumCopy), r.shots);
  HWND wizard = Wizard(d);
  HWND background = d.WaitWindow(VLM_CLASS_BACKGRND);
  Expect(IsWindowVisible(background) && !IsWindowEnabled(background) &&
             !(GetWindowLongPtrW(background, GWL_STYLE) & WS_SYSMENU),
         r.Where("the background shows, takes no input and has no close box"));
  Expect(d.Text(wizard).find(L"Velmora") != std::wstring::npos, r.Where("the caption names the system"));
  CheckWindowIcon(wizard, r.Where("the wizard"));
  Expect(!IsWindowVisible(d.Control(wizard, IDC_BTNPREV)), r.Where("Back is hidden on the welcome page"));
  // The welcome text stands in the middle of its room above the warning.
  RECT welcome{}, warning{}, page{};
  GetWindowRect(d.Control(wizard, IDC_LABEL1), &welcome);
  GetWindowRect(d.Control(wizard, IDC_LABEL2), &warning);
  GetWindowRect(GetParent(d.Control(wizard, IDC_LABEL1)), &page);
  const int above = welcome.top - page.top, below = warning.top - welcome.bottom;
  Expect(std::abs(above - below) <= warning.bottom - warning.top, r.Where("the welcome text is centred"));
  d.Screenshot(background, r.Shot(L"00-screen"));
  Page(d, r, wizard, L"01-welcome", "welcome page");
  CheckTabOrder(d, wizard, {IDC_BTNNEXT, IDC_BTNEXIT}, r.Where("welcome page"));
  AccessKeys(d, wizard, r.Where("welcome page"));
  d.Key(VK_RETURN);  // Enter: the default button, Next

  HWND next = d.Control(wizard, IDC_BTNNEXT);
  NextPage(d, wizard, IDC_LICENSEMEMO);
  Expect(Plain(d.Text(next)) == r.lang.agree, r.Where("Next reads as the agreement on the licence page"));
  Expect(!d.Text(d.Control(wizard, IDC_LICENSEMEMO)).empty(), r.Where("the licence is shown"));
  Page(d, r, wizard, L"02-licence", "licence page");
  CheckTabOrder(d, wizard, {IDC_LICENSEMEMO, IDC_BTNNEXT, IDC_BTNEXIT}, r.Where("licence page"));
  for (const auto& [key, id] : AccessKeys(d, wizard, r.Where("licence page"))) {
    if (id == IDC_BTNNEXT) d.AltKey(key);  // Alt and Next's letter
  }

  HWND edit = NextPage(d, wizard, IDC_EDITSELDIR);
  Expect(d.Text(edit) == kTarget, r.Where("the destination comes from the definition file"));
  Expect(IsWindowVisible(d.Control(wizard, IDC_BTNPREV)) != FALSE, r.Where("Back shows on the type page"));
  CheckTabOrder(d, wizard,
                {IDC_TYPEINSTFULL, IDC_CHECKBOX1, IDC_EDITSELDIR, IDC_BTNSELDIR, IDC_BTNPREV,
                 IDC_BTNNEXT, IDC_BTNEXIT},
                r.Where("type page"));
  AccessKeys(d, wizard, r.Where("type page"));
  HWND check = d.Control(wizard, IDC_CHECKBOX1);
  const auto ticked = SendMessageW(check, BM_GETCHECK, 0, 0);
  CheckAccessKey(d, wizard, IDC_CHECKBOX1, IDC_CHECKBOX1, r.Where("type page"));
  CheckAccessKey(d, wizard, IDC_CHECKBOX1, IDC_CHECKBOX1, r.Where("type page"));
  Expect(SendMessageW(check, BM_GETCHECK, 0, 0) == ticked, r.Where("Alt with the box's letter ticks it"));
  CheckAccessKey(d, wizard, IDC_TYPEINSTCUSTOM, IDC_TYPEINSTCUSTOM, r.Where("type page"));
  Expect(SendMessageW(d.Control(wizard, IDC_TYPEINSTCUSTOM), BM_GETCHECK, 0, 0) == BST_CHECKED,
         r.Where("Alt with its letter chooses the custom installation"));
  EmptyDestination(d, r, wizard);
  DirectoryDialog(d, r, wizard);
  DestructiveQuestions(d, r, wizard);
  Page(d, r, wizard, L"03-type", "type page");
  d.Click(next);

  HWND tree = NextPage(d, wizard, IDC_COMPONENTTREE);
  CheckTabOrder(d, wizard, {IDC_COMPONENTTREE, IDC_BTNPREV, IDC_BTNNEXT, IDC_BTNEXIT}, r.Where("tree page"));
  AccessKeys(d, wizard, r.Where("tree page"));
  CheckAccessKey(d, wizard, IDC_LABEL5, IDC_COMPONENTTREE, r.Where("tree page"));
  // Clicks on names show their descriptions (the one the issue met: Spreadsheets after Tools).
  ClickTreeText(d, r, wizard, tree, ShortNameOf(r, L"Tools", L"Сервис"));
  ClickTreeText(d, r, wizard, tree, ShortNameOf(r, L"Spreadsheets", L"Таблицы"));
  HTREEITEM reports = TreeItem(d, tree, ShortNameOf(r, L"Reports", L"Отчёты"));
  ToggleTree(d, r, wizard, tree, reports, [&] { d.MouseClick(tree, IconPoint(d, tree, reports)); },
             "a click on Reports' check image");
  ToggleTree(d, r, wizard, tree, reports, [&] { d.KeyTo(tree, VK_SPACE); }, "Space on Reports");
  ToggleTree(d, r, wizard, tree, reports, [&] { d.KeyTo(tree, VK_SPACE); }, "Space again");
  Expect(d.TreeItemImage(tree, reports) == 2, r.Where("Reports stays out of the installation"));
  Page(d, r, wizard, L"04-components", "tree page");
  d.Click(next);

  HWND folder = NextPage(d, wizard, IDC_EDFOLDER);
  Expect(d.Text(folder) == r.lang.group, r.Where("the program group comes from the definition file"));
  CheckTabOrder(d, wizard, {IDC_EDFOLDER, IDC_FOLDERSLISTBOX, IDC_BTNPREV, IDC_BTNNEXT, IDC_BTNEXIT},
                r.Where("group page"));
  AccessKeys(d, wizard, r.Where("group page"));
  CheckAccessKey(d, wizard, IDC_LABEL6, IDC_EDFOLDER, r.Where("group page"));
  CheckAccessKey(d, wizard, IDC_LABEL7, IDC_FOLDERSLISTBOX, r.Where("group page"));
  // An existing group is asked about in a box over the wizard, which takes no click meanwhile.
  HWND list = d.Control(wizard, IDC_FOLDERSLISTBOX);
  const auto existing = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(kExistingGroup));
  Expect(existing >= 0, r.Where("the existing program groups are listed"));
  SendMessageW(list, LB_SETCURSEL, existing, 0);
  PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_FOLDERSLISTBOX, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  Expect(WaitFor([&] { return d.Text(folder) == kExistingGroup; }, 5), r.Where("a listed group is taken"));
  d.Click(next);
  HWND asked = CheckOwnedBox(d, wizard, IDNO, r.Where("existing group"));
  RECT button{};
  GetWindowRect(next, &button);
  POINT middle{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ScreenToClient(wizard, &middle);
  d.MouseClick(wizard, middle);
  d.Settle(500);
  Expect(d.FindBox() == asked && IsWindowVisible(asked), r.Where("a click on Next meanwhile asks nothing more"));
  d.Answer(asked, IDNO);
  CheckOwnerBack(d, wizard, r.Where("existing group"));
  d.Type(folder, r.lang.group);
  Page(d, r, wizard, L"05-group", "group page");
  // Enter in the group's box presses the default button, Next, through the dialog manager.
  d.KeyTo(folder, VK_RETURN);

  HWND summary = NextPage(d, wizard, IDC_LASTMEMO);
  Expect(d.Text(summary).find(kTarget) != std::wstring::npos, r.Where("the summary names the directory"));
  CheckTabOrder(d, wizard, {IDC_LASTMEMO, IDC_BTNPREV, IDC_BTNNEXT, IDC_BTNEXIT}, r.Where("summary page"));
  AccessKeys(d, wizard, r.Where("summary page"));
  Page(d, r, wizard, L"06-summary", "summary page");
  d.Click(next);

  // The same-named file report, over the progress window; Enter goes on.
  HWND report = d.WaitWindow(VLM_CLASS_SEARCHFORM);
  HWND progress = FindWindowW(VLM_CLASS_INSTPROC, nullptr);
  d.Settle();
  Expect(progress && GetWindow(report, GW_OWNER) == progress && !IsWindowEnabled(progress),
         r.Where("the same-named file report belongs to the progress window, which waits for it"));
  Expect(!(GetWindowLongPtrW(report, GWL_STYLE) & WS_SYSMENU), r.Where("the report has no close box"));
  Expect(d.Text(d.Control(report, IDC_SEARCHMEMO)).find(kCheckFile) != std::wstring::npos,
         r.Where("the report names the file found"));
  d.Screenshot(report, r.Shot(L"07-same-named-file"));
  CheckLayout(d, report, r.Where("same-named file report"));
  Expect(d.Focus() == d.Control(report, IDC_SEARCHCONTINUE), r.Where("the report's focus starts on Continue"));
  CheckTabOrder(d, report, {IDC_SEARCHCONTINUE, IDC_SEARCHABORT, IDC_SEARCHQUIET}, r.Where("report"));
  d.Key(VK_RETURN);
  Expect(WaitFor([&] { return !IsWindow(report); }, 10), r.Where("Enter goes on with the installation"));

  const DWORD status = RunToEnd(d, r, r.lang.installed, L"07-install");
  Expect(status == 0, r.Where("setup ends with 0 after the installation (got " + std::to_string(status) + ")"));
  Expect(FileExists(std::wstring(kTarget) + L"\\uninst.inf"), r.Where("the installation directory holds uninst.inf"));
  // The records are named by the subsystems' short names.
  Expect(KeyExists(L"Software\\Velmora\\SubSystems") &&
             !ValueExists(L"Software\\Velmora\\SubSystems", ShortNameOf(r, L"Reports", L"Отчёты").c_str()),
         r.Where("the subsystems are recorded, Reports not"));
  DeleteFileW((SystemDirectory() + L"\\" + kCheckFile).c_str());
  // The installation was made from the copy, which now lacks the file Reports requires.
  DeleteFileW((std::wstring(kMediumCopy) + L"\\" + kRequiredFile).c_str());
}

// A change from the medium adds Reports: its required file is missing where the installation
// was made from, and the choice of its directory says which file it wants.
void Change(const Run& r) {
  Driver d(SetupIn(r.medium), r.shots);
  HWND wizard = Wizard(d);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  HWND change = NextPage(d, wizard, IDC_ACTCHANGE);
  CheckTabOrder(d, wizard, {IDC_ACTCHANGE, IDC_BTNNEXT, IDC_BTNEXIT}, r.Where("action page"));
  AccessKeys(d, wizard, r.Where("action page"));
  CheckAccessKey(d, wizard, IDC_ACTUNINSTALL, IDC_ACTUNINSTALL, r.Where("action page"));
  CheckAccessKey(d, wizard, IDC_ACTCHANGE, IDC_ACTCHANGE, r.Where("action page"));
  Expect(SendMessageW(change, BM_GETCHECK, 0, 0) == BST_CHECKED, r.Where("the change is chosen"));
  Page(d, r, wizard, L"08-action", "action page");
  d.Click(d.Control(wizard, IDC_BTNNEXT));

  HWND tree = NextPage(d, wizard, IDC_COMPONENTTREE);
  HTREEITEM reports = TreeItem(d, tree, ShortNameOf(r, L"Reports", L"Отчёты"));
  ToggleTree(d, r, wizard, tree, reports, [&] { d.MouseClick(tree, IconPoint(d, tree, reports)); },
             "a click on Reports' check image");
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  NextPage(d, wizard, IDC_LASTMEMO);
  d.Click(d.Control(wizard, IDC_BTNNEXT));

  HWND dialog = d.WaitWindow(VLM_CLASS_DIRSELECT);
  HWND progress = FindWindowW(VLM_CLASS_INSTPROC, nullptr);
  d.Settle();
  Expect(progress && GetWindow(dialog, GW_OWNER) == progress && !IsWindowEnabled(progress),
         r.Where("the required file's dialog belongs to the progress window, which waits for it"));
  HWND prompt = d.Control(dialog, IDC_DIRPROMPT);
  const std::wstring line = d.Text(prompt);
  Expect(IsWindowVisible(prompt) && line.rfind(r.lang.prompt, 0) == 0 &&
             line.find(kRequiredFile) != std::wstring::npos,
         r.Where("the dialog names the file it looks for: " + Narrow(line)));
  d.Screenshot(dialog, r.Shot(L"09-required-file"));
  CheckLayout(d, dialog, r.Where("required-file dialog"));
  // The dialog starts in setup's directory, the medium, which holds the file: Enter on OK.
  HWND ok = d.Control(dialog, IDC_DIRBUTTON1);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
  d.Key(VK_RETURN);
  Expect(WaitFor([&] { return !IsWindow(dialog); }, 10), r.Where("Enter presses the focused OK"));
  const DWORD status = RunToEnd(d, r, r.lang.changed, L"09-change");
  Expect(status == 0, r.Where("setup ends with 0 after the change (got " + std::to_string(status) + ")"));
  Expect(ValueExists(L"Software\\Velmora\\SubSystems", ShortNameOf(r, L"Reports", L"Отчёты").c_str()),
         r.Where("Reports is installed"));
}

void Uninstall(const Run& r) {
  Driver d(SetupIn(r.medium), r.shots);
  HWND wizard = Wizard(d);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  HWND uninstall = NextPage(d, wizard, IDC_ACTUNINSTALL);
  d.Click(uninstall);
  Expect(WaitFor([&] { return SendMessageW(uninstall, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5),
         r.Where("the uninstallation is chosen"));
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  const DWORD status = RunToEnd(d, r, r.lang.uninstalled, L"10-uninstall");
  Expect(status == 0, r.Where("setup ends with 0 after the uninstallation (got " + std::to_string(status) + ")"));
  Expect(!KeyExists(L"Software\\Velmora\\SubSystems"), r.Where("the records are gone"));
  Expect(!FileExists(std::wstring(kTarget) + L"\\uninst.inf"), r.Where("uninst.inf is gone"));
}

// Through the pages of a full installation to the worker, which waits at the hold.
HWND StartHeldInstallation(Driver& d, const Run& r) {
  HWND wizard = Wizard(d);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  NextPage(d, wizard, IDC_LICENSEMEMO, true);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  NextPage(d, wizard, IDC_EDITSELDIR, true);
  d.Click(d.Control(wizard, IDC_TYPEINSTFULL));
  d.Settle();
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  NextPage(d, wizard, IDC_EDFOLDER, true);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  NextPage(d, wizard, IDC_LASTMEMO, true);
  d.Click(d.Control(wizard, IDC_BTNNEXT));
  HWND progress = d.WaitWindow(VLM_CLASS_INSTPROC);
  HWND label = d.Control(progress, IDC_PROCESSMESLABEL);
  Expect(WaitFor([&] { return d.Text(label).rfind(r.lang.hold, 0) == 0; }, 60),
         r.Where("the worker waits at \"" + Narrow(r.lang.hold) + "\""));
  return progress;
}

// Cancel, Escape, the close box and Alt+F4 of the progress window all ask the Cancel
// question, in a box above it; No leaves the window in front, Yes ends the run as cancelled.
void CancelWhileRunning(const Run& r) {
  Driver d(HeldSetupIn(r.medium, r.lang.hold), r.shots);
  HWND progress = StartHeldInstallation(d, r);
  CheckWindowIcon(progress, r.Where("the progress window"));
  d.Screenshot(progress, r.Shot(L"11-progress"));
  CheckLayout(d, progress, r.Where("progress window"));
  HWND cancel = GetDlgItem(progress, IDCANCEL);
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Cancel", [&] { d.Click(cancel); }},
      {"Escape", [&] { d.Key(VK_ESCAPE); }},
      {"the close box", [&] { d.CloseBox(progress); }},
      {"Alt+F4", [&] { d.AltF4(); }},
  };
  for (const auto& [name, press] : ways) {
    press();
    HWND box = CheckOwnedBox(d, progress, IDYES, r.Where(std::string(name) + " on the progress window"));
    if (std::string(name) == "Cancel") d.Screenshot(progress, box, r.Shot(L"11-cancel-question"));
    d.Answer(box, IDNO);
    CheckOwnerBack(d, progress, r.Where(std::string(name) + " answered No"));
    Expect(IsWindowVisible(progress) != FALSE, r.Where("the progress window stays after " + std::string(name)));
  }
  d.Click(cancel);
  d.Answer(CheckOwnedBox(d, progress, IDYES, r.Where("Cancel")), IDYES);
  HWND end = d.WaitBox();
  Expect(Driver::BoxText(end).rfind(r.lang.interrupted, 0) == 0, r.Where("the run says it was interrupted"));
  d.Answer(end, IDOK);
  const DWORD status = d.WaitExit();
  Expect(status == kCancelledStatus, r.Where("a cancelled run ends with 1602 (got " + std::to_string(status) + ")"));
  ForgetInterruptedRun();
}

// The wizard's close box and Alt+F4 are Exit: the run ends cancelled by the user.
void CloseTheWizard(const Run& r) {
  {
    Driver d(SetupIn(r.medium), r.shots);
    HWND wizard = Wizard(d);
    d.CloseBox(wizard);
    const DWORD status = d.WaitExit();
    Expect(status == kCancelledStatus, r.Where("the wizard's close box ends with 1602 (got " + std::to_string(status) + ")"));
  }
  Driver d(SetupIn(r.medium), r.shots);
  HWND wizard = Wizard(d);
  d.Key(VK_RETURN);
  NextPage(d, wizard, IDC_LICENSEMEMO);
  d.AltF4();
  const DWORD status = d.WaitExit();
  Expect(status == kCancelledStatus, r.Where("Alt+F4 on the wizard ends with 1602 (got " + std::to_string(status) + ")"));
}

// The launcher's menu: one button per entry of Run.inf; Enter on the first starts setup (whose
// wizard is closed again), Enter on the last ends the menu; its close box ends it too.
void Launcher(const Run& r, bool flow) {
  Launch launch;
  launch.command_line = L"\"" + r.medium + L"\\install.exe\"";
  launch.directory = r.medium;
  {
    Driver d(launch, r.shots);
    HWND menu = d.WaitWindow(VLM_CLASS_LAUNCHER);
    HWND first = d.WaitControl(menu, IDC_FIRSTBUTTON);
    HWND exit = d.WaitControl(menu, IDC_FIRSTBUTTON + 2);
    d.Settle();
    d.Screenshot(menu, r.Shot(L"12-launcher"));
    CheckLayout(d, menu, r.Where("launcher"));
    if (!flow) {
      d.CloseBox(menu);
      Expect(d.WaitExit() == 0, r.Where("the launcher's close box ends it"));
      return;
    }
    CheckWindowIcon(menu, r.Where("the launcher"));
    Expect(d.Control(menu, IDC_FIRSTBUTTON + 3) == nullptr, r.Where("one button per entry of Run.inf"));
    Expect(d.Focus() == first, r.Where("the focus starts on the first entry"));
    CheckTabOrder(d, menu, {IDC_FIRSTBUTTON, IDC_FIRSTBUTTON + 1, IDC_FIRSTBUTTON + 2}, r.Where("launcher"));
    d.Key(VK_RETURN);
    HWND wizard = nullptr;
    Expect(WaitFor([&] { return (wizard = FindWindowW(VLM_CLASS_INSTDLG, nullptr)) != nullptr &&
                                IsWindowVisible(wizard); }, 30),
           r.Where("Enter on the first entry starts setup"));
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDC_BTNEXIT, BN_CLICKED), 0);
    Expect(WaitFor([&] { return !IsWindow(wizard); }, 30), r.Where("setup's Exit closes the wizard"));
    SendMessageW(menu, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(exit), TRUE);
    d.Key(VK_RETURN);
    Expect(d.WaitExit() == 0, r.Where("Enter on the exit entry ends the launcher"));
  }
  Driver d(launch, r.shots);
  HWND menu = d.WaitWindow(VLM_CLASS_LAUNCHER);
  d.CloseBox(menu);
  Expect(d.WaitExit() == 0, r.Where("the launcher's close box ends it"));
}

// --- layout at any scale ---------------------------------------------------------------------------

// Each window once, measured and photographed: an installation from the copy of the medium
// (the pages, the directory dialog, the same-named file report), a change that asks for the
// required file, the uninstallation, a held installation for the progress window and its
// question, the usage and the launcher.
void Layout(const Run& r) {
  ForgetInterruptedRun();
  RemoveTree(kMediumCopy);
  CopyFiles(r.medium, kMediumCopy);
  DeleteFileW((std::wstring(kMediumCopy) + L"\\" + kRequiredFile).c_str());
  WriteFile(SystemDirectory() + L"\\" + kCheckFile, "a file of the same name");
  {
    Driver d(SetupIn(kMediumCopy), r.shots);
    HWND wizard = Wizard(d);
    HWND next = d.Control(wizard, IDC_BTNNEXT);
    Page(d, r, wizard, L"01-welcome", "welcome page");
    d.Click(next);
    NextPage(d, wizard, IDC_LICENSEMEMO, true);
    Page(d, r, wizard, L"02-licence", "licence page");
    d.Click(next);
    NextPage(d, wizard, IDC_EDITSELDIR, true);
    d.Click(d.Control(wizard, IDC_TYPEINSTCUSTOM));
    d.Settle();
    Page(d, r, wizard, L"03-type", "type page");
    d.Click(d.Control(wizard, IDC_BTNSELDIR));
    HWND dialog = d.WaitWindow(VLM_CLASS_DIRSELECT);
    d.Settle();
    d.Screenshot(dialog, r.Shot(L"03-directory"));
    CheckLayout(d, dialog, r.Where("directory dialog"));
    d.Click(d.Control(dialog, IDC_DIRBUTTON2));
    WaitFor([&] { return !IsWindow(dialog); }, 10);
    d.Click(next);
    HWND tree = NextPage(d, wizard, IDC_COMPONENTTREE, true);
    ClickTreeText(d, r, wizard, tree, ShortNameOf(r, L"Spreadsheets", L"Таблицы"));
    HTREEITEM reports = TreeItem(d, tree, ShortNameOf(r, L"Reports", L"Отчёты"));
    ToggleTree(d, r, wizard, tree, reports, [&] { d.MouseClick(tree, IconPoint(d, tree, reports)); },
               "a click on Reports' check image");
    Page(d, r, wizard, L"04-components", "tree page");
    d.Click(next);
    NextPage(d, wizard, IDC_EDFOLDER, true);
    Page(d, r, wizard, L"05-group", "group page");
    d.Click(next);
    NextPage(d, wizard, IDC_LASTMEMO, true);
    Page(d, r, wizard, L"06-summary", "summary page");
    d.Click(next);
    HWND report = d.WaitWindow(VLM_CLASS_SEARCHFORM);
    d.Settle();
    d.Screenshot(report, r.Shot(L"07-same-named-file"));
    CheckLayout(d, report, r.Where("same-named file report"));
    d.Click(d.Control(report, IDC_SEARCHCONTINUE));
    Expect(RunToEnd(d, r, r.lang.installed, L"07-install") == 0, r.Where("the installation completes"));
  }
  DeleteFileW((SystemDirectory() + L"\\" + kCheckFile).c_str());
  {
    Driver d(SetupIn(r.medium), r.shots);
    HWND wizard = Wizard(d);
    d.Click(d.Control(wizard, IDC_BTNNEXT));
    NextPage(d, wizard, IDC_ACTCHANGE);
    Page(d, r, wizard, L"08-action", "action page");
    d.Click(d.Control(wizard, IDC_BTNNEXT));
    HWND tree = NextPage(d, wizard, IDC_COMPONENTTREE);
    HTREEITEM reports = TreeItem(d, tree, ShortNameOf(r, L"Reports", L"Отчёты"));
    ToggleTree(d, r, wizard, tree, reports, [&] { d.MouseClick(tree, IconPoint(d, tree, reports)); },
               "a click on Reports' check image");
    d.Click(d.Control(wizard, IDC_BTNNEXT));
    NextPage(d, wizard, IDC_LASTMEMO);
    d.Click(d.Control(wizard, IDC_BTNNEXT));
    HWND dialog = d.WaitWindow(VLM_CLASS_DIRSELECT);
    d.Settle();
    d.Screenshot(dialog, r.Shot(L"09-required-file"));
    CheckLayout(d, dialog, r.Where("required-file dialog"));
    d.Click(d.Control(dialog, IDC_DIRBUTTON1));
    Expect(RunToEnd(d, r, r.lang.changed, L"09-change") == 0, r.Where("the change completes"));
  }
  Uninstall(r);
  {
    Driver d(HeldSetupIn(r.medium, r.lang.hold), r.shots);
    HWND progress = StartHeldInstallation(d, r);
    d.Screenshot(progress, r.Shot(L"11-progress"));
    CheckLayout(d, progress, r.Where("progress window"));
    d.Click(GetDlgItem(progress, IDCANCEL));
    HWND box = CheckOwnedBox(d, progress, IDYES, r.Where("Cancel"));
    d.Screenshot(progress, box, r.Shot(L"11-cancel-question"));
    d.Answer(box, IDYES);
    d.AnswerBox(IDOK);
    Expect(d.WaitExit() == kCancelledStatus, r.Where("the cancelled run ends"));
    ForgetInterruptedRun();
  }
  {
    Launch launch = SetupIn(r.medium, L"/?");
    launch.no_standard_handles = true;
    Driver d(launch, r.shots);
    HWND window = nullptr;
    WaitFor([&] { return (window = FindWindowW(L"#32770", nullptr)) && IsWindowVisible(window); }, 30);
    if (!window) Fail(r.Where("no usage window"));
    d.Screenshot(window, r.Shot(L"usage"));
    CheckLayout(d, window, r.Where("usage window"));
    d.Key(VK_RETURN);
    d.WaitExit();
  }
  Launcher(r, false);
}

}  // namespace
}  // namespace vlm::uitest

int wmain(int argc, wchar_t** argv) {
  using namespace vlm::uitest;
  if (argc < 5) {
    std::fprintf(stderr, "usage: setup_windows_smoke MEDIUM_DIR en|ru SCREENSHOT_DIR flow|layout [NAME]\n");
    return 2;
  }
  const std::wstring medium = argv[1], tag = argv[2], shots = argv[3], mode = argv[4];
  for (const Language& lang : kLanguages) {
    if (lang.tag != tag) continue;
    CreateDirectoryW(shots.c_str(), nullptr);
    const Run run{medium, shots, argc > 5 ? std::wstring(argv[5]) : tag, lang};
    if (mode == L"layout") {
      Layout(run);
    } else {
      CheckFiles(run);
      Usage(run);
      Install(run);
      Change(run);
      Uninstall(run);
      CancelWhileRunning(run);
      CloseTheWizard(run);
      Launcher(run, true);
    }
    Note("passed (" + Narrow(run.name) + ", " + Narrow(mode) + ")");
    return 0;
  }
  std::fprintf(stderr, "setup_windows_smoke: unknown language\n");
  return 2;
}
