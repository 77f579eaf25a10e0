// The subsystem tree's four check images (ImageList), drawn rather than loaded.
#pragma once

#include <QIcon>

namespace vlm::qt {

// 0 ticked on transparent ground, 1 ticked on grey, 2 empty on transparent, 3 empty on grey;
// 16 x 16 pixels each.
QIcon CheckImage(int index);

}  // namespace vlm::qt
