#include "setup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <memory>

#include "skin/draw.h"
#include "skin/navbar.h"
#include "skin/skin_window.h"
#include "text/gbk.h"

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

QByteArray resource(const char* name) {
  QFile f(QStringLiteral(":/vidorra/skin/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The icon's pictures, each decoded by its own format's reader (see
// decodeImage) and added at its own size.
QIcon iconFrom(const QString& path, const QString& path2x = {}) {
  QIcon icon;
  for (const QString& p : {path, path2x}) {
    QFile f(p);
    if (p.isEmpty() || !f.open(QIODevice::ReadOnly)) break;
    const QImage image = decodeImage(f.readAll());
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

void startSkin() {
  SkinWindow* skin = skinWindow();
  if (!skin) return;
  // The program icon: resource 129, else the one named DEFAULT_ICON; with
  // neither the caption simply has no icon.
  QIcon icon = iconFrom(QStringLiteral(":/vidorra/skin/icons/129.png"), QStringLiteral(":/vidorra/skin/icon@2x.png"));
  if (icon.isNull()) icon = iconFrom(QStringLiteral(":/vidorra/skin/DEFAULT_ICON.png"));
  skin->applicationIcon = icon;
  if (!icon.isNull()) QApplication::setWindowIcon(icon);

  skin->captionPictures = CaptionPictures{
      resource("caption_help.png"),        resource("caption_menu.png"),     resource("caption_minimize.png"),
      resource("caption_maximize.png"),    resource("caption_restore.png"),  resource("caption_close.png"),
      resource("caption_help@2x.png"),     resource("caption_menu@2x.png"),  resource("caption_minimize@2x.png"),
      resource("caption_maximize@2x.png"), resource("caption_restore@2x.png"), resource("caption_close@2x.png")};

  skin->firstSize = true;
  skin->controlSkinning = true;
  skin->controlOverlayAlpha = 160;
  skin->theme.highlight = rgb(34, 202, 221);
  skin->controlOutlines = true;
}

void dressMainWindow(const MainWindowParts& parts) {
  SkinWindow* skin = skinWindow();
  if (!skin || !parts.window) return;
  QWidget* window = parts.window;

  // 1. Theme from the stored background picture; its average colour
  //    becomes the theme colour, the picture fades into it.
  ThemeOptions theme;
  theme.pictureBytes = resource("background.jpg");
  theme.pictureBytes2x = resource("background@2x.jpg");
  theme.highlight = rgb(81, 174, 81);
  theme.layout = 0;
  skin->setTheme(theme);

  // 2. Control skinning with see-through controls and no white layer.
  skin->setControlSkinning(true, 0);

  // 3. The frame: a 110-pixel caption zone with the main-menu button and a
  //    25-pixel status bar of three parts.
  AttachOptions attach;
  attach.captionHeight = 110;
  attach.captionActive = true;
  attach.resizable = true;
  attach.helpButton = false;
  attach.menuButton = true;
  attach.showCaptionText = true;
  attach.captionGloss = false;
  attach.statusHeight = 25;
  attach.statusParts = std::vector<StatusPart>{{550, {}, {}, 0}, {20, {}, {}, 0}, {-1, {}, {}, 0}};
  skin->attachWindow(window, attach);

  // 4-5. Version and web site in the status bar.
  skin->setStatusText(window, 1, " 当前版本:V"_gbk + parts.version);
  skin->setStatusText(window, 3, "官方网站: "_gbk + parts.makerWebAddress);

  // 6. Status texts with the soft glow.
  StatusStyle style;
  style.inverted = false;
  style.glow = true;
  skin->setStatusStyle(window, style);

  // 7. The main window keeps its size.
  setTrackSizes(window, 737, 444, 737, 444);

  // 8. The menu button pops up the main menu.
  skin->setMenuHandler(window, parts.menuHandler);

  // 9-13. The navigation bar: four 85 x 65 items in tab mode over the
  // caption zone; each selects its page of the main tab control.
  NavBar* bar = navObject().get();
  if (!bar || !parts.navigationHost) return;
  // The plain tabs that switch pages without the skin give way to the bar.
  if (auto* plain = parts.navigationHost->findChild<QWidget*>(QStringLiteral("navigationFallback"))) plain->hide();
  bar->createBar(parts.navigationHost, 85, 65, 0, 0, true);
  const std::pair<const char*, std::string> items[] = {{"nav_home.png", "首页"_gbk},
                                                       {"nav_load.png", "载入"_gbk},
                                                       {"nav_suggest.png", "建议提交"_gbk},
                                                       {"nav_upgrade.png", "软件升级"_gbk}};
  bool first = true;
  for (const auto& [icon, text] : items) {
    NavItemOptions o;
    o.style = 0;
    if (first) o.selected = true;
    first = false;
    bar->addItem(resource(icon), text, 1, o);
  }
  NavTextStyle text;
  text.fontName = QStringLiteral("宋体");
  text.textColour = 0xFFFFFF;
  text.haloColour = rgb(255, 128, 0);
  text.haloText = true;
  bar->setTextStyle(text);
  bar->setThemeTextColour();
  QPointer<QTabWidget> pages = parts.pages;
  bar->setClickHandler([pages](int item) {
    if (pages) pages->setCurrentIndex(item - 1);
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
