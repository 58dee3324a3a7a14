// Starts the real vidorra-demo-sites executable on free ports and checks its
// three sites over loopback HTTP: the pages must be matched by the patterns
// and markers the program uses, and sign-in, sessions and sign-out must
// behave like the member site.
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/demo_process.h"
#include "web/config/settings.h"
#include "web/regex/regex_object.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

namespace {

using Groups = std::vector<std::string>;  // group 0 is the whole match

// All matches of a pattern, run by the program's own regular-expression
// object with the options every page parser uses (letter case ignored,
// multi-line, global). Pattern, subject and groups are UTF-8 here; the
// object works on GBK, as the program does. Group 0 is the whole match.
std::vector<Groups> matchAll(const std::string& pattern, const std::string& subject) {
  std::vector<Groups> out;
  vidorra::RegexObject re;
  // The pattern and subject are converted to GBK before the object runs, as the page parsers do. A
  // pattern that will not compile records a test failure and gives an empty list, so the caller
  // sees no matches at all.
  if (!re.execute(vidorra::gbkFromUtf8(pattern), vidorra::gbkFromUtf8(subject))) {
    ADD_FAILURE() << "pattern does not compile: " << pattern;
    return out;
  }
  // The group count belongs to the pattern, so it is read once and used for every match.
  const int groups = re.subMatchCount();
  // Matches and their groups are numbered from 1 in the object, while the returned list is
  // numbered from 0.
  for (int i = 1; i <= re.matchCount(); ++i) {
    // Element 0 of each entry is the whole match, converted back to UTF-8, so callers index groups
    // 1 to n directly.
    Groups g{vidorra::utf8FromGbk(re.matchText(i))};
    for (int k = 1; k <= groups; ++k) g.push_back(vidorra::utf8FromGbk(re.subMatchText(i, k)));
    out.push_back(std::move(g));
  }
  return out;
}

// Text between the first start marker and the first end marker after it,
// through the program's own textBetween; empty when either is missing.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  // Both markers are converted to GBK so they are compared with the GBK bytes of the text; only
  // the result is converted back.
  std::string left = vidorra::gbkFromUtf8(start), right = vidorra::gbkFromUtf8(end);
  return vidorra::utf8FromGbk(vidorra::textBetween(vidorra::gbkFromUtf8(text), left, right));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Status stays 0 when no HTTP reply arrived, for example when the connection is refused. Tests use
// that to tell that nothing listens on an address.
struct Reply {
  long status = 0;
  std::string body;
  std::string headers;
  double seconds = 0;
};

// libcurl write callback, used for both the body and the headers. Returning the full byte count
// tells libcurl that everything was taken; any other count would end the transfer with an error.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One HTTP exchange over loopback; cookie is sent as the Cookie header.
Reply fetch(const std::string& url, const std::string* postBody = nullptr, const std::string& cookie = {}) {
  Reply r;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The "*" no-proxy list keeps any proxy set in the environment out of these loopback requests.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // The 30-second limit bounds a hung exchange while leaving room for the deliberately slow
  // category.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  // The cookie string is sent as given, for example "TAVRELSID=abc". An empty string sends no
  // Cookie header.
  if (!cookie.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, cookie.c_str());
  if (postBody) {
    // Setting post fields makes the request a POST. The explicit size means the body is taken by
    // length, so an empty body, as sign-out sends, still gives a POST with no content.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  const auto t0 = std::chrono::steady_clock::now();
  // The response code is read only when the transfer succeeded, so a failed transport leaves
  // status 0.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  // The elapsed time is measured around the whole perform call, including a failed one; the
  // slow-category test reads it.
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  curl_easy_cleanup(c);
  return r;
}

// The session cookie ("NAME=value") set by a reply, or empty.
std::string sessionCookie(const Reply& r) {
  // Only the first Set-Cookie header is looked at, and the header name must appear with exactly
  // this letter case.
  const auto at = r.headers.find("Set-Cookie: ");
  if (at == std::string::npos) return {};
  // The cookie ends at the first ';' or line end. For "Set-Cookie: TAVRELSID=abc; path=/" the
  // result is "TAVRELSID=abc".
  const auto end = r.headers.find_first_of(";\r\n", at);
  // 12 is the length of "Set-Cookie: ", so the substring starts right after the header name.
  const std::string c = r.headers.substr(at + 12, end - at - 12);
  // A cookie that contains "=deleted" clears the session rather than setting one, so it counts as
  // no session.
  return c.find("=deleted") == std::string::npos ? c : std::string();
}

// ---- the patterns and markers the program uses (UTF-8 here) ----

const std::string kRowA =
    "<TR bgcolor=\".*?\"> \n          <td>(.*?)</td>\n          <td> <a href=\"(.*?)\">(.*?)</a>\n(.*?)</td>\n"
    "          <th>(.*?)</th>";
// Compared with row layout A, this layout has a line break before the closing cell and must end
// with the closing row tag. The tests count on each table row being taken by exactly one of the
// two. In both, group 2 is the detail link, 3 the title, 4 the text after the link and 5 the size
// cell.
const std::string kRowB =
    "<TR bgcolor=\".*?\"> \n          <td>(.*?)</td>\n          <td> <a href=\"(.*?)\">(.*?)</a>\n(.*?)\n</td>\n"
    "          <th>(.*?)</th>\n        </tr>\n";
const std::string kPrev = "</a>  <a href=\"(.*?)\">上一页</a>";
const std::string kNext = "<a href=\"(.*?)\">下一页</a>";
// Group 1 is the current page and group 2 the page count, so "页次：<font color=red>3</font>/12 <b>"
// gives "3" and "12".
const std::string kCounter = "页次：<font color=red>(.*?)</font>/(.*?) <b>";
const std::string kOnlineTag = "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>";
// Group 1 is the download address, 2 the shown file name and 3 the size cell.
const std::string kLinkRow =
    "<td  align=\"left\" width=\"86%\"><input type=\"checkbox\" name=\".*?\" value=\".*?\">  <a "
    "href=\"(.*?)\">(.*?)</a>"
    "</td><td align=\"center\" nowrap>(.*?)</td>";

// Two table rows of two cells each with CRLF line ends. The four groups are the member name,
// number, level and the address cell.
std::string memberTablePattern() {
  const std::string cell = "         <td>.*?<font color=\"blue\">(.*?)</font></td>";
  return "      <tr>\r\n" + cell + "\r\n" + cell + "\r\n      </tr>\r\n      <tr>\r\n" + cell + "\r\n" + cell +
         "\r\n      </tr>";
}
// Group 1 is the column width and group 2 the column label.
const std::string kPluginHeader = "<td width=\"(.*?)\" align=\"center\" valign=\"middle\"><strong>(.*?)</strong></td>";
// Five groups per row. Group 4 is the hover title text and group 5 the download link.
std::string pluginRowPattern() {
  const std::string cell = "      <td width=\".*?\" height=\".*?\" align=\"center\" valign=\"middle\">";
  return "<tr>\r\n" + cell + "(.*?)</td>\r\n" + cell + "(.*?)</td>\r\n" + cell + "(.*?)</td>\r\n" + cell +
         "&lt;<a href=\"#\" title=\"(.*?)\">鼠标移此查看</a>&gt;</td>\r\n" + cell +
         "<a href=\"(.*?)\">点击下载</a></td>\r\n    </tr>";
}

// ---- the running sites, shared by all tests ----

vidorra::test::DemoSites* g_sites = nullptr;

// One demo-sites process serves the whole suite through the global pointer. s() is only valid
// between the suite's set-up and tear-down.
class DemoSites : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libcurl's global set-up has to run before any easy handle is made in fetch.
    curl_global_init(CURL_GLOBAL_ALL);
    // A fixed seed makes the generated pages repeat from run to run, which the paging test checks
    // by fetching a page twice.
    g_sites = new vidorra::test::DemoSites(VIDORRA_DEMO_SITES, {"--seed", "7"});
    ASSERT_TRUE(g_sites->running()) << g_sites->error;
    EXPECT_TRUE(g_sites->settingsProblems.empty());
  }
  static void TearDownTestSuite() {
    // stop returns the child's exit status, so 0 means the sites shut down cleanly.
    EXPECT_EQ(g_sites->stop(), 0) << "the sites must stop cleanly on SIGTERM";
    delete g_sites;
    g_sites = nullptr;
    curl_global_cleanup();
  }
  const vidorra::test::DemoSites& s() const { return *g_sites; }
  std::string listUrl(int n, int page) const {
    return s().catalogueBase + "/List000/Catalog_" + std::to_string(n) + "_T" + std::to_string(page) + ".html";
  }
};

TEST_F(DemoSites, PrintsItsAddressesAndWritesMatchingSettings) {
  EXPECT_EQ(s().catalogueBase.rfind("http://127.0.0.1:", 0), 0u) << s().catalogueBase;
  EXPECT_EQ(s().memberBase.rfind("http://127.0.0.2:", 0), 0u) << s().memberBase;
  EXPECT_EQ(s().serviceBase.rfind("http://127.0.0.3:", 0), 0u) << s().serviceBase;
  const vidorra::Settings& st = s().settings;
  EXPECT_EQ(st.catalogueSiteBase, s().catalogueBase);
  EXPECT_EQ(st.MemberSiteBase, s().memberBase);
  EXPECT_EQ(st.ServiceSiteBase, s().serviceBase);
  EXPECT_EQ(st.detailAdScriptAddress, s().catalogueBase + "/pagead/show_ads.js");
  EXPECT_EQ(st.detailSelectScriptAddress, s().catalogueBase + "/js/select.js");
  // The check code the settings carry is the member site's host address, the same string the
  // sign-in bodies send.
  EXPECT_EQ(st.LoginCheckCode, "127.0.0.2");
  EXPECT_EQ(st.LoginSuccessMarker, "<title>Tavrel官方网(127.0.0.2)</title>");
  EXPECT_EQ(st.GuestAccount, "vguest");
  EXPECT_EQ(fetch(st.detailAdScriptAddress).status, 200);
  EXPECT_EQ(fetch(st.detailSelectScriptAddress).status, 200);
  // Each site is bound to its own address only.
  const std::string port = s().memberBase.substr(s().memberBase.rfind(':'));
  // The member site's port on the catalogue's address gets no reply, so status stays 0.
  EXPECT_EQ(fetch("http://127.0.0.1" + port + "/home/index.php").status, 0);
}

TEST_F(DemoSites, EveryCategoryListPageMatchesTheRowPagingAndCounterPatterns) {
  int onePage = 0, fewPages = 0, manyPages = 0;
  int repeated = 0, caseOnly = 0, onlineSize = 0, onlineAfterLink = 0;
  // Each catalogue number of the category box, without the prompt row, is checked on its first
  // page.
  for (int n : {67, 68, 69, 70, 71, 72,  73,  228, 229, 209, 200, 74,  75,  76,  201, 77,  78,
                79, 80, 81, 82, 83, 84,  230, 85,  203, 86,  87,  89,  90,  217, 215, 216, 88,
                91, 92, 94, 95, 96, 188, 221, 222, 223, 224, 202, 206, 205, 189, 192}) {
    SCOPED_TRACE("catalogue " + std::to_string(n));
    const Reply r = fetch(listUrl(n, 1));
    ASSERT_EQ(r.status, 200);
    const auto a = matchAll(kRowA, r.body), b = matchAll(kRowB, r.body);
    const size_t rows = a.size() + b.size();
    // Each first page must have from 20 to 40 rows over both layouts, and each layout at least
    // once.
    EXPECT_GE(rows, 20u);
    EXPECT_LE(rows, 40u);
    EXPECT_FALSE(a.empty());
    EXPECT_FALSE(b.empty());
    // Every table row is taken by exactly one of the two patterns.
    size_t trs = 0;
    // Counts every "<TR bgcolor" in the page; stepping one byte past each hit keeps the search
    // moving. Equal counts mean that no row is matched twice or missed.
    for (size_t at = 0; (at = r.body.find("<TR bgcolor", at)) != std::string::npos; ++at) ++trs;
    EXPECT_EQ(rows, trs);
    const auto counter = matchAll(kCounter, r.body);
    ASSERT_EQ(counter.size(), 1u);
    EXPECT_EQ(counter[0][1], "1");
    const int pages = std::atoi(counter[0][2].c_str());
    (pages == 1 ? onePage : pages <= 5 ? fewPages : manyPages)++;
    // A first page never offers "上一页"; only later pages do.
    EXPECT_FALSE(contains(r.body, "上一页"));
    if (pages == 1) {
      EXPECT_FALSE(contains(r.body, "下一页"));
    } else {
      const auto next = matchAll(kNext, r.body);
      ASSERT_EQ(next.size(), 1u);
      EXPECT_EQ(next[0][1], "/List000/Catalog_" + std::to_string(n) + "_T2.html");
    }
    std::set<std::string> titlesA;
    std::map<std::string, std::string> foldedA;
    for (const auto& m : a) {
      titlesA.insert(m[3]);
      // The key is the title's GBK bytes, so layout-B titles can be compared in GBK with the
      // program's case-insensitive comparison.
      foldedA[vidorra::gbkFromUtf8(m[3])] = m[3];
      // Each boolean adds 0 or 1. The online tag is counted both in the size cell and after the
      // link.
      onlineSize += m[5] == kOnlineTag;
      onlineAfterLink += m[4] == kOnlineTag;
      EXPECT_EQ(m[2].rfind("/Soft/" + std::to_string(n) + "/", 0), 0u) << m[2];
    }
    for (const auto& m : b) {
      onlineSize += m[5] == kOnlineTag;
      // Exact repeats of a layout-A title in layout B count here; titles equal only when letter
      // case is ignored count in caseOnly.
      if (titlesA.count(m[3])) ++repeated;
      for (const auto& [gbk, title] : foldedA)
        if (title != m[3] && vidorra::gbkEqualsIgnoringCase(gbk, vidorra::gbkFromUtf8(m[3]))) ++caseOnly;
    }
  }
  EXPECT_GT(onePage, 0);
  EXPECT_GT(fewPages, 0);
  EXPECT_GT(manyPages, 0);
  EXPECT_GT(repeated, 0) << "titles repeated between the layouts";
  EXPECT_GT(caseOnly, 0) << "titles differing only in letter case";
  EXPECT_GT(onlineSize, 0);
  EXPECT_GT(onlineAfterLink, 0);
}

TEST_F(DemoSites, PagingLinksLeadThroughACategoryToItsLastPage) {
  const Reply first = fetch(listUrl(67, 1));
  // at(0) throws when the counter is missing, which fails the test instead of reading past the
  // end.
  const int pages = std::atoi(matchAll(kCounter, first.body).at(0)[2].c_str());
  ASSERT_GT(pages, 5);
  const Reply middle = fetch(listUrl(67, 3));
  ASSERT_EQ(middle.status, 200);
  EXPECT_EQ(matchAll(kPrev, middle.body).at(0)[1], "/List000/Catalog_67_T2.html");
  EXPECT_EQ(matchAll(kNext, middle.body).at(0)[1], "/List000/Catalog_67_T4.html");
  EXPECT_EQ(matchAll(kCounter, middle.body).at(0)[1], "3");
  const Reply last = fetch(listUrl(67, pages));
  ASSERT_EQ(last.status, 200);
  EXPECT_EQ(matchAll(kPrev, last.body).at(0)[1], "/List000/Catalog_67_T" + std::to_string(pages - 1) + ".html");
  EXPECT_FALSE(contains(last.body, "下一页"));
  // One page past the last one is not served.
  EXPECT_EQ(fetch(listUrl(67, pages + 1)).status, 404);
  // A number no catalogue has (93 is the walk catalogue, outside the categories).
  EXPECT_EQ(fetch(listUrl(999, 1)).status, 404);
  // The same seed gives the same page.
  EXPECT_EQ(fetch(listUrl(67, 3)).body, middle.body);
}

TEST_F(DemoSites, DetailPagesCarryTheSectionsAndDownloadTable) {
  const std::string& ad = s().settings.detailAdScriptAddress;
  const std::string& select = s().settings.detailSelectScriptAddress;
  // These start and end markers around the information block and the description are the ones the
  // detail page parser cuts between.
  const std::string infoStart =
      "<script type=\"text/javascript\"\r\nsrc=\"" + ad + "\">\r\n</script>\n\t\t\t\t</td>\n\t\t\t\t<td>";
  const std::string infoEnd = "</td>\n\t\t\t</tr>\n\t\t</table>\n\t\t<div id=\"xdcontent\">\n";
  const std::string descStart =
      "<script type=\"text/javascript\" src=\"" + select + "\"></script>\n\t\t\t\t<!-- google_ad_section_start -->";
  const std::string descEnd = "<!-- google_ad_section_end -->\n";

  const Reply list = fetch(listUrl(73, 1));
  // Rows of both layouts are checked together; row[2] is the detail link and row[3] the title.
  auto rows = matchAll(kRowA, list.body);
  for (auto& m : matchAll(kRowB, list.body)) rows.push_back(std::move(m));
  ASSERT_GE(rows.size(), 20u);
  bool shortName = false, longName = false, chineseName = false, httpLink = false;
  int complete = 0;
  std::set<std::string> checkedGaps;
  for (const auto& row : rows) {
    SCOPED_TRACE(row[2]);
    const Reply d = fetch(s().catalogueBase + row[2]);
    ASSERT_EQ(d.status, 200);
    // The detail page's heading must equal the title shown in the list.
    EXPECT_EQ(between(d.body, "<h1>", "</h1>"), row[3]);
    const std::string info = between(d.body, infoStart, infoEnd);
    const std::string desc = between(d.body, descStart, descEnd);
    const auto links = matchAll(kLinkRow, d.body);
    // Takes the three digits before ".html", so ".../7300103.html" gives "103".
    const std::string which = row[2].substr(row[2].size() - 8, 3);  // entry number within the category
    if (which == "101" || which == "102" || which == "103") checkedGaps.insert(which);
    // Entries 101, 102 and 103 each lack one part: the information block, the description, or the
    // download links.
    if (which == "101") {
      EXPECT_TRUE(info.empty());
    } else if (which == "102") {
      EXPECT_TRUE(desc.empty());
    } else if (which == "103") {
      EXPECT_TRUE(links.empty());
    } else {
      ++complete;
      EXPECT_TRUE(contains(info, "<div class=\"iptcom\" id=\"iptcomKind\">"));
      EXPECT_TRUE(contains(desc, "name=\"xd_pic\" alt=\""));
      // Every complete entry carries each of these tags and entities, so the program's markup
      // removal meets all of them.
      for (const char* markup : {"<br>", "<br/>", "<p>", "<strong>", "<b>", "<u>", "<em>", "&hellip;", "&nbsp;"})
        EXPECT_TRUE(contains(info + desc, markup)) << markup;
      EXPECT_GE(links.size(), 1u);
      EXPECT_LE(links.size(), 30u);
    }
    for (const auto& l : links) {
      // Download names are split at 23 GBK bytes into short and long ones; both kinds must occur.
      const size_t gbkBytes = vidorra::gbkFromUtf8(l[2]).size();
      shortName |= gbkBytes <= 23;
      longName |= gbkBytes > 23;
      // A UTF-8 length that differs from the GBK length means the name has non-ASCII characters.
      chineseName |= l[2].size() != gbkBytes;
      EXPECT_TRUE(l[1].rfind("ed2k://|file|", 0) == 0 || l[1].rfind(s().catalogueBase + "/down/", 0) == 0) << l[1];
      EXPECT_TRUE(contains(l[3], "MB")) << l[3];
      // Only the first plain HTTP download link is fetched, to keep the test short.
      if (!httpLink && l[1].rfind("http://", 0) == 0) {
        httpLink = true;
        EXPECT_EQ(fetch(l[1]).status, 200);
      }
    }
  }
  EXPECT_GT(complete, 0);
  EXPECT_EQ(checkedGaps.size(), 3u) << "entries without information block, description and links";
  EXPECT_TRUE(shortName && longName && chineseName && httpLink);
  EXPECT_EQ(fetch(s().catalogueBase + "/Soft/73/9999999.html").status, 404);
}

TEST_F(DemoSites, OneCategoryAnswersSlowly) {
  const Reply r = fetch(listUrl(189, 1));
  EXPECT_EQ(r.status, 200);
  // The slow category must take at least two seconds, long enough for the window tests to probe
  // during a load.
  EXPECT_GE(r.seconds, 2.0);
}

// ---- member site ----

std::string signInBody(const std::string& name, const std::string& word, const std::string& code) {
  // Values go into the form as they are, with no encoding, so callers pass encoded text where
  // needed; an unencoded '&' splits the field.
  return "name=" + name + "&word=" + word + "&cooktime=0&checkcode=" + code +
         "&returnurl=http%3A%2F%2F127.0.0.2%2Fhome%2F";
}

TEST_F(DemoSites, SignInAnswersByMarker) {
  const std::string url = s().memberBase + "/home/index.php?r=member/index/login";
  const std::string& marker = s().settings.LoginSuccessMarker;
  const std::string codeError = std::string("验证码错误，请重新输入").substr(0, 32);
  const std::string accountError = std::string("用户名或密码错误，或者您的账户已被锁定").substr(0, 56);
  struct Case {
    std::string name, word, code, expected;
  };
  const std::vector<Case> cases = {
      {"vmember4", "lv4pass", "127.0.0.2", marker},
      {"vmember4", "lv4pass", "wrong", codeError},
      {"vmember4", "lv4pass", "", codeError},
      {"vmember4", "nope", "127.0.0.2", accountError},
      {"nobody", "lv4pass", "127.0.0.2", accountError},
      {"vlocked", "locked777", "127.0.0.2", accountError},
      {"", "", "127.0.0.2", accountError},
      {vidorra::gbkFromUtf8("影音达人"), "yyd2026", "127.0.0.2", marker},        // GBK bytes as they stand
      {"%E5%BD%B1%E9%9F%B3%E8%BE%BE%E4%BA%BA", "yyd2026", "127.0.0.2", marker},  // percent-encoded UTF-8
      {"vsymbol", "a&b=c", "127.0.0.2", accountError},                           // unencoded: the field splits
      {"vsymbol", "a%26b%3Dc", "127.0.0.2", marker},
  };
  // Sign-in always answers 200; only the body and the cookie tell success from failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.word + " / " + c.code);
    const std::string body = signInBody(c.name, c.word, c.code);
    const Reply r = fetch(url, &body);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(contains(r.body, c.expected));
    // A session cookie must be set exactly when the sign-in succeeds.
    EXPECT_EQ(c.expected == marker, !sessionCookie(r).empty());
    if (c.expected != marker) {
      EXPECT_FALSE(contains(r.body, marker));
    }
  }
}

struct SignedIn {
  std::string cookie;
};
// Returns an empty cookie when the sign-in fails.
SignedIn signIn(const vidorra::test::DemoSites& s, const std::string& name, const std::string& word) {
  const std::string body = signInBody(name, word, "127.0.0.2");
  return {sessionCookie(fetch(s.memberBase + "/home/index.php?r=member/index/login", &body))};
}

TEST_F(DemoSites, HomeAndWelcomePagesFollowTheSession) {
  const std::string home = s().memberBase + "/home/index.php";
  const std::string welcome = s().memberBase + "/home/index.php?r=member/index/welcome";
  const std::string avatarStart = "<!--判断会员是否登陆-->\r\n                <img src=\"";
  const std::string avatarEnd = "\" width=\"30\" height=\"30\">";

  // Without a session the home page has no avatar between the markers.
  EXPECT_TRUE(between(fetch(home).body, avatarStart, avatarEnd).empty());
  EXPECT_TRUE(matchAll(memberTablePattern(), fetch(welcome).body).empty());
  // An unknown session cookie is treated the same as no cookie.
  EXPECT_TRUE(matchAll(memberTablePattern(), fetch(welcome, nullptr, "TAVRELSID=forged").body).empty());

  const SignedIn m = signIn(s(), "vmember3", "lv3pass");
  ASSERT_FALSE(m.cookie.empty());
  const std::string avatar = between(fetch(home, nullptr, m.cookie).body, avatarStart, avatarEnd);
  ASSERT_FALSE(avatar.empty());
  const Reply picture = fetch(s().memberBase + avatar);
  ASSERT_EQ(picture.status, 200);
  ASSERT_GT(picture.body.size(), 100u);
  // FF D8 is the JPEG start-of-image marker.
  EXPECT_EQ(picture.body.substr(0, 2), "\xFF\xD8");
  // A second fetch of the avatar returns the same bytes.
  EXPECT_EQ(fetch(s().memberBase + avatar).body, picture.body);

  const auto table = matchAll(memberTablePattern(), fetch(welcome, nullptr, m.cookie).body);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0][1], "vmember3");
  EXPECT_EQ(table[0][2], "10003");
  EXPECT_EQ(table[0][3], "3");
  // The fourth cell must be a dotted-quad address.
  EXPECT_EQ(matchAll("^\\d+\\.\\d+\\.\\d+\\.\\d+$", table[0][4]).size(), 1u);

  // Sign-out answers its marker and ends the session.
  const std::string empty;
  // Sign-out is a POST with an empty body and the session cookie.
  const Reply out = fetch(s().memberBase + "/home/index.php?r=member/index/logout", &empty, m.cookie);
  EXPECT_TRUE(contains(out.body, "'您已成功退出~"));
  // After sign-out the same cookie no longer opens the member table or shows the avatar.
  EXPECT_TRUE(matchAll(memberTablePattern(), fetch(welcome, nullptr, m.cookie).body).empty());
  EXPECT_TRUE(between(fetch(home, nullptr, m.cookie).body, avatarStart, avatarEnd).empty());
}

TEST_F(DemoSites, SpecialAccountsShapeTheirPages) {
  const std::string home = s().memberBase + "/home/index.php";
  const std::string welcome = s().memberBase + "/home/index.php?r=member/index/welcome";
  const std::string avatarStart = "<!--判断会员是否登陆-->\r\n                <img src=\"";

  // These special accounts give no avatar, two tables, and no table at all.
  const SignedIn noAvatar = signIn(s(), "vnoavatar", "nopic555");
  ASSERT_FALSE(noAvatar.cookie.empty());
  EXPECT_FALSE(contains(fetch(home, nullptr, noAvatar.cookie).body, avatarStart));
  EXPECT_EQ(matchAll(memberTablePattern(), fetch(welcome, nullptr, noAvatar.cookie).body).size(), 1u);

  const SignedIn two = signIn(s(), "vtwotables", "twice666");
  const auto tables = matchAll(memberTablePattern(), fetch(welcome, nullptr, two.cookie).body);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0][1], "vtwotables");

  const SignedIn none = signIn(s(), "vnotable", "empty444");
  ASSERT_FALSE(none.cookie.empty());
  EXPECT_TRUE(matchAll(memberTablePattern(), fetch(welcome, nullptr, none.cookie).body).empty());

  // Every level from 1 to 8 has a member.
  for (int level = 1; level <= 8; ++level) {
    const std::string n = std::to_string(level);
    const SignedIn m = signIn(s(), "vmember" + n, "lv" + n + "pass");
    const auto t = matchAll(memberTablePattern(), fetch(welcome, nullptr, m.cookie).body);
    ASSERT_EQ(t.size(), 1u) << level;
    EXPECT_EQ(t[0][3], n);
  }
  const SignedIn guest = signIn(s(), s().settings.GuestAccount, s().settings.GuestPassword);
  EXPECT_FALSE(guest.cookie.empty());

  EXPECT_EQ(fetch(s().memberBase + "/home/index.php?r=member/index/regist").status, 200);
  // With a guest session the login address shows the member-centre page instead of the form.
  EXPECT_TRUE(
      contains(fetch(s().memberBase + "/home/index.php?r=member/index/login", nullptr, guest.cookie).body, "会员中心"));
}

// ---- service site ----

TEST_F(DemoSites, PluginListIsAGbkPageInTheListFormats) {
  // The program's patterns, measured in GBK bytes.
  ASSERT_EQ(vidorra::gbkFromUtf8(kPluginHeader).size(), 76u);
  // Pins the GBK byte lengths of the program's patterns, so any edit to them shows up here.
  ASSERT_EQ(vidorra::gbkFromUtf8(pluginRowPattern()).size(), 473u);
  ASSERT_EQ(vidorra::gbkFromUtf8(memberTablePattern()).size(), 264u);

  const Reply r = fetch(s().serviceBase + "/qelmar/cj.html");
  ASSERT_EQ(r.status, 200);
  // A page that survives GBK to UTF-8 and back unchanged is taken as GBK.
  EXPECT_EQ(vidorra::gbkFromUtf8(vidorra::utf8FromGbk(r.body)), r.body) << "the page is GBK";
  const std::string page = vidorra::utf8FromGbk(r.body);
  const auto headers = matchAll(kPluginHeader, page);
  ASSERT_EQ(headers.size(), 5u);
  EXPECT_EQ(headers[0][2], "名称");
  for (const auto& h : headers) EXPECT_GT(std::atoi(h[1].c_str()), 0);
  const auto rows = matchAll(pluginRowPattern(), page);
  ASSERT_GE(rows.size(), 5u);
  int hash = 0, spacedHash = 0, served = 0, breaks = 0;
  for (const auto& row : rows) {
    // Exactly one row links to "#" and one to " # ".
    hash += row[5] == "#";
    spacedHash += row[5] == " # ";
    // "&#10;" is a line-break character reference inside a hover title.
    breaks += contains(row[4], "&#10;");
    if (row[5].rfind("http://", 0) == 0) {
      const Reply file = fetch(row[5]);
      EXPECT_EQ(file.status, 200) << row[5];
      // "PK" is the start of a ZIP file.
      EXPECT_EQ(file.body.substr(0, 2), "PK");
      ++served;
    }
  }
  EXPECT_EQ(hash, 1);
  EXPECT_EQ(spacedHash, 1);
  // Every row other than the two "#" rows must link to a file the service serves.
  EXPECT_EQ(served + 2, static_cast<int>(rows.size()));
  EXPECT_GT(breaks, 0);
  EXPECT_EQ(fetch(s().serviceBase + "/qelmar/peiz/configure.html").status, 200);
  const Reply notice = fetch(s().serviceBase + "/qelmar/sg/index.html");
  EXPECT_EQ(notice.status, 200);
  EXPECT_TRUE(contains(notice.body, "<title>"));
}

}  // namespace

// --settings-out writes through a temporary file of its own: a fixed
// temporary name could be a link another user planted, and the file it
// names would be overwritten.
TEST(DemoSettingsOut, WritesTheFileWholeWithoutAFixedTemporaryName) {
  char dir[] = "/tmp/vidorra-demo-out-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and makes a directory only this user can use.
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/settings.ini", victim = std::string(dir) + "/victim.txt";
  { std::ofstream(victim) << "keep\n"; }
  // Plants a link at the settings file name plus ".tmp", pointing at the victim file; writing must
  // not follow it.
  ASSERT_EQ(::symlink(victim.c_str(), (out + ".tmp").c_str()), 0);
  std::string catalogue;
  {
    vidorra::test::ChildProcess sites(VIDORRA_DEMO_SITES, {"--port-base", "0", "--settings-out", out});
    // The first line the sites print is the catalogue base address, compared below with the
    // written settings.
    ASSERT_TRUE(sites.readLine(catalogue, std::chrono::seconds(20))) << sites.err();
    EXPECT_EQ(sites.stop(std::chrono::seconds(20)), 0);
  }
  std::vector<std::string> problems;
  EXPECT_EQ(vidorra::loadSettingsFile(out, &problems).catalogueSiteBase, catalogue);
  EXPECT_TRUE(problems.empty());
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
  // The planted link must be left in place.
  EXPECT_TRUE(std::filesystem::is_symlink(out + ".tmp"));
  // Exactly three entries remain: the settings file, the victim and the planted link, so no
  // temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 3);
  std::filesystem::remove_all(dir);
}
