// Loads the pictures from the resources compiled into the program (drawn by draw.py).
#include "artwork/artwork.h"

namespace vlm::artwork {

QPixmap LeftLogo() { return QPixmap(QStringLiteral(":/artwork/leftlogo.bmp")); }
QPixmap Background() { return QPixmap(QStringLiteral(":/artwork/background.bmp")); }

}  // namespace vlm::artwork
