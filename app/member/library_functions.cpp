#include "app/member/library_functions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "web/text/gbk.h"

namespace vidorra::libs {
namespace {

struct Binding {
  std::mutex m;
  std::string dir;
  FatalHandler fatal;
  std::unordered_map<std::string, void*> libraries;  // file -> handle, kept until exit
  std::unordered_map<std::string, void*> functions;  // file + "\n" + export -> address
};

Binding& binding() {
  static Binding* b = new Binding;  // never destroyed: libraries stay loaded until exit
  return *b;
}

std::string ownDirectory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void defaultFatal(const std::string& message) {
  std::fprintf(stderr, "Vidorra: %s\n", message.c_str());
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
    void*& lib = b.libraries[file];
    if (!lib) {
      const std::string path = (b.dir.empty() ? ownDirectory() : b.dir) + "/" + file;
      lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* fn = lib ? ::dlsym(lib, gbkFromUtf8(exportUtf8).c_str()) : nullptr;
    if (fn) return b.functions[key] = fn;
    message = lib ? std::string("library ") + file + " has no function " + exportUtf8
                  : std::string("cannot load library ") + file + " for function " + exportUtf8;
    if (!lib) b.libraries.erase(file);
    fatal = b.fatal ? b.fatal : defaultFatal;
  }
  fatal(message);
  return nullptr;
}

template <typename Fn>
Fn bind(const char* file, const char* exportUtf8) {
  return reinterpret_cast<Fn>(resolve(file, exportUtf8));
}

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
  if (b.dir.empty()) b.dir = ownDirectory();
  return b.dir;
}

void setFatalHandler(FatalHandler handler) {
  std::lock_guard lock(binding().m);
  binding().fatal = std::move(handler);
}

std::string 登录官方网(const std::string& account, const std::string& password, const std::string& checkCode) {
  using Fn = const char* (*)(const char*, const char*, const char*);
  auto fn = bind<Fn>(kOstrelFile, "登录官方网");
  return fn ? copyText(fn(account.c_str(), password.c_str(), checkCode.c_str())) : std::string();
}
std::string 登录返回信息_C() { return callGetter("登录返回信息_C"); }
std::string 返回内容_C() { return callGetter("返回内容_C"); }
std::string 当前用户_C() { return callGetter("当前用户_C"); }
std::string 会员ID_C() { return callGetter("会员ID_C"); }
std::string 当前权限组_C() { return callGetter("当前权限组_C"); }
std::string 上次登录IP_C() { return callGetter("上次登录IP_C"); }
std::string 返回头像地址_C() { return callGetter("返回头像地址_C"); }
std::int32_t POST提交_X() {
  using Fn = std::int32_t (*)();
  auto fn = bind<Fn>(kOstrelFile, "POST提交_X");
  return fn ? fn() : 0;
}

std::string 数据判断(std::int32_t level) {
  using Fn = const char* (*)(std::int32_t);
  auto fn = bind<Fn>(kPurviewFile, "数据判断");
  return fn ? copyText(fn(level)) : std::string();
}
std::string 信息_返回标题() {
  using Fn = const char* (*)();
  auto fn = bind<Fn>(kPurviewFile, "信息_返回标题");
  return fn ? copyText(fn()) : std::string();
}
std::uint32_t 信息_返回颜色() {
  using Fn = std::int32_t (*)();
  auto fn = bind<Fn>(kPurviewFile, "信息_返回颜色");
  return fn ? static_cast<std::uint32_t>(fn()) : 0u;
}

}  // namespace vidorra::libs
