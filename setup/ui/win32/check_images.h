// The four check images of the subsystem tree: 0 ticked, 1 ticked on grey (a part chosen),
// 2 empty, 3 empty on grey.
#pragma once

#include "platform/win32_ui/win32_api.h"

namespace vlm::win32 {

// An image list of the four, `size` pixels square; the caller destroys it.
HIMAGELIST MakeCheckImages(int size);

}  // namespace vlm::win32
