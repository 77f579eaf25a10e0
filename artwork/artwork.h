// The project's pictures: the left logo (153 x 327) and the background (640 x 480).
#pragma once

#include <QPixmap>

namespace vlm::artwork {

QPixmap LeftLogo();
QPixmap Background();

}  // namespace vlm::artwork
