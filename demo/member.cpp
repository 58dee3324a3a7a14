/*
 * Runs a small member web site on an httplib server, answering in UTF-8. Sign-in takes a form
 * POST, checks the check code against the host name, matches a fixed account and records a random
 * session id in a map guarded by a mutex. The id goes back in a cookie and later requests are
 * resolved through it. mount sends every /home/index.php request through one handler that picks a
 * page by the "r" query argument. Avatar JPEGs are drawn once in the constructor and are only read
 * after that.
 */
#include "demo/member.h"

#include <httplib.h>

#include <cctype>
#include <cstdio>

#include "demo/pictures.h"
#include "demo/random.h"
#include "web/text/gbk.h"

namespace demo {
namespace {

// The session cookie's name. signIn sets it, sessionAccount and endSession read it, and the logout
// route clears it with Max-Age=0.
constexpr const char* kCookie = "TAVRELSID";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Indexed directly by MemberAccount::level, so entry 0 is unused and levels 1 to 8 pick their
// titles.
const char* kLevelTitles[] = {"",         "游客",     "普通会员", "注册会员", "铁牌会员",
                              "银牌会员", "金牌会员", "钻石会员", "双钻会员"};

// The same string is the key in avatars_, the img src on the home page and the path the avatar
// route looks up. For example, number 10003 gives /home/uploads/avatar/10003.jpg.
std::string avatarPath(const MemberAccount& a) { return "/home/uploads/avatar/" + std::to_string(a.number) + ".jpg"; }

// Returns -1 for a character that is not a hex digit, so formDecode can leave a broken escape as
// it stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The "r" argument of the query part of a request target.
std::string routeOf(const std::string& target) {
  const auto q = target.find('?');
  // With no query part the route is empty, and the handler falls through to the home page.
  if (q == std::string::npos) return {};
  // The value comes back decoded, and the first "r" field wins.
  for (const auto& [k, v] : formFields(target.substr(q + 1)))
    if (k == "r") return v;
  return {};
}

// Splits the header on ';' and drops leading spaces from each part. A part counts only if the name
// is followed directly by '=', so "TAVRELSIDX=1" does not match "TAVRELSID". For example, "a=1;
// TAVRELSID=abc" gives "abc". An absent cookie gives an empty string.
std::string cookieValue(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    auto end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=')
      return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

}  // namespace

const std::vector<MemberAccount>& memberAccounts() {
  // Built once on first call. An account's index in this vector is the account number stored in
  // sessions_ and passed to the page builders.
  static const std::vector<MemberAccount> accounts = {
      // name, password, number, level, avatar, member tables, locked
      {"vguest", "603981", 10000, 1, true, 1, false},       {"vmember1", "lv1pass", 10001, 1, true, 1, false},
      {"vmember2", "lv2pass", 10002, 2, true, 1, false},    {"vmember3", "lv3pass", 10003, 3, true, 1, false},
      {"vmember4", "lv4pass", 10004, 4, true, 1, false},    {"vmember5", "lv5pass", 10005, 5, true, 1, false},
      {"vmember6", "lv6pass", 10006, 6, true, 1, false},    {"vmember7", "lv7pass", 10007, 7, true, 1, false},
      {"vmember8", "lv8pass", 10008, 8, true, 1, false},    {"vnoavatar", "nopic555", 10020, 5, false, 1, false},
      {"vtwotables", "twice666", 10021, 6, true, 2, false}, {"vnotable", "empty444", 10022, 4, true, 0, false},
      {"vlocked", "locked777", 10023, 7, true, 1, true},    {"影音达人", "yyd2026", 10024, 7, true, 1, false},
      {"vsymbol", "a&b=c", 10025, 2, true, 1, false},
  };
  return accounts;
}

std::string formDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The body is split on '&' before anything is decoded, so an encoded "%26" stays inside its value.
// The password "a&b=c" must arrive as "a%26b%3Dc". Empty fields are skipped: "a=1&&b" gives
// (a,"1") and (b,""), and an empty body gives no fields.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    auto end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(pos, end - pos);
    if (!field.empty()) {
      const auto eq = field.find('=');
      if (eq == std::string::npos) out.emplace_back(formDecode(field), "");
      else out.emplace_back(formDecode(field.substr(0, eq)), formDecode(field.substr(eq + 1)));
    }
    pos = end + 1;
  }
  return out;
}

// Each avatar is keyed by its path. Its picture comes from the seed XOR the member number, so
// pictures differ between accounts and between seeds. The map is filled before mount and never
// changed, which lets the avatar route read it without the mutex.
MemberSite::MemberSite(std::uint64_t seed, std::string host) : seed_(seed), host_(std::move(host)) {
  for (const MemberAccount& a : memberAccounts())
    if (a.avatar) avatars_[avatarPath(a)] = demoJpeg(seed_ ^ static_cast<std::uint64_t>(a.number), 96, 96);
}

// Includes host_, so the marker also shows which host answered.
std::string MemberSite::successMarker() const { return "<title>Tavrel官方网(" + host_ + ")</title>"; }

// Returns an index into memberAccounts(). A missing or empty cookie returns without taking the
// lock.
std::optional<std::size_t> MemberSite::sessionAccount(const std::string& cookieHeader) {
  const std::string id = cookieValue(cookieHeader, kCookie);
  if (id.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::string MemberSite::newSession(std::size_t account) {
  std::lock_guard lock(mutex_);
  // Keyed by the seed, the tag 90 and a counter that grows under the lock. Ids are repeatable for
  // one seed but differ from session to session. Two 64-bit draws make 32 hex digits, which fit in
  // the 40-byte buffer with the terminator.
  Rng r{seed_, 90, ++sessionCounter_};
  char id[40];
  std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(r.next()),
                static_cast<unsigned long long>(r.next()));
  sessions_[id] = account;
  return id;
}

// True only if a session was removed. Stored ids are never empty, so a request without the cookie
// removes nothing.
bool MemberSite::endSession(const std::string& cookieHeader) {
  const std::string id = cookieValue(cookieHeader, kCookie);
  std::lock_guard lock(mutex_);
  return sessions_.erase(id) > 0;
}

std::string MemberSite::lastAddress(std::size_t account) const {
  // Derived from the seed, the tag 91 and the account, and never stored. Every page shows the same
  // address for an account during a run. The first octet is 58 to 223 and the last is 2 to 253.
  Rng r{seed_, 91, account};
  return std::to_string(r.range(58, 223)) + "." + std::to_string(r.range(1, 254)) + "." +
         std::to_string(r.range(1, 254)) + "." + std::to_string(r.range(2, 253));
}

// title is a whole title element supplied by the caller. The document is UTF-8 with CRLF line
// ends.
std::string MemberSite::page(const std::string& title, const std::string& body) const {
  return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=utf-8\" />\r\n" +
         title + "\r\n</head>\r\n<body>\r\n" + body + "\r\n</body>\r\n</html>\r\n";
}

// Signed in, the page shows the avatar (only if the account has one), the name and a logout link.
// Otherwise it shows login and register links. The title is always successMarker(), and this page
// is also the body of a successful signIn.
std::string MemberSite::homePage(std::optional<std::size_t> account) const {
  std::string b =
      "<div class=\"header\">\r\n  <div class=\"logo\"><a href=\"/home/index.php\">Tavrel</a></div>\r\n"
      "  <div class=\"userbar\">\r\n";
  b += "<!--判断会员是否登陆-->\r\n                ";
  if (account) {
    const MemberAccount& a = memberAccounts()[*account];
    if (a.avatar) b += "<img src=\"" + avatarPath(a) + "\" width=\"30\" height=\"30\">";
    b += " 欢迎您，<a href=\"/home/index.php?r=member/index/welcome\">" + a.name +
         "</a> | <a href=\"/home/index.php?r=member/index/logout\">退出</a>\r\n";
  } else {
    b += "<a href=\"/home/index.php?r=member/index/login\">登录</a> | "
         "<a href=\"/home/index.php?r=member/index/regist\">注册</a>\r\n";
  }
  b += "  </div>\r\n</div>\r\n<div class=\"main\">\r\n  <h2>Tavrel 官方网</h2>\r\n"
       "  <p>欢迎来到 Tavrel 官方网。会员可在会员中心查看积分、等级与登录记录。</p>\r\n</div>";
  return page(successMarker(), b);
}

// Without a session only a sign-in prompt is returned.
std::string MemberSite::welcomePage(std::optional<std::size_t> account) const {
  if (!account) {
    return page("<title>请先登录 - Tavrel官方网</title>",
                "<p>您还没有登录，请先<a href=\"/home/index.php?r=member/index/login\">登录</a>。</p>");
  }
  const MemberAccount& a = memberAccounts()[*account];
  // Renders four label and value pairs as a two-by-two table, with each value in blue.
  const auto table = [](const std::string& n1, const std::string& v1, const std::string& n2, const std::string& v2,
                        const std::string& n3, const std::string& v3, const std::string& n4, const std::string& v4) {
    return "    <table class=\"member\">\r\n"
           "      <tr>\r\n"
           "         <td>" +
           n1 + "<font color=\"blue\">" + v1 +
           "</font></td>\r\n"
           "         <td>" +
           n2 + "<font color=\"blue\">" + v2 +
           "</font></td>\r\n"
           "      </tr>\r\n"
           "      <tr>\r\n"
           "         <td>" +
           n3 + "<font color=\"blue\">" + v3 +
           "</font></td>\r\n"
           "         <td>" +
           n4 + "<font color=\"blue\">" + v4 +
           "</font></td>\r\n"
           "      </tr>\r\n"
           "    </table>\r\n";
  };
  std::string b = "<h3>会员中心 - 欢迎页</h3>\r\n";
  // memberTables 0 shows a maintenance notice instead of the member table and level line.
  if (a.memberTables == 0) {
    b += "    <p>会员资料正在维护中，请稍后再来。</p>\r\n";
  } else {
    b += table("用户名：", a.name, "会员ID：", std::to_string(a.number), "会员组：", std::to_string(a.level),
               "上次登录IP：", lastAddress(*account));
    b += "    <p>当前等级：" + std::string(kLevelTitles[a.level]) + "</p>\r\n";
  }
  // memberTables 2 adds a referrer table. Index 8 in memberAccounts() is vmember8, so
  // lastAddress(8) matches the address that account sees on its own page.
  if (a.memberTables == 2) {
    b += "    <h4>推荐人</h4>\r\n";
    b += table("用户名：", "vmember8", "会员ID：", "10008", "会员组：", "8", "上次登录IP：", lastAddress(8));
  }
  return page("<title>会员中心 - Tavrel官方网</title>", b);
}

// Without a session this is the login form, which posts its fields to the same route. With a
// session it lists the name and level title.
std::string MemberSite::centrePage(std::optional<std::size_t> account) const {
  if (!account) {
    return page("<title>会员登录 - Tavrel官方网</title>",
                "<form method=\"post\" action=\"/home/index.php?r=member/index/login\">\r\n"
                "  用户名：<input name=\"name\" /><br />\r\n"
                "  密码：<input name=\"word\" type=\"password\" /><br />\r\n"
                "  <input type=\"hidden\" name=\"cooktime\" value=\"0\" />\r\n"
                "  验证码：<input name=\"checkcode\" /><br />\r\n"
                "  <input type=\"submit\" value=\"登录\" />\r\n</form>");
  }
  const MemberAccount& a = memberAccounts()[*account];
  return page("<title>会员中心 - Tavrel官方网</title>",
              "<h3>会员中心</h3>\r\n<ul>\r\n<li>用户名：" + a.name + "</li>\r\n<li>会员等级：" + kLevelTitles[a.level] +
                  "</li>\r\n<li><a href=\"/home/index.php?r=member/index/welcome\">"
                  "我的资料</a></li>\r\n<li><a href=\"/home/index.php\">返回首页</a></li>\r\n</ul>");
}

std::string MemberSite::registerPage() const {
  return page("<title>会员注册 - Tavrel官方网</title>",
              "<h3>会员注册</h3>\r\n<p>新会员注册暂时关闭，已有账号请直接"
              "<a href=\"/home/index.php?r=member/index/login\">登录</a>。</p>\r\n"
              "<form>\r\n  用户名：<input name=\"name\" disabled /><br />\r\n"
              "  密码：<input type=\"password\" disabled /><br />\r\n</form>");
}

// The text is shown in a script alert, the browser goes back one page, and the text is repeated in
// a div.
std::string MemberSite::messagePage(const std::string& text) const {
  return page("<title>提示信息 - Tavrel官方网</title>", "<script type=\"text/javascript\">alert('" + text +
                                                            "');history.go(-1);</script>\r\n"
                                                            "<div class=\"message\">" +
                                                            text + "</div>");
}

MemberSite::Answer MemberSite::signIn(const std::string& body) {
  std::string name, word, checkcode;
  // A repeated field name keeps its last value.
  for (const auto& [k, v] : formFields(body)) {
    if (k == "name") name = v;
    else if (k == "word") word = v;
    else if (k == "checkcode") checkcode = v;
  }
  // The check code must equal host_ exactly and is tested before any account lookup.
  if (checkcode != host_) return {messagePage("验证码错误，请重新输入！"), {}};
  const auto& accounts = memberAccounts();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const MemberAccount& a = accounts[i];
    // Account names arrive as GBK bytes from the program and as UTF-8
    // from a browser; both name the same account.
    if (name != a.name && name != vidorra::gbkFromUtf8(a.name)) continue;
    // The first account whose name matches decides the result. A wrong password or a locked
    // account stops the search and gets the same reply as an unknown name.
    if (word != a.password || a.locked) break;
    const std::string id = newSession(i);
    // On success the body is the home page with the new session already applied, plus the cookie
    // to set.
    return {homePage(i), std::string(kCookie) + "=" + id + "; path=/; HttpOnly"};
  }
  return {messagePage("用户名或密码错误，或者您的账户已被锁定！"), {}};
}

void MemberSite::mount(httplib::Server& server) {
  // A POST to the login route signs in and a GET shows the login or centre page. Logout clears the
  // cookie with any method, even without a session. An unknown or missing route gives the home
  // page.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    const std::string route = routeOf(req.target);
    const std::string cookies = req.get_header_value("Cookie");
    if (route == "member/index/login" && req.method == "POST") {
      Answer a = signIn(req.body);
      if (!a.setCookie.empty()) res.set_header("Set-Cookie", a.setCookie);
      res.set_content(a.body, kHtml);
    } else if (route == "member/index/logout") {
      endSession(cookies);
      res.set_header("Set-Cookie", std::string(kCookie) + "=deleted; path=/; Max-Age=0");
      res.set_content(page("<title>退出登录 - Tavrel官方网</title>",
                           "<script type=\"text/javascript\">alert('您已成功退出~');"
                           "location.href='/home/index.php';</script>"),
                      kHtml);
    } else if (route == "member/index/welcome") {
      res.set_content(welcomePage(sessionAccount(cookies)), kHtml);
    } else if (route == "member/index/login") {
      res.set_content(centrePage(sessionAccount(cookies)), kHtml);
    } else if (route == "member/index/regist") {
      res.set_content(registerPage(), kHtml);
    } else {
      res.set_content(homePage(sessionAccount(cookies)), kHtml);
    }
  };
  server.Get("/home/index.php", handler);
  server.Post("/home/index.php", handler);
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/home/index.php"); });
  // Only pre-drawn paths are found, so a number without an avatar, or no such account, gets 404.
  server.Get(R"(/home/uploads/avatar/(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
    auto it = avatars_.find(req.path);
    if (it == avatars_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(it->second, "image/jpeg");
  });
}

}  // namespace demo
