// File calls of the system: paths, existence, deletion and atomic replacement.
#pragma once

#include <string>
#include <string_view>

namespace vlm::platform {

// The host path (UTF-8) of a path of the system (code page 1251).
std::string HostPath(const std::string& path);

bool FileExists(const std::string& path);
bool DeleteFile(const std::string& path);

// Replaces (or creates) `path` with `contents` so that a crash at any moment leaves either
// the old file or the new one: a temporary file in the same directory is written, flushed
// to the disk and renamed over the old one. Returns false when any of that fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

// The Windows wording of an errno value (or kSharingViolation), as error messages show it.
std::string SystemErrorText(int code);

}  // namespace vlm::platform
