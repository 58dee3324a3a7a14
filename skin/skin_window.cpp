/*
 * Keeps one SkinRecord per attached top-level window and draws the skin's frame for it. Background
 * picture, border, caption text, caption buttons and status parts are painted into the record's
 * device-pixel frame buffer, and updates are requested so the window repaints. renderFrame
 * repaints the whole buffer and snapshots the caption and status strips into caches. Repaints of a
 * single part (the caption, a button, a status part) first copy their area back from those caches,
 * draw over it and then request an update of just that area. Records are addressed by a 1-based
 * index stored as a property on the window, and releaseRecord renumbers these when a record goes.
 * Events of attached windows arrive through the event filter and are handed to FrameInput.
 */
#include "skin/skin_window.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "skin/accessibility.h"
#include "skin/animation_clock.h"
#include "skin/controls.h"
#include "skin/frame_input.h"
#include "skin/frame_layout.h"
#include "skin/frame_paint.h"
#include "skin/metrics.h"
#include "web/text/gbk.h"

namespace vidorra::skin {
namespace {

// The process-wide skin instance that free functions such as setTrackSizes reach; it is null until
// setSkinWindow and is cleared when that instance is destroyed.
SkinWindow* g_skin = nullptr;

// GBK bytes are converted to UTF-8 and then to a QString.
QString fromGbk(const std::string& gbk) { return QString::fromStdString(utf8FromGbk(gbk)); }

// A positive deviceScale overrides the window's ratio; 0 falls back to the window's own device
// pixel ratio, or 1 when the window is gone.
qreal scaleOf(const SkinRecord& r) {
  if (r.deviceScale > 0) return r.deviceScale;
  return r.window ? r.window->devicePixelRatioF() : 1.0;
}

// A painter on the record's frame buffer when the caller gives none: the
// part is drawn there and sent to the screen afterwards.
struct FramePainter {
  // Holds the painter made on the frame buffer, if one was made; end() destroys it so the buffer's
  // painting is finished before the area is sent to the screen.
  std::optional<QPainter> own;
  QPainter* target;
  // With a given painter it draws there and owns nothing. With none and a null frame buffer,
  // target stays null and callers return early.
  FramePainter(SkinRecord& r, QPainter* given) : target(given) {
    if (!given && !r.frame.isNull()) target = &own.emplace(&r.frame);
  }
  explicit operator bool() const { return target != nullptr; }
  QPainter& operator*() const { return *target; }
  bool owned() const { return own.has_value(); }
  void end() { own.reset(); }
};

}  // namespace

SkinWindow* skinWindow() { return g_skin; }
void setSkinWindow(SkinWindow* w) { g_skin = w; }

// FrameInput keeps a reference to this object, so it is built in the initializer list, and the
// destructor releases it explicitly before clearing g_skin. The theme colour starts as the
// palette's button-face colour.
SkinWindow::SkinWindow() : input_(std::make_unique<FrameInput>(*this)) {
  theme.colour = colourOf(QApplication::palette().color(QPalette::Button));
  installSkinAccessibility();
}

// For each record, the window stops sending events here and its fade stops before FrameInput is
// released; the records themselves stay in the process-wide list.
SkinWindow::~SkinWindow() {
  for (auto& r : skinRecords()) {
    if (r->window) r->window->removeEventFilter(this);
    AnimationClock::instance().stop(r.get());
  }
  input_.reset();
  if (g_skin == this) g_skin = nullptr;
}

// The index from the window's property is accepted only when it lies in 1..size and the record in
// that slot has this window as its key. A missing property, a mismatch or a null window gives 0,
// meaning no record.
int SkinWindow::recordIndex(const QWidget* window) const {
  if (!window) return 0;
  bool ok = false;
  const int i = window->property(property::kRecordIndex).toInt(&ok);
  auto& recs = skinRecords();
  if (!ok || i < 1 || i > static_cast<int>(recs.size()) || recs[i - 1]->key != window) return 0;
  return i;
}

// Indexes are 1-based; 0 or any index outside the list gives null.
SkinRecord* SkinWindow::record(int index) const {
  auto& recs = skinRecords();
  if (index < 1 || index > static_cast<int>(recs.size())) return nullptr;
  return recs[index - 1].get();
}

// Both natural-size pictures are decoded, even from empty bytes; the twice-size ones are decoded
// only when bytes are supplied, so a missing 2x picture stays null and buttonPicture falls back to
// the natural one.
void SkinWindow::decodeButton(CaptionButton& b, const QByteArray& pic2x, const QByteArray& second2x) {
  b.image = Picture(b.picture);
  b.second = Picture(b.secondPicture);
  if (!pic2x.isEmpty()) b.image2x = Picture(pic2x);
  if (!second2x.isEmpty()) b.second2x = Picture(second2x);
}

const Picture& SkinWindow::buttonPicture(const SkinRecord& r, const CaptionButton& b, qreal dpr) const {
  // The maximize button shows its second (restore) picture while the window is maximized.
  const bool restore = b.kind == ButtonKind::Maximize && r.maximized;
  const Picture& one = restore ? b.second : b.image;
  const Picture& two = restore ? b.second2x : b.image2x;
  // The 2x picture is used only when the ratio exceeds 1.01 and the picture decoded, so a ratio of
  // 1.0 with rounding noise still takes the natural one.
  return dpr > 1.01 && !two.isNull() ? two : one;
}

// --- attaching ------------------------------------------------------------

void SkinWindow::setOwnPicture(SkinRecord& r, const QByteArray& picture) {
  // The picture's average colour becomes the record's fill. The fade layouts blend the picture
  // into that colour towards their side, other layouts keep the bytes unchanged, and the decoded
  // result is what paintBackground draws.
  r.ownPicture = picture;
  r.ownColour = averageColour(picture);
  if (r.ownLayout == PictureLayout::FadeRight)
    r.ownPictureBlended = blendPicture(picture, r.ownColour, FadeSide::Right);
  else if (r.ownLayout == PictureLayout::FadeLeft)
    r.ownPictureBlended = blendPicture(picture, r.ownColour, FadeSide::Left);
  else r.ownPictureBlended = picture;
  r.ownImage = Picture(r.ownPictureBlended);
}

void SkinWindow::attachWindow(QWidget* window, const AttachOptions& o) {
  if (!window) return;
  // A window that is already attached is left as it is.
  for (auto& r : skinRecords())
    if (r->key == window) return;

  auto rec = std::make_unique<SkinRecord>();
  SkinRecord& r = *rec;
  r.window = window;
  r.key = window;
  // A caption height that is missing or below kMinCaptionHeight becomes kMinCaptionHeight.
  r.captionHeight = o.captionHeight.value_or(0) >= kMinCaptionHeight ? *o.captionHeight : kMinCaptionHeight;
  r.captionActive = o.captionActive.value_or(true);
  r.resizable = o.resizable.value_or(true);
  r.helpButton = o.helpButton.value_or(false);
  r.menuButton = o.menuButton.value_or(false);
  r.showCaptionText = o.showCaptionText.value_or(true);
  r.captionGloss = o.captionGloss.value_or(false);
  const Qt::WindowFlags flags = window->windowFlags();
  // Without CustomizeWindowHint both the minimize and the maximize buttons appear; with it, only
  // those whose hints are set.
  const bool custom = flags.testFlag(Qt::CustomizeWindowHint);
  r.minimizeButton = !custom || flags.testFlag(Qt::WindowMinimizeButtonHint);
  r.maximizeButton = !custom || flags.testFlag(Qt::WindowMaximizeButtonHint);
  r.closeButton = true;
  r.minTrack = {kMinTrackWidth, kMinTrackHeight};
  // The maximum track size starts as the screen size, and the layout falls back to the theme's
  // when none is given.
  r.maxTrack = screenSize(window);
  r.ownLayout = o.ownLayout.value_or(theme.layout);
  if (o.ownPicture && !o.ownPicture->isEmpty()) setOwnPicture(r, *o.ownPicture);

  const CaptionPictures& cp = captionPictures;
  // Buttons are appended in row order: help, main menu, minimize, maximize, close. Each appears
  // only when enabled, except close, which is always added last. A button's number elsewhere is
  // its position plus one.
  auto addButton = [&](ButtonKind kind, int width, const QByteArray& pic, const QByteArray& pic2x, const QString& tip,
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
  const int w = kCaptionButtonWidth;
  if (r.helpButton) addButton(ButtonKind::Help, w, cp.help, cp.help2x, QStringLiteral("帮助"));
  if (r.menuButton) addButton(ButtonKind::MainMenu, w, cp.menu, cp.menu2x, QStringLiteral("主菜单"));
  if (r.minimizeButton) addButton(ButtonKind::Minimize, w, cp.minimize, cp.minimize2x, QStringLiteral("最小化"));
  if (r.maximizeButton)
    addButton(ButtonKind::Maximize, w, cp.maximize, cp.maximize2x, QStringLiteral("最大化"), cp.restore, cp.restore2x);
  addButton(ButtonKind::Close, kCloseButtonWidth, cp.close, cp.close2x, QStringLiteral("关闭"));
  r.rowWidth = buttonRowWidth(r.buttons);
  r.rowHeight = kButtonRowHeight;

  // frameMargin lives on the SkinWindow, so it is shared by every record.
  frameMargin = kFrameMargin;
  // The skin draws the whole frame: the platform's frame goes away, the
  // system menu stays.
  const bool wasVisible = window->isVisible();
  // Wayland leaves a top-level window's shape to the surface's alpha (a
  // mask there clips no pixels): the window gets an alpha channel, and the
  // frame's corners outside the rounded region, kept clear, show what lies
  // behind it as they do on X11. Set before the flags below make the
  // platform window anew.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    window->setAttribute(Qt::WA_TranslucentBackground, true);
  // Changing the window flags hides a visible widget in Qt, so the visibility is taken first and
  // restored at the end.
  window->setWindowFlags(flags | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
  window->setAutoFillBackground(false);
  window->setMouseTracking(true);
  window->setAttribute(Qt::WA_Hover, true);

  skinRecords().push_back(std::move(rec));
  // The new record's index is the list size after the push, that is, its 1-based position.
  const int idx = static_cast<int>(skinRecords().size());
  // The record is found from the window before its controls are installed:
  // what lies behind a control (its frame picture) is read through it when
  // the text colour is chosen for the ground.
  window->setProperty(property::kRecordIndex, idx);

  r.tooltips.create(window);
  // Each button's tooltip is registered under its 1-based button number.
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i)
    r.tooltips.addTool(r.buttons[i].hit.toRect(), r.buttons[i].tooltip, i + 1);
  skin::layoutCaptionButtons(r);
  // A status bar is built only for a positive height. Parts are used as given only when a
  // non-empty list was passed; otherwise createStatusBar makes a single part. The status text
  // style then goes back to its defaults.
  if (o.statusHeight.value_or(0) > 0) {
    createStatusBar(idx, *o.statusHeight, o.statusParts.value_or(std::vector<StatusPart>{}),
                    o.statusParts.has_value() && !o.statusParts->empty());
    r.statusTextColour = 0;
    r.statusGlowColour = 0xFFFFFF;
    r.statusFontName = kSkinFontName;
    r.statusFontSize = kSkinFontSize;
  }
  // This runs even without a status bar, so the layout is computed for a height of 0.
  skin::layoutStatusBar(r, window->size(), frameMargin);
  // installControls comes after the index property is set, because control installation finds the
  // record through the window.
  if (controlSkinning) installControls(*this, idx, window);

  r.needsRender = true;
  applyTrackSizes(r);
  window->installEventFilter(this);
  // On destruction the record is matched by key, because the record's QPointer to the window is
  // already null by then.
  connect(window, &QObject::destroyed, this, [this](QObject* o) { releaseRecord(static_cast<QWidget*>(o)); });
  // An assistive tool that asked before sees the caption buttons and the
  // status parts from now on.
  renewAccessible(window);
  if (wasVisible) window->show();
}

void SkinWindow::refreshSkinnedControls(SkinRecord& r) { refreshControls(r); }

// Erasing shifts later records down by one, so every remaining window and every registered control
// gets its index property rewritten to its new 1-based position; containers carry theirs in a
// property of their own.
void SkinWindow::releaseRecord(QWidget* window) {
  auto& recs = skinRecords();
  auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& r) { return r->key == window; });
  if (it == recs.end()) return;
  recs.erase(it);  // frame buffer, caches, tooltip and fade go with the record
  for (int i = 0; i < static_cast<int>(recs.size()); ++i) {
    SkinRecord& r = *recs[i];
    if (r.window) r.window->setProperty(property::kRecordIndex, i + 1);
    for (auto* list : {&r.buttonsList, &r.edits, &r.lists, &r.trackbars, &r.progressBars, &r.combos, &r.upDowns,
                       &r.transparentControls, &r.listViews, &r.panels})
      for (auto& c : *list)
        if (c) c->setProperty(property::kOwnerRecord, i + 1);
    // A container carries its owner in its own property.
    for (auto& c : r.containers)
      if (c) c->setProperty(property::kContainerOwner, i + 1);
  }
}

// A missing minimum falls back to the kMinTrack constants and a missing maximum to the screen
// size. While the window is maximized only the record changes. The maximum is widened to at least
// the minimum, so a maximum width of 200 with a minimum of 300 gives 300. The result is 1 on
// success and 0 when there is no skin or no record.
int setTrackSizes(QWidget* window, std::optional<int> minWidth, std::optional<int> minHeight,
                  std::optional<int> maxWidth, std::optional<int> maxHeight) {
  SkinWindow* skin = skinWindow();
  SkinRecord* r = skin ? skin->recordOf(window) : nullptr;
  if (!r) return 0;
  const QSize screen = screenSize(window);
  r->minTrack = {minWidth.value_or(kMinTrackWidth), minHeight.value_or(kMinTrackHeight)};
  r->maxTrack = {maxWidth.value_or(screen.width()), maxHeight.value_or(screen.height())};
  if (!r->maximized) {
    window->setMinimumSize(r->minTrack);
    window->setMaximumSize(r->maxTrack.expandedTo(r->minTrack));
  }
  return 1;
}

// A custom button goes in front of the row, which raises every existing button's number by one;
// all tooltips are registered again under the new numbers, and the row widens by one pitch.
bool SkinWindow::addCaptionButton(QWidget* window, const QByteArray& picture, const QString& tooltip, Handler handler) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  CaptionButton b;
  b.kind = ButtonKind::Custom;
  b.picture = picture;
  b.tooltip = tooltip;
  b.handler = std::move(handler);
  decodeButton(b);
  r->buttons.insert(r->buttons.begin(), std::move(b));
  r->rowWidth += kCaptionButtonPitch;
  for (int i = 0; i < static_cast<int>(r->buttons.size()); ++i)
    r->tooltips.addTool(r->buttons[i].hit.toRect(), r->buttons[i].tooltip, i + 1);
  skin::layoutCaptionButtons(*r);
  r->needsRender = true;
  window->update();
  return true;
}

// Only the fields that are given change. The caption is redrawn into the buffer and sent to the
// screen at once, but only once a frame buffer exists.
bool SkinWindow::setCaptionFont(QWidget* window, const CaptionFont& f) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  if (f.name) r->captionFontName = *f.name;
  if (f.size) r->captionFontSize = *f.size;
  if (f.textColour) r->captionTextColour = *f.textColour;
  if (f.haloColour) r->captionHaloColour = *f.haloColour;
  if (f.style) r->captionFontStyle = *f.style;
  if (!r->frame.isNull()) paintCaption(*r, nullptr, true);
  return true;
}

bool SkinWindow::setWindowPicture(QWidget* window, const QByteArray& picture, std::optional<PictureLayout> layout) {
  SkinRecord* r = recordOf(window);
  // Empty bytes are rejected. The layout stays as it was when none is given, and the whole frame
  // is rendered again on the next paint.
  if (!r || picture.isEmpty()) return false;
  r->ownLayout = layout.value_or(r->ownLayout);
  setOwnPicture(*r, picture);
  r->needsRender = true;
  window->update();
  return true;
}

bool SkinWindow::setCaptionButtonImages(QWidget* window, const CaptionPictures& p) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  for (auto& b : r->buttons) {
    // A kind takes new pictures only when its natural-size bytes are non-empty; the 2x picture is
    // then replaced as well, even by empty bytes. Custom buttons keep theirs.
    auto set = [&](const QByteArray& one, const QByteArray& two) {
      if (one.isEmpty()) return;
      b.picture = one;
      b.image = Picture(one);
      b.image2x = Picture(two);
    };
    switch (b.kind) {
      case ButtonKind::Help: set(p.help, p.help2x); break;
      case ButtonKind::MainMenu: set(p.menu, p.menu2x); break;
      case ButtonKind::Minimize: set(p.minimize, p.minimize2x); break;
      case ButtonKind::Maximize:
        set(p.maximize, p.maximize2x);
        if (!p.restore.isEmpty()) {
          b.secondPicture = p.restore;
          b.second = Picture(p.restore);
          b.second2x = Picture(p.restore2x);
        }
        break;
      case ButtonKind::Close: set(p.close, p.close2x); break;
      default: break;
    }
  }
  r->needsRender = true;
  window->update();
  return true;
}

// --- theme ----------------------------------------------------------------

Picture SkinWindow::themeImageOf(const Picture& source) const {
  // Fade layouts blend the picture into the current theme colour; other layouts use it unchanged.
  if (theme.layout == PictureLayout::FadeRight) return blendImage(source, theme.colour, FadeSide::Right);
  if (theme.layout == PictureLayout::FadeLeft) return blendImage(source, theme.colour, FadeSide::Left);
  return source;
}

const Picture& SkinWindow::themeImage(qreal dpr) {
  // The 2x theme picture is decoded the first time a ratio above 1.01 asks for it and is cached
  // until setTheme clears it. Without 2x bytes, or when it decodes to nothing, the natural image
  // is returned.
  const bool twice = dpr > 1.01 && !theme.picture2x.isEmpty();
  if (twice && theme.image2x.isNull()) theme.image2x = themeImageOf(Picture(theme.picture2x));
  return twice && !theme.image2x.isNull() ? theme.image2x : theme.image;
}

void SkinWindow::setTheme(const ThemeOptions& o) {
  // Nothing changes unless a picture file, picture bytes or a colour is given.
  if (!o.pictureFile && !o.pictureBytes && !o.colour) return;
  // A highlight of -1 asks for the theme colour, which is applied below once the colour is known.
  // No highlight gives the default, and any other value keeps its low 24 bits, so 0x1FF8800
  // becomes 0xFF8800.
  const long long none = -1;
  if (!o.highlight) theme.highlight = kDefaultHighlight;
  else if (*o.highlight != none) theme.highlight = static_cast<Colour>(*o.highlight) & 0xFFFFFF;

  QByteArray bytes;
  // A picture file wins over picture bytes.
  if (o.pictureFile) {
    bytes = readBytes(*o.pictureFile);
  } else if (o.pictureBytes) {
    bytes = *o.pictureBytes;
  }
  // Each picture is decoded once, here for the natural size and at the
  // first frame drawn at a scale above 1 for twice the size; a picture
  // faded into the theme colour is kept decoded only.
  theme.image2x = Picture();
  if (o.pictureFile || o.pictureBytes) {
    const Picture source(bytes);
    // A given colour wins over the picture's average colour. Here the layout defaults to TopLeft,
    // not to the member's FadeRight default.
    theme.colour = o.colour ? *o.colour : averageColour(source);
    theme.layout = o.layout.value_or(PictureLayout::TopLeft);
    const bool blended = theme.layout == PictureLayout::FadeRight || theme.layout == PictureLayout::FadeLeft;
    // Bytes are kept as given when the layout fades or when the bytes were passed directly; a
    // picture read from a file with a non-fading layout is kept re-encoded as PNG.
    theme.picture = blended || !o.pictureFile ? bytes : source.toPng();
    theme.picture2x = o.pictureBytes2x
                          ? (blended || !o.pictureFile ? *o.pictureBytes2x : Picture(*o.pictureBytes2x).toPng())
                          : QByteArray();
    theme.image = themeImageOf(source);
  } else {
    theme.picture.clear();
    theme.picture2x.clear();
    // This branch is reached only with a colour set, because of the check at the top.
    theme.colour = *o.colour;
    theme.image = Picture();
  }
  if (o.highlight && *o.highlight == none) theme.highlight = theme.colour;

  // Only visible windows are rendered again here; hidden ones are skipped and keep their current
  // frame buffer.
  for (auto& rec : skinRecords()) {
    SkinRecord& r = *rec;
    if (!r.window || !r.window->isVisible()) continue;
    renderFrame(r, false);
    r.window->update();
    refreshSkinnedControls(r);
  }
}

void SkinWindow::setControlSkinning(bool on, std::optional<int> overlayAlpha, std::optional<bool> outlines) {
  controlSkinning = on;
  // A given overlay alpha turns transparent controls on, clamped to 0..255 (300 becomes 255);
  // leaving it out restores the default alpha and turns them off. Outlines default to on.
  if (overlayAlpha) {
    controlOverlayAlpha = std::clamp(*overlayAlpha, 0, 255);
    transparentControls = true;
  } else {
    controlOverlayAlpha = kControlOverlayAlpha;
    transparentControls = false;
  }
  controlOutlines = outlines.value_or(true);
}

// --- rendering ------------------------------------------------------------

QRect SkinWindow::deviceRect(const SkinRecord& r, const QRectF& l) const {
  // With a frame buffer, the logical rect is mapped in the buffer's own pixels; before one exists,
  // the record's scale is used.
  return r.frame.isNull() ? toDeviceRect(l, scaleOf(r)) : deviceRectIn(r.frame, l);
}

// The buffer is remade only when its device size or ratio differs, and it is at least 1x1 so that
// a zero-sized window still has an image to paint on.
void SkinWindow::ensureFrame(SkinRecord& r) {
  const qreal dpr = scaleOf(r);
  const QSize want = deviceSize(r.window->size(), dpr);
  if (r.frame.size() != want || r.frame.devicePixelRatio() != dpr) {
    r.frame = QImage(want.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    r.frame.setDevicePixelRatio(dpr);
  }
}

void SkinWindow::applyWindowRegion(SkinRecord& r) {
  // The mask is rebuilt only when the window's size has changed since the last one.
  if (r.maskSize == r.window->size()) return;
  r.maskSize = r.window->size();
  // The rounded shape is one pixel larger than the window in each direction, with corner radius 5,
  // and its polygon becomes the window's mask.
  const QPainterPath shape = roundedRect(0, 0, r.maskSize.width() + 1, r.maskSize.height() + 1, 5);
  r.window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SkinWindow::renderFrame(int idx, bool present) {
  if (SkinRecord* r = record(idx)) renderFrame(*r, present);
}

// The order matters. The background and border are drawn first, and then the caption cache is
// taken before the text and buttons and the status cache before its parts, so later repaints of
// single parts can restore the bare ground from them.
void SkinWindow::renderFrame(SkinRecord& r, bool present) {
  if (!r.window) return;
  applyWindowRegion(r);
  ensureFrame(r);
  {
    QPainter g(&r.frame);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBackground(g, r);
    if (r.captionActive) {
      paintFrameBorder(g, r.window->size());
      r.captionCache = r.frame.copy(deviceRect(r, QRectF(0, 0, r.window->width(), r.captionHeight)));
    }
    if (r.statusHeight > 0) r.statusCache = r.frame.copy(deviceRect(r, r.statusRect));
    if (r.captionActive) {
      if (r.showCaptionText) paintCaption(r, &g, false);
      for (int i = 1; i <= static_cast<int>(r.buttons.size()); ++i) paintCaptionButton(r, i, &g);
    }
    if (r.statusHeight > 0)
      for (int i = 1; i <= static_cast<int>(r.statusParts.size()); ++i) paintStatusPart(r, &g, false, i);
    // Outside the window's rounded region nothing is shown: keep it clear.
    g.setClipRegion(QRegion(0, 0, r.window->width(), r.window->height()) - r.window->mask());
    // Clear composition writes transparent pixels through the clip, that is, over everything
    // outside the mask.
    g.setCompositionMode(QPainter::CompositionMode_Clear);
    g.fillRect(QRect(0, 0, r.window->width(), r.window->height()), Qt::transparent);
  }
  if (present) {
    r.window->update();
    // The repaint is requested whenever present is set; the skinned controls are refreshed too,
    // unless firstSize is set.
    if (!firstSize) refreshSkinnedControls(r);
  }
  r.needsRender = false;
}

// rect is logical. It is mapped to the buffer's device pixels and drawn back at the same logical
// place by dividing by the ratio, so at ratio 2 a device rect at (20, 10) sized 200x60 lands at
// logical (10, 5) sized 100x30.
void SkinWindow::presentFrame(const SkinRecord& r, QPainter& target, const QRect& rect) {
  if (r.frame.isNull()) return;
  const QRect d = deviceRect(r, rect);
  const qreal dpr = r.frame.devicePixelRatio();
  // Copied as it is: the few half-covered pixels of the rounded corners
  // darken towards the border colour instead of mixing with whatever was
  // on the screen.
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QRectF(QPointF(d.topLeft()) / dpr, QSizeF(d.size()) / dpr), r.frame, QRectF(d));
}

void SkinWindow::sendToScreen(SkinRecord& r, const QRectF& rect) {
  // This only schedules a repaint of the area, rounded outward to whole pixels.
  if (r.window) r.window->update(rect.toAlignedRect());
}

void SkinWindow::paintBackground(QPainter& g, SkinRecord& r) {
  FrameBackground b;
  // The record's own picture wins over the theme's, and with it come its own fill colour and
  // layout.
  const bool own = !r.ownImage.isNull();
  b.fill = own ? r.ownColour : theme.colour;
  const Picture& pic = own ? r.ownImage : themeImage(g.device()->devicePixelRatioF());
  if (!pic.isNull()) {
    // A twice-size picture covers the same logical area as the natural one.
    const qreal div =
        (!own && &pic == &theme.image2x && !theme.image.isNull()) ? qreal(pic.width()) / theme.image.width() : 1.0;
    b.picture = &pic;
    b.pictureSize = QSizeF(pic.width() / div, pic.height() / div);
  }
  b.layout = own ? r.ownLayout : theme.layout;
  b.captionGloss = r.captionGloss;
  b.captionHeight = r.captionHeight;
  paintFrameBackground(g, r.window->size(), b);
}

void SkinWindow::paintBorder(int idx, QPainter& g) {
  if (SkinRecord* r = record(idx); r && r->window) paintFrameBorder(g, r->window->size());
}

// The caption cache was copied from the buffer's origin, so the copy uses the origin as the
// cache's origin.
void SkinWindow::restoreCaptionStrip(int idx, const QRectF& rect) {
  SkinRecord* r = record(idx);
  if (!r || r->frame.isNull()) return;
  QPainter g(&r->frame);
  copyDevicePixels(g, r->captionCache, {0, 0}, deviceRect(*r, rect));
}

// The status cache was copied from statusRect, so its origin is that rect's device top-left.
void SkinWindow::restoreStatusStrip(int idx, const QRectF& rect) {
  SkinRecord* r = record(idx);
  if (!r || r->frame.isNull()) return;
  QPainter g(&r->frame);
  copyDevicePixels(g, r->statusCache, deviceRect(*r, r->statusRect).topLeft(), deviceRect(*r, rect));
}

// With no painter given, it draws into the buffer and first restores the caption area from the
// cache, so the old text does not show through. With a painter, as inside renderFrame, the ground
// is already fresh. A given text replaces the window title.
void SkinWindow::paintCaption(SkinRecord& r, QPainter* target, bool present, const std::optional<QString>& text) {
  if (!r.window) return;
  const int m = frameMargin;
  const QRectF area = captionArea(r, r.window->width(), m);
  FramePainter g(r, target);
  if (!g) return;
  if (g.owned()) {
    (*g).setRenderHint(QPainter::Antialiasing);
    copyDevicePixels(*g, r.captionCache, {0, 0}, deviceRect(r, area));
  }
  paintCaptionText(*g, applicationIcon, m, text ? *text : r.window->windowTitle(),
                   makeFont(r.captionFontName, r.captionFontSize, r.captionFontStyle), r.captionTextColour,
                   r.captionHaloColour, captionTextRect(r, r.window->width(), m));
  if (g.owned()) {
    g.end();
    if (present) sendToScreen(r, area);
  }
}

void SkinWindow::layoutCaptionButtons(int idx) {
  if (SkinRecord* r = record(idx)) skin::layoutCaptionButtons(*r);
}

// 0 means no record or no button hit.
int SkinWindow::hitCaptionButton(int idx, int x, int y) const {
  SkinRecord* r = record(idx);
  return r ? skin::hitCaptionButton(*r, {x, y}) : 0;
}

int SkinWindow::findMaximizeButton(int idx) const {
  SkinRecord* r = record(idx);
  return r ? skin::findMaximizeButton(*r) : 0;
}

QRect SkinWindow::captionButtonsRect(QWidget* window) const {
  SkinRecord* r = recordOf(window);
  if (!r) return {};
  // The row's rectangle as stored in the record, empty when the window has no record.
  return QRect(r->rowX, r->rowY, r->rowWidth, r->rowHeight);
}

void SkinWindow::paintButtonGlow(QPainter& g, int idx, int button, int a) {
  SkinRecord* r = record(idx);
  // Button numbers are 1-based; anything out of range draws nothing.
  if (!r || button < 1 || button > static_cast<int>(r->buttons.size())) return;
  const CaptionButton& b = r->buttons[button - 1];
  paintCaptionButtonGlow(g, buttonDrawRect(*r, b), b.kind == ButtonKind::Close, theme.highlight, a);
}

void SkinWindow::paintButtonSeparators(const SkinRecord& r, int button, QPainter& g) {
  // The line left of a button belongs to the button before it, so each
  // line is drawn once and a button redrawn alone looks as in the full
  // frame; the first button draws its own.
  if (button == 1) paintCaptionButtonSeparator(g, buttonDrawRect(r, r.buttons[0]), 100);
  // No line is drawn to the right of the last button.
  if (button < static_cast<int>(r.buttons.size()))
    paintCaptionButtonSeparator(g, buttonDrawRect(r, r.buttons[button]), 60);
}

void SkinWindow::paintCaptionButton(int idx, int button, QPainter* target, bool pressed, int glowAlpha) {
  if (SkinRecord* r = record(idx)) paintCaptionButton(*r, button, target, pressed, glowAlpha);
}

void SkinWindow::paintCaptionButton(SkinRecord& r, int button, QPainter* target, bool pressed, int glowAlpha) {
  if (!r.window || button < 1 || button > static_cast<int>(r.buttons.size())) return;
  const CaptionButton& b = r.buttons[button - 1];
  const QRectF d = buttonDrawRect(r, b);
  // What this drawing touches: the button and the column left of it (its
  // top sheen), for the first button also its own separator.
  const QRectF touched = d.adjusted(button == 1 ? -2 : -1, 0, 0, 0);
  FramePainter g(r, target);
  if (!g) return;
  (*g).save();
  (*g).setRenderHint(QPainter::Antialiasing);
  (*g).setRenderHint(QPainter::SmoothPixmapTransform);
  // The touched area is restored from the caption cache before the face is drawn, so glow from an
  // earlier alpha does not build up. The area is sent to the screen only when the buffer was
  // painted here.
  copyDevicePixels(*g, r.captionCache, {0, 0}, deviceRect(r, touched));
  const Picture& pic = buttonPicture(r, b, (*g).device()->devicePixelRatioF());
  paintCaptionButtonFace(*g, d, b.kind == ButtonKind::Close, pressed, glowAlpha, theme.highlight, pic);
  paintButtonSeparators(r, button, *g);
  (*g).restore();
  if (g.owned()) {
    g.end();
    sendToScreen(r, touched);
  }
}

// --- status bar -----------------------------------------------------------

void SkinWindow::createStatusBar(int idx, int height, const std::vector<StatusPart>& parts, bool partsGiven) {
  SkinRecord* r = record(idx);
  if (!r) return;
  // A negative height becomes 0. Without given parts a single default part is made, whose width of
  // -1 fills the rest of the bar.
  r->statusHeight = std::max(0, height);
  r->statusParts.clear();
  if (partsGiven && !parts.empty()) r->statusParts = parts;
  else r->statusParts.push_back(StatusPart{});
  if (r->window) skin::layoutStatusBar(*r, r->window->size(), frameMargin);
}

void SkinWindow::layoutStatusBar(int idx) {
  SkinRecord* r = record(idx);
  if (r && r->window) skin::layoutStatusBar(*r, r->window->size(), frameMargin);
}

void SkinWindow::paintStatusPart(int idx, QPainter* target, bool present, int part) {
  if (SkinRecord* r = record(idx)) paintStatusPart(*r, target, present, part);
}

void SkinWindow::paintStatusPart(SkinRecord& r, QPainter* target, bool present, int part) {
  // The part must be in range of both the parts and the rects, since the rects come from the
  // layout and can hold fewer entries than the parts.
  if (!r.window || part < 1 || part > static_cast<int>(r.statusParts.size()) ||
      part > static_cast<int>(r.statusPartRects.size()))
    return;
  const StatusPart& sp = r.statusParts[part - 1];
  const QRect pr = r.statusPartRects[part - 1];
  FramePainter g(r, target);
  if (!g) return;
  (*g).save();
  (*g).setRenderHint(QPainter::Antialiasing);
  (*g).setRenderHint(QPainter::TextAntialiasing);
  copyDevicePixels(*g, r.statusCache, deviceRect(r, r.statusRect).topLeft(), deviceRect(r, pr));
  StatusPartLook look;
  look.text = fromGbk(sp.text);
  if (!sp.icon.isEmpty()) look.icon = Picture(sp.icon);
  look.font = makeFont(r.statusFontName, r.statusFontSize, 0);
  // Inverted status text takes the 24-bit complement of the theme colour, so a theme colour of
  // 0x303030 gives 0xCFCFCF; otherwise the part's own colour is used.
  look.colour = r.statusInverted ? argb(~theme.colour & 0xFFFFFF) : argb(sp.colour);
  look.glow = r.statusGlow;
  look.glowText = argb(r.statusTextColour);
  look.glowColour = argb(r.statusGlowColour);
  paintStatusPartFace(*g, pr, r.statusHeight, look);
  (*g).restore();
  if (g.owned()) {
    g.end();
    if (present) sendToScreen(r, pr);
  }
}

bool SkinWindow::setStatusText(QWidget* window, int part, const std::string& text, std::optional<QByteArray> icon,
                               std::optional<Colour> colour) {
  SkinRecord* r = recordOf(window);
  if (!r || part < 1 || part > static_cast<int>(r->statusParts.size())) return false;
  StatusPart& p = r->statusParts[part - 1];
  // The text is announced only when it differs; a change of icon or colour alone is not announced.
  const bool changed = p.text != text;
  p.text = text;
  if (icon) p.icon = *icon;
  if (colour) p.colour = *colour;
  // The part is drawn now only when a frame exists and no full render is pending; otherwise the
  // next render draws it.
  if (!r->frame.isNull() && !r->needsRender) paintStatusPart(*r, nullptr, true, part);
  // A screen reader follows the status bar: a load, a walk's progress, a
  // hand-off's result.
  if (changed) announceStatusPart(*r, part);
  return true;
}

bool SkinWindow::setStatusStyle(QWidget* window, const StatusStyle& s) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  // Each missing field goes back to its default rather than keeping its current value (inverted
  // on, glow off, black text, white glow); only the font keeps its name and size when they are not
  // given.
  r->statusInverted = s.inverted.value_or(true);
  r->statusGlow = s.glow.value_or(false);
  r->statusTextColour = s.textColour.value_or(0);
  r->statusGlowColour = s.glowColour.value_or(0xFFFFFF);
  if (s.fontName) r->statusFontName = *s.fontName;
  if (s.fontSize) r->statusFontSize = *s.fontSize;
  r->needsRender = true;
  window->update();
  return true;
}

// --- handlers -------------------------------------------------------------

bool SkinWindow::setHelpHandler(QWidget* window, Handler handler) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  // Replaces any earlier handler, and returns false when the window has no record.
  r->helpHandler = std::move(handler);
  return true;
}

bool SkinWindow::setMenuHandler(QWidget* window, Handler handler) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  r->menuHandler = std::move(handler);
  return true;
}

// Control skins: picture buttons, panels, containers and text colours.
bool SkinWindow::setImageButton(QWidget* control, const QByteArray& picture, int layout, const QString& tooltip) {
  StatePictures pics;
  // Only the normal-state picture is set for a plain picture button.
  pics.normal = Picture(picture);
  return registerPictureButton(*this, control, SkinButtonKind::PictureButton, pics, layout, tooltip);
}
bool SkinWindow::setImageButtonStates(QWidget* control, const QByteArray& normal, const QByteArray& hot,
                                      const QByteArray& pressed, const QByteArray& disabled, const QString& tooltip) {
  return registerPictureButton(*this, control, SkinButtonKind::StatePictureButton,
                               {Picture(normal), Picture(hot), Picture(pressed), Picture(disabled)}, 0, tooltip);
}
bool SkinWindow::skinPanel(QWidget* control, bool painting, std::optional<Colour> fill, int fillAlpha, bool border) {
  // The fill is used only when a colour is given; fill.has_value() tells the panel whether to
  // fill.
  return registerPanel(*this, control, painting, fill.has_value(), fill.value_or(0), fillAlpha, border);
}
bool SkinWindow::setPanelAlpha(QWidget* control, int alpha) { return changePanelAlpha(control, alpha); }
bool SkinWindow::registerContainer(QWidget* control, std::optional<Colour> background, Colour fill, int fillAlpha) {
  // By default the system's button-face colour is keyed out, whatever the
  // theme colour has become since.
  const Colour face = colourOf(QApplication::palette().color(QPalette::Button));
  return registerContainerControl(*this, control, background.value_or(face), fill, fillAlpha);
}
bool SkinWindow::setControlTextColour(QWidget* control, Colour colour) {
  if (!control) return false;
  // The skin's painters read the text colour property; what the toolkit
  // draws itself (a label's or an edit's text) takes it from the palette.
  auto apply = [colour](QWidget* w) {
    // The colour is stored as an unsigned value in the property and as an opaque colour in the
    // three text roles of the palette.
    w->setProperty(property::kTextColour, static_cast<qulonglong>(colour));
    QPalette pal = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, argb(colour));
    w->setPalette(pal);
    w->update();
  };
  apply(control);
  // A combo's line edit draws its own text, so it gets the same colour.
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) apply(combo->lineEdit());
  return true;
}

void SkinWindow::layoutPages(SkinRecord& r) {
  if (!r.window) return;
  // Only pages that are still children of the window are placed; the status height is passed so
  // the pages' geometry can account for the status bar.
  for (auto& [page, top] : r.pages)
    if (page && page->parentWidget() == r.window)
      page->setGeometry(pageGeometry(r.window->size(), top, r.statusHeight));
}

// --- input ------------------------------------------------------------------

void SkinWindow::pressCaptionButton(int idx, int button) {
  SkinRecord* r = record(idx);
  if (!r) return;
  // The window is guarded and the maximized state taken before the press, because the press can
  // close the window or change its state; the announcement then compares with the earlier state.
  QPointer<QWidget> window = r->window;
  const bool maximized = r->maximized;
  input_->pressCaptionButton(*r, button);
  announceMaximizeButton(window, maximized);
}

void SkinWindow::announceMaximizeButton(QWidget* window, bool wasMaximized) {
  // The maximize button is called "还原" while the window is maximized.
  const SkinRecord* r = recordOf(window);
  // The maximize button is announced only when the press or event actually changed the maximized
  // state.
  if (!r || r->maximized == wasMaximized) return;
  if (const int b = skin::findMaximizeButton(*r)) announceCaptionButton(*r, b);
}

void SkinWindow::beginMoveOrSize(int idx, QPoint pos) {
  if (SkinRecord* r = record(idx)) input_->beginMoveOrSize(*r, pos);
}

void SkinWindow::updateSizeCursor(int idx, QPoint pos, const QRect& client) {
  if (SkinRecord* r = record(idx)) input_->updateSizeCursor(*r, pos, client);
}

void SkinWindow::fadeStep(int idx) {
  if (SkinRecord* r = record(idx)) input_->fadeStep(*r);
}

void SkinWindow::pointerEnteredChild(QWidget* child) {
  // The record is found from the child's top-level window.
  if (SkinRecord* r = child ? recordOf(child->window()) : nullptr) input_->pointerOnChild(*r);
}

// glibc's malloc_trim(0) releases free heap memory back to the operating system.
void SkinWindow::trimWorkingSet() { malloc_trim(0); }

bool SkinWindow::eventFilter(QObject* watched, QEvent* e) {
  // Only widgets are handled; other objects pass through untouched.
  if (!watched->isWidgetType()) return false;
  return windowProc(static_cast<QWidget*>(watched), e);
}

bool SkinWindow::windowProc(QWidget* window, QEvent* e) {
  SkinRecord* r = recordOf(window);
  if (!r) return false;
  // The event can destroy the window, so the maximize announcement runs only while the guard still
  // holds it. The result says whether FrameInput consumed the event.
  const QPointer<QWidget> guard = window;
  const bool maximized = r->maximized;
  const bool consumed = input_->handle(*r, e);
  if (guard) announceMaximizeButton(window, maximized);
  return consumed;
}

}  // namespace vidorra::skin
