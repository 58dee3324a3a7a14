// The widget side of the control skins: finds the controls of an attached
// window, registers them in the families of its SkinRecord, gives them the
// skin's style and watches them for hot tracking, focus and double clicks.
// Drawing is done by the painters of control_paint.h through SkinStyle
// (skin_style.h).
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>

#include <vector>

#include "skin/control_paint.h"
#include "skin/draw.h"

class QWidget;

namespace vidorra::skin {

class SkinWindow;
struct SkinRecord;

// Button kinds of the buttons family.
enum class SkinButtonKind { PushButton = 0, PictureButton = 1, StatePictureButton = 3, RadioButton = 4, CheckBox = 5 };

// What a skinned button keeps besides its window.
struct ButtonEntry {
  SkinButtonKind kind = SkinButtonKind::PushButton;
  Picture normal, hot, pressed, disabled;
  int layout = 0;
  QString text;
  bool focus = false;
  ControlFont font;
};

struct PanelEntry {
  QPointer<QWidget> window;
  bool hasFill = false;
  Colour fill = 0;
  int fillAlpha = 255;
  bool border = false;
  bool needsRender = true;
  bool groupBox = false;
  bool painting = true;
  ControlFont font;                                      // a group box's caption font
  std::vector<std::pair<QPointer<QWidget>, int>> pages;  // page window, top
};

// Runs the eight installers on the form controls under root (the window
// itself, or a skinned panel), registering them in the record.
void installControls(SkinWindow& skin, int record, QWidget* root);
// Repaints the skinned controls of a record after a frame render.
void refreshControls(SkinRecord& r);
// What lies behind a control: the frame buffer at its place, covered by
// the fill of a skinned panel it lies in. rect: part of the control
// (default: all of it). Device pixels at the frame's scale.
QImage backgroundBehind(const QWidget* control, QRect rect = {});

// Colours of a control: the theme's highlight, its "Kj_Ztys" text colour
// and the process-wide see-through settings.
ControlColours controlColours(const QWidget* control);
// The state bits the skin draws a control with (hot from the record).
int controlState(const QWidget* control);

// The record of the window a skinned control is in (null when it is not
// registered), and whether it is registered as a list-like control.
SkinRecord* ownerRecord(const QWidget* control);
bool isListControl(const QWidget* control);

// Entries of registered controls (null when not registered).
ButtonEntry* buttonEntry(const QWidget* control);
PanelEntry* panelEntry(const QWidget* control);
// Half of a skinned up-down control that is hot (0: none).
int upDownHotHalf(const QWidget* control);

// The operations behind SkinWindow's picture buttons, panels and containers.
bool registerPictureButton(SkinWindow& skin, QWidget* control, SkinButtonKind kind, const StatePictures& pictures,
                           int layout, const QString& tooltip);
bool registerPanel(SkinWindow& skin, QWidget* control, bool painting, bool hasFill, Colour fill, int fillAlpha,
                   bool border);
bool changePanelAlpha(QWidget* control, int alpha);
bool registerContainerControl(SkinWindow& skin, QWidget* control, Colour background, Colour fill, int fillAlpha);
void layoutPanelPages(PanelEntry& panel);

// The stored control pictures (13x13 box and check, 7x4 combo arrow, the
// up-down arrows).
const Picture& checkBoxPicture();
const Picture& checkMarkPicture();
const Picture& comboArrowPicture();
const UpDownArrows& upDownArrows();

}  // namespace vidorra::skin
