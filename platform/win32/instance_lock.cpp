// The single-instance lock of setup as the named mutex "Global\VelmoraSetup": the system
// releases it with the process however that ends, and a mutex abandoned by a process that
// died counts as free.
#include "platform/instance_lock.h"

#include <atomic>

#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// A mutex is recursive for its owning thread: a second lock of this process would get it
// again, so the process keeps count itself.
std::atomic<bool> g_held_here{false};

}  // namespace

struct SetupInstanceLock::Hold {
  HANDLE mutex = nullptr;
  ~Hold() {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    g_held_here = false;
  }
};

SetupInstanceLock::SetupInstanceLock() = default;
SetupInstanceLock::~SetupInstanceLock() = default;

SetupInstanceLock::Outcome SetupInstanceLock::Acquire() {
  if (hold_) return Outcome::kAcquired;
  if (g_held_here.exchange(true)) return Outcome::kHeldElsewhere;
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Global\\VelmoraSetup");
  if (!mutex) {
    g_held_here = false;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? Outcome::kHeldElsewhere
                                                   : Outcome::kUnavailable;
  }
  const DWORD waited = ::WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    g_held_here = false;
    return waited == WAIT_TIMEOUT ? Outcome::kHeldElsewhere : Outcome::kUnavailable;
  }
  hold_ = std::make_unique<Hold>();
  hold_->mutex = mutex;
  return Outcome::kAcquired;
}

}  // namespace vlm::platform
