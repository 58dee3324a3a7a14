/*
 * Turns a host widget into a row or column of navigation items by filtering the host's events. The
 * whole bar is rendered into an offscreen image, `bar_`. It is drawn over `backdrop_`, which is
 * either a solid fill or the pixels of the skinned window's frame that lie under the host. The
 * host's paint events copy that image to the screen. Single items are repainted in place for hover
 * fades, presses, selection and keyboard focus, and each item's icon and text are cached. In tab
 * mode exactly one item is selected, and each item can own a page widget shown below the bar.
 * `createBar` must come before `addItem`, and click handlers run last because they may change the
 * bar.
 */
#include "skin/navbar.h"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "skin/accessibility.h"
#include "skin/animation_clock.h"
#include "skin/control_paint.h"
#include "skin/controls.h"
#include "skin/frame_layout.h"
#include "skin/metrics.h"
#include "web/text/gbk.h"

namespace vidorra::skin {
namespace {

// Item texts and tooltips are kept as GBK bytes. They are turned into a QString through UTF-8 only
// when shown.
QString fromGbk(const std::string& gbk) { return QString::fromStdString(utf8FromGbk(gbk)); }

}  // namespace

// One close-box picture, loaded once, is shared by every item that has a close box.
NavBar::NavBar() : closeBox_(skinArt("nav_close.png")) {}

NavBar::~NavBar() {
  // The animation clock's callback captures this bar, so it is stopped before the bar goes away.
  AnimationClock::instance().stop(this);
  if (host_) host_->removeEventFilter(this);
}

// --- setting up -------------------------------------------------------------

void NavBar::resetBar() {
  // Returns the bar to its empty state. It first detaches from the host (filter, property, focus
  // policy, destroyed connection), then clears every item, index, fade and image. The font size
  // set here is 13, while createBar sets 12.
  stopAnimation();
  if (host_) {
    host_->removeEventFilter(this);
    host_->setProperty(kHostProperty, QVariant());
    host_->setFocusPolicy(Qt::NoFocus);
  }
  // Without the disconnect, a later destruction of the old host would still reach onHostDestroyed
  // and reset a bar that has moved on.
  if (destroyedConnection_) disconnect(destroyedConnection_);
  host_ = nullptr;
  itemWidth_ = itemHeight_ = barWidth_ = barHeight_ = 0;
  plainTextColour_ = 0;
  themeTextColour_ = true;
  background_ = 0;
  items_.clear();
  separators_.clear();
  pressedCandidate_ = 0;
  rects_.clear();
  hot_ = 0;
  clickHandler_ = nullptr;
  closeHandler_ = nullptr;
  originX_ = originY_ = 0;
  closeBoxSize_ = 13;
  tabMode_ = false;
  current_ = lastSelected_ = 0;
  bar_ = QImage();
  backdrop_ = QImage();
  frameKey_ = 0;
  tooltips_.reset();
  haloText_ = styledText_ = false;
  textColour_ = 0;
  haloColour_ = 0xFFFFFF;
  fontName_ = kSkinFontName;
  fontSize_ = 13;
  orientation_ = NavOrientation::Horizontal;
  fadeIn_ = fadeOut_ = {};
  mouseInside_ = buttonDown_ = false;
  focusItem_ = 0;
  // Bumping the version changes every item's content key, so each cached item image is drawn
  // again.
  contentVersion_++;
  needsRender_ = true;
}

void NavBar::createBar(QWidget* host, int itemWidth, int itemHeight, Colour plainTextColour, Colour background,
                       bool tabMode, NavOrientation orientation) {
  // A bar is tied to at most one host: any earlier host is released first. A null host leaves the
  // bar empty.
  resetBar();
  if (!host) return;
  host_ = host;
  tooltips_ = std::make_unique<TooltipObject>();
  tooltips_->create(host);
  originX_ = 0;
  originY_ = 0;
  barWidth_ = host->width();
  barHeight_ = host->height();
  fontName_ = kSkinFontName;
  fontSize_ = 12;
  itemWidth_ = itemWidth;
  itemHeight_ = itemHeight;
  plainTextColour_ = plainTextColour;
  background_ = background;
  tabMode_ = tabMode;
  orientation_ = orientation;
  closeBoxSize_ = 13;
  // The host draws nothing of its own: the bar paints it completely, over
  // whatever lies behind.
  host->setAutoFillBackground(false);
  host->setMouseTracking(true);
  host->installEventFilter(this);
  // When the host dies, the bar drops its pointer and resets, instead of keeping a dangling host.
  destroyedConnection_ = connect(host, &QObject::destroyed, this, [this] { onHostDestroyed(); });
  // A stop of the Tab key: the arrow keys go from item to item, Space and
  // Enter choose one.
  host->setFocusPolicy(Qt::TabFocus);
  host->setProperty(kHostProperty, QVariant::fromValue<QObject*>(this));
  installSkinAccessibility();
  renewAccessible(host);
  // The first paint then renders the whole bar.
  needsRender_ = true;
  host->update();
}

void NavBar::onHostDestroyed() {
  // host_ is cleared before resetBar, so resetBar skips its host calls on the widget that is being
  // destroyed.
  stopAnimation();
  host_ = nullptr;
  bar_ = QImage();
  backdrop_ = QImage();
  resetBar();
}

void NavBar::requestRender() {
  if (!host_) return;
  needsRender_ = true;
  host_->update();
}

QRectF NavBar::layoutRect(int index) const {
  // Items lie one after another with a 5-pixel gap, starting at (0, 0). A width or height of 0
  // means the bar's default. This reads rects_[index - 1], so the rectangles must be built in
  // order. Example: itemWidth 60, horizontal, so item 1 spans x 0-60 and item 2 starts at x 65.
  const NavItem& it = items_[static_cast<std::size_t>(index)];
  const qreal w = it.width > 0 ? it.width : itemWidth_;
  const qreal h = it.height > 0 ? it.height : itemHeight_;
  if (index == 0) return QRectF(0, 0, w, h);
  const QRectF& prev = rects_[static_cast<std::size_t>(index - 1)];
  if (orientation_ == NavOrientation::Vertical) return QRectF(0, prev.y() + prev.height() + 5, w, h);
  return QRectF(prev.x() + prev.width() + 5, 0, w, h);
}

void NavBar::relayoutItems() {
  rects_.clear();
  for (int i = 0; i < itemCount(); ++i) rects_.push_back(layoutRect(i));
  // Tools are keyed by the item's 1-based position, so their rectangles are moved along with the
  // items.
  if (tooltips_)
    for (int i = 0; i < itemCount(); ++i) tooltips_->newToolRect(i + 1, itemRect(i + 1));
}

void NavBar::rebuildTooltips() {
  if (!host_) return;
  // The tooltip object is rebuilt from scratch because ids are positions. After a removal, every
  // later item's id shifts down, and only items with tooltip text get a tool.
  tooltips_ = std::make_unique<TooltipObject>();
  tooltips_->create(host_);
  for (int i = 0; i < itemCount(); ++i)
    if (!items_[static_cast<std::size_t>(i)].tooltip.empty())
      tooltips_->addTool(itemRect(i + 1), fromGbk(items_[static_cast<std::size_t>(i)].tooltip), i + 1);
}

void NavBar::addItem(const QByteArray& icon, const std::string& text, const NavItemOptions& o) {
  NavItem it;
  it.icon = icon;
  it.picture = Picture(icon);
  it.text = text;
  it.label = fromGbk(text);
  it.style = o.style.value_or(NavItemStyle::IconAbove);
  it.tooltip = o.tooltip.value_or(std::string());
  // In tab mode items never toggle. A selected flag is honoured only for tabs or toggling items.
  it.toggles = tabMode_ ? false : o.toggles.value_or(false);
  it.selected = (tabMode_ || it.toggles) ? o.selected.value_or(false) : false;
  // Negative sizes are clamped to 0, which layoutRect reads as "use the bar's item size".
  it.width = std::max(0, o.width.value_or(0));
  it.height = std::max(0, o.height.value_or(0));
  it.hasCloseBox = o.closeBox.value_or(false);

  // A page belongs to the window that holds the bar and sits below it.
  if (o.page && tabMode_ && orientation_ == NavOrientation::Horizontal && host_) {
    // Pages are taken only for a horizontal bar in tab mode that has a host. The parent is the
    // container the bar sits in, else the bar's top-level window.
    QWidget* page = o.page;
    QWidget* parent = pageContainer();
    if (!parent) parent = host_->window();
    // A page that is the parent itself, or one of its ancestors, is left alone: reparenting it
    // would make a cycle.
    if (page != parent && !page->isAncestorOf(parent)) {
      // Qt::Widget turns a page that was its own window into a child widget before it is
      // reparented.
      page->setWindowFlags(Qt::Widget);
      page->setParent(parent);
      page->setAttribute(Qt::WA_ShowWithoutActivating);
      it.page = page;
      // Registered where it lives, with the bar's bottom as its top: the
      // skinned window's layout or the container's keeps it sized.
      const int top = host_->mapTo(parent, QPoint(0, host_->height())).y();
      // Duplicates are skipped, so a page added with two items is registered once.
      auto add = [&](std::vector<std::pair<QPointer<QWidget>, int>>& pages) {
        for (const auto& p : pages)
          if (p.first == page) return;
        pages.emplace_back(page, top);
      };
      // Inside a skinned window, the page is recorded with the window's record. Otherwise it goes
      // with the panel entry, and in that case it is sized at once with no status bar (height 0).
      if (SkinWindow* skin = skinWindow(); skin && parent == skinnedWindow()) {
        if (SkinRecord* r = skin->recordOf(parent)) add(r->pages);
      } else if (PanelEntry* panel = panelEntry(parent)) {
        add(panel->pages);
        page->setGeometry(pageGeometry(parent->size(), top, 0));
      }
    }
  }

  items_.push_back(std::move(it));
  // The item is pushed first, then its rectangle is laid out after the previous item's, which is
  // already in rects_.
  rects_.push_back(layoutRect(itemCount() - 1));
  const int index = itemCount();
  NavItem& added = items_.back();

  // In tab mode, a newly added selected item takes the selection from all others, keeping at most
  // one selected.
  if (tabMode_ && o.selected.value_or(false)) {
    for (auto& other : items_) other.selected = false;
    added.selected = true;
    lastSelected_ = index;
  }
  if (added.hasCloseBox) {
    // The close box sits 2 pixels from the item's right edge. Example: width 80 gives closeOffset
    // 80 - 13 - 2 = 65. Clicks from x 65 to the right edge count as close clicks.
    const int w = added.width > 0 ? added.width : itemWidth_;
    added.closeWidth = closeBoxSize_;
    added.closeOffset = w - closeBoxSize_ - 2;
  }
  if (!added.tooltip.empty() && tooltips_) tooltips_->addTool(itemRect(index), fromGbk(added.tooltip), index);
  // A selected page hides the pages of all earlier items and shows itself; a page that is not
  // selected starts hidden.
  if (added.page) {
    layoutItemPages();
    if (added.selected) {
      for (int i = 1; i < index; ++i) showPage(i, false);
      showPage(index, true);
    } else {
      added.page->hide();
    }
  }
  needsRender_ = true;
  if (host_) host_->update();
}

// The index is stored unchecked. paintSeparators skips any index that names no item.
void NavBar::addSeparator(int item) { separators_.push_back(item); }

bool NavBar::removeItem(int item) {
  // Items are 1-based, so 0 or any index past the end is refused with false.
  if (item < 1 || item > itemCount()) return false;
  items_.erase(items_.begin() + (item - 1));
  rects_.erase(rects_.begin() + (item - 1));
  // Indices after the removed item move down by one; those that named it
  // are cleared.
  auto follow = [item](int& index) {
    // Example: removing item 2 turns a hot_ of 3 into 2 and a hot_ of 2 into 0.
    if (index == item) index = 0;
    else if (index > item) --index;
  };
  follow(hot_);
  follow(focusItem_);
  follow(pressedCandidate_);
  follow(current_);
  follow(lastSelected_);
  follow(fadeIn_.button);
  follow(fadeOut_.button);
  // A fade whose item was removed is dropped whole, so its step count does not carry over to
  // another item.
  if (!fadeIn_.button) fadeIn_ = {};
  if (!fadeOut_.button) fadeOut_ = {};
  const int count = itemCount();
  // Separator indices past the new item count are dropped.
  separators_.erase(
      std::remove_if(separators_.begin(), separators_.end(), [count](int s) { return s < 1 || s > count; }),
      separators_.end());
  relayoutItems();
  rebuildTooltips();
  needsRender_ = true;
  // The whole bar is rendered again at once, because every later item has moved.
  renderBar();
  return true;
}

void NavBar::setTextStyle(const NavTextStyle& s) {
  // Any field the style leaves unset falls back to the default. styledText_ turns on the glow in
  // textLook. The version bump redraws each item's cached content.
  fontName_ = s.fontName.value_or(kSkinFontName);
  fontSize_ = s.fontSize.value_or(13);
  textColour_ = s.textColour.value_or(0);
  haloColour_ = s.haloColour.value_or(0xFFFFFF);
  haloText_ = s.haloText;
  styledText_ = true;
  contentVersion_++;
  requestRender();
}

QRect NavBar::itemRect(int item) const {
  // Out-of-range items give an empty rectangle. toRect rounds the layout's real coordinates to
  // whole pixels.
  if (item < 1 || item > static_cast<int>(rects_.size())) return {};
  return rects_[static_cast<std::size_t>(item - 1)].toRect();
}

bool NavBar::isItemSelected(int item) const {
  return item >= 1 && item <= itemCount() && items_[static_cast<std::size_t>(item - 1)].selected;
}

int NavBar::hitItem(QPoint pos) const {
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i) {
    const QRectF& r = rects_[static_cast<std::size_t>(i)];
    // The comparisons are strict, so points on an item's edge or in the 5-pixel gaps hit nothing.
    // Example: for an item spanning x 0-60, neither x 0 nor x 60 hits it. The result is a 1-based
    // item, or 0 for no item.
    if (pos.x() > r.left() && pos.x() < r.left() + r.width() && pos.y() > r.top() && pos.y() < r.top() + r.height())
      return i + 1;
  }
  return 0;
}

// --- pages ------------------------------------------------------------------

QWidget* NavBar::skinnedWindow() const {
  if (!host_) return nullptr;
  SkinWindow* skin = skinWindow();
  QWidget* top = host_->window();
  // The host's top-level window counts only when the skin has a record for it (a nonzero record
  // index).
  return skin && skin->recordIndex(top) ? top : nullptr;
}

QWidget* NavBar::pageContainer() const {
  QWidget* top = skinnedWindow();
  // Only the host's direct parent can be a container, and only when it is listed among the skinned
  // window's containers.
  if (!top || !host_->parentWidget()) return nullptr;
  SkinRecord* r = skinWindow()->recordOf(top);
  for (const auto& c : r->containers)
    if (c && c == host_->parentWidget()) return c;
  return nullptr;
}

void NavBar::layoutItemPages() {
  if (!host_) return;
  QWidget* container = pageContainer();
  // All pages under the same parent get one geometry. It runs from the bar's bottom downwards, and
  // leaves the status bar's height free only when the parent is the skinned top-level window.
  QWidget* parent = container ? container : host_->window();
  const int barBottom = host_->mapTo(parent, QPoint(0, host_->height())).y();
  int statusHeight = 0;
  if (!container) {
    if (QWidget* top = skinnedWindow()) statusHeight = skinWindow()->recordOf(top)->statusHeight;
  }
  const QRect geometry = pageGeometry(parent->size(), barBottom, statusHeight);
  for (auto& it : items_)
    if (it.page && it.page->parentWidget() == parent) it.page->setGeometry(geometry);
}

void NavBar::showPage(int item, bool show) {
  if (item < 1 || item > itemCount()) return;
  QWidget* page = items_[static_cast<std::size_t>(item - 1)].page;
  if (!page) return;
  if (show) {
    // raise puts the shown page above its sibling widgets.
    page->show();
    page->raise();
  } else {
    page->hide();
  }
}

// --- rendering --------------------------------------------------------------

void NavBar::ensureBarImage() {
  // The bar uses the scale of the frame behind it, else the host's own.
  qreal dpr = host_->devicePixelRatioF();
  if (QWidget* top = skinnedWindow()) {
    const SkinRecord* r = skinWindow()->recordOf(top);
    if (!r->frame.isNull()) dpr = r->frame.devicePixelRatio();
  }
  // The image follows the frame's scale, so frame pixels copy one to one. It is at least 1 x 1
  // even for an empty host, and it is reallocated only when its size or scale changes.
  const QSize want = deviceSize(host_->size(), dpr).expandedTo({1, 1});
  if (bar_.size() != want || bar_.devicePixelRatio() != dpr) {
    bar_ = QImage(want, QImage::Format_ARGB32_Premultiplied);
    bar_.setDevicePixelRatio(dpr);
  }
}

void NavBar::takeBackdrop() {
  backdrop_ = QImage(bar_.size(), QImage::Format_ARGB32_Premultiplied);
  backdrop_.setDevicePixelRatio(bar_.devicePixelRatio());
  // A nonzero background is a solid fill. 0 means the bar is see-through and shows the frame
  // behind it.
  if (background_ != 0) {
    backdrop_.fill(argb(background_));
    return;
  }
  backdrop_.fill(Qt::transparent);
  // frameKey_ names the frame image that was copied. It stays 0 when nothing was copied.
  frameKey_ = 0;
  QWidget* top = skinnedWindow();
  if (!top) return;
  SkinWindow* skin = skinWindow();
  SkinRecord* r = skin->recordOf(top);
  // A stale frame is rendered first, so the copy does not show an older frame.
  if (r->frame.isNull() || r->needsRender) skin->renderFrame(*r, false);
  const QImage& frame = r->frame;
  // When the scales differ, the backdrop stays transparent rather than scaling the frame's pixels.
  if (frame.isNull() || frame.devicePixelRatio() != backdrop_.devicePixelRatio()) return;
  const qreal dpr = frame.devicePixelRatio();
  const QPoint at = host_->mapTo(top, QPoint(0, 0));
  // The source rectangle is in the frame's device pixels. Example: a host at logical (10, 30) with
  // scale 2 copies from device (20, 60), at the backdrop's size.
  const QRect src = QRectF(at.x() * dpr, at.y() * dpr, backdrop_.width(), backdrop_.height()).toRect();
  QPainter p(&backdrop_);
  p.resetTransform();
  // Source mode copies the frame's alpha as it is, instead of blending it over the transparent
  // fill.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(src.size()) / dpr), frame, QRectF(src));
  // Paint events compare this key with the frame's current key to see that the frame has changed.
  frameKey_ = frame.cacheKey();
}

namespace {

// Device rectangle holding every pixel that differs between two images of
// the same size (empty when they are equal).
QRect changedPixels(const QImage& a, const QImage& b) {
  // Both images must have the same size and 4-byte pixels; the caller converts them first.
  QRect out;
  const int bytes = a.width() * 4;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    if (std::memcmp(ra, rb, static_cast<std::size_t>(bytes)) == 0) continue;
    // memcmp has already found a difference in this row, so both trimming loops stop inside it.
    // Each row adds only the span between its first and last changed pixel.
    int left = 0, right = a.width() - 1;
    while (ra[left] == rb[left]) ++left;
    while (ra[right] == rb[right]) --right;
    out |= QRect(left, y, right - left + 1, 1);
  }
  return out;
}

}  // namespace

void NavBar::itemLook(int item, bool& highlight, bool& pressed, int& alpha) const {
  highlight = false;
  pressed = buttonDown_ && item == pressedCandidate_;
  alpha = 0;
  // A fade-in wins over a fade-out, a fade-out counts only while it has steps left, and the hot
  // item otherwise glows fully. Example: with 8 steps and top alpha 160, step 3 gives 160 / 8 * 3
  // = 60 when fading in, and 100 when fading out.
  if (fadeIn_.button == item) {
    highlight = true;
    alpha = kNavigationFade.alphaIn(fadeIn_.step);
  } else if (fadeOut_.button == item && fadeOut_.step < kNavigationFade.steps) {
    highlight = true;
    alpha = kNavigationFade.alphaOut(fadeOut_.step);
  } else if (hot_ == item) {
    highlight = true;
    alpha = kNavigationFade.topAlpha;
  }
}

void NavBar::refreshBackdrop() {
  const QImage old = backdrop_;
  takeBackdrop();
  // Any change of size or scale, or a bar image of another size, is left to a full render on the
  // next paint.
  if (old.size() != backdrop_.size() || old.devicePixelRatio() != backdrop_.devicePixelRatio() ||
      bar_.size() != backdrop_.size()) {
    needsRender_ = true;
    return;
  }
  const QRect device = changedPixels(old.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                     backdrop_.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  if (device.isEmpty()) return;
  // Redraw that part of the bar, widened to whole items: the new ground,
  // the separators and the items over it, each in the look it has now.
  const qreal dpr = bar_.devicePixelRatio();
  // The changed device pixels are turned into a logical area.
  QRectF area(device.x() / dpr, device.y() / dpr, device.width() / dpr, device.height() / dpr);
  // The area grows to cover each item it touches, so no item is left half redrawn.
  for (const QRectF& r : rects_)
    if (r.intersects(area)) area |= r;
  {
    QPainter g(&bar_);
    // The new ground is restored under the area first. The clip then keeps separators and items
    // from spilling past it.
    copyDevicePixels(g, backdrop_, {0, 0}, deviceRectIn(bar_, area));
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setClipRect(area);
    paintSeparators(g);
    for (int i = 1; i <= itemCount() && i <= static_cast<int>(rects_.size()); ++i) {
      if (!rects_[static_cast<std::size_t>(i - 1)].intersects(area)) continue;
      bool highlight = false, pressed = false;
      int alpha = 0;
      itemLook(i, highlight, pressed, alpha);
      paintItem(i, &g, highlight, pressed, alpha);
    }
  }
  if (host_) host_->update(area.toAlignedRect());
}

void NavBar::renderBar() {
  if (!host_) return;
  ensureBarImage();
  takeBackdrop();
  // The bar starts as a copy of the backdrop. ensureBarImage must run first, because takeBackdrop
  // sizes the backdrop from bar_.
  bar_ = backdrop_.copy();
  bar_.setDevicePixelRatio(backdrop_.devicePixelRatio());
  {
    QPainter g(&bar_);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    paintSeparators(g);
    // A full render draws every item plainly, with no glow or press. Fades and focus are painted
    // on top of it by later single-item repaints.
    for (int i = 1; i <= itemCount(); ++i) paintItem(i, &g, false, false, 0);
  }
  needsRender_ = false;
  // While a paint is running, no further update is asked for: the current paint presents the
  // result.
  if (!painting_) host_->update();
}

void NavBar::presentBar(QPainter& target, const QRect& rect) const {
  if (bar_.isNull()) return;
  // The logical rectangle is mapped to device pixels in the bar and drawn back at logical
  // coordinates, so the target painter's scale lines it up.
  const QRect d = deviceRectIn(bar_, rect);
  const qreal dpr = bar_.devicePixelRatio();
  target.drawImage(QRectF(QPointF(d.topLeft()) / dpr, QSizeF(d.size()) / dpr), bar_, QRectF(d));
}

void NavBar::sendToScreen(const QRectF& rect) {
  if (host_ && !painting_) host_->update(rect.toAlignedRect());
}

void NavBar::paintSeparators(QPainter& g) {
  for (int s : separators_) {
    if (s < 1 || s > static_cast<int>(rects_.size())) continue;
    // Each separator is drawn from the rectangle of the item it names, with the bar's default item
    // size.
    paintNavSeparator(g, rects_[static_cast<std::size_t>(s - 1)], orientation_, {itemWidth_, itemHeight_});
  }
}

NavTextLook NavBar::textLook() const {
  NavTextLook t;
  t.fontName = fontName_;
  t.fontSize = fontSize_;
  t.halo = haloText_;
  t.glow = styledText_;
  t.textColour = textColour_;
  t.haloColour = haloColour_;
  SkinWindow* skin = skinWindow();
  // With theme text colour on, plain text takes the inverse of the theme colour's RGB. Example:
  // theme 0x202020 gives 0xDFDFDF, and with no skin window the result is 0xFFFFFF.
  t.plainColour = themeTextColour_ ? (~(skin ? skin->themeColour() : 0) & 0xFFFFFF) : plainTextColour_;
  return t;
}

const QImage& NavBar::itemContent(NavItem& it, const QRectF& r) {
  const qreal dpr = bar_.isNull() ? 1.0 : bar_.devicePixelRatio();
  const Colour theme = skinWindow() ? skinWindow()->themeColour() : 0;
  // The key covers size, scale, content version and theme colour. The icon, label and close box
  // are redrawn only when one of these changes.
  const quint64 key = qHashMulti(0u, r.width(), r.height(), dpr, contentVersion_, theme);
  if (it.contentKey != key || it.content.isNull()) {
    it.content = QImage(deviceSize(r.size(), dpr).expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    it.content.setDevicePixelRatio(dpr);
    it.content.fill(Qt::transparent);
    QPainter p(&it.content);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    NavItemContent c;
    c.icon = &it.picture;
    c.label = it.label;
    c.style = it.style;
    c.hasCloseBox = it.hasCloseBox;
    c.closeOffset = it.closeOffset;
    c.closeWidth = it.closeWidth;
    c.closeBox = &closeBox_;
    // Content is drawn at the origin of its own image; paintItem places it at the item's top-left.
    paintNavItemContent(p, QRectF(0, 0, r.width(), r.height()), c, textLook());
    it.contentKey = key;
  }
  return it.content;
}

void NavBar::paintItem(int item, QPainter* target, bool highlight, bool pressed, int alpha) {
  if (item < 1 || item > itemCount() || item > static_cast<int>(rects_.size())) return;
  NavItem& it = items_[static_cast<std::size_t>(item - 1)];
  const QRectF r = rects_[static_cast<std::size_t>(item - 1)];
  std::optional<QPainter> own;
  if (!target) {
    // With no painter given, the item is repainted into bar_ itself. If nothing has been rendered
    // yet, a full render is asked for instead.
    if (bar_.isNull() || backdrop_.isNull() || needsRender_) {
      // Nothing rendered yet: the next paint draws the whole bar.
      requestRender();
      return;
    }
    // Restore what lies behind the item, then draw it afresh.
    {
      // This painter closes at the end of its scope, before own opens on the same image; an image
      // takes one active painter at a time.
      QPainter p(&bar_);
      copyDevicePixels(p, backdrop_, {0, 0}, deviceRectIn(bar_, r));
    }
    own.emplace(&bar_);
    own->setRenderHint(QPainter::Antialiasing);
    own->setRenderHint(QPainter::TextAntialiasing);
  }
  QPainter& g = target ? *target : *own;
  g.save();
  g.setClipRect(r);
  // The order is shapes (selection and glow) under the cached content, then the focus frame on
  // top. All of it is clipped to the item.
  paintNavItemShapes(g, r, {it.style, it.selected, highlight, pressed, alpha, it.hasCloseBox, it.closeOffset});
  g.drawImage(r.topLeft(), itemContent(it, r));
  if (showsFocusOn(item)) {
    SkinWindow* skin = skinWindow();
    paintFocusFrame(g, r, skin ? skin->theme.highlight : kDefaultHighlight);
  }
  g.restore();
  if (!target) {
    // The painter on bar_ ends before the screen update is queued.
    own.reset();
    sendToScreen(r);
  }
}

// A redraw with no press and alpha 0. It is used for selection changes.
void NavBar::redrawItem(int item, bool highlight) { paintItem(item, nullptr, highlight, false, 0); }

// --- pointer, clicks and the hover animation ----------------------------------

void NavBar::startFadeOut() {
  // Any fade-in stops, and the hot item fades out. Each step repaints it through glowPainter.
  fadeIn_ = {};
  beginFadeOut(fadeOut_, hot_, kNavigationFade, glowPainter());
}

// Every fade step repaints one item highlighted at the step's alpha, never pressed.
std::function<void(int, int)> NavBar::glowPainter() {
  return [this](int item, int alpha) { paintItem(item, nullptr, true, false, alpha); };
}

void NavBar::trackHover(QPoint pos) {
  // The item under the pointer is also the press candidate. itemLook shows a press only while the
  // button is down and the pointer is over that item.
  pressedCandidate_ = hitItem(pos);
  const int over = pressedCandidate_;
  if (!over) {
    if (hot_) {
      startFadeOut();
      hot_ = 0;
    }
    return;
  }
  // Moving onto another item fades the old one out and starts the new one's fade-in from step 0.
  if (over != hot_) {
    if (hot_) startFadeOut();
    hot_ = over;
    fadeIn_ = {over, 0};
  }
}

void NavBar::startAnimation() {
  // The guard keeps the bar registered with the clock only once.
  if (animating_) return;
  animating_ = true;
  AnimationClock::instance().start(this, kFadeIntervalMs, [this] { animationStep(); });
}

void NavBar::stopAnimation() {
  AnimationClock::instance().stop(this);
  animating_ = false;
}

void NavBar::animationStep() {
  // The clock keeps ticking while the pointer is inside. It stops only when no fade-out remains
  // and the pointer has left.
  stepCrossFade(fadeIn_, fadeOut_, kNavigationFade, glowPainter());
  // The fade-out is over (or there was none) and the pointer has left.
  if (!fadeRunning(fadeOut_, kNavigationFade) && !mouseInside_) {
    fadeIn_ = {};
    fadeOut_ = {};
    stopAnimation();
  }
}

void NavBar::clickAt(QPoint pos) {
  const int hit = hitItem(pos);
  if (hit < 1 || hit > itemCount()) return;
  int closeBox = 0;
  // Only an item that has a close box can report a close click. Its close area runs from
  // closeOffset to the right edge over the item's full height. Example: x 100, width 80, offset 65
  // gives x 165-180.
  if (items_[static_cast<std::size_t>(hit - 1)].hasCloseBox) {
    for (int j = 1; j <= itemCount(); ++j) {
      const NavItem& it = items_[static_cast<std::size_t>(j - 1)];
      if (!it.hasCloseBox) continue;
      const QRectF& r = rects_[static_cast<std::size_t>(j - 1)];
      const QRectF area(r.x() + it.closeOffset, r.y(), r.width() - it.closeOffset, r.height());
      if (area.contains(pos)) {
        closeBox = j;
        break;
      }
    }
  }
  clickItem(hit, closeBox);
}

void NavBar::chooseItem(int item) {
  if (item < 1 || item > itemCount()) return;
  clickItem(item, 0);
}

void NavBar::clickItem(int clicked, int closeBox) {
  const bool closeHit = closeBox != 0;
  // In tab mode a click on the item's body selects it alone; a close-box click changes only
  // current_. Toggling items flip on body clicks.
  NavItem& item = items_[static_cast<std::size_t>(clicked - 1)];
  bool wasSelected = item.selected;
  if (tabMode_) {
    current_ = clicked;
    if (!closeHit) {
      for (auto& it : items_) it.selected = false;
      item.selected = true;
    }
    // The previous tab is redrawn without its selection and its page is hidden.
    if (lastSelected_ != clicked && lastSelected_ >= 1 && lastSelected_ <= itemCount() && !closeHit) {
      redrawItem(lastSelected_, false);
      showPage(lastSelected_, false);
    }
  } else if (item.toggles && !closeHit) {
    item.selected = !item.selected;
  }
  if (!closeHit) {
    hot_ = clicked;
    // A selected tab or toggled-on item is drawn highlighted at once. Other items start a fade-in
    // from step 0 with the clock running.
    if (tabMode_ || (item.toggles && item.selected)) {
      redrawItem(clicked, true);
    } else {
      fadeIn_ = {clicked, 0};
      startAnimation();
    }
    if (tabMode_ && clicked != lastSelected_) showPage(clicked, true);
  }
  const int previous = lastSelected_;
  lastSelected_ = clicked;
  // Accessibility hears of a selection only when the item changes from unselected to selected.
  if (!closeHit && item.selected && !wasSelected) announceNavItem(*this, clicked, QAccessible::StateChanged);
  // Handlers last: they may change the bar.
  if (clickHandler_ && !closeHit && (!tabMode_ || (clicked != previous && !wasSelected))) {
    // In tab mode the handler runs only for a new, unselected tab. A copy of the handler is
    // called, so the handler can replace or clear clickHandler_ while it runs.
    const ItemHandler handler = clickHandler_;
    handler(clicked);
  }
  if (closeHandler_ && closeHit) {
    const ItemHandler handler = closeHandler_;
    handler(closeBox);
  }
}

// Outside tab mode only toggling items can be set, and others return false. In tab mode, clearing
// leaves no item selected and no page changed.
bool NavBar::selectItem(int item, bool value) {
  if (item < 1 || item > itemCount()) return false;
  NavItem& it = items_[static_cast<std::size_t>(item - 1)];
  if (!tabMode_) {
    if (!it.toggles) return false;
    it.selected = value;
    redrawItem(item, false);
    return true;
  }
  if (!value) {
    it.selected = false;
    redrawItem(item, false);
    return true;
  }
  const int previous = lastSelected_;
  for (auto& other : items_) other.selected = false;
  it.selected = true;
  current_ = item;
  // Selecting repeats a click's bookkeeping. It also calls the click handler even when the item
  // was already selected.
  if (previous != item && previous >= 1 && previous <= itemCount()) {
    redrawItem(previous, false);
    showPage(previous, false);
  }
  redrawItem(item, false);
  showPage(item, true);
  lastSelected_ = item;
  announceNavItem(*this, item, QAccessible::StateChanged);
  if (clickHandler_) {
    const ItemHandler handler = clickHandler_;
    handler(item);
  }
  return true;
}

// --- the keyboard ---------------------------------------------------------------

bool NavBar::showsFocusOn(int item) const { return item && item == focusItem_ && host_ && host_->hasFocus(); }

// The item is repainted in its current look. An index of 0 is ignored, so a first focus move has
// no old item to clear.
void NavBar::refreshItem(int item) {
  if (item < 1 || item > itemCount()) return;
  bool highlight = false, pressed = false;
  int alpha = 0;
  itemLook(item, highlight, pressed, alpha);
  paintItem(item, nullptr, highlight, pressed, alpha);
}

void NavBar::moveFocusItem(int item) {
  // Moving to the item that already has the focus does nothing.
  if (item < 1 || item > itemCount() || item == focusItem_) return;
  const int old = focusItem_;
  focusItem_ = item;
  refreshItem(old);
  refreshItem(item);
  if (host_ && host_->hasFocus()) announceNavItem(*this, item, QAccessible::Focus);
}

void NavBar::focusOnItem(int item) {
  if (!host_ || item < 1 || item > itemCount()) return;
  moveFocusItem(item);
  host_->setFocus(Qt::OtherFocusReason);
}

bool NavBar::keyPressed(QKeyEvent* e) {
  // Keys with Ctrl, Alt or Meta are passed on, so shortcuts still reach other handlers.
  if (itemCount() == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  const bool vertical = orientation_ == NavOrientation::Vertical;
  const int at = focusItem_ ? focusItem_ : 1;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Only the arrows along the bar's direction are used; the others return false. Movement
      // wraps around. Example: with 4 items and focus on 1, Left (or Up when vertical) goes to 4.
      if ((e->key() == Qt::Key_Up) != vertical) return false;
      moveFocusItem(at > 1 ? at - 1 : itemCount());
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      if ((e->key() == Qt::Key_Down) != vertical) return false;
      moveFocusItem(at < itemCount() ? at + 1 : 1);
      return true;
    case Qt::Key_Home: moveFocusItem(1); return true;
    case Qt::Key_End: moveFocusItem(itemCount()); return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Auto-repeat is consumed without choosing, so holding Enter chooses once.
      if (!e->isAutoRepeat()) chooseItem(at);
      return true;
    default: return false;
  }
}

// --- the host's window procedure ----------------------------------------------

bool NavBar::eventFilter(QObject* watched, QEvent* e) {
  // Only events of the current host are handled.
  if (!host_ || watched != host_) return false;
  return navWindowProc(host_, e);
}

bool NavBar::navWindowProc(QWidget* host, QEvent* e) {
  switch (e->type()) {
    // A move puts another part of the frame behind the bar, so a bar that was already rendered
    // renders again.
    case QEvent::Move:
      // The frame behind the bar has changed.
      if (!bar_.isNull()) renderBar();
      else needsRender_ = true;
      return false;
    // The render waits for the next paint.
    case QEvent::Resize:
      barWidth_ = host->width();
      barHeight_ = host->height();
      needsRender_ = true;
      return false;
    case QEvent::Paint: {
      // An empty host is consumed without painting.
      if (host->width() <= 0 || host->height() <= 0) return true;
      // Renders started during this paint skip queuing another update.
      painting_ = true;
      // The frame has changed since the bar copied it (a caption glow step,
      // a new theme): what changed behind the bar shows through.
      if (!needsRender_ && background_ == 0 && !bar_.isNull()) {
        // A frame with a new cache key, or one that needs rendering, sends only the changed pixels
        // behind the bar into it.
        if (QWidget* top = skinnedWindow()) {
          const SkinRecord* r = skinWindow()->recordOf(top);
          if (r->needsRender || r->frame.cacheKey() != frameKey_) refreshBackdrop();
        }
      }
      // A host whose size no longer matches the bar image forces a full render.
      if (needsRender_ || bar_.isNull() || bar_.size() != deviceSize(host->size(), bar_.devicePixelRatio()))
        renderBar();
      QPainter p(host);
      presentBar(p, static_cast<QPaintEvent*>(e)->rect());
      painting_ = false;
      return true;
    }
    case QEvent::MouseMove:
      trackHover(static_cast<QMouseEvent*>(e)->position().toPoint());
      // Mouse moves start the animation even when no Enter arrived first.
      if (!mouseInside_) {
        mouseInside_ = true;
        startAnimation();
      }
      return true;
    case QEvent::Enter:
      mouseInside_ = true;
      startAnimation();
      return false;
    case QEvent::Leave:
      // Leaving drops any fade-in and the press candidate, and fades out the hot item.
      mouseInside_ = false;
      fadeIn_ = {};
      pressedCandidate_ = 0;
      if (hot_) {
        startFadeOut();
        hot_ = 0;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      // Other buttons are consumed but do nothing.
      if (me->button() != Qt::LeftButton) return true;
      fadeIn_ = {};
      // The item under the pointer is shown pressed at once.
      if (const int over = hitItem(me->position().toPoint())) paintItem(over, nullptr, true, true);
      buttonDown_ = true;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) return true;
      // A click happens only on a release after a press in the bar. The release position picks the
      // item.
      if (buttonDown_) {
        buttonDown_ = false;
        clickAt(me->position().toPoint());
      }
      return true;
    }
    case QEvent::KeyPress: return keyPressed(static_cast<QKeyEvent*>(e));
    case QEvent::FocusIn: {
      // The keyboard starts on the selected item.
      if (!focusItem_) {
        // Focus starts on the last selected item, else on item 1.
        focusItem_ = 1;
        for (int i = 1; i <= itemCount(); ++i)
          if (isItemSelected(i)) focusItem_ = i;
      }
      refreshItem(focusItem_);
      announceNavItem(*this, focusItem_, QAccessible::Focus);
      return false;
    }
    // showsFocusOn needs host focus, so this repaint removes the focus frame.
    case QEvent::FocusOut: refreshItem(focusItem_); return false;
    default: return false;
  }
}

}  // namespace vidorra::skin
