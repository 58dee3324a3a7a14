// The skinned window frame: a frameless top-level window drawn entirely by
// the skin engine (picture background fading into a theme colour, rounded
// corners with a two-tone border, caption with icon and halo text, caption
// buttons with an animated glow, a status bar with soft-glow text) plus
// dragging and edge resizing.
//
// One SkinWindow exists per process. Each attached window gets a SkinRecord
// in skinRecords(); the window carries its 1-based record index in the
// dynamic property "Hw_lbID". SkinWindow watches every attached window with
// an event filter, which is the window procedure of the skin.
//
// SkinWindow keeps the operations and the rendering into the frame buffer;
// the painters are in frame_paint.h, layout and hit testing in
// frame_layout.h, and the event handling (pointer, fade, window commands,
// dragging and resizing) in frame_input.h.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skin/draw.h"
#include "skin/skin_record.h"

class QPainter;

namespace vidorra::skin {

// Optional arguments of attachWindow.
struct AttachOptions {
  std::optional<int> captionHeight;
  std::optional<bool> captionActive;
  std::optional<bool> resizable;
  std::optional<bool> helpButton;
  std::optional<bool> menuButton;
  std::optional<bool> showCaptionText;
  std::optional<bool> captionGloss;
  std::optional<int> statusHeight;
  std::optional<std::vector<StatusPart>> statusParts;
  std::optional<QByteArray> ownPicture;
  std::optional<PictureLayout> ownLayout;
};

struct ThemeOptions {
  std::optional<QString> pictureFile;
  std::optional<QByteArray> pictureBytes;
  std::optional<QByteArray> pictureBytes2x;  // the same picture at twice the size
  std::optional<Colour> colour;
  std::optional<long long> highlight;  // -1: follow the theme colour
  std::optional<PictureLayout> layout;
};

struct StatusStyle {
  std::optional<bool> inverted;
  std::optional<bool> glow;
  std::optional<Colour> textColour;
  std::optional<Colour> glowColour;
  std::optional<QString> fontName;
  std::optional<int> fontSize;
};

struct CaptionFont {
  std::optional<QString> name;
  std::optional<int> size;
  std::optional<Colour> textColour;
  std::optional<Colour> haloColour;
  std::optional<int> style;
};

// Pictures of the built-in caption buttons (PNG bytes, natural size and
// twice the size).
struct CaptionPictures {
  QByteArray help, menu, minimize, maximize, restore, close;
  QByteArray help2x, menu2x, minimize2x, maximize2x, restore2x, close2x;
};

class FrameInput;

class SkinWindow : public QObject {
  Q_OBJECT
 public:
  SkinWindow();
  ~SkinWindow() override;
  SkinWindow(const SkinWindow&) = delete;
  SkinWindow& operator=(const SkinWindow&) = delete;

  // Process-wide state.
  QIcon applicationIcon;
  bool firstSize = true;
  bool controlSkinning = true;
  int controlOverlayAlpha = kControlOverlayAlpha;
  bool transparentControls = false;
  bool controlOutlines = true;
  SkinTheme theme;
  int frameMargin = kFrameMargin;
  int hotButton = 0;
  // Built-in caption-button pictures used by attachWindow.
  CaptionPictures captionPictures;

  // The operations take a window or a 1-based record index, check it once
  // and pass the record on; those that also take a record are for the
  // skin's own parts (input, navigation bar, control skins), which hold
  // one already.

  // The window procedure: handles one event of an attached window; true
  // when the event is consumed.
  bool windowProc(QWidget* window, QEvent* e);
  // Runs the action of a caption button (1-based), as a click on it would.
  void pressCaptionButton(int record, int button);
  // Skins a window: makes it frameless, gives it a record and its caption
  // buttons, status bar and control skins.
  void attachWindow(QWidget* window, const AttachOptions& options = {});
  bool addCaptionButton(QWidget* window, const QByteArray& picture, const QString& tooltip, Handler handler);
  bool setCaptionFont(QWidget* window, const CaptionFont& font = {});
  // The window's own background picture in place of the theme's.
  bool setWindowPicture(QWidget* window, const QByteArray& picture, std::optional<PictureLayout> layout = {});
  void setTheme(const ThemeOptions& options);
  void setControlSkinning(bool on, std::optional<int> overlayAlpha = {}, std::optional<bool> outlines = {});
  // Draws the whole frame into the frame buffer; with present also brings
  // it to the screen.
  void renderFrame(int record, bool present);
  void renderFrame(SkinRecord& r, bool present);
  // Copies the frame buffer (or the part in rect) to the window.
  void presentFrame(const SkinRecord& r, QPainter& target, const QRect& rect);
  // The parts of the frame, drawn into a painter or into the frame buffer.
  void paintBackground(QPainter& g, SkinRecord& r);
  void paintBorder(int record, QPainter& g);
  // The shaded line left of the next caption button (the first button
  // also draws its own): each line is drawn once, by the button before it.
  void paintButtonSeparators(const SkinRecord& r, int button, QPainter& g);
  // Put back the frame's background under a rectangle of the caption or
  // the status bar from their caches.
  void restoreCaptionStrip(int record, const QRectF& rect);
  void restoreStatusStrip(int record, const QRectF& rect);
  // Without a graphics the button is drawn into the frame buffer from the
  // caption cache and only its rectangle is sent to the screen.
  void paintCaptionButton(int record, int button, QPainter* g = nullptr, bool pressed = false, int glowAlpha = 0);
  void paintCaptionButton(SkinRecord& r, int button, QPainter* g = nullptr, bool pressed = false, int glowAlpha = 0);
  void paintButtonGlow(QPainter& g, int record, int button, int glowAlpha);
  // Layout and hit testing of the caption buttons, and the start of a drag
  // or resize with its edge cursor.
  void layoutCaptionButtons(int record);
  int hitCaptionButton(int record, int x, int y) const;
  int findMaximizeButton(int record) const;
  void beginMoveOrSize(int record, QPoint pos);
  void updateSizeCursor(int record, QPoint pos, const QRect& client);
  // What the help and main-menu caption buttons run.
  bool setHelpHandler(QWidget* window, Handler handler);
  bool setMenuHandler(QWidget* window, Handler handler);
  // Draws the caption's icon and text (the window title unless text is
  // given).
  void paintCaption(SkinRecord& r, QPainter* g, bool present, const std::optional<QString>& text = {});
  // The status bar: its parts, their layout, look and texts.
  void createStatusBar(int record, int height, const std::vector<StatusPart>& parts, bool partsGiven);
  void layoutStatusBar(int record);
  void paintStatusPart(int record, QPainter* g, bool present, int part = 1);
  void paintStatusPart(SkinRecord& r, QPainter* g, bool present, int part = 1);
  bool setStatusText(QWidget* window, int part, const std::string& text, std::optional<QByteArray> icon = {},
                     std::optional<Colour> colour = {});
  bool setStatusStyle(QWidget* window, const StatusStyle& style = {});
  // Control skins.
  bool setImageButton(QWidget* control, const QByteArray& picture, int layout, const QString& tooltip);
  bool setImageButtonStates(QWidget* control, const QByteArray& normal, const QByteArray& hot,
                            const QByteArray& pressed, const QByteArray& disabled, const QString& tooltip);
  bool skinPanel(QWidget* control, bool painting, std::optional<Colour> fill, int fillAlpha = 255, bool border = false);
  bool setPanelAlpha(QWidget* control, int alpha);
  // The row of caption buttons on the window.
  QRect captionButtonsRect(QWidget* window) const;
  bool registerContainer(QWidget* control, std::optional<Colour> background, Colour fill, int fillAlpha);
  // Places the record's page windows at x 2 from their top down to the
  // status bar, client width - 4 wide.
  void layoutPages(SkinRecord& r);
  bool setControlTextColour(QWidget* control, Colour colour);
  Colour themeColour() const { return theme.colour; }
  // Replaces the pictures of the built-in caption buttons of a window.
  bool setCaptionButtonImages(QWidget* window, const CaptionPictures& pictures);

  // Record of a window (1-based index), 0 when it has none.
  int recordIndex(const QWidget* window) const;
  SkinRecord* record(int index) const;
  // The record of an attached window, null when it has none.
  SkinRecord* recordOf(const QWidget* window) const { return record(recordIndex(window)); }

  // One step of the caption-button fade of a record (a tick of the
  // animation clock).
  void fadeStep(int record);
  // The pointer has entered a child window of an attached window.
  void pointerEnteredChild(QWidget* child);

  // The theme's background for a scale factor (decoded on first use at
  // twice the size).
  const Picture& themeImage(qreal dpr);

  // Runs when a deactivation starts the working-set trimming.
  static void trimWorkingSet();
  // What the trimming thread runs (trimWorkingSet; tests put their own).
  std::function<void()> trimRoutine = &SkinWindow::trimWorkingSet;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class FrameInput;
  // The theme picture decoded from its bytes, faded as the layout asks.
  Picture themeImageOf(const Picture& source) const;
  // The record's own picture, its colour and its faded form.
  void setOwnPicture(SkinRecord& r, const QByteArray& picture);
  void releaseRecord(QWidget* window);
  void ensureFrame(SkinRecord& r);
  QRect deviceRect(const SkinRecord& r, const QRectF& logical) const;
  void sendToScreen(SkinRecord& r, const QRectF& rect);
  void refreshSkinnedControls(SkinRecord& r);
  void applyWindowRegion(SkinRecord& r);
  const Picture& buttonPicture(const SkinRecord& r, const CaptionButton& b, qreal dpr) const;
  void decodeButton(CaptionButton& b, const QByteArray& pic2x = {}, const QByteArray& second2x = {});
  // Tells an assistive tool that the maximize button's name changed with
  // the window's state.
  void announceMaximizeButton(QWidget* window, bool wasMaximized);

  std::unique_ptr<FrameInput> input_;
};

// Stores track sizes in a window's record (defaults 200 x 150 and the
// screen size); 1 when done, 0 when the window has no record.
int setTrackSizes(QWidget* window, std::optional<int> minWidth = {}, std::optional<int> minHeight = {},
                  std::optional<int> maxWidth = {}, std::optional<int> maxHeight = {});

// The process's skin object (null outside the skin's lifetime).
SkinWindow* skinWindow();
void setSkinWindow(SkinWindow* w);

}  // namespace vidorra::skin
