// Painters of the skinned window frame. Each is a pure function of a
// painter whose origin is the window's top-left corner (logical pixels),
// the part's rectangle and the colours and pictures it shows; SkinWindow
// gathers them from its record and theme. Also the picture work of the
// theme: the average colour of a picture and the fade of a picture into a
// colour.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include "skin/draw.h"

class QIcon;
class QPainter;

namespace vidorra::skin {

// Where the frame's background picture lies. The numbers are the ones the
// program's settings and its skin set-up give.
enum class PictureLayout {
  FadeRight = 0,  // top left, faded into the fill along its right and bottom
  FadeLeft = 1,   // top right, faded into the fill along its left and bottom
  Centred = 2,
  Stretched = 3,
  TopLeft = 4,  // top left as it is
};

// What the frame's background shows: the fill colour over the whole
// rounded window, the picture placed by its layout, drawn at pictureSize
// (a twice-size picture covers the same logical area), and the caption
// gloss.
struct FrameBackground {
  Colour fill = 0;
  const Picture* picture = nullptr;
  QSizeF pictureSize;
  PictureLayout layout = PictureLayout::FadeRight;
  bool captionGloss = false;
  int captionHeight = 0;
};
void paintFrameBackground(QPainter& g, QSize window, const FrameBackground& b);

// The two rounded outlines of the frame (dark outside, light inside), on
// whole device pixels at any scale.
void paintFrameBorder(QPainter& g, QSize window);

// The caption's icon (17 x 17 at margin + 6, margin + 2) and its text with
// a halo, laid out in textRect.
void paintCaptionText(QPainter& g, const QIcon& icon, int margin, const QString& text, const QFont& font,
                      Colour textColour, Colour haloColour, const QRectF& textRect);

// Caption buttons, each in its drawing rectangle: the hover glow of a
// given alpha (0-240; red for the close button, else the highlight), the
// whole face in the normal (with glow) or pressed state, and the shaded
// line left of a button.
void paintCaptionButtonGlow(QPainter& g, const QRectF& button, bool close, Colour highlight, int alpha);
void paintCaptionButtonFace(QPainter& g, const QRectF& button, bool close, bool pressed, int glowAlpha,
                            Colour highlight, const Picture& picture);
void paintCaptionButtonSeparator(QPainter& g, const QRectF& button, int alpha);

// One part of the status bar: a white gloss over the part, its icon
// (centred in the bar's height) and its text, plain or with a soft glow.
struct StatusPartLook {
  QString text;
  Picture icon;
  QFont font;
  QColor colour;  // plain text
  bool glow = false;
  QColor glowText, glowColour;
};
void paintStatusPartFace(QPainter& g, const QRect& part, int barHeight, const StatusPartLook& look);

// The average colour of a picture from a number of sample pixels.
Colour averageColour(const Picture& picture, int samples = 2000);
Colour averageColour(const QByteArray& picture, int samples = 2000);

// A picture faded into a colour along its bottom and its right (or left)
// side, so that it ends in the frame's fill.
enum class FadeSide { Right, Left };
Picture blendImage(const Picture& picture, Colour colour, FadeSide side);
// The same on picture bytes, as PNG bytes (empty when they do not decode).
QByteArray blendPicture(const QByteArray& picture, Colour colour, FadeSide side);

}  // namespace vidorra::skin
