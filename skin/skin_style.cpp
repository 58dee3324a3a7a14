/*
 * Paints skinned controls by turning Qt style options into the skin's state bits (disabled,
 * focused, pressed, checked, hot) and handing them, with the control's colours, to the control
 * painters. When a widget is given, hot comes from the owning record's hotControl rather than from
 * the option's mouse-over bit, so only the control the skin tracks under the pointer lights up.
 * Each override handles a small set of elements and returns early. Any other element, or a case
 * where the widget or the option cast is missing, falls through to the proxied application style.
 */
#include "skin/skin_style.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>

#include "skin/control_paint.h"
#include "skin/controls.h"
#include "skin/metrics.h"
#include "skin/skin_record.h"

namespace vidorra::skin {
namespace {

// The state bits of a style option; hot from the record of the control's
// window (without a control, from the option).
int fromBits(const QStyleOption* opt) {
  // Each Qt state flag maps to one skin bit, and a cleared State_Enabled sets kDisabled; hot is
  // left to stateOf.
  int s = 0;
  if (!(opt->state & QStyle::State_Enabled)) s |= kDisabled;
  if (opt->state & QStyle::State_HasFocus) s |= kFocused;
  if (opt->state & (QStyle::State_Sunken)) s |= kPressed;
  if (opt->state & QStyle::State_On) s |= kChecked;
  return s;
}

// With a widget, hot is set only when the owning record names this exact widget as its hotControl
// and the widget is enabled. Without a widget the option's State_MouseOver decides, and the
// disabled bit is not checked there.
int stateOf(const QStyleOption* opt, const QWidget* w) {
  int s = fromBits(opt);
  if (w) {
    // A control that belongs to no record never gets the hot bit.
    const SkinRecord* r = ownerRecord(w);
    if (r && r->hotControl == w && (s & kDisabled) == 0) s |= kHot;
  } else if (opt->state & QStyle::State_MouseOver) {
    s |= kHot;
  }
  return s;
}

}  // namespace

// QProxyStyle takes ownership of its base style, so a new instance of the application's style,
// created by name, serves as the base rather than the application's own style object.
SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void SkinStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  // Line-edit panels are skinned only for stand-alone edits; an edit inside a spin box or a combo
  // box is left to that control's own face painting.
  if (pe == PE_PanelLineEdit && w && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
      !qobject_cast<const QComboBox*>(w->parentWidget())) {
    const ControlColours c = controlColours(w);
    const QRect all = opt->rect;
    // Frame width is 0 for a QLineEdit whose hasFrame() is false and 2 otherwise; with 0 the fill
    // covers the whole rect and no border is drawn.
    const int fw = qobject_cast<const QLineEdit*>(w) && !static_cast<const QLineEdit*>(w)->hasFrame() ? 0 : 2;
    const QRect inner = all.adjusted(fw, fw, -fw, -fw);
    p->fillRect(inner, c.whiteLayer());
    if (fw) paintSkinnedBorder(*p, all.size(), inner, stateOf(opt, w), false, c);
    return;
  }
  // Skipped only when a widget is given; without one the base style draws the frame, matching the
  // panel branch above, which also needs a widget.
  if (pe == PE_FrameLineEdit && w) return;  // the panel above draws the border
  if (pe == PE_PanelMenu && w && w->property(property::kComboPopup).toBool()) {
    // The drop list's popup: its ground is painted see-through; a line
    // like the combo box's own closes it.
    p->save();
    p->setPen(QPen(QColor(0, 0, 0, 80), 1));
    p->setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the line lies crisply along
    // the inside of the popup's rect.
    p->drawRect(QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    p->restore();
    return;
  }
  // The 13x13 box is centred in the option rect with integer division; a 20x18 rect, for example,
  // places it at offset (3, 2).
  if (pe == PE_IndicatorItemViewItemCheck && w) {
    // Ticks of item views: the skin's box and check pictures.
    const QRectF box(opt->rect.x() + (opt->rect.width() - 13) / 2, opt->rect.y() + (opt->rect.height() - 13) / 2, 13,
                     13);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    checkBoxPicture().draw(*p, box);
    // The mark is drawn over the box only for State_On, so a partly checked item (State_NoChange)
    // shows the empty box.
    if (opt->state & State_On) checkMarkPicture().draw(*p, box);
    p->restore();
    return;
  }
  // Every other primitive, and any of the above without a widget, goes to the base style.
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

int SkinStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const {
  // A drop list opens below its box when the screen has room there and
  // above it otherwise, never centred on the chosen item: a list centred
  // on the item would cover the caption and its buttons.
  if (hint == SH_ComboBox_Popup) return 0;
  return QProxyStyle::styleHint(hint, opt, w, ret);
}

void SkinStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  // The skin's registration of a button control; with none (or no widget), the push, check and
  // radio cases fall through to the base style.
  const ButtonEntry* be = w ? buttonEntry(w) : nullptr;
  switch (ce) {
    case CE_PushButton:
      if (be) {
        const auto* bo = qstyleoption_cast<const QStyleOptionButton*>(opt);
        // The option's text wins when the option is a button option; otherwise the registered text
        // is used.
        const QString text = bo ? bo->text : be->text;
        // kChecked is removed, so a checkable push button draws the same face whether it is on or
        // off.
        const int s = stateOf(opt, w) & ~kChecked;
        const ControlColours c = controlColours(w);
        // The registered kind picks the painter: a picture button with its text, font and layout;
        // a state-picture button with its normal, hot, pressed and disabled pictures; anything
        // else gets the plain push face.
        if (be->kind == SkinButtonKind::PictureButton)
          paintPictureButton(*p, opt->rect.size(), s, c, text, be->font, be->normal, be->layout);
        else if (be->kind == SkinButtonKind::StatePictureButton)
          paintStatePictureButton(*p, opt->rect.size(), s, c, {be->normal, be->hot, be->pressed, be->disabled});
        else paintPushButton(*p, opt->rect.size(), s, c, text, be->font);
        // The focus frame sits one pixel inside the button's rect, in the highlight colour.
        if (s & kFocused) paintFocusFrame(*p, QRectF(opt->rect).adjusted(1, 1, -1, -1), c.highlight);
        return;
      }
      break;
    case CE_CheckBox:
    case CE_RadioButton:
      if (be) {
        const auto* bo = qstyleoption_cast<const QStyleOptionButton*>(opt);
        const QString text = bo ? bo->text : be->text;
        // Pressing shows the hot look, not a look of its own.
        const int s = stateOf(opt, w) & ~kPressed;
        // Only kind CheckBox paints the box and mark pictures; every other registered kind paints
        // the radio face.
        if (be->kind == SkinButtonKind::CheckBox)
          paintCheckBox(*p, opt->rect.size(), s, controlColours(w), text, be->font, checkBoxPicture(),
                        checkMarkPicture());
        else paintRadioButton(*p, opt->rect.size(), s, controlColours(w), text, be->font);
        if (s & kFocused) paintFocusFrame(*p, QRectF(opt->rect), controlColours(w).highlight);
        return;
      }
      break;
    case CE_ProgressBar:
      if (const auto* po = qstyleoption_cast<const QStyleOptionProgressBar*>(opt); po && w) {
        const double range = double(po->maximum) - po->minimum;
        // Progress as a fraction of the range: minimum 0, maximum 200 and progress 50 give 0.25.
        // An empty or inverted range gives 0 instead of dividing by zero or by a negative, and the
        // doubles keep maximum minus minimum from overflowing int.
        const double f = range > 0 ? (double(po->progress) - po->minimum) / range : 0.0;
        // The bar is drawn vertical whenever the option lacks State_Horizontal.
        paintProgressBar(*p, opt->rect.size(), !(po->state & State_Horizontal), f, controlColours(w));
        return;
      }
      break;
    case CE_ShapedFrame:
      if (const auto* a = qobject_cast<const QAbstractScrollArea*>(w)) {
        if (a->property(property::kComboList).toBool()) return;  // a combo's drop list has no border of its own
        // The border is drawn around the scroll area's contents rect, in the list form for list
        // controls.
        const bool list = isListControl(w);
        QRect inner = a->contentsRect();
        paintSkinnedBorder(*p, w->size(), inner, stateOf(opt, w), list, controlColours(w));
        return;
      }
      break;
    case CE_Header:
      if (const auto* ho = qstyleoption_cast<const QStyleOptionHeader*>(opt); ho && w) {
        // Header state is built here from the header option alone, not from stateOf, so the
        // record's hotControl plays no part.
        int s = 0;
        if (ho->state & State_Sunken) s |= kPressed;
        if (ho->state & State_MouseOver) s |= kHot;
        // Alignment code: 1 for centred, 2 for right, 0 otherwise; centring wins when both bits
        // are set.
        const int align = ho->textAlignment & Qt::AlignHCenter ? 1 : (ho->textAlignment & Qt::AlignRight ? 2 : 0);
        paintHeaderSection(*p, ho->rect, s, controlColours(w), ho->text, w->font(),
                           ho->icon.isNull() ? QImage() : ho->icon.pixmap(16).toImage(), align);
        return;
      }
      break;
    case CE_HeaderEmptyArea:
      if (w) {
        p->fillRect(opt->rect, controlColours(w).whiteLayer());
        return;
      }
      break;
    case CE_MenuItem:
      // A combo box's drop list drawn as a menu: its items in the combo
      // box's text colour.
      if (const auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
          mo && qobject_cast<const QComboBox*>(w) && controlColours(w).transparent) {
        // A copy of the option gets the text roles in the combo's text colour and the ground roles
        // transparent before the base style draws it, so the item's text and ground follow the
        // skin without changing the caller's option.
        QStyleOptionMenuItem item(*mo);
        const QColor text = argb(controlColours(w).text);
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
          item.palette.setColor(role, text);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
          item.palette.setColor(role, Qt::transparent);
        QProxyStyle::drawControl(ce, &item, p, w);
        return;
      }
      break;
    case CE_MenuEmptyArea:
      // For a transparent combo's list nothing is painted, leaving the ground see-through.
      if (w && w->property(property::kComboList).toBool() && controlColours(w).transparent) return;  // see-through
      break;
    case CE_ComboBoxLabel:
      // Only non-editable combos skip the label here, because the combo face paints their current
      // text; an editable combo's text belongs to its line edit.
      if (const auto* cb = qobject_cast<const QComboBox*>(w); cb && !cb->isEditable()) return;  // drawn with the face
      break;
    default: break;
  }
  QProxyStyle::drawControl(ce, opt, p, w);
}

void SkinStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                   const QWidget* w) const {
  // Without a widget there is no record or colours to read, so the base style draws everything.
  if (!w) {
    QProxyStyle::drawComplexControl(cc, opt, p, w);
    return;
  }
  const ControlColours c = controlColours(w);
  switch (cc) {
    case CC_ComboBox:
      if (const auto* co = qstyleoption_cast<const QStyleOptionComboBox*>(opt)) {
        const auto* cb = qobject_cast<const QComboBox*>(w);
        const bool editable = cb && cb->isEditable();
        // For an editable combo the line edit's geometry is passed as a hole, so the face leaves
        // that area for the edit; a non-editable combo passes an empty rect.
        const QRect hole = editable && cb->lineEdit() ? cb->lineEdit()->geometry() : QRect();
        paintComboFace(*p, opt->rect.size(), stateOf(opt, w), editable ? 18 : 17, c, co->currentText,
                       comboArrowPicture(), hole);
        return;
      }
      break;
    case CC_Slider:
      if (const auto* so = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
        TrackbarShape t;
        t.vertical = so->orientation == Qt::Vertical;
        // TicksLeft has the same value as TicksAbove in Qt, so a vertical slider with left ticks
        // maps to the top/left side; TicksBelow (and TicksRight) fall to bottom/right.
        switch (so->tickPosition) {
          case QSlider::NoTicks: t.tickSide = kTicksNone; break;
          case QSlider::TicksAbove: t.tickSide = kTicksTopLeft; break;
          case QSlider::TicksBothSides: t.tickSide = kTicksBoth; break;
          default: t.tickSide = kTicksBottomRight; break;
        }
        // Channel and thumb come from the style's own sub-control geometry, so the painter's
        // layout matches what the slider uses for hit testing.
        t.channel = subControlRect(CC_Slider, so, SC_SliderGroove, w);
        t.thumb = subControlRect(CC_Slider, so, SC_SliderHandle, w);
        // The done part runs to the thumb: the channel starts at the thumb's
        // first position.
        const QVariant selStart = w->property(property::kSelectionStart), selEnd = w->property(property::kSelectionEnd);
        // The selection band is shown only when both properties are set and the range is positive;
        // each end becomes a fraction, so minimum 0, maximum 100, start 20 and end 60 give 0.2 and
        // 0.6. The ends are not clamped here.
        if (selStart.isValid() && selEnd.isValid() && so->maximum > so->minimum) {
          t.selectionShown = true;
          const double range = double(so->maximum) - so->minimum;
          t.selectionStart = (selStart.toDouble() - so->minimum) / range;
          t.selectionEnd = (selEnd.toDouble() - so->minimum) / range;
        }
        t.hot = stateOf(opt, w) & kHot;
        paintTrackbar(*p, opt->rect.size(), t, c);
        return;
      }
      break;
    case CC_SpinBox:
      if (const auto* so = qstyleoption_cast<const QStyleOptionSpinBox*>(opt)) {
        // The up and down rects are joined into one button column, and the border encloses the
        // edit field together with that column.
        const QRect up = subControlRect(CC_SpinBox, so, SC_SpinBoxUp, w);
        const QRect down = subControlRect(CC_SpinBox, so, SC_SpinBoxDown, w);
        const QRect both = up.united(down);
        const int s = stateOf(opt, w);
        QRect inner = subControlRect(CC_SpinBox, so, SC_SpinBoxEditField, w);
        p->fillRect(inner, c.whiteLayer());
        paintSkinnedBorder(*p, opt->rect.size(), inner.united(both), s, false, c);
        // With no buttons both rects are null, their union is invalid, and no arrows are drawn.
        if (both.isValid()) {
          p->save();
          p->translate(both.topLeft());
          // The painter is moved to the column's top-left so the arrows paint from the origin;
          // upDownHotHalf tells which half is lit for this widget, and State_Sunken marks it
          // pressed.
          const int half = upDownHotHalf(w);
          const bool pressed = so->state & State_Sunken;
          paintUpDown(*p, both.size(), false, half, pressed, c, upDownArrows());
          p->restore();
        }
        return;
      }
      break;
    case CC_GroupBox:
      // A group box registered as a painting panel draws nothing here; every other group box goes
      // to the base style.
      if (const PanelEntry* pe = panelEntry(w); pe && pe->painting) return;  // drawn by the panel
      break;
    default: break;
  }
  QProxyStyle::drawComplexControl(cc, opt, p, w);
}

}  // namespace vidorra::skin
