/*
 * Builds the member site's sign-in form body and reads what the site sends back. The answers are
 * judged by searching their raw UTF-8 bytes for fixed marker strings. The welcome page is the
 * exception: it arrives as GBK and is matched by an ASCII-only pattern, since GBK keeps ASCII
 * bytes unchanged. The caller posts the body from signInBody, passes the answer to classifyAnswer
 * and takes the GBK text to show from answerMessage.
 */
#include "ostrel/sign_in.h"

#include <string.h>

#include "web/regex/regex_object.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

namespace ostrel {
namespace {

using namespace vidorra::literals;

// The two error notices of the site, as UTF-8 bytes, each cut two bytes
// into its final character: the site's own notices end in that character
// followed by a full stop, and the cut prefix is what has always been
// searched for.
constexpr std::string_view kCheckCodeNotice = "验证码错误，请重新输入";
constexpr std::string_view kAccountNotice = "用户名或密码错误，或者您的账户已被锁定";
constexpr std::string_view kCheckCodeMarker = kCheckCodeNotice.substr(0, 32);
constexpr std::string_view kAccountMarker = kAccountNotice.substr(0, 56);
static_assert(kCheckCodeNotice.size() == 33 && kAccountNotice.size() == 57);

// "'您已成功退出~" as UTF-8.
constexpr std::string_view kSignOutMarker = "'您已成功退出~";
static_assert(kSignOutMarker.size() == 20);

// Avatar markers on the home page, UTF-8.
constexpr std::string_view kAvatarStart =
    "<!--判断会员是否登陆-->\r\n"
    "                "
    "<img src=\"";
constexpr std::string_view kAvatarEnd = "\" width=\"30\" height=\"30\">";
// The asserts fix the byte counts: 31 for the UTF-8 comment tag (4 for "<!--", 8 characters of 3
// bytes, 3 for "-->"), 2 for CRLF, 16 spaces and 10 for the image start, so a change of encoding
// or whitespace stops the build.
static_assert(kAvatarStart.size() == 31 + 2 + 16 + 10 && kAvatarEnd.size() == 25);

// One table cell: the nine leading spaces must match the page's indentation, a lazy skip reaches
// the blue font, and a lazy group captures only that font's text.
constexpr std::string_view kCell = "         <td>.*?<font color=\"blue\">(.*?)</font></td>";

bool contains(std::string_view text, std::string_view marker) {
  // string_view::find of an empty view returns 0, so without the emptiness check an empty marker
  // would match every body.
  return !marker.empty() && text.find(marker) != std::string_view::npos;
}

}  // namespace

std::string formEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Worked example: "a b&" gives "a+b%26", because '&' is 0x26, so c >> 4 is 2 and c & 0x0F is
    // 6.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Only ':' and '/' are escaped, so a base "a:/b" gives "a%3A%2Fb%2Fhome%2F".
std::string returnAddress(std::string_view memberSiteBase) {
  std::string out;
  const std::string address = std::string(memberSiteBase) + "/home/";
  for (const char c : address) {
    if (c == ':') out += "%3A";
    else if (c == '/') out += "%2F";
    else out += c;
  }
  return out;
}

std::string signInBody(std::string_view account, std::string_view password, std::string_view checkCode,
                       std::string_view memberSiteBase) {
  // Room for the whole body at once: a growing text would leave copies of
  // the password behind in freed memory. The encoded password is wiped.
  std::string encodedPassword = formEncode(password);
  std::string body;
  // The constants are the literal lengths of "name=", "&word=", "&cooktime=0&checkcode=" and
  // "&returnurl=". Size times 3 bounds each encoded value, and 16 covers the 10 bytes of the
  // encoded "/home/".
  body.reserve(5 + account.size() * 3 + 6 + encodedPassword.size() + 22 + checkCode.size() + 11 +
               memberSiteBase.size() * 3 + 16);
  body += "name=";
  body += formEncode(account);
  body += "&word=";
  body += encodedPassword;
  ::explicit_bzero(encodedPassword.data(), encodedPassword.size());
  body += "&cooktime=0&checkcode=";
  body += checkCode;
  body += "&returnurl=";
  body += returnAddress(memberSiteBase);
  return body;
}

Answer classifyAnswer(std::string_view body, std::string_view successMarker) {
  if (contains(body, successMarker)) return Answer::success;
  if (contains(body, kCheckCodeMarker)) return Answer::checkCodeError;
  if (contains(body, kAccountMarker)) return Answer::accountError;
  return Answer::unrecognised;
}

const std::string& answerMessage(Answer answer) {
  switch (answer) {
    case Answer::success: return "登录成功！"_gbk;
    case Answer::checkCodeError: return "验证码错误，请重新输入！"_gbk;
    case Answer::accountError: return "用户名或密码错误，或者您的账户已被锁定！"_gbk;
    case Answer::unrecognised: break;
  }
  // An unrecognised answer gets a function-local empty string, so the returned reference still
  // outlives the call.
  static const std::string none;
  return none;
}

std::string avatarPathOf(const std::string& homePage) {
  std::string start(kAvatarStart);
  std::string end(kAvatarEnd);
  return vidorra::textBetween(homePage, start, end);
}

const std::string& memberTablePattern() {
  // Built once on first use: two table rows of two cells each, giving four groups in page order.
  static const std::string pattern = [] {
    std::string p;
    p += "      <tr>\r\n";
    p += kCell;
    p += "\r\n";
    p += kCell;
    p += "\r\n      </tr>\r\n      <tr>\r\n";
    p += kCell;
    p += "\r\n";
    p += kCell;
    p += "\r\n      </tr>";
    return p;
  }();
  return pattern;
}

std::optional<MemberData> readMemberTable(std::string_view welcomePageGbk) {
  vidorra::RegexObject regex;
  regex.execute(memberTablePattern(), welcomePageGbk);
  if (regex.matchCount() < 1) return std::nullopt;
  // The four captured cells go into the fields in pattern order: first row's two cells, then
  // second row's two.
  return MemberData{regex.subMatchText(1, 1), regex.subMatchText(1, 2), regex.subMatchText(1, 3),
                    regex.subMatchText(1, 4)};
}

bool isSignOutAnswer(std::string_view body) { return contains(body, kSignOutMarker); }

}  // namespace ostrel
