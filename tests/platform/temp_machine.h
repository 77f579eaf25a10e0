// A fresh machine in a temporary directory for each test, with VLM_MACHINE pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"

namespace vlm::platform::testing {

class TempMachine : public ::testing::Test {
 protected:
  void SetUp() override { Start(MachineOptions{}); }

  void Start(MachineOptions options) {
    char tmpl[] = "/tmp/vlm-machine-XXXXXX";
    root_ = mkdtemp(tmpl);
    dir_ = root_ + "/machine";
    ::setenv("VLM_MACHINE", dir_.c_str(), 1);
    ::unsetenv("VLM_ENV");
    Machine::Reset();
    ResetEnvironment();
    std::string error;
    if (options.tools_dir.empty()) options.tools_dir = root_;
    ASSERT_TRUE(InitMachine(dir_, options, &error)) << error;
    saved_cwd_ = std::filesystem::current_path();
  }

  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    Machine::Reset();
    ResetEnvironment();
    std::filesystem::remove_all(root_);
  }

  // Creates a host file under the temporary root (outside the machine).
  std::string HostFile(const std::string& name, const std::string& contents = "x") {
    std::string path = root_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << contents;
    return path;
  }
  // The host path of C:'s root.
  std::string DriveC() const { return Machine::Current().FindDrive('C')->host_root; }

  std::string root_;  // canonical? /tmp is not a link on the hosts we run on
  std::string dir_;
  std::filesystem::path saved_cwd_ = std::filesystem::current_path();
};

}  // namespace vlm::platform::testing
