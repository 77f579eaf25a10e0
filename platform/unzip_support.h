// Host-side files of the archive reader.
//
// Archive members may carry names that code page 1251 cannot hold (UTF-8 names), so the
// reader addresses the extracted tree by UTF-8 components below a destination directory
// whose host path it resolved once. Every step below that directory refuses to pass
// through a symbolic link, so that an archive never writes outside its destination
// whatever the destination already holds. The archive itself may be named by its host
// path, which lets `vlmzip` work without a machine.
#pragma once

#include <cstdint>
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
  bool IsOpen() const { return fd_ >= 0; }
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
  int fd_ = -1;
  std::string name_;
};

// True when the host path names an existing regular file.
bool HostFileExists(const std::string& host);
// The modification time of a host file as DOS date and time; false when it is missing.
bool HostFileDosTime(const std::string& host, uint32_t* dos);

// A directory by host path, and the files and directories below it.
class HostDirectory {
 public:
  // Creates `host` and its missing parents when `create`; false (last error set) when it
  // is not a directory afterwards.
  bool Open(const std::string& host, bool create);

  // The subdirectory `name`, created when missing and `create`. A symbolic link, a file in
  // the way or a name of "." or ".." fails (ELOOP, ENOTDIR, EINVAL).
  bool Sub(const std::string& name, bool create, HostDirectory* sub) const;

  // `name` as it exists here: exactly, else the first entry equal to it without regard to
  // case (code page 1251 folding), else `name` itself.
  std::string Match(const std::string& name) const;

  bool FileExists(const std::string& name) const;
  // Creates or truncates the file `name`. A symbolic link in its place is refused (ELOOP);
  // a file with the read-only attribute is refused (EACCES). `execute_bits` (0 or the
  // 0111 bits of a Unix mode) are added to 0644.
  bool CreateFile(const std::string& name, uint32_t execute_bits, HostFile* file,
                  OpenFailure* failure) const;
  bool DeleteFile(const std::string& name) const;
  bool SetDosDateTime(const std::string& name, uint32_t dos) const;
  bool SetAttributes(const std::string& name, uint32_t attributes) const;

  const std::string& host() const { return host_; }
  std::string PathOf(const std::string& name) const;

 private:
  std::string host_;
};

}  // namespace vlm::platform
