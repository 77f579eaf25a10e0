// VLMREGS.DLL: records its subsystem in the machine's registry and takes the record away on
// uninstallation. The subsystem's Parameter is the key under HKEY_LOCAL_MACHINE; it receives
// the installation directory, a version number, and a subkey "Subsystems" with one value per
// subsystem of the library's subtree.
#include <cstring>
#include <string>

#include "plugin_common.h"

namespace {

using vlm_sample::HandedOver;

constexpr char kName[] = "VLMREGS";
constexpr uint32_t kVersion = 1;

// Shared by all the exported functions: the setters fill it one call at a time, and Perform and
// UserAbort read it, so the setters have to come first.
HandedOver g_state;

void Log(const std::string& text) { vlm_sample::Log(g_state, kName, text); }

// Always returns false, so a caller can log and give its own result in one expression.
bool Failed(const std::string& what, int32_t code) {
  Log(what + " failed (" + std::to_string(code) + "): " + vlm_reg_error_text());
  return false;
}

bool SetString(VlmRegKey key, const char* name, const std::string& value) {
  // The size counts the terminating zero as well: "abc" is passed as 4 bytes.
  const int32_t code =
      vlm_reg_set_value(key, name, VLM_REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1));
  return code == VLM_REG_OK || Failed(std::string("writing ") + name, code);
}

// Only a failure to open the main key ends the work early. After any later failure the remaining
// values are still tried, so the log names each one that failed, and the result is false.
bool WriteRecord() {
  VlmRegKey key = nullptr;
  int32_t code = vlm_reg_open_key(VLM_HKEY_LOCAL_MACHINE, g_state.parameter.c_str(), 1, &key);
  if (code != VLM_REG_OK) return Failed("opening " + g_state.parameter, code);
  // The DWORD as little-endian bytes, 1 giving 01 00 00 00. Only the low byte comes from kVersion,
  // so this layout holds versions up to 255.
  uint8_t version[4] = {kVersion & 0xFF, 0, 0, 0};
  bool ok = SetString(key, "InstallDir", g_state.install_path);
  code = vlm_reg_set_value(key, "Version", VLM_REG_DWORD, version, sizeof version);
  if (code != VLM_REG_OK) ok = Failed("writing Version", code);
  VlmRegKey subsystems = nullptr;
  code = vlm_reg_open_key(key, "Subsystems", 1, &subsystems);
  if (code != VLM_REG_OK) {
    ok = Failed("opening Subsystems", code);
  } else {
    // The walk below visits descendants only, so the subsystem's own record is written here.
    // SetString stands left of && so that it runs even when ok is already false.
    ok = SetString(subsystems, vlm_sample::TreeText(g_state.tree, 2).c_str(), "Installed") && ok;
    vlm_sample::ForEachDescendant(g_state.tree, [&](void* record) {
      ok = SetString(subsystems, vlm_sample::TreeText(record, 2).c_str(), "Installed") && ok;
    });
    vlm_reg_close_key(subsystems);
  }
  vlm_reg_close_key(key);
  if (ok) Log("registered under HKEY_LOCAL_MACHINE\\" + g_state.parameter);
  return ok;
}

// A key that is not there counts as removed, so this succeeds even when no record was ever
// written.
bool DeleteRecord() {
  const int32_t code = vlm_reg_delete_key(VLM_HKEY_LOCAL_MACHINE, g_state.parameter.c_str());
  if (code != VLM_REG_OK && code != VLM_REG_NOT_FOUND) return Failed("deleting " + g_state.parameter, code);
  Log("HKEY_LOCAL_MACHINE\\" + g_state.parameter + " removed");
  return true;
}

}  // namespace

VLM_EXPORT void VLM_CALL SetLogCallBack(VlmLogCallBack log) { g_state.log = log; }

VLM_EXPORT VlmBool VLM_CALL SetTreePointer(void* buffer) {
  g_state.tree = buffer;
  return buffer != nullptr;
}

VLM_EXPORT VlmBool VLM_CALL SetExternalParameter(const char* parameter) {
  g_state.parameter = parameter ? parameter : "";
  return !g_state.parameter.empty();
}

VLM_EXPORT VlmBool VLM_CALL SetIUGRegim(uint8_t regim) {
  g_state.regim = regim;
  return regim == VLM_REGIM_INSTALL || regim == VLM_REGIM_UNINSTALL;
}

VLM_EXPORT VlmBool VLM_CALL SetPath(const char* install_directory) {
  g_state.install_path = install_directory ? install_directory : "";
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetProgressCallBack(VlmProgressCallBack progress) {
  g_state.progress = progress;
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL AskQuestions(void) { return VLM_RESULT_OK; }

VLM_EXPORT VlmBool VLM_CALL Perform(void) {
  // The progress window's text, in the run's language as setup's own.
  const std::string caption = vlm_sample::RunText("Реестр", "Registry");
  // A cancel at this point fails the call before the registry is touched.
  if (!vlm_sample::Progress(g_state, 0, caption)) return VLM_RESULT_FAILED;
  const bool ok = g_state.regim == VLM_REGIM_UNINSTALL ? DeleteRecord() : WriteRecord();
  if (!ok) return VLM_RESULT_FAILED;
  // Reached only after success; on failure the children's flags stay as they were.
  vlm_sample::MarkChildrenDone(g_state.tree);
  vlm_sample::Progress(g_state, 100, caption);
  return VLM_RESULT_OK;
}

// An abandoned installation leaves no record behind.
VLM_EXPORT void VLM_CALL UserAbort(void) {
  if (g_state.regim == VLM_REGIM_INSTALL) DeleteRecord();
}
