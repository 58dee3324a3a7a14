/*
 * Exposes the parts the skin paints, such as caption buttons, status bar parts and navigation
 * items, to assistive tools through Qt's accessibility layer. A factory, installed once, answers
 * for skinned top-level windows and navigation bar hosts with FrameAccessible or NavBarAccessible.
 * These make their painted children on demand and keep them registered in PaintedChildren under
 * 1-based keys. Each child reads its text, rect and state live from the SkinRecord or NavBar on
 * every call, so a removed part turns invalid instead of dangling. renewAccessible drops an object
 * made before the skin state changed, and the announce functions raise Qt events when painted
 * content changes.
 */
#include "skin/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "skin/navbar.h"
#include "skin/skin_window.h"
#include "web/text/gbk.h"

namespace vidorra::skin {
namespace {

// Skin texts are kept as GBK; they go through UTF-8 to reach QString.
QString fromGbk(const std::string& gbk) { return QString::fromStdString(utf8FromGbk(gbk)); }

// Children that are painted, not widgets: made on demand, kept by their
// parent's object under a key and deleted with it.
class PaintedChildren {
 public:
  // Deleting every registered id makes the painted children go away together with the parent's
  // accessible object.
  ~PaintedChildren() {
    for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
  }
  template <class Make>
  QAccessibleInterface* get(int key, Make&& make) const {
    // A key whose id Qt no longer resolves is treated as absent, and a new child is made in its
    // place.
    if (auto it = ids_.constFind(key); it != ids_.constEnd())
      if (QAccessibleInterface* i = QAccessible::accessibleInterface(*it)) return i;
    QAccessibleInterface* made = make();
    // insert replaces the stale id stored under the same key.
    ids_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  // Linear scan; -1 tells the caller the child is not a painted one, so it falls back to the
  // widget's own children.
  int keyOf(const QAccessibleInterface* child) const {
    for (auto it = ids_.constBegin(); it != ids_.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }

 private:
  // Mutable because get and keyOf run from Qt's const overrides such as child().
  mutable QHash<int, QAccessible::Id> ids_;
};

// A painted part of a widget: no object of its own, its parent is the
// widget's accessible object.
class PaintedPart : public QAccessibleInterface {
 public:
  // owner_ is a QPointer, so once the widget is destroyed it reads null and every method falls
  // back to an empty answer.
  explicit PaintedPart(QWidget* owner) : owner_(owner) {}
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  // Only the top-left is mapped, and the size is kept: local (10,4,20,20) on a widget whose origin
  // is at global (100,50) becomes (110,54,20,20).
  QRect onScreen(const QRect& local) const {
    return owner_ ? QRect(owner_->mapToGlobal(local.topLeft()), local.size()) : QRect();
  }
  QAccessible::State baseState() const {
    QAccessible::State s;
    if (!owner_ || !owner_->isVisible()) s.invisible = true;
    return s;
  }
  QPointer<QWidget> owner_;
};

// Null when there is no skin window or no widget, so callers only need one check.
SkinRecord* recordOf(const QWidget* w) {
  SkinWindow* skin = skinWindow();
  return skin && w ? skin->recordOf(w) : nullptr;
}

// A caption button: a push button named by its tooltip ("还原" for the
// maximize button of a maximized window), pressed as a click does.
class CaptionButtonAccessible : public PaintedPart, public QAccessibleActionInterface {
 public:
  // button is a 1-based index into the record's buttons.
  CaptionButtonAccessible(QWidget* window, int button) : PaintedPart(window), button_(button) {}
  bool isValid() const override {
    const SkinRecord* r = recordOf(owner_);
    return r && button_ <= static_cast<int>(r->buttons.size());
  }
  QString text(QAccessible::Text t) const override {
    const CaptionButton* b = get();
    // Only Name carries text; Description and every other kind come back empty.
    if (!b || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    if (t == QAccessible::Description) return {};
    if (b->kind == ButtonKind::Maximize && recordOf(owner_)->maximized) return QStringLiteral("还原");
    return b->tooltip;
  }
  QRect rect() const override {
    const CaptionButton* b = get();
    return b ? onScreen(b->hit.toAlignedRect()) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override { return baseState(); }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  // Only the press action is handled, and it is ignored once the button no longer exists.
  void doAction(const QString& name) override {
    SkinWindow* skin = skinWindow();
    if (name != pressAction() || !skin || !isValid()) return;
    skin->pressCaptionButton(skin->recordIndex(owner_), button_);
  }

 private:
  // Converts the 1-based index to a vector index; anything outside 1..size gives null.
  const CaptionButton* get() const {
    const SkinRecord* r = recordOf(owner_);
    if (!r || button_ < 1 || button_ > static_cast<int>(r->buttons.size())) return nullptr;
    return &r->buttons[static_cast<std::size_t>(button_ - 1)];
  }
  int button_;
};

// A part of the status bar: a label with its text.
class StatusPartAccessible : public PaintedPart {
 public:
  StatusPartAccessible(QWidget* window, int part) : PaintedPart(window), part_(part) {}
  bool isValid() const override {
    const SkinRecord* r = recordOf(owner_);
    return r && part_ <= static_cast<int>(r->statusParts.size());
  }
  QString text(QAccessible::Text t) const override {
    const SkinRecord* r = recordOf(owner_);
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
    // Trimmed so that padding in the painted text is not read out.
    return fromGbk(r->statusParts[static_cast<std::size_t>(part_ - 1)].text).trimmed();
  }
  QRect rect() const override {
    const SkinRecord* r = recordOf(owner_);
    // The rects are checked against their own vector, so a part with no rect yet gets an empty
    // one.
    if (!isValid() || part_ > static_cast<int>(r->statusPartRects.size())) return {};
    return onScreen(r->statusPartRects[static_cast<std::size_t>(part_ - 1)]);
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s = baseState();
    s.readOnly = true;
    return s;
  }

 private:
  int part_;
};

// An attached window: caption buttons, child widgets, status parts.
class FrameAccessible : public QAccessibleWidget {
 public:
  explicit FrameAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
  // Children come in this order: caption buttons, then real widget children, then status parts.
  // Buttons count as zero while the caption is inactive, and parts as zero while the status bar
  // has no height.
  int childCount() const override { return buttons() + QAccessibleWidget::childCount() + parts(); }
  // Example with 3 buttons, 2 widgets and 4 parts: indexes 0–2 give buttons 1–3, 3–4 give widgets
  // 0–1, 5–8 give parts 1–4, and 9 gives null.
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    const int b = buttons(), w = QAccessibleWidget::childCount();
    if (index < b) return captionButton(index + 1);
    if (index < b + w) return QAccessibleWidget::child(index - b);
    if (index < b + w + parts()) return statusPart(index - b - w + 1);
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int key = painted_.keyOf(child);
    // Part keys start above kPartKey. In the same example, key 1002 gives 3+2+1002-1000-1 = 6,
    // which is the index child(6) maps back to part 2. Button key k gives k-1.
    if (key >= kPartKey) return buttons() + QAccessibleWidget::childCount() + key - kPartKey - 1;
    if (key >= 0) return key - 1;
    const int i = QAccessibleWidget::indexOfChild(child);
    return i < 0 ? -1 : i + buttons();
  }
  QAccessibleInterface* captionButton(int button) const {
    return painted_.get(button, [&] { return new CaptionButtonAccessible(widget(), button); });
  }
  QAccessibleInterface* statusPart(int part) const {
    return painted_.get(kPartKey + part, [&] { return new StatusPartAccessible(widget(), part); });
  }

 private:
  // Keeps part keys apart from button keys in one PaintedChildren, which holds as long as a window
  // has fewer than 1000 buttons.
  static constexpr int kPartKey = 1000;
  int buttons() const {
    const SkinRecord* r = recordOf(widget());
    return r && r->captionActive ? static_cast<int>(r->buttons.size()) : 0;
  }
  int parts() const {
    const SkinRecord* r = recordOf(widget());
    return r && r->statusHeight > 0 ? static_cast<int>(r->statusParts.size()) : 0;
  }
  PaintedChildren painted_;
};

NavBar* navBarOf(const QObject* host) {
  NavBar* bar = qobject_cast<NavBar*>(host->property(NavBar::kHostProperty).value<QObject*>());
  // The bar is accepted only if it points back to this host, so a property left on another widget
  // gives null.
  return bar && bar->host() == host ? bar : nullptr;
}

// A navigation item: a page tab named by its text.
class NavItemAccessible : public PaintedPart, public QAccessibleActionInterface {
 public:
  // item is 1-based, matching the bar's item numbering.
  NavItemAccessible(QWidget* host, int item) : PaintedPart(host), item_(item) {}
  bool isValid() const override {
    const NavBar* bar = owner_ ? navBarOf(owner_) : nullptr;
    return bar && item_ <= bar->itemCount();
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const NavItem& it = navBarOf(owner_)->items()[static_cast<std::size_t>(item_ - 1)];
    if (t == QAccessible::Name) return it.label;
    if (t == QAccessible::Description) return fromGbk(it.tooltip);
    return {};
  }
  QRect rect() const override { return isValid() ? onScreen(navBarOf(owner_)->itemRect(item_)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s = baseState();
    if (!isValid()) return s;
    const NavBar* bar = navBarOf(owner_);
    s.selectable = true;
    s.selected = bar->isItemSelected(item_);
    // Focusable only when the host's focus policy includes tab focus.
    s.focusable = owner_->focusPolicy() & Qt::TabFocus;
    // Focused only when the host holds keyboard focus and the bar's focus item is this one.
    s.focused = owner_->hasFocus() && bar->focusItem() == item_;
    s.hotTracked = bar->hotItem() == item_;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction(), selectAction(), setFocusAction()}; }
  QStringList keyBindingsForAction(const QString& name) const override {
    // Items 1 to 9 report Ctrl plus their number as the binding for press.
    if (name == pressAction() && item_ <= 9) return {QStringLiteral("Ctrl+%1").arg(item_)};
    return {};
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    NavBar* bar = navBarOf(owner_);
    // Press and select both choose the item.
    if (name == pressAction() || name == selectAction()) bar->chooseItem(item_);
    else if (name == setFocusAction()) bar->focusOnItem(item_);
  }

 private:
  int item_;
};

// The navigation bar's host: a page tab list of the items.
class NavBarAccessible : public QAccessibleWidget {
 public:
  explicit NavBarAccessible(QWidget* host) : QAccessibleWidget(host, QAccessible::PageTabList) {}
  int childCount() const override {
    const NavBar* bar = navBarOf(widget());
    return bar ? bar->itemCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Key is index+1, so the keys match the 1-based item numbers.
    return painted_.get(index + 1, [&] { return new NavItemAccessible(widget(), index + 1); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int key = painted_.keyOf(child);
    // Anything that is not an item within the current count gives -1.
    return key > 0 && key <= childCount() ? key - 1 : -1;
  }
  QAccessibleInterface* focusChild() const override {
    const NavBar* bar = navBarOf(widget());
    if (!bar || !widget()->hasFocus() || bar->focusItem() < 1) return nullptr;
    // The bar's focus item is 1-based, and child takes a 0-based index.
    return child(bar->focusItem() - 1);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focused = false;  // the focus is on an item
    return s;
  }

 private:
  PaintedChildren painted_;
};

QAccessibleInterface* skinFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // Asked once per class of the object, most derived first: answer only
  // then, so a later class name cannot make a second object.
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  // The navigation host is checked first, so a window that hosts a bar gets NavBarAccessible. Null
  // leaves the widget to Qt's own factories.
  if (navBarOf(w)) return new NavBarAccessible(w);
  if (w->isWindow() && recordOf(w)) return new FrameAccessible(w);
  return nullptr;
}

}  // namespace

void installSkinAccessibility() {
  // The static local makes installation happen only once, however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(skinFactory);
    return true;
  }();
  (void)installed;
}

void renewAccessible(QWidget* w) {
  if (!w) return;
  // Qt makes the object of a widget on the first change it reports, with
  // or without an assistive tool: the one made before the skin came is
  // dropped.
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  if (!i) return;
  const bool skins = dynamic_cast<FrameAccessible*>(i) || dynamic_cast<NavBarAccessible*>(i);
  // Nothing is done when the existing object already matches the skin state. Example: a window
  // that got a record after Qt made a plain object has skins false but wants true, so that object
  // is deleted and the next query goes through skinFactory.
  if (skins == (navBarOf(w) || (w->isWindow() && recordOf(w)))) return;
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

QString selectAction() { return QStringLiteral("Select"); }

void announceStatusPart(const SkinRecord& r, int part) {
  // No work is done while no assistive tool is active.
  if (!QAccessible::isActive() || !r.window) return;
  auto* frame = dynamic_cast<FrameAccessible*>(QAccessible::queryAccessibleInterface(r.window.data()));
  if (!frame) return;
  // statusPart makes and registers the child if it does not exist yet, so the events always have a
  // target.
  QAccessibleInterface* child = frame->statusPart(part);
  QAccessibleEvent name(child, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  // The value event carries the new text, so tools that track values see the change as well as the
  // name.
  QAccessibleValueChangeEvent value(child, child->text(QAccessible::Value));
  QAccessible::updateAccessibility(&value);
}

void announceCaptionButton(const SkinRecord& r, int button) {
  if (!QAccessible::isActive() || !r.window) return;
  auto* frame = dynamic_cast<FrameAccessible*>(QAccessible::queryAccessibleInterface(r.window.data()));
  if (!frame) return;
  QAccessibleEvent e(frame->captionButton(button), QAccessible::NameChanged);
  QAccessible::updateAccessibility(&e);
}

void announceNavItem(const NavBar& bar, int item, QAccessible::Event event) {
  // Item numbers outside 1..itemCount are dropped before any lookup.
  if (!QAccessible::isActive() || !bar.host() || item < 1 || item > bar.itemCount()) return;
  QAccessibleInterface* host = QAccessible::queryAccessibleInterface(bar.host());
  QAccessibleInterface* child = host ? host->child(item - 1) : nullptr;
  if (!child) return;
  // A state change is sent as a change of the selected flag followed by a Selection event; every
  // other event goes out unchanged.
  if (event == QAccessible::StateChanged) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent e(child, changed);
    QAccessible::updateAccessibility(&e);
    QAccessibleEvent selection(child, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    return;
  }
  QAccessibleEvent e(child, event);
  QAccessible::updateAccessibility(&e);
}

}  // namespace vidorra::skin
