// The skin's style: one proxy over the application's style, set on every
// skinned control. It gathers a control's state and colours and hands the
// drawing to the painters of control_paint.h; what it does not skin it
// leaves to the application's style.
#pragma once

#include <QProxyStyle>

namespace vidorra::skin {

class SkinStyle : public QProxyStyle {
  Q_OBJECT
 public:
  SkinStyle();
  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override;
  int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override;
};

}  // namespace vidorra::skin
