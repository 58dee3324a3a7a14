// The navigation bar: layout, clicks in and outside tab mode, the hover
// fade on a controlled clock, see-through rendering, single-item redraws,
// and the bar as the dressed main window uses it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/gui/window/main_window.h"
#include "skin/animation_clock.h"
#include "skin/controls.h"
#include "skin/navbar.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

using test::outputDir;
using test::sendMouse;

void click(QWidget* w, QPoint pos) {
  sendMouse(w, QEvent::MouseMove, pos);
  sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

QByteArray iconBytes(QColor c) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(c);
  return Picture(img).toPng();
}

// The part of the bar image under an item.
QImage cell(const NavBar& bar, int item) { return bar.barImage().copy(bar.itemRect(item)); }

// Records the rectangles the host is asked to repaint.
class PaintSpy : public QObject {
 public:
  std::vector<QRect> rects;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

// A skinned window with a picture-less theme and a 360 x 80 host in its
// caption zone, the way the main window carries its bar.
class NavBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSkinWindow(&skin);
    ThemeOptions t;
    t.colour = rgb(40, 90, 120);
    skin.setTheme(t);
    window.resize(737, 444);
    host = new QWidget(&window);
    host->setGeometry(264, 29, 360, 80);
    AttachOptions o;
    o.captionHeight = 110;
    o.statusHeight = 25;
    skin.attachWindow(&window, o);
    window.show();
    QApplication::processEvents();
    AnimationClock::instance().setManual(true);
  }
  void TearDown() override {
    AnimationClock::instance().setManual(false);
    bar.resetBar();
    delete host;
    skinRecords().clear();
    setSkinWindow(nullptr);
  }
  // Four items as the program adds them; the first selected in tab mode.
  void fourItems(bool tabMode, Colour background = 0) {
    bar.createBar(host, 85, 65, 0, background, tabMode);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
      NavItemOptions o;
      if (i == 0) o.selected = true;
      bar.addItem(iconBytes(colours[i]), "item"_gbk, o);
    }
    bar.setClickHandler([this](int i) { clicks.push_back(i); });
    bar.renderBar();
  }
  QPoint centre(int item) const { return bar.itemRect(item).center(); }

  SkinWindow skin;
  QWidget window;
  QWidget* host = nullptr;
  NavBar bar;
  std::vector<int> clicks;
};

// The item painters on a grey ground: what each look lightens or darkens,
// and what it leaves alone.
TEST(NavPainters, ItemLooksSeparatorAndContent) {
  const QColor ground(100, 100, 100);
  const QRectF item(0, 0, 85, 65);
  auto paint = [&](const std::function<void(QPainter&)>& draw) {
    QImage img(120, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(ground);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    draw(g);
    g.end();
    return img;
  };
  auto grey = [](const QImage& img, QPoint p) { return qGray(img.pixel(p)); };
  enum Expect { Same, Lighter, Darker };
  const struct {
    const char* name;
    NavItemLook look;
    QPoint at;
    Expect expect;
  } cases[] = {
      {"unlit item", {NavItemStyle::IconAbove, false, false, false, 0}, {42, 10}, Same},
      {"unlit outline", {NavItemStyle::IconAbove, false, false, false, 0}, {0, 32}, Same},
      {"hover gloss on the top half", {NavItemStyle::IconAbove, false, true, false, 160}, {42, 3}, Lighter},
      {"hover glow from the bottom edge", {NavItemStyle::IconAbove, false, true, false, 160}, {42, 62}, Lighter},
      {"hover outline", {NavItemStyle::IconAbove, false, true, false, 160}, {0, 32}, Darker},
      {"hover beside the icon fills the body", {NavItemStyle::IconLeft, false, true, false, 160}, {42, 40}, Lighter},
      {"selected: the top half lit", {NavItemStyle::IconAbove, true, false, false, 0}, {42, 3}, Lighter},
      {"selected: the bottom half not", {NavItemStyle::IconAbove, true, false, false, 0}, {42, 48}, Same},
      {"selected outline", {NavItemStyle::IconAbove, true, false, false, 0}, {0, 32}, Darker},
      {"pressed: lit from below", {NavItemStyle::IconAbove, false, false, true, 0}, {42, 60}, Lighter},
      {"close box divider while lit", {NavItemStyle::IconAbove, false, true, false, 0, true, 60}, {60, 10}, Darker},
  };
  for (const auto& c : cases) {
    const QImage img = paint([&](QPainter& g) { paintNavItemShapes(g, item, c.look); });
    const int v = grey(img, c.at), g0 = qGray(ground.rgb());
    if (c.expect == Same) EXPECT_EQ(v, g0) << c.name;
    if (c.expect == Lighter) EXPECT_GT(v, g0 + 5) << c.name;
    if (c.expect == Darker) EXPECT_LT(v, g0 - 5) << c.name;
  }

  // The separator after an item: a dark line, a light one, inset by 4.
  const QImage sep = paint([&](QPainter& g) { paintNavSeparator(g, item, NavOrientation::Horizontal, {85, 65}); });
  EXPECT_LT(grey(sep, {87, 30}), qGray(ground.rgb()));
  EXPECT_GT(grey(sep, {88, 30}), qGray(ground.rgb()));
  EXPECT_EQ(sep.pixel(87, 2), ground.rgb());
  const QImage down = paint([&](QPainter& g) {
    paintNavSeparator(g, QRectF(0, 0, 85, 20), NavOrientation::Vertical, {85, 20});
  });
  EXPECT_LT(grey(down, {40, 22}), qGray(ground.rgb()));
  EXPECT_GT(grey(down, {40, 23}), qGray(ground.rgb()));

  // An icon without a label is centred in the item.
  QImage red(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const Picture icon(red);
  NavItemContent content;
  content.icon = &icon;
  const QImage shown = paint([&](QPainter& g) { paintNavItemContent(g, item, content, NavTextLook{}); });
  EXPECT_EQ(shown.pixel(42, 32), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(5, 32), ground.rgb());
}

TEST_F(NavBarTest, ItemRectanglesFollowTheLayoutRule) {
  fourItems(true);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(bar.itemRect(i), QRect(90 * (i - 1), 0, 85, 65)) << i;
  EXPECT_EQ(bar.itemRect(0), QRect());
  EXPECT_EQ(bar.itemRect(5), QRect());
  // Strictly inside: edges and the 5-pixel gaps hit nothing.
  EXPECT_EQ(bar.hitItem({1, 1}), 1);
  EXPECT_EQ(bar.hitItem({0, 10}), 0);
  EXPECT_EQ(bar.hitItem({85, 10}), 0);
  EXPECT_EQ(bar.hitItem({87, 10}), 0);
  EXPECT_EQ(bar.hitItem({91, 64}), 2);
  EXPECT_EQ(bar.hitItem({91, 65}), 0);
  EXPECT_EQ(bar.hitItem({359, 10}), 0);

  // Top to bottom, an item of its own size, a close box.
  bar.createBar(host, 85, 20, 0, 0, false, NavOrientation::Vertical);
  bar.addItem({}, "a"_gbk);
  NavItemOptions wide;
  wide.width = 120;
  wide.height = 30;
  wide.closeBox = true;
  wide.tooltip = "提示"_gbk;
  bar.addItem({}, "b"_gbk, wide);
  bar.addItem({}, "c"_gbk);
  EXPECT_EQ(bar.itemRect(1), QRect(0, 0, 85, 20));
  EXPECT_EQ(bar.itemRect(2), QRect(0, 25, 120, 30));
  EXPECT_EQ(bar.itemRect(3), QRect(0, 60, 85, 20));
  EXPECT_EQ(bar.items()[1].closeWidth, 13);
  EXPECT_EQ(bar.items()[1].closeOffset, 120 - 13 - 2);
  EXPECT_EQ(bar.items()[0].closeWidth, 0);
  // Only the item with a tooltip text has a tool, over its rectangle.
  ASSERT_NE(bar.tooltips(), nullptr);
  ASSERT_EQ(bar.tooltips()->tools().size(), 1u);
  EXPECT_EQ(bar.tooltips()->tools()[0].rect, QRect(0, 25, 120, 30));
  EXPECT_EQ(bar.tooltips()->tools()[0].text, QStringLiteral("提示"));
  EXPECT_EQ(bar.tooltips()->toolAt({5, 10}), nullptr);
}

TEST_F(NavBarTest, ClickInTabModeSelectsOneItemAndSwitchesPages) {
  bar.createBar(host, 85, 65, 0, 0, true);
  std::vector<QWidget*> pages;
  for (int i = 0; i < 3; ++i) {
    NavItemOptions o;
    o.selected = i == 0;
    o.page = new QWidget;
    pages.push_back(o.page);
    bar.addItem(iconBytes(Qt::cyan), "page"_gbk, o);
  }
  bar.setClickHandler([this](int i) { clicks.push_back(i); });
  bar.renderBar();
  // Pages belong to the window, below the bar and above the status bar,
  // also after the window changes its size.
  for (QWidget* p : pages) {
    EXPECT_EQ(p->parentWidget(), &window);
    EXPECT_EQ(p->geometry(), QRect(2, 29 + 80, 737 - 4, 444 - 109 - 25 - 2));
  }
  window.resize(760, 500);
  for (QWidget* p : pages) EXPECT_EQ(p->geometry(), QRect(2, 29 + 80, 760 - 4, 500 - 109 - 25 - 2));
  window.resize(737, 444);
  for (QWidget* p : pages) EXPECT_EQ(p->geometry(), QRect(2, 29 + 80, 737 - 4, 444 - 109 - 25 - 2));
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible());
  const QImage normal3 = cell(bar, 3);
  const QImage selected1 = cell(bar, 1);

  click(host, centre(3));
  EXPECT_EQ(clicks, std::vector<int>{3});
  EXPECT_TRUE(bar.isItemSelected(3));
  EXPECT_FALSE(bar.isItemSelected(1));
  EXPECT_EQ(bar.currentItem(), 3);
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_NE(cell(bar, 1), selected1);
  EXPECT_NE(cell(bar, 3), normal3);

  // The selected item again: no call, nothing changes.
  const QImage before = bar.barImage().copy();
  click(host, centre(3));
  EXPECT_EQ(clicks, std::vector<int>{3});
  EXPECT_EQ(bar.barImage(), before);
  EXPECT_TRUE(pages[2]->isVisible());

  // Back to the first: item 3 returns to its normal look.
  click(host, centre(1));
  EXPECT_EQ(clicks, (std::vector<int>{3, 1}));
  EXPECT_EQ(cell(bar, 3), normal3);
  EXPECT_EQ(cell(bar, 1), selected1);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[2]->isVisible());

  // A press that is released outside every item does nothing.
  sendMouse(host, QEvent::MouseButtonPress, centre(2), Qt::LeftButton, Qt::LeftButton);
  sendMouse(host, QEvent::MouseButtonRelease, {87, 70}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks.size(), 2u);
  EXPECT_TRUE(bar.isItemSelected(1));
}

// A bar inside a registered container keeps its pages there: they are
// placed at once below the bar and follow the container's size.
TEST_F(NavBarTest, PagesOfABarInAContainerStayInTheContainer) {
  auto* box = new QFrame(&window);
  box->setGeometry(20, 130, 500, 260);
  auto* inner = new QWidget(box);
  inner->setGeometry(10, 5, 360, 70);
  box->show();
  ASSERT_TRUE(skin.registerContainer(box, std::nullopt, rgb(255, 255, 255), 60));
  bar.createBar(inner, 85, 65, 0, 0, true);
  NavItemOptions o;
  o.selected = true;
  o.page = new QWidget;
  bar.addItem(iconBytes(Qt::cyan), "page"_gbk, o);
  ASSERT_EQ(o.page->parentWidget(), box);
  EXPECT_EQ(o.page->geometry(), QRect(2, 75, 500 - 4, 260 - 75 - 2));
  ASSERT_NE(panelEntry(box), nullptr);
  EXPECT_EQ(panelEntry(box)->pages.size(), 1u);
  box->resize(540, 300);
  EXPECT_EQ(o.page->geometry(), QRect(2, 75, 540 - 4, 300 - 75));
  // The window's own layout leaves it alone.
  window.resize(760, 500);
  EXPECT_EQ(o.page->geometry(), QRect(2, 75, 540 - 4, 300 - 75));
  bar.resetBar();
  delete box;
}

TEST_F(NavBarTest, OutsideTabModeItemsToggleOnlyWhenAskedTo) {
  bar.createBar(host, 85, 65);
  NavItemOptions plainSelected;
  plainSelected.selected = true;  // without the toggle flag: ignored
  bar.addItem({}, "plain"_gbk, plainSelected);
  NavItemOptions check;
  check.toggles = true;
  check.selected = true;
  bar.addItem({}, "check"_gbk, check);
  NavItemOptions closable;
  closable.closeBox = true;
  bar.addItem({}, "closable"_gbk, closable);
  std::vector<int> closes;
  bar.setClickHandler([this](int i) { clicks.push_back(i); });
  bar.setCloseHandler([&](int i) { closes.push_back(i); });
  bar.renderBar();

  EXPECT_FALSE(bar.isItemSelected(1));
  EXPECT_TRUE(bar.isItemSelected(2));
  click(host, centre(1));
  EXPECT_FALSE(bar.isItemSelected(1));
  click(host, centre(2));
  EXPECT_FALSE(bar.isItemSelected(2));
  click(host, centre(2));
  EXPECT_TRUE(bar.isItemSelected(2));
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 2}));

  // The close box: the close handler only.
  const QRect r = bar.itemRect(3);
  click(host, {r.x() + bar.items()[2].closeOffset + 5, r.center().y()});
  EXPECT_EQ(closes, std::vector<int>{3});
  EXPECT_EQ(clicks.size(), 3u);
  click(host, {r.x() + 10, r.center().y()});
  EXPECT_EQ(closes.size(), 1u);
  EXPECT_EQ(clicks.back(), 3);

  // By program: only toggling items.
  EXPECT_FALSE(bar.selectItem(1, true));
  EXPECT_TRUE(bar.selectItem(2, false));
  EXPECT_FALSE(bar.isItemSelected(2));
}

TEST_F(NavBarTest, SelectAndRemoveCheckTheirBounds) {
  fourItems(true);
  bar.addSeparator(2);
  bar.addSeparator(4);
  for (int bad : {0, -1, 5}) {
    EXPECT_FALSE(bar.selectItem(bad, true)) << bad;
    EXPECT_FALSE(bar.removeItem(bad)) << bad;
  }
  EXPECT_TRUE(bar.selectItem(3, true));
  EXPECT_EQ(clicks, std::vector<int>{3});
  EXPECT_TRUE(bar.isItemSelected(3));
  EXPECT_FALSE(bar.isItemSelected(1));
  EXPECT_FALSE(bar.isItemSelected(0));

  sendMouse(host, QEvent::MouseMove, centre(4));
  EXPECT_EQ(bar.hotItem(), 4);
  EXPECT_TRUE(bar.removeItem(4));
  EXPECT_EQ(bar.itemCount(), 3);
  EXPECT_EQ(bar.hotItem(), 0);
  EXPECT_TRUE(bar.removeItem(1));
  EXPECT_EQ(bar.itemCount(), 2);
  EXPECT_EQ(bar.itemRect(1), QRect(0, 0, 85, 65));
  EXPECT_EQ(bar.itemRect(2), QRect(90, 0, 85, 65));
  EXPECT_EQ(bar.currentItem(), 2);  // the selected item moved down with the list
  EXPECT_TRUE(bar.isItemSelected(2));
  EXPECT_FALSE(bar.needsRender());
  EXPECT_TRUE(bar.removeItem(2));
  EXPECT_TRUE(bar.removeItem(1));
  EXPECT_EQ(bar.itemCount(), 0);
  EXPECT_EQ(bar.currentItem(), 0);
  EXPECT_FALSE(bar.removeItem(1));
  EXPECT_EQ(bar.hitItem({10, 10}), 0);
}

TEST_F(NavBarTest, HoverFadesOnAControlledClock) {
  fourItems(true);
  // A point of the upper gloss, clear of icon and text.
  auto glossOf = [&](int item) { return qRed(bar.barImage().pixel(bar.itemRect(item).topLeft() + QPoint(6, 10))); };
  const int base2 = glossOf(2), base3 = glossOf(3);

  sendMouse(host, QEvent::MouseMove, centre(2));
  EXPECT_EQ(bar.hotItem(), 2);
  EXPECT_TRUE(bar.animating());
  int last = base2;
  for (int step = 1; step <= 8; ++step) {
    bar.animationStep();
    EXPECT_EQ(bar.fadeIn().step, step);
    EXPECT_GT(glossOf(2), last) << step;
    last = glossOf(2);
  }
  bar.animationStep();  // a finished fade stays where it is
  EXPECT_EQ(glossOf(2), last);

  // Over to item 3: 2 fades out while 3 fades in.
  sendMouse(host, QEvent::MouseMove, centre(3));
  EXPECT_EQ(bar.hotItem(), 3);
  EXPECT_EQ(bar.fadeOut().button, 2);
  EXPECT_EQ(bar.fadeIn().button, 3);
  int out = last, in = base3;
  for (int step = 1; step <= 8; ++step) {
    bar.animationStep();
    EXPECT_LT(glossOf(2), out) << step;
    EXPECT_GT(glossOf(3), in) << step;
    out = glossOf(2);
    in = glossOf(3);
  }
  EXPECT_EQ(glossOf(2), base2);

  // Leaving the bar fades the hot item out and ends the animation.
  leave(host);
  EXPECT_EQ(bar.hotItem(), 0);
  EXPECT_FALSE(bar.mouseInside());
  EXPECT_EQ(bar.fadeOut().button, 3);
  for (int step = 1; step <= 7; ++step) {
    bar.animationStep();
    EXPECT_TRUE(bar.animating()) << step;
  }
  bar.animationStep();
  EXPECT_FALSE(bar.animating());
  EXPECT_EQ(glossOf(3), base3);
  EXPECT_EQ(bar.fadeOut().button, 0);

  // Leaving a hovered item before its fade-in finished starts from there.
  sendMouse(host, QEvent::MouseMove, centre(4));
  bar.animationStep();
  sendMouse(host, QEvent::MouseMove, {87, 70});
  EXPECT_EQ(bar.fadeIn().button, 0);
  EXPECT_EQ(bar.fadeOut().button, 4);
}

TEST_F(NavBarTest, HoverPressAndSelectionRedrawOneItemOnly) {
  fourItems(true);
  QApplication::processEvents();
  PaintSpy spy;
  host->installEventFilter(&spy);
  const QImage before = bar.barImage().copy();

  sendMouse(host, QEvent::MouseMove, centre(2));
  bar.animationStep();
  sendMouse(host, QEvent::MouseButtonPress, centre(2), Qt::LeftButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_FALSE(spy.rects.empty());
  for (const QRect& r : spy.rects) EXPECT_TRUE(bar.itemRect(2).contains(r)) << r.x() << "," << r.width();
  // Outside item 2 the bar image is as it was.
  QImage now = bar.barImage().copy();
  {
    QPainter p(&now);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(bar.itemRect(2).topLeft(), before.copy(bar.itemRect(2)));
  }
  EXPECT_EQ(now, before);

  spy.rects.clear();
  sendMouse(host, QEvent::MouseButtonRelease, centre(2), Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  // Item 1 back to normal and item 2 selected: two rectangles, nothing else.
  ASSERT_FALSE(spy.rects.empty());
  const QRect both = bar.itemRect(1).united(bar.itemRect(2));
  for (const QRect& r : spy.rects) EXPECT_TRUE(both.contains(r));
  EXPECT_EQ(bar.barImage().copy(bar.itemRect(4)), before.copy(bar.itemRect(4)));
  host->removeEventFilter(&spy);
}

TEST_F(NavBarTest, SeeThroughOrOpaqueBackground) {
  fourItems(true);
  const SkinRecord& rec = *skin.record(skin.recordIndex(&window));
  ASSERT_FALSE(rec.frame.isNull());
  // Between the items, below them, and inside an unlit item away from its
  // icon and text: the frame behind the host.
  for (QPoint p : {QPoint(87, 30), QPoint(200, 72), QPoint(92, 40), QPoint(359, 79)})
    EXPECT_EQ(bar.barImage().pixel(p), rec.frame.pixel(p + QPoint(264, 29))) << p.x() << "," << p.y();
  // The selected item's gloss lies over it.
  EXPECT_NE(bar.barImage().pixel(8, 8), rec.frame.pixel(QPoint(8, 8) + QPoint(264, 29)));

  fourItems(true, rgb(200, 30, 60));
  for (QPoint p : {QPoint(87, 30), QPoint(200, 72), QPoint(92, 40), QPoint(359, 79)})
    EXPECT_EQ(bar.barImage().pixel(p), qRgb(200, 30, 60)) << p.x() << "," << p.y();
  // A hovered item is restored over the colour, not over the frame.
  sendMouse(host, QEvent::MouseMove, centre(2));
  for (int i = 0; i < 8; ++i) bar.animationStep();
  leave(host);
  for (int i = 0; i < 8; ++i) bar.animationStep();
  EXPECT_EQ(bar.barImage().pixel(92, 40), qRgb(200, 30, 60));
}

// The frame changing elsewhere (a caption button's glow step) does not
// redraw the bar: a running fade goes on where it was. A change of the
// frame behind the bar shows through, with the items as they are.
TEST_F(NavBarTest, AFrameChangeRedrawsOnlyWhatChangedBehindTheBar) {
  fourItems(true);
  const int idx = skin.recordIndex(&window);
  SkinRecord& rec = *skin.record(idx);
  host->repaint();
  sendMouse(host, QEvent::MouseMove, centre(2));
  for (int i = 0; i < 4; ++i) bar.animationStep();  // item 2 half lit
  const QImage halfLit = cell(bar, 2);
  const QImage whole = bar.barImage().copy();

  ASSERT_GT(rec.buttons.size(), 0u);
  skin.paintCaptionButton(idx, 1, nullptr, false, 120);  // a glow step in the caption
  host->repaint();
  EXPECT_EQ(cell(bar, 2), halfLit);
  EXPECT_EQ(bar.barImage(), whole);
  bar.animationStep();  // the fade goes on from there
  EXPECT_NE(cell(bar, 2), halfLit);
  EXPECT_EQ(bar.fadeIn().step, 5);

  // A new theme colour behind the bar shows between the items; the lit
  // item keeps its gloss over the new ground.
  ThemeOptions t;
  t.colour = rgb(150, 40, 40);
  skin.setTheme(t);
  host->repaint();
  EXPECT_EQ(bar.barImage().pixel(87, 30), rec.frame.pixel(264 + 87, 29 + 30));
  EXPECT_EQ(QColor(bar.barImage().pixel(87, 30)), QColor(150, 40, 40));
  EXPECT_EQ(bar.fadeIn().step, 5);
  const QRgb lit = bar.barImage().pixel(bar.itemRect(2).topLeft() + QPoint(6, 10));
  EXPECT_NE(lit, rec.frame.pixel(264 + bar.itemRect(2).x() + 6, 29 + 10));
}

TEST_F(NavBarTest, TheHostPaintsTheBarAndAMoveRendersItAgain) {
  fourItems(true);
  const SkinRecord& rec = *skin.record(skin.recordIndex(&window));
  QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  window.render(&shot);
  EXPECT_EQ(shot.pixel(264 + 87, 29 + 30), rec.frame.pixel(264 + 87, 29 + 30));
  EXPECT_EQ(shot.copy(QRect(264, 29, 360, 80)), bar.barImage().convertToFormat(shot.format()));

  host->move(16, 29);
  QApplication::processEvents();
  EXPECT_FALSE(bar.needsRender());
  EXPECT_EQ(bar.barImage().pixel(87, 30), rec.frame.pixel(16 + 87, 29 + 30));
  // Items with icons that do not decode still show their text.
  bar.addItem(QByteArray("not a picture"), "text"_gbk);
  EXPECT_TRUE(bar.items().back().picture.isNull());
  bar.renderBar();
}

// The bar as the dressed main window carries it.
class DressedNavigation : public test::DressedWindow {
 protected:
  void SetUp() override {
    DressedWindow::SetUp();
    bar = navigationBar();
    ASSERT_NE(bar, nullptr);
    AnimationClock::instance().setManual(true);
  }
  void save(const QImage& img, const QString& name) { DressedWindow::save(img, QStringLiteral("navbar"), name); }
  QPoint centre(int item) const { return bar->itemRect(item).center(); }

  NavBar* bar = nullptr;
};

TEST_F(DressedNavigation, FourItemsReplaceThePlainTabs) {
  EXPECT_EQ(bar->host(), window->图片框_导航);
  EXPECT_TRUE(bar->tabMode());
  ASSERT_EQ(bar->itemCount(), 4);
  const char* texts[] = {"首页", "载入", "建议提交", "软件升级"};
  const int sizes[] = {128, 48, 256, 128};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bar->items()[i].label, QString::fromUtf8(texts[i]));
    EXPECT_EQ(bar->items()[i].picture.width(), sizes[i]);
    EXPECT_EQ(bar->itemRect(i + 1), QRect(90 * i, 0, 85, 65));
    EXPECT_EQ(bar->isItemSelected(i + 1), i == 0);
  }
  EXPECT_FALSE(window->navigationFallback->isVisible());
  EXPECT_FALSE(window->高级选择夹->tabBar()->isVisible());
  EXPECT_FALSE(bar->barImage().isNull());
}

TEST_F(DressedNavigation, ItemTwoOpensTheLoadPageWithTheFocusOnItsButton) {
  click(window->图片框_导航, centre(2));
  QApplication::processEvents();
  EXPECT_EQ(window->高级选择夹->currentIndex(), 1);
  EXPECT_EQ(window->focusWidget(), window->按钮_加载);
  EXPECT_TRUE(bar->isItemSelected(2));
  click(window->图片框_导航, centre(4));
  EXPECT_EQ(window->高级选择夹->currentIndex(), 3);
  click(window->图片框_导航, centre(1));
  EXPECT_EQ(window->高级选择夹->currentIndex(), 0);
}

TEST_F(DressedNavigation, PicturesOfTheBar) {
  save(shot(), QStringLiteral("normal"));
  sendMouse(window->图片框_导航, QEvent::MouseMove, centre(3));
  for (int i = 0; i < 8; ++i) bar->animationStep();
  save(shot(), QStringLiteral("hover"));
  sendMouse(window->图片框_导航, QEvent::MouseButtonPress, centre(3), Qt::LeftButton, Qt::LeftButton);
  save(shot(), QStringLiteral("pressed"));
  sendMouse(window->图片框_导航, QEvent::MouseButtonRelease, centre(3), Qt::LeftButton, Qt::NoButton);
  leave(window->图片框_导航);
  for (int i = 0; i < 8; ++i) bar->animationStep();
  save(shot(), QStringLiteral("selected"));
  EXPECT_EQ(window->高级选择夹->currentIndex(), 2);
}

}  // namespace
