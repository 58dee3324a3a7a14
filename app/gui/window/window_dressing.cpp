#include "app/gui/window/window_dressing.h"

#include "app/core/texts.h"
#include "app/gui/window/main_window.h"
#include "skin/metrics.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

namespace vidorra {

const skin::WindowDressing& mainWindowDressing() {
  static const skin::WindowDressing dressing = [] {
    skin::WindowDressing d;
    d.background = "background.jpg";
    d.background2x = "background@2x.jpg";
    d.highlight = skin::rgb(81, 174, 81);
    // See-through controls without a white layer.
    d.overlayAlpha = 0;
    // A 110-pixel caption zone with the main-menu button and a 25-pixel
    // status bar of three parts.
    d.frame.captionHeight = 110;
    d.frame.captionActive = true;
    d.frame.resizable = true;
    d.frame.helpButton = false;
    d.frame.menuButton = true;
    d.frame.showCaptionText = true;
    d.frame.captionGloss = false;
    d.frame.statusHeight = 25;
    d.frame.statusParts = std::vector<skin::StatusPart>{{550, {}, {}, 0}, {20, {}, {}, 0}, {-1, {}, {}, 0}};
    d.versionPrefix = " 当前版本:V"_gbk;
    d.webAddressPrefix = "官方网站: "_gbk;
    // Status texts with the soft glow.
    d.statusStyle.inverted = false;
    d.statusStyle.glow = true;
    // The main window keeps its size.
    d.fixedSize = kMainWindowSize;
    // 85 x 65 navigation items.
    d.itemWidth = 85;
    d.itemHeight = 65;
    d.items = {{"nav_home.png", "首页"_gbk},
               {"nav_load.png", "载入"_gbk},
               {"nav_suggest.png", "建议提交"_gbk},
               {"nav_upgrade.png", "软件升级"_gbk}};
    d.itemText.fontName = skin::kSkinFontName;
    d.itemText.textColour = 0xFFFFFF;
    d.itemText.haloColour = skin::rgb(255, 128, 0);
    d.itemText.haloText = true;
    return d;
  }();
  return dressing;
}

void dressMainWindow(MainWindow& window, std::function<void()> menuHandler) {
  skin::WindowParts parts;
  parts.window = &window;
  parts.navigationHost = window.图片框_导航;
  parts.pages = window.高级选择夹;
  parts.menuHandler = std::move(menuHandler);
  parts.version = programVersion();
  parts.makerWebAddress = settings().makerWebAddress;
  skin::dressWindow(parts, mainWindowDressing());
}

}  // namespace vidorra
