// What the skin keeps about an attached window (SkinRecord, with its
// caption buttons and status parts) and about the whole process (the
// theme), and the process-wide list of records.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "skin/draw.h"
#include "skin/frame_paint.h"
#include "skin/metrics.h"
#include "skin/tooltip.h"

namespace vidorra::skin {

// Handlers of caption buttons: procedures without arguments.
using Handler = std::function<void()>;

// Caption-button kinds.
enum class ButtonKind { Close = 0, Maximize = 1, Minimize = 2, MainMenu = 3, Help = 4, Custom = 5 };

struct CaptionButton {
  int width = kCaptionButtonWidth;  // kCloseButtonWidth for close
  int height = kCaptionButtonHeight;
  QByteArray picture;        // PNG bytes
  QByteArray secondPicture;  // restore picture of the maximize button
  QByteArray thirdPicture;
  ButtonKind kind = ButtonKind::Custom;
  QString tooltip;
  Handler handler;  // kind 5 only
  QRectF hit;       // hit rectangle
  // Decoded pictures (natural size and, when supplied, twice the size).
  Picture image, image2x, second, second2x;
};

struct StatusPart {
  int width = -1;    // -1: the rest of the bar
  std::string text;  // GBK
  QByteArray icon;
  Colour colour = 0;
};

// Process-wide theme.
struct SkinTheme {
  Colour highlight = kDefaultHighlight;
  Colour colour = 0;  // set from the button-face colour when SkinWindow is built
  // Bytes of the background picture as given (layouts 0 and 1 fade it
  // into the theme colour when it is decoded), and the same at twice the
  // size, for high scale factors.
  QByteArray picture;
  QByteArray picture2x;
  PictureLayout layout = PictureLayout::FadeRight;
  // Decoded (and faded); image2x only once a frame at a scale above 1 has
  // asked for it (SkinWindow::themeImage).
  Picture image, image2x;
};

// A running fade: the button (or item) it lights and its step.
struct FadeState {
  int button = 0;
  int step = 0;
};

// The hover cross-fade of the caption buttons and of the navigation items:
// the glow of the button under the pointer fades in while the one it left
// fades out. paint(button, alpha) draws a button with a glow of that alpha.
//
// A fade-out runs until its last step.
inline bool fadeRunning(const FadeState& f, const Fade& fade) { return f.button && f.step < fade.steps; }
// One step of both fades.
template <class Paint>
void stepCrossFade(FadeState& in, FadeState& out, const Fade& fade, Paint&& paint) {
  if (fadeRunning(in, fade)) {
    ++in.step;
    paint(in.button, fade.alphaIn(in.step));
  }
  if (fadeRunning(out, fade)) {
    ++out.step;
    paint(out.button, fade.alphaOut(out.step));
  }
}
// Starts fading a button out; a fade-out still running ends at once, its
// button drawn without glow.
template <class Paint>
void beginFadeOut(FadeState& out, int button, const Fade& fade, Paint&& paint) {
  if (fadeRunning(out, fade)) paint(out.button, 0);
  out = {button, 0};
}

struct SkinRecord {
  SkinRecord() = default;
  SkinRecord(const SkinRecord&) = delete;
  SkinRecord& operator=(const SkinRecord&) = delete;
  // Stops the record's fade on the animation clock.
  ~SkinRecord();

  QPointer<QWidget> window;
  const QObject* key = nullptr;  // the window's identity, also while it is being destroyed
  qreal deviceScale = 0;         // 0: the window's own device pixel ratio
  QSize maskSize;                // size the window region was made for
  int captionHeight = kMinCaptionHeight;
  bool helpButton = false;
  bool menuButton = false;
  bool minimizeButton = false;
  bool maximizeButton = false;
  bool closeButton = true;
  bool showCaptionText = true;
  bool captionGloss = false;
  QByteArray ownPicture;
  QByteArray ownPictureBlended;
  PictureLayout ownLayout = PictureLayout::FadeRight;
  Colour ownColour = 0;
  Picture ownImage;
  std::vector<CaptionButton> buttons;
  int rowX = 0, rowY = 0, rowWidth = 0, rowHeight = kButtonRowHeight;
  bool maximized = false;
  bool minimized = false;
  // Maximized by the platform (the track sizes allow the whole free area
  // of the screen), else by resizing within the track sizes; the size to
  // go back to on restore.
  bool platformMaximized = false;
  QSize restoreSize;
  QSize minTrack{kMinTrackWidth, kMinTrackHeight};
  QSize maxTrack;
  bool resizable = true;
  bool captionActive = true;
  Colour captionTextColour = kCaptionTextColour;
  Colour captionHaloColour = kCaptionHaloColour;
  QString captionFontName = kSkinFontName;
  int captionFontSize = kSkinFontSize;
  int captionFontStyle = 1;
  int hotButton = 0;
  Handler helpHandler;
  Handler menuHandler;
  int statusHeight = 0;
  QRect statusRect;
  std::vector<StatusPart> statusParts;
  std::vector<QRect> statusPartRects;
  bool statusInverted = false;
  bool statusGlow = false;
  Colour statusTextColour = 0;
  Colour statusGlowColour = 0xFFFFFF;
  QString statusFontName = kSkinFontName;
  int statusFontSize = kSkinFontSize;
  TooltipObject tooltips;
  // Frame buffer and the caption and status caches, in device pixels.
  QImage frame, captionCache, statusCache;
  bool needsRender = true;
  bool mouseInside = false;
  // The fade runs on the animation clock (the record is its owner there).
  bool timerRunning = false;
  FadeState fadeIn, fadeOut;
  // Control lists of the control skins, one per family.
  std::vector<QPointer<QWidget>> buttonsList, edits, lists, trackbars, progressBars, combos, upDowns,
      transparentControls, containers, listViews, panels;
  // Page windows laid out by layoutPages, each with its top.
  std::vector<std::pair<QPointer<QWidget>, int>> pages;
  // The skinned control under the pointer.
  QPointer<QWidget> hotControl;
  // A left press on the window's own area, waiting for the pointer to pass
  // the drag distance before a move or resize starts: where it was made.
  bool dragArmed = false;
  QPoint pressPos, pressGlobal;
  // Manual move/resize where the platform refuses to do it.
  int manualEdges = -1;  // -1 none, 0 move, else Qt::Edges bits
  QPoint dragStartGlobal;
  QRect dragStartGeometry;
};

// The process-wide list of records.
std::vector<std::unique_ptr<SkinRecord>>& skinRecords();

}  // namespace vidorra::skin
