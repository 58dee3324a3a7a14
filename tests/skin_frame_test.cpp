// The skin's drawing layer and window frame, on real widgets under the
// offscreen platform: renderers painted into images and checked at chosen
// pixels, and the frame's numeric rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "skin/animation_clock.h"
#include "skin/draw.h"
#include "skin/frame_paint.h"
#include "skin/skin_window.h"
#include "skin/tooltip.h"
#include "tests/support/gui_events.h"

using namespace vidorra::skin;

namespace {

QByteArray art(const char* name) {
  QFile f(QStringLiteral(":/vidorra/skin/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray solidPicture(QSize size, QColor c, const char* format = "PNG") {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(c);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return out;
}

struct Rgba {
  int r, g, b, a;
};
Rgba at(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);  // unpremultiplied
  return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

std::vector<ButtonKind> kinds(const SkinRecord& r) {
  std::vector<ButtonKind> k;
  for (const auto& b : r.buttons) k.push_back(b.kind);
  return k;
}

using vidorra::test::sendMouse;

class SkinFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    skinRecords().clear();
    skin = std::make_unique<SkinWindow>();
    setSkinWindow(skin.get());
    skin->captionPictures.menu = art("caption_menu.png");
    skin->captionPictures.minimize = art("caption_minimize.png");
    skin->captionPictures.maximize = art("caption_maximize.png");
    skin->captionPictures.restore = art("caption_restore.png");
    skin->captionPictures.close = art("caption_close.png");
    skin->captionPictures.help = art("caption_help.png");
  }
  void TearDown() override {
    AnimationClock::instance().setManual(false);
    windows.clear();
    setSkinWindow(nullptr);
    skin.reset();
    skinRecords().clear();
  }
  QWidget* makeWindow(QSize size = {737, 444}, Qt::WindowFlags flags = Qt::Window) {
    windows.push_back(std::make_unique<QWidget>(nullptr, flags));
    windows.back()->resize(size);
    return windows.back().get();
  }
  // A 737 x 444 window in a known theme colour, with menu button and the
  // program's status bar.
  int attachPlain(QWidget* w, Colour colour = rgb(40, 80, 120)) {
    ThemeOptions t;
    t.colour = colour;
    skin->setTheme(t);
    AttachOptions o;
    o.captionHeight = 110;
    o.menuButton = true;
    o.statusHeight = 25;
    o.statusParts = std::vector<StatusPart>{{550, {}, {}, 0}, {20, {}, {}, 0}, {-1, {}, {}, 0}};
    skin->attachWindow(w, o);
    return skin->recordIndex(w);
  }

  std::unique_ptr<SkinWindow> skin;
  std::vector<std::unique_ptr<QWidget>> windows;
};

// --- drawing layer ----------------------------------------------------------

TEST(SkinDraw, RoundedShapesLeaveTheCornersOpen) {
  QImage img = emptyBitmap({40, 30});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(roundedRect(0, 0, 40, 30, 16), Qt::red);
  p.end();
  QImage big = emptyBitmap({300, 300});
  QPainter b(&big);
  b.setRenderHint(QPainter::Antialiasing);
  b.fillPath(roundedTop(0, 0, 300, 300, 500), Qt::blue);  // radius clamped to 100
  b.end();
  EXPECT_EQ(qAlpha(big.pixel(10, 10)), 0);
  EXPECT_EQ(qAlpha(big.pixel(40, 40)), 255);
  EXPECT_EQ(qAlpha(big.pixel(1, 299)), 255);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(39, 29)), 0);
  EXPECT_EQ(img.pixel(20, 15), qRgba(255, 0, 0, 255));

  QImage top = emptyBitmap({40, 30});
  QPainter q(&top);
  q.setRenderHint(QPainter::Antialiasing);
  q.fillPath(roundedTopRight(0, 0, 40, 30, 20), Qt::green);
  q.end();
  EXPECT_EQ(qAlpha(top.pixel(0, 0)), 255);    // top-left stays square
  EXPECT_EQ(qAlpha(top.pixel(39, 0)), 0);     // top-right is rounded
  EXPECT_EQ(qAlpha(top.pixel(39, 29)), 255);  // bottom stays square
}

TEST(SkinDraw, PicturesFromBytes) {
  const Picture broken(QByteArray("not a picture at all"));
  EXPECT_TRUE(broken.isNull());
  EXPECT_EQ(broken.width(), 0);
  EXPECT_EQ(broken.height(), 0);
  EXPECT_TRUE(broken.toPng().isEmpty());
  QImage img = emptyBitmap({8, 8});
  {
    QPainter p(&img);
    broken.draw(p, QRectF(0, 0, 8, 8));
    broken.draw(p, QPointF(0, 0));
  }
  EXPECT_EQ(img.pixel(4, 4), 0u);
  EXPECT_TRUE(Picture(QByteArray()).isNull());

  const Picture jpeg(solidPicture({10, 6}, QColor(200, 100, 50), "JPEG"));
  ASSERT_EQ(jpeg.width(), 10);
  EXPECT_EQ(jpeg.height(), 6);
  EXPECT_EQ(jpeg.pixel(10, 0), 0u);
  EXPECT_EQ(jpeg.pixel(-1, 0), 0u);
  const Picture again(jpeg.toPng());
  EXPECT_EQ(again.width(), 10);
  EXPECT_EQ(again.pixel(3, 3), jpeg.pixel(3, 3));

  // Pixels and the average colour are straight colours: a half-transparent
  // pixel reads its own colour, not half of it.
  const QByteArray halfBytes = solidPicture({20, 20}, QColor(200, 100, 50, 128));
  const Picture half(halfBytes);
  const QRgb p = half.pixel(5, 5);
  EXPECT_NEAR(qRed(p), 200, 2);
  EXPECT_NEAR(qGreen(p), 100, 2);
  EXPECT_NEAR(qBlue(p), 50, 2);
  EXPECT_EQ(qAlpha(p), 128);
  const Colour average = averageColour(halfBytes);
  EXPECT_NEAR(static_cast<int>(average & 0xFF), 200, 2);
  EXPECT_NEAR(static_cast<int>((average >> 8) & 0xFF), 100, 2);
  EXPECT_NEAR(static_cast<int>((average >> 16) & 0xFF), 50, 2);
}

TEST(SkinDraw, ColoursAndGradients) {
  EXPECT_EQ(rgb(34, 202, 221), 14535202u);
  const QColor c = argb(rgb(1, 2, 3), 77);
  EXPECT_EQ(c.red(), 1);
  EXPECT_EQ(c.blue(), 3);
  EXPECT_EQ(c.alpha(), 77);
  EXPECT_EQ(colourOf(c), rgb(1, 2, 3));

  QImage img = emptyBitmap({10, 100});
  QLinearGradient g = verticalGradient(QRectF(0, 0, 10, 100), Qt::black, Qt::black);
  setPresetBlend(g, {{0, QColor(255, 0, 0)}, {0.5, QColor(0, 255, 0)}, {1, QColor(0, 0, 255)}});
  QPainter p(&img);
  p.fillRect(img.rect(), g);
  p.setPen(gradientPen(QBrush(Qt::white), 1));
  p.end();
  EXPECT_GT(qRed(img.pixel(5, 1)), 240);
  EXPECT_GT(qGreen(img.pixel(5, 50)), 240);
  EXPECT_GT(qBlue(img.pixel(5, 98)), 240);
}

TEST(SkinDraw, TooltipToolsByIdAndRectangle) {
  QWidget owner;
  TooltipObject tips;
  tips.create(&owner);
  EXPECT_EQ(tips.owner(), &owner);
  tips.addTool(QRect(0, 0, 10, 10), QStringLiteral("关闭"), 1);
  tips.addTool(QRect(20, 0, 10, 10), QStringLiteral("最小化"), 2);
  ASSERT_NE(tips.toolAt({5, 5}), nullptr);
  EXPECT_EQ(tips.toolAt({5, 5})->id, 1);
  EXPECT_EQ(tips.toolAt({15, 5}), nullptr);
  tips.newToolRect(1, QRect(40, 0, 10, 10));
  tips.updateToolText(2, QStringLiteral("还原"));
  EXPECT_EQ(tips.toolAt({5, 5}), nullptr);
  EXPECT_EQ(tips.toolAt({45, 5})->id, 1);
  EXPECT_EQ(tips.toolAt({25, 5})->text, QStringLiteral("还原"));
  tips.newToolRect(9, QRect(0, 0, 100, 100));  // unknown id: nothing
  EXPECT_EQ(tips.tools().size(), 2u);
}

// The tip window shows in the object's colours, wrapped to its maximum
// width, as a plain box or as a rounded balloon with a stem.
TEST(SkinDraw, TooltipShowsItsColoursWidthAndShape) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  for (const bool balloon : {false, true}) {
    SCOPED_TRACE(balloon ? "balloon" : "box");
    TooltipObject tips;
    tips.create(&owner, balloon);
    tips.setBackgroundColour(QColor(250, 240, 120));
    tips.setTextColour(QColor(0, 0, 160));
    tips.setMaximumWidth(90);
    const QString text = QStringLiteral("关闭窗口并退出程序，未保存的内容将会丢失");
    tips.addTool(QRect(0, 0, 50, 50), text, 1);
    QHelpEvent ask(QEvent::ToolTip, QPoint(10, 10), owner.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&owner, &ask);
    QWidget* tip = tips.window();
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip, &owner);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_LE(tip->width(), 90);
    EXPECT_GE(tip->height(), 2 * QFontMetrics(tip->font()).height());  // wrapped
    const QImage img = tip->grab().toImage();
    EXPECT_TRUE(
        img.save(vidorra::test::outputDir() + (balloon ? "/skin_tooltip_balloon.png" : "/skin_tooltip_box.png")));
    const QPoint inside(tip->width() / 2, tip->height() - 4);
    EXPECT_EQ(img.pixelColor(inside.x(), tip->height() - 3), QColor(250, 240, 120));
    bool ink = false;
    for (int y = 0; y < img.height() && !ink; ++y)
      for (int x = 0; x < img.width() && !ink; ++x) {
        const QColor c = img.pixelColor(x, y);
        ink = c.blue() > 120 && c.red() < 80 && c.green() < 80;
      }
    EXPECT_TRUE(ink) << "no text in the text colour";
    EXPECT_EQ(tip->mask().isEmpty(), !balloon);
    if (balloon) {
      EXPECT_FALSE(tip->mask().contains(QPoint(0, 8)));                 // a rounded corner
      EXPECT_FALSE(tip->mask().contains(QPoint(tip->width() - 1, 0)));  // beside the stem
      EXPECT_TRUE(tip->mask().contains(QPoint(16, 2)));                 // the stem
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&owner, &leave);
    EXPECT_FALSE(tip->isVisible());
  }
}

// --- attaching ----------------------------------------------------------------

TEST_F(SkinFrame, CaptionHeightIsAtLeast25) {
  const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 25}, {0, 25},  {-5, 25},  {10, 25},
                                                      {24, 25},           {25, 25}, {110, 110}};
  for (const auto& [given, want] : cases) {
    QWidget* w = makeWindow();
    AttachOptions o;
    o.captionHeight = given;
    skin->attachWindow(w, o);
    const int idx = skin->recordIndex(w);
    ASSERT_GT(idx, 0);
    EXPECT_EQ(skin->record(idx)->captionHeight, want) << given.value_or(-999);
  }
}

TEST_F(SkinFrame, AttachingTwiceChangesNothing) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  ASSERT_EQ(idx, 1);
  AttachOptions other;
  other.captionHeight = 40;
  other.helpButton = true;
  skin->attachWindow(w, other);
  EXPECT_EQ(skinRecords().size(), 1u);
  EXPECT_EQ(skin->record(1)->captionHeight, 110);
  EXPECT_EQ(skin->record(1)->buttons.size(), 4u);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(SkinFrame, CaptionButtonsFollowFlagsAndWindowFlags) {
  struct Case {
    Qt::WindowFlags flags;
    bool help, menu;
    std::vector<ButtonKind> kinds;
    int rowWidth;
  };
  const Qt::WindowFlags custom = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
  const Case cases[] = {
      {Qt::Window, false, false, {ButtonKind::Minimize, ButtonKind::Maximize, ButtonKind::Close}, 26 + 26 + 38 + 2 + 3},
      {Qt::Window,
       true,
       true,
       {ButtonKind::Help, ButtonKind::MainMenu, ButtonKind::Minimize, ButtonKind::Maximize, ButtonKind::Close},
       4 * 26 + 38 + 4 + 3},
      {custom, false, true, {ButtonKind::MainMenu, ButtonKind::Close}, 26 + 38 + 1 + 3},
      {custom | Qt::WindowMinimizeButtonHint, false, false, {ButtonKind::Minimize, ButtonKind::Close}, 26 + 38 + 1 + 3},
      {custom | Qt::WindowMaximizeButtonHint, false, false, {ButtonKind::Maximize, ButtonKind::Close}, 26 + 38 + 1 + 3},
  };
  for (const Case& c : cases) {
    QWidget* w = makeWindow({737, 444}, c.flags);
    AttachOptions o;
    o.helpButton = c.help;
    o.menuButton = c.menu;
    skin->attachWindow(w, o);
    const SkinRecord& r = *skin->record(skin->recordIndex(w));
    EXPECT_EQ(kinds(r), c.kinds);
    EXPECT_EQ(r.rowWidth, c.rowWidth);
    EXPECT_EQ(r.rowHeight, 22);
    EXPECT_EQ(r.buttons.back().width, 38);
    EXPECT_EQ(r.tooltips.tools().size(), c.kinds.size());
  }
}

// The caption buttons' tips always show: also while another window is the
// active one.
TEST_F(SkinFrame, CaptionButtonTipsShowOnAnInactiveWindow) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  w->show();
  QWidget* other = makeWindow({200, 100});
  other->show();
  other->activateWindow();
  QApplication::processEvents();
  ASSERT_FALSE(w->isActiveWindow());
  SkinRecord& r = *skin->record(idx);
  skin->renderFrame(idx, false);
  const QPoint over = r.buttons.back().hit.center().toPoint();
  ASSERT_EQ(r.tooltips.toolAt(over)->text, QStringLiteral("关闭"));
  QTest::mouseMove(w, over);
  // The toolkit asks for the tip after its wake-up delay.
  QDeadlineTimer deadline(10000);
  while (!(r.tooltips.window() && r.tooltips.window()->isVisible()) && !deadline.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_NE(r.tooltips.window(), nullptr);
  EXPECT_TRUE(r.tooltips.window()->isVisible());
}

// A label in the caption takes no mouse of its own: what it is given goes
// on to the window, where it neither maximizes nor moves it.
TEST_F(SkinFrame, ChildrenInTheCaptionNeitherMaximizeNorMove) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  auto* label = new QLabel(QStringLiteral("label"), w);
  label->setGeometry(20, 30, 200, 20);
  w->show();
  const QPoint start = w->pos();
  const QPoint at(40, 10);
  QTest::mouseDClick(label, Qt::LeftButton, {}, at);
  EXPECT_FALSE(skin->record(idx)->maximized);
  QTest::mousePress(label, Qt::LeftButton, {}, at);
  sendMouse(label, QEvent::MouseMove, at, label->mapToGlobal(at) + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
  QTest::mouseRelease(label, Qt::LeftButton, {}, at);
  EXPECT_EQ(w->pos(), start);
  // Beside it, the caption's own area still does both.
  QTest::mouseDClick(w, Qt::LeftButton, {}, {300, 40});
  EXPECT_TRUE(skin->record(idx)->maximized);
}

TEST_F(SkinFrame, DoubleClickOnTheCaptionTogglesMaximizeOnlyWithTheButton) {
  QWidget* noMax = makeWindow({737, 444}, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
  skin->attachWindow(noMax);
  sendMouse(noMax, QEvent::MouseButtonDblClick, {300, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(skin->record(1)->maximized);

  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  w->show();
  sendMouse(w, QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(skin->record(idx)->maximized);
  sendMouse(w, QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(skin->record(idx)->maximized);
  sendMouse(w, QEvent::MouseButtonDblClick, {300, 200}, Qt::LeftButton, Qt::LeftButton);  // below the caption
  EXPECT_FALSE(skin->record(idx)->maximized);
}

// Maximizing makes the window as large as its track sizes allow, never
// larger: a window whose track sizes are both its size keeps that size;
// one with the default track sizes covers the screen's free area. Restoring
// brings the size from before back.
TEST_F(SkinFrame, MaximizeStaysWithinTheTrackSizes) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const struct {
    bool fixed;
    QSize maximized;
  } cases[] = {{true, {737, 444}}, {false, screen->availableGeometry().size()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixed ? "track sizes 737 x 444" : "default track sizes");
    QWidget* w = makeWindow();
    const int idx = attachPlain(w);
    if (c.fixed) {
      ASSERT_EQ(setTrackSizes(w, 737, 444, 737, 444), 1);
    }
    w->show();
    QApplication::processEvents();
    const int maximize = skin->findMaximizeButton(idx);
    ASSERT_GT(maximize, 0);
    skin->pressCaptionButton(idx, maximize);
    QApplication::processEvents();
    EXPECT_TRUE(skin->record(idx)->maximized);
    EXPECT_EQ(w->size(), c.maximized);
    EXPECT_LE(w->width(), std::max(737, skin->record(idx)->maxTrack.width()));
    skin->pressCaptionButton(idx, maximize);
    QApplication::processEvents();
    EXPECT_FALSE(skin->record(idx)->maximized);
    EXPECT_EQ(w->size(), QSize(737, 444));
    // The double click on the caption does the same.
    sendMouse(w, QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->size(), c.maximized);
    sendMouse(w, QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(737, 444));
  }
}

TEST_F(SkinFrame, StatusPartsShareTheBar) {
  QWidget* w = makeWindow();
  const SkinRecord& r = *skin->record(attachPlain(w));
  EXPECT_EQ(r.statusRect, QRect(3, 444 - 3 - 25 - 1, 731, 25));
  ASSERT_EQ(r.statusPartRects.size(), 3u);
  EXPECT_EQ(r.statusPartRects[0], QRect(3, 415, 550, 25));
  EXPECT_EQ(r.statusPartRects[1], QRect(553, 415, 20, 25));
  EXPECT_EQ(r.statusPartRects[2], QRect(573, 415, 161, 25));

  QWidget* one = makeWindow();
  AttachOptions o;
  o.statusHeight = 20;
  skin->attachWindow(one, o);
  const SkinRecord& r1 = *skin->record(skin->recordIndex(one));
  ASSERT_EQ(r1.statusPartRects.size(), 1u);
  EXPECT_EQ(r1.statusPartRects[0], QRect(3, 444 - 3 - 20 - 1, 731, 20));

  // After a size change the last part takes what remains.
  w->show();
  w->setMaximumSize(2000, 2000);
  w->resize(800, 444);
  EXPECT_EQ(skin->record(1)->statusPartRects[2].width(), 800 - 6 - 570);
}

TEST_F(SkinFrame, StatusTextAndStyleRefuseWhatIsNotThere) {
  QWidget* loose = makeWindow();
  EXPECT_FALSE(skin->setStatusText(loose, 1, "x"));
  EXPECT_FALSE(skin->setStatusStyle(loose));
  EXPECT_FALSE(skin->setMenuHandler(loose, [] {}));
  EXPECT_EQ(setTrackSizes(loose, 1, 1, 1, 1), 0);
  EXPECT_FALSE(skin->setWindowPicture(loose, art("background.jpg")));
  QWidget* w = makeWindow();
  attachPlain(w);
  EXPECT_FALSE(skin->setStatusText(w, 0, "x"));
  EXPECT_FALSE(skin->setStatusText(w, 4, "x"));
  EXPECT_TRUE(skin->setStatusText(w, 3, "x"));
  EXPECT_FALSE(skin->setWindowPicture(w, QByteArray()));
  EXPECT_EQ(setTrackSizes(w, 737, 444, 737, 444), 1);
  EXPECT_EQ(w->minimumSize(), QSize(737, 444));
  EXPECT_EQ(w->maximumSize(), QSize(737, 444));
  EXPECT_EQ(setTrackSizes(w), 1);
  EXPECT_EQ(w->minimumSize(), QSize(200, 150));
}

TEST_F(SkinFrame, HitTestAndEdgeZones) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);  // menu, minimize, maximize, close
  const SkinRecord& r = *skin->record(idx);
  ASSERT_EQ(r.rowWidth, 122);
  EXPECT_EQ(r.rowX, 737 - 122 + 1);
  EXPECT_EQ(r.buttons[0].hit, QRectF(618, 1, 26, 18));
  EXPECT_EQ(r.buttons[3].hit, QRectF(699, 1, 40, 18));
  const struct {
    int x, y, want;
  } hits[] = {{618, 5, 0},  {619, 5, 1}, {643, 5, 1}, {644, 5, 0},  {646, 5, 2}, {700, 10, 4},
              {736, 18, 4}, {700, 1, 0}, {700, 2, 4}, {700, 19, 0}, {615, 5, 0}, {700, 30, 0}};
  for (const auto& h : hits) EXPECT_EQ(skin->hitCaptionButton(idx, h.x, h.y), h.want) << h.x << "," << h.y;
  EXPECT_EQ(skin->findMaximizeButton(idx), 3);
  EXPECT_EQ(skin->captionButtonsRect(w), QRect(616, 0, 122, 22));

  const struct {
    QPoint p;
    Qt::CursorShape shape;
  } zones[] = {{{0, 200}, Qt::SizeHorCursor},   {{736, 200}, Qt::SizeHorCursor},   {{300, 0}, Qt::SizeVerCursor},
               {{300, 443}, Qt::SizeVerCursor}, {{2, 2}, Qt::SizeFDiagCursor},     {{736, 30}, Qt::SizeHorCursor},
               {{5, 440}, Qt::SizeBDiagCursor}, {{733, 440}, Qt::SizeFDiagCursor}, {{300, 200}, Qt::ArrowCursor},
               {{0, 10}, Qt::SizeFDiagCursor},  {{0, 11}, Qt::SizeHorCursor}};
  for (const auto& z : zones) {
    skin->updateSizeCursor(idx, z.p, w->rect());
    EXPECT_EQ(w->cursor().shape(), z.shape) << z.p.x() << "," << z.p.y();
  }
}

TEST_F(SkinFrame, DraggingMovesTheWindowWhenThePlatformWillNot) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  w->move(100, 100);
  w->show();
  const QPoint start = w->pos();
  sendMouse(w, QEvent::MouseButtonPress, {300, 60}, Qt::LeftButton, Qt::LeftButton);
  // The move starts once the pointer has passed the drag distance.
  EXPECT_EQ(skin->record(idx)->manualEdges, -1);
  // The pointer moves on the screen while the window has not followed yet.
  sendMouse(w, QEvent::MouseMove, {300, 60}, w->mapToGlobal(QPoint(300, 60)) + QPoint(15, 10), Qt::NoButton,
            Qt::LeftButton);
  if (skin->record(idx)->manualEdges < 0) GTEST_SKIP() << "the platform moves the window itself";
  EXPECT_EQ(skin->record(idx)->manualEdges, 0);
  EXPECT_EQ(w->pos(), start + QPoint(15, 10));
  sendMouse(w, QEvent::MouseButtonRelease, {315, 70}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(skin->record(idx)->manualEdges, -1);

  // From the left edge the window is resized, its right edge staying.
  const QRect before = w->geometry();
  sendMouse(w, QEvent::MouseButtonPress, {1, 200}, Qt::LeftButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, {1, 200}, w->mapToGlobal(QPoint(1, 200)) + QPoint(30, 0), Qt::NoButton,
            Qt::LeftButton);
  EXPECT_EQ(skin->record(idx)->manualEdges, static_cast<int>(Qt::LeftEdge));
  EXPECT_EQ(w->geometry(), before.adjusted(30, 0, 0, 0));
  sendMouse(w, QEvent::MouseButtonRelease, {1, 200}, Qt::LeftButton, Qt::NoButton);

  // Pressing inside the caption-button row starts nothing.
  sendMouse(w, QEvent::MouseButtonPress, {630, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(skin->record(idx)->manualEdges, -1);
  sendMouse(w, QEvent::MouseButtonRelease, {500, 300}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(SkinFrame, ButtonActions) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  w->show();
  skin->pressCaptionButton(idx, 1);  // menu without a handler: nothing
  int menus = 0;
  ASSERT_TRUE(skin->setMenuHandler(w, [&] { ++menus; }));
  skin->pressCaptionButton(idx, 1);
  EXPECT_EQ(menus, 1);
  skin->pressCaptionButton(idx, 0);
  skin->pressCaptionButton(idx, 9);
  EXPECT_EQ(menus, 1);
  int custom = 0;
  ASSERT_TRUE(skin->addCaptionButton(w, art("caption_help.png"), QStringLiteral("自定义"), [&] { ++custom; }));
  EXPECT_EQ(skin->record(idx)->buttons.front().kind, ButtonKind::Custom);
  EXPECT_EQ(skin->record(idx)->rowWidth, 122 + 27);
  skin->pressCaptionButton(idx, 1);
  EXPECT_EQ(custom, 1);
  skin->pressCaptionButton(idx, 5);  // close always closes
  EXPECT_FALSE(w->isVisible());
}

// --- themes ---------------------------------------------------------------------

TEST_F(SkinFrame, ThemeRules) {
  const Colour start = skin->theme.colour;
  skin->theme.highlight = rgb(1, 2, 3);
  skin->setTheme({});  // nothing supplied: nothing changes
  EXPECT_EQ(skin->theme.colour, start);
  EXPECT_EQ(skin->theme.highlight, rgb(1, 2, 3));

  ThemeOptions picture;
  picture.pictureBytes = solidPicture({60, 40}, QColor(10, 20, 30));
  skin->setTheme(picture);
  EXPECT_EQ(skin->themeColour(), rgb(10, 20, 30));  // the picture's average
  EXPECT_EQ(skin->theme.layout, PictureLayout::TopLeft);
  EXPECT_EQ(skin->theme.picture, *picture.pictureBytes);  // layout 4 keeps the bytes
  EXPECT_EQ(skin->theme.highlight, rgb(34, 202, 221));

  ThemeOptions colourOnly;
  colourOnly.colour = rgb(200, 0, 0);
  skin->setTheme(colourOnly);
  EXPECT_TRUE(skin->theme.picture.isEmpty());
  EXPECT_EQ(skin->themeColour(), rgb(200, 0, 0));

  ThemeOptions follow;
  follow.colour = rgb(0, 90, 0);
  follow.highlight = -1;
  skin->setTheme(follow);
  EXPECT_EQ(skin->theme.highlight, rgb(0, 90, 0));

  ThemeOptions given;
  given.colour = rgb(5, 5, 5);
  given.highlight = rgb(81, 174, 81);
  skin->setTheme(given);
  EXPECT_EQ(skin->theme.highlight, 5353041u);
}

TEST_F(SkinFrame, BlendedPicturesFadeIntoTheThemeColour) {
  const QByteArray red = solidPicture({100, 200}, QColor(255, 0, 0));
  const Picture right(blendPicture(red, rgb(0, 0, 255), FadeSide::Right));
  ASSERT_EQ(right.width(), 100);
  EXPECT_EQ(right.pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_GT(qBlue(right.pixel(99, 0)), 240);
  EXPECT_LT(qRed(right.pixel(99, 0)), 15);
  EXPECT_GT(qBlue(right.pixel(0, 199)), 240);  // bottom band: 30 % of the width high
  EXPECT_EQ(right.pixel(0, 200 - 31), qRgba(255, 0, 0, 255));
  const Picture left(blendPicture(red, rgb(0, 0, 255), FadeSide::Left));
  EXPECT_GT(qBlue(left.pixel(0, 0)), 240);
  EXPECT_EQ(left.pixel(99, 0), qRgba(255, 0, 0, 255));
  EXPECT_TRUE(blendPicture("junk", 0, FadeSide::Left).isEmpty());
  EXPECT_EQ(averageColour("junk"), 0u);
}

// --- rendering ------------------------------------------------------------------

TEST_F(SkinFrame, FrameCornersBorderAndFill) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  for (qreal scale : {1.0, 2.0}) {
    skin->record(idx)->deviceScale = scale;
    skin->renderFrame(idx, false);
    const QImage& f = skin->record(idx)->frame;
    ASSERT_EQ(f.size(), QSize(737 * scale, 444 * scale));
    const int s = static_cast<int>(scale);
    EXPECT_EQ(at(f, 0, 0).a, 0) << scale;  // outside the rounded corner
    for (QPoint c : {QPoint(f.width() - 1, 0), QPoint(0, f.height() - 1), QPoint(f.width() - 1, f.height() - 1)})
      EXPECT_LT(at(f, c.x(), c.y()).a, 128) << scale;
    const Rgba outer = at(f, 300 * s, 0);  // black alpha 180 over the fill
    EXPECT_EQ(outer.a, 255);
    EXPECT_NEAR(outer.b, 120 * 75 / 255, 4);
    const Rgba inner = at(f, 300 * s, 1 * s);  // white alpha 180 over the fill
    EXPECT_NEAR(inner.b, 120 + (255 - 120) * 180 / 255, 4);
    EXPECT_NEAR(inner.r, 40 + (255 - 40) * 180 / 255, 4);
    const Rgba side = at(f, 0, 222 * s);
    EXPECT_NEAR(side.r, 40 * 75 / 255, 4);
    const Rgba fill = at(f, 300 * s, 200 * s);
    EXPECT_EQ(fill.r, 40);
    EXPECT_EQ(fill.g, 80);
    EXPECT_EQ(fill.b, 120);
  }
}

TEST_F(SkinFrame, GlowAlphaGrowsWithTheFadeSteps) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  skin->theme.highlight = rgb(81, 174, 81);
  const SkinRecord& r = *skin->record(idx);
  auto glowAt = [&](int button, int alpha) {
    QImage img = emptyBitmap({737, 30});
    QPainter p(&img);
    skin->paintButtonGlow(p, idx, button, alpha);
    p.end();
    const QRectF d(r.buttons[button - 1].hit.x() - 1, 1, r.buttons[button - 1].width, 18);
    return at(img, static_cast<int>(d.x() + 5), static_cast<int>(d.y() + 6));
  };
  const Rgba s0 = glowAt(2, 0), s4 = glowAt(2, 30 * 4), s8 = glowAt(2, 30 * 8);
  EXPECT_EQ(s0.a, 0);
  EXPECT_GT(s4.a, 40);
  EXPECT_GT(s8.a, s4.a + 30);
  EXPECT_GT(s8.g, s8.r);  // the highlight colour
  EXPECT_GT(s8.g, s8.b);
  const Rgba close = glowAt(4, 240);
  EXPECT_GT(close.r, close.g + 40);  // the close button glows red
}

TEST_F(SkinFrame, StatusTextIsDrawnWithASoftGlow) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w, rgb(20, 40, 60));
  StatusStyle style;
  style.inverted = false;
  style.glow = true;
  ASSERT_TRUE(skin->setStatusStyle(w, style));
  skin->renderFrame(idx, false);
  const QImage empty = skin->record(idx)->frame.copy();
  ASSERT_TRUE(skin->setStatusText(w, 1, "Version 1.2.1 WWWW"));
  skin->paintStatusPart(idx, nullptr, false, 1);
  const QImage& f = skin->record(idx)->frame;
  const QRect part = skin->record(idx)->statusPartRects[0];
  int glow = 0, dark = 0;
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x < part.left() + 140; ++x) {
      const int before = qGray(empty.pixel(x, y)), now = qGray(f.pixel(x, y));
      if (now > before + 40) ++glow;  // white glow around the letters
      if (now < before - 30) ++dark;  // the black letters themselves
    }
  EXPECT_GT(glow, 50);
  EXPECT_GT(dark, 30);
  // Nothing outside the part changed.
  const QRect other = skin->record(idx)->statusPartRects[2];
  for (int x = other.left(); x <= other.right(); x += 7)
    EXPECT_EQ(f.pixel(x, other.center().y()), empty.pixel(x, other.center().y()));
}

TEST_F(SkinFrame, ACaptionButtonIsRedrawnAlone) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  skin->renderFrame(idx, false);
  const QImage before = skin->record(idx)->frame.copy();
  skin->paintCaptionButton(idx, 2, nullptr, false, 240);
  const QImage& after = skin->record(idx)->frame;
  const QRectF hit = skin->record(idx)->buttons[1].hit;
  int changedInside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 590; x < 737; ++x) {
      const bool inside = x >= hit.x() - 4 && x <= hit.x() + 26 && y <= 20;
      if (before.pixel(x, y) != after.pixel(x, y)) {
        EXPECT_TRUE(inside) << x << "," << y;
        ++changedInside;
      }
    }
  EXPECT_GT(changedInside, 100);
  // Back to normal restores the very same pixels.
  skin->paintCaptionButton(idx, 2, nullptr, false, 0);
  EXPECT_EQ(skin->record(idx)->frame, before);
}

TEST_F(SkinFrame, FadeSequenceOnAControlledClock) {
  QWidget* w = makeWindow();
  const int idx = attachPlain(w);
  AnimationClock::instance().setManual(true);
  w->show();
  skin->renderFrame(idx, false);
  SkinRecord& r = *skin->record(idx);
  auto centre = [&](int b) { return r.buttons[b - 1].hit.center().toPoint(); };
  auto probe = [&](int b) { return r.frame.pixel(static_cast<int>(r.buttons[b - 1].hit.x() + 3), 6); };
  const QRgb normal1 = probe(1);

  sendMouse(w, QEvent::MouseMove, centre(1));
  EXPECT_TRUE(r.timerRunning);
  EXPECT_EQ(r.hotButton, 1);
  EXPECT_EQ(r.fadeIn.button, 1);
  EXPECT_EQ(r.fadeIn.step, 0);
  std::vector<int> greens;
  for (int i = 0; i < 8; ++i) {
    skin->fadeStep(idx);
    const QRgb now = probe(1);  // distance from the normal look grows
    greens.push_back(std::abs(qRed(now) - qRed(normal1)) + std::abs(qGreen(now) - qGreen(normal1)) +
                     std::abs(qBlue(now) - qBlue(normal1)));
  }
  EXPECT_EQ(r.fadeIn.step, 8);
  EXPECT_TRUE(std::is_sorted(greens.begin(), greens.end())) << ::testing::PrintToString(greens);
  EXPECT_GT(greens.back(), greens.front());
  skin->fadeStep(idx);  // a finished fade stays where it is
  EXPECT_EQ(r.fadeIn.step, 8);

  // Quickly across: button 2 fades in, 1 fades out; then 3 arrives before
  // the fade-out of 1 is done, so 1 snaps back to normal at once.
  sendMouse(w, QEvent::MouseMove, centre(2));
  EXPECT_EQ(r.fadeOut.button, 1);
  EXPECT_EQ(r.fadeIn.button, 2);
  skin->fadeStep(idx);
  skin->fadeStep(idx);
  EXPECT_EQ(r.fadeOut.step, 2);
  EXPECT_NE(probe(1), normal1);
  sendMouse(w, QEvent::MouseMove, centre(3));
  EXPECT_EQ(probe(1), normal1);
  EXPECT_EQ(r.fadeOut.button, 2);
  EXPECT_EQ(r.fadeOut.step, 0);
  EXPECT_EQ(r.fadeIn.button, 3);

  // Off the row but still in the window: the fade-out runs to its end,
  // then the animation stops and forgets its state.
  sendMouse(w, QEvent::MouseMove, {300, 200});
  EXPECT_FALSE(r.timerRunning);
  EXPECT_EQ(r.fadeOut.button, 3);
  for (int i = 0; i < 7; ++i) skin->fadeStep(idx);
  EXPECT_EQ(r.fadeOut.button, 3);
  skin->fadeStep(idx);
  EXPECT_EQ(r.fadeOut.button, 0);
  EXPECT_EQ(r.fadeIn.button, 0);
  EXPECT_EQ(r.hotButton, 0);

  // Leaving the window from a button starts its fade-out.
  sendMouse(w, QEvent::MouseMove, centre(4));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
  EXPECT_FALSE(r.mouseInside);
  EXPECT_EQ(r.hotButton, 0);
  EXPECT_EQ(r.fadeOut.button, 4);
  EXPECT_EQ(r.fadeIn.button, 0);
}

// The pointer goes from a lit caption button straight onto a child window
// (Qt tells the frame nothing then): the glow fades out and the timer stops.
TEST_F(SkinFrame, TheGlowFadesWhenThePointerGoesOntoAChild) {
  QWidget* w = makeWindow();
  auto* child = new QWidget(w);
  child->setGeometry(560, 0, 60, 60);  // reaches into the button row
  const int idx = attachPlain(w);
  w->show();
  SkinRecord& r = *skin->record(idx);
  skin->renderFrame(idx, false);
  const QPoint over = r.buttons[0].hit.center().toPoint();
  auto probe = [&] { return r.frame.pixel(static_cast<int>(r.buttons[0].hit.x() + 3), 6); };
  const QRgb normal = probe();
  auto enterChild = [&] {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(child->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(child, &e);
  };

  // On a controlled clock: lit, then back to normal in eight steps.
  AnimationClock::instance().setManual(true);
  sendMouse(w, QEvent::MouseMove, over);
  for (int i = 0; i < 8; ++i) skin->fadeStep(idx);
  ASSERT_NE(probe(), normal);
  enterChild();
  EXPECT_EQ(r.hotButton, 0);
  EXPECT_EQ(r.fadeOut.button, 1);
  for (int i = 0; i < 8; ++i) skin->fadeStep(idx);
  EXPECT_EQ(probe(), normal);
  EXPECT_FALSE(r.timerRunning);
  EXPECT_EQ(r.fadeOut.button, 0);

  // On the real clock the 20 ms timer ends once the glow is gone.
  AnimationClock::instance().setManual(false);
  sendMouse(w, QEvent::MouseMove, {300, 200});
  sendMouse(w, QEvent::MouseMove, over);
  ASSERT_TRUE(AnimationClock::instance().isRunning(&r));
  enterChild();
  QElapsedTimer waited;
  waited.start();
  while (AnimationClock::instance().isRunning(&r) && waited.elapsed() < 3000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_FALSE(AnimationClock::instance().isRunning(&r));
  EXPECT_EQ(probe(), normal);
}

// A deactivation starts a working-set trim on its own thread and never
// waits for the one before: while that still runs, no second one starts.
TEST_F(SkinFrame, DeactivationNeverWaitsForTheLastTrim) {
  QWidget* w = makeWindow();
  attachPlain(w);
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> started{0}, ended{0};
  skin->trimRoutine = [&] {
    ++started;
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });  // held by the test
    ++ended;
  };
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(w, &deactivate);
  for (int i = 0; i < 500 && started == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(started, 1);
  QApplication::sendEvent(w, &deactivate);  // returns while the first trim is held
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(started, 1);
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  for (int i = 0; i < 500 && ended == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ended, 1);
  QApplication::sendEvent(w, &deactivate);  // the last one has ended: a new one starts
  for (int i = 0; i < 500 && started < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(started, 2);
}

TEST_F(SkinFrame, DestroyingAWindowRenumbersTheOthers) {
  QWidget* a = makeWindow();
  QWidget* b = makeWindow();
  attachPlain(a);
  // b's controls: a button skinned with it, a container with a child.
  auto* button = new QPushButton(QStringLiteral("按钮"), b);
  auto* box = new QFrame(b);
  new QPushButton(QStringLiteral("里"), box);
  attachPlain(b);
  ASSERT_TRUE(skin->registerContainer(box, std::nullopt, rgb(255, 255, 255), 80));
  ASSERT_EQ(b->property("Hw_lbID").toInt(), 2);
  ASSERT_EQ(button->property("Hw_FuID").toInt(), 2);
  ASSERT_EQ(box->property("Kj_FuID").toInt(), 2);
  windows.erase(windows.begin());  // destroys a
  ASSERT_EQ(skinRecords().size(), 1u);
  EXPECT_EQ(b->property("Hw_lbID").toInt(), 1);
  EXPECT_EQ(button->property("Hw_FuID").toInt(), 1);
  EXPECT_EQ(box->property("Hw_FuID").toInt(), 1);
  EXPECT_EQ(box->property("Kj_FuID").toInt(), 1);
  EXPECT_EQ(skin->recordIndex(b), 1);
  EXPECT_EQ(skin->record(1)->window, b);
  b->setProperty("Hw_lbID", 7);  // a stale or wrong index finds nothing
  EXPECT_EQ(skin->recordIndex(b), 0);
}

// --- frame painters on images ------------------------------------------------

// The background painter places the picture by its layout over the fill,
// inside the rounded window; the caption gloss lightens the caption only.
TEST(FramePainters, BackgroundPlacesThePictureByItsLayout) {
  QImage red(40, 20, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const Picture pic(red);
  const struct {
    PictureLayout layout;
    QPoint inside, outside;
  } cases[] = {
      {PictureLayout::FadeRight, {5, 5}, {60, 5}},      // top left
      {PictureLayout::FadeLeft, {195, 5}, {150, 5}},    // top right
      {PictureLayout::Centred, {100, 50}, {100, 5}},    // centred
      {PictureLayout::Stretched, {100, 90}, {-1, -1}},  // stretched over the window
  };
  for (const auto& c : cases) {
    QImage img = emptyBitmap({200, 100});
    QPainter g(&img);
    FrameBackground b;
    b.fill = rgb(0, 0, 255);
    b.picture = &pic;
    b.pictureSize = QSizeF(40, 20);
    b.layout = c.layout;
    paintFrameBackground(g, img.size(), b);
    g.end();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << static_cast<int>(c.layout);  // rounded corner
    EXPECT_EQ(img.pixel(c.inside), qRgb(255, 0, 0)) << static_cast<int>(c.layout);
    if (c.outside.x() >= 0) {
      EXPECT_EQ(img.pixel(c.outside), qRgb(0, 0, 255)) << static_cast<int>(c.layout);
    }
  }
  QImage glossy = emptyBitmap({200, 100});
  QPainter g(&glossy);
  paintFrameBackground(g, glossy.size(), {rgb(0, 0, 100), nullptr, {}, PictureLayout::FadeRight, true, 30});
  g.end();
  EXPECT_GT(qRed(glossy.pixel(100, 2)), 50);
  EXPECT_EQ(glossy.pixel(100, 50), qRgb(0, 0, 100));
}

// A status part: the icon at the left, centred in the bar; the text after
// it, plain in its colour or with the soft glow around it.
TEST(FramePainters, StatusPartIconTextAndGlow) {
  QImage dot(8, 8, QImage::Format_ARGB32);
  dot.fill(Qt::green);
  StatusPartLook look;
  look.text = QStringLiteral("当前版本");
  look.icon = Picture(dot);
  look.font = makeFont(QStringLiteral("宋体"), 12, 0);
  look.colour = Qt::black;
  auto paint = [&](bool glow) {
    QImage img(200, 25, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(40, 80, 120));
    QPainter g(&img);
    look.glow = glow;
    look.glowText = Qt::black;
    look.glowColour = Qt::white;
    paintStatusPartFace(g, QRect(0, 0, 200, 25), 25, look);
    return img;
  };
  const QImage plain = paint(false), glowing = paint(true);
  EXPECT_EQ(qGreen(plain.pixel(5, 12)), 255);  // the icon, centred in 25
  EXPECT_NE(qGreen(plain.pixel(5, 2)), 255);
  auto lightPixels = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 14; x < img.width(); ++x) n += qGray(img.pixel(x, y)) > 110;
    return n;
  };
  EXPECT_GT(lightPixels(glowing), lightPixels(plain) + 20);  // the white glow around the text
}

// The soft glow is the text shrunk to a quarter of each side and stretched
// back: it reaches three pixels beyond the letters, past the halo of the
// four offset draws.
TEST(FramePainters, SoftGlowSpreadsAroundTheLetters) {
  const QFont font = makeFont(QStringLiteral("宋体"), 24, 0);
  const QRectF at(10, 12, 80, 30);
  auto paint = [&](bool glow) {
    QImage img(100, 50, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter g(&img);
    // Black letters on black: only the white glow shows.
    if (glow) drawSoftGlowText(g, QStringLiteral("■■"), font, at, Qt::black, Qt::white);
    else drawString(g, QStringLiteral("■■"), font, Qt::white, at);
    return img;
  };
  const QImage letters = paint(false), glow = paint(true);
  // Rows below the letters that the glow lights.
  auto lit = [](const QImage& img, int y) {
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) > 3) return true;
    return false;
  };
  int bottom = letters.height() - 1;
  while (bottom >= 0 && !lit(letters, bottom)) --bottom;
  ASSERT_GE(bottom, 0);
  int reach = 0;
  while (bottom + reach + 1 < glow.height() && lit(glow, bottom + reach + 1)) ++reach;
  EXPECT_GE(reach, 3);  // half of each side would blur it over two
}

// --- the animation clock ------------------------------------------------------

// One clock for every animation: it ticks only while one runs, at the
// shortest interval asked, and steps each animation at its own rate.
TEST(AnimationClockTest, TicksOnlyWhileSomethingMovesEachAtItsRate) {
  AnimationClock& clock = AnimationClock::instance();
  int fast = 0, slow = 0;
  const int fastOwner = 0, slowOwner = 0;
  ASSERT_FALSE(clock.ticking());
  clock.start(&slowOwner, 100, [&] { ++slow; });
  EXPECT_TRUE(clock.ticking());
  EXPECT_EQ(clock.interval(), 100);
  clock.start(&fastOwner, 20, [&] { ++fast; });
  EXPECT_EQ(clock.interval(), 20);

  clock.setManual(true);
  EXPECT_FALSE(clock.ticking());
  const qint64 t0 = clock.elapsedMs();
  clock.advance(200);
  EXPECT_EQ(fast, 10);
  EXPECT_EQ(slow, 2);
  EXPECT_EQ(clock.elapsedMs(), t0 + 200);
  clock.step();  // every animation once
  EXPECT_EQ(fast, 11);
  EXPECT_EQ(slow, 3);

  clock.stop(&fastOwner);
  EXPECT_EQ(clock.interval(), 100);
  clock.setManual(false);
  EXPECT_TRUE(clock.ticking());
  // A step may stop its own animation; then nothing ticks.
  clock.start(&slowOwner, 100, [&] { clock.stop(&slowOwner); });
  clock.step();
  EXPECT_FALSE(clock.isRunning(&slowOwner));
  EXPECT_FALSE(clock.ticking());
  EXPECT_EQ(clock.interval(), 0);
}

}  // namespace
