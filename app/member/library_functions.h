// The program's table of library functions: each function the program
// calls in the sign-in library (Ostrel.so) and the level library
// (purview.so), by library file and export name. A library is loaded from
// the program's directory on the first call of one of its functions and
// stays loaded; a library that cannot be loaded, or an export it lacks,
// stops the program with a fatal error naming both.
//
// Texts cross as zero-terminated GBK. A text a library returns stays the
// library's: the wrappers copy it at once into a std::string.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vidorra::libs {

inline constexpr const char* kOstrelFile = "Ostrel.so";
inline constexpr const char* kPurviewFile = "purview.so";

// Directory the libraries are loaded from (default: the program's own).
void setProgramDirectory(const std::string& dir);
const std::string& programDirectory();

// Called with the fatal message when a library or export cannot be bound;
// the default shows the message and ends the program. Tests replace it.
using FatalHandler = std::function<void(const std::string& messageUtf8)>;
void setFatalHandler(FatalHandler handler);

// Ostrel
std::string 登录官方网(const std::string& account, const std::string& password, const std::string& checkCode);
// Getters: nullopt-free — a null pointer from the library reads as "".
std::string 登录返回信息_C();
std::string 返回内容_C();
std::string 当前用户_C();
std::string 会员ID_C();
std::string 当前权限组_C();
std::string 上次登录IP_C();
std::string 返回头像地址_C();
std::int32_t POST提交_X();

// purview
std::string 数据判断(std::int32_t level);
std::string 信息_返回标题();
std::uint32_t 信息_返回颜色();

}  // namespace vidorra::libs
