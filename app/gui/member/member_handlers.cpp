#include "app/gui/member/member_handlers.h"

#include <QtGlobal>

#include <cstdlib>

#include "app/core/texts.h"
#include "app/gui/member/remembered.h"
#include "app/gui/member/sign_in.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/library_functions.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

// The member pictures are compiled into a static library; their resources
// must be registered explicitly.
static void registerMemberResources() { Q_INIT_RESOURCE(member); }

namespace vidorra {

void installMemberHandlers(MainWindow& w) {
  registerMemberResources();
  fixSettingsFilePath();
  // A library or function that cannot be bound ends the program, after
  // saying which.
  libs::setFatalHandler([](const std::string& message) {
    ui::messageBox(gbkFromUtf8(message), ui::kOk, ui::kNoIcon, "错误"_gbk);
    std::_Exit(EXIT_FAILURE);
  });
  ui::setPicture(w.图片框_头像, guestPicture());

  ui::onLeftRelease(w.超级按钮_登录注销, [&w] {
    signInToggle(w);
    adjustSignInButtonWidth(w);
  });
  ui::onKeyPress(w.编辑框_密码, [&w](int key) {
    if (key == 13) signInToggle(w);
  });
  ui::onKeyPress(w.编辑框_帐号, [&w](int key) {
    if (key == 13) ui::setFocus(w.编辑框_密码);
  });
  ui::onLeftRelease(w.超级按钮_游客登录与清除, [&w] { guestOrClear(w); });
  ui::onLeftRelease(w.超级链接框_登录注销, [&w] { signInLinkReleased(w); });
  ui::onLeftRelease(w.透明标签_上次登录, [&w] {
    if (ui::text(w.透明标签_上次登录) == "上次登录IP：点此查看"_gbk) ui::setCurrentPage(w.高级选择夹, kSignInPage);
  });
  // Not a stop of the Tab key: it is often empty, and the avatar, the
  // next stop, leads to the same page.
  w.透明标签_上次登录->setFocusPolicy(Qt::NoFocus);
  ui::onLeftRelease(w.超级链接框_会员中心, [&w] {
    const std::string address = ui::linkAddress(w.超级链接框_会员中心);
    if (startsWithHttpScheme(address)) ui::openInBrowser(address);
  });
  QObject::connect(w.超级按钮_积分系统, &QPushButton::clicked, &w,
                   [] { ui::messageBox(notOpenYetText(), ui::kOk, ui::kNoIcon, "提示"_gbk); });
  QObject::connect(w.选择框_记住密码, &QCheckBox::clicked, &w, [&w] { rememberBoxClicked(w); });
  QObject::connect(w.选择框_自动登录, &QCheckBox::clicked, &w, [&w] { automaticBoxClicked(w); });
}

}  // namespace vidorra
