// Reading, writing and seeking an open file handle, shared by FileStream and HostFile.
//
// Win32 backend: only platform/win32 includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_stream.h"
#include "platform/native_handle.h"

namespace vlm::platform::win32 {

// The CreateFileW share flags of `share`: what other openers of the file may still do.
uint32_t ShareFlags(ShareMode share);

// Opens `wide_path`; false with `failure` filled when that fails. kCreate is CREATE_ALWAYS
// with normal attributes, which Windows refuses (ERROR_ACCESS_DENIED) over a hidden or
// system file.
bool OpenHandle(const std::wstring& wide_path, OpenMode mode, ShareMode share,
                NativeHandle* handle, OpenFailure* failure);
// Creates `wide_path` for reading and writing, or replaces the file there: with the hidden
// and system attributes an existing file has (Windows replaces such a file only when the
// create asks for them; the replacing file keeps them until its owner sets others), else
// with `attributes` (FILE_ATTRIBUTE_NORMAL: none).
bool ReplaceHandle(const std::wstring& wide_path, ShareMode share, NativeHandle* handle,
                   OpenFailure* failure, uint32_t attributes = 0x80);
void CloseNativeHandle(NativeHandle handle);
// Raise the stream errors of FileStream; `name` names the file in a write error.
size_t ReadHandle(NativeHandle handle, void* buffer, size_t count);
void WriteHandle(NativeHandle handle, const std::string& name, const void* data, size_t count);
int64_t SeekHandle(NativeHandle handle, int64_t offset, SeekOrigin origin);
int64_t HandleSize(NativeHandle handle);
// Opens `wide_path` for reading and reads it whole; false (last error set) on failure.
bool ReadWholeHandle(const std::wstring& wide_path, std::string* contents);

}  // namespace vlm::platform::win32
