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
inline constexpr uint8_t kDeleteGroup = 1;
inline constexpr uint8_t kDeleteLinks = 2;

struct TProgramGroupResult {
  bool ok = true;
  std::string error;  // the first error's text
};

// Runs one task for `group` on the window thread and waits for it. `entries` are link
// entries ("target|arguments|icon|name|description"); `desktop` picks the desktop folder
// instead of the programs menu. Callable from the window thread too.
TProgramGroupResult RunProgramGroupTask(uint8_t task, const std::string& group,
                                        const std::vector<std::string>* entries, bool desktop);

// Engine steps (their results never change the sequence).
bool MakePrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                      const std::vector<std::string>& menu);
bool DelPrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                     const std::vector<std::string>& menu);
void DeleteProgramGroup(TProgressThread& worker);

}  // namespace vlm
