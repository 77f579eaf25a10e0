// qt_screen_grab FILE.png: saves the whole screen of the display, window manager's frames and
// all, as the desktop scripts' screenshots.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_screen_grab FILE.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "qt_screen_grab: cannot save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
