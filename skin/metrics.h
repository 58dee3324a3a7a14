// The skin's fixed values: sizes of the frame's parts, the fades, the
// default colours and font, and the names of the properties the skin keeps
// on windows and controls. Every part of the skin (and the program's
// set-up) takes them from here, so a value is written once.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "skin/draw.h"

namespace vidorra::skin {

// --- the frame ----------------------------------------------------------------

// Border width of the frame: edge zones, caption text, status bar.
inline constexpr int kFrameMargin = 3;
// Height of the caption zone at least.
inline constexpr int kMinCaptionHeight = 25;
// Caption buttons: drawn size, the wider close button, and the step from
// one button to the next (width and the 1-pixel gap).
inline constexpr int kCaptionButtonWidth = 26;
inline constexpr int kCloseButtonWidth = 38;
inline constexpr int kCaptionButtonHeight = 18;
inline constexpr int kCaptionButtonPitch = 27;
// The close button's hit rectangle is wider than its picture.
inline constexpr int kCloseButtonHitWidth = 40;
// Height of the caption-button row.
inline constexpr int kButtonRowHeight = 22;
// Corners within which an edge drag resizes both ways.
inline constexpr int kCornerZone = 10;
// Track sizes of a window without its own.
inline constexpr int kMinTrackWidth = 200;
inline constexpr int kMinTrackHeight = 150;

// --- colours and fonts ----------------------------------------------------------

// The highlight of caption-button glows and hot controls, and the glow of
// focused buttons.
inline constexpr Colour kDefaultHighlight = rgb(34, 202, 221);
// Caption text and its halo.
inline constexpr Colour kCaptionTextColour = 0xFFFFFF;
inline constexpr Colour kCaptionHaloColour = rgb(128, 128, 128);
// Alpha of the halo drawn around caption and navigation texts.
inline constexpr int kHaloAlpha = 150;
// The skin's font: a Song face, 12 pixels.
inline const QString kSkinFontName = QStringLiteral("宋体");
inline constexpr int kSkinFontSize = 12;
// The installed faces that stand for 宋体, in the order they are tried.
inline const QStringList kSongFaces = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                       QStringLiteral("AR PL UMing HK")};
// Below this pixel size the Song face is drawn without smoothing.
inline constexpr int kSongSmoothFrom = 17;

// The frame that shows where the keyboard is: its pen width and corner
// radius.
inline constexpr int kFocusFrameWidth = 2;
inline constexpr int kFocusFrameRadius = 4;

// --- animations -------------------------------------------------------------------

// A fade of a hover glow: how many steps it takes and the alpha it reaches.
struct Fade {
  int steps = 8;
  int topAlpha = 240;
  // Alpha after a step of a fade-in (and, counted down, of a fade-out).
  constexpr int alphaIn(int step) const { return topAlpha / steps * step; }
  constexpr int alphaOut(int step) const { return topAlpha - alphaIn(step); }
};
// Alpha of the white layer over see-through controls, unless the program
// sets its own.
inline constexpr int kControlOverlayAlpha = 160;
// The least contrast of text and its ground where the skin picks the
// ground itself (a drop list past the window's frame).
inline constexpr double kLegibleContrast = 4.5;

// Caption buttons and navigation items; both step every 20 ms.
inline constexpr Fade kCaptionFade{8, 240};
inline constexpr Fade kNavigationFade{8, 160};
inline constexpr int kFadeIntervalMs = 20;

// --- window and control properties ------------------------------------------------

namespace property {
// On an attached window: the 1-based index of its record; on a skinned
// control: its place in its family's list.
inline constexpr char kRecordIndex[] = "Hw_lbID";
// On a skinned control: the 1-based record index of the window it is in.
inline constexpr char kOwnerRecord[] = "Hw_FuID";
// On a container control: its place in the container list, and its owner.
inline constexpr char kContainerIndex[] = "Kj_lbID";
inline constexpr char kContainerOwner[] = "Kj_FuID";
// On a control: the colour its text is drawn in (0x00BBGGRR).
inline constexpr char kTextColour[] = "Kj_Ztys";
// On a skinned panel: set (empty) when the panel is registered.
inline constexpr char kPanelMark[] = "Mb_zpf";
// On a push button the program draws itself: true keeps the skin off it.
inline constexpr char kOwnerDraw[] = "ownerDraw";
// On a tooltip owner: the text of a tool that asks its owner.
inline constexpr char kToolTipText[] = "toolTipText";
// On a combo box's drop list, and on the popup window it shows in.
inline constexpr char kComboList[] = "comboList";
inline constexpr char kComboPopup[] = "comboPopup";
// On a see-through static that gets the white layer.
inline constexpr char kStaticLayer[] = "staticLayer";
// On a frame whose ground the skin paints.
inline constexpr char kFrameGround[] = "frameGround";
// On a container control: its background colour (0x00BBGGRR).
inline constexpr char kContainerBackground[] = "containerBackground";
// On a trackbar: the selected range, in the trackbar's values.
inline constexpr char kSelectionStart[] = "selectionStart";
inline constexpr char kSelectionEnd[] = "selectionEnd";
}  // namespace property

}  // namespace vidorra::skin
