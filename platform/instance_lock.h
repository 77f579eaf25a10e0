// The machine-wide lock that lets one run of setup at a time work on a machine.
//
// Two runs would empty and refill one installation directory under each other and record
// files that are gone. The lock goes with the process however it ends: on the emulated
// machine it is the file TEMP\vlmsetup.lck held open without sharing (the file itself
// stays, harmless); on Windows the named mutex "Global\VelmoraSetup", where a mutex
// abandoned by a process that died counts as free.
#pragma once

#include <memory>

namespace vlm::platform {

class SetupInstanceLock {
 public:
  enum class Outcome {
    kAcquired,
    kHeldElsewhere,  // another run holds it
    kUnavailable,    // the lock cannot be made (no temporary directory): the run goes on
  };

  SetupInstanceLock();
  SetupInstanceLock(const SetupInstanceLock&) = delete;
  SetupInstanceLock& operator=(const SetupInstanceLock&) = delete;
  ~SetupInstanceLock();

  // Takes the lock for as long as this object lives.
  Outcome Acquire();

 private:
  struct Hold;  // the backend's hold on the lock: the open file, the mutex
  std::unique_ptr<Hold> hold_;
};

}  // namespace vlm::platform
