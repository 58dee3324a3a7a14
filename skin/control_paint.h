// Painters of the skinned controls. Each is a pure function of a painter
// whose origin is the control's top-left corner, the control's size, its
// state and the skin's colours; what lies behind the control is already in
// the painter's target when a painter starts (the caller composes it: Qt
// does for see-through widgets, tests fill an image). The widget side only
// gathers the state.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "skin/draw.h"
#include "skin/metrics.h"

class QPainter;
class QPainterPath;

namespace vidorra::skin {

// Item-state bits of a control.
enum ControlState : int {
  kPressed = 0x1,
  kDisabled = 0x4,
  kFocused = 0x10,
  kHot = 0x40,
  kChecked = 0x100,  // check boxes and radio buttons
};

struct ControlColours {
  Colour highlight = kDefaultHighlight;
  Colour text = 0;                          // the control's text colour property
  int overlayAlpha = kControlOverlayAlpha;  // alpha of the white layer over see-through controls
  bool transparent = true;                  // false: edits and lists get an opaque white ground
  bool outlines = true;                     // trackbar frame
  // The white layer: white at the overlay alpha, or opaque white.
  QColor whiteLayer() const { return transparent ? QColor(255, 255, 255, overlayAlpha) : QColor(Qt::white); }
};

// The glow colour of focused buttons and hot boxes.
constexpr Colour kGlowColour = kDefaultHighlight;

// Strokes a path `strokes` times, with pens of widths 1, 2, ... strokes.
void glowOutline(QPainter& p, const QPainterPath& path, int strokes, Colour colour, int alpha);

// Where the keyboard is: a 2-pixel rounded frame in the highlight colour
// just inside a rectangle, with a thin dark line inside it so it shows on
// light and dark grounds alike.
void paintFocusFrame(QPainter& p, const QRectF& rect, Colour highlight);

// Label font of a control: name, pixel size and style of the font it shows;
// an empty name becomes 宋体 and a size of 0 becomes 12.
struct ControlFont {
  QString name = kSkinFontName;
  int size = 12;
  int style = 0;
  QFont font() const { return makeFont(name, size, style); }
};

void paintPushButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                     const ControlFont& font);
void paintPictureButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                        const ControlFont& font, const Picture& picture, int layout);
// Pictures of a state picture button: normal, hot, pressed, disabled.
struct StatePictures {
  Picture normal, hot, pressed, disabled;
};
void paintStatePictureButton(QPainter& p, QSize size, int state, const ControlColours& c, const StatePictures& pics);
void paintCheckBox(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                   const ControlFont& font, const Picture& box, const Picture& check);
void paintRadioButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                      const ControlFont& font);
// fraction: done part 0..1.
void paintProgressBar(QPainter& p, QSize size, bool vertical, double fraction, const ControlColours& c);
// Skinned border ring of an edit (list = false) or a list-like control:
// only the ring outside inner is painted.
void paintSkinnedBorder(QPainter& p, QSize size, const QRect& inner, int state, bool list, const ControlColours& c);
// Combo face: dropButton is the drop button's width (0: none, 17 for a
// drop-down list, 18 for a drop-down combo); text is drawn for a drop-down
// list; holes are the child windows' areas left out.
void paintComboFace(QPainter& p, QSize size, int state, int dropButton, const ControlColours& c, const QString& text,
                    const Picture& arrow, const QRect& editHole = {});
// The contrast ratio of two opaque colours as WCAG measures it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `ground` moved towards black (for light text) or white (for dark text)
// just far enough that `text` on it reads at `ratio` at least.
QColor legibleGround(const QColor& ground, const QColor& text, double ratio = kLegibleContrast);
// The ground of a combo box's drop list. `behind` is what lies behind the
// list (size x its device pixel ratio), `overFrame` the part of the list
// that lies over the window's frame: there the see-through look (the
// picture under the white layer); everywhere else `ground` made legible
// for `text`, so the rows that leave the window stay readable.
void paintDropListGround(QPainter& p, QSize size, const QImage& behind, const QRect& overFrame, const QColor& ground,
                         const QColor& text, const ControlColours& c);
// One header section over the white layer: hot (kHot) and pressed looks;
// the text in c.text.
void paintHeaderSection(QPainter& p, const QRect& section, int state, const ControlColours& c, const QString& text,
                        const QFont& font, const QImage& icon = {}, int alignment = 0);

// Trackbar: what the control tells about itself.
enum TickSide { kTicksNone = 0x10, kTicksTopLeft = 0x4, kTicksBoth = 0x8, kTicksBottomRight = 0 };
struct TrackbarShape {
  bool vertical = false;
  int tickSide = kTicksBottomRight;
  bool selectionShown = false;
  QRect channel;  // in the control's own (not exchanged) coordinates
  QRect thumb;
  double selectionStart = 0, selectionEnd = 0;  // fractions 0..1 of the channel length
  bool hot = false;
};
void paintTrackbar(QPainter& p, QSize size, const TrackbarShape& t, const ControlColours& c);
// The thumb circle of a trackbar (11 across hot, 4 otherwise).
QRectF trackbarThumbCircle(const TrackbarShape& t);

// Up-down control: hotHalf 0 none, 1 first (up or left), 2 second.
struct UpDownArrows {
  Picture up, down, left, right;
};
void paintUpDown(QPainter& p, QSize size, bool sideBySide, int hotHalf, bool pressed, const ControlColours& c,
                 const UpDownArrows& arrows);
// Half of an up-down control under a point: 1 or 2.
int upDownHalf(QSize size, bool sideBySide, QPoint pos);

// Panel look: a group box with its caption or a bordered panel; fill is
// drawn first when fillAlpha > 0.
struct PanelLook {
  bool groupBox = false;
  bool border = false;
  bool hasFill = false;
  Colour fill = 0;
  int fillAlpha = 255;
  QString text;
  QFont font;
  int alignment = 0x100;  // 0x100 alone: left at x = 10; 0x300 centred; else right
};
void paintPanel(QPainter& p, QSize size, const PanelLook& look, const ControlColours& c);
// Left edge of a group box caption of a given text width.
int groupBoxCaptionX(int width, int textWidth, int alignment);

}  // namespace vidorra::skin
