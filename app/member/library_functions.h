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

// The libraries' export names (UTF-8; each library exports them in GBK).
namespace exports {
inline constexpr const char* kSignIn = "登录官方网";
inline constexpr const char* kSignInStatus = "登录返回信息_C";
inline constexpr const char* kSignInMessage = "返回内容_C";
inline constexpr const char* kMemberName = "当前用户_C";
inline constexpr const char* kMemberNumber = "会员ID_C";
inline constexpr const char* kMemberLevel = "当前权限组_C";
inline constexpr const char* kLastSignInAddress = "上次登录IP_C";
inline constexpr const char* kAvatarAddress = "返回头像地址_C";
inline constexpr const char* kSignOut = "POST提交_X";
inline constexpr const char* kChooseLevel = "数据判断";
inline constexpr const char* kLevelTitle = "信息_返回标题";
inline constexpr const char* kLevelColour = "信息_返回颜色";
}  // namespace exports

// Ostrel.so: signs in (account, password, check code) and out; the getters
// read what the last sign-in left (a null text from the library reads as "").
std::string signIn(const std::string& account, const std::string& password, const std::string& checkCode);
std::string signInStatus();   // "登录失败" and the like
std::string signInMessage();  // the site's message on a failure
std::string memberName();
std::string memberNumber();
std::string memberLevel();  // the level number, as text
std::string lastSignInAddress();
std::string avatarAddress();
std::int32_t signOut();

// purview.so: chooses a level, then gives its title and colour.
std::string chooseLevel(std::int32_t level);
std::string levelTitle();
std::uint32_t levelColour();

}  // namespace vidorra::libs
