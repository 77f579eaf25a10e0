// The launcher's started programs.
#include "install/qt/started_programs.h"

#include <algorithm>

#include "install/run_list.h"

namespace vlm::launcher {

TStartedPrograms::TStartedPrograms() {
  // Half a second: a program's end is taken soon enough, and an idle launcher stays idle
  // (the timer runs only while a program is running).
  timer_.setInterval(500);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Reap(); });
}

bool TStartedPrograms::Start(const std::string& command_line,
                             const std::string& working_directory) {
  platform::Process process;
  if (!StartProgramHeld(command_line, working_directory, &process)) return false;
  Keep(std::move(process));
  return true;
}

void TStartedPrograms::Keep(platform::Process process) {
  running_.push_back(std::move(process));
  if (!timer_.isActive()) timer_.start();
}

void TStartedPrograms::Reap() {
  running_.erase(std::remove_if(running_.begin(), running_.end(),
                                [](platform::Process& process) { return process.Wait(0); }),
                 running_.end());
  if (running_.empty()) timer_.stop();
}

}  // namespace vlm::launcher
