// An open object of the host as this layer's owners store it: a file descriptor on Linux, a
// HANDLE on Windows. Both fit an intptr_t and both backends use -1 for "none" (it is
// INVALID_HANDLE_VALUE on Windows), so the classes that own one need not show which it is.
#pragma once

#include <cstdint>

namespace vlm::platform {

using NativeHandle = intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace vlm::platform
