// What the plug-in libraries and setup agree on in memory, checked when setup is compiled:
// a library built by another compiler (the subsystems' 32-bit DLLs) must find every byte of
// a call and of the tree record where it expects it.
#include <cstddef>
#include <cstdint>

#include "setup/plugins/dll_loader.h"

namespace {

// The results and flags are single bytes; numbers are 32-bit whatever the build.
static_assert(sizeof(VlmBool) == 1);
static_assert(sizeof(int32_t) == 4 && sizeof(uint32_t) == 4);

// A callback and an entry point are one machine pointer wide, as the libraries pass them.
static_assert(sizeof(VlmProgressCallBack) == sizeof(void*));
static_assert(sizeof(VlmSetTreePointerProc) == sizeof(void*));
#if defined(_WIN32) && !defined(_WIN64)
// The release build: 32-bit pointers, and the entry points use the stdcall convention.
static_assert(sizeof(void*) == 4, "the 32-bit build must have 32-bit pointers");
#endif

// The tree record: RestSize, OwnSize, the two flag bytes, then three length-prefixed texts,
// then ChildCount; packed, no padding anywhere.
static_assert(VLM_TREE_REST_SIZE_OFFSET == 0);
static_assert(VLM_TREE_OWN_SIZE_OFFSET == VLM_TREE_REST_SIZE_OFFSET + 4);
static_assert(VLM_TREE_SELECTED_FLAG_OFFSET == VLM_TREE_OWN_SIZE_OFFSET + 4);
static_assert(VLM_TREE_SELECTED_COPY_OFFSET == VLM_TREE_SELECTED_FLAG_OFFSET + 1);
static_assert(VLM_TREE_TEXTS_OFFSET == VLM_TREE_SELECTED_COPY_OFFSET + 1);
static_assert(VLM_TREE_FIXED_OWN_SIZE == 2 + 3 * 4);
static_assert(VLM_TREE_FIXED_SIZE == 3 * 4);

}  // namespace
