// Navigation bar: turns a plain child widget into a row (or column) of
// large icon-and-text items with an animated hover gloss, a selected look
// and a click handler. The bar is see-through: it paints its items over a
// copy of the skinned frame behind the host. In tab mode exactly one item is
// selected and each item may show and hide a page widget of its own.
//
// The bar watches its host with an event filter (its window procedure,
// navWindowProc). The whole bar is drawn only on the first paint, after a
// size change and after the host moves; hover, press and selection redraw
// one item rectangle of the bar image and send just that rectangle to the
// screen.
//
// The bar keeps the items and their state; the painters that draw an item
// and a separator are in navbar_paint.h.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skin/draw.h"
#include "skin/metrics.h"
#include "skin/navbar_paint.h"
#include "skin/skin_window.h"
#include "skin/tooltip.h"

class QKeyEvent;
class QPainter;

namespace vidorra::skin {

// Handlers of the bar: called with a 1-based item index.
using ItemHandler = std::function<void(int)>;

struct NavItem {
  QByteArray icon;   // picture bytes (PNG or any format QImage reads)
  std::string text;  // GBK
  NavItemStyle style = NavItemStyle::IconAbove;
  std::string tooltip;  // GBK
  bool hasCloseBox = false;
  bool toggles = false;  // outside tab mode: a check item
  bool selected = false;
  int closeOffset = 0;  // x of the close box inside the item
  int closeWidth = 0;
  QPointer<QWidget> page;     // tab mode only
  int width = 0, height = 0;  // own size; 0 = the bar's item size

  // Decoded icon and text, and the cached icon-and-text layer of the item.
  Picture picture;
  QString label;
  QImage content;
  quint64 contentKey = 0;
};

// Optional arguments of addItem.
struct NavItemOptions {
  std::optional<NavItemStyle> style;
  std::optional<std::string> tooltip;
  std::optional<bool> closeBox;
  std::optional<bool> toggles;
  std::optional<bool> selected;
  std::optional<int> width;
  std::optional<int> height;
  QWidget* page = nullptr;
};

// Arguments of setTextStyle.
struct NavTextStyle {
  std::optional<QString> fontName;   // "宋体"
  std::optional<int> fontSize;       // 13
  std::optional<Colour> textColour;  // 0
  std::optional<Colour> haloColour;  // white
  bool haloText = false;
};

class NavBar : public QObject {
  Q_OBJECT
 public:
  NavBar();
  ~NavBar() override;
  NavBar(const NavBar&) = delete;
  NavBar& operator=(const NavBar&) = delete;

  // The host carries its bar in this property (for the bar's accessible
  // object).
  static constexpr char kHostProperty[] = "navBar";

  // The host's window procedure: handles one event of the host; true when
  // the event is consumed.
  bool navWindowProc(QWidget* host, QEvent* e);
  void setClickHandler(ItemHandler handler) { clickHandler_ = std::move(handler); }
  void setCloseHandler(ItemHandler handler) { closeHandler_ = std::move(handler); }
  // Marks the whole bar for the next paint.
  void requestRender();
  // Sets the bar up on a host widget.
  void createBar(QWidget* host, int itemWidth, int itemHeight, Colour plainTextColour = 0, Colour background = 0,
                 bool tabMode = false, NavOrientation orientation = NavOrientation::Horizontal);
  // Appends an item.
  void addItem(const QByteArray& icon, const std::string& text, const NavItemOptions& options = {});
  // Draws a separator line after an item (1-based).
  void addSeparator(int item);
  // False for an index outside 1..count.
  bool removeItem(int item);
  // Lays the items out again from their sizes and the bar's orientation.
  void relayoutItems();
  void setTextStyle(const NavTextStyle& style);
  // Draws one item. With a painter (during renderBar) it draws into that;
  // without one it restores the item's rectangle in the bar image, draws
  // there and sends the rectangle to the screen.
  void paintItem(int item, QPainter* g, bool highlight, bool pressed, int alpha = 0);
  void paintSeparators(QPainter& g);
  // The item strictly containing the point, 0 if none.
  int hitItem(QPoint pos) const;
  // The pointer moved to, or clicked at, a point of the host.
  void trackHover(QPoint pos);
  void clickAt(QPoint pos);
  // Chooses an item as a click on it does (the keyboard, a shortcut and an
  // assistive tool choose this way).
  void chooseItem(int item);
  // The item the keyboard is on (0 none): the arrow keys move it while the
  // host has the focus, Space and Enter choose it; it shows a focus frame.
  int focusItem() const { return focusItem_; }
  // Gives the host the focus with the keyboard on an item.
  void focusOnItem(int item);
  // Draws one item without alpha, straight to the screen.
  void redrawItem(int item, bool highlight);
  // Copies (part of) the bar image to the host.
  void presentBar(QPainter& target, const QRect& rect) const;
  // Selects (true) or clears an item by program; false for an index outside
  // the list or, outside tab mode, for an item that does not toggle.
  bool selectItem(int item, bool value);
  bool isItemSelected(int item) const;
  // Re-renders the whole bar image and sends it to the screen.
  void renderBar();
  // Places the items' pages below the bar, down to the status bar.
  void layoutItemPages();
  // An item's rectangle on the host (empty for an index outside the list).
  QRect itemRect(int item) const;
  // Takes the bar off its host and forgets its items and settings.
  void resetBar();
  // Item texts in the inverse of the theme colour (else the plain text
  // colour).
  void setThemeTextColour(bool on = true) {
    themeTextColour_ = on;
    contentVersion_++;
  }

  // One step of the hover animation (a tick of the animation clock, which
  // runs it while the pointer is over the bar or a fade is not over).
  void animationStep();

  // State, for the program and its tests.
  QWidget* host() const { return host_; }
  const std::vector<NavItem>& items() const { return items_; }
  int itemCount() const { return static_cast<int>(items_.size()); }
  const QImage& barImage() const { return bar_; }
  int hotItem() const { return hot_; }
  int currentItem() const { return current_; }
  int lastSelected() const { return lastSelected_; }
  FadeState fadeIn() const { return fadeIn_; }
  FadeState fadeOut() const { return fadeOut_; }
  bool animating() const { return animating_; }
  bool mouseInside() const { return mouseInside_; }
  bool needsRender() const { return needsRender_; }
  bool tabMode() const { return tabMode_; }
  TooltipObject* tooltips() const { return tooltips_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QRectF layoutRect(int index) const;  // 0-based
  void startFadeOut();
  // Draws an item lit by the hover with a glow of an alpha.
  std::function<void(int, int)> glowPainter();
  void startAnimation();
  void stopAnimation();
  void onHostDestroyed();
  void showPage(int item, bool show);
  QWidget* skinnedWindow() const;
  QWidget* pageContainer() const;
  void takeBackdrop();
  // Takes the frame behind the bar again and redraws the part of the bar
  // where it changed.
  void refreshBackdrop();
  // How an item looks now: lit by a fade or the hover, pressed.
  void itemLook(int item, bool& highlight, bool& pressed, int& alpha) const;
  void ensureBarImage();
  const QImage& itemContent(NavItem& it, const QRectF& r);
  // How the items' texts look now (the plain colour follows the theme).
  NavTextLook textLook() const;
  void sendToScreen(const QRectF& rect);
  void rebuildTooltips();
  // The click's rules for the item `clicked` (1-based); `closeBox` is the
  // item whose close box the click hit, 0 when none.
  void clickItem(int clicked, int closeBox);
  // Redraws an item in the look it has now.
  void refreshItem(int item);
  void moveFocusItem(int item);
  bool keyPressed(QKeyEvent* e);
  bool showsFocusOn(int item) const;

  QPointer<QWidget> host_;
  int itemWidth_ = 0, itemHeight_ = 0;
  int barWidth_ = 0, barHeight_ = 0;
  Colour plainTextColour_ = 0;
  bool themeTextColour_ = true;
  Colour background_ = 0;
  std::vector<NavItem> items_;
  std::vector<int> separators_;
  int pressedCandidate_ = 0;
  std::vector<QRectF> rects_;
  int hot_ = 0;
  ItemHandler clickHandler_;
  ItemHandler closeHandler_;
  int originX_ = 0, originY_ = 0;
  int closeBoxSize_ = 13;
  bool needsRender_ = true;
  bool tabMode_ = false;
  int current_ = 0;
  int lastSelected_ = 0;
  QImage bar_;           // the rendered bar, device pixels
  QImage backdrop_;      // what lies behind the bar: the frame, or the background colour
  qint64 frameKey_ = 0;  // the frame the backdrop was copied from
  std::unique_ptr<TooltipObject> tooltips_;
  bool haloText_ = false;
  bool styledText_ = false;
  Colour textColour_ = 0;
  Colour haloColour_ = 0xFFFFFF;
  QString fontName_ = kSkinFontName;
  int fontSize_ = 13;
  NavOrientation orientation_ = NavOrientation::Horizontal;
  FadeState fadeIn_, fadeOut_;
  bool mouseInside_ = false;
  bool buttonDown_ = false;
  int focusItem_ = 0;

  bool animating_ = false;
  bool painting_ = false;
  quint64 contentVersion_ = 1;
  Picture closeBox_;
  QMetaObject::Connection destroyedConnection_;
};

}  // namespace vidorra::skin
