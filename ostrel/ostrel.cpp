// Ostrel: signs a member in to the member site, keeps the member's data and
// hands it out through getters; also signs the member out.
//
// The program loads this library with dlopen and binds the nine exports by
// the GBK bytes of their names (the asm labels below). Texts in and out are
// zero-terminated GBK. The library carries its own copy of the web layer;
// its requests go through the process's one internet facility, so the
// cookies the sign-in sets are sent by the program's later requests too.
//
// One state for the whole process, guarded by a lock of its own: the
// program's member-info task reads it while the window thread may sign in
// or out again. Each thread gets its own handed-out copies, so a getter
// called on one thread never frees the copy another thread still reads.
// Everything kept is released at unload (the state's destructor runs at
// dlclose), and a thread's copies when that thread ends.

#include <dlfcn.h>
#include <pthread.h>
#include <string.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "ostrel/sign_in.h"
#include "web/config/atomic_file.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"
#include "web/http/visit_page.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))

// 登录官方网: signs in; returns the fixed status text.
OSTREL_EXPORT const char* 登录官方网(const char* account, const char* password, const char* checkCode) noexcept
    __asm__("\xB5\xC7\xC2\xBC\xB9\xD9\xB7\xBD\xCD\xF8");
// The text getters: a copy of the field (null when absent), owned by the
// library until the next call of the same getter or unload.
OSTREL_EXPORT const char* 登录返回信息_C() noexcept __asm__("\xB5\xC7\xC2\xBC\xB7\xB5\xBB\xD8\xD0\xC5\xCF\xA2_C");
OSTREL_EXPORT const char* 返回内容_C() noexcept __asm__("\xB7\xB5\xBB\xD8\xC4\xDA\xC8\xDD_C");
OSTREL_EXPORT const char* 当前用户_C() noexcept __asm__("\xB5\xB1\xC7\xB0\xD3\xC3\xBB\xA7_C");
OSTREL_EXPORT const char* 会员ID_C() noexcept __asm__("\xBB\xE1\xD4\xB1ID_C");
OSTREL_EXPORT const char* 当前权限组_C() noexcept __asm__("\xB5\xB1\xC7\xB0\xC8\xA8\xCF\xDE\xD7\xE9_C");
OSTREL_EXPORT const char* 上次登录IP_C() noexcept __asm__("\xC9\xCF\xB4\xCE\xB5\xC7\xC2\xBCIP_C");
OSTREL_EXPORT const char* 返回头像地址_C() noexcept __asm__("\xB7\xB5\xBB\xD8\xCD\xB7\xCF\xF1\xB5\xD8\xD6\xB7_C");
// POST提交_X: signs out; 1 when the site confirmed it, else 0.
OSTREL_EXPORT std::int32_t POST提交_X() noexcept __asm__("POST\xCC\xE1\xBD\xBB_X");

namespace {

using namespace vidorra::literals;

// A kept text: absent (null) until first set.
using Field = std::optional<std::string>;

// The copy a getter handed out last.
class HandedOut {
 public:
  const char* replaceWith(const Field& field) {
    std::unique_ptr<char[]> copy;
    if (field) {
      // A zero byte inside ends the text, as the caller will read it.
      const std::size_t length = std::strlen(field->c_str());
      copy = std::make_unique<char[]>(length + 1);
      std::memcpy(copy.get(), field->c_str(), length + 1);
    }
    copy_ = std::move(copy);
    return copy_.get();
  }

 private:
  std::unique_ptr<char[]> copy_;
};

// The member site settings, read from the settings file on first use and
// kept until unload.
struct SiteSettings {
  std::string memberSiteBase;  // GBK (ASCII)
  std::string checkCode;       // GBK (ASCII)
  std::string successMarker;   // UTF-8 bytes, as the site sends them
};

// The directory this library was loaded from.
std::string libraryDirectory() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&libraryDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return ".";
  }
  return vidorra::files::folderOf(info.dli_fname);
}

// Runs f on a short-lived thread of its own and hands back its result.
//
// The text conversions and the regular-expression object keep per-thread
// converters and match buffers (thread_local objects with destructors).
// Each such object made on the caller's thread would tie this library to
// that thread until it ends: dlclose could not unload it, and the state
// below would not be released at unload. So every step that converts or
// matches text runs here, on a thread that is gone when the step is.
template <typename F>
auto offThread(F&& f) -> decltype(f()) {
  std::optional<decltype(f())> result;
  std::exception_ptr failure;
  std::thread([&] {
    try {
      result.emplace(f());
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Lets the calling thread's window handle its pending events, when the
// thread runs them at all.
void letWindowEventsRun() {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (app->thread() != QThread::currentThread() && QThread::currentThread()->loopLevel() == 0) return;
  QCoreApplication::processEvents();
}

// Overwrites a text's bytes before it is released, so a password does not
// linger in freed memory.
void wipe(Field& field) {
  if (field) ::explicit_bzero(field->data(), field->size());
}

// The copies the seven getters handed out last on one thread.
struct ThreadCopies {
  HandedOut copies[7];
};

void releaseThreadCopies(void* copies);

class State {
 public:
  enum Getter { kStatus, kMessage, kUserName, kMemberNumber, kPermissionGroup, kLastAddress, kAvatarAddress };

  State() { keyMade_ = ::pthread_key_create(&copiesKey_, releaseThreadCopies) == 0; }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // From here on no thread's end releases anything: the copies of every
    // thread still running go now.
    if (keyMade_) ::pthread_key_delete(copiesKey_);
    std::lock_guard lock(copiesMutex_);
    for (ThreadCopies* c : threadCopies_) delete c;
    threadCopies_.clear();
    wipe(password_);
  }

  const char* signIn(const char* account, const char* password, const char* checkCode);
  std::int32_t signOut();
  // After a sign-in broken off by a failure inside the library.
  void endFailed() noexcept;

  // A copy of one field for the calling thread; null when it is absent.
  const char* get(Getter which) {
    ThreadCopies* mine = keyMade_ ? static_cast<ThreadCopies*>(::pthread_getspecific(copiesKey_)) : nullptr;
    if (mine == nullptr) {
      auto made = std::make_unique<ThreadCopies>();
      std::lock_guard lock(copiesMutex_);
      if (keyMade_ && ::pthread_setspecific(copiesKey_, made.get()) != 0) return nullptr;
      mine = made.release();
      threadCopies_.insert(mine);
    }
    std::lock_guard lock(mutex_);
    return mine->copies[which].replaceWith(field(which));
  }

  // At the end of a thread that asked for copies.
  void release(ThreadCopies* copies) {
    std::lock_guard lock(copiesMutex_);
    if (threadCopies_.erase(copies) > 0) delete copies;
  }

 private:
  const Field& field(Getter which) const {
    switch (which) {
      case kStatus: return status_;
      case kMessage: return message_;
      case kUserName: return userName_;
      case kMemberNumber: return memberNumber_;
      case kPermissionGroup: return permissionGroup_;
      case kLastAddress: return lastAddress_;
      case kAvatarAddress: break;
    }
    return avatarAddress_;
  }
  const SiteSettings& site();
  void readAvatar();
  bool readWelcomePage();

  // Guards the fields below (never held while a request waits).
  std::mutex mutex_;
  std::once_flag siteRead_;
  std::optional<SiteSettings> site_;

  Field account_;
  Field password_;
  Field checkCode_;
  Field status_;
  Field message_;
  Field userName_;
  Field memberNumber_;
  Field permissionGroup_;
  Field lastAddress_;
  Field avatarAddress_;

  pthread_key_t copiesKey_{};
  bool keyMade_ = false;
  std::mutex copiesMutex_;
  std::unordered_set<ThreadCopies*> threadCopies_;
};

const SiteSettings& State::site() {
  std::call_once(siteRead_, [this] {
    site_ = offThread([] {
      // The same settings files, in the same order, as the program reads
      // (the library lies in the program directory). Problems with them
      // leave the built-in defaults in place; the library reports nothing
      // of its own.
      const vidorra::Settings s =
          vidorra::loadSettingsFiles(vidorra::paths::settingsFiles(libraryDirectory()), nullptr);
      // The fixed GBK texts used later on the caller's thread are made
      // here, once, so that making them converts nothing there.
      (void)"真"_gbk;
      (void)"假"_gbk;
      (void)vidorra::timeoutText();
      for (auto answer : {ostrel::Answer::success, ostrel::Answer::checkCodeError, ostrel::Answer::accountError}) {
        (void)ostrel::answerMessage(answer);
      }
      // This library's copy of the web layer bounds bodies as the program's does.
      vidorra::setMaxResponseBytes(vidorra::maxResponseBytesOf(s));
      return SiteSettings{s.MemberSiteBase, s.LoginCheckCode, s.LoginSuccessMarker};
    });
  });
  return *site_;
}

// Status texts (GBK) handed back by the sign-in itself: fixed byte
// strings, valid for the life of the library.
constexpr const char* kFailedStatus = "\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC";    // 登录失败
constexpr const char* kSignedInStatus = "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6";  // 登录成功
constexpr const char* kReadStatus = "\xB6\xC1\xC8\xA1\xB3\xC9\xB9\xA6";      // 读取成功
constexpr const char* kUnreadStatus = "\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC";    // 读取失败

const char* State::signIn(const char* account, const char* password, const char* checkCode) {
  const SiteSettings& settings = site();
  std::string body;
  {
    std::lock_guard lock(mutex_);
    account_.emplace(account ? account : "");
    wipe(password_);
    password_.emplace(password ? password : "");
    checkCode_.emplace(checkCode ? checkCode : "");
    checkCode_ = settings.checkCode;
    body = ostrel::signInBody(*account_, *password_, *checkCode_, settings.memberSiteBase);
  }

  letWindowEventsRun();

  std::string url = settings.memberSiteBase + "/home/index.php?r=member/index/login";
  vidorra::VisitOptions post;
  post.method = 1;
  post.body = std::move(body);
  const std::string answer = vidorra::visitPage(url, post);
  // The form body holds the password: clear it as soon as it is sent.
  ::explicit_bzero(post.body.data(), post.body.size());

  const ostrel::Answer kind = ostrel::classifyAnswer(answer, settings.successMarker);
  if (kind != ostrel::Answer::unrecognised) {
    {
      std::lock_guard lock(mutex_);
      message_ = ostrel::answerMessage(kind);
    }
    readAvatar();
  }
  if (kind != ostrel::Answer::success) {
    std::lock_guard lock(mutex_);
    status_ = kFailedStatus;
    return kFailedStatus;
  }

  {
    std::lock_guard lock(mutex_);
    status_ = kSignedInStatus;
  }
  letWindowEventsRun();
  const char* result = readWelcomePage() ? kReadStatus : kUnreadStatus;
  std::lock_guard lock(mutex_);
  status_ = result;
  return result;
}

void State::endFailed() noexcept {
  std::lock_guard lock(mutex_);
  try {
    status_ = kFailedStatus;
  } catch (...) {
    status_.reset();
  }
}

void State::readAvatar() {
  const SiteSettings& settings = site();
  std::string url = settings.memberSiteBase + "/home/index.php";
  const std::string home = vidorra::visitPage(url, {});
  std::string address = settings.memberSiteBase + offThread([&] { return ostrel::avatarPathOf(home); });
  std::lock_guard lock(mutex_);
  avatarAddress_ = std::move(address);
}

bool State::readWelcomePage() {
  std::string url = site().memberSiteBase + "/home/index.php?r=member/index/welcome";
  const std::string page = vidorra::visitPage(url, {});
  std::optional<ostrel::MemberData> member =
      offThread([&] { return ostrel::readMemberTable(vidorra::utf8ToGbk(page)); });
  if (!member) return false;
  std::lock_guard lock(mutex_);
  userName_ = std::move(member->userName);
  memberNumber_ = std::move(member->memberNumber);
  permissionGroup_ = std::move(member->permissionGroup);
  lastAddress_ = std::move(member->lastAddress);
  return true;
}

std::int32_t State::signOut() {
  std::string url = site().memberSiteBase + "/home/index.php?r=member/index/logout";
  vidorra::VisitOptions post;
  post.method = 1;
  return ostrel::isSignOutAnswer(vidorra::visitPage(url, post)) ? 1 : 0;
}

State state;

void releaseThreadCopies(void* copies) { state.release(static_cast<ThreadCopies*>(copies)); }

// Nothing may escape into the caller: a failure inside (such as memory
// running out) ends as the plain failure result.
template <typename F, typename R>
R guarded(F&& f, R onFailure) noexcept {
  try {
    return f();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

const char* 登录官方网(const char* account, const char* password, const char* checkCode) noexcept {
  try {
    return state.signIn(account, password, checkCode);
  } catch (...) {
    state.endFailed();
    return kFailedStatus;
  }
}

const char* 登录返回信息_C() noexcept {
  return guarded([] { return state.get(State::kStatus); }, static_cast<const char*>(nullptr));
}
const char* 返回内容_C() noexcept {
  return guarded([] { return state.get(State::kMessage); }, static_cast<const char*>(nullptr));
}
const char* 当前用户_C() noexcept {
  return guarded([] { return state.get(State::kUserName); }, static_cast<const char*>(nullptr));
}
const char* 会员ID_C() noexcept {
  return guarded([] { return state.get(State::kMemberNumber); }, static_cast<const char*>(nullptr));
}
const char* 当前权限组_C() noexcept {
  return guarded([] { return state.get(State::kPermissionGroup); }, static_cast<const char*>(nullptr));
}
const char* 上次登录IP_C() noexcept {
  return guarded([] { return state.get(State::kLastAddress); }, static_cast<const char*>(nullptr));
}
const char* 返回头像地址_C() noexcept {
  return guarded([] { return state.get(State::kAvatarAddress); }, static_cast<const char*>(nullptr));
}

std::int32_t POST提交_X() noexcept {
  return guarded([] { return state.signOut(); }, std::int32_t{0});
}
