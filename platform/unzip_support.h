// Host-side files of the archive reader.
//
// The reader addresses the extracted tree by UTF-8 components below a destination directory
// whose host path it resolved once. Every step below that directory refuses to pass
// through a symbolic link, so that an archive never writes outside its destination
// whatever the destination already holds. The archive itself may be named by its host
// path, which lets `vlmzip` work without a machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace vlm::platform {

// A file opened by host path (UTF-8). Errors of Read, Write and Seek raise the stream
// errors of FileStream; a failed write names the file by name().
class HostFile {
 public:
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() { Close(); }

  // Opens for reading; with kDenyWrite a writer elsewhere makes it fail as a sharing
  // violation.
  bool OpenRead(const std::string& host, ShareMode share, OpenFailure* failure);
  bool IsOpen() const { return handle_ != kNoHandle; }
  void Close();

  // The name errors give for the file: its host path, unless the opener names it the way
  // its user knows it (a machine path).
  const std::string& name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  size_t Read(void* buffer, size_t count);
  void Write(const void* data, size_t count);
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Size() const;

 private:
  friend class HostDirectory;
  NativeHandle handle_ = kNoHandle;
  std::string name_;
};

// True when the host path names an existing regular file.
bool HostFileExists(const std::string& host);
// The modification time of a host file as DOS date and time; false when it is missing.
bool HostFileDosTime(const std::string& host, uint32_t* dos);

// What the directories reached from one Open have learnt of the names below it; each
// backend keeps its own (one whose file system finds names without regard to case may keep
// nothing).
struct HostNameIndex;

// A directory by host path, and the files and directories below it.
//
// Every directory reached from one Open (by Sub, or as a copy) shares what it has learnt of
// the names in the folders below it, kept up to date by what it creates and deletes, so that
// an extraction of thousands of members reads each folder at most once. The knowledge lives
// as long as those objects do: a folder that someone else changes meanwhile is seen as it
// is by the next Open. Those objects may be used from several threads at once, on
// different names.
class HostDirectory {
 public:
  // Creates `host` and its missing parents when `create`; false (last error set) when it
  // is not a directory afterwards.
  bool Open(const std::string& host, bool create);

  // The subdirectory `name`, created when missing and `create`. A symbolic link (the host's
  // own error for a loop), a file in the way (kPathNotFound) or a name of "." or ".."
  // (kInvalidName) fails.
  bool Sub(const std::string& name, bool create, HostDirectory* sub) const;

  // `name` as it exists here: exactly, else the first entry equal to it without regard to
  // case (as names fold), else `name` itself.
  std::string Match(const std::string& name) const;

  bool FileExists(const std::string& name) const;
  // Creates or truncates the file `name`. A symbolic link in its place is refused (the
  // host's error for a loop); a file with the read-only attribute is refused
  // (kAccessDenied). A hidden or system file is replaced, keeping those attributes until
  // SetAttributes gives it others. `execute_bits` (0 or the 0111 bits of a Unix mode) are added to 0644
  // where the host keeps such bits.
  bool CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                  OpenFailure* failure) const;
  bool DeleteFile(const std::string& name) const;
  bool SetDosDateTime(const std::string& name, uint32_t dos) const;
  // Gives the file `name`, which `file` holds open from CreateFile with nothing left to
  // write, the DOS date and time `dos` and, unless `attributes` is null, those attributes
  // as SetAttributes stores them: through the open file where the host allows it, which on
  // Windows spares opening the file once more for each.
  bool StampFile(const std::string& name, HostFile& file, uint32_t dos, const uint32_t* attributes) const;
  // Stores the DOS attributes of the file `name`; attributes the file reports already are
  // not written again.
  bool SetAttributes(const std::string& name, uint32_t attributes) const;

  const std::string& host() const { return host_; }
  std::string PathOf(const std::string& name) const;

 private:
  std::string host_;
  std::shared_ptr<HostNameIndex> index_;
};

}  // namespace vlm::platform
