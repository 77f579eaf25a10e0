// File calls of the machine: existence, size, deletion, renaming, copying, atomic replace.
//
// Paths are Windows paths (UTF-8); on the emulated machine also host paths
// ("/..."). Calls report failure by their result and leave the reason in GetLastError().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/last_error.h"

namespace vlm::platform {

// True when `path` names a file (not a directory).
bool FileExists(const std::string& path);
// The size in bytes, or -1.
int64_t GetFileSize(const std::string& path);

// Deletes a file, or a link itself (a symbolic link or junction, also one that leads to a
// directory), never its target. A read-only file, one on a read-only drive and a directory
// fail with kAccessDenied.
bool DeleteFile(const std::string& path);

// Renames a file or directory. Without `replace_existing` an existing target fails with
// kFileExists; with it, a read-only target fails with kAccessDenied. A change of letter
// case alone renames the entry.
bool MoveFile(const std::string& from, const std::string& to, bool replace_existing = false);

// Copies a file with its contents, modification time, attributes and host permission bits
// (without set-user-id, set-group-id and sticky). With `fail_if_exists` an existing target
// fails with kFileExists; a read-only or hidden target always fails with kAccessDenied, as
// CopyFileW does: whoever means to replace such a file clears its attributes first.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);

// The whole contents of `path`; false (last error set) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* contents);

// Replaces (or creates) `path` with `contents` so that a crash at any moment leaves either
// the old file or the new one: a temporary file in the same directory is written, flushed
// to the disk and renamed over the old one. A hidden or system file is replaced too, and the
// new one keeps those attributes. Returns false when any of that fails, and for a read-only
// file.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

}  // namespace vlm::platform
