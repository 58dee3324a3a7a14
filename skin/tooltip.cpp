#include "skin/tooltip.h"

#include <QHelpEvent>
#include <QToolTip>

namespace vidorra::skin {

void TooltipObject::create(QWidget* owner, bool balloon) {
  if (owner_) owner_->removeEventFilter(this);
  owner_ = owner;
  balloon_ = balloon;
  if (owner_) owner_->installEventFilter(this);
}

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
  if (watched != owner_ || e->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(e);
  const Tool* t = toolAt(help->pos());
  if (!t) return false;  // the owner's own tooltip, if any
  QString text = t->text;
  if (t->asksOwner) {
    const QVariant v = owner_->property("toolTipText");
    text = v.isValid() ? v.toString() : owner_->toolTip();
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), text, owner_, t->rect);
  }
  return true;
}

}  // namespace vidorra::skin
