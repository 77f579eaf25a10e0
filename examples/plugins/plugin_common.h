// What both sample plug-in libraries share: the state setup hands over, log lines, the walk
// over the subsystem tree record, and machine paths turned into host paths. Header-only, so
// that each library stays a single self-contained module.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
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

// The host path of a machine path; "" when no drive of the machine holds it.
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

}  // namespace vlm_sample
