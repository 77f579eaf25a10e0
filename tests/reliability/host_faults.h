// Fault injection for the reliability tests: the Nth call of one kind of host file call
// fails with a chosen errno (through the platform's table g_host), or the Nth write or sync
// of the registry database fails inside SQLite (through a wrapping default VFS), or the disk
// has only N bytes free.
//
// One fault is armed at a time; it fires once, except the nearly full disk: every file
// write, new directory (a 4096-byte block) and write of the registry's journal (the
// database lies on the same disk) takes its bytes from the N free ones, and one that does
// not fit fails with ENOSPC while smaller ones later may still fit. Freed space is not given
// back, and the database file itself is left alone: a checkpoint rewrites pages in place,
// and its failure loses nothing that the journal does not hold. The worker calls the table
// from its own thread, so the counters are atomic.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/emulated/host_calls.h"

namespace vlm::testing {

enum class FaultKind { kOpen, kWrite, kRename, kMkdir, kFsync, kUnlink, kDbWrite, kDbSync, kDiskFull };

inline const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kOpen: return "open";
    case FaultKind::kWrite: return "write";
    case FaultKind::kRename: return "rename";
    case FaultKind::kMkdir: return "mkdir";
    case FaultKind::kFsync: return "fsync";
    case FaultKind::kUnlink: return "unlink";
    case FaultKind::kDbWrite: return "db-write";
    case FaultKind::kDbSync: return "db-sync";
    case FaultKind::kDiskFull: return "disk-full";
  }
  return "?";
}

class HostFault {
 public:
  // Arms the fault: the `nth` call of `kind` from now on fails with `error`.
  HostFault(FaultKind kind, int nth, int error) {
    countdown_ = nth;
    nth_ = nth;
    fired_ = 0;
    error_ = error;
    auto& real = platform::RealHostCalls();
    (void)real;
    switch (kind) {
      case FaultKind::kOpen:
        platform::g_host.open = [](const char* p, int f, mode_t m) {
          return Hit() ? Fail<int>() : platform::RealHostCalls().open(p, f, m);
        };
        break;
      case FaultKind::kWrite:
        platform::g_host.write = [](int fd, const void* d, size_t n) {
          return Hit() ? Fail<ssize_t>() : platform::RealHostCalls().write(fd, d, n);
        };
        break;
      case FaultKind::kRename:
        platform::g_host.rename = [](const char* a, const char* b) {
          return Hit() ? Fail<int>() : platform::RealHostCalls().rename(a, b);
        };
        break;
      case FaultKind::kMkdir:
        platform::g_host.mkdir = [](const char* p, mode_t m) {
          return Hit() ? Fail<int>() : platform::RealHostCalls().mkdir(p, m);
        };
        break;
      case FaultKind::kFsync:
        platform::g_host.fsync = [](int fd) {
          return Hit() ? Fail<int>() : platform::RealHostCalls().fsync(fd);
        };
        break;
      case FaultKind::kUnlink:
        platform::g_host.unlink = [](const char* p) {
          return Hit() ? Fail<int>() : platform::RealHostCalls().unlink(p);
        };
        break;
      case FaultKind::kDbWrite:
      case FaultKind::kDbSync:
        db_kind_ = kind;
        InstallVfs();
        break;
      case FaultKind::kDiskFull:
        platform::g_host.write = [](int fd, const void* d, size_t n) {
          return Take(n) ? platform::RealHostCalls().write(fd, d, n) : Fail<ssize_t>();
        };
        platform::g_host.mkdir = [](const char* p, mode_t m) {
          struct stat st;
          const bool exists = platform::RealHostCalls().stat(p, &st) == 0;
          return exists || Take(kBlock) ? platform::RealHostCalls().mkdir(p, m) : Fail<int>();
        };
        db_kind_ = kind;
        InstallVfs();
        break;
    }
  }
  ~HostFault() {
    platform::RestoreHostCalls();
    db_kind_ = FaultKind::kOpen;
  }
  HostFault(const HostFault&) = delete;
  HostFault& operator=(const HostFault&) = delete;

  bool Fired() const { return fired_.load() > 0; }
  // The calls of the armed kind so far (until the fault fires); for the nearly full disk,
  // the bytes taken.
  int Calls() const { return nth_ - countdown_.load(); }

  // The errno a database fault stands for picks SQLite's code: ENOSPC is a full disk,
  // anything else an I/O error.
  static int SqliteCode() { return error_ == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE; }

 private:
  static bool Hit() { return countdown_.fetch_sub(1) == 1 && (++fired_, true); }
  // The nearly full disk: takes `n` of the free bytes (countdown_) when they fit.
  static constexpr size_t kBlock = 4096;
  static bool Take(size_t n) {
    int free = countdown_.load();
    while (static_cast<size_t>(std::max(free, 0)) >= n) {
      if (countdown_.compare_exchange_weak(free, free - static_cast<int>(n))) return true;
    }
    ++fired_;
    return false;
  }
  template <typename T>
  static T Fail() {
    errno = error_;
    return static_cast<T>(-1);
  }

  // --- the SQLite side: a default VFS that forwards to the real one -------------------------
  struct File {
    sqlite3_file base;
    bool main_db;
    sqlite3_file* real;  // placed right after this struct
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Write(sqlite3_file* f, const void* d, int n, sqlite3_int64 o) {
    if (db_kind_ == FaultKind::kDbWrite && Hit()) return SqliteCode();
    if (db_kind_ == FaultKind::kDiskFull && !reinterpret_cast<File*>(f)->main_db &&
        !Take(static_cast<size_t>(n))) {
      return SQLITE_FULL;
    }
    return Real(f)->pMethods->xWrite(Real(f), d, n, o);
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (db_kind_ == FaultKind::kDbSync && Hit()) return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
  }
  static int Close(sqlite3_file* f) {
    int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
  }
#define VLM_FORWARD(name, sig, args) \
  static int name sig { return Real(f)->pMethods->x##name args; }
  VLM_FORWARD(Read, (sqlite3_file* f, void* d, int n, sqlite3_int64 o), (Real(f), d, n, o))
  VLM_FORWARD(Truncate, (sqlite3_file* f, sqlite3_int64 s), (Real(f), s))
  VLM_FORWARD(FileSize, (sqlite3_file* f, sqlite3_int64* s), (Real(f), s))
  VLM_FORWARD(Lock, (sqlite3_file* f, int l), (Real(f), l))
  VLM_FORWARD(Unlock, (sqlite3_file* f, int l), (Real(f), l))
  VLM_FORWARD(CheckReservedLock, (sqlite3_file* f, int* r), (Real(f), r))
  VLM_FORWARD(FileControl, (sqlite3_file* f, int op, void* a), (Real(f), op, a))
  VLM_FORWARD(SectorSize, (sqlite3_file* f), (Real(f)))
  VLM_FORWARD(DeviceCharacteristics, (sqlite3_file* f), (Real(f)))
  VLM_FORWARD(ShmMap, (sqlite3_file* f, int p, int s, int e, void volatile** m), (Real(f), p, s, e, m))
  VLM_FORWARD(ShmLock, (sqlite3_file* f, int o, int n, int fl), (Real(f), o, n, fl))
  VLM_FORWARD(ShmUnmap, (sqlite3_file* f, int d), (Real(f), d))
  VLM_FORWARD(Fetch, (sqlite3_file* f, sqlite3_int64 o, int n, void** p), (Real(f), o, n, p))
  VLM_FORWARD(Unfetch, (sqlite3_file* f, sqlite3_int64 o, void* p), (Real(f), o, p))
#undef VLM_FORWARD
  static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
    static const sqlite3_io_methods methods = {
        3,        Close,     Read,           Write,    Truncate,   Sync,
        FileSize, Lock,      Unlock,         CheckReservedLock, FileControl, SectorSize,
        DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int rc = real->xOpen(real, name, file->real, flags, out);
    f->pMethods = rc == SQLITE_OK ? &methods : nullptr;
    return rc;
  }

  static void InstallVfs() {
    static sqlite3_vfs vfs = [] {
      sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
      sqlite3_vfs v = *real;
      v.zName = "vlm-fault";
      v.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
      v.pAppData = real;
      v.xOpen = Open;
      return v;
    }();
    sqlite3_vfs_register(&vfs, 1);
  }

  static inline std::atomic<int> countdown_{0};
  static inline int nth_ = 0;
  static inline std::atomic<int> fired_{0};
  static inline int error_ = 0;
  static inline std::atomic<FaultKind> db_kind_{FaultKind::kOpen};
};

}  // namespace vlm::testing
