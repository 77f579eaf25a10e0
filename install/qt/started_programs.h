// The programs the launcher has started, kept until they end.
#pragma once

#include <QTimer>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vlm::launcher {

// A started program that ends stays with the system as a zombie until its parent takes
// its exit status; the launcher lives on after starting setup, so it takes them as they
// end (it never waits for one: the menu stays usable).
class TStartedPrograms {
 public:
  TStartedPrograms();

  // Starts the command line as the menu's entries are started; true when it started.
  bool Start(const std::string& command_line, const std::string& working_directory);
  // Takes over a started program.
  void Keep(platform::Process process);
  // How many of them have not been seen ending yet.
  size_t Running() const { return running_.size(); }

 private:
  void Reap();

  std::vector<platform::Process> running_;
  QTimer timer_;
};

}  // namespace vlm::launcher
