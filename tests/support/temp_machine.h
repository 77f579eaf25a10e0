// A fresh emulated machine in a temporary directory for one test, made the process's
// machine (VLM_MACHINE) while the test runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "tests/support/temp_dir.h"

namespace vlm::testing {

class TempMachine {
 public:
  explicit TempMachine(platform::PlatformFamily family = platform::PlatformFamily::kNT,
                       const std::string& tools_dir = "") {
    dir_ = root_ / "machine";
    previous_ = std::getenv("VLM_MACHINE") ? std::getenv("VLM_MACHINE") : "";
    had_previous_ = std::getenv("VLM_MACHINE") != nullptr;
    setenv("VLM_MACHINE", dir_.c_str(), 1);
    platform::MachineOptions options;
    options.family = family;
    options.tools_dir = tools_dir;
    std::string error;
    if (!platform::InitMachine(dir_, options, &error)) {
      throw std::runtime_error("cannot create a test machine: " + error);
    }
    platform::Machine::Reset();
  }
  ~TempMachine() {
    platform::Machine::Reset();
    if (had_previous_) {
      setenv("VLM_MACHINE", previous_.c_str(), 1);
    } else {
      unsetenv("VLM_MACHINE");
    }
  }
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::string& dir() const { return dir_; }
  // A scratch directory beside the machine (host path), for media and outputs.
  std::string Scratch(const std::string& name) const {
    std::string path = root_ / name;
    std::filesystem::create_directories(path);
    return path;
  }
  // The host path of a Windows path of the machine.
  std::string Host(const std::string& windows_path) const {
    return platform::Machine::Current().HostPathOf(windows_path);
  }
  // Writes a file at a Windows path of the machine, creating its directories.
  void WriteFile(const std::string& windows_path, const std::string& bytes) const {
    std::filesystem::path host = Host(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  TempDir root_;
  std::string dir_;
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace vlm::testing
