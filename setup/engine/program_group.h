// The program group and shortcuts of an installation. All shell work runs on the window
// thread: RunProgramGroupTask hands the task over (as TDealProgramGroupThread did) and
// waits for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class TProgressThread;

// Tasks of RunProgramGroupTask.
inline constexpr uint8_t kCreateLinks = 0;
// Deletes the entries' shortcuts and those leading into the installation directory, then
// the group folder only when nothing else is left in it.
inline constexpr uint8_t kDeleteGroup = 1;
inline constexpr uint8_t kDeleteLinks = 2;

struct TProgramGroupResult {
  bool ok = true;
  std::string error;  // the first error's text
};

// Runs one task for `group` on the window thread and waits for it. `entries` are link
// entries ("target|arguments|icon|name|description"); `desktop` picks the desktop folder
// instead of the programs menu; `install_dir` is the installation directory whose
// shortcuts kDeleteGroup deletes besides the entries'. Callable from the window thread too.
TProgramGroupResult RunProgramGroupTask(uint8_t task, const std::string& group,
                                        const std::vector<std::string>* entries, bool desktop,
                                        const std::string& install_dir = "");

// A shell folder's directory: the all-users folder, else the current user's; "" when
// neither exists. Raises ERegistryError when the registry cannot be read.
std::string ShellFolderFromRegistry(const std::string& all_users_value,
                                    const std::string& user_value);

// Engine steps (their results never change the sequence).
bool MakePrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                      const std::vector<std::string>& menu);
bool DelPrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                     const std::vector<std::string>& menu);
// Deletes the shortcuts of the uninstall tree's subsystems, and every other one leading into
// the installation directory, from both group folders, then the folders themselves when
// they are left empty.
void DeleteProgramGroup(TProgressThread& worker);

}  // namespace vlm
