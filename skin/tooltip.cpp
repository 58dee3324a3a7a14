#include "skin/tooltip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "skin/metrics.h"

namespace vidorra::skin {

// The tip window: a frameless top-level window that never takes the focus
// or the mouse, showing one text in the object's colours.
class TipWindow : public QWidget {
 public:
  TipWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("skinTooltip"));
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(10000);
    QObject::connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
  }

  QColor background, textColour;
  int maxWidth = 0;
  bool balloon = false;

  // Shows the text for a pointer at a screen position: a box below the
  // pointer, or a balloon whose stem points at it.
  void showText(QPoint pointer, const QString& text, const QFont& font) {
    text_ = text;
    setFont(font);
    const QFontMetrics fm(font);
    const int pad = balloon ? 6 : 4;
    const int room = maxWidth > 0 ? std::max(1, maxWidth - 2 * pad - 2) : 1 << 20;
    flags_ = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRect br = fm.boundingRect(QRect(0, 0, room, 1 << 20), flags_, text);
    if (br.width() > room) {  // one word wider than the room: broken anywhere
      flags_ = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
      br = fm.boundingRect(QRect(0, 0, room, 1 << 20), flags_, text);
    }
    const int stem = balloon ? kStem : 0;
    body_ = QRect(0, stem, std::min(br.width(), room) + 2 * pad + 2, br.height() + 2 * pad + 2);
    textRect_ = body_.adjusted(pad + 1, pad + 1, -pad - 1, -pad - 1);
    resize(body_.width(), body_.bottom() + 1);
    if (balloon) setMask(QRegion(shape().toFillPolygon().toPolygon()));
    else clearMask();
    QPoint at = balloon ? pointer + QPoint(-kStemX, 2) : pointer + QPoint(2, 20);
    if (QScreen* s = QGuiApplication::screenAt(pointer)) {
      const QRect free = s->availableGeometry();
      at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - width())));
      at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - height())));
    }
    move(at);
    update();
    show();
    raise();
    hideTimer_.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette tips = QToolTip::palette();
    const QColor ground = background.isValid() ? background : tips.color(QPalette::ToolTipBase);
    const QColor ink = textColour.isValid() ? textColour : tips.color(QPalette::ToolTipText);
    const QPainterPath path = shape();
    p.fillPath(path, ground);
    QColor line = ink;
    line.setAlpha(150);
    p.strokePath(path, QPen(line, 1));
    p.setPen(ink);
    p.setFont(font());
    p.drawText(textRect_, flags_, text_);
  }

 private:
  static constexpr int kStem = 8, kStemX = 16;

  // The outline: a rectangle, or for a balloon a rounded body with a stem
  // rising to the pointer from its upper edge.
  QPainterPath shape() const {
    QPainterPath path;
    const QRectF b = QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!balloon) {
      path.addRect(b);
      return path;
    }
    path.addRoundedRect(b, 6, 6);
    QPainterPath stem;
    stem.moveTo(kStemX - 7, b.top() + 1);
    stem.lineTo(kStemX, 0.5);
    stem.lineTo(kStemX + 7, b.top() + 1);
    stem.closeSubpath();
    return path.united(stem);
  }

  QString text_;
  QRect body_, textRect_;
  int flags_ = 0;
  QTimer hideTimer_;
};

TooltipObject::TooltipObject() = default;

TooltipObject::~TooltipObject() {
  if (owner_) owner_->removeEventFilter(this);
  // A window can only go while the application object exists.
  if (tip_ && QCoreApplication::instance()) delete tip_.data();
}

void TooltipObject::create(QWidget* owner, bool balloon) {
  if (owner_) owner_->removeEventFilter(this);
  owner_ = owner;
  balloon_ = balloon;
  if (tip_) tip_->hide();
  if (owner_) {
    owner_->installEventFilter(this);
    // Always show: the tips come also while the owner's window is not the
    // active one (the toolkit asks for tips only in the active window unless
    // told otherwise).
    owner_->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
  }
}

QWidget* TooltipObject::window() const { return tip_; }

void TooltipObject::setBackgroundColour(const QColor& c) { background_ = c; }
void TooltipObject::setTextColour(const QColor& c) { text_ = c; }
void TooltipObject::setMaximumWidth(int px) { maxWidth_ = std::max(0, px); }

TooltipObject::Tool* TooltipObject::find(int id) {
  for (auto& t : tools_)
    if (t.id == id) return &t;
  return nullptr;
}

void TooltipObject::addTool(const QRect& rect, const QString& text, int id) {
  if (Tool* t = find(id)) {
    t->rect = rect;
    t->text = text;
    t->asksOwner = false;
    return;
  }
  tools_.push_back({id, rect, text, false});
}

void TooltipObject::addTextAskingTool(const QRect& rect, int id) {
  addTool(rect, {}, id);
  find(id)->asksOwner = true;
}

void TooltipObject::newToolRect(int id, const QRect& rect) {
  if (Tool* t = find(id)) t->rect = rect;
}

void TooltipObject::updateToolText(int id, const QString& text) {
  if (Tool* t = find(id)) t->text = text;
}

const TooltipObject::Tool* TooltipObject::toolAt(QPoint pos) const {
  for (const auto& t : tools_)
    if (t.rect.contains(pos)) return &t;
  return nullptr;
}

bool TooltipObject::eventFilter(QObject* watched, QEvent* e) {
  if (watched != owner_) return false;
  switch (e->type()) {
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      if (tip_) tip_->hide();
      return false;
    case QEvent::MouseMove:
      if (tip_ && tip_->isVisible() && !toolAt(static_cast<QMouseEvent*>(e)->position().toPoint())) tip_->hide();
      return false;
    case QEvent::ToolTip: break;
    default: return false;
  }
  auto* help = static_cast<QHelpEvent*>(e);
  const Tool* t = toolAt(help->pos());
  QString text = t ? t->text : QString();
  if (t && t->asksOwner) {
    const QVariant v = owner_->property(property::kToolTipText);
    text = v.isValid() ? v.toString() : owner_->toolTip();
  }
  if (text.isEmpty()) {
    if (tip_) tip_->hide();
    return t != nullptr;  // without a tool: the owner's own tooltip, if any
  }
  if (!tip_) tip_ = new TipWindow;
  tip_->background = background_;
  tip_->textColour = text_;
  tip_->maxWidth = maxWidth_;
  tip_->balloon = balloon_;
  tip_->showText(help->globalPos(), text, QToolTip::font());
  return true;
}

}  // namespace vidorra::skin
