// Generates the skin's artwork: the window background (JPEG), the six
// caption-button pictures and the program icon (PNG), each at natural size
// and at twice the size ("@2x"); the four navigation icons and the item
// close box (PNG, one size each: the icons are drawn scaled). Everything is drawn from code with fixed
// seeds, so running it again gives the same pictures.
//
//   vidorra_artwork <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "assets/artwork/program_icon.h"

namespace {

// Small fixed-seed generator: the same numbers on every machine.
struct Lcg {
  // Generator state. The seed fixes every number that follows.
  std::uint32_t s;
  double next() {
    // Arithmetic wraps modulo 2^32 through uint32 overflow.
    s = s * 1664525u + 1013904223u;
    // Keeps the top 24 bits and divides by 2^24, so the result lies in [0, 1). The largest state
    // gives (2^24 - 1) / 2^24.
    return (s >> 8) / double(1u << 24);
  }
};

// Drawing uses the logical 737 x 444 size, and the painter scale makes the image k times larger.
// For example, k = 2 gives 1474 x 888.
QImage background(int k) {
  const int W = 737, H = 444;
  // No alpha channel, because the result is saved as JPEG.
  QImage img(W * k, H * k, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(k, k);

  // Deep night-teal base, lighter towards the top-left.
  QLinearGradient base(0, 0, W, H);
  base.setColorAt(0.0, QColor(22, 58, 82));
  base.setColorAt(0.45, QColor(17, 44, 66));
  base.setColorAt(1.0, QColor(12, 30, 46));
  p.fillRect(QRectF(0, 0, W, H), base);

  // The centre sits 40 px above the top edge with radius 420, so the glow fades out before the
  // lower right.
  QRadialGradient sky(QPointF(150, -40), 420);
  sky.setColorAt(0, QColor(60, 140, 150, 150));
  sky.setColorAt(1, QColor(60, 140, 150, 0));
  p.fillRect(QRectF(0, 0, W, H), sky);

  // Aurora ribbons: soft bands of green and cyan sweeping across the top.
  struct Band {
    QColor colour;
    double y, amp, width, phase;
  };
  // Per band: colour, baseline y, wave amplitude, ribbon thickness and phase.
  const Band bands[] = {
      {QColor(81, 174, 81, 70), 70, 26, 46, 0.0},
      {QColor(60, 200, 170, 55), 95, 32, 34, 1.3},
      {QColor(120, 220, 140, 40), 52, 18, 22, 2.1},
      {QColor(40, 160, 200, 45), 128, 22, 40, 0.6},
  };
  for (const Band& b : bands) {
    QPainterPath path;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
      // x runs from -20 to W + 20 in 64 steps of about 12.1 px, so the ribbon ends lie off the
      // canvas.
      const double x = -20 + (W + 40) * i / double(steps);
      const double y = b.y + b.amp * std::sin(x / 140.0 + b.phase) + 0.5 * b.amp * std::sin(x / 61.0 + 2 * b.phase);
      i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
    }
    // The lower edge is walked back right to left, so the path closes into a ribbon. Its slightly
    // different wave frequencies make the thickness vary along the ribbon.
    for (int i = steps; i >= 0; --i) {
      const double x = -20 + (W + 40) * i / double(steps);
      const double y =
          b.y + b.width + b.amp * std::sin(x / 150.0 + b.phase + 0.4) + 0.4 * b.amp * std::sin(x / 67.0 + 2 * b.phase);
      path.lineTo(x, y);
    }
    path.closeSubpath();
    // The gradient spans the band's vertical reach and is transparent at both ends, with full
    // colour at 0.45, so both edges fade.
    QLinearGradient g(0, b.y - b.amp, 0, b.y + b.width + b.amp);
    QColor top = b.colour, bottom = b.colour;
    top.setAlpha(0);
    bottom.setAlpha(0);
    g.setColorAt(0, top);
    g.setColorAt(0.45, b.colour);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
  }

  // Bokeh: soft discs of light, denser near the top.
  Lcg rng{20261213u};
  // Each disc takes numbers in a fixed order: x, y, r, alpha, colour. Changing that order or the
  // count changes every later disc and star. pow(u, 1.6) pushes y towards the top, within the top
  // 80%.
  for (int i = 0; i < 46; ++i) {
    const double x = rng.next() * W, y = std::pow(rng.next(), 1.6) * H * 0.8, r = 2 + rng.next() * 14;
    // Alpha runs from 18 to 57.
    const int a = 18 + int(rng.next() * 40);
    QRadialGradient d(QPointF(x, y), r);
    const QColor c = rng.next() < 0.5 ? QColor(150, 235, 190) : QColor(140, 210, 240);
    d.setColorAt(0, QColor(c.red(), c.green(), c.blue(), a));
    d.setColorAt(0.7, QColor(c.red(), c.green(), c.blue(), a / 2));
    d.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
    // The empty pen also carries on to the stars below.
    p.setPen(Qt::NoPen);
    p.setBrush(d);
    p.drawEllipse(QPointF(x, y), r, r);
  }

  // Tiny stars.
  for (int i = 0; i < 120; ++i) {
    // The stars continue the same sequence after the 46 discs and stay in the top half.
    const double x = rng.next() * W, y = rng.next() * H * 0.5;
    // Alpha runs from 40 to 129.
    p.setBrush(QColor(255, 255, 255, 40 + int(rng.next() * 90)));
    const double r = 0.35 + rng.next() * 0.6;
    p.drawEllipse(QPointF(x, y), r, r);
  }

  // A gentle darkening towards the content area keeps controls readable.
  QLinearGradient shade(0, 110, 0, H);
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 10, 20, 70));
  // The fill starts at y = 110, so the aurora area above stays undarkened.
  p.fillRect(QRectF(0, 110, W, H - 110), shade);
  return img;
}

// A caption-button glyph: white strokes with a soft shadow below.
enum Glyph { Help, Menu, Minimize, Maximize, Restore, Close };

// Coordinates are offsets from the centre of the w x h button, in logical pixels.
QPainterPath glyphPath(Glyph g, double w, double h) {
  QPainterPath p;
  const double cx = w / 2, cy = h / 2;
  switch (g) {
    case Help:
      p.moveTo(cx - 3, cy - 2.5);
      p.cubicTo(cx - 3, cy - 6.2, cx + 3.2, cy - 6.2, cx + 3.2, cy - 2.6);
      p.cubicTo(cx + 3.2, cy - 0.4, cx, cy - 0.2, cx, cy + 2);
      // The dot is a 0.3 px segment that the round cap draws as a round spot.
      p.moveTo(cx, cy + 4.3);
      p.lineTo(cx, cy + 4.6);
      break;
    case Menu:
      for (double y : {cy - 3.5, cy, cy + 3.5}) {
        p.moveTo(cx - 5, y);
        p.lineTo(cx + 5, y);
      }
      break;
    case Minimize:
      p.moveTo(cx - 5, cy + 3.5);
      p.lineTo(cx + 5, cy + 3.5);
      break;
    case Maximize: p.addRoundedRect(QRectF(cx - 5, cy - 4.5, 10, 9), 1.2, 1.2); break;
    // A front box plus only the visible part of the box behind it.
    case Restore:
      p.addRoundedRect(QRectF(cx - 5, cy - 2, 8, 7), 1, 1);
      p.moveTo(cx - 2.5, cy - 2);
      p.lineTo(cx - 2.5, cy - 4.5);
      p.lineTo(cx + 5.5, cy - 4.5);
      p.lineTo(cx + 5.5, cy + 2.5);
      p.lineTo(cx + 3, cy + 2.5);
      break;
    case Close:
      p.moveTo(cx - 4, cy - 4);
      p.lineTo(cx + 4, cy + 4);
      p.moveTo(cx + 4, cy - 4);
      p.lineTo(cx - 4, cy + 4);
      break;
  }
  return p;
}

QImage captionButton(Glyph g, int k) {
  // Close is 38 px wide and the others 26; all are 18 high.
  const int w = g == Close ? 38 : 26, h = 18;
  QImage img(w * k, h * k, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(k, k);
  const QPainterPath path = glyphPath(g, w, h);
  QPen shadow(QColor(0, 20, 30, 110), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(shadow);
  // The shadow is drawn first, 0.8 px lower and wider (2.6 against 1.5 or 1.7), so it shows around
  // the white stroke.
  p.drawPath(path.translated(0, 0.8));
  QPen pen(QColor(255, 255, 255, 240), g == Close ? 1.7 : 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawPath(path);
  return img;
}

// A glossy glyph of the navigation icons: soft drop shadow, a two-colour
// body with a dark rim, and a white sheen over its upper part. Coordinates
// are in a 128 x 128 design space.
void glossy(QPainter& p, const QPainterPath& shape, const QColor& top, const QColor& bottom) {
  // save and restore leave the caller's pen, brush and clip as they were.
  p.save();
  p.setPen(Qt::NoPen);
  // Six copies offset 1.2 to 7.2 px down, each at alpha 14. Where they overlap near the shape, the
  // shadow is darkest.
  for (int i = 6; i >= 1; --i) {
    p.setBrush(QColor(0, 16, 24, 14));
    p.drawPath(shape.translated(0, 1.2 * i));
  }
  const QRectF b = shape.boundingRect();
  QLinearGradient body(b.topLeft(), b.bottomLeft());
  body.setColorAt(0, top);
  body.setColorAt(1, bottom);
  p.setBrush(body);
  p.setPen(QPen(bottom.darker(190), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(shape);
  // The clip keeps the sheen ellipse inside the shape.
  p.setClipPath(shape);
  QPainterPath sheen;
  // The ellipse runs from top - 0.75h to top + 0.45h, where the sheen gradient also ends.
  sheen.addEllipse(QRectF(b.left() - b.width() * 0.25, b.top() - b.height() * 0.75, b.width() * 1.5, b.height() * 1.2));
  QLinearGradient sg(b.topLeft(), QPointF(b.left(), b.top() + b.height() * 0.45));
  sg.setColorAt(0, QColor(255, 255, 255, 150));
  sg.setColorAt(1, QColor(255, 255, 255, 25));
  p.fillPath(sheen, sg);
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.6));
  p.drawPath(shape.translated(0, 0));
  p.restore();
}

enum NavIcon { Home, Load, Suggest, Upgrade };

// The scale maps the 128 design space onto size pixels. For example, 48 gives 0.375.
QImage navIcon(NavIcon which, int size, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage img(size, size, format);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 128.0, size / 128.0);
  switch (which) {
    case Home: {
      // A house: pitched roof over a body with a door and a window.
      QPainterPath roof;
      roof.moveTo(64, 12);
      roof.lineTo(120, 62);
      roof.lineTo(106, 62);
      roof.lineTo(64, 25);
      roof.lineTo(22, 62);
      roof.lineTo(8, 62);
      roof.closeSubpath();
      QPainterPath body;
      body.moveTo(64, 30);
      body.lineTo(104, 65);
      body.lineTo(104, 116);
      body.lineTo(24, 116);
      body.lineTo(24, 65);
      body.closeSubpath();
      QPainterPath door;
      door.addRoundedRect(QRectF(54, 80, 20, 36), 4, 4);
      QPainterPath window;
      window.addRoundedRect(QRectF(80, 72, 14, 14), 2.5, 2.5);
      // The door and window are cut out of the body, and the roof drawn next lies over it.
      glossy(p, body.subtracted(door).subtracted(window), QColor(126, 222, 130), QColor(36, 140, 92));
      glossy(p, roof, QColor(255, 196, 92), QColor(224, 104, 20));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 236, 170, 230));
      // The pane is drawn 1.5 px inside the cut-out window, so a dark gap stays around it.
      p.drawRoundedRect(QRectF(81.5, 73.5, 11, 11), 2, 2);
      break;
    }
    case Load: {
      // A download arrow dropping into an open tray.
      QPainterPath tray;
      tray.moveTo(12, 78);
      tray.lineTo(30, 78);
      tray.lineTo(30, 98);
      tray.lineTo(98, 98);
      tray.lineTo(98, 78);
      tray.lineTo(116, 78);
      tray.lineTo(116, 112);
      tray.quadTo(116, 118, 110, 118);
      tray.lineTo(18, 118);
      tray.quadTo(12, 118, 12, 112);
      tray.closeSubpath();
      QPainterPath arrow;
      arrow.moveTo(50, 8);
      arrow.lineTo(78, 8);
      arrow.lineTo(78, 50);
      arrow.lineTo(100, 50);
      arrow.lineTo(64, 90);
      arrow.lineTo(28, 50);
      arrow.lineTo(50, 50);
      arrow.closeSubpath();
      glossy(p, tray, QColor(150, 214, 240), QColor(40, 110, 170));
      glossy(p, arrow, QColor(120, 240, 150), QColor(30, 150, 80));
      break;
    }
    case Suggest: {
      // A speech bubble with a pencil writing into it.
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(8, 14, 100, 74), 22, 22);
      QPainterPath tail;
      tail.moveTo(28, 80);
      tail.lineTo(20, 110);
      tail.lineTo(54, 84);
      tail.closeSubpath();
      // Uniting the bubble and tail gives a single outline and a single sheen.
      bubble = bubble.united(tail);
      glossy(p, bubble, QColor(255, 214, 120), QColor(236, 128, 24));
      p.setPen(QPen(QColor(120, 56, 0, 200), 6, Qt::SolidLine, Qt::RoundCap));
      for (double y : {38.0, 52.0}) p.drawLine(QPointF(28, y), QPointF(78, y));
      p.drawLine(QPointF(28, 66), QPointF(58, 66));
      QPainterPath pencil;
      pencil.moveTo(84, 104);
      pencil.lineTo(88, 86);
      pencil.lineTo(114, 60);
      pencil.lineTo(124, 70);
      pencil.lineTo(98, 96);
      pencil.closeSubpath();
      glossy(p, pencil, QColor(130, 226, 210), QColor(24, 128, 140));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 40, 40, 220));
      QPainterPath tip;
      tip.moveTo(84, 104);
      tip.lineTo(86, 95);
      tip.lineTo(93, 102);
      tip.closeSubpath();
      p.drawPath(tip);
      break;
    }
    case Upgrade: {
      // An up arrow in a round badge, circled by a refresh arc.
      QPainterPath badge;
      badge.addEllipse(QRectF(14, 14, 100, 100));
      glossy(p, badge, QColor(110, 210, 240), QColor(24, 104, 160));
      QPainterPath arrow;
      arrow.moveTo(64, 28);
      arrow.lineTo(94, 62);
      arrow.lineTo(76, 62);
      arrow.lineTo(76, 96);
      arrow.lineTo(52, 96);
      arrow.lineTo(52, 62);
      arrow.lineTo(34, 62);
      arrow.closeSubpath();
      glossy(p, arrow, QColor(150, 250, 150), QColor(40, 170, 70));
      break;
    }
  }
  return img;
}

// The close box of a navigation item: a 7 x 5 cross, white over a faint
// dark rim so it reads on any gloss.
QImage navCloseBox() {
  // Set pixel by pixel, so no painter and no premultiplied format are needed.
  QImage img(7, 5, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const char* rows[] = {".X...X.", "..X.X..", "...X...", "..X.X..", ".X...X."};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // 'X' gives white. A cell next to an 'X' on the left or right gets the faint rim; for
      // example, row 0 rims x = 0, 2, 4 and 6.
      if (rows[y][x] == 'X') img.setPixelColor(x, y, QColor(255, 255, 255, 235));
      else if ((x > 0 && rows[y][x - 1] == 'X') || (x < 6 && rows[y][x + 1] == 'X'))
        img.setPixelColor(x, y, QColor(0, 30, 40, 70));
    }
  return img;
}

// Control pictures: the 13x13 check-box square and its tick, the 7x4 combo
// arrow and the four 7x4 / 4x7 up-down arrows. Drawn at k times the size.
QImage checkBox(int k) {
  QImage img(13 * k, 13 * k, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(k, k);
  QLinearGradient face(0, 0, 0, 13);
  face.setColorAt(0, QColor(255, 255, 255, 235));
  face.setColorAt(1, QColor(214, 236, 226, 235));
  p.setPen(QPen(QColor(20, 60, 60, 190), 1));
  p.setBrush(face);
  // The 0.5 offsets put one-pixel lines on pixel centres, keeping them sharp at k = 1.
  p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1.5, 1.5, 10, 10), 1.5, 1.5);
  return img;
}

QImage checkMark(int k) {
  QImage img(13 * k, 13 * k, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(k, k);
  QPainterPath tick;
  // Three points make a short stroke down and a long stroke up.
  tick.moveTo(3, 6.6);
  tick.lineTo(5.4, 9.2);
  tick.lineTo(10.2, 3.6);
  p.setPen(QPen(QColor(0, 95, 95, 255), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  return img;
}

enum class Arrow { Up, Down, Left, Right };

QImage arrow(Arrow a, int k) {
  const bool across = a == Arrow::Left || a == Arrow::Right;
  // Up and Down are 7 x 4; Left and Right are 4 x 7. Each triangle fills its whole box.
  const int w = across ? 4 : 7, h = across ? 7 : 4;
  QImage img(w * k, h * k, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(k, k);
  QPolygonF tri;
  switch (a) {
    case Arrow::Down: tri << QPointF(0, 0) << QPointF(7, 0) << QPointF(3.5, 4); break;
    case Arrow::Up: tri << QPointF(0, 4) << QPointF(7, 4) << QPointF(3.5, 0); break;
    case Arrow::Right: tri << QPointF(0, 0) << QPointF(0, 7) << QPointF(4, 3.5); break;
    case Arrow::Left: tri << QPointF(4, 0) << QPointF(4, 7) << QPointF(0, 3.5); break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(24, 70, 64, 235));
  p.drawPolygon(tri);
  return img;
}

bool save(const QImage& img, const QString& path, const char* format, int quality = -1) {
  // A quality of -1 uses the format's default. On failure the path is printed.
  if (!img.save(path, format, quality)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Arguments after the folder are ignored.
  if (argc < 2) {
    std::fprintf(stderr, "usage: vidorra_artwork <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // A folder that cannot be made shows up as save failures.
  QDir().mkpath(out.path());
  bool ok = true;
  for (int k : {1, 2}) {
    const QString sfx = k == 1 ? QString() : QStringLiteral("@2x");
    ok &= save(background(k), out.filePath("background" + sfx + ".jpg"), "JPEG", 92);
    const std::pair<Glyph, const char*> buttons[] = {{Help, "help"},         {Menu, "menu"},
                                                     {Minimize, "minimize"}, {Maximize, "maximize"},
                                                     {Restore, "restore"},   {Close, "close"}};
    for (const auto& [g, name] : buttons)
      ok &= save(captionButton(g, k), out.filePath(QStringLiteral("caption_%1%2.png").arg(name, sfx)), "PNG");
    // The icon is 32 px, and 64 px at k = 2.
    ok &= save(vidorra::artwork::programIcon(32 * k), out.filePath("icon" + sfx + ".png"), "PNG");
    ok &= save(checkBox(k), out.filePath("check_box" + sfx + ".png"), "PNG");
    ok &= save(checkMark(k), out.filePath("check_mark" + sfx + ".png"), "PNG");
    // The combo arrow is the same picture as the down arrow.
    ok &= save(arrow(Arrow::Down, k), out.filePath("combo_arrow" + sfx + ".png"), "PNG");
    const std::pair<Arrow, const char*> arrows[] = {
        {Arrow::Up, "up"}, {Arrow::Down, "down"}, {Arrow::Left, "left"}, {Arrow::Right, "right"}};
    for (const auto& [a, name] : arrows)
      ok &= save(arrow(a, k), out.filePath(QStringLiteral("updown_%1%2.png").arg(name, sfx)), "PNG");
  }
  // The navigation icons and close box are drawn once each, at their own sizes.
  ok &= save(navIcon(Home, 128), out.filePath("nav_home.png"), "PNG");
  // 16 bits per channel.
  ok &= save(navIcon(Load, 48, QImage::Format_RGBA64_Premultiplied), out.filePath("nav_load.png"), "PNG");
  ok &= save(navIcon(Suggest, 256), out.filePath("nav_suggest.png"), "PNG");
  ok &= save(navIcon(Upgrade, 128), out.filePath("nav_upgrade.png"), "PNG");
  ok &= save(navCloseBox(), out.filePath("nav_close.png"), "PNG");
  // Every save is attempted even after a failure. Any failure gives exit code 1.
  return ok ? 0 : 1;
}
