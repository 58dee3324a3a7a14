#include "skin/skin_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "skin/controls.h"
#include "text/gbk.h"

namespace vidorra::skin {
namespace {

SkinWindow* g_skin = nullptr;

QSize screenSize(const QWidget* w) {
  QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(1920, 1080);
}

QSize availableScreenSize(const QWidget* w) {
  QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry().size() : QSize(1920, 1040);
}

QString fromGbk(const std::string& gbk) { return QString::fromStdString(utf8FromGbk(gbk)); }

qreal scaleOf(const SkinRecord& r) {
  if (r.deviceScale > 0) return r.deviceScale;
  return r.window ? r.window->devicePixelRatioF() : 1.0;
}

// Copies the part of a cache that lies under a logical rectangle back into
// the frame buffer, pixel for pixel. origin is where the cache starts in
// the frame buffer, in device pixels.
void restoreFrom(QPainter& g, const QImage& cache, QPoint origin, const QRect& deviceRect) {
  if (cache.isNull()) return;
  const QRect src = deviceRect.translated(-origin).intersected(cache.rect());
  if (src.isEmpty()) return;
  const qreal dpr = g.device()->devicePixelRatioF();
  g.save();
  g.resetTransform();
  g.setClipping(false);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.drawImage(QRectF(QPointF(src.translated(origin).topLeft()) / dpr, QSizeF(src.size()) / dpr), cache, QRectF(src));
  g.restore();
}

// Edge zone of a point for dragging and resizing: edge code (1..8) or 0.
struct Zone {
  int code = 0;
  Qt::Edges edges;
  Qt::CursorShape cursor = Qt::ArrowCursor;
};

Zone zoneAt(QPoint p, QSize client, int m) {
  const int x = p.x(), y = p.y(), W = client.width(), H = client.height();
  if (x <= m && y >= 11 && y < H - 10) return {1, Qt::LeftEdge, Qt::SizeHorCursor};
  if (x >= W - m && y >= 11 && y < H - 10) return {2, Qt::RightEdge, Qt::SizeHorCursor};
  if (y <= m && x >= 11 && x < W - 10) return {3, Qt::TopEdge, Qt::SizeVerCursor};
  if (y >= H - m && x >= 11 && x < W - 10) return {6, Qt::BottomEdge, Qt::SizeVerCursor};
  if (x <= 10 && y <= 10) return {4, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor};
  if (x >= W - 10 && y <= 10) return {5, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor};
  if (x <= 10 && y >= H - 10) return {7, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor};
  if (x >= W - 10 && y >= H - 10) return {8, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor};
  return {};
}

// System commands of the button actions and the edge drag.
constexpr int kScSize = 0xF000, kScMinimize = 0xF020, kScMaximize = 0xF030, kScClose = 0xF060, kScRestore = 0xF120;

bool inWideRow(const SkinRecord& r, QPoint p) {
  return p.x() >= r.rowX - 2 && p.x() <= r.rowX + r.rowWidth && p.y() >= 0 && p.y() <= r.rowHeight;
}

bool inRow(const SkinRecord& r, QPoint p) {
  return p.x() >= r.rowX && p.x() <= r.rowX + r.rowWidth && p.y() >= r.rowY && p.y() <= r.rowY + r.rowHeight;
}

QRectF drawRect(const SkinRecord& r, const CaptionButton& b) {
  return QRectF(b.hit.x() - 1, r.rowY + 1, b.width, b.height);
}


// Qt tells a window nothing when the pointer moves from its own area
// straight onto one of its child windows; the child gets an enter event.
// This watcher, on the application, passes those on to the skin.
class ChildEnterWatcher : public QObject {
 public:
  explicit ChildEnterWatcher(SkinWindow* skin) : skin_(skin) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Enter || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow()) skin_->pointerEnteredChild(w);
    return false;
  }

 private:
  SkinWindow* skin_;
};

}  // namespace

std::vector<std::unique_ptr<SkinRecord>>& skinRecords() {
  static std::vector<std::unique_ptr<SkinRecord>> records;
  return records;
}

SkinWindow* skinWindow() { return g_skin; }
void setSkinWindow(SkinWindow* w) { g_skin = w; }

SkinWindow::SkinWindow() {
  theme.colour = colourOf(QApplication::palette().color(QPalette::Button));
  if (QCoreApplication* app = QCoreApplication::instance()) {
    childWatcher_ = std::make_unique<ChildEnterWatcher>(this);
    app->installEventFilter(childWatcher_.get());
  }
}

SkinWindow::~SkinWindow() {
  if (childWatcher_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(childWatcher_.get());
  for (auto& r : skinRecords())
    if (r->window) r->window->removeEventFilter(this);
  if (trimThread_.joinable()) trimThread_.join();
  if (g_skin == this) g_skin = nullptr;
}

int SkinWindow::recordIndex(const QWidget* window) const {
  if (!window) return 0;
  bool ok = false;
  const int i = window->property("Hw_lbID").toInt(&ok);
  auto& recs = skinRecords();
  if (!ok || i < 1 || i > static_cast<int>(recs.size()) || recs[i - 1]->key != window) return 0;
  return i;
}

SkinRecord* SkinWindow::record(int index) const {
  auto& recs = skinRecords();
  if (index < 1 || index > static_cast<int>(recs.size())) return nullptr;
  return recs[index - 1].get();
}

void SkinWindow::decodeButton(CaptionButton& b, const QByteArray& pic2x, const QByteArray& second2x) {
  b.image = Picture(b.picture);
  b.second = Picture(b.secondPicture);
  if (!pic2x.isEmpty()) b.image2x = Picture(pic2x);
  if (!second2x.isEmpty()) b.second2x = Picture(second2x);
}

const Picture& SkinWindow::buttonPicture(const SkinRecord& r, const CaptionButton& b, qreal dpr) const {
  const bool restore = b.kind == kMaximize && r.maximized;
  const Picture& one = restore ? b.second : b.image;
  const Picture& two = restore ? b.second2x : b.image2x;
  return dpr > 1.01 && !two.isNull() ? two : one;
}

// --- attaching ------------------------------------------------------------

void SkinWindow::attachWindow(QWidget* window, const AttachOptions& o) {
  if (!window) return;
  for (auto& r : skinRecords())
    if (r->key == window) return;

  auto rec = std::make_unique<SkinRecord>();
  SkinRecord& r = *rec;
  r.window = window;
  r.key = window;
  r.captionHeight = o.captionHeight.value_or(0) > 24 ? *o.captionHeight : 25;
  r.captionActive = o.captionActive.value_or(true);
  r.resizable = o.resizable.value_or(true);
  r.helpButton = o.helpButton.value_or(false);
  r.menuButton = o.menuButton.value_or(false);
  r.showCaptionText = o.showCaptionText.value_or(true);
  r.captionGloss = o.captionGloss.value_or(false);
  const Qt::WindowFlags flags = window->windowFlags();
  const bool custom = flags.testFlag(Qt::CustomizeWindowHint);
  r.minimizeButton = !custom || flags.testFlag(Qt::WindowMinimizeButtonHint);
  r.maximizeButton = !custom || flags.testFlag(Qt::WindowMaximizeButtonHint);
  r.closeButton = true;
  r.minTrack = {200, 150};
  r.maxTrack = screenSize(window);
  r.ownLayout = o.ownLayout.value_or(theme.layout);
  if (o.ownPicture && !o.ownPicture->isEmpty()) {
    r.ownPicture = *o.ownPicture;
    r.ownColour = averageColour(r.ownPicture);
    if (r.ownLayout == 0) r.ownPictureBlended = blendPicture(r.ownPicture, r.ownColour, FadeSide::Right);
    else if (r.ownLayout == 1) r.ownPictureBlended = blendPicture(r.ownPicture, r.ownColour, FadeSide::Left);
    else r.ownPictureBlended = r.ownPicture;
    r.ownImage = Picture(r.ownPictureBlended);
  }

  const CaptionPictures& cp = captionPictures;
  auto addButton = [&](int kind, int width, const QByteArray& pic, const QByteArray& pic2x, const QString& tip,
                       const QByteArray& second = {}, const QByteArray& second2x = {}) {
    CaptionButton b;
    b.kind = kind;
    b.width = width;
    b.picture = pic;
    b.secondPicture = second;
    b.tooltip = tip;
    decodeButton(b, pic2x, second2x);
    r.buttons.push_back(std::move(b));
  };
  if (r.helpButton) addButton(kHelp, 26, cp.help, cp.help2x, QStringLiteral("帮助"));
  if (r.menuButton) addButton(kMainMenu, 26, cp.menu, cp.menu2x, QStringLiteral("主菜单"));
  if (r.minimizeButton) addButton(kMinimize, 26, cp.minimize, cp.minimize2x, QStringLiteral("最小化"));
  if (r.maximizeButton)
    addButton(kMaximize, 26, cp.maximize, cp.maximize2x, QStringLiteral("最大化"), cp.restore, cp.restore2x);
  addButton(kClose, 38, cp.close, cp.close2x, QStringLiteral("关闭"));
  int sum = 0;
  for (const auto& b : r.buttons) sum += b.width;
  r.rowWidth = sum + static_cast<int>(r.buttons.size()) - 1 + 3;
  r.rowHeight = 22;

  frameMargin = 3;
  // The skin draws the whole frame: the platform's frame goes away, the
  // system menu stays.
  const bool wasVisible = window->isVisible();
  window->setWindowFlags(flags | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
  window->setAutoFillBackground(false);
  window->setMouseTracking(true);
  window->setAttribute(Qt::WA_Hover, true);

  skinRecords().push_back(std::move(rec));
  const int idx = static_cast<int>(skinRecords().size());

  r.tooltips.create(window);
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i)
    r.tooltips.addTool(r.buttons[i].hit.toRect(), r.buttons[i].tooltip, i + 1);
  layoutCaptionButtons(idx);
  if (o.statusHeight.value_or(0) > 0) {
    createStatusBar(idx, *o.statusHeight, o.statusParts.value_or(std::vector<StatusPart>{}),
                    o.statusParts.has_value() && !o.statusParts->empty());
    r.statusTextColour = 0;
    r.statusGlowColour = 0xFFFFFF;
    r.statusFontName = QStringLiteral("宋体");
    r.statusFontSize = 12;
  }
  layoutStatusBar(idx);
  installControlSkins(idx);

  r.needsRender = true;
  applyTrackSizes(r);
  window->installEventFilter(this);
  window->setProperty("Hw_lbID", idx);
  connect(window, &QObject::destroyed, this, [this](QObject* o) { releaseRecord(static_cast<QWidget*>(o)); });
  if (wasVisible) window->show();
}

void SkinWindow::installControlSkins(int idx) {
  SkinRecord* r = record(idx);
  if (!r || !controlSkinning || !r->window) return;
  installControls(*this, idx, r->window);
}

void SkinWindow::refreshSkinnedControls(int idx) {
  SkinRecord* r = record(idx);
  if (!r) return;
  refreshControls(*r);
}

void SkinWindow::releaseRecord(QWidget* window) {
  auto& recs = skinRecords();
  auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& r) { return r->key == window; });
  if (it == recs.end()) return;
  (*it)->timer.stop();
  recs.erase(it);  // frame buffer, caches and tooltip go with the record
  for (int i = 0; i < static_cast<int>(recs.size()); ++i) {
    SkinRecord& r = *recs[i];
    if (r.window) r.window->setProperty("Hw_lbID", i + 1);
    for (auto* list : {&r.buttonsList, &r.edits, &r.lists, &r.trackbars, &r.progressBars, &r.combos, &r.upDowns,
                       &r.transparentControls, &r.listViews, &r.panels})
      for (auto& c : *list)
        if (c) c->setProperty("Hw_FuID", i + 1);
    // A container carries its owner in its own property.
    for (auto& c : r.containers)
      if (c) c->setProperty("Kj_FuID", i + 1);
  }
}

// The size of a maximized window: the screen's free area (without the task
// bar), kept within the window's track sizes.
QSize SkinWindow::maximizedSize(const SkinRecord& r) const {
  return availableScreenSize(r.window).boundedTo(r.maxTrack).expandedTo(r.minTrack);
}

void SkinWindow::applyTrackSizes(SkinRecord& r) {
  if (!r.window) return;
  const QSize maxSize = r.maximized ? maximizedSize(r) : r.maxTrack;
  r.window->setMinimumSize(r.minTrack);
  r.window->setMaximumSize(maxSize.expandedTo(r.minTrack));
}

int setTrackSizes(QWidget* window, std::optional<int> minWidth, std::optional<int> minHeight,
                  std::optional<int> maxWidth, std::optional<int> maxHeight) {
  SkinWindow* skin = skinWindow();
  const int idx = skin ? skin->recordIndex(window) : 0;
  if (!idx) return 0;
  SkinRecord& r = *skin->record(idx);
  const QSize screen = screenSize(window);
  r.minTrack = {minWidth.value_or(200), minHeight.value_or(150)};
  r.maxTrack = {maxWidth.value_or(screen.width()), maxHeight.value_or(screen.height())};
  if (!r.maximized) {
    window->setMinimumSize(r.minTrack);
    window->setMaximumSize(r.maxTrack.expandedTo(r.minTrack));
  }
  return 1;
}

bool SkinWindow::addCaptionButton(QWidget* window, const QByteArray& picture, const QString& tooltip,
                                  Handler handler) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  CaptionButton b;
  b.kind = kCustom;
  b.picture = picture;
  b.tooltip = tooltip;
  b.handler = std::move(handler);
  decodeButton(b);
  r.buttons.insert(r.buttons.begin(), std::move(b));
  r.rowWidth += 27;
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i)
    r.tooltips.addTool(r.buttons[i].hit.toRect(), r.buttons[i].tooltip, i + 1);
  layoutCaptionButtons(idx);
  r.needsRender = true;
  window->update();
  return true;
}

bool SkinWindow::setCaptionFont(QWidget* window, const CaptionFont& f) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  if (f.name) r.captionFontName = *f.name;
  if (f.size) r.captionFontSize = *f.size;
  if (f.textColour) r.captionTextColour = *f.textColour;
  if (f.haloColour) r.captionHaloColour = *f.haloColour;
  if (f.style) r.captionFontStyle = *f.style;
  if (!r.frame.isNull()) paintCaption(idx, nullptr, true);
  return true;
}

bool SkinWindow::setWindowPicture(QWidget* window, const QByteArray& picture, std::optional<int> layout) {
  const int idx = recordIndex(window);
  if (!idx || picture.isEmpty()) return false;
  SkinRecord& r = *record(idx);
  r.ownPicture = picture;
  r.ownLayout = layout.value_or(r.ownLayout);
  r.ownColour = averageColour(picture);
  if (r.ownLayout == 0) r.ownPictureBlended = blendPicture(picture, r.ownColour, FadeSide::Right);
  else if (r.ownLayout == 1) r.ownPictureBlended = blendPicture(picture, r.ownColour, FadeSide::Left);
  else r.ownPictureBlended = picture;
  r.ownImage = Picture(r.ownPictureBlended);
  r.needsRender = true;
  window->update();
  return true;
}

bool SkinWindow::setCaptionButtonImages(QWidget* window, const CaptionPictures& p) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  for (auto& b : r.buttons) {
    auto set = [&](const QByteArray& one, const QByteArray& two) {
      if (one.isEmpty()) return;
      b.picture = one;
      b.image = Picture(one);
      b.image2x = Picture(two);
    };
    switch (b.kind) {
      case kHelp: set(p.help, p.help2x); break;
      case kMainMenu: set(p.menu, p.menu2x); break;
      case kMinimize: set(p.minimize, p.minimize2x); break;
      case kMaximize:
        set(p.maximize, p.maximize2x);
        if (!p.restore.isEmpty()) {
          b.secondPicture = p.restore;
          b.second = Picture(p.restore);
          b.second2x = Picture(p.restore2x);
        }
        break;
      case kClose: set(p.close, p.close2x); break;
      default: break;
    }
  }
  r.needsRender = true;
  window->update();
  return true;
}

// --- theme ----------------------------------------------------------------

Colour SkinWindow::averageColour(const QByteArray& picture, int samples) {
  return averageColour(Picture(picture), samples);
}

Colour SkinWindow::averageColour(const Picture& pic, int samples) {
  if (pic.isNull() || samples < 1) return 0;
  const auto now = static_cast<std::uint_fast32_t>(QDateTime::currentSecsSinceEpoch());
  std::minstd_rand rng;
  std::uint64_t sr = 0, sg = 0, sb = 0;
  for (int i = 1; i <= samples; ++i) {
    rng.seed(now + 3u * static_cast<unsigned>(i));
    const int x = static_cast<int>(rng() % static_cast<unsigned>(pic.width()));
    rng.seed(now + static_cast<unsigned>(i));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(pic.height()));
    const QRgb px = pic.pixel(x, y);
    sr += qRed(px);
    sg += qGreen(px);
    sb += qBlue(px);
  }
  return rgb(static_cast<int>(sr / samples), static_cast<int>(sg / samples), static_cast<int>(sb / samples));
}

QByteArray SkinWindow::blendPicture(const QByteArray& picture, Colour colour, FadeSide side) {
  const Picture pic(picture);
  if (pic.isNull()) return {};
  return blendImage(pic, colour, side).toPng();
}

Picture SkinWindow::blendImage(const Picture& pic, Colour colour, FadeSide side) {
  if (pic.isNull()) return {};
  const int W = pic.width(), H = pic.height();
  QImage out = emptyBitmap({W, H});
  QPainter g(&out);
  pic.draw(g, QPointF(0, 0));
  const int D = static_cast<int>(std::floor(W * 0.3));
  const QColor clear(255, 255, 255, 0);
  if (side == FadeSide::Right) {
    g.fillRect(QRectF(W - D + 1, 0, D, H), linearGradient({qreal(W - D), 0}, {qreal(W), 0}, clear, argb(colour)));
  } else {
    g.fillRect(QRectF(0, 0, D, H), linearGradient({0, 0}, {qreal(D), 0}, argb(colour), clear));
  }
  g.fillRect(QRectF(0, H - D + 1, W, D), linearGradient({0, qreal(H - D)}, {0, qreal(H)}, argb(colour, 0), argb(colour)));
  g.end();
  return Picture(std::move(out));
}

Picture SkinWindow::themeImageOf(const Picture& source) const {
  if (theme.layout == 0) return blendImage(source, theme.colour, FadeSide::Right);
  if (theme.layout == 1) return blendImage(source, theme.colour, FadeSide::Left);
  return source;
}

const Picture& SkinWindow::themeImage(qreal dpr) {
  const bool twice = dpr > 1.01 && !theme.picture2x.isEmpty();
  if (twice && theme.image2x.isNull()) theme.image2x = themeImageOf(Picture(theme.picture2x));
  return twice && !theme.image2x.isNull() ? theme.image2x : theme.image;
}

void SkinWindow::setTheme(const ThemeOptions& o) {
  if (!o.pictureFile && !o.pictureBytes && !o.colour) return;
  const long long none = -1;
  if (!o.highlight) theme.highlight = rgb(34, 202, 221);
  else if (*o.highlight != none) theme.highlight = static_cast<Colour>(*o.highlight) & 0xFFFFFF;

  QByteArray bytes;
  if (o.pictureFile) {
    QFile f(*o.pictureFile);
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
  } else if (o.pictureBytes) {
    bytes = *o.pictureBytes;
  }
  // Each picture is decoded once, here for the natural size and at the
  // first frame drawn at a scale above 1 for twice the size; a picture
  // faded into the theme colour is kept decoded only.
  theme.image2x = Picture();
  if (o.pictureFile || o.pictureBytes) {
    const Picture source(bytes);
    theme.colour = o.colour ? *o.colour : averageColour(source);
    theme.layout = o.layout.value_or(4);
    const bool blended = theme.layout == 0 || theme.layout == 1;
    theme.picture = blended || !o.pictureFile ? bytes : source.toPng();
    theme.picture2x = o.pictureBytes2x ? (blended || !o.pictureFile ? *o.pictureBytes2x : Picture(*o.pictureBytes2x).toPng())
                                       : QByteArray();
    theme.image = themeImageOf(source);
  } else {
    theme.picture.clear();
    theme.picture2x.clear();
    theme.colour = *o.colour;
    theme.image = Picture();
  }
  if (o.highlight && *o.highlight == none) theme.highlight = theme.colour;

  for (int i = 1; i <= static_cast<int>(skinRecords().size()); ++i) {
    SkinRecord& r = *record(i);
    if (!r.window || !r.window->isVisible()) continue;
    renderFrame(i, false);
    r.window->update();
    refreshSkinnedControls(i);
  }
}

void SkinWindow::setControlSkinning(bool on, std::optional<int> overlayAlpha, std::optional<bool> outlines) {
  controlSkinning = on;
  if (overlayAlpha) {
    controlOverlayAlpha = std::clamp(*overlayAlpha, 0, 255);
    transparentControls = true;
  } else {
    controlOverlayAlpha = 160;
    transparentControls = false;
  }
  controlOutlines = outlines.value_or(true);
}

// --- rendering ------------------------------------------------------------

QRect SkinWindow::deviceRect(const SkinRecord& r, const QRectF& l) const {
  const qreal dpr = r.frame.isNull() ? scaleOf(r) : r.frame.devicePixelRatio();
  const QRect d = QRectF(l.x() * dpr, l.y() * dpr, l.width() * dpr, l.height() * dpr).toAlignedRect();
  return r.frame.isNull() ? d : d.intersected(r.frame.rect());
}

void SkinWindow::ensureFrame(SkinRecord& r) {
  const qreal dpr = scaleOf(r);
  const QSize want(static_cast<int>(std::ceil(r.window->width() * dpr)),
                   static_cast<int>(std::ceil(r.window->height() * dpr)));
  if (r.frame.size() != want || r.frame.devicePixelRatio() != dpr) {
    r.frame = QImage(want.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    r.frame.setDevicePixelRatio(dpr);
  }
}

void SkinWindow::applyWindowRegion(SkinRecord& r) {
  if (r.maskSize == r.window->size()) return;
  r.maskSize = r.window->size();
  const QPainterPath shape = roundedRect(0, 0, r.maskSize.width() + 1, r.maskSize.height() + 1, 5);
  r.window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SkinWindow::renderFrame(int idx, bool present) {
  SkinRecord* rp = record(idx);
  if (!rp || !rp->window) return;
  SkinRecord& r = *rp;
  applyWindowRegion(r);
  ensureFrame(r);
  {
    QPainter g(&r.frame);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBackground(g, idx);
    if (r.captionActive) {
      paintBorder(idx, g);
      r.captionCache = r.frame.copy(deviceRect(r, QRectF(0, 0, r.window->width(), r.captionHeight)));
    }
    if (r.statusHeight > 0) r.statusCache = r.frame.copy(deviceRect(r, r.statusRect));
    if (r.captionActive) {
      if (r.showCaptionText) paintCaption(idx, &g, false);
      for (int i = 1; i <= static_cast<int>(r.buttons.size()); ++i) paintCaptionButton(idx, i, &g);
    }
    if (r.statusHeight > 0)
      for (int i = 1; i <= static_cast<int>(r.statusParts.size()); ++i) paintStatusPart(idx, &g, false, i);
    // Outside the window's rounded region nothing is shown: keep it clear.
    g.setClipRegion(QRegion(0, 0, r.window->width(), r.window->height()) - r.window->mask());
    g.setCompositionMode(QPainter::CompositionMode_Clear);
    g.fillRect(QRect(0, 0, r.window->width(), r.window->height()), Qt::transparent);
  }
  if (present) {
    r.window->update();
    if (!firstSize) refreshSkinnedControls(idx);
  }
  r.needsRender = false;
}

void SkinWindow::presentFrame(int idx, QPainter& target, const QRect& rect) {
  SkinRecord* r = record(idx);
  if (!r || r->frame.isNull()) return;
  const QRect d = deviceRect(*r, rect);
  const qreal dpr = r->frame.devicePixelRatio();
  // Copied as it is: the few half-covered pixels of the rounded corners
  // darken towards the border colour instead of mixing with whatever was
  // on the screen.
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QRectF(QPointF(d.topLeft()) / dpr, QSizeF(d.size()) / dpr), r->frame, QRectF(d));
}

void SkinWindow::sendToScreen(SkinRecord& r, const QRectF& rect) {
  if (r.window) r.window->update(rect.toAlignedRect());
}

void SkinWindow::paintBackground(QPainter& g, int idx) {
  SkinRecord& r = *record(idx);
  const int W = r.window->width(), H = r.window->height();
  g.save();
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(QRect(0, 0, W, H), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  g.setClipPath(roundedRect(0, 0, W, H, 4));
  const bool own = !r.ownImage.isNull();
  g.fillRect(QRect(0, 0, W, H), argb(own ? r.ownColour : theme.colour));
  const qreal dpr = g.device()->devicePixelRatioF();
  const Picture& pic = own ? r.ownImage : themeImage(dpr);
  if (!pic.isNull()) {
    // A twice-size picture covers the same logical area as the natural one.
    const qreal div = (!own && &pic == &theme.image2x && !theme.image.isNull())
                          ? qreal(pic.width()) / theme.image.width()
                          : 1.0;
    const QSizeF ps(pic.width() / div, pic.height() / div);
    switch (own ? r.ownLayout : theme.layout) {
      case 1: pic.draw(g, QRectF(QPointF(W - ps.width(), 0), ps)); break;
      case 2: pic.draw(g, QRectF(QPointF((W - ps.width()) / 2, (H - ps.height()) / 2), ps)); break;
      case 3: pic.draw(g, QRectF(0, 0, W, H)); break;
      default: pic.draw(g, QRectF(QPointF(0, 0), ps)); break;
    }
  }
  if (r.captionGloss) {
    const QRectF cap(0, 0, W, r.captionHeight);
    g.fillRect(cap, verticalGradient(cap, QColor(255, 255, 255, 150), QColor(255, 255, 255, 0)));
  }
  g.restore();
}

void SkinWindow::paintBorder(int idx, QPainter& g) {
  SkinRecord& r = *record(idx);
  // The dark outer line and the light inner one, each one logical pixel
  // wide, are laid on whole device pixels: n of them per line (the scale
  // rounded), the outer line on the window's outermost n. At a fractional
  // scale a logical line would straddle two device pixels and smear into
  // half tones; at scales 1 and 2 this is exactly the logical drawing.
  const qreal dpr = g.device()->devicePixelRatioF();
  const qreal W = std::round(r.window->width() * dpr), H = std::round(r.window->height() * dpr);
  const qreal n = std::max<qreal>(1, std::round(dpr));
  g.save();
  g.resetTransform();
  g.scale(1 / dpr, 1 / dpr);  // device pixels
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(QColor(0, 0, 0, 180), n));
  g.drawPath(roundedRect(n / 2, n / 2, W - n, H - n, 7 * dpr));
  g.setPen(QPen(QColor(255, 255, 255, 180), n));
  g.drawPath(roundedRect(1.5 * n, 1.5 * n, W - 3 * n, H - 3 * n, 6 * dpr));
  g.restore();
}

void SkinWindow::restoreCaptionStrip(int idx, const QRectF& rect) {
  SkinRecord* r = record(idx);
  if (!r || r->frame.isNull()) return;
  QPainter g(&r->frame);
  restoreFrom(g, r->captionCache, {0, 0}, deviceRect(*r, rect));
}

void SkinWindow::restoreStatusStrip(int idx, const QRectF& rect) {
  SkinRecord* r = record(idx);
  if (!r || r->frame.isNull()) return;
  QPainter g(&r->frame);
  restoreFrom(g, r->statusCache, deviceRect(*r, r->statusRect).topLeft(), deviceRect(*r, rect));
}

void SkinWindow::paintCaption(int idx, QPainter* target, bool present, const std::optional<QString>& text) {
  SkinRecord* rp = record(idx);
  if (!rp || !rp->window) return;
  SkinRecord& r = *rp;
  const int m = frameMargin;
  const QRectF textRect(m + 26, m + 5, r.window->width() - r.rowWidth - 10 - 2 * m, 32);
  const QRectF area(m + 6, m + 2, textRect.right() - (m + 6), 36);
  std::optional<QPainter> own;
  if (!target) {
    if (r.frame.isNull()) return;
    own.emplace(&r.frame);
    own->setRenderHint(QPainter::Antialiasing);
    restoreFrom(*own, r.captionCache, {0, 0}, deviceRect(r, area));
  }
  QPainter& g = target ? *target : *own;
  g.save();
  if (!applicationIcon.isNull()) applicationIcon.paint(&g, QRect(m + 6, m + 2, 17, 17));
  const QString s = text ? *text : r.window->windowTitle();
  const QFont font = makeFont(r.captionFontName, r.captionFontSize, r.captionFontStyle);
  const QColor halo = argb(r.captionHaloColour, 150);
  for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
    drawString(g, s, font, halo, textRect.translated(d));
  drawString(g, s, font, argb(r.captionTextColour, 255), textRect);
  g.restore();
  if (!target) {
    own.reset();
    if (present) sendToScreen(r, area);
  }
}

void SkinWindow::layoutCaptionButtons(int idx) {
  SkinRecord* r = record(idx);
  if (!r || !r->window) return;
  r->rowX = r->window->width() - r->rowWidth + 1;
  r->rowY = 0;
  r->rowHeight = 22;
  for (int i = 0; i < static_cast<int>(r->buttons.size()); ++i) {
    CaptionButton& b = r->buttons[i];
    b.hit = QRectF(r->rowX + 2 + 27 * i, r->rowY + 1, b.kind == kClose ? 40 : 26, 18);
    r->tooltips.newToolRect(i + 1, b.hit.toRect());
    r->tooltips.updateToolText(i + 1, b.tooltip);
  }
}

int SkinWindow::hitCaptionButton(int idx, int x, int y) const {
  SkinRecord* r = record(idx);
  if (!r) return 0;
  if (!(x >= r->rowX && y >= r->rowY && y <= r->rowY + r->rowHeight)) return 0;
  for (int i = 0; i < static_cast<int>(r->buttons.size()); ++i) {
    const QRectF& h = r->buttons[i].hit;
    if (x > h.left() && x < h.left() + h.width() && y > h.top() && y < h.top() + h.height()) return i + 1;
  }
  return 0;
}

int SkinWindow::findMaximizeButton(int idx) const {
  SkinRecord* r = record(idx);
  if (!r) return 0;
  for (int i = 0; i < static_cast<int>(r->buttons.size()); ++i)
    if (r->buttons[i].kind == kMaximize) return i + 1;
  return 0;
}

QRect SkinWindow::captionButtonsRect(QWidget* window) const {
  SkinRecord* r = record(recordIndex(window));
  if (!r) return {};
  return QRect(r->rowX, r->rowY, r->rowWidth, r->rowHeight);
}

void SkinWindow::paintButtonGlow(QPainter& g, int idx, int button, int a) {
  SkinRecord& r = *record(idx);
  const CaptionButton& b = r.buttons[button - 1];
  a = std::clamp(a, 0, 240);
  if (a == 0) return;
  const QRectF d = drawRect(r, b);
  const bool close = b.kind == kClose;
  const QPainterPath shape = close ? roundedTopRight(d.x(), d.y(), d.width(), d.height(), 5)
                                   : roundedTop(d.x(), d.y(), d.width(), d.height(), 1);
  const QColor clear(255, 255, 255, 0);
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.fillPath(shape, verticalGradient(d, QColor(0, 0, 0, a / 5), clear));
  g.fillPath(shape, verticalGradient(d, close ? QColor(255, 0, 0, a) : argb(theme.highlight, a), clear));
  const QRectF top(d.x(), d.y(), d.width() - 1, d.height() * 0.8);
  const QPainterPath sheen = close ? roundedTopRight(top.x(), top.y(), top.width(), top.height(), 5)
                                   : roundedTop(top.x(), top.y(), top.width(), top.height(), 1);
  const QLinearGradient grad = verticalGradient(top, QColor(255, 255, 255, static_cast<int>(0.8 * a)), clear);
  g.fillPath(sheen, grad);
  g.translate(0.5, 0.5);
  g.strokePath(sheen, gradientPen(grad, 1));
  g.restore();
}

void SkinWindow::paintButtonSeparators(int idx, int button, QPainter& g) {
  SkinRecord& r = *record(idx);
  auto line = [&](const CaptionButton& b, int alpha) {
    const QRectF d = drawRect(r, b);
    const qreal x = d.x() - 2 + 0.5;
    const QRectF span(x, d.y() + 1, 1, d.height() - 4);
    g.fillRect(span.adjusted(-0.5, 0, -0.5, 0), verticalGradient(span, QColor(0, 0, 0, alpha), QColor(0, 0, 0, 0)));
  };
  // The line left of a button belongs to the button before it, so each
  // line is drawn once and a button redrawn alone looks as in the full
  // frame; the first button draws its own.
  if (button == 1) line(r.buttons[0], 100);
  if (button < static_cast<int>(r.buttons.size())) line(r.buttons[button], 60);
}

void SkinWindow::paintCaptionButton(int idx, int button, QPainter* target, bool pressed, int glowAlpha) {
  SkinRecord* rp = record(idx);
  if (!rp || !rp->window || button < 1 || button > static_cast<int>(rp->buttons.size())) return;
  SkinRecord& r = *rp;
  const CaptionButton& b = r.buttons[button - 1];
  const QRectF d = drawRect(r, b);
  // What this drawing touches: the button and the column left of it (its
  // top sheen), for the first button also its own separator.
  const QRectF touched = d.adjusted(button == 1 ? -2 : -1, 0, 0, 0);
  std::optional<QPainter> own;
  if (!target) {
    if (r.frame.isNull()) return;
    own.emplace(&r.frame);
  }
  QPainter& g = target ? *target : *own;
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setRenderHint(QPainter::SmoothPixmapTransform);
  restoreFrom(g, r.captionCache, {0, 0}, deviceRect(r, touched));
  const qreal dpr = g.device()->devicePixelRatioF();
  const Picture& pic = buttonPicture(r, b, dpr);
  const bool close = b.kind == kClose;
  if (pressed) {
    const QPainterPath shape =
        close ? roundedTopRight(d.x(), d.y(), d.width(), d.height(), 5) : [&] { QPainterPath p; p.addRect(d); return p; }();
    g.fillPath(shape, close ? verticalGradient(d, QColor(255, 0, 0, 255), QColor(255, 255, 255, 30))
                            : verticalGradient(d, QColor(0, 0, 0, 80), QColor(255, 255, 255, 5)));
    pic.draw(g, QRectF(d.x(), d.y(), d.width() - 1, d.height()));
    paintButtonSeparators(idx, button, g);
  } else {
    paintButtonGlow(g, idx, button, glowAlpha);
    const QRectF sheen(d.x() - 1, d.y(), d.width() + 1, d.height() - 1);
    g.fillRect(sheen, verticalGradient(sheen, QColor(255, 255, 255, 50), QColor(0, 0, 0, 0)));
    pic.draw(g, d);
    paintButtonSeparators(idx, button, g);
  }
  g.restore();
  if (!target) {
    own.reset();
    sendToScreen(r, touched);
  }
}

// --- status bar -----------------------------------------------------------

void SkinWindow::createStatusBar(int idx, int height, const std::vector<StatusPart>& parts, bool partsGiven) {
  SkinRecord* r = record(idx);
  if (!r) return;
  r->statusHeight = std::max(0, height);
  r->statusParts.clear();
  if (partsGiven && !parts.empty()) r->statusParts = parts;
  else r->statusParts.push_back(StatusPart{});
  layoutStatusBar(idx);
}

void SkinWindow::layoutStatusBar(int idx) {
  SkinRecord* r = record(idx);
  if (!r || !r->window || r->statusHeight <= 0) return;
  const int m = frameMargin, W = r->window->width(), H = r->window->height(), h = r->statusHeight;
  r->statusRect = QRect(m, H - m - h - 1, W - 2 * m, h);
  r->statusPartRects.clear();
  int x = m;
  for (const auto& p : r->statusParts) {
    const int w = p.width == -1 ? std::max(0, W - m - x) : std::max(0, p.width);
    r->statusPartRects.emplace_back(x, r->statusRect.y(), w, h);
    x += w;
  }
}

namespace {

// Text with a soft glow: a blurred copy of the text in the glow colour,
// thickened by four more strokes, under the text itself.
void softGlowText(QPainter& g, const QString& text, const QFont& font, const QRectF& rect, const QColor& textColour,
                  const QColor& glowColour) {
  if (text.isEmpty() || rect.isEmpty()) return;
  const qreal dpr = g.device()->devicePixelRatioF();
  const QSize dev(static_cast<int>(std::ceil(rect.width() * dpr)), static_cast<int>(std::ceil(rect.height() * dpr)));
  QImage glow = emptyBitmap(dev, dpr);
  {
    QPainter p(&glow);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawString(p, text, font, glowColour, QRectF(2, 2, rect.width(), rect.height()));
  }
  const QSize small = (dev / 2).expandedTo({1, 1});
  glow = glow.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .scaled(dev, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  glow.setDevicePixelRatio(dpr);
  {
    QPainter p(&glow);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor soft = glowColour;
    soft.setAlpha(60);
    for (QPointF at : {QPointF(1, 2.8), QPointF(3, 2.8), QPointF(2, 1.8), QPointF(2, 3.8)})
      drawString(p, text, font, soft, QRectF(at, rect.size()));
  }
  g.drawImage(QPointF(rect.x() - 2, rect.y() - 2.4), glow);
  drawString(g, text, font, textColour, rect);
}

}  // namespace

void SkinWindow::paintStatusPart(int idx, QPainter* target, bool present, int part) {
  SkinRecord* rp = record(idx);
  if (!rp || !rp->window || part < 1 || part > static_cast<int>(rp->statusParts.size()) ||
      part > static_cast<int>(rp->statusPartRects.size()))
    return;
  SkinRecord& r = *rp;
  const StatusPart& sp = r.statusParts[part - 1];
  const QRect pr = r.statusPartRects[part - 1];
  std::optional<QPainter> own;
  if (!target) {
    if (r.frame.isNull()) return;
    own.emplace(&r.frame);
  }
  QPainter& g = target ? *target : *own;
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setRenderHint(QPainter::TextAntialiasing);
  restoreFrom(g, r.statusCache, deviceRect(r, r.statusRect).topLeft(), deviceRect(r, pr));
  g.fillRect(pr, verticalGradient(pr, QColor(255, 255, 255, 60), QColor(255, 255, 255, 10)));
  const QColor colour = r.statusInverted ? argb(~theme.colour & 0xFFFFFF) : argb(sp.colour);
  const QFont font = makeFont(r.statusFontName, r.statusFontSize, 0);
  const int h = r.statusHeight;
  qreal textX = pr.x() + 3;
  if (!sp.icon.isEmpty()) {
    const Picture icon(sp.icon);
    if (!icon.isNull()) {
      const qreal iy = pr.y() + (h - icon.height()) / 2.0;
      icon.draw(g, QPointF(pr.x() + 2, iy));
      textX = pr.x() + 2 + icon.width() + 3;
    }
  }
  const qreal top = pr.y() + (h - 12) / 2;
  const QRectF textRect(textX, top, std::max<qreal>(0, pr.right() + 1 - textX), pr.bottom() + 1 - top);
  const QString text = fromGbk(sp.text);
  if (r.statusGlow) softGlowText(g, text, font, textRect, argb(r.statusTextColour), argb(r.statusGlowColour));
  else drawString(g, text, font, colour, textRect);
  g.restore();
  if (!target) {
    own.reset();
    if (present) sendToScreen(r, pr);
  }
}

bool SkinWindow::setStatusText(QWidget* window, int part, const std::string& text, std::optional<QByteArray> icon,
                               std::optional<Colour> colour) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  if (part < 1 || part > static_cast<int>(r.statusParts.size())) return false;
  StatusPart& p = r.statusParts[part - 1];
  p.text = text;
  if (icon) p.icon = *icon;
  if (colour) p.colour = *colour;
  if (!r.frame.isNull() && !r.needsRender) paintStatusPart(idx, nullptr, true, part);
  return true;
}

bool SkinWindow::setStatusStyle(QWidget* window, const StatusStyle& s) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  r.statusInverted = s.inverted.value_or(true);
  r.statusGlow = s.glow.value_or(false);
  r.statusTextColour = s.textColour.value_or(0);
  r.statusGlowColour = s.glowColour.value_or(0xFFFFFF);
  if (s.fontName) r.statusFontName = *s.fontName;
  if (s.fontSize) r.statusFontSize = *s.fontSize;
  r.needsRender = true;
  window->update();
  return true;
}

// --- handlers -------------------------------------------------------------

bool SkinWindow::setHelpHandler(QWidget* window, Handler handler) {
  SkinRecord* r = record(recordIndex(window));
  if (!r) return false;
  r->helpHandler = std::move(handler);
  return true;
}

bool SkinWindow::setMenuHandler(QWidget* window, Handler handler) {
  SkinRecord* r = record(recordIndex(window));
  if (!r) return false;
  r->menuHandler = std::move(handler);
  return true;
}

// Control skins: picture buttons, panels, containers and text colours.
bool SkinWindow::setImageButton(QWidget* control, const QByteArray& picture, int layout, const QString& tooltip) {
  StatePictures pics;
  pics.normal = Picture(picture);
  return registerPictureButton(*this, control, 1, pics, layout, tooltip);
}
bool SkinWindow::setImageButtonStates(QWidget* control, const QByteArray& normal, const QByteArray& hot,
                                      const QByteArray& pressed, const QByteArray& disabled, const QString& tooltip) {
  return registerPictureButton(*this, control, 3, {Picture(normal), Picture(hot), Picture(pressed), Picture(disabled)},
                               0, tooltip);
}
bool SkinWindow::skinPanel(QWidget* control, bool painting, std::optional<Colour> fill, int fillAlpha, bool border) {
  return registerPanel(*this, control, painting, fill.has_value(), fill.value_or(0), fillAlpha, border);
}
bool SkinWindow::setPanelAlpha(QWidget* control, int alpha) { return changePanelAlpha(control, alpha); }
bool SkinWindow::registerContainer(QWidget* control, std::optional<Colour> background, Colour fill, int fillAlpha) {
  return registerContainerControl(*this, control, background.value_or(theme.colour), fill, fillAlpha);
}
bool SkinWindow::setControlTextColour(QWidget* control, Colour colour) {
  if (!control) return false;
  // The skin's painters read "Kj_Ztys"; what the toolkit draws itself (a
  // label's or an edit's text) takes the colour from the palette.
  auto apply = [colour](QWidget* w) {
    w->setProperty("Kj_Ztys", static_cast<qulonglong>(colour));
    QPalette pal = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, argb(colour));
    w->setPalette(pal);
    w->update();
  };
  apply(control);
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) apply(combo->lineEdit());
  return true;
}

void SkinWindow::layoutPages(int idx) {
  SkinRecord* r = record(idx);
  if (!r || !r->window) return;
  const int W = r->window->width(), H = r->window->height();
  for (auto& [page, top] : r->pages)
    if (page && page->parentWidget() == r->window)
      page->setGeometry(2, top, std::max(0, W - 4), std::max(0, H - top - r->statusHeight - 2));
}

// --- actions, dragging and resizing ----------------------------------------

void SkinWindow::systemCommand(SkinRecord& r, int command) {
  QWidget* w = r.window;
  if (!w) return;
  switch (command) {
    case kScClose: w->close(); break;
    case kScMinimize:
      r.minimized = true;
      r.needsRender = true;
      w->showMinimized();
      break;
    case kScMaximize: {
      r.maximized = true;
      r.needsRender = true;
      if (!r.restoreSize.isValid() && !r.platformMaximized) r.restoreSize = w->size();
      applyTrackSizes(r);
      const QSize target = maximizedSize(r);
      if (target == availableScreenSize(w)) {
        r.platformMaximized = true;
        w->showMaximized();
      } else {
        // The track sizes keep the window smaller than the screen: it
        // takes the largest size they allow, where it is.
        w->resize(target);
      }
      break;
    }
    case kScRestore: {
      r.minimized = false;
      r.needsRender = true;
      const bool platform = r.platformMaximized;
      r.platformMaximized = false;
      if (platform || w->isMaximized() || w->isMinimized()) w->showNormal();
      applyTrackSizes(r);
      if (!r.maximized) {
        if (!platform && r.restoreSize.isValid()) w->resize(r.restoreSize);
        r.restoreSize = {};
      }
      break;
    }
    default: break;
  }
}

void SkinWindow::pressCaptionButton(int idx, int button) {
  SkinRecord* r = record(idx);
  if (!r || button < 1 || button > static_cast<int>(r->buttons.size())) return;
  const CaptionButton& b = r->buttons[button - 1];
  switch (b.kind) {
    case kClose: systemCommand(*r, kScClose); break;
    case kMaximize:
      r->needsRender = true;
      if (r->maximized) {
        r->maximized = false;
        r->minimized = false;
        systemCommand(*r, kScRestore);
      } else {
        r->maximized = true;
        r->minimized = false;
        systemCommand(*r, kScMaximize);
      }
      break;
    case kMinimize:
      r->minimized = true;
      systemCommand(*r, kScMinimize);
      break;
    case kMainMenu:
      if (r->menuHandler) r->menuHandler();
      break;
    case kHelp:
      if (r->helpHandler) r->helpHandler();
      break;
    default:
      if (b.handler) b.handler();
      break;
  }
}

void SkinWindow::beginMoveOrSize(int idx, QPoint pos) {
  SkinRecord* r = record(idx);
  if (!r || !r->window || !r->captionActive || inRow(*r, pos)) return;
  QWidget* w = r->window;
  QWindow* handle = w->windowHandle();
  const Zone z = r->resizable ? zoneAt(pos, w->size(), frameMargin) : Zone{};
  r->dragStartGlobal = w->mapToGlobal(pos);
  r->dragStartGeometry = w->geometry();
  if (z.code) {
    w->setCursor(z.cursor);
    (void)kScSize;
    if (!handle || !handle->startSystemResize(z.edges)) r->manualEdges = static_cast<int>(z.edges);
  } else {
    if (!handle || !handle->startSystemMove()) r->manualEdges = 0;
  }
}

void SkinWindow::updateSizeCursor(int idx, QPoint pos, const QRect& client) {
  SkinRecord* r = record(idx);
  if (!r || !r->window || !r->captionActive || !r->resizable || inRow(*r, pos)) return;
  const Zone z = zoneAt(pos, client.size(), frameMargin);
  if (z.code) r->window->setCursor(z.cursor);
  else r->window->unsetCursor();
}

// --- pointer and the fade animation -----------------------------------------

void SkinWindow::onMouseMove(int idx, QMouseEvent* e) {
  SkinRecord& r = *record(idx);
  const QPoint pos = e->position().toPoint();
  if (r.manualEdges >= 0 && (e->buttons() & Qt::LeftButton)) {
    const QPoint d = e->globalPosition().toPoint() - r.dragStartGlobal;
    QRect g = r.dragStartGeometry;
    if (r.manualEdges == 0) {
      g.moveTo(g.topLeft() + d);
    } else {
      const auto edges = Qt::Edges::fromInt(r.manualEdges);
      if (edges & Qt::LeftEdge) g.setLeft(g.left() + d.x());
      if (edges & Qt::RightEdge) g.setRight(g.right() + d.x());
      if (edges & Qt::TopEdge) g.setTop(g.top() + d.y());
      if (edges & Qt::BottomEdge) g.setBottom(g.bottom() + d.y());
      const QSize s = g.size().expandedTo(r.window->minimumSize()).boundedTo(r.window->maximumSize());
      if (edges & Qt::LeftEdge) g.setLeft(g.right() - s.width() + 1);
      else g.setWidth(s.width());
      if (edges & Qt::TopEdge) g.setTop(g.bottom() - s.height() + 1);
      else g.setHeight(s.height());
    }
    r.window->setGeometry(g);
    return;
  }
  r.mouseInside = true;
  if (r.captionActive) {
    if (inWideRow(r, pos)) {
      if (!r.timerRunning) {
        if (!manualClock_) r.timer.start(20, r.window);
        r.timerRunning = true;
      }
    } else {
      r.timerRunning = false;
    }
    const int hot = hitCaptionButton(idx, pos.x(), pos.y());
    const int prev = r.hotButton;
    if (prev && prev != hot) {
      if (r.fadeOut.button && r.fadeOut.step < 8) paintCaptionButton(idx, r.fadeOut.button, nullptr, false, 0);
      r.fadeOut = {prev, 0};
    }
    if (hot && hot != prev) r.fadeIn = {hot, 0};
    r.hotButton = hot;
    hotButton = hot;
  }
  if (!r.maximized) updateSizeCursor(idx, pos, r.window->rect());
}

void SkinWindow::onLeftDown(int idx, QMouseEvent* e) {
  SkinRecord& r = *record(idx);
  const QPoint pos = e->position().toPoint();
  r.fadeIn = {};
  if (!r.captionActive) return;
  if (!r.maximized && !r.minimized) beginMoveOrSize(idx, pos);
  const int hot = hitCaptionButton(idx, pos.x(), pos.y());
  r.hotButton = hot;
  if (hot) paintCaptionButton(idx, hot, nullptr, true);
}

void SkinWindow::onMouseLeave(int idx) {
  SkinRecord& r = *record(idx);
  r.mouseInside = false;
  if (!r.hotButton || !r.captionActive) return;
  if (r.fadeIn.step < 8 && r.fadeOut.step < 8) {
    if (r.fadeOut.button) paintCaptionButton(idx, r.fadeOut.button, nullptr, false, 0);
    r.fadeIn = {};
  }
  r.fadeOut = {r.hotButton, 0};
  r.hotButton = 0;
}

void SkinWindow::pointerEnteredChild(QWidget* child) {
  const int idx = child ? recordIndex(child->window()) : 0;
  if (idx) onPointerOnChild(idx);
}

// The pointer is over a child window now, so no longer over the button
// row: the lit button fades out and the timer ends after it.
void SkinWindow::onPointerOnChild(int idx) {
  SkinRecord& r = *record(idx);
  r.timerRunning = false;
  if (!r.hotButton || !r.captionActive) return;
  if (r.fadeOut.button && r.fadeOut.step < 8) paintCaptionButton(idx, r.fadeOut.button, nullptr, false, 0);
  r.fadeIn = {};
  r.fadeOut = {r.hotButton, 0};
  r.hotButton = 0;
  hotButton = 0;
  if (!manualClock_ && !r.timer.isActive() && r.window) r.timer.start(20, r.window);
}

void SkinWindow::fadeStep(int idx) {
  SkinRecord* rp = record(idx);
  if (!rp) return;
  SkinRecord& r = *rp;
  if (r.fadeIn.button && r.fadeIn.step <= 7) {
    ++r.fadeIn.step;
    paintCaptionButton(idx, r.fadeIn.button, nullptr, false, 30 * r.fadeIn.step);
  }
  if (r.fadeOut.button && r.fadeOut.step <= 7) {
    ++r.fadeOut.step;
    paintCaptionButton(idx, r.fadeOut.button, nullptr, false, 240 - 30 * r.fadeOut.step);
  }
  if ((!r.mouseInside || !r.timerRunning) && (r.fadeOut.button == 0 || r.fadeOut.step >= 8)) {
    r.timer.stop();
    r.timerRunning = false;
    r.hotButton = 0;
    r.fadeIn = {};
    r.fadeOut = {};
  }
}

void SkinWindow::trimWorkingSet() { malloc_trim(0); }

// --- the window procedure --------------------------------------------------

bool SkinWindow::eventFilter(QObject* watched, QEvent* e) {
  if (!watched->isWidgetType()) return false;
  return windowProc(static_cast<QWidget*>(watched), e);
}

bool SkinWindow::windowProc(QWidget* window, QEvent* e) {
  const int idx = recordIndex(window);
  if (!idx) return false;
  SkinRecord& r = *record(idx);
  switch (e->type()) {
    case QEvent::Quit: break;
    case QEvent::Show:
      if (r.minimized) r.minimized = false;
      else renderFrame(idx, true);
      break;
    case QEvent::WindowStateChange:
      // A restore through the platform (task bar, window manager).
      if (!(window->windowState() & Qt::WindowMinimized)) r.minimized = false;
      if (!(window->windowState() & Qt::WindowMaximized) && r.maximized && r.platformMaximized &&
          !(window->windowState() & Qt::WindowMinimized)) {
        r.maximized = false;
        r.platformMaximized = false;
        r.restoreSize = {};
        r.needsRender = true;
        applyTrackSizes(r);
      }
      break;
    case QEvent::Paint: {
      if (r.minimized && window->isMinimized()) return true;
      const qreal dpr = scaleOf(r);
      if (r.needsRender || r.frame.isNull() || r.frame.devicePixelRatio() != dpr ||
          r.frame.size() != QSize(static_cast<int>(std::ceil(window->width() * dpr)),
                                  static_cast<int>(std::ceil(window->height() * dpr))))
        renderFrame(idx, false);
      QPainter p(window);
      presentFrame(idx, p, static_cast<QPaintEvent*>(e)->rect());
      return true;
    }
    case QEvent::Resize:
      r.hotButton = 0;
      if (firstSize) {
        r.needsRender = false;
        firstSize = false;
      } else {
        r.needsRender = true;
      }
      layoutPages(idx);
      layoutCaptionButtons(idx);
      if (r.statusHeight > 0) layoutStatusBar(idx);
      break;
    case QEvent::Move: break;
    case QEvent::WindowTitleChange:
      if (r.showCaptionText && r.captionActive && !r.frame.isNull() && !r.needsRender)
        paintCaption(idx, nullptr, true, window->windowTitle());
      break;
    case QEvent::Timer:
      if (static_cast<QTimerEvent*>(e)->timerId() == r.timer.timerId()) {
        fadeStep(idx);
        return true;
      }
      break;
    case QEvent::MouseMove: onMouseMove(idx, static_cast<QMouseEvent*>(e)); break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) onLeftDown(idx, static_cast<QMouseEvent*>(e));
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const bool dragging = r.manualEdges >= 0;
        r.manualEdges = -1;
        const int hot = r.hotButton;
        if (!dragging && hot >= 1 && hot <= static_cast<int>(r.buttons.size()) && r.captionActive) {
          const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
          // Redraw the button in its hover state, then act.
          if (hitCaptionButton(idx, pos.x(), pos.y()) == hot) paintCaptionButton(idx, hot, nullptr, false, 240);
          else paintCaptionButton(idx, hot, nullptr, false, 0);
          pressCaptionButton(idx, hot);
        }
      }
      break;
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton && me->position().y() <= r.captionHeight && r.resizable) {
        r.manualEdges = -1;
        if (const int b = findMaximizeButton(idx)) pressCaptionButton(idx, b);
      }
      break;
    }
    case QEvent::Enter:
    case QEvent::HoverEnter: r.mouseInside = true; break;
    case QEvent::Leave: onMouseLeave(idx); break;
    case QEvent::WindowDeactivate: {
      // The window thread never waits for a trim: while the last one still
      // runs, it does the work this one would do.
      if (trimThread_.joinable()) {
        if (!trimDone_->load()) break;
        trimThread_.join();
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      trimDone_ = done;
      trimThread_ = std::thread([routine = trimRoutine, done] {
        if (routine) routine();
        done->store(true);
      });
      break;
    }
    default: break;
  }
  return false;
}

}  // namespace vidorra::skin

namespace vidorra::skin {

void drawSoftGlowText(QPainter& g, const QString& text, const QFont& font, const QRectF& rect,
                      const QColor& textColour, const QColor& glowColour) {
  softGlowText(g, text, font, rect, textColour, glowColour);
}

}  // namespace vidorra::skin
