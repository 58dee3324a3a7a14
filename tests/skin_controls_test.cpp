// Skinned controls: the painters on images at chosen pixels, the
// installers over real widgets of an attached window, hot tracking, the
// swallowed double click, panels, and pictures of every page of the dressed
// main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/control_paint.h"
#include "skin/controls.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

const QColor kGround(90, 90, 90);
const Colour kHighlight = rgb(81, 174, 81);

QImage canvas(QSize s) {
  QImage img(s, QImage::Format_ARGB32_Premultiplied);
  img.fill(kGround);
  return img;
}

// A picture of one colour, as PNG bytes.
QByteArray solidPng(QSize size, const QColor& colour) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(colour);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  picture.save(&buf, "PNG");
  return png;
}

ControlColours colours() {
  ControlColours c;
  c.highlight = kHighlight;
  c.overlayAlpha = 0;
  c.transparent = true;
  return c;
}

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
int brightness(const QColor& c) { return c.red() + c.green() + c.blue(); }
bool greenish(const QColor& c) { return c.green() > c.red() + 15 && c.green() > c.blue() + 15; }

template <typename F>
QImage paint(QSize s, F&& f) {
  QImage img = canvas(s);
  QPainter p(&img);
  f(p);
  return img;
}

// --- painters ---------------------------------------------------------------

TEST(ControlPainters, PushButtonStates) {
  const QSize s(80, 30);
  auto button = [&](int state) {
    return paint(s, [&](QPainter& p) { paintPushButton(p, s, state, colours(), {}, {}); });
  };
  const QImage normal = button(0), hot = button(kHot), focused = button(kFocused), pressed = button(kPressed),
               disabled = button(kDisabled);
  // Normal: a dark outline around a lighter face.
  EXPECT_LT(brightness(at(normal, 40, 0)), brightness(at(normal, 40, 8)));
  EXPECT_GT(brightness(at(normal, 40, 8)), brightness(kGround));
  // Hot: the highlight colour on the outline and tinted over the face.
  EXPECT_TRUE(greenish(at(hot, 40, 0))) << at(hot, 40, 0).name().toStdString();
  EXPECT_TRUE(greenish(at(hot, 40, 5)));
  EXPECT_FALSE(greenish(at(normal, 40, 5)));
  // Focused: the cyan glow outside the outline.
  const QColor f = at(focused, 40, 29);
  EXPECT_GT(f.blue(), f.red() + 20) << f.name().toStdString();
  // Pressed: the inner highlight gradient.
  EXPECT_TRUE(greenish(at(pressed, 40, 4)));
  // Disabled: the grey face, lighter than the normal one.
  const QColor d = at(disabled, 40, 15);
  EXPECT_NEAR(d.red(), d.green(), 3);
  EXPECT_GT(brightness(d), brightness(at(normal, 40, 15)));
  // The rounded corner leaves the very corner nearly untouched.
  EXPECT_LT(std::abs(brightness(at(normal, 0, 0)) - brightness(kGround)), 40);
}

// Topmost row holding a nearly black pixel (the text), or -1.
int firstInkRow(const QImage& img, int fromX = 0, int toX = -1) {
  if (toX < 0) toX = img.width();
  for (int y = 0; y < img.height(); ++y)
    for (int x = fromX; x < toX; ++x)
      if (brightness(img.pixelColor(x, y)) < 60) return y;
  return -1;
}

// The pressed fill covers (2, 2, W - 3, H - 3); the text is centred in
// (0, 2, W, H), two pixels below the button's own centre.
TEST(ControlPainters, PushButtonPressedFillAndTextPlace) {
  const QSize s(80, 30);
  const int W = s.width(), H = s.height();
  ControlColours c = colours();
  c.text = rgb(0, 0, 0);
  const QFont font = makeFont(QStringLiteral("宋体"), 12, 0);
  auto button = [&](int state) {
    return paint(s, [&](QPainter& p) { paintPushButton(p, s, state, c, QStringLiteral("加载"), ControlFont{}); });
  };
  const QImage normal = button(0), pressed = button(kPressed);
  auto green = [](const QColor& q) { return q.green() - q.red(); };
  EXPECT_GT(green(at(pressed, W - 3, 5)), green(at(normal, W - 3, 5)) + 10);  // right edge, highlight at the top
  EXPECT_GT(brightness(at(pressed, W / 2, H - 3)), brightness(at(normal, W / 2, H - 3)) + 20);  // bottom, white
  const QImage centred = paint(s, [&](QPainter& p) {
    drawString(p, QStringLiteral("加载"), font, Qt::black, QRectF(0, 0, W, H), {1, 1});
  });
  ASSERT_GE(firstInkRow(centred), 0);
  EXPECT_EQ(firstInkRow(normal, 10, W - 10), firstInkRow(centred) + 2);
}

TEST(ControlPainters, GlowOutlineStrokesWidthsOneToN) {
  QPainterPath line;
  line.moveTo(10, 10);
  line.lineTo(30, 10);
  auto glow = [&](int n) {
    return paint({40, 20}, [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      glowOutline(p, line, n, rgb(0, 0, 255), 255);
    });
  };
  const QImage one = glow(1), three = glow(3);
  EXPECT_EQ(at(one, 20, 8), kGround);
  EXPECT_GT(at(three, 20, 8).blue(), kGround.blue() + 50);
}

TEST(ControlPainters, CheckBoxAndRadioButton) {
  const QSize s(90, 20);
  auto check = [&](int state) {
    return paint(s, [&](QPainter& p) {
      paintCheckBox(p, s, state, colours(), QStringLiteral("全选"), {}, checkBoxPicture(), checkMarkPicture());
    });
  };
  const QImage off = check(0), on = check(kChecked), hot = check(kHot), disabled = check(kDisabled);
  // The box is drawn light at y = (H - 13) / 2; the tick darkens its middle.
  EXPECT_GT(brightness(at(off, 6, 10)), 600);
  EXPECT_LT(brightness(at(on, 6, 10)), brightness(at(off, 6, 10)) - 100);
  EXPECT_TRUE(greenish(at(hot, 6, 4))) << at(hot, 6, 4).name().toStdString();
  const QColor d = at(disabled, 6, 10);
  EXPECT_NEAR(d.red(), d.blue(), 3);
  EXPECT_EQ(at(off, 6, 1), kGround);  // above the box
  // The text follows to the right of the box.
  bool text = false;
  for (int x = 18; x < 50 && !text; ++x)
    for (int y = 2; y < 18; ++y)
      if (brightness(at(off, x, y)) < brightness(kGround) - 60) text = true;
  EXPECT_TRUE(text);

  auto radio = [&](int state) {
    return paint(s, [&](QPainter& p) { paintRadioButton(p, s, state, colours(), {}, {}); });
  };
  const QImage r0 = radio(0), r1 = radio(kChecked), rh = radio(kHot);
  EXPECT_GT(brightness(at(r0, 8, 10)), 700);  // white inside the ring
  const QColor rim = at(r1, 6, 10);
  EXPECT_LT(brightness(rim), brightness(at(r0, 6, 10)) - 100);
  EXPECT_GE(rim.green(), rim.red());  // the teal rim of the dot
  EXPECT_TRUE(greenish(at(rh, 8, 5)) || greenish(at(rh, 4, 10)));
}

TEST(ControlPainters, ProgressBorderComboHeader) {
  const QSize s(100, 20);
  const QImage half = paint(s, [&](QPainter& p) { paintProgressBar(p, s, false, 0.5, colours()); });
  EXPECT_TRUE(greenish(at(half, 25, 15)));
  EXPECT_FALSE(greenish(at(half, 75, 15)));
  const QImage bad = paint(s, [&](QPainter& p) { paintProgressBar(p, s, false, std::nan(""), colours()); });
  EXPECT_FALSE(greenish(at(bad, 25, 15)));
  const QImage vertical = paint({20, 100}, [&](QPainter& p) { paintProgressBar(p, {20, 100}, true, 0.3, colours()); });
  EXPECT_TRUE(greenish(at(vertical, 10, 90)));
  EXPECT_FALSE(greenish(at(vertical, 10, 20)));

  // Borders: hot 2-pixel highlight ring, focused 1 pixel, normal black;
  // the inner rectangle is left alone.
  const QRect inner(2, 2, 96, 16);
  auto border = [&](int state, bool list) {
    return paint(s, [&](QPainter& p) { paintSkinnedBorder(p, s, inner, state, list, colours()); });
  };
  EXPECT_TRUE(greenish(at(border(kHot, false), 1, 10)));
  EXPECT_TRUE(greenish(at(border(kFocused, true), 0, 10)));
  EXPECT_FALSE(greenish(at(border(kFocused, true), 1, 10)));
  EXPECT_LT(brightness(at(border(0, false), 0, 10)), brightness(kGround));
  EXPECT_LT(brightness(at(border(0, true), 0, 10)), brightness(at(border(0, false), 0, 10)));  // 90 over 80
  EXPECT_EQ(at(border(kHot, false), 50, 10), kGround);
  // Without transparent controls the ring is opaque white.
  ControlColours opaque = colours();
  opaque.transparent = false;
  const QImage white = paint(s, [&](QPainter& p) { paintSkinnedBorder(p, s, QRect(3, 3, 94, 14), 0, false, opaque); });
  EXPECT_EQ(at(white, 2, 10), QColor(Qt::white));

  // Combo face: the drop button at W - 19 tinted by the highlight, hotter
  // when hot; the edit hole is left out.
  const QImage combo = paint(
      s, [&](QPainter& p) { paintComboFace(p, s, 0, 17, colours(), QStringLiteral("线路一"), comboArrowPicture()); });
  const QImage comboHot = paint(s, [&](QPainter& p) {
    paintComboFace(p, s, kHot, 17, colours(), QStringLiteral("线路一"), comboArrowPicture());
  });
  EXPECT_TRUE(greenish(at(combo, 82, 16)));
  EXPECT_NE(at(combo, 82, 5), at(comboHot, 82, 5));
  EXPECT_TRUE(greenish(at(comboHot, 0, 10)));
  EXPECT_FALSE(greenish(at(combo, 0, 10)));
  const QImage holed = paint(s, [&](QPainter& p) {
    ControlColours c = colours();
    c.transparent = false;
    paintComboFace(p, s, 0, 18, c, {}, comboArrowPicture(), QRect(3, 3, 60, 14));
  });
  EXPECT_EQ(at(holed, 30, 10), kGround);
  EXPECT_EQ(at(holed, 70, 10), QColor(Qt::white));
  // A drop-down list's text runs in (2, (H - 12) / 2, W - 17, H - 4): a long
  // one is cut at x = W - 15, over the drop button's left part.
  ControlColours dark = colours();
  dark.text = rgb(0, 0, 0);
  const QImage longText = paint(
      s, [&](QPainter& p) { paintComboFace(p, s, 0, 17, dark, QStringLiteral("国国国国国国国国国国"), Picture()); });
  const int W = s.width();
  EXPECT_GE(firstInkRow(longText, W - 19, W - 15), 0);
  EXPECT_EQ(firstInkRow(longText, W - 15, W), -1);

  // Header sections: hot and pressed gradients.
  const QFont font = makeFont(QStringLiteral("宋体"), 12, 0);
  const QImage hdr =
      paint(s, [&](QPainter& p) { paintHeaderSection(p, QRect(0, 0, 100, 20), 0, colours(), {}, font); });
  const QImage hdrHot =
      paint(s, [&](QPainter& p) { paintHeaderSection(p, QRect(0, 0, 100, 20), kHot, colours(), {}, font); });
  const QImage hdrDown =
      paint(s, [&](QPainter& p) { paintHeaderSection(p, QRect(0, 0, 100, 20), kPressed, colours(), {}, font); });
  EXPECT_FALSE(greenish(at(hdr, 50, 4)));
  EXPECT_TRUE(greenish(at(hdrHot, 50, 4)));
  EXPECT_TRUE(greenish(at(hdrDown, 50, 17)));
  EXPECT_GT(brightness(at(hdrDown, 50, 3)), brightness(at(hdrHot, 50, 3)));
}

TEST(ControlPainters, TrackbarThumbAndUpDownHalves) {
  const QSize s(120, 26);
  TrackbarShape t;
  t.channel = QRect(8, 11, 104, 4);
  t.thumb = QRect(55, 4, 10, 18);
  const QRectF dot = trackbarThumbCircle(t);
  EXPECT_DOUBLE_EQ(dot.width(), 4);
  t.hot = true;
  EXPECT_DOUBLE_EQ(trackbarThumbCircle(t).width(), 11);
  t.tickSide = kTicksTopLeft;
  EXPECT_DOUBLE_EQ(trackbarThumbCircle(t).center().y(), QRectF(t.channel).center().y() + 2);
  t.tickSide = kTicksBoth;
  EXPECT_DOUBLE_EQ(trackbarThumbCircle(t).center().y(), QRectF(t.channel).center().y() + 1);
  t.tickSide = kTicksBottomRight;
  const QImage hot = paint(s, [&](QPainter& p) { paintTrackbar(p, s, t, colours()); });
  t.hot = false;
  const QImage cold = paint(s, [&](QPainter& p) { paintTrackbar(p, s, t, colours()); });
  // 4 pixels from the thumb's centre: inside the large circle only.
  EXPECT_GT(brightness(at(hot, 60, 9)), brightness(at(cold, 60, 9)) + 40);
  // The done part of the channel, left of the thumb, in the highlight colour.
  EXPECT_TRUE(greenish(at(cold, 30, 13))) << at(cold, 30, 13).name().toStdString();
  EXPECT_FALSE(greenish(at(cold, 90, 13)));
  // The done mark is drawn over the thumb, up to its centre.
  t.hot = true;
  const QImage over = paint(s, [&](QPainter& p) { paintTrackbar(p, s, t, colours()); });
  EXPECT_TRUE(greenish(at(over, 57, 13))) << at(over, 57, 13).name().toStdString();

  const QSize u(16, 24);
  EXPECT_EQ(upDownHalf(u, false, {8, 5}), 1);
  EXPECT_EQ(upDownHalf(u, false, {8, 20}), 2);
  EXPECT_EQ(upDownHalf({30, 10}, true, {20, 5}), 2);
  const QImage lowerHot = paint(u, [&](QPainter& p) { paintUpDown(p, u, false, 2, false, colours(), upDownArrows()); });
  const QImage upperHot = paint(u, [&](QPainter& p) { paintUpDown(p, u, false, 1, false, colours(), upDownArrows()); });
  EXPECT_NE(at(lowerHot, 3, 15), at(upperHot, 3, 15));
  auto green = [](const QColor& c) { return c.green() - c.red(); };
  EXPECT_GT(green(at(lowerHot, 0, 18)), green(at(upperHot, 0, 18)));  // hot outline in the highlight colour
  EXPECT_GT(green(at(upperHot, 0, 6)), green(at(lowerHot, 0, 6)));
  // The arrows are drawn centred in each half.
  EXPECT_LT(brightness(at(lowerHot, 8, 17)), brightness(at(lowerHot, 3, 17)) - 60);
}

TEST(ControlPainters, GroupBoxCaptionPlaces) {
  EXPECT_EQ(groupBoxCaptionX(200, 40, 0x100), 10);
  EXPECT_EQ(groupBoxCaptionX(200, 40, 0x300), 80);
  EXPECT_EQ(groupBoxCaptionX(200, 40, 0x200), 150);
  PanelLook look;
  look.groupBox = true;
  look.text = QStringLiteral("分组");
  look.font = makeFont(QStringLiteral("宋体"), 12, 0);
  const QImage img = paint({200, 80}, [&](QPainter& p) { paintPanel(p, {200, 80}, look, colours()); });
  int first = -1;
  for (int x = 0; x < 200 && first < 0; ++x)
    for (int y = 1; y < 15; ++y)
      if (brightness(at(img, x, y)) < brightness(kGround) - 80) {
        first = x;
        break;
      }
  EXPECT_GE(first, 10);
  EXPECT_LE(first, 13);
}

// --- installers on real widgets ----------------------------------------------

using vidorra::test::sendMouse;

void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))));
  QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

class Controls : public ::testing::Test {
 protected:
  void build(bool transparent) {
    createSkinObjects();
    startSkin();
    skin().theme.highlight = kHighlight;
    window = std::make_unique<QWidget>();
    window->resize(500, 400);
    plain = new QPushButton(QStringLiteral("普通"), window.get());
    plain->setGeometry(10, 40, 80, 28);
    def = new QPushButton(QStringLiteral("默认"), window.get());
    def->setDefault(true);
    def->setGeometry(100, 40, 80, 28);
    owner = new QPushButton(window.get());
    owner->setProperty("ownerDraw", true);
    group = new QGroupBox(QStringLiteral("分组"), window.get());
    group->setGeometry(10, 300, 200, 80);
    label = new QLabel(QStringLiteral("标签"), window.get());
    label->setGeometry(200, 40, 60, 20);
    tabs = new QTabWidget(window.get());
    tabs->setGeometry(10, 80, 480, 210);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("页"));
    edit = new QLineEdit(page);
    edit->setGeometry(5, 5, 120, 22);
    auto* frame = new QFrame(page);
    frame->setGeometry(130, 0, 340, 180);
    check = new QCheckBox(QStringLiteral("选择"), frame);
    check->setGeometry(5, 5, 80, 20);
    radio = new QRadioButton(QStringLiteral("单选"), frame);
    radio->setGeometry(90, 5, 80, 20);
    combo = new QComboBox(frame);
    combo->addItems({QStringLiteral("线路一"), QStringLiteral("线路二")});
    combo->setGeometry(5, 30, 120, 20);
    tree = new QTreeWidget(frame);
    tree->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("大小")});
    tree->setGeometry(5, 55, 200, 80);
    list = new QListWidget(page);
    list->setGeometry(5, 30, 120, 80);
    slider = new QSlider(Qt::Horizontal, frame);
    slider->setGeometry(210, 55, 120, 26);
    spin = new QSpinBox(frame);
    spin->setGeometry(210, 90, 60, 24);
    progress = new QProgressBar(frame);
    progress->setGeometry(210, 120, 120, 16);
    progress->setValue(40);
    text = new QPlainTextEdit(page);
    text->setGeometry(5, 115, 120, 60);
    skin().setControlSkinning(true, transparent ? std::optional<int>(0) : std::nullopt);
    skin().attachWindow(window.get());
    idx = skin().recordIndex(window.get());
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    releaseSkin();
  }
  SkinWindow& skin() { return *skinWindow(); }
  SkinRecord& rec() { return *skin().record(idx); }
  static bool in(const std::vector<QPointer<QWidget>>& l, const QWidget* w) {
    return std::find(l.begin(), l.end(), w) != l.end();
  }
  QImage grab(QWidget* w) {
    QApplication::processEvents();
    return window->grab(QRect(w->mapTo(window.get(), QPoint()), w->size())).toImage();
  }

  std::unique_ptr<QWidget> window;
  QPushButton *plain, *def, *owner;
  QGroupBox* group;
  QLabel* label;
  QTabWidget* tabs;
  QLineEdit* edit;
  QCheckBox* check;
  QRadioButton* radio;
  QComboBox* combo;
  QTreeWidget* tree;
  QListWidget* list;
  QSlider* slider;
  QSpinBox* spin;
  QProgressBar* progress;
  QPlainTextEdit* text;
  int idx = 0;
};

TEST_F(Controls, InstallersSkinTheFormOnPagesAndFramesOnce) {
  build(true);
  ASSERT_EQ(idx, 1);
  EXPECT_TRUE(in(rec().buttonsList, plain));
  EXPECT_TRUE(in(rec().buttonsList, def));
  EXPECT_FALSE(in(rec().buttonsList, owner));
  EXPECT_FALSE(in(rec().buttonsList, group));
  ASSERT_NE(buttonEntry(def), nullptr);
  EXPECT_EQ(buttonEntry(def)->kind, SkinButtonKind::PushButton);
  EXPECT_EQ(buttonEntry(def)->text, QStringLiteral("默认"));
  EXPECT_EQ(buttonEntry(check)->kind, SkinButtonKind::CheckBox);
  EXPECT_EQ(buttonEntry(radio)->kind, SkinButtonKind::RadioButton);
  // Controls on a tab page and inside a frame count as the window's.
  EXPECT_TRUE(in(rec().edits, edit));
  EXPECT_TRUE(in(rec().edits, text));
  EXPECT_TRUE(in(rec().combos, combo));
  EXPECT_TRUE(in(rec().lists, tree));
  EXPECT_TRUE(in(rec().lists, list));
  EXPECT_TRUE(in(rec().lists, combo->view()));  // the drop list goes with the combo
  EXPECT_TRUE(in(rec().listViews, tree->header()));
  EXPECT_TRUE(in(rec().trackbars, slider));
  EXPECT_TRUE(in(rec().upDowns, spin));
  EXPECT_TRUE(in(rec().progressBars, progress));
  EXPECT_TRUE(in(rec().transparentControls, label));
  EXPECT_EQ(check->property("Hw_FuID").toInt(), 1);
  EXPECT_EQ(check->property("Hw_lbID").toInt(), 3);
  EXPECT_EQ(plain->property("Kj_Ztys").toULongLong(), 0u);  // black until set
  // The pages are see-through.
  EXPECT_FALSE(tabs->widget(0)->autoFillBackground());
  // Each control is registered once, also when the installers run again.
  const size_t buttons = rec().buttonsList.size();
  installControls(skin(), idx, window.get());
  EXPECT_EQ(rec().buttonsList.size(), buttons);
  // A control created after attaching keeps its own look.
  auto* late = new QPushButton(QStringLiteral("后来"), tabs->widget(0));
  EXPECT_FALSE(in(rec().buttonsList, late));
  EXPECT_EQ(buttonEntry(late), nullptr);
  // The skinned controls stay usable.
  edit->setFocus();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("视"));
  QApplication::sendEvent(edit, &key);
  EXPECT_EQ(edit->text(), QStringLiteral("视"));
  combo->setCurrentIndex(1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("线路二"));
  combo->showPopup();
  QApplication::processEvents();
  EXPECT_TRUE(combo->view()->isVisible());
  combo->hidePopup();
}

TEST_F(Controls, DoubleClickGivesOneClickAndProgramCheckRepaints) {
  build(true);
  int clicks = 0;
  QObject::connect(plain, &QPushButton::clicked, [&] { ++clicks; });
  const QPoint c(40, 14);
  sendMouse(plain, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
  sendMouse(plain, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
  sendMouse(plain, QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
  sendMouse(plain, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 1);

  const QImage before = grab(check);
  check->setChecked(true);
  const QImage after = grab(check);
  const int y = check->height() / 2;
  EXPECT_LT(brightness(after.pixelColor(6, y)), brightness(before.pixelColor(6, y)) - 100);
}

TEST_F(Controls, HotTrackingOfButtonsTrackbarsAndUpDowns) {
  build(true);
  enter(plain);
  EXPECT_EQ(rec().hotControl, plain);
  EXPECT_TRUE(controlState(plain) & kHot);
  EXPECT_TRUE(greenish(grab(plain).pixelColor(40, 0)));
  leave(plain);
  EXPECT_EQ(rec().hotControl, nullptr);

  const QImage cold = grab(slider);
  enter(slider);
  EXPECT_EQ(rec().hotControl, slider);
  const QImage hot = grab(slider);
  EXPECT_NE(hot, cold);
  leave(slider);
  EXPECT_EQ(rec().hotControl, nullptr);
  EXPECT_EQ(grab(slider), cold);

  // The up-down part of the spin box: moving from the upper to the lower
  // half makes the lower half hot.
  const int x = spin->width() - 6;
  sendMouse(spin, QEvent::MouseMove, {x, 4});
  EXPECT_EQ(upDownHotHalf(spin), 1);
  const QImage upper = grab(spin);
  sendMouse(spin, QEvent::MouseMove, {x, spin->height() - 4});
  EXPECT_EQ(upDownHotHalf(spin), 2);
  EXPECT_NE(grab(spin), upper);
  leave(spin);
  EXPECT_EQ(upDownHotHalf(spin), 0);
}

TEST_F(Controls, WithoutTransparentControlsEditsAreWhiteAndButtonsStaySkinned) {
  build(false);
  EXPECT_FALSE(in(rec().transparentControls, label));
  EXPECT_TRUE(in(rec().buttonsList, plain));
  EXPECT_TRUE(in(rec().buttonsList, check));
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(grab(edit).pixelColor(edit->width() / 2, edit->height() / 2), QColor(Qt::white));
  EXPECT_FALSE(in(rec().edits, combo->lineEdit()));
}

// A text colour set through the skin shows on labels, edits, the face of
// a drop-down list and the edit part of a drop-down combo.
TEST_F(Controls, TextColourShowsOnLabelsEditsAndComboParts) {
  build(true);
  auto* editable = new QComboBox(window.get());
  editable->setEditable(true);
  editable->setGeometry(300, 10, 120, 22);
  editable->show();
  editable->setEditText(QStringLiteral("线路三"));
  edit->setText(QStringLiteral("线路一"));
  auto reddish = [](const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
      }
    return false;
  };
  const Colour red = rgb(230, 20, 20);
  for (QWidget* w : std::initializer_list<QWidget*>{label, edit, combo, editable}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_FALSE(reddish(grab(w)));
    EXPECT_TRUE(skin().setControlTextColour(w, red));
    EXPECT_TRUE(reddish(grab(w)));
  }
  EXPECT_EQ(editable->lineEdit()->property("Kj_Ztys").toULongLong(), red);
}

// A drop-down list's popup shows the frame picture where it lies over the
// window, under the white layer, and its items in the combo's text colour.
TEST(ControlText, DropListShowsTheFramePictureAndTheTextColour) {
  createSkinObjects();
  startSkin();
  skinWindow()->setControlSkinning(true, 0);
  {
    const QColor ground(60, 110, 160);
    const QByteArray png = solidPng(QSize(400, 300), ground);
    QWidget window;
    window.resize(400, 300);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("线路一"), QStringLiteral("线路二"), QStringLiteral("线路三")});
    combo->setGeometry(40, 60, 160, 22);
    AttachOptions o;
    o.ownPicture = png;
    o.captionHeight = 30;
    skinWindow()->attachWindow(&window, o);
    window.show();
    ASSERT_TRUE(skinWindow()->setControlTextColour(combo, rgb(230, 20, 20)));
    combo->showPopup();
    QApplication::processEvents();
    QWidget* popup = combo->view()->window();
    ASSERT_NE(popup, &window);
    ASSERT_TRUE(popup->isVisible());
    const QImage shown = popup->grab().toImage();
    // Beside the last item's text: the picture's colour.
    const QRect last = combo->view()->visualRect(combo->model()->index(2, 0));
    const QPoint beside(popup->width() - 8, combo->view()->viewport()->mapTo(popup, last.center()).y());
    const QColor c = shown.pixelColor(beside);
    EXPECT_NEAR(c.red(), ground.red(), 12) << c.name().toStdString();
    EXPECT_NEAR(c.green(), ground.green(), 12);
    EXPECT_NEAR(c.blue(), ground.blue(), 12);
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor q = shown.pixelColor(x, y);
        red += q.red() > 150 && q.green() < 100 && q.blue() < 100;
      }
    EXPECT_GT(red, 20);
    combo->hidePopup();
  }
  releaseSkin();
}

// Labels get the white layer of the overlay alpha, as edits do: nothing at
// the program's alpha 0, a lighter ground at any other.
TEST_F(Controls, LabelsGetTheWhiteLayerOfTheOverlayAlpha) {
  build(true);
  label->setText(QString());
  const QImage clear = grab(label);
  skin().controlOverlayAlpha = 120;
  label->update();
  const QImage layered = grab(label);
  const QPoint in(label->width() / 2, label->height() / 2);
  EXPECT_EQ(clear.pixelColor(in), rec().frame.pixelColor(label->geometry().center()));
  EXPECT_GT(brightness(layered.pixelColor(in)), brightness(clear.pixelColor(in)) + 12);
}

// The text colour follows the ground each control is attached over: dark
// text on a light window picture, light text on a dark one. The picture is
// read through the window's record while the controls are installed.
TEST(ControlText, FollowsTheWindowPictureUnderTheControls) {
  createSkinObjects();
  startSkin();
  skinWindow()->setControlSkinning(true, 0);
  for (const QColor ground : {QColor(236, 232, 220), QColor(30, 36, 48)}) {
    SCOPED_TRACE(ground.name().toStdString());
    const QByteArray png = solidPng(QSize(420, 300), ground);
    QWidget window;
    window.resize(420, 300);
    auto* label = new QLabel(QStringLiteral("标签文字"), &window);
    label->setGeometry(20, 140, 120, 20);
    auto* check = new QCheckBox(QStringLiteral("选择"), &window);
    check->setGeometry(20, 170, 100, 20);
    auto* edit = new QLineEdit(QStringLiteral("编辑框"), &window);
    edit->setGeometry(20, 200, 150, 22);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("线路一"), QStringLiteral("线路二")});
    combo->setGeometry(200, 140, 150, 22);
    AttachOptions o;
    o.ownPicture = png;
    o.captionHeight = 30;
    skinWindow()->attachWindow(&window, o);
    window.show();
    const bool light = ground.lightness() > 128;
    for (QWidget* w : std::initializer_list<QWidget*>{label, check, edit, combo}) {
      SCOPED_TRACE(w->metaObject()->className());
      const QColor text = argb(controlColours(w).text);
      if (light) EXPECT_LT(text.lightness(), 100);
      else EXPECT_GT(text.lightness(), 200);
    }
    if (light) {
      const qreal dpr = window.devicePixelRatioF();
      QImage shot((QSizeF(window.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      shot.setDevicePixelRatio(dpr);
      shot.fill(Qt::transparent);
      QApplication::processEvents();
      QPainter p(&shot);
      window.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
      p.end();
      EXPECT_TRUE(shot.save(test::outputDir() + QStringLiteral("/controls_light_picture_x%1.png").arg(dpr)));
    }
  }
  releaseSkin();
}

// A container's background colour becomes see-through: the frame picture
// shows, under the container's fill, also behind its children; the rest of
// what the container draws stays.
TEST_F(Controls, ContainersKeyOutTheirBackgroundAndShowTheirFill) {
  build(true);
  const QColor face(212, 208, 200);
  auto* box = new QFrame(window.get());
  box->setGeometry(300, 300, 150, 60);
  box->setFrameShape(QFrame::Box);
  box->setAutoFillBackground(true);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Window, face);
  pal.setColor(QPalette::WindowText, Qt::black);
  box->setPalette(pal);
  auto* child = new QLabel(box);
  child->setGeometry(80, 20, 60, 30);
  box->show();
  child->show();
  EXPECT_EQ(grab(box).pixelColor(30, 30), face);
  ASSERT_TRUE(skin().registerContainer(box, colourOf(face), rgb(255, 255, 255), 100));
  skin().controlOverlayAlpha = 60;
  const QImage img = grab(box);
  auto under = [&](QPoint at, int alpha) {
    const QColor f = rec().frame.pixelColor(box->mapTo(window.get(), at));
    return QColor(f.red() + (255 - f.red()) * alpha / 255, f.green() + (255 - f.green()) * alpha / 255,
                  f.blue() + (255 - f.blue()) * alpha / 255);
  };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  // Beside the child: the frame picture under the white layer of the
  // overlay alpha; behind the child: under the fill at alpha 100.
  EXPECT_TRUE(near(img.pixelColor(30, 30), under({30, 30}, 60))) << img.pixelColor(30, 30).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(110, 35), under({110, 35}, 100))) << img.pixelColor(110, 35).name().toStdString();
  EXPECT_LT(brightness(img.pixelColor(0, 30)), 100);  // the box's own line stays

  // Without a colour of its own, the system's button face is keyed out,
  // whatever the theme colour has become.
  ThemeOptions dark;
  dark.colour = rgb(40, 80, 120);
  skin().setTheme(dark);
  const QColor button = QApplication::palette().color(QPalette::Button);
  auto* plainBox = new QFrame(window.get());
  plainBox->setGeometry(300, 200, 60, 40);
  plainBox->setFrameShape(QFrame::Box);
  QPalette bp = plainBox->palette();
  bp.setColor(QPalette::WindowText, button);  // its line in the button face
  plainBox->setPalette(bp);
  plainBox->show();
  EXPECT_EQ(grab(plainBox).pixelColor(0, 20), button);
  ASSERT_TRUE(skin().registerContainer(plainBox, std::nullopt, rgb(255, 255, 255), 100));
  EXPECT_NE(grab(plainBox).pixelColor(0, 20), button);
}

// A frame laid over other controls of its page covers them, as a child
// window does: it shows the frame picture behind it, not the controls
// under it (the paging bar over the route and category boxes).
TEST(SkinnedFrames, AFrameOverOtherControlsCoversThem) {
  createSkinObjects();
  startSkin();
  {
    QWidget window;
    window.resize(400, 300);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(10, 10, 380, 250);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("页"));
    auto* under = new QComboBox(page);
    under->addItem(QStringLiteral("请选择类别..."));
    under->setGeometry(20, 100, 200, 20);
    auto* bar = new QFrame(page);  // later, so above the combo box
    bar->setGeometry(10, 92, 300, 32);
    auto* inside = new QPushButton(QStringLiteral("下一页"), bar);
    inside->setGeometry(220, 0, 80, 32);
    ThemeOptions t;
    t.colour = rgb(30, 60, 90);
    skinWindow()->setTheme(t);
    skinWindow()->setControlSkinning(true, 0);
    skinWindow()->attachWindow(&window);
    window.show();
    QApplication::processEvents();
    const SkinRecord& r = *skinWindow()->record(skinWindow()->recordIndex(&window));
    const QPoint onCombo = under->mapTo(&window, QPoint(100, 10));
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(onCombo), r.frame.pixelColor(onCombo));
    // The button inside the frame is drawn over it.
    const QPoint onButton = inside->mapTo(&window, QPoint(40, 3));
    EXPECT_NE(shot.pixelColor(onButton), r.frame.pixelColor(onButton));
    bar->hide();
    QApplication::processEvents();
    EXPECT_NE(window.grab().toImage().pixelColor(onCombo), r.frame.pixelColor(onCombo));
  }
  releaseSkin();
}

TEST_F(Controls, PanelsAndContainers) {
  build(true);
  auto* inner = new QPushButton(QStringLiteral("里"), group);
  inner->setGeometry(10, 20, 60, 24);
  group->setAlignment(Qt::AlignLeft);
  EXPECT_FALSE(skin().setPanelAlpha(group, 100));  // not a panel yet
  ASSERT_TRUE(skin().skinPanel(group, true, std::nullopt));
  EXPECT_TRUE(in(rec().buttonsList, inner));  // its children are skinned with it
  const size_t panels = rec().panels.size(), buttons = rec().buttonsList.size();
  EXPECT_FALSE(skin().skinPanel(group, true, rgb(255, 255, 255)));
  EXPECT_EQ(rec().panels.size(), panels);
  EXPECT_EQ(rec().buttonsList.size(), buttons);
  EXPECT_FALSE(skin().setPanelAlpha(group, 100));  // no fill colour
  EXPECT_EQ(panelEntry(group)->fillAlpha, 255);
  // The caption at x = 10.
  const QImage img = grab(group);
  int first = -1;
  for (int x = 0; x < 60 && first < 0; ++x)
    for (int y = 0; y < 14; ++y)
      if (brightness(img.pixelColor(x, y)) < 200) {
        first = x;
        break;
      }
  EXPECT_GE(first, 10);
  EXPECT_LE(first, 13);

  auto* box = new QFrame(window.get());
  box->setGeometry(300, 300, 150, 60);
  auto* child = new QCheckBox(QStringLiteral("子"), box);
  child->setGeometry(5, 5, 60, 20);
  ASSERT_TRUE(skin().registerContainer(box, std::nullopt, rgb(255, 255, 255), 80));
  EXPECT_TRUE(in(rec().containers, box));
  EXPECT_TRUE(in(rec().buttonsList, child));
  ASSERT_NE(panelEntry(box), nullptr);
  EXPECT_FALSE(panelEntry(box)->painting);
  EXPECT_TRUE(skin().setPanelAlpha(box, 120));
  EXPECT_EQ(panelEntry(box)->fillAlpha, 120);
  // What lies behind the check box: the frame picture under the panel's fill.
  const QImage behind = backgroundBehind(child);
  EXPECT_EQ(behind.deviceIndependentSize().toSize(), child->size());
  EXPECT_GT(brightness(behind.pixelColor(3, 3)), brightness(rec().frame.pixelColor(305, 305)));

  // Picture buttons take their kind and pictures.
  const QByteArray png = solidPng(QSize(16, 16), Qt::red);
  EXPECT_TRUE(skin().setImageButton(plain, png, 1, QStringLiteral("提示")));
  EXPECT_EQ(buttonEntry(plain)->kind, SkinButtonKind::PictureButton);
  EXPECT_EQ(plain->toolTip(), QStringLiteral("提示"));
  EXPECT_EQ(std::count(rec().buttonsList.begin(), rec().buttonsList.end(), plain), 1);
  EXPECT_TRUE(skin().setImageButtonStates(def, png, {}, {}, {}, {}));
  EXPECT_EQ(buttonEntry(def)->kind, SkinButtonKind::StatePictureButton);
  const QImage shown = grab(def);
  EXPECT_EQ(shown.pixelColor(6, 6), QColor(Qt::red));
  QPushButton stray;
  EXPECT_FALSE(skin().setImageButton(&stray, png, 1, {}));
  EXPECT_TRUE(skin().setControlTextColour(check, rgb(255, 0, 0)));
  EXPECT_EQ(controlColours(check).text, rgb(255, 0, 0));
}

// --- the dressed main window ------------------------------------------------

using DressedMainWindow = test::DressedWindow;

TEST_F(DressedMainWindow, EveryPageShowsSkinnedControls) {
  {
    MainWindow& window = *this->window;
    SkinWindow& skin = *skinWindow();
    const int idx = skin.recordIndex(&window);
    ASSERT_EQ(idx, 1);
    SkinRecord& r = *skin.record(idx);
    auto has = [](const std::vector<QPointer<QWidget>>& l, const QWidget* w) {
      return std::find(l.begin(), l.end(), w) != l.end();
    };
    EXPECT_TRUE(has(r.buttonsList, window.按钮_加载));
    EXPECT_TRUE(has(r.buttonsList, window.按钮_上一页));  // inside a frame on an inner page
    EXPECT_TRUE(has(r.buttonsList, window.意见提交_单选框_我来改进产品));
    EXPECT_TRUE(has(r.lists, window.超级列表框_列表读取));
    EXPECT_TRUE(has(r.listViews, window.超级列表框_列表读取->header()));
    EXPECT_TRUE(has(r.combos, window.组合框_类别));
    EXPECT_TRUE(has(r.edits, window.读_编辑框_内容));

    // Sample rows so the list pages show what they look like in use.
    for (int i = 0; i < 6; ++i) {
      auto* item = new QTreeWidgetItem(window.超级列表框_列表读取);
      item->setText(0, QStringLiteral("示例条目 %1：高清纪录片合集").arg(i + 1));
      item->setText(1, QStringLiteral("★★★"));
      item->setText(2, QStringLiteral("1.%1 GB").arg(i));
      item->setText(3, QStringLiteral("2026-12-0%1").arg(i + 1));
      item->setText(4, QStringLiteral("链接"));
    }
    window.超级列表框_列表读取->setCurrentItem(window.超级列表框_列表读取->topLevelItem(1));
    ui::checklist::addItem(window.读_选择列表框_下载链接, "第一集 下载地址"_gbk);
    ui::checklist::addItem(window.读_选择列表框_下载链接, "第二集 下载地址"_gbk);
    auto* cl = window.读_选择列表框_下载链接;
    cl->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(cl->item(1)->checkState(), Qt::Checked);

    for (const test::ShownPage& pg : test::kEveryPage) {
      window.高级选择夹->setCurrentIndex(pg.page);
      window.高级选择夹1->setCurrentIndex(pg.inner);
      QApplication::processEvents();
      for (qreal scale : {1.0, 2.0}) {
        QImage img(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        r.deviceScale = scale;
        skin.renderFrame(idx, false);
        QPainter p(&img);
        p.setClipRegion(window.mask());
        window.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        const QString suffix = scale > 1 ? QStringLiteral("@2x") : QString();
        EXPECT_TRUE(img.save(test::outputDir() + QStringLiteral("/skin_page_%1%2.png").arg(pg.name, suffix)));
      }
    }
    r.deviceScale = 0;
    skin.renderFrame(idx, false);
    // On the list page the frame picture shows through the list: the list's
    // middle is not the plain white of an unskinned list.
    window.高级选择夹->setCurrentIndex(1);
    window.高级选择夹1->setCurrentIndex(0);
    QApplication::processEvents();
    QWidget* lv = window.超级列表框_列表读取;
    const QImage shot = window.grab(QRect(lv->mapTo(&window, QPoint()), lv->size())).toImage();
    EXPECT_NE(shot.pixelColor(lv->width() - 30, lv->height() - 30), QColor(Qt::white));
  }
}

}  // namespace

// The list page with the category box open, the window at the top of the
// screen so that the list reaches past its bottom edge: the list opens
// below the box, clear of the caption; where it lies over the window it
// shows the frame picture under the white layer, as the box itself does;
// past the window every row's text reads on its ground at 4.5:1 at least.
TEST_F(DressedMainWindow, CategoryDropListReadsOverAndPastTheWindow) {
  MainWindow& w = *window;
  w.move(w.screen()->availableGeometry().topLeft());
  w.高级选择夹->setCurrentIndex(1);
  w.高级选择夹1->setCurrentIndex(0);
  QApplication::processEvents();
  QComboBox* box = w.组合框_类别;
  ASSERT_NE(box, nullptr);
  box->showPopup();
  QApplication::processEvents();
  QWidget* popup = box->view()->window();
  ASSERT_TRUE(popup->isVisible());
  const QRect windowOnScreen(w.mapToGlobal(QPoint()), w.size());
  const QRect listOnScreen(popup->mapToGlobal(QPoint()), popup->size());
  EXPECT_GE(listOnScreen.top(), box->mapToGlobal(QPoint(0, box->height() - 1)).y()) << "opens below the box";
  ASSERT_GT(listOnScreen.bottom(), windowOnScreen.bottom()) << "the list reaches past the window";

  const SkinRecord& r = *skinWindow()->recordOf(&w);
  const qreal dpr = r.frame.devicePixelRatio();
  const QColor white = controlColours(box).whiteLayer();
  const QColor text = box->view()->palette().color(QPalette::Text);
  const QImage list = popup->grab().toImage();
  const qreal ldpr = list.devicePixelRatio();
  QAbstractItemView* view = box->view();
  QWidget* port = view->viewport();
  int over = 0, past = 0;
  for (int row = 0; row < box->model()->rowCount(); ++row) {
    const QRect item = view->visualRect(box->model()->index(row, 0));
    // Rows out of sight, and the chosen row on the highlight.
    if (!port->rect().contains(item.center()) || row == box->currentIndex()) continue;
    // The row's ground beside its text, and its most contrasting pixel (its text).
    const QPoint beside = port->mapTo(popup, QPoint(port->width() - 4, item.center().y()));
    const QColor ground = list.pixelColor((QPointF(beside) * ldpr).toPoint());
    double ink = 1;
    for (int y = item.top() + 1; y < item.bottom(); ++y)
      for (int x = item.left(); x < port->width() - 4; ++x) {
        const QPoint at = (QPointF(port->mapTo(popup, QPoint(x, y))) * ldpr).toPoint();
        ink = std::max(ink, contrastRatio(list.pixelColor(at), ground));
      }
    const QString label = box->itemText(row);
    if (windowOnScreen.contains(popup->mapToGlobal(beside))) {
      ++over;
      // The see-through look: the frame picture under the white layer.
      const QColor f = r.frame.pixelColor((QPointF(w.mapFromGlobal(popup->mapToGlobal(beside))) * dpr).toPoint());
      const double a = white.alphaF();
      const QColor seen = QColor::fromRgbF(f.redF() * (1 - a) + a, f.greenF() * (1 - a) + a, f.blueF() * (1 - a) + a);
      EXPECT_NEAR(ground.red(), seen.red(), 16) << label.toStdString() << " " << ground.name().toStdString();
      EXPECT_NEAR(ground.green(), seen.green(), 16);
      EXPECT_NEAR(ground.blue(), seen.blue(), 16);
    } else {
      ++past;
      EXPECT_GE(contrastRatio(text, ground), kLegibleContrast)
          << label.toStdString() << " on " << ground.name().toStdString();
    }
    EXPECT_GE(ink, std::min(contrastRatio(text, ground), 3.0)) << label.toStdString() << ": its text is drawn";
  }
  EXPECT_GT(over, 0);
  EXPECT_GT(past, 0);

  // The picture: the window with the open list over it and past it.
  const qreal scale = w.devicePixelRatioF();
  const QRect all = windowOnScreen.united(listOnScreen);
  QImage big((QSizeF(all.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  big.setDevicePixelRatio(scale);
  big.fill(Qt::darkGray);
  {
    QPainter p(&big);
    const QPoint at = windowOnScreen.topLeft() - all.topLeft();
    p.setClipRegion(w.mask().translated(at));
    w.render(&p, at, QRegion(), QWidget::DrawChildren);
    p.setClipping(false);
    p.drawImage(QRectF(listOnScreen.topLeft() - all.topLeft(), QSizeF(popup->size())), list);
  }
  save(big, QStringLiteral("dressed"), QStringLiteral("list_category_open_x%1").arg(scale));
  box->hidePopup();
}

// Colours of a ground made legible: light text gets a darker ground, dark
// text a lighter one, a ground that reads already stays as it is.
TEST(DropListGround, EveryGroundIsMadeLegibleForItsText) {
  struct Case {
    QColor ground, text;
  } cases[] = {
      {QColor(200, 200, 200), Qt::white},
      {QColor(80, 150, 200), QColor(238, 244, 242)},
      {QColor(40, 40, 40), Qt::black},
      {QColor(20, 60, 90), Qt::white},
      {QColor(255, 255, 255), QColor(128, 128, 128)},
  };
  for (const Case& c : cases) {
    const QColor g = legibleGround(c.ground, c.text);
    EXPECT_GE(contrastRatio(g, c.text), kLegibleContrast) << c.ground.name().toStdString();
    if (contrastRatio(c.ground, c.text) >= kLegibleContrast) {
      EXPECT_EQ(g.rgb(), c.ground.rgb());
    }
  }
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 0.01);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
}
