// What both sample plug-in libraries share: the state setup hands over, log lines, the walk
// over the subsystem tree record, and files opened by their machine paths. Header-only, so
// that each library stays a single self-contained module.
//
// Every text setup hands over is code page 1251, whatever the ANSI code page of the system.
// A path is therefore converted from 1251 to UTF-16 here and opened with a W function on
// Windows: fopen would read its bytes in the system's ANSI code page and fail (or open
// another file) wherever that is not 1251.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "platform/registry/vlm_reg.h"
#include "plugin_answers.h"
#include "setup/plugins/vlm_plugin.h"

namespace vlm_sample {

// Everything setup passes before AskQuestions. The texts are copied: setup keeps its own
// alive until unloading, but a copy costs nothing and survives a careless host.
struct HandedOver {
  VlmLogCallBack log = nullptr;
  VlmProgressCallBack progress = nullptr;
  void* tree = nullptr;
  std::string parameter;
  std::string install_path;
  uint8_t regim = 0;
  uint8_t questions_level = VLM_QUESTIONS_DEFAULTS;
};

inline void Log(const HandedOver& state, const char* library, const std::string& text) {
  if (state.log) state.log((std::string(" ") + library + ": " + text).c_str());
}

// The language setup runs in, as it tells its libraries from their questions on.
inline bool RunIsEnglish() {
#if defined(_WIN32)
  // The process's own environment: this library's C run-time copied its view at loading.
  wchar_t value[16];
  const DWORD length = GetEnvironmentVariableW(L"" VLM_LANGUAGE_VARIABLE, value, 16);
  return length > 0 && length < 16 && std::wstring(value, length) == L"English";
#else
  const char* value = std::getenv(VLM_LANGUAGE_VARIABLE);
  return value && std::string(value) == "English";
#endif
}

// A text for setup's windows in the run's language (code page 1251, as setup takes texts).
inline std::string RunText(const char* russian_utf8, const char* english) {
  return RunIsEnglish() ? english : Utf8ToAnsi(russian_utf8);
}

// Reports progress; false once the user has cancelled the installation.
inline bool Progress(const HandedOver& state, int32_t percent, const std::string& text) {
  return !state.progress || state.progress(percent, text.c_str(), 0) != 0;
}

inline std::string TreeText(const void* record, int which) {
  uint32_t length = 0;
  const char* text = VlmTreeText(record, which, &length);
  return std::string(text, length);
}

// Calls `visit` for every record below `record` (children first level first, each followed
// by its own subtree), the order setup lays them out in.
template <typename Visit>
void ForEachDescendant(void* record, Visit&& visit) {
  void* child = VlmTreeFirstChild(record);
  for (uint32_t i = 0, n = VlmTreeChildCount(record); i < n; ++i) {
    visit(child);
    ForEachDescendant(child, visit);
    child = VlmTreeNextSibling(child);
  }
}

// A library that completes its subsystem completes the children too: setup gives up every
// child whose flag comes back clear.
inline void MarkChildrenDone(void* tree) {
  if (!tree) return;
  ForEachDescendant(tree, [](void* record) { *VlmTreeSelectedFlag(record) = 1; });
}

#ifdef _WIN32
// A code page 1251 text as UTF-16; "" when it is not valid 1251 (never: every byte is).
inline std::wstring WideFrom1251(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}
#endif

// The host path of a machine path (code page 1251), as the host names it (UTF-8); "" when no
// drive of the machine holds it. Only for the emulated machine: on Windows the machine path
// is the file's own name.
inline std::string HostPath(const std::string& machine_path) {
  char small[512];
  uint32_t size = sizeof small;
  int32_t result = vlm_machine_host_path(machine_path.c_str(), small, &size);
  if (result == VLM_REG_OK) return small;
  if (result != VLM_REG_MORE_DATA) return "";
  std::string large(size, '\0');
  if (vlm_machine_host_path(machine_path.c_str(), large.data(), &size) != VLM_REG_OK) return "";
  large.resize(size ? size - 1 : 0);
  return large;
}

// Opens a file by its machine path (code page 1251) with fopen's `mode`; null when it cannot.
inline FILE* OpenMachineFile(const std::string& machine_path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(WideFrom1251(machine_path).c_str(), wide_mode.c_str());
#else
  const std::string host = HostPath(machine_path);
  return host.empty() ? nullptr : std::fopen(host.c_str(), mode);
#endif
}

// Deletes a file by its machine path (code page 1251); true when it is gone.
inline bool RemoveMachineFile(const std::string& machine_path) {
#ifdef _WIN32
  return DeleteFileW(WideFrom1251(machine_path).c_str()) != 0;
#else
  const std::string host = HostPath(machine_path);
  return !host.empty() && std::remove(host.c_str()) == 0;
#endif
}

}  // namespace vlm_sample
