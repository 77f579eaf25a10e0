// Rules of Windows that Wine does not enforce, each checked through a stand-in for the one
// Win32 call that has it (system_calls.h): the stand-in answers as a workstation answers,
// and the test checks what the backend does with that answer. Where Wine has the behaviour
// itself (long paths, the search order) the test runs against it directly.
#include <gtest/gtest.h>

#include <string>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/host_path.h"
#include "platform/name_case.h"
#include "platform/process.h"
#include "platform/search_path.h"
#include "platform/system_info.h"
#include "platform/unzip_support.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

using win32::g_system;

// A fresh directory below the temporary directory; the real calls are put back after each
// test.
class WindowsRules : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = GetTempPath() + "vlm rules " + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(ForceDirectories(dir_)) << SystemErrorText(GetLastError());
  }
  void TearDown() override {
    win32::RestoreSystemCalls();
    Empty(dir_);
    RemoveDirectory(dir_);
  }
  static void Empty(const std::string& dir) {
    FileFinder finder;
    FindData data;
    for (bool more = finder.First(dir + "\\*", kAttrAnyFile, &data); more; more = finder.Next(&data)) {
      if (data.name == "." || data.name == "..") continue;
      const std::string path = dir + "\\" + data.name;
      if (IsRealDirectory(data)) {
        Empty(path);
        RemoveDirectory(path);
      } else {
        SetFileAttributes(path, 0);
        DeleteFile(path);
      }
    }
  }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::string dir_;
};

// --- Elevation -----------------------------------------------------------------------------

// What the stand-in of ShellExecuteExW was asked, and how it answers.
struct ShellStart {
  int calls = 0;
  std::wstring verb, file, parameters;
  DWORD refuse = ERROR_SUCCESS;  // ERROR_CANCELLED: the user said no to the consent prompt
};
ShellStart g_shell;

BOOL WINAPI ElevationRequired(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                              DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
  ::SetLastError(740);  // ERROR_ELEVATION_REQUIRED: a requireAdministrator program, no elevation
  return FALSE;
}

// Starts the program as the shell would after the consent, unelevated here.
BOOL WINAPI ConsentingShell(SHELLEXECUTEINFOW* info) {
  ++g_shell.calls;
  g_shell.verb = info->lpVerb ? info->lpVerb : L"";
  g_shell.file = info->lpFile;
  g_shell.parameters = info->lpParameters ? info->lpParameters : L"";
  if (g_shell.refuse != ERROR_SUCCESS) {
    ::SetLastError(g_shell.refuse);
    return FALSE;
  }
  std::wstring line = L"\"" + g_shell.file + L"\" " + g_shell.parameters;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!win32::RealSystemCalls().CreateProcessW(info->lpFile, line.data(), nullptr, nullptr, FALSE,
                                               0, nullptr, info->lpDirectory, &startup, &started)) {
    return FALSE;
  }
  ::CloseHandle(started.hThread);
  info->hProcess = started.hProcess;
  return TRUE;
}

// On a workstation with UAC, CreateProcessW of setup.exe from the unelevated launcher
// answers ERROR_ELEVATION_REQUIRED, and the launcher showed an error instead of the consent
// prompt.
TEST_F(WindowsRules, AProgramThatNeedsElevationIsStartedWithTheConsentPrompt) {
  g_system.CreateProcessW = ElevationRequired;
  g_system.ShellExecuteExW = ConsentingShell;
  g_shell = {};
  Process process;
  StartupInfo startup;
  startup.current_directory = dir_;
  ASSERT_TRUE(CreateProcess("cmd.exe /c exit 1602", startup, &process))
      << SystemErrorText(GetLastError());
  EXPECT_EQ(g_shell.calls, 1);
  EXPECT_EQ(g_shell.verb, L"runas");
  EXPECT_EQ(UpperName(win32::Utf8(g_shell.file)), UpperName(GetSystemDirectory() + "\\cmd.exe"));
  EXPECT_EQ(g_shell.parameters, L"/c exit 1602");
  ASSERT_TRUE(process.Wait(60000)) << "the elevated program is waited for as any other";
  EXPECT_EQ(process.exit_code(), 1602u);
  EXPECT_EQ(RunAndWait("cmd.exe /c exit 7"), 7) << "RunAndWait falls back the same way";

  // The user says no: the caller learns it was a refusal, not a failure.
  g_shell.refuse = ERROR_CANCELLED;
  Process refused;
  EXPECT_FALSE(CreateProcess("cmd.exe /c exit 0", startup, &refused));
  EXPECT_EQ(GetLastError(), ErrorCode::kCancelled);
}

// --- Links ---------------------------------------------------------------------------------

// Lists what Windows lists, with the entry "link" a junction.
HANDLE WINAPI FindWithJunction(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  HANDLE find = win32::RealSystemCalls().FindFirstFileW(pattern, found);
  if (find != INVALID_HANDLE_VALUE && std::wstring(found->cFileName) == L"link") {
    found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return find;
}
BOOL WINAPI FindNextWithJunction(HANDLE find, LPWIN32_FIND_DATAW found) {
  if (!win32::RealSystemCalls().FindNextFileW(find, found)) return FALSE;
  if (std::wstring(found->cFileName) == L"link") found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return TRUE;
}

// The find masked the attributes to their low byte and lost the reparse point: a tree
// deletion took a junction for a directory and emptied its target.
TEST_F(WindowsRules, AFindReportsAJunctionAsAReparsePoint) {
  g_system.FindFirstFileW = FindWithJunction;
  g_system.FindNextFileW = FindNextWithJunction;
  ASSERT_TRUE(CreateDirectory(Path("link")));
  ASSERT_TRUE(CreateDirectory(Path("plain")));
  FileFinder finder;
  FindData data;
  int seen = 0;
  for (bool more = finder.First(dir_ + "\\*", kAttrAnyFile, &data); more; more = finder.Next(&data)) {
    if (data.name == "link") {
      ++seen;
      EXPECT_EQ(data.attributes & (kAttrReparsePoint | kAttrDirectory), kAttrReparsePoint | kAttrDirectory);
      EXPECT_FALSE(IsRealDirectory(data));
    } else if (data.name == "plain") {
      ++seen;
      EXPECT_TRUE(IsRealDirectory(data));
    }
  }
  EXPECT_EQ(seen, 2);
}

// --- Hidden and system files ---------------------------------------------------------------

// CreateFileW as Windows has it: CREATE_ALWAYS (or TRUNCATE_EXISTING) over a hidden or system
// file fails with access denied unless the create asks for those attributes too.
HANDLE WINAPI StrictCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model) {
  const DWORD existing = ::GetFileAttributesW(name);
  constexpr DWORD kRuled = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
      existing != INVALID_FILE_ATTRIBUTES && (existing & kRuled) &&
      (flags & existing & kRuled) != (existing & kRuled)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return win32::RealSystemCalls().CreateFileW(name, access, share, security, disposition, flags, model);
}

// A second extraction of a hidden member (a member two archives share) failed on Windows
// only; so did rewriting a hidden state file.
TEST_F(WindowsRules, HiddenAndSystemFilesAreReplacedWithTheirAttributes) {
  g_system.CreateFileW = StrictCreateFile;
  const std::string file = Path("скрытый.dat");
  for (uint32_t ruled : {kAttrHidden, kAttrSystem, kAttrHidden | kAttrSystem}) {
    SCOPED_TRACE(ruled);
    ASSERT_TRUE(ReplaceFileAtomically(file, "old"));
    ASSERT_TRUE(SetFileAttributes(file, ruled));
    // The stand-in holds the rule: a plain create is refused, as the interface says.
    FileStream stream;
    OpenFailure failure;
    EXPECT_FALSE(stream.TryOpen(file, OpenMode::kCreate, ShareMode::kExclusive, &failure));
    EXPECT_EQ(failure.code, ErrorCode::kAccessDenied);

    ASSERT_TRUE(ReplaceFileAtomically(file, "atomic")) << SystemErrorText(GetLastError());
    EXPECT_EQ(GetFileAttributes(file) & (kAttrHidden | kAttrSystem), ruled);
    ASSERT_TRUE(WriteHostFile(HostPath(file), "host")) << SystemErrorText(GetLastError());
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(file, &contents));
    EXPECT_EQ(contents, "host");

    HostDirectory directory;
    ASSERT_TRUE(directory.Open(HostPath(dir_), false));
    HostFile member;
    ASSERT_TRUE(directory.CreateFile("скрытый.dat", 0, &member, &failure)) << failure.reason;
    member.Close();
    ASSERT_TRUE(directory.SetAttributes("скрытый.dat", kAttrArchive));
    ASSERT_TRUE(SetFileAttributes(file, 0));
  }
}

// --- Drive probes --------------------------------------------------------------------------

struct VolumeProbe {
  int calls = 0;
  UINT error_mode = 0;  // the thread's error mode during the call
};
VolumeProbe g_probe;

UINT WINAPI NetworkDriveN(LPCWSTR root) {
  if (root && (root[0] == L'N' || root[0] == L'n')) return DRIVE_REMOTE;
  return win32::RealSystemCalls().GetDriveTypeW(root);
}

BOOL WINAPI RecordingVolumeInformation(LPCWSTR root, LPWSTR name, DWORD size, LPDWORD serial,
                                       LPDWORD length, LPDWORD flags, LPWSTR system, DWORD system_size) {
  ++g_probe.calls;
  g_probe.error_mode = ::GetThreadErrorMode();
  return win32::RealSystemCalls().GetVolumeInformationW(root, name, size, serial, length, flags,
                                                        system, system_size);
}

BOOL WINAPI RecordingSetCurrentDirectory(LPCWSTR path) {
  ++g_probe.calls;
  g_probe.error_mode = ::GetThreadErrorMode();
  return win32::RealSystemCalls().SetCurrentDirectoryW(path);
}

// The directory dialog read every drive's label with the system's "no disk" box allowed and
// asked a disconnected network drive too, which hangs.
TEST_F(WindowsRules, DriveProbesShowNoSystemBoxAndSkipNetworkLabels) {
  g_system.GetDriveTypeW = NetworkDriveN;
  g_system.GetVolumeInformationW = RecordingVolumeInformation;
  g_probe = {};
  const UINT before = ::GetThreadErrorMode();
  std::string label = "untouched";
  EXPECT_FALSE(GetVolumeLabel("N:\\", &label));
  EXPECT_EQ(GetLastError(), ErrorCode::kNotSupported);
  EXPECT_EQ(g_probe.calls, 0) << "a network drive's label is never asked for";
  EXPECT_EQ(label, "untouched");
  EXPECT_TRUE(GetVolumeLabel("C:\\", &label));
  EXPECT_EQ(g_probe.calls, 1);
  EXPECT_TRUE(g_probe.error_mode & SEM_FAILCRITICALERRORS);
  EXPECT_EQ(::GetThreadErrorMode(), before) << "the thread's error mode is put back";

  // The dialog changes drives by changing the current directory.
  g_system.SetCurrentDirectoryW = RecordingSetCurrentDirectory;
  g_probe = {};
  const std::string previous = GetCurrentDirectory();
  EXPECT_TRUE(SetCurrentDirectory(dir_));
  SetCurrentDirectory(previous);
  EXPECT_EQ(g_probe.calls, 2);
  EXPECT_TRUE(g_probe.error_mode & SEM_FAILCRITICALERRORS);
  EXPECT_EQ(::GetThreadErrorMode(), before);
}

// --- Search order --------------------------------------------------------------------------

// SearchPathW as a workstation has it (safe search mode, on by default): without a path of
// its own it looks in the system directories before the current one. Wine looks in the
// current directory first.
DWORD WINAPI SafeSearchPath(LPCWSTR path, LPCWSTR name, LPCWSTR extension, DWORD size, LPWSTR buffer,
                            LPWSTR* file_part) {
  if (path) return win32::RealSystemCalls().SearchPathW(path, name, extension, size, buffer, file_part);
  const std::wstring system = win32::Wide(GetSystemDirectory()), windows = win32::Wide(GetWindowsDirectory());
  for (const std::wstring& dir : {system, windows, std::wstring(L".")}) {
    const DWORD length = win32::RealSystemCalls().SearchPathW(dir.c_str(), name, extension, size, buffer, file_part);
    if (length) return length;
  }
  return 0;
}

// The emulated machine, and what search_path.h promises, look in the current directory
// before the system directories; the Windows programs found a different copy of a file.
TEST_F(WindowsRules, TheCurrentDirectoryComesBeforeTheSystemDirectories) {
  g_system.SearchPathW = SafeSearchPath;
  ASSERT_TRUE(ReplaceFileAtomically(Path("notepad.exe"), "MZ"));
  const std::string previous = GetCurrentDirectory();
  ASSERT_TRUE(SetCurrentDirectory(dir_));
  const std::string found = SearchPath("notepad", ".exe");
  const std::string in_system = SearchPath(GetSystemDirectory() + "\\cmd.exe", "");
  SetCurrentDirectory(previous);
  EXPECT_EQ(UpperName(found), UpperName(Path("notepad.exe")));
  EXPECT_EQ(UpperName(in_system), UpperName(GetSystemDirectory() + "\\cmd.exe"))
      << "a name with its directory is looked for there";
}

// --- Long paths ----------------------------------------------------------------------------

// The calls as a workstation without long paths enabled has them: a path of MAX_PATH or more
// (a directory of MAX_PATH - 12) works only in the \\?\ form. Wine takes long paths anyway.
bool TooLong(LPCWSTR path, size_t limit) {
  const std::wstring text = path;
  return text.rfind(L"\\\\?\\", 0) != 0 && text.size() >= limit;
}
HANDLE WINAPI ShortCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model) {
  if (TooLong(name, MAX_PATH)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return win32::RealSystemCalls().CreateFileW(name, access, share, security, disposition, flags, model);
}
BOOL WINAPI ShortCreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
  if (TooLong(name, MAX_PATH - 12)) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return win32::RealSystemCalls().CreateDirectoryW(name, security);
}
HANDLE WINAPI ShortFindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  if (TooLong(pattern, MAX_PATH)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return win32::RealSystemCalls().FindFirstFileW(pattern, found);
}
BOOL WINAPI ShortCopyFile(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  if (TooLong(from, MAX_PATH) || TooLong(to, MAX_PATH)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return win32::RealSystemCalls().CopyFileW(from, to, fail_if_exists);
}

// A tree deeper than MAX_PATH below the installation directory ended in EFCreateError.
TEST_F(WindowsRules, PathsBeyondMaxPathWork) {
  g_system.CreateFileW = ShortCreateFile;
  g_system.CreateDirectoryW = ShortCreateDirectory;
  g_system.FindFirstFileW = ShortFindFirstFile;
  g_system.CopyFileW = ShortCopyFile;
  // 300 characters as Windows counts them, in UTF-16.
  std::string deep = dir_;
  while (win32::Wide(deep).size() < 300) deep += "\\каталог с длинным именем";
  ASSERT_TRUE(ForceDirectories(deep)) << SystemErrorText(GetLastError());
  const std::string file = deep + "\\файл.txt";
  ASSERT_TRUE(ReplaceFileAtomically(file, "deep")) << SystemErrorText(GetLastError());
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(file, &contents));
  EXPECT_EQ(contents, "deep");
  ASSERT_TRUE(SetFileAttributes(file, kAttrHidden));
  EXPECT_EQ(GetFileAttributes(file) & kAttrHidden, kAttrHidden);
  FileFinder finder;
  FindData data;
  ASSERT_TRUE(finder.First(deep + "\\*.txt", kAttrHidden, &data));
  EXPECT_EQ(data.name, "файл.txt");
  ASSERT_TRUE(SetFileAttributes(file, 0));
  ASSERT_TRUE(CopyFile(file, deep + "\\копия.txt", true)) << SystemErrorText(GetLastError());
  ASSERT_TRUE(MoveFile(deep + "\\копия.txt", deep + "\\другая.txt", false));
  // An extraction's own calls: a folder and a member below it.
  HostDirectory directory;
  ASSERT_TRUE(directory.Open(HostPath(deep + "\\распакованный"), true)) << SystemErrorText(GetLastError());
  HostFile member;
  OpenFailure failure;
  ASSERT_TRUE(directory.CreateFile("член.bin", 0, &member, &failure)) << failure.reason;
  member.Close();
  EXPECT_TRUE(FileExists(deep + "\\распакованный\\член.bin"));
  win32::RestoreSystemCalls();
  Empty(dir_);
}

}  // namespace
}  // namespace vlm::platform
