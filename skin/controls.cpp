#include "skin/controls.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "skin/frame_layout.h"
#include "skin/metrics.h"
#include "skin/skin_style.h"
#include "skin/skin_window.h"

namespace vidorra::skin {
namespace {

std::unordered_map<const QObject*, ButtonEntry>& buttonEntries() {
  static std::unordered_map<const QObject*, ButtonEntry> m;
  return m;
}
std::unordered_map<const QObject*, PanelEntry>& panelEntries() {
  static std::unordered_map<const QObject*, PanelEntry> m;
  return m;
}
std::unordered_map<const QObject*, int>& upDownHalves() {
  static std::unordered_map<const QObject*, int> m;
  return m;
}

Picture resourcePicture(const char* name) {
  // The @2x drawing carries a device pixel ratio of 2: crisp at scale 2 and
  // smoothly reduced at scale 1.
  QImage img = decodeImage(skinArt(name));
  if (!img.isNull()) img.setDevicePixelRatio(2.0);
  return Picture(img);
}

// Watches the skinned controls: hot tracking, focus, the swallowed double
// click, panels and their pages.
class ControlWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override;
};

ControlWatcher* watcher() {
  static QPointer<ControlWatcher> w;
  if (!w) w = new ControlWatcher(qApp);
  return w;
}

SkinStyle* skinStyle() {
  static QPointer<SkinStyle> s;
  if (!s) {
    s = new SkinStyle;
    s->setParent(qApp);
  }
  return s;
}

bool contains(const std::vector<QPointer<QWidget>>& list, const QWidget* w) {
  return std::any_of(list.begin(), list.end(), [&](const QPointer<QWidget>& p) { return p == w; });
}

// Classes that stand for controls: the walk through the form stops at them.
bool isControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w);
}

// The controls of a form: everything under root, through tab pages,
// stacked pages, frames and plain widgets, without entering the controls
// themselves or other top-level windows. The pages on the way become
// see-through so the frame picture shows behind the controls.
void collect(QWidget* root, std::vector<QWidget*>& out, bool seeThrough) {
  for (QObject* o : root->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (isControl(w)) {
      out.push_back(w);
      // A label that holds controls (a picture box) is a form of its own.
      if (qobject_cast<QLabel*>(w) && !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        collect(w, out, seeThrough);
      continue;
    }
    if (seeThrough && (qobject_cast<QStackedWidget*>(w) || qobject_cast<QTabWidget*>(w) ||
                       qobject_cast<QStackedWidget*>(w->parentWidget()))) {
      w->setAutoFillBackground(false);
    }
    if (!qobject_cast<QGroupBox*>(w) || !panelEntry(w)) collect(w, out, seeThrough);
  }
}

void registerIn(std::vector<QPointer<QWidget>>& list, QWidget* w, int record) {
  list.emplace_back(w);
  w->setProperty(property::kRecordIndex, static_cast<int>(list.size()));
  w->setProperty(property::kOwnerRecord, record);
  if (!w->property(property::kTextColour).isValid()) w->setProperty(property::kTextColour, 0ULL);
  w->setStyle(skinStyle());
  w->installEventFilter(watcher());
  w->setAttribute(Qt::WA_Hover, true);
}

bool alreadySkinned(const SkinRecord& r, const QWidget* w) {
  for (auto* list :
       {&r.buttonsList, &r.edits, &r.lists, &r.trackbars, &r.progressBars, &r.combos, &r.upDowns, &r.listViews})
    if (contains(*list, w)) return true;
  return false;
}

// The font a control's text is drawn with: the one set on the control (or
// on the program), or 宋体 of 12 pixels when nothing set one and the control
// shows the platform's general font, whose Chinese comes from whatever face
// the machine happens to fall back to.
ControlFont fontOf(const QWidget* w) {
  const QFont f = w->font();
  ControlFont cf;
  if (f == QFontDatabase::systemFont(QFontDatabase::GeneralFont)) return cf;
  cf.name = f.family().isEmpty() ? kSkinFontName : f.family();
  const int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(std::lround(f.pointSizeF() * 96.0 / 72.0));
  cf.size = px > 0 ? px : 12;
  cf.style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
  return cf;
}

ButtonEntry& addButton(SkinRecord& r, int record, QAbstractButton* b, SkinButtonKind kind) {
  registerIn(r.buttonsList, b, record);
  ButtonEntry& e = buttonEntries()[b];
  e.kind = kind;
  e.text = b->text();
  e.font = fontOf(b);
  QObject::connect(b, &QObject::destroyed, [](QObject* o) { buttonEntries().erase(o); });
  return e;
}

void seeThroughViewport(QAbstractScrollArea* a, const ControlColours& c) {
  QPalette pal = a->viewport()->palette();
  pal.setColor(QPalette::Base, c.whiteLayer());
  a->viewport()->setPalette(pal);
  a->viewport()->setAutoFillBackground(true);
}

void seeThroughEdit(QWidget* w, const ControlColours& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, c.whiteLayer());
  w->setPalette(pal);
}

// --- the eight installers -------------------------------------------------

void installPushButtons(SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls) {
    auto* b = qobject_cast<QPushButton*>(w);
    if (!b || alreadySkinned(r, b) || b->property(property::kOwnerDraw).toBool()) continue;
    addButton(r, idx, b, SkinButtonKind::PushButton);
  }
}

void installCheckAndRadio(SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls) {
    if (alreadySkinned(r, w)) continue;
    if (auto* c = qobject_cast<QCheckBox*>(w)) addButton(r, idx, c, SkinButtonKind::CheckBox);
    else if (auto* rb = qobject_cast<QRadioButton*>(w)) addButton(r, idx, rb, SkinButtonKind::RadioButton);
  }
}

void installEditsAndCombos(SkinWindow& skin, SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  const ControlColours c{skin.theme.highlight, 0, skin.controlOverlayAlpha, skin.transparentControls,
                         skin.controlOutlines};
  for (QWidget* w : controls) {
    if (alreadySkinned(r, w)) continue;
    if (qobject_cast<QLineEdit*>(w)) {
      registerIn(r.edits, w, idx);
      seeThroughEdit(w, c);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
      registerIn(r.edits, w, idx);
      seeThroughViewport(pe, c);
    } else if (auto* te = qobject_cast<QTextEdit*>(w); te && !qobject_cast<QTextBrowser*>(w)) {
      registerIn(r.edits, w, idx);
      seeThroughViewport(te, c);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
      registerIn(r.combos, w, idx);
      if (skin.transparentControls && cb->lineEdit()) {
        registerIn(r.edits, cb->lineEdit(), idx);
        seeThroughEdit(cb->lineEdit(), c);
      }
    }
  }
}

void installTrackbars(SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls)
    if (qobject_cast<QSlider*>(w) && !alreadySkinned(r, w)) {
      registerIn(r.trackbars, w, idx);
      w->setMouseTracking(true);
    }
}

void installProgressBars(SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls)
    if (qobject_cast<QProgressBar*>(w) && !alreadySkinned(r, w)) registerIn(r.progressBars, w, idx);
}

void installListControls(SkinWindow& skin, SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  const ControlColours c{skin.theme.highlight, 0, skin.controlOverlayAlpha, skin.transparentControls,
                         skin.controlOutlines};
  for (QWidget* w : controls) {
    if (alreadySkinned(r, w) && !qobject_cast<QComboBox*>(w)) continue;
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
      // The drop list of the combo box: registered without a border.
      QAbstractItemView* v = cb->view();
      if (v && !contains(r.lists, v)) {
        registerIn(r.lists, v, idx);
        v->setProperty(property::kComboList, true);
        QPalette pal = v->palette();
        pal.setColor(QPalette::Highlight, argb(c.highlight, 255));
        if (skin.transparentControls) {
          // See-through like the other lists: its popup window paints the
          // frame picture under the white layer, the list paints no ground.
          pal.setColor(QPalette::Base, Qt::transparent);
          pal.setColor(QPalette::Window, Qt::transparent);
          v->viewport()->setAutoFillBackground(false);
          if (QWidget* popup = v->window(); popup != v && popup != cb->window()) {
            popup->setProperty(property::kComboPopup, true);
            popup->setStyle(skinStyle());  // it draws its menu panel with its own style
            popup->installEventFilter(watcher());
          }
        }
        v->setPalette(pal);
      }
    } else if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QDateTimeEdit*>(w)) {
      registerIn(r.lists, w, idx);
      if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) seeThroughViewport(a, c);
      QPalette pal = w->palette();
      pal.setColor(QPalette::Highlight, argb(c.highlight, 170));
      pal.setColor(QPalette::HighlightedText, Qt::white);
      w->setPalette(pal);
    }
  }
}

void installUpDowns(SkinWindow& skin, SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  const ControlColours c{skin.theme.highlight, 0, skin.controlOverlayAlpha, skin.transparentControls,
                         skin.controlOutlines};
  for (QWidget* w : controls) {
    auto* sb = qobject_cast<QAbstractSpinBox*>(w);
    if (!sb || qobject_cast<QDateTimeEdit*>(w) || alreadySkinned(r, w)) continue;
    registerIn(r.upDowns, w, idx);
    w->setMouseTracking(true);
    QObject::connect(w, &QObject::destroyed, [](QObject* o) { upDownHalves().erase(o); });
    if (auto* le = sb->findChild<QLineEdit*>()) seeThroughEdit(le, c);
  }
}

void installHeaders(SkinRecord& r, int idx, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls) {
    auto* tv = qobject_cast<QTreeView*>(w);
    if (!tv || !tv->header() || contains(r.listViews, tv->header())) continue;
    registerIn(r.listViews, tv->header(), idx);
    QPalette pal = tv->header()->viewport()->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255, 0));
    pal.setColor(QPalette::Button, QColor(255, 255, 255, 0));
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 0));
    tv->header()->viewport()->setPalette(pal);
    tv->header()->setAutoFillBackground(false);
  }
}

// See-through statics: labels show what lies behind them. Plain frames on a
// page or on the window cover what lies under them, as child windows do:
// they are painted with the frame picture behind them, so the controls a
// frame is laid over do not show through it.
void installStatics(SkinWindow& skin, SkinRecord& r, int idx, QWidget* root, const std::vector<QWidget*>& controls) {
  if (!skin.transparentControls) return;
  for (QWidget* w : controls) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || contains(r.transparentControls, l)) continue;
    l->setAutoFillBackground(false);
    r.transparentControls.emplace_back(l);
    l->setProperty(property::kOwnerRecord, idx);
    l->setProperty(property::kStaticLayer, true);
    l->installEventFilter(watcher());
  }
  for (QFrame* f : root->findChildren<QFrame*>()) {
    if (f->isWindow() || isControl(f) || qobject_cast<QStackedWidget*>(f) || f->autoFillBackground() || panelEntry(f) ||
        contains(r.transparentControls, f))
      continue;
    QWidget* parent = f->parentWidget();
    const bool onPage = parent && (parent == r.window || qobject_cast<QStackedWidget*>(parent->parentWidget()));
    if (!onPage) continue;
    f->setProperty(property::kFrameGround, true);
    f->setProperty(property::kOwnerRecord, idx);
    r.transparentControls.emplace_back(f);
    f->installEventFilter(watcher());
  }
}

// What the widgets between a window and its controls paint of their own
// (a filled frame, a picture box's picture), each without its children,
// drawn once per widget for a whole pass of judgements.
class OwnPaintings {
 public:
  // The widget's own painting, transparent where it paints nothing; null
  // for a plain widget that fills no background (it paints nothing).
  const QImage& of(QWidget* a, qreal dpr) {
    auto it = images_.find(a);
    if (it != images_.end()) return it->second;
    QImage& img = images_[a];
    const bool plain = a->metaObject() == &QWidget::staticMetaObject || qobject_cast<QStackedWidget*>(a);
    if (plain && !a->autoFillBackground()) return img;
    img = emptyBitmap(deviceSize(a->size(), dpr), dpr);
    QPainter p(&img);
    a->render(&p, QPoint(0, 0), QRegion(a->rect()), QWidget::RenderFlags());
    return img;
  }

 private:
  std::unordered_map<const QWidget*, QImage> images_;
};

// What is drawn behind a part of a control, as the screen shows it: the
// frame picture (with the fills of skinned panels), then the own paintings
// of the widgets between the window and the control.
QImage groundBehind(const QWidget* w, const QRect& rect, OwnPaintings& own) {
  QImage ground = backgroundBehind(w, rect);
  if (ground.isNull()) return ground;
  std::vector<QWidget*> ancestors;
  const QWidget* top = w->window();
  for (QWidget* a = w->parentWidget(); a && a != top; a = a->parentWidget()) ancestors.push_back(a);
  QPainter p(&ground);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    const QImage& painted = own.of(*it, ground.devicePixelRatio());
    if (painted.isNull()) continue;
    const QRectF inA(QPointF(w->mapTo(*it, rect.topLeft())), QSizeF(rect.size()));
    const qreal dpr = painted.devicePixelRatio();
    p.drawImage(QRectF(QPointF(0, 0), inA.size()), painted,
                QRectF(inA.x() * dpr, inA.y() * dpr, inA.width() * dpr, inA.height() * dpr));
  }
  return ground;
}

// Mean luminance (0..255) of the ground under the part of a control where
// its text goes: a label's text rectangle, else the whole control.
int groundLuminance(const QWidget* w, OwnPaintings& own) {
  QRect textRect = w->rect();
  if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) {
    textRect =
        l->style()
            ->itemTextRect(l->fontMetrics(), l->contentsRect(), static_cast<int>(l->alignment()), true, l->text())
            .intersected(l->rect());
    if (textRect.isEmpty()) textRect = w->rect();
  }
  const QImage img = groundBehind(w, textRect, own).scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (img.isNull()) return 255;
  long sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      sum += (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
    }
  return static_cast<int>(sum / (img.width() * img.height()));
}

// Text drawn over the frame picture stays legible: a see-through control
// whose text lies over a dark ground gets a light text colour, one over a
// light ground (a filled frame, a light part of the picture) keeps the dark
// one, unless a colour was chosen for it. Buttons keep theirs: their face
// is their ground.
void legibleText(SkinWindow& skin, const std::vector<QWidget*>& controls) {
  if (!skin.transparentControls || skin.controlOverlayAlpha > 150) return;
  const Colour light = rgb(238, 244, 242);
  OwnPaintings own;
  for (QWidget* w : controls) {
    const bool seeThrough = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
                            qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
                            qobject_cast<QRadioButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                            (qobject_cast<QLabel*>(w) && !w->testAttribute(Qt::WA_SetPalette) &&
                             w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    if (!seeThrough || qobject_cast<QTextBrowser*>(w) || w->property(property::kOwnerRecord).toInt() == 0) continue;
    if (w->property(property::kTextColour).toULongLong() != 0 || groundLuminance(w, own) >= 110) continue;
    w->setProperty(property::kTextColour, static_cast<qulonglong>(light));
    QPalette pal = w->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) pal.setColor(role, argb(light));
    w->setPalette(pal);
    if (auto* tv = qobject_cast<QTreeView*>(w)) {
      tv->header()->setProperty(property::kTextColour, static_cast<qulonglong>(light));
    }
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
      QPalette vp = a->viewport()->palette();
      vp.setColor(QPalette::Text, argb(light));
      a->viewport()->setPalette(vp);
    }
  }
}

void setHot(SkinRecord* r, QWidget* w, bool hot) {
  if (!r) return;
  if (hot) {
    if (r->hotControl == w) return;
    QPointer<QWidget> old = r->hotControl;
    r->hotControl = w;
    if (old) old->update();
  } else {
    if (r->hotControl != w) return;
    r->hotControl = nullptr;
    upDownHalves().erase(w);
  }
  w->update();
}

// A registered container paints its ground before it paints itself: the
// white layer of the overlay alpha over the frame picture, which shows
// through where its background colour was; its fill, at the fill alpha,
// lies only behind its children (what lies behind a child of a panel).
void paintContainerGround(QWidget* w) {
  SkinWindow* skin = skinWindow();
  if (!skin || !skin->controlSkinning) return;
  QRegion children;
  for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!c->isWindow() && c->isVisibleTo(w)) children += c->geometry();
  QPainter p(w);
  if (skin->transparentControls && skin->controlOverlayAlpha > 0) {
    p.setClipRegion(QRegion(w->rect()) - children);
    p.fillRect(w->rect(), QColor(255, 255, 255, skin->controlOverlayAlpha));
  }
  if (const PanelEntry* pe = panelEntry(w); pe && pe->hasFill && !children.isEmpty()) {
    p.setClipRegion(children);
    p.fillRect(w->rect(), argb(pe->fill, pe->fillAlpha));
  }
}

bool ControlWatcher::eventFilter(QObject* o, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(o);
  if (!w) return false;
  if (w->property(property::kComboPopup).toBool()) {
    if (e->type() == QEvent::Paint) {
      // The drop list's ground: the frame picture where the list lies over
      // the window, under the white layer of the overlay alpha; past the
      // window, where no picture lies behind it, the theme colour made
      // legible for the list's text.
      QPainter p(w);
      QRect overFrame;
      QColor text = w->palette().color(QPalette::Text);
      if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget())) {
        const QWidget* top = combo->window();
        overFrame = QRect(w->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->size());
        text = combo->view()->palette().color(QPalette::Text);
      }
      SkinWindow* skin = skinWindow();
      const QColor ground = skin ? argb(skin->themeColour()) : QColor(Qt::darkGray);
      paintDropListGround(p, w->size(), backgroundBehind(w), overFrame, ground, text, controlColours(w));
    } else if (e->type() == QEvent::Show) {
      // The list's text in the combo box's text colour.
      if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget())) {
        const QColor text = argb(controlColours(combo).text);
        combo->view()->setProperty(property::kTextColour, combo->property(property::kTextColour));
        QPalette pal = combo->view()->palette();
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) pal.setColor(role, text);
        combo->view()->setPalette(pal);
        // The scroll arrows at the ends of a long list erase to no ground.
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (c == combo->view()) continue;
          QPalette cp = c->palette();
          for (auto role : {QPalette::Window, QPalette::Button}) cp.setColor(role, Qt::transparent);
          c->setPalette(cp);
        }
      }
    }
    return false;
  }
  if (w->property(property::kStaticLayer).toBool()) {
    // A see-through static: the white layer of the overlay alpha over what
    // lies behind it, as for edits, under its own text.
    if (e->type() == QEvent::Paint) {
      const ControlColours c = controlColours(w);
      if (c.transparent && c.overlayAlpha > 0) QPainter(w).fillRect(w->rect(), c.whiteLayer());
    }
    return false;
  }
  if (e->type() == QEvent::Paint && w->property(property::kContainerBackground).isValid()) paintContainerGround(w);
  if (e->type() == QEvent::Paint && w->property(property::kFrameGround).toBool()) {
    QPainter p(w);
    p.drawImage(QRectF(w->rect()), backgroundBehind(w));
  }
  if (PanelEntry* panel = panelEntry(w)) {
    switch (e->type()) {
      case QEvent::Paint:
        if (panel->painting) {
          QPainter p(w);
          PanelLook look;
          look.groupBox = panel->groupBox;
          look.border = panel->border;
          look.hasFill = panel->hasFill;
          look.fill = panel->fill;
          look.fillAlpha = panel->fillAlpha;
          if (auto* g = qobject_cast<QGroupBox*>(w)) {
            look.text = g->title();
            look.font = panel->font.font();
            const Qt::Alignment a = g->alignment();
            look.alignment = a & Qt::AlignHCenter ? 0x300 : (a & Qt::AlignRight ? 0x200 : 0x100);
          }
          paintPanel(p, w->size(), look, controlColours(w));
          panel->needsRender = false;
          return true;
        }
        break;
      case QEvent::Resize:
        panel->needsRender = true;
        layoutPanelPages(*panel);
        break;
      default: break;
    }
    return false;
  }
  SkinRecord* r = ownerRecord(w);
  switch (e->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter: setHot(r, w, true); break;
    case QEvent::Leave:
    case QEvent::HoverLeave: setHot(r, w, false); break;
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
      QPoint pos;
      if (e->type() == QEvent::MouseMove) pos = static_cast<QMouseEvent*>(e)->position().toPoint();
      else pos = static_cast<QHoverEvent*>(e)->position().toPoint();
      if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
        // The hot half of the up-down part.
        QStyleOptionSpinBox opt;
        opt.initFrom(sb);
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const QRect up = sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, sb);
        const QRect down = sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, sb);
        const QRect both = up.united(down);
        const int half = both.contains(pos) ? upDownHalf(both.size(), false, pos - both.topLeft()) : 0;
        int& stored = upDownHalves()[w];
        if (!(r && r->hotControl == w && stored == half)) {
          stored = half;
          if (r) r->hotControl = w;
          w->update();
        }
      } else {
        setHot(r, w, true);
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      // A double click on a button is its second press: swallowed, so a
      // double click gives one click.
      if (qobject_cast<QAbstractButton*>(w)) return true;
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (ButtonEntry* b = buttonEntry(w)) b->focus = e->type() == QEvent::FocusIn;
      w->update();
      break;
    case QEvent::Move: w->update(); break;
    default: break;
  }
  return false;
}

}  // namespace

// --- pictures --------------------------------------------------------------

const Picture& checkBoxPicture() {
  static const Picture p = resourcePicture("check_box@2x.png");
  return p;
}
const Picture& checkMarkPicture() {
  static const Picture p = resourcePicture("check_mark@2x.png");
  return p;
}
const Picture& comboArrowPicture() {
  static const Picture p = resourcePicture("combo_arrow@2x.png");
  return p;
}
const UpDownArrows& upDownArrows() {
  static const UpDownArrows a{resourcePicture("updown_up@2x.png"), resourcePicture("updown_down@2x.png"),
                              resourcePicture("updown_left@2x.png"), resourcePicture("updown_right@2x.png")};
  return a;
}

// --- entries and state -----------------------------------------------------

SkinRecord* ownerRecord(const QWidget* control) {
  SkinWindow* skin = skinWindow();
  if (!skin || !control) return nullptr;
  const int idx = control->property(property::kOwnerRecord).toInt();
  return skin->record(idx);
}

bool isListControl(const QWidget* control) {
  const SkinRecord* r = ownerRecord(control);
  return r && contains(r->lists, control);
}

ButtonEntry* buttonEntry(const QWidget* control) {
  auto it = buttonEntries().find(control);
  return it == buttonEntries().end() ? nullptr : &it->second;
}

PanelEntry* panelEntry(const QWidget* control) {
  auto it = panelEntries().find(control);
  return it == panelEntries().end() ? nullptr : &it->second;
}

int upDownHotHalf(const QWidget* control) {
  const SkinRecord* r = ownerRecord(control);
  if (!r || r->hotControl != control) return 0;
  auto it = upDownHalves().find(control);
  return it == upDownHalves().end() ? 0 : it->second;
}

ControlColours controlColours(const QWidget* control) {
  ControlColours c;
  if (SkinWindow* skin = skinWindow()) {
    c.highlight = skin->theme.highlight;
    c.overlayAlpha = skin->controlOverlayAlpha;
    c.transparent = skin->transparentControls;
    c.outlines = skin->controlOutlines;
  }
  if (control) c.text = static_cast<Colour>(control->property(property::kTextColour).toULongLong());
  return c;
}

int controlState(const QWidget* control) {
  if (!control) return 0;
  int s = 0;
  if (!control->isEnabled()) s |= kDisabled;
  if (control->hasFocus()) s |= kFocused;
  const SkinRecord* r = ownerRecord(control);
  if (r && r->hotControl == control && !(s & kDisabled)) s |= kHot;
  if (auto* b = qobject_cast<const QAbstractButton*>(control)) {
    if (b->isDown()) s |= kPressed;
    if (b->isChecked()) s |= kChecked;
  }
  return s;
}

QImage backgroundBehind(const QWidget* control, QRect rect) {
  if (!control) return {};
  if (!rect.isValid()) rect = control->rect();
  QWidget* top = control->window();
  SkinWindow* skin = skinWindow();
  const SkinRecord* r = skin ? skin->recordOf(top) : nullptr;
  // A popup window of a control (a combo box's drop list) lies over the
  // control's window: what lies behind it is that window's frame picture.
  const bool popup = !r && top->windowType() == Qt::Popup && top->parentWidget();
  if (popup) {
    top = top->parentWidget()->window();
    r = skin ? skin->recordOf(top) : nullptr;
  }
  const qreal dpr = r && !r->frame.isNull() ? r->frame.devicePixelRatio() : control->devicePixelRatioF();
  QImage out = emptyBitmap(deviceSize(rect.size(), dpr), dpr);
  QPainter p(&out);
  if (r && !r->frame.isNull()) {
    const QPoint at =
        popup ? top->mapFromGlobal(control->mapToGlobal(rect.topLeft())) : control->mapTo(top, rect.topLeft());
    p.drawImage(QRectF(0, 0, rect.width(), rect.height()), r->frame,
                QRectF(at.x() * dpr, at.y() * dpr, rect.width() * dpr, rect.height() * dpr));
  }
  // Inside a skinned panel with a fill colour, that colour at its alpha.
  for (const QWidget* a = control->parentWidget(); a && a != top; a = a->parentWidget())
    if (const PanelEntry* pe = panelEntry(a)) {
      if (pe->hasFill) p.fillRect(QRect(0, 0, rect.width(), rect.height()), argb(pe->fill, pe->fillAlpha));
      break;
    }
  return out;
}

// --- installing ------------------------------------------------------------

void installControls(SkinWindow& skin, int idx, QWidget* root) {
  SkinRecord* r = skin.record(idx);
  if (!r || !root || !skin.controlSkinning) return;
  std::vector<QWidget*> controls;
  collect(root, controls, true);
  installPushButtons(*r, idx, controls);
  installCheckAndRadio(*r, idx, controls);
  installEditsAndCombos(skin, *r, idx, controls);
  installTrackbars(*r, idx, controls);
  installProgressBars(*r, idx, controls);
  installListControls(skin, *r, idx, controls);
  installUpDowns(skin, *r, idx, controls);
  installHeaders(*r, idx, controls);
  installStatics(skin, *r, idx, root, controls);
  if (r->frame.isNull() && r->window && r->window->width() > 0) {
    const bool pending = r->needsRender;
    skin.renderFrame(idx, false);
    r->needsRender = pending;
  }
  legibleText(skin, controls);
}

void refreshControls(SkinRecord& r) {
  auto updateAll = [](const std::vector<QPointer<QWidget>>& list, bool children) {
    for (const auto& w : list) {
      if (!w) continue;
      w->update();
      if (children)
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
          if (c->isVisible()) c->update();
    }
  };
  updateAll(r.lists, true);
  updateAll(r.combos, false);
  updateAll(r.edits, true);
  updateAll(r.buttonsList, false);
  updateAll(r.trackbars, false);
  updateAll(r.progressBars, false);
  updateAll(r.upDowns, false);
  updateAll(r.listViews, false);
  updateAll(r.transparentControls, false);
  updateAll(r.panels, false);
}

// --- picture buttons, panels and containers ---------------------------------

bool registerPictureButton(SkinWindow& skin, QWidget* control, SkinButtonKind kind, const StatePictures& pictures,
                           int layout, const QString& tooltip) {
  auto* b = qobject_cast<QAbstractButton*>(control);
  const int idx = control ? skin.recordIndex(control->window()) : 0;
  SkinRecord* r = skin.record(idx);
  if (!b || !r) return false;
  ButtonEntry* e = buttonEntry(b);
  if (!e || !contains(r->buttonsList, b)) e = &addButton(*r, idx, b, kind);
  e->kind = kind;
  e->normal = pictures.normal;
  e->hot = pictures.hot;
  e->pressed = pictures.pressed;
  e->disabled = pictures.disabled;
  e->layout = layout;
  e->text = b->text();
  if (!tooltip.isEmpty()) b->setToolTip(tooltip);
  b->update();
  return true;
}

bool registerPanel(SkinWindow& skin, QWidget* control, bool painting, bool hasFill, Colour fill, int fillAlpha,
                   bool border) {
  const int idx = control ? skin.recordIndex(control->window()) : 0;
  SkinRecord* r = skin.record(idx);
  if (!r || control == r->window.data()) return false;
  if (contains(r->panels, control)) return false;  // registering twice changes nothing
  PanelEntry& e = panelEntries()[control];
  e.window = control;
  e.hasFill = hasFill;
  e.fill = fill;
  e.fillAlpha = std::clamp(fillAlpha, 0, 255);
  e.border = border;
  e.painting = painting;
  e.groupBox = qobject_cast<QGroupBox*>(control) != nullptr;
  if (e.groupBox) e.font = fontOf(control);
  e.needsRender = true;
  r->panels.emplace_back(control);
  control->setProperty(property::kRecordIndex, static_cast<int>(r->panels.size()));
  control->setProperty(property::kOwnerRecord, idx);
  control->setProperty(property::kPanelMark, QVariant());
  if (!control->property(property::kTextColour).isValid()) control->setProperty(property::kTextColour, 0ULL);
  control->setAutoFillBackground(false);
  QObject::connect(control, &QObject::destroyed, [](QObject* o) { panelEntries().erase(o); });
  control->installEventFilter(watcher());
  installControls(skin, idx, control);
  control->update();
  return true;
}

bool changePanelAlpha(QWidget* control, int alpha) {
  PanelEntry* e = panelEntry(control);
  if (!e || !e->hasFill) return false;
  e->fillAlpha = std::clamp(alpha, 0, 255);
  control->update();
  return true;
}

bool registerContainerControl(SkinWindow& skin, QWidget* control, Colour background, Colour fill, int fillAlpha) {
  const int idx = control ? skin.recordIndex(control->window()) : 0;
  SkinRecord* r = skin.record(idx);
  if (!r || contains(r->containers, control)) return false;
  r->containers.emplace_back(control);
  control->setProperty(property::kContainerIndex, static_cast<int>(r->containers.size()));
  control->setProperty(property::kContainerOwner, idx);
  control->setProperty(property::kContainerBackground, static_cast<qulonglong>(background));
  // The container's own background colour becomes see-through: it fills
  // no background, and what it draws in that colour it draws in none.
  control->setAutoFillBackground(false);
  const QColor key = argb(background);
  QPalette pal = control->palette();
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto r = static_cast<QPalette::ColorRole>(role);
      if (pal.color(group, r) == key) pal.setColor(group, r, Qt::transparent);
    }
  control->setPalette(pal);
  control->installEventFilter(watcher());
  if (!control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
    registerPanel(skin, control, false, true, fill, fillAlpha, false);
  control->update();
  return true;
}

void layoutPanelPages(PanelEntry& panel) {
  if (!panel.window) return;
  const int W = panel.window->width(), H = panel.window->height();
  for (auto& [page, top] : panel.pages)
    if (page) page->setGeometry(2, top, W - 4, std::max(0, H - top));
}

}  // namespace vidorra::skin
