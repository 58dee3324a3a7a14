// Writes the program icon into a hicolor icon theme folder for the desktop:
// PNG pictures of every usual size and a scalable SVG, all from the same
// painting as the skin's icon.
//
//   vidorra_desktop_icons <theme folder> <icon name>
// writes <theme folder>/<N>x<N>/apps/<icon name>.png and
// <theme folder>/scalable/apps/<icon name>.svg.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cstdio>

#include "assets/artwork/program_icon.h"

namespace {

bool writeWhole(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    std::fprintf(stderr, "vidorra_desktop_icons: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

QByteArray png(int size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  vidorra::artwork::programIcon(size).save(&buffer, "PNG");
  return bytes;
}

QByteArray svg(const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&buffer);
  gen.setSize(QSize(128, 128));
  gen.setViewBox(QRectF(0, 0, 128, 128));
  gen.setTitle(title);
  {
    QPainter p(&gen);
    p.setRenderHint(QPainter::Antialiasing);
    vidorra::artwork::paintProgramIcon(p, 128);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: vidorra_desktop_icons <theme folder> <icon name>\n");
    return 2;
  }
  const QString theme = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  bool ok = true;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    ok &= writeWhole(QStringLiteral("%1/%2x%2/apps/%3.png").arg(theme).arg(size).arg(name), png(size));
  ok &= writeWhole(QStringLiteral("%1/scalable/apps/%2.svg").arg(theme, name), svg(QStringLiteral("Vidorra")));
  return ok ? 0 : 1;
}
