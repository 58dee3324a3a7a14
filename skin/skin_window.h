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
#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "skin/draw.h"
#include "skin/tooltip.h"

class QPainter;

namespace vidorra::skin {

// Handlers of caption buttons: procedures without arguments.
using Handler = std::function<void()>;

// Caption-button kinds.
enum ButtonKind { kClose = 0, kMaximize = 1, kMinimize = 2, kMainMenu = 3, kHelp = 4, kCustom = 5 };

struct CaptionButton {
  int width = 26;   // 38 for close
  int height = 18;
  QByteArray picture;        // PNG bytes
  QByteArray secondPicture;  // restore picture of the maximize button
  QByteArray thirdPicture;
  int kind = kCustom;
  QString tooltip;
  Handler handler;  // kind 5 only
  QRectF hit;       // hit rectangle
  // Decoded pictures (natural size and, when supplied, twice the size).
  Picture image, image2x, second, second2x;
};

struct StatusPart {
  int width = -1;  // -1: the rest of the bar
  std::string text;  // GBK
  QByteArray icon;
  Colour colour = 0;
};

// Process-wide theme.
struct SkinTheme {
  Colour highlight = rgb(34, 202, 221);
  Colour colour = 0;  // set from the button-face colour when SkinWindow is built
  // Bytes of the background picture as given (layouts 0 and 1 fade it
  // into the theme colour when it is decoded), and the same at twice the
  // size, for high scale factors.
  QByteArray picture;
  QByteArray picture2x;
  int layout = 0;
  // Decoded (and faded); image2x only once a frame at a scale above 1 has
  // asked for it (SkinWindow::themeImage).
  Picture image, image2x;
};

struct FadeState {
  int button = 0;
  int step = 0;
};

struct SkinRecord {
  QPointer<QWidget> window;
  const QObject* key = nullptr;  // the window's identity, also while it is being destroyed
  qreal deviceScale = 0;         // 0: the window's own device pixel ratio
  QSize maskSize;                // size the window region was made for
  int captionHeight = 25;
  bool helpButton = false;
  bool menuButton = false;
  bool minimizeButton = false;
  bool maximizeButton = false;
  bool closeButton = true;
  bool showCaptionText = true;
  bool captionGloss = false;
  QByteArray ownPicture;
  QByteArray ownPictureBlended;
  int ownLayout = 0;
  Colour ownColour = 0;
  Picture ownImage;
  std::vector<CaptionButton> buttons;
  int rowX = 0, rowY = 0, rowWidth = 0, rowHeight = 22;
  bool maximized = false;
  bool minimized = false;
  // Maximized by the platform (the track sizes allow the whole free area
  // of the screen), else by resizing within the track sizes; the size to
  // go back to on restore.
  bool platformMaximized = false;
  QSize restoreSize;
  QSize minTrack{200, 150};
  QSize maxTrack;
  bool resizable = true;
  bool captionActive = true;
  Colour captionTextColour = 0xFFFFFF;
  Colour captionHaloColour = rgb(128, 128, 128);
  QString captionFontName = QStringLiteral("宋体");
  int captionFontSize = 12;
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
  QString statusFontName = QStringLiteral("宋体");
  int statusFontSize = 12;
  TooltipObject tooltips;
  // Frame buffer and the caption and status caches, in device pixels.
  QImage frame, captionCache, statusCache;
  bool needsRender = true;
  bool mouseInside = false;
  bool timerRunning = false;
  QBasicTimer timer;
  FadeState fadeIn, fadeOut;
  // Control lists of the control skins, one per family.
  std::vector<QPointer<QWidget>> buttonsList, edits, lists, trackbars, progressBars, combos, upDowns,
      transparentControls, containers, listViews, panels;
  // Page windows laid out by layoutPages, each with its top.
  std::vector<std::pair<QPointer<QWidget>, int>> pages;
  // The skinned control under the pointer.
  QPointer<QWidget> hotControl;
  // Manual move/resize where the platform refuses to do it.
  int manualEdges = -1;  // -1 none, 0 move, else Qt::Edges bits
  QPoint dragStartGlobal;
  QRect dragStartGeometry;
};

// The process-wide list of records.
std::vector<std::unique_ptr<SkinRecord>>& skinRecords();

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
  std::optional<int> ownLayout;
};

struct ThemeOptions {
  std::optional<QString> pictureFile;
  std::optional<QByteArray> pictureBytes;
  std::optional<QByteArray> pictureBytes2x;  // the same picture at twice the size
  std::optional<Colour> colour;
  std::optional<long long> highlight;  // -1: follow the theme colour
  std::optional<int> layout;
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
  int controlOverlayAlpha = 160;
  bool transparentControls = false;
  bool controlOutlines = true;
  SkinTheme theme;
  int frameMargin = 3;
  int hotButton = 0;
  // Built-in caption-button pictures used by attachWindow.
  CaptionPictures captionPictures;

  // 1. The window procedure: handles one event of an attached window;
  // true when the event is consumed.
  bool windowProc(QWidget* window, QEvent* e);
  // 2.
  void pressCaptionButton(int record, int button);
  // 3.
  void attachWindow(QWidget* window, const AttachOptions& options = {});
  // 4.
  bool addCaptionButton(QWidget* window, const QByteArray& picture, const QString& tooltip, Handler handler);
  // 5.
  bool setCaptionFont(QWidget* window, const CaptionFont& font = {});
  // 6.
  bool setWindowPicture(QWidget* window, const QByteArray& picture, std::optional<int> layout = {});
  // 7.
  void setTheme(const ThemeOptions& options);
  // 8.
  void setControlSkinning(bool on, std::optional<int> overlayAlpha = {}, std::optional<bool> outlines = {});
  // 9. Draws the whole frame into the frame buffer; with present also
  // brings it to the screen.
  void renderFrame(int record, bool present);
  // 10. Copies the frame buffer (or the part in rect) to the window.
  void presentFrame(int record, QPainter& target, const QRect& rect);
  // 11-17.
  void paintBackground(QPainter& g, int record);
  void paintBorder(int record, QPainter& g);
  void paintButtonSeparators(int record, int button, QPainter& g);
  void restoreCaptionStrip(int record, const QRectF& rect);
  void restoreStatusStrip(int record, const QRectF& rect);
  // Without a graphics the button is drawn into the frame buffer from the
  // caption cache and only its rectangle is sent to the screen.
  void paintCaptionButton(int record, int button, QPainter* g = nullptr, bool pressed = false, int glowAlpha = 0);
  void paintButtonGlow(QPainter& g, int record, int button, int glowAlpha);
  // 18-22.
  void layoutCaptionButtons(int record);
  int hitCaptionButton(int record, int x, int y) const;
  int findMaximizeButton(int record) const;
  void beginMoveOrSize(int record, QPoint pos);
  void updateSizeCursor(int record, QPoint pos, const QRect& client);
  // 23-24.
  bool setHelpHandler(QWidget* window, Handler handler);
  bool setMenuHandler(QWidget* window, Handler handler);
  // 25.
  void paintCaption(int record, QPainter* g, bool present, const std::optional<QString>& text = {});
  // 26-30.
  void createStatusBar(int record, int height, const std::vector<StatusPart>& parts, bool partsGiven);
  void layoutStatusBar(int record);
  void paintStatusPart(int record, QPainter* g, bool present, int part = 1);
  bool setStatusText(QWidget* window, int part, const std::string& text, std::optional<QByteArray> icon = {},
                     std::optional<Colour> colour = {});
  bool setStatusStyle(QWidget* window, const StatusStyle& style = {});
  // 31-34, 36, 38: control skins (registration only for now).
  bool setImageButton(QWidget* control, const QByteArray& picture, int layout, const QString& tooltip);
  bool setImageButtonStates(QWidget* control, const QByteArray& normal, const QByteArray& hot,
                            const QByteArray& pressed, const QByteArray& disabled, const QString& tooltip);
  bool skinPanel(QWidget* control, bool painting, std::optional<Colour> fill, int fillAlpha = 255, bool border = false);
  bool setPanelAlpha(QWidget* control, int alpha);
  // 35.
  QRect captionButtonsRect(QWidget* window) const;
  bool registerContainer(QWidget* control, std::optional<Colour> background, Colour fill, int fillAlpha);
  // 37. Places the record's page windows at x 2 from their top down to
  // the status bar, client width - 4 wide.
  void layoutPages(int record);
  bool setControlTextColour(QWidget* control, Colour colour);
  // 39.
  Colour themeColour() const { return theme.colour; }
  // 40.
  bool setCaptionButtonImages(QWidget* window, const CaptionPictures& pictures);

  // Record of a window (1-based index), 0 when it has none.
  int recordIndex(const QWidget* window) const;
  SkinRecord* record(int index) const;

  // One step of the caption-button fade of a record (the 20 ms timer tick).
  void fadeStep(int record);
  // The pointer has entered a child window of an attached window.
  void pointerEnteredChild(QWidget* child);
  // Test clock: while manual, the fade timer is never started and steps
  // come only from fadeStep().
  void setManualClock(bool manual) { manualClock_ = manual; }

  // Blending and colour helpers of the theme.
  static Colour averageColour(const QByteArray& picture, int samples = 2000);
  static Colour averageColour(const Picture& picture, int samples = 2000);
  enum class FadeSide { Right, Left };
  static QByteArray blendPicture(const QByteArray& picture, Colour colour, FadeSide side);
  static Picture blendImage(const Picture& picture, Colour colour, FadeSide side);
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
  // The theme picture decoded from its bytes, faded as the layout asks.
  Picture themeImageOf(const Picture& source) const;
  void releaseRecord(QWidget* window);
  void ensureFrame(SkinRecord& r);
  QRect deviceRect(const SkinRecord& r, const QRectF& logical) const;
  void sendToScreen(SkinRecord& r, const QRectF& rect);
  void applyTrackSizes(SkinRecord& r);
  QSize maximizedSize(const SkinRecord& r) const;
  void onMouseMove(int idx, QMouseEvent* e);
  void onLeftDown(int idx, QMouseEvent* e);
  void onMouseLeave(int idx);
  void onPointerOnChild(int idx);
  void systemCommand(SkinRecord& r, int command);
  void installControlSkins(int idx);
  void refreshSkinnedControls(int idx);
  void applyWindowRegion(SkinRecord& r);
  const Picture& buttonPicture(const SkinRecord& r, const CaptionButton& b, qreal dpr) const;
  void decodeButton(CaptionButton& b, const QByteArray& pic2x = {}, const QByteArray& second2x = {});

  bool manualClock_ = false;
  // Sees the pointer enter child windows of attached windows.
  std::unique_ptr<QObject> childWatcher_;
  std::thread trimThread_;
  std::shared_ptr<std::atomic<bool>> trimDone_;  // set when trimThread_'s routine has ended
};

// Stores track sizes in a window's record (defaults 200 x 150 and the
// screen size); 1 when done, 0 when the window has no record.
int setTrackSizes(QWidget* window, std::optional<int> minWidth = {}, std::optional<int> minHeight = {},
                  std::optional<int> maxWidth = {}, std::optional<int> maxHeight = {});

// The process's skin object (null outside the skin's lifetime).
SkinWindow* skinWindow();
void setSkinWindow(SkinWindow* w);

}  // namespace vidorra::skin

namespace vidorra::skin {

// Text with the soft glow of the status bar: a blurred copy of the text in
// the glow colour under the text itself.
void drawSoftGlowText(QPainter& g, const QString& text, const QFont& font, const QRectF& rect,
                      const QColor& textColour, const QColor& glowColour);

}  // namespace vidorra::skin
