// The check images of the subsystem tree.
#include "setup/ui/qt/check_images.h"

#include <QPainter>
#include <QPixmap>

namespace vlm::qt {
namespace {

QPixmap Draw(bool ticked, bool grey) {
  QPixmap image(16, 16);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // A 13-pixel box in the middle, as a check box of the time has it; a grey ground marks a
  // subsystem of which only a part is chosen.
  const QRect box(1, 1, 12, 12);
  painter.fillRect(box, grey ? QColor(176, 176, 176) : QColor(Qt::white));
  painter.setPen(QColor(128, 128, 128));
  painter.drawLine(box.topLeft(), box.topRight());
  painter.drawLine(box.topLeft(), box.bottomLeft());
  painter.setPen(QColor(255, 255, 255));
  painter.drawLine(box.bottomLeft(), box.bottomRight());
  painter.drawLine(box.topRight(), box.bottomRight());
  painter.setPen(QColor(64, 64, 64));
  painter.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
  painter.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
  if (ticked) {
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    // The tick: three rows thick, from the left middle down, then up to the right.
    for (int d = 0; d < 3; ++d) {
      painter.drawLine(4, 6 + d, 6, 8 + d);
      painter.drawLine(6, 8 + d, 10, 4 + d);
    }
  }
  return image;
}

}  // namespace

QIcon CheckImage(int index) {
  // Drawn on each call: a static pixmap would outlive the application object.
  return QIcon(Draw(index == 0 || index == 1, index == 1 || index == 3));
}

}  // namespace vlm::qt
