#include "app/gui/toolkit/controls.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "skin/draw.h"

namespace vidorra::ui {
namespace {

// Where an item's text goes: its place in the row as the style gives it
// (less the margin the style keeps), the head shortened in the middle and
// the mark whole at the right end.
struct RowText {
  QRect place;
  QString head;
  QString mark;
  int markWidth = 0;
};

RowText layOutRow(const QStyleOptionViewItem& opt, const QString& text, const QString& mark) {
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
  RowText r;
  r.place = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(margin, 0, -margin, 0);
  const QFontMetrics fm(opt.font);
  const int width = std::max(0, r.place.width());
  if (mark.isEmpty() || !text.endsWith(mark)) {
    r.head = fm.elidedText(text, Qt::ElideMiddle, width);
    return r;
  }
  // Whole when it fits at all (measured to the next whole pixel, as it is
  // drawn); cut at its end only in a list narrower than the mark itself.
  const int markWidth = static_cast<int>(std::ceil(QFontMetricsF(opt.font).horizontalAdvance(mark)));
  r.markWidth = std::min(markWidth, width);
  r.mark = markWidth <= width ? mark : fm.elidedText(mark, Qt::ElideRight, width);
  const int headWidth = width - r.markWidth - fm.horizontalAdvance(QStringLiteral("  "));
  if (headWidth > 0) r.head = fm.elidedText(text.chopped(mark.size()).trimmed(), Qt::ElideMiddle, headWidth);
  return r;
}

// The option of an item as its view paints it, the item's own cell cut at
// the right edge of the viewport: past it nothing shows (a list item may be
// laid out wider than the list).
void clipToViewport(QStyleOptionViewItem& opt) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget))
    opt.rect.setRight(std::min(opt.rect.right(), view->viewport()->rect().right()));
}

}  // namespace

void ReadableItems::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  opt.textElideMode = Qt::ElideMiddle;
  clipToViewport(opt);
  const QString mark = index.data(kTrailingMarkRole).toString();
  if (mark.isEmpty() || !opt.text.endsWith(mark)) {
    QStyledItemDelegate::paint(p, opt, index);
    return;
  }
  const RowText row = layOutRow(opt, opt.text, mark);
  opt.text.clear();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
  const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                          : QPalette::Inactive;
  p->save();
  p->setFont(opt.font);
  p->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  p->setClipRect(row.place);
  const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  const QRect& t = row.place;
  p->drawText(QRect(t.right() - row.markWidth + 1, t.top(), row.markWidth, t.height()), Qt::AlignRight | flags,
              row.mark);
  p->drawText(QRect(t.left(), t.top(), std::max(0, t.width() - row.markWidth), t.height()), Qt::AlignLeft | flags,
              row.head);
  p->restore();
}

QString ReadableItems::shownText(const QAbstractItemView* view, const QModelIndex& index) const {
  if (!view || !index.isValid()) return {};
  QStyleOptionViewItem opt;
  opt.initFrom(view->viewport());
  opt.widget = view;
  opt.font = view->font();
  opt.rect = view->visualRect(index);
  opt.features |= QStyleOptionViewItem::HasDisplay;
  initStyleOption(&opt, index);
  clipToViewport(opt);
  const QString mark = index.data(kTrailingMarkRole).toString();
  const RowText row = layOutRow(opt, opt.text, mark);
  return row.mark.isEmpty() ? row.head : row.head + QStringLiteral("  ") + row.mark;
}

QSize ReadableItems::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // No wider than the list shows it: a row never asks for a horizontal
  // scroll bar to bring its end into view.
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  if (const auto* list = qobject_cast<const QListView*>(option.widget))
    s.setWidth(std::min(s.width(), list->viewport()->width()));
  return s;
}

bool ReadableItems::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
  if (!e || !view || e->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(e, view, option, index);
  QString tip = index.data(Qt::ToolTipRole).toString();
  if (tip.isEmpty()) tip = index.data(Qt::DisplayRole).toString();
  if (tip.isEmpty()) {
    QToolTip::hideText();
    e->ignore();
    return false;
  }
  QToolTip::showText(e->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), view->viewport(),
                     view->visualRect(index));
  return true;
}

Frame::Frame(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

Label::Label(QWidget* parent) : QLabel(parent) {
  // A label's text sits in the middle of its height, as the form's labels
  // are placed beside their fields; multi-line labels are set to the top.
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

void Label::setTextColour(std::uint32_t bgr) {
  colour_ = bgr & 0xFFFFFFu;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
  setPalette(p);
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {}

bool PictureBox::setPictureBytes(const std::string& bytes) {
  const QImage image =
      bytes.empty() ? QImage() : skin::decodeImage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  const bool ok = !image.isNull();
  picture_ = ok ? QPixmap::fromImage(image) : QPixmap();
  update();
  return ok;
}

void PictureBox::paintEvent(QPaintEvent* e) {
  if (picture_.isNull()) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), picture_);
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  // Light link blue: the member card sits over the dark frame picture.
  p.setColor(QPalette::WindowText, QColor(0x9c, 0xd8, 0xff));
  setPalette(p);
}

Button::Button(QWidget* parent) : QPushButton(parent) {}
LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {}
TextEdit::TextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab goes on to the next control, as in every other field of the form:
  // the boxes never keep the keyboard.
  setTabChangesFocus(true);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }
CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {}
RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) {}

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setColumnCount(0);
  setHeaderLabels({});
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegate(new ReadableItems(this));
}

void ListView::mousePressEvent(QMouseEvent* e) {
  QTreeWidget::mousePressEvent(e);
  if (!itemAt(e->position().toPoint())) {
    clearSelection();
    setCurrentItem(nullptr);
  }
}

void ListView::setBottomReserve(int pixels) {
  bottomReserve_ = std::max(0, pixels);
  // The vertical scroll bar ends above the strip as well: a blank piece
  // below it takes the strip's height.
  if (!reserveBelowScrollBar_ && bottomReserve_ > 0) {
    reserveBelowScrollBar_ = new QWidget(this);
    reserveBelowScrollBar_->setObjectName(QStringLiteral("vidorraListReserve"));
    addScrollBarWidget(reserveBelowScrollBar_, Qt::AlignBottom);
  }
  if (reserveBelowScrollBar_) {
    reserveBelowScrollBar_->setFixedHeight(bottomReserve_);
    reserveBelowScrollBar_->setVisible(bottomReserve_ > 0);
  }
  updateGeometries();
}

void ListView::updateGeometries() {
  // The tree view sets the header's margin at the top; the reserve is kept
  // at the bottom.
  QTreeWidget::updateGeometries();
  const QMargins m = viewportMargins();
  if (m.bottom() != bottomReserve_) setViewportMargins(m.left(), m.top(), m.right(), bottomReserve_);
}

CheckList::CheckList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegate(new ReadableItems(this));
  // Every row is shortened to the visible width, its mark at the right
  // edge: there is nothing to scroll to sideways. The rows are laid out
  // again when the width changes (a vertical scroll bar coming or going).
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
}

namespace {

// A tab control whose row of tabs is hidden is switched by the program
// (or by the navigation bar) alone: its hidden tabs are no second way in
// for an assistive tool, which sees the pages only.
class TabControlAccessible : public QAccessibleWidget {
 public:
  explicit TabControlAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
  int childCount() const override { return static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> c = shown();
    return index >= 0 && index < c.size() ? QAccessible::queryAccessibleInterface(c[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(shown().indexOf(static_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> shown() const {
    QList<QWidget*> out;
    for (QObject* o : widget()->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow()) continue;
      if (qobject_cast<QTabBar*>(w) && w->isHidden()) continue;
      out.push_back(w);
    }
    return out;
  }
};

QAccessibleInterface* tabControlFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TabControl::staticMetaObject.className()) && qobject_cast<TabControl*>(object))
    return new TabControlAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TabControl::TabControl(QWidget* parent) : QTabWidget(parent) {
  static const bool factory = [] {
    QAccessible::installFactory(tabControlFactory);
    return true;
  }();
  (void)factory;
}

void TabControl::setTabRowVisible(bool visible) {
  tabBar()->setVisible(visible);
  setDocumentMode(!visible);
  // The control takes the Tab key for its row of tabs: without the row it
  // is no stop (the focus would go to the hidden row and stay where it was,
  // so Tab would never get past the control).
  setFocusPolicy(visible ? Qt::TabFocus : Qt::NoFocus);
}

namespace {
// A document that loads nothing a page names. QTextDocument reads local
// files itself when its browser gives no resource (a FIFO or a device
// named by a page would block the window for good), so the document
// answers every request with an empty, non-null value.
class NoResourceDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) return QImage();
    return QByteArray("");
  }
};
}  // namespace

Browser::Browser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setDocument(new NoResourceDocument(this));
}

QVariant Browser::loadResource(int, const QUrl&) { return {}; }

BalloonTip::BalloonTip(QWidget* parent) : QWidget(parent) { hide(); }

void BalloonTip::popUp(const QPoint& screenPos, const QString& text) {
  last_ = text;
  // Escaped, with its line breaks kept: markup in the text is shown as it
  // stands and never loads anything.
  QToolTip::showText(screenPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), parentWidget());
}

AnimationBox::AnimationBox(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }
AnimationObject::AnimationObject(QWidget* parent) : QWidget(parent) {}

}  // namespace vidorra::ui
