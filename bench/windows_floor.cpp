// The floor of extraction on Windows: makes the files that an archive holds, each with
// CreateFileW, WriteFile, SetFileTime and CloseHandle, and its folders with
// CreateDirectoryW, and does nothing else: no reading of the archive, no decoding, no check.
// Whatever extracts those files on Windows pays at least this, so the benchmark compares
// vlmzip.exe with it under the same Wine.
//
//   windows_floor MANIFEST DESTDIR
//
// MANIFEST (UTF-8) holds a line per file, "SIZE<TAB>PATH", PATH relative and with
// backslashes; bench/unzip_bench writes it from the archive's directory. Exit status 0 when
// every file was made, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

struct File {
  std::wstring path;
  DWORD size;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: windows_floor MANIFEST DESTDIR\n", stderr);
    return 2;
  }
  // The manifest, read before the first file is made.
  std::string text;
  if (FILE* f = _wfopen(argv[1], L"rb")) {
    char buffer[65536];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    std::fclose(f);
  } else {
    std::fputs("windows_floor: cannot read the manifest\n", stderr);
    return 2;
  }
  const std::wstring dest = argv[2];
  std::vector<File> files;
  DWORD largest = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const DWORD size = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
    files.push_back({dest + L"\\" + Wide(line.substr(tab + 1)), size});
    if (size > largest) largest = size;
  }
  // Written in blocks of up to a megabyte, as an extractor writes a large file.
  constexpr DWORD kBlock = 1 << 20;
  const std::vector<char> data(largest < kBlock ? largest : kBlock, 'x');

  FILETIME time;
  SYSTEMTIME when = {2024, 1, 1, 15, 12, 0, 0, 0};
  SystemTimeToFileTime(&when, &time);
  std::set<std::wstring> folders;
  int failed = 0;
  for (const File& file : files) {
    // Each folder once, before its first file.
    for (size_t slash = file.path.find(L'\\', dest.size() + 1); slash != std::wstring::npos;
         slash = file.path.find(L'\\', slash + 1)) {
      const std::wstring folder = file.path.substr(0, slash);
      if (folders.insert(folder).second) CreateDirectoryW(folder.c_str(), nullptr);
    }
    HANDLE h = CreateFileW(file.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ++failed;
      continue;
    }
    for (DWORD left = file.size; left > 0;) {
      const DWORD n = left < kBlock ? left : kBlock;
      DWORD written = 0;
      if (!WriteFile(h, data.data(), n, &written, nullptr) || written == 0) {
        ++failed;
        break;
      }
      left -= written;
    }
    SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
  }
  return failed == 0 ? 0 : 1;
}
