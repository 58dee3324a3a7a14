// What an address handed to the program from outside is: a download link
// (plain or wrapped), an entry of the catalogue site, or refused; how such
// an address is shown in a message, and the message about what a hand-over
// did not open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/addresses.h"
#include "app/desktop/hand_over.h"
#include "app/links/real_address.h"
#include "web/text/gbk.h"

using namespace vidorra;
using desktop::classifyAddress;
using Kind = desktop::OutsideAddress::Kind;

namespace {

const std::string kSite = "http://127.0.0.1:18561";

std::string thunder(const std::string& a) { return "thunder://" + links::encodeBase64("AA" + a + "ZZ"); }
std::string flashget(const std::string& a) {
  return "flashget://" + links::encodeBase64("[FLASHGET]" + a + "[FLASHGET]") + "&abc";
}
std::string qqdl(const std::string& a) { return "qqdl://" + links::encodeBase64(a); }

}  // namespace

TEST(OutsideAddresses, DownloadLinksPlainAndWrappedAreTakenWithTheirFileName) {
  const std::string file = "http://files.example.org/pub/Maya%20Basics.part1.rar";
  struct Case {
    std::string given, address, name;
  };
  const Case cases[] = {
      {file, file, "Maya Basics.part1.rar"},
      {thunder(file), file, "Maya Basics.part1.rar"},
      {flashget(file), file, "Maya Basics.part1.rar"},
      {qqdl(file), file, "Maya Basics.part1.rar"},
      // Browsers add a "/" after the Base64 text, or write "=" as "%3D".
      {thunder("ftp://f.example.org/a.zip") + "/", "ftp://f.example.org/a.zip", "a.zip"},
      {qqdl("https://f.example.org/b.7z?x=1"), "https://f.example.org/b.7z?x=1", "b.7z"},
      {"HTTPS://F.example.org:8443/dir/%E6%95%99%E7%A8%8B.mp4#t",
       "HTTPS://F.example.org:8443/dir/%E6%95%99%E7%A8%8B.mp4#t", "教程.mp4"},
      // A name that would climb folders is made safe.
      {"http://f.example.org/x/..%2F..%2Fetc.tar", "http://f.example.org/x/..%2F..%2Fetc.tar", "_._etc.tar"},
      // Another port of the catalogue's host is another site.
      {"http://127.0.0.1:18562/Soft/1/2.zip", "http://127.0.0.1:18562/Soft/1/2.zip", "2.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const desktop::OutsideAddress a = classifyAddress(c.given, kSite);
    ASSERT_EQ(a.kind, Kind::downloadLink);
    EXPECT_EQ(a.link, gbkFromUtf8(c.given));
    EXPECT_EQ(a.address, gbkFromUtf8(c.address));
    EXPECT_EQ(utf8FromGbk(a.name), c.name);
  }
  // A wrapped address is GBK, as on the pages; its name may be escaped
  // GBK too.
  const std::string gbkFile = "http://f.example.org/v/" + gbkFromUtf8("教程第01集.mp4");
  const desktop::OutsideAddress wrapped = classifyAddress(thunder(gbkFile), kSite);
  ASSERT_EQ(wrapped.kind, Kind::downloadLink);
  EXPECT_EQ(utf8FromGbk(wrapped.name), "教程第01集.mp4");
  EXPECT_EQ(utf8FromGbk(classifyAddress(qqdl("http://f.example.org/%BD%CC%B3%CC.rar"), kSite).name), "教程.rar");
  // "%3D" in place of the padding.
  std::string escaped = thunder("http://f.example.org/cd.iso");
  ASSERT_NE(escaped.find('='), std::string::npos);
  escaped.replace(escaped.find('='), 1, "%3D");
  EXPECT_EQ(classifyAddress(escaped, kSite).address, "http://f.example.org/cd.iso");
}

TEST(OutsideAddresses, PagesOfTheCatalogueSiteOtherThanListsAreEntries) {
  for (const std::string& base : {kSite, kSite + "/"}) {
    SCOPED_TRACE(base);
    const desktop::OutsideAddress a = classifyAddress(kSite + "/Soft/73/7300105.html", base);
    EXPECT_EQ(a.kind, Kind::entry);
    EXPECT_EQ(a.link, "/Soft/73/7300105.html");
  }
  EXPECT_EQ(classifyAddress("HTTP://127.0.0.1:18561/Soft/1/2.htm?from=x#top", kSite).link, "/Soft/1/2.htm?from=x");
  EXPECT_EQ(classifyAddress("http://vidorra.example:80/Soft/1/2.html", "http://VIDORRA.example").kind, Kind::entry);
  // A list page, the home page, a file of the site: nothing the program opens.
  for (const char* path : {"/List000/Catalog_7_T1.html", "/", "", "/Soft/1/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(classifyAddress(kSite + path, kSite).kind, Kind::refused);
  }
  // A file of the site is a download; a wrapped link is never an entry.
  EXPECT_EQ(classifyAddress(kSite + "/down/2.zip", kSite).kind, Kind::downloadLink);
  EXPECT_EQ(classifyAddress(thunder(kSite + "/down/2.zip"), kSite).kind, Kind::downloadLink);
  EXPECT_EQ(classifyAddress(thunder(kSite + "/Soft/1/2.html"), kSite).kind, Kind::refused);
}

TEST(OutsideAddresses, EverythingElseIsRefused) {
  const std::string cases[] = {
      "",
      "just words",
      "/home/user/a.zip",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ed2k://|file|a.avi|1|ABC|/",
      "magnet:?xt=urn:btih:abc",
      "https://other.example.org/page.html",
      "https://other.example.org/",
      "https://other.example.org/download?id=3",
      "http:///a.zip",
      "http://host:port/a.zip",
      "http://[::1/a.zip",
      "http://a@b@f.example.org/a.zip",
      "http://f.example.org/a b.zip",
      "http://f.example.org/a.zip\n",
      std::string("http://f.example.org/a\0b.zip", 28),
      "http://f.example.org/\x7f.zip",
      "thunder://",
      "thunder://!!!!",
      "thunder://" + links::encodeBase64("AAjavascript:alert(1)ZZ"),
      "thunder://" + links::encodeBase64("AAhttp://f.example.org/a.zip"),  // no "ZZ"
      qqdl("file:///etc/shadow"),
      "\xff\xfe http://f.example.org/a.zip",  // not UTF-8
      "http://f.example.org/" + std::string(desktop::kMaxOutsideAddressBytes, 'a') + ".zip",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.substr(0, 80));
    const desktop::OutsideAddress a = classifyAddress(c, kSite);
    EXPECT_EQ(a.kind, Kind::refused);
    EXPECT_TRUE(a.link.empty() && a.address.empty() && a.name.empty());
  }
  // At the limit an address is still taken.
  const std::string longest =
      "http://f.example.org/" +
      std::string(desktop::kMaxOutsideAddressBytes - std::string("http://f.example.org/.zip").size(), 'a') + ".zip";
  ASSERT_EQ(longest.size(), desktop::kMaxOutsideAddressBytes);
  EXPECT_EQ(classifyAddress(longest, kSite).kind, Kind::downloadLink);
}

TEST(OutsideAddresses, ShownAddressesEscapeControlsAndAreCutWholeCharacters) {
  EXPECT_EQ(desktop::shownAddress("a\nb\x1b[31m\x7f"), "a\\x0Ab\\x1B[31m\\x7F");
  EXPECT_EQ(desktop::shownAddress(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
  // "教" is three bytes in UTF-8: a cut inside it keeps the whole character out.
  EXPECT_EQ(utf8FromGbk(desktop::shownAddress("ab教程", 4)), "ab...");
  EXPECT_EQ(utf8FromGbk(desktop::shownAddress("ab教程", 5)), "ab教...");
}

TEST(OutsideAddresses, TheMessageNamesOrCountsEachKindLeftUnopened) {
  using desktop::NotOpened;
  const NotOpened nothing;
  EXPECT_EQ(desktop::notOpenedMessage(nothing), "");  // no message at all

  NotOpened refusedFew;
  refusedFew.named = {gbkFromUtf8("just words"), gbkFromUtf8("file:///教程")};
  refusedFew.refused = 2;
  NotOpened refusedMany = refusedFew;
  refusedMany.refused = 9;
  NotOpened entries;
  entries.extraEntries = 2;
  NotOpened turnedAway;
  turnedAway.turnedAway = 18000;
  NotOpened listFull;
  listFull.overListRows = 7;
  NotOpened everything = refusedMany;
  everything.extraEntries = 1;
  everything.turnedAway = 3;
  everything.overListRows = 4;
  struct Case {
    const char* what;
    NotOpened notOpened;
    std::vector<std::string> has, hasNot;
  };
  const Case cases[] = {
      {"refused, all named", refusedFew, {"未打开：\r\njust words\r\nfile:///教程\r\n"}, {"另有"}},
      {"refused, the rest counted", refusedMany, {"just words", "……另有 7 个地址\r\n"}, {}},
      {"more than one entry", entries, {"一次只打开一个条目，其余 2 个条目地址未打开。"}, {"未打开：", "另有"}},
      {"turned away", turnedAway, {"交来的地址过多（至多 2000 个等待打开），另有 18000 个地址未接收。"}, {"未打开："}},
      {"list full", listFull, {"下载链接列表已满（至多 2000 行），另有 7 个下载链接未添加。"}, {"未接收"}},
      {"everything",
       everything,
       {"……另有 7 个地址\r\n", "其余 1 个条目地址", "另有 3 个地址未接收", "另有 4 个下载链接未添加"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = utf8FromGbk(desktop::notOpenedMessage(c.notOpened));
    for (const std::string& part : c.has) EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    for (const std::string& part : c.hasNot)
      EXPECT_EQ(message.find(part), std::string::npos) << part << "\n" << message;
  }
}
