// Saves a picture of a window for review when the tests run under a display server.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <string>

namespace vlm::testing {

// Writes $VLM_SCREENSHOTS/NAME.png when VLM_SCREENSHOTS names a directory and a real display
// (Xvfb) is in use; on Qt's offscreen platform nothing is drawn worth keeping.
inline void SaveScreenshot(QWidget& window, const std::string& name) {
  QByteArray dir = qgetenv("VLM_SCREENSHOTS");
  if (dir.isEmpty() || QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
  QDir().mkpath(QString::fromUtf8(dir));
  window.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace vlm::testing
