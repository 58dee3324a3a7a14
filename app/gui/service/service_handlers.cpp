// Handlers of the plug-in list page and the suggestion page.
#include "app/gui/service/service_handlers.h"

#include <QPushButton>

#include "app/gui/service/plugin_list.h"
#include "app/gui/service/suggestion_page.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"

namespace vidorra {

void installServiceHandlers(MainWindow& w) {
  MainWindow* win = &w;

  // Plug-in list page.
  QObject::connect(w.按钮_读取列表, &QPushButton::clicked, win, [win] { readPluginList(*win); });
  ui::onDoubleClick(w.超级列表框_插件下载, [win] { showPluginDetails(*win); });
  ui::onLeftRelease(w.透明标签6, [win] { showPluginDescription(*win); });
  QObject::connect(w.按钮_打开链接, &QPushButton::clicked, win, [win] { openPluginLink(*win); });
  ui::onLeftRelease(w.超级按钮_关, [win] { ui::setVisible(win->外形框1, false); });
  // The left and right buttons move 外形框1 to one of two fixed spots at the same height: x 11 or x
  // 456, both at y 119.
  ui::onLeftRelease(w.超级按钮_左, [win] {
    ui::setLeft(win->外形框1, 11);
    ui::setTop(win->外形框1, 119);
  });
  ui::onLeftRelease(w.超级按钮_右, [win] {
    ui::setLeft(win->外形框1, 456);
    ui::setTop(win->外形框1, 119);
  });
  QObject::connect(w.按钮_插件升级帮助, &QPushButton::clicked, win, [] { showPluginHelp(); });
  // This button and the suggestion page's submit button both lead to showNotOpenYet.
  QObject::connect(w.按钮_软件升级, &QPushButton::clicked, win, [] { showNotOpenYet(); });

  // Suggestion page.
  QObject::connect(w.意见提交_重置, &QPushButton::clicked, win, [win] { resetSuggestionForm(*win); });
  QObject::connect(w.意见提交_提交, &QPushButton::clicked, win, [] { showNotOpenYet(); });
  // The animation is created with the animation object as its QObject parent, so that object owns
  // and deletes it and the pointer need not be kept.
  new SuggestionAnimation(w.意见提交_动画物体);
}

}  // namespace vidorra
