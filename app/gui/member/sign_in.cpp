/*
 * Drives the member account from the main window, with the sign-in button's caption as the state:
 * "登录" signs in, "注销" signs out, and any other caption resets the card. A successful sign-in
 * increments the page's sign-in generation and starts a member-info task that fills the card from
 * the sign-in library. Each of the task's writes goes through writeForSignIn, so a later sign-out
 * or sign-in turns its pending writes into no-ops. The toggle trims the route list and then sets a
 * promise that the task waits on before it may add the smart route.
 */
#include "app/gui/member/sign_in.h"

#include <climits>
#include <future>
#include <memory>
#include <mutex>

#include "app/core/categories.h"
#include "app/core/texts.h"
#include "app/gui/member/member_page.h"
#include "app/gui/member/remembered.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/library_functions.h"
#include "skin/draw.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

// Resource paths here are plain ASCII, so reading them as Latin-1 leaves them unchanged.
std::string resourceBytes(const char* path) { return skin::readBytes(QString::fromLatin1(path)).toStdString(); }

// Function-local statics give the downloader and its mutex one instance each, built on first use,
// so setAvatarDownloader may be called before anything else touches them.
std::mutex& downloaderMutex() {
  static std::mutex m;
  return m;
}
AvatarDownloader& downloader() {
  static AvatarDownloader d;
  return d;
}

// Declared ahead because memberInfoTask calls it; it is defined at the end of the file.
std::string downloadAvatar(const std::string& url);

// The longest an avatar download may take.
constexpr long kAvatarTimeLimitMs = 60000;

// Runs `write` on the window thread, unless the window has been signed out
// (or in again) since the sign-in `generation` began.
template <typename F>
void writeForSignIn(MainWindow& w, unsigned generation, F&& write) {
  // The generation is compared on the window thread itself, so a sign-out handled there cannot
  // fall between the check and the write.
  ui::onUiThread([&] {
    if (MemberPage::of(w).signInGeneration().load() == generation) write();
  });
}

// Built from the configured MemberSiteBase with a fixed login path appended, so the link follows
// that setting.
std::string memberCentreAddress() { return settings().MemberSiteBase + "/home/index.php?r=member/index/login"; }

// True greys out the account and password boxes and both check boxes while signed in; false
// enables them again.
void setInputsDisabled(MainWindow& w, bool off) {
  for (QWidget* c : {static_cast<QWidget*>(w.编辑框_帐号), static_cast<QWidget*>(w.编辑框_密码),
                     static_cast<QWidget*>(w.选择框_自动登录), static_cast<QWidget*>(w.选择框_记住密码)}) {
    ui::setDisabled(c, off);
  }
}

// Only the two buttons are reset here; each caller sets the nickname, picture and links itself.
void setSignedOutCaptions(MainWindow& w) {
  ui::setText(w.超级按钮_登录注销, "登录"_gbk);
  ui::setText(w.超级按钮_游客登录与清除, "游客"_gbk);
  ui::setDisabled(w.超级按钮_登录注销, false);
  ui::setDisabled(w.超级按钮_游客登录与清除, false);
}

// The member-info task: fills the member info box and the member card from
// the sign-in library, then, once the toggle has trimmed the route list,
// offers the smart route to members of level 4 and above. A task that
// outlives its sign-in (the member signed out meanwhile) writes nothing.
void memberInfoTask(MainWindow& w, unsigned generation, std::shared_future<void> routesTrimmed) {
  // The library is read off the window thread, and only the writes are posted; each batch is
  // checked against the generation on its own.
  const std::string user = libs::memberName();
  const std::string number = libs::memberNumber();
  writeForSignIn(w, generation, [&] {
    ui::setText(w.透明标签_问候, "尊敬的"_gbk + user + ",您好!"_gbk);
    ui::setText(w.透明标签_会员ID, "当前ID：    "_gbk + number);
  });
  // The level is the leading whole number of memberLevel's text, and it is passed to chooseLevel
  // before the title and colour are read.
  const int level = leadingWholeNumber(libs::memberLevel());
  libs::chooseLevel(level);
  const std::string title = libs::levelTitle();
  const std::uint32_t colour = libs::levelColour();
  const std::string lastAddress = libs::lastSignInAddress();
  const std::string name = libs::memberName();
  writeForSignIn(w, generation, [&] {
    ui::setText(w.透明标签_阶位, title);
    ui::setTextColour(w.透明标签_阶位, colour);
    ui::setText(w.透明标签_IP, lastAddress);
    // The nickname reads the rank label back from the window, so it picks up the title written
    // just above in the same batch.
    ui::setText(w.透明标签_昵称, ui::text(w.透明标签_阶位) + "："_gbk + name);
    ui::setText(w.透明标签_上次登录, "上次登录IP：点此查看"_gbk);
  });
  const std::string avatar = libs::avatarAddress();
  const std::string& base = settings().MemberSiteBase;
  std::string picture;
  // An avatar address equal to the site base gets the built-in member picture with no download; a
  // same-origin address is downloaded; any other address leaves picture empty.
  if (avatar == base) {
    picture = defaultMemberPicture();
  } else if (net::sameOrigin(avatar, base)) {
    picture = downloadAvatar(avatar);
  }
  // An address that leads to another host, port or scheme than the member
  // site is not fetched: the box then shows no picture, as for a failed
  // download.
  writeForSignIn(w, generation, [&] { ui::setPicture(w.图片框_头像, picture); });
  // Blocks this task until signInToggle has trimmed the route list, so the route appended below is
  // never the one that trim removes.
  routesTrimmed.wait();
  // For example, a level text beginning "5" adds the smart route, while "3" adds nothing.
  const bool smart = leadingWholeNumber(libs::memberLevel()) >= 4;
  writeForSignIn(w, generation, [&] {
    if (smart) ui::combo::addItem(w.组合框_线路, routeSmart());
  });
}

}  // namespace

// Swaps the downloader under the mutex; an empty function brings back the default page download.
void setAvatarDownloader(AvatarDownloader d) {
  std::lock_guard lock(downloaderMutex());
  downloader() = std::move(d);
}

// Each picture is read from the resources once, on its first call, and kept for the rest of the
// run.
const std::string& guestPicture() {
  static const std::string bytes = resourceBytes(":/member/guest.jpg");
  return bytes;
}

const std::string& defaultMemberPicture() {
  static const std::string bytes = resourceBytes(":/member/member.jpg");
  return bytes;
}

// Both library files must be beside the program before anything changes; a missing one is reported
// and the card stays as it was.
void signInToggle(MainWindow& w) {
  const std::string dir = libs::programDirectory();
  if (!paths::fileExists(dir + "/" + libs::kOstrelFile)) {
    ui::messageBox("登录文件丢失<Ostrel>"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    return;
  }
  if (!paths::fileExists(dir + "/" + libs::kPurviewFile)) {
    ui::messageBox("权限文件丢失<purview>"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    return;
  }

  // Set once the route list has been trimmed, so that a route the
  // member-info task adds for this sign-in is never removed by it.
  auto routesTrimmed = std::make_shared<std::promise<void>>();
  // The caption is read once, so the branch follows the state at entry, even though the sign-in
  // branch changes the caption straight away.
  const std::string caption = ui::text(w.超级按钮_登录注销);
  if (caption == "登录"_gbk) {
    // While the caption reads "登录中...", a toggle reached again falls into the reset branch below.
    ui::setText(w.超级按钮_登录注销, "登录中..."_gbk);
    ui::setText(w.透明标签_昵称, "登录中..."_gbk);
    ui::setDisabled(w.超级按钮_登录注销, true);
    ui::setDisabled(w.超级按钮_游客登录与清除, true);

    const std::string account = ui::text(w.编辑框_帐号);
    const std::string password = ui::text(w.编辑框_密码);
    libs::signIn(account, password, "");

    // Only the exact status "登录失败" counts as a failure, and an empty library message falls back to
    // a fixed hint. This return skips the route trim, but no task has been started yet to wait for
    // it.
    if (libs::signInStatus() == "登录失败"_gbk) {
      const std::string message = libs::signInMessage();
      ui::messageBox(message.empty() ? "请检查账号或密码是否填写正确！"_gbk : message, ui::kOk, ui::kNoIcon,
                     "登录失败"_gbk);
      setSignedOutCaptions(w);
      ui::setText(w.透明标签_昵称, "游客"_gbk);
      ui::setPicture(w.图片框_头像, guestPicture());
      return;
    }

    ui::setText(w.透明标签2, "会员基本信息"_gbk);
    ui::setVisible(w.外形框_会员基本信息, true);
    // The future is taken and the generation incremented before the task starts, so the task's
    // first write already checks against this sign-in.
    std::shared_future<void> trimmed = routesTrimmed->get_future().share();
    const unsigned generation = ++MemberPage::of(w).signInGeneration();
    ui::startTask(w, [generation, trimmed](MainWindow& win) { memberInfoTask(win, generation, trimmed); });

    // The credentials are stored when either box is ticked; when both are clear, nothing is
    // written.
    if (ui::ticked(w.选择框_记住密码) || ui::ticked(w.选择框_自动登录)) {
      writeStoredCredentials(w, ui::text(w.编辑框_帐号), ui::text(w.编辑框_密码));
    }

    setInputsDisabled(w, true);
    ui::setText(w.超级按钮_登录注销, "注销"_gbk);
    ui::setText(w.超级按钮_游客登录与清除, "清除记录"_gbk);
    ui::setDisabled(w.超级按钮_登录注销, false);
    ui::setDisabled(w.超级按钮_游客登录与清除, false);
    ui::setText(w.超级链接框_登录注销, "注销"_gbk);
    ui::setText(w.超级链接框_会员中心, "会员中心"_gbk);
    ui::setLinkAddress(w.超级链接框_会员中心, memberCentreAddress());
  } else if (caption == "注销"_gbk) {
    // Incrementing first turns every pending write of the last member-info task into a no-op
    // before the card is reset.
    ++MemberPage::of(w).signInGeneration();
    libs::signOut();
    setInputsDisabled(w, false);
    setSignedOutCaptions(w);
    ui::setText(w.透明标签_昵称, "游客"_gbk);
    ui::setTextColour(w.透明标签_昵称, kGuestNameColour);
    ui::setText(w.透明标签2, "登录软件"_gbk);
    ui::setVisible(w.外形框_会员基本信息, false);
    ui::setText(w.超级链接框_登录注销, "登录"_gbk);
    ui::setText(w.超级链接框_会员中心, "注册"_gbk);
    ui::setLinkAddress(w.超级链接框_会员中心, signUpAddress(settings()));
    ui::setText(w.透明标签_上次登录, "");
    ui::setPicture(w.图片框_头像, guestPicture());
  } else {
    // A sign-in is still waiting (the toggle was reached again meanwhile).
    ++MemberPage::of(w).signInGeneration();
    ui::messageBox("程序异常,请重新登录！"_gbk, ui::kOk, ui::kNoIcon, "注意"_gbk);
    setInputsDisabled(w, false);
    setSignedOutCaptions(w);
    ui::setText(w.透明标签_昵称, "游客"_gbk);
    ui::setText(w.透明标签2, "登录软件"_gbk);
    ui::setVisible(w.外形框_会员基本信息, false);
  }

  // Reached by the sign-in, sign-out and reset paths alike. With three routes, the one at index 2
  // is removed, leaving two, and only then is the promise set so the member-info task can append
  // its route.
  if (ui::combo::itemCount(w.组合框_线路) == 3) ui::combo::deleteItem(w.组合框_线路, 2);
  routesTrimmed->set_value();
}

// Like the toggle, this button acts by its caption. A guest sign-in first unticks and saves both
// boxes, so the guest account is not remembered.
void guestOrClear(MainWindow& w) {
  const std::string caption = ui::text(w.超级按钮_游客登录与清除);
  if (caption == "游客"_gbk) {
    ui::setText(w.编辑框_帐号, settings().GuestAccount);
    ui::setText(w.编辑框_密码, settings().GuestPassword);
    ui::setTicked(w.选择框_自动登录, false);
    ui::setTicked(w.选择框_记住密码, false);
    saveCheckBoxes(w);
    signInToggle(w);
  } else if (caption == "清除记录"_gbk) {
    if (ui::messageBox("即将清除当前保存的账号密码!\r\n是否继续?"_gbk, ui::kYesNo, ui::kNoIcon, "清除记录"_gbk) ==
        ui::kIdYes) {
      ui::setTicked(w.选择框_自动登录, false);
      ui::setTicked(w.选择框_记住密码, false);
      saveCheckBoxes(w);
      // Overwriting with empty strings is how the remembered account is cleared; the boxes were
      // already saved unticked.
      writeStoredCredentials(w, "", "");
      ui::messageBox("清除记录成功!"_gbk, ui::kOk, ui::kNoIcon, "");
    } else {
      ui::messageBox("用户取消操作!"_gbk, ui::kOk, ui::kNoIcon, "提示"_gbk);
    }
  } else {
    // Any other caption disables the button and blanks its text.
    ui::setDisabled(w.超级按钮_游客登录与清除, true);
    ui::setText(w.超级按钮_游客登录与清除, "");
  }
}

// Only the two settled captions resize the button; for example, "注销" gives width 122 and shows the
// points button, while any other caption leaves both unchanged.
void adjustSignInButtonWidth(MainWindow& w) {
  const std::string caption = ui::text(w.超级按钮_登录注销);
  if (caption == "注销"_gbk) {
    ui::setWidth(w.超级按钮_登录注销, 122);
    ui::setVisible(w.超级按钮_积分系统, true);
  } else if (caption == "登录"_gbk) {
    ui::setWidth(w.超级按钮_登录注销, 152);
    ui::setVisible(w.超级按钮_积分系统, false);
  }
}

void signInLinkReleased(MainWindow& w) {
  const std::string text = ui::text(w.超级链接框_登录注销);
  if (text == "登录"_gbk) {
    ui::setCurrentPage(w.高级选择夹, kSignInPage);
  } else if (text == "注销"_gbk) {
    // When the sign-in button's caption is not "注销", the toggle takes its reset branch, which does
    // not touch the picture, the last-sign-in label or the links, so they are set here whichever
    // branch ran.
    signInToggle(w);
    ui::setPicture(w.图片框_头像, guestPicture());
    ui::setText(w.透明标签_上次登录, "");
    ui::setText(w.超级链接框_登录注销, "登录"_gbk);
    ui::setText(w.超级链接框_会员中心, "注册"_gbk);
    ui::setLinkAddress(w.超级链接框_会员中心, signUpAddress(settings()));
  }
  // Focus returns to the account box in every case, including when neither link text matched.
  ui::setFocus(w.编辑框_帐号);
}

namespace {
// The downloader is copied under the lock and called outside it, so a slow download never holds
// the mutex.
std::string downloadAvatar(const std::string& url) {
  AvatarDownloader d;
  {
    std::lock_guard lock(downloaderMutex());
    d = downloader();
  }
  // With no downloader set, the page download is capped by kAvatarTimeLimitMs (60 s) and by
  // maxResponseBytes.
  return d ? d(url) : net::downloadFromPage(url, siteBases(settings()), kAvatarTimeLimitMs, maxResponseBytes());
}
}  // namespace

}  // namespace vidorra
