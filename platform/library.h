// Dynamic libraries of the machine: LoadLibrary, GetProcAddress, FreeLibrary.
//
// A name is looked up in the Windows search order (".DLL" added when it has no extension;
// a trailing "." means none) and the host file is opened with RTLD_NOW | RTLD_LOCAL. The
// library's own dependencies are the host loader's business.
#pragma once

#include <string>

namespace vlm::platform {

using ModuleHandle = void*;

// Null on failure, with the reason in LibraryErrorText().
ModuleHandle LoadLibrary(const std::string& name);
void* GetProcAddress(ModuleHandle module, const std::string& name);
bool FreeLibrary(ModuleHandle module);

// Why the calling thread's last LoadLibrary or GetProcAddress failed: the Windows wording
// for a library that was not found, else the host loader's own reason.
std::string LibraryErrorText();

}  // namespace vlm::platform
