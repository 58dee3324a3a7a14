#include "skin/setup.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <memory>

#include "skin/draw.h"
#include "skin/metrics.h"
#include "skin/navbar.h"
#include "skin/skin_window.h"
#include "web/text/gbk.h"

namespace vidorra::skin {
namespace {

std::unique_ptr<SkinWindow>& skinObject() {
  static std::unique_ptr<SkinWindow> object;
  return object;
}

std::unique_ptr<NavBar>& navObject() {
  static std::unique_ptr<NavBar> object;
  return object;
}

// The icon's pictures, each decoded by its own format's reader (see
// decodeImage) and added at its own size.
QIcon iconFrom(const QString& path, const QString& path2x = {}) {
  QIcon icon;
  for (const QString& p : {path, path2x}) {
    const QByteArray bytes = p.isEmpty() ? QByteArray() : readBytes(p);
    if (bytes.isEmpty()) break;
    const QImage image = decodeImage(bytes);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

void createSkinObjects() {
  // The window skin object (its construction reads the button-face colour
  // as the first theme colour), then the empty record list.
  skinObject() = std::make_unique<SkinWindow>();
  setSkinWindow(skinObject().get());
  skinRecords().clear();
  navObject() = std::make_unique<NavBar>();
}

void loadSkinArt(SkinWindow& skin) {
  // The program icon: resource 129, else the one named DEFAULT_ICON; with
  // neither the caption simply has no icon.
  QIcon icon = iconFrom(QStringLiteral(":/vidorra/skin/icons/129.png"), QStringLiteral(":/vidorra/skin/icon@2x.png"));
  if (icon.isNull()) icon = iconFrom(QStringLiteral(":/vidorra/skin/DEFAULT_ICON.png"));
  skin.applicationIcon = icon;
  skin.captionPictures = CaptionPictures{
      skinArt("caption_help.png"),        skinArt("caption_menu.png"),       skinArt("caption_minimize.png"),
      skinArt("caption_maximize.png"),    skinArt("caption_restore.png"),    skinArt("caption_close.png"),
      skinArt("caption_help@2x.png"),     skinArt("caption_menu@2x.png"),    skinArt("caption_minimize@2x.png"),
      skinArt("caption_maximize@2x.png"), skinArt("caption_restore@2x.png"), skinArt("caption_close@2x.png")};
}

void startSkin() {
  SkinWindow* skin = skinWindow();
  if (!skin) return;
  loadSkinArt(*skin);
  if (!skin->applicationIcon.isNull()) QApplication::setWindowIcon(skin->applicationIcon);
  skin->firstSize = true;
  skin->controlSkinning = true;
  skin->controlOverlayAlpha = kControlOverlayAlpha;
  skin->theme.highlight = kDefaultHighlight;
  skin->controlOutlines = true;
}

void dressFrame(SkinWindow& skin, QWidget* window, const WindowDressing& d, const std::string& version,
                const std::string& webAddress) {
  ThemeOptions theme;
  theme.pictureBytes = skinArt(d.background);
  theme.pictureBytes2x = skinArt(d.background2x);
  theme.highlight = d.highlight;
  theme.layout = d.themeLayout;
  skin.setTheme(theme);
  skin.setControlSkinning(true, d.overlayAlpha);
  skin.attachWindow(window, d.frame);
  skin.setStatusText(window, 1, d.versionPrefix + version);
  skin.setStatusText(window, 3, d.webAddressPrefix + webAddress);
  skin.setStatusStyle(window, d.statusStyle);
  if (d.fixedSize.isValid())
    setTrackSizes(window, d.fixedSize.width(), d.fixedSize.height(), d.fixedSize.width(), d.fixedSize.height());
}

void dressNavigationBar(NavBar& bar, QWidget* host, const WindowDressing& d) {
  bar.createBar(host, d.itemWidth, d.itemHeight, 0, 0, true);
  bool first = true;
  for (const auto& item : d.items) {
    NavItemOptions o;
    o.style = NavItemStyle::IconAbove;
    if (first) o.selected = true;
    first = false;
    bar.addItem(skinArt(item.icon), item.text, o);
  }
  bar.setTextStyle(d.itemText);
  bar.setThemeTextColour();
}

void dressWindow(const WindowParts& parts, const WindowDressing& d) {
  SkinWindow* skin = skinWindow();
  if (!skin || !parts.window) return;
  dressFrame(*skin, parts.window, d, parts.version, parts.makerWebAddress);
  // The menu button pops up the main menu.
  skin->setMenuHandler(parts.window, parts.menuHandler);

  // The navigation bar over the caption zone; each item selects its page
  // of the main tab control.
  NavBar* bar = navObject().get();
  if (!bar || !parts.navigationHost) return;
  // The plain tabs that switch pages without the skin give way to the bar.
  if (auto* plain = parts.navigationHost->findChild<QWidget*>(QStringLiteral("navigationFallback"))) plain->hide();
  dressNavigationBar(*bar, parts.navigationHost, d);
  QPointer<QTabWidget> pages = parts.pages;
  bar->setClickHandler([pages](int item) {
    if (pages) pages->setCurrentIndex(item - 1);
  });
  // Pages switched another way (the program, the container's hidden tab
  // row asked by an assistive tool, a shortcut) go through the bar's own
  // rules as well: its selection, its redraw, its handler.
  if (pages)
    QObject::connect(pages, &QTabWidget::currentChanged, bar, [bar](int index) {
      if (index + 1 <= bar->itemCount() && !bar->isItemSelected(index + 1)) bar->selectItem(index + 1, true);
    });
}

NavBar* navigationBar() { return navObject().get(); }

void releaseSkin() {
  // The skin object first (it takes its event filter off windows still
  // alive), then what the records own.
  setSkinWindow(nullptr);
  skinObject().reset();
  skinRecords().clear();
  navObject().reset();
}

}  // namespace vidorra::skin
