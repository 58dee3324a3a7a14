/*
 * Calls functions exported by two shared libraries, looked up by name at run time. resolve loads
 * each library on first use from the program directory, or from a directory set earlier, and
 * caches both the handle and each function address in one process-wide Binding guarded by a single
 * mutex. The public wrappers bind their export, call it and copy the returned text. When a library
 * or export cannot be found, the fatal handler runs; the default one prints the message and ends
 * the process. When a handler returns, the wrappers give empty text or 0.
 */
#include "app/member/library_functions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "web/config/paths.h"
#include "web/text/gbk.h"

namespace vidorra::libs {
namespace {

struct Binding {
  std::mutex m;
  std::string dir;
  FatalHandler fatal;
  std::unordered_map<std::string, void*> libraries;  // file -> handle, kept until exit
  // The key joins the file and the export name with a newline, so different file and name pairs
  // cannot form the same key.
  std::unordered_map<std::string, void*> functions;  // file + "\n" + export -> address
};

Binding& binding() {
  static Binding* b = new Binding;  // never destroyed: libraries stay loaded until exit
  return *b;
}

void defaultFatal(const std::string& message) {
  std::fprintf(stderr, "Vidorra: %s\n", message.c_str());
  // _Exit ends the process without running atexit handlers or static destructors.
  std::_Exit(EXIT_FAILURE);
}

// Address of an export, loading its library on first use.
void* resolve(const char* file, const char* exportUtf8) {
  Binding& b = binding();
  FatalHandler fatal;
  std::string message;
  {
    std::lock_guard lock(b.m);
    const std::string key = std::string(file) + "\n" + exportUtf8;
    if (auto it = b.functions.find(key); it != b.functions.end()) return it->second;
    // operator[] inserts a null entry on first use. A failed load erases it again below, so the
    // next call tries dlopen once more.
    void*& lib = b.libraries[file];
    if (!lib) {
      const std::string path = (b.dir.empty() ? paths::programDirectory() : b.dir) + "/" + file;
      // RTLD_NOW resolves every symbol of the library at load time, and RTLD_LOCAL keeps its
      // symbols from binding later-loaded libraries.
      lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Addresses are cached under the UTF-8 name, but dlsym is given the name converted to GBK.
    void* fn = lib ? ::dlsym(lib, gbkFromUtf8(exportUtf8).c_str()) : nullptr;
    if (fn) return b.functions[key] = fn;
    message = lib ? std::string("library ") + file + " has no function " + exportUtf8
                  : std::string("cannot load library ") + file + " for function " + exportUtf8;
    if (!lib) b.libraries.erase(file);
    // The handler is copied under the lock and called after the lock is released, so a handler
    // that calls back into this code does not deadlock on the non-recursive mutex.
    fatal = b.fatal ? b.fatal : defaultFatal;
  }
  fatal(message);
  // Reached only when the handler returns. The null result makes every wrapper return empty text
  // or 0.
  return nullptr;
}

template <typename Fn>
Fn bind(const char* file, const char* exportUtf8) {
  // Nothing checks that Fn matches the export's real signature; each caller must give the right
  // one.
  return reinterpret_cast<Fn>(resolve(file, exportUtf8));
}

// The text is copied at once, so the library's buffer need not stay valid after the call.
std::string copyText(const char* p) { return p ? std::string(p) : std::string(); }

using TextGetter = const char* (*)();

std::string callGetter(const char* exportUtf8) {
  auto fn = bind<TextGetter>(kOstrelFile, exportUtf8);
  return fn ? copyText(fn()) : std::string();
}

}  // namespace

void setProgramDirectory(const std::string& dir) {
  std::lock_guard lock(binding().m);
  binding().dir = dir;
}

const std::string& programDirectory() {
  Binding& b = binding();
  std::lock_guard lock(b.m);
  // The directory is filled in lazily. A later setProgramDirectory replaces it, and resolve then
  // uses the new directory for libraries not yet loaded.
  if (b.dir.empty()) b.dir = paths::programDirectory();
  return b.dir;
}

void setFatalHandler(FatalHandler handler) {
  std::lock_guard lock(binding().m);
  binding().fatal = std::move(handler);
}

std::string signIn(const std::string& account, const std::string& password, const std::string& checkCode) {
  using Fn = const char* (*)(const char*, const char*, const char*);
  auto fn = bind<Fn>(kOstrelFile, exports::kSignIn);
  return fn ? copyText(fn(account.c_str(), password.c_str(), checkCode.c_str())) : std::string();
}
std::string signInStatus() { return callGetter(exports::kSignInStatus); }
std::string signInMessage() { return callGetter(exports::kSignInMessage); }
std::string memberName() { return callGetter(exports::kMemberName); }
std::string memberNumber() { return callGetter(exports::kMemberNumber); }
std::string memberLevel() { return callGetter(exports::kMemberLevel); }
std::string lastSignInAddress() { return callGetter(exports::kLastSignInAddress); }
std::string avatarAddress() { return callGetter(exports::kAvatarAddress); }
std::int32_t signOut() {
  using Fn = std::int32_t (*)();
  auto fn = bind<Fn>(kOstrelFile, exports::kSignOut);
  return fn ? fn() : 0;
}

std::string chooseLevel(std::int32_t level) {
  using Fn = const char* (*)(std::int32_t);
  auto fn = bind<Fn>(kPurviewFile, exports::kChooseLevel);
  return fn ? copyText(fn(level)) : std::string();
}
std::string levelTitle() {
  using Fn = const char* (*)();
  auto fn = bind<Fn>(kPurviewFile, exports::kLevelTitle);
  return fn ? copyText(fn()) : std::string();
}
std::uint32_t levelColour() {
  using Fn = std::int32_t (*)();
  auto fn = bind<Fn>(kPurviewFile, exports::kLevelColour);
  // The conversion keeps the bit pattern, so a returned -1 becomes 0xFFFFFFFF.
  return fn ? static_cast<std::uint32_t>(fn()) : 0u;
}

}  // namespace vidorra::libs
