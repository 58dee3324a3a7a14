// vidorra-cli against the demo catalogue site: every command in text and
// JSON, site-relative and full addresses, and its exit statuses for pages
// that cannot be fetched and for bad arguments.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/links/real_address.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "tests/support/child_process.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/other_user.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;
using json = nlohmann::json;

namespace {

constexpr int kCatalogue = 67;  // category 1, many pages
const std::string kOnlineTag = "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>";

class CliTest : public test::DemoCatalogueSuite {
 protected:
  static test::RunResult cli(const std::vector<std::string>& args) {
    return test::runProgram(VIDORRA_CLI, args, {{"VIDORRA_SETTINGS", sites->settingsPath}});
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static std::string listPath(int page) {
    return "/List000/Catalog_" + std::to_string(kCatalogue) + "_T" + std::to_string(page) + ".html";
  }
  std::string counter(int page) const {
    return std::to_string(page) + "/" + std::to_string(site->pageCount(kCatalogue));
  }
};

}  // namespace

TEST_F(CliTest, Categories) {
  const auto r = cli({"categories"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 49u);
  EXPECT_EQ(l[0], "1\t[电脑]\t67");
  EXPECT_EQ(l[33], "34\t├─网页编程\t88");
  EXPECT_EQ(l[48], "49\t└综合资料\t192");

  const auto j = cli({"categories", "--json"});
  ASSERT_EQ(j.status, 0);
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc.size(), 49u);
  EXPECT_EQ(doc[28], (json{{"index", 29}, {"label", "├─Java语言"}, {"catalogue", 89}}));
}

TEST_F(CliTest, ListPageAsJsonWithEachRoute) {
  std::vector<demo::ListRow> a, b;
  for (const auto& row : site->rows(kCatalogue, 1)) (row.layoutB ? b : a).push_back(row);

  const auto r = cli({"list", "--category", "1", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["rows"].size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const json& row = doc["rows"][i];
    EXPECT_EQ(row["title"], a[i].title);
    EXPECT_EQ(row["recommended"], a[i].afterLink);
    EXPECT_EQ(row["size"], a[i].size == kOnlineTag ? "[在线]" : a[i].size);
    EXPECT_EQ(row["date"], a[i].date);
    EXPECT_EQ(row["address"], "/Soft/67/" + std::to_string(a[i].id) + ".html");
  }
  EXPECT_EQ(doc["prev"], "");
  EXPECT_EQ(doc["next"], listPath(2));
  EXPECT_EQ(doc["counter"], counter(1));

  const json two = json::parse(cli({"list", "--category", "1", "--route", "2", "--json"}).out);
  ASSERT_EQ(two["rows"].size(), b.size());
  for (const json& row : two["rows"]) EXPECT_EQ(row["recommended"], "荐");

  // Smart: A rows then B rows, titles repeated in the other layout gone.
  const json smart = json::parse(cli({"list", "--category", "1", "--route", "3", "--json"}).out);
  ASSERT_GT(smart["rows"].size(), a.size());
  EXPECT_LT(smart["rows"].size(), a.size() + b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(smart["rows"][i]["title"], doc["rows"][i]["title"]);
}

TEST_F(CliTest, ListPageAsTextBySiteRelativeAndFullAddress) {
  const auto relative = cli({"list", "--url", listPath(2)});
  ASSERT_EQ(relative.status, 0) << relative.err;
  const auto l = lines(relative.out);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[l.size() - 3], "prev: " + listPath(1));
  EXPECT_EQ(l[l.size() - 2], "next: " + listPath(3));
  EXPECT_EQ(l[l.size() - 1], "counter: " + counter(2));
  const auto& first = site->rows(kCatalogue, 2);
  std::size_t aRows = 0;
  for (const auto& row : first) aRows += row.layoutB ? 0 : 1;
  EXPECT_EQ(l.size(), aRows + 3);

  const auto full = cli({"list", "--url", sites->catalogueBase + listPath(2)});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.out, relative.out);
}

TEST_F(CliTest, DetailAndLinks) {
  // An entry of its own (not a copy of an earlier one) past the first four,
  // which lack parts of their pages.
  demo::ListRow entry;
  const auto rows = site->rows(kCatalogue, 1);
  for (std::size_t i = 4; i < rows.size() && entry.id == 0; ++i)
    if (rows[i].id % 100 == static_cast<int>(i)) entry = rows[i];
  ASSERT_NE(entry.id, 0);
  const std::string path = "/Soft/67/" + std::to_string(entry.id) + ".html";
  const std::string page = *site->detailPage(kCatalogue, entry.id);
  std::vector<std::string> addresses;
  const std::string marker = "name=\"down_url\" value=\"";
  for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    const auto from = at + marker.size();
    addresses.push_back(page.substr(from, page.find('"', from) - from));
  }
  ASSERT_FALSE(addresses.empty());

  // The links as they leave the program: non-ASCII characters as
  // percent-encoded UTF-8 (the demo's ed2k links carry Chinese names).
  std::vector<std::string> exported;
  for (const std::string& a : addresses) exported.push_back(links::exportedAddress(gbkFromUtf8(a)));
  EXPECT_NE(exported, addresses);
  const auto links = cli({"links", "--url", path});
  ASSERT_EQ(links.status, 0) << links.err;
  EXPECT_EQ(lines(links.out), exported);
  const json linksDoc = json::parse(cli({"links", "--url", path, "--json"}).out);
  ASSERT_EQ(linksDoc.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(linksDoc[i]["address"], addresses[i]);
    EXPECT_EQ(linksDoc[i]["real"], exported[i]);
  }

  const auto detail = cli({"detail", "--url", path, "--json"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  const json doc = json::parse(detail.out);
  std::string title = entry.title;
  std::erase(title, ' ');
  const std::string content = doc["content"];
  EXPECT_EQ(content.rfind(title + "\r\n", 0), 0u) << content;
  EXPECT_NE(content.find("【图片:"), std::string::npos);
  ASSERT_EQ(doc["links"].size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(doc["links"][i]["address"], addresses[i]);
    const std::string item = doc["links"][i]["item"];
    EXPECT_NE(item.find(" | "), std::string::npos) << item;
  }

  const auto text = cli({"detail", "--url", sites->catalogueBase + path});
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(text.out.rfind(title + "\n", 0), 0u);  // line breaks printed as line feeds
  EXPECT_EQ(text.out.find('\r'), std::string::npos);
  EXPECT_NE(text.out.find("links: " + std::to_string(addresses.size()) + "\n"), std::string::npos);
  EXPECT_NE(text.out.find("\t" + addresses.back() + "\n"), std::string::npos);
}

TEST_F(CliTest, PagesThatCannotBeFetchedExitWithOne) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"detail", "--url", "/Soft/1/1.html"}},                 // no such page: empty body
      {{"links", "--url", "http://127.0.0.1:1/Soft/1.html"}},  // nothing listens
      {{"list", "--url", "127.0.0.1:1/x", "--json"}},
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, 1) << c.args[2];
    EXPECT_EQ(r.out, "") << c.args[2];
    EXPECT_NE(r.err.find("could not fetch"), std::string::npos) << r.err;
  }
}

// A page cut short, or larger than MaxResponseBytes, is no page: the
// command exits with 1 and says why (in the program's words, not
// libcurl's) instead of printing part of it.
TEST_F(CliTest, BrokenOrOversizedPagesExitWithOneAndTheReason) {
  vidorra::test::RawHttpServer server;
  vidorra::test::CannedResponse cut;
  cut.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html>only a part";
  cut.closeAfter = true;
  server.on("/cut", cut);
  vidorra::test::CannedResponse chunked = cut;
  chunked.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n<html>\r\n";
  server.on("/chunked", chunked);
  server.on("/big", vidorra::test::respond(std::string(5000, 'x')));
  const std::string small = sites->directory + "/small-pages.ini";
  std::ofstream(small) << "[Settings]\nMaxResponseBytes=1000\n";
  const struct {
    const char* target;
    std::string settings;
    const char* reason;
  } cases[] = {{"/cut", sites->settingsPath, "(内容不完整)"},
               {"/chunked", sites->settingsPath, "(内容不完整)"},
               {"/big", small, "(内容过大)"}};
  for (const auto& c : cases) {
    const auto r =
        test::runProgram(VIDORRA_CLI, {"list", "--url", server.url(c.target)}, {{"VIDORRA_SETTINGS", c.settings}});
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_EQ(r.out, "") << c.target;
    EXPECT_NE(r.err.find("could not fetch"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  std::remove(small.c_str());
}

// --output replaces only a regular file: a named pipe there stays a pipe
// (as a device would: as root, renaming over /dev/null would replace the
// device itself), and the message names it.
TEST_F(CliTest, OutputIntoANamedPipeIsRefused) {
  char dir[] = "/tmp/vidorra-cli-out-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string pipe = std::string(dir) + "/links.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const auto r = cli({"links", "--url", linkDemoPath(demo::CatalogueSite::kThunderEntry), "--output", pipe});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vidorra-cli: could not write " + pipe + ": a named pipe (FIFO), not a regular file"),
            std::string::npos)
      << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::filesystem::remove_all(dir);
}

// Another user who can write where XDG_CONFIG_HOME points (a shared
// folder) plants vidorra/settings.ini there, naming the victim's own secret
// file: vidorra-cli, run as the victim from an installed program
// directory, must not send that file's first line anywhere, and says why it
// left the planted settings out.
TEST_F(CliTest, SettingsPlantedByAnotherUserAreNotTaken) {
  if (!test::canActAsOtherUsers() || test::setprivProgram().empty())
    GTEST_SKIP() << "running a program as another user needs root and setpriv";
  namespace fs = std::filesystem;
  const uid_t victim = test::nobodyUid(), attacker = test::unusedUid();
  char baseName[] = "/tmp/vidorra-planted-XXXXXX";
  ASSERT_NE(::mkdtemp(baseName), nullptr);
  const fs::path base = baseName;
  ::chmod(base.c_str(), 0755);
  // An installed program directory (no portable marker) with the shipped
  // settings pointing at the demo sites.
  const fs::path program = base / "program";
  fs::create_directories(program);
  fs::copy_file(VIDORRA_CLI, program / "vidorra-cli");
  fs::copy_file(fs::path(VIDORRA_CLI).parent_path() / "libvidorra_net.so", program / "libvidorra_net.so");
  fs::copy_file(sites->settingsPath, program / "settings.ini");
  ::chmod((program / "settings.ini").c_str(), 0644);
  // The victim's own secret, readable by the victim alone.
  const fs::path home = base / "home", secret = home / "aria2.secret";
  fs::create_directories(home);
  std::ofstream(secret) << "victim-secret\n";
  ::chmod(secret.c_str(), 0600);
  ::chmod(home.c_str(), 0700);
  ASSERT_TRUE(test::giveTo(secret, victim) && test::giveTo(home, victim));
  // The shared folder, and the settings the attacker planted in it.
  const fs::path shared = base / "shared", planted = shared / "vidorra/settings.ini";
  fs::create_directories(planted.parent_path());
  ::chmod(shared.c_str(), 01777);
  std::ofstream(planted) << "[Settings]\nAria2SecretFile=" << secret.string() << "\n";
  ASSERT_TRUE(test::giveTo(planted.parent_path(), attacker) && test::giveTo(planted, attacker));

  test::RawHttpServer aria2;
  aria2.otherwise(test::respond(R"({"jsonrpc":"2.0","id":"x","error":{"code":1,"message":"no"}})"));
  const std::string entry = linkDemoPath(demo::CatalogueSite::kThunderEntry);
  const auto r =
      test::runProgram(test::setprivProgram(),
                       test::setprivArgs(victim, (program / "vidorra-cli").string(),
                                         {"send", "--url", entry, "--aria2", aria2.url("/jsonrpc")}),
                       {{"XDG_CONFIG_HOME", shared.string()}, {"HOME", home.string()}, {"VIDORRA_SETTINGS", ""}});
  EXPECT_NE(r.err.find("vidorra: settings file " + planted.string() + " is not used: its folder " +
                       planted.parent_path().string() + " must be yours alone: it belongs to another user"),
            std::string::npos)
      << r.err;
  ASSERT_FALSE(aria2.requests().empty()) << r.err;
  for (const std::string& request : aria2.requests()) EXPECT_EQ(request.find("victim-secret"), std::string::npos);
  fs::remove_all(base);
}

TEST_F(CliTest, BadArgumentsExitWithTwoAndUsage) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{}, "no command"},
      {{"fetch"}, "unknown command"},
      {{"list"}, "needs --category N or --url URL"},
      {{"list", "--category", "0"}, "unknown category index"},
      {{"list", "--category", "50"}, "unknown category index"},
      {{"list", "--category", "-1"}, "unknown category index"},
      {{"list", "--category", "x1"}, "unknown category index"},
      {{"list", "--category"}, "needs a category index"},
      {{"list", "--category", "1", "--route", "4"}, "unknown route"},
      {{"list", "--category", "1", "--route", "0"}, "unknown route"},
      {{"list", "--category", "1", "--url", "/x"}, "not both"},
      {{"detail"}, "needs --url"},
      {{"links", "--url"}, "needs an address"},
      {{"links", "--url", "  "}, "needs an address"},
      {{"detail", "--url", "/x", "--route", "2"}, "takes --url only"},
      {{"list", "--category", "1", "--verbose"}, "unknown argument"},
      {{"list", "--category", "1", "--max-pages", "3"}, "--max-pages goes with --all"},
      {{"list", "--category", "1", "--all", "--max-pages", "0"}, "whole number from 1 to 9999"},
      {{"list", "--category", "1", "--all", "--max-pages", "10000"}, "whole number from 1 to 9999"},
      {{"list", "--category", "1", "--all", "--max-pages"}, "whole number from 1 to 9999"},
      {{"detail", "--url", "/x", "--all"}, "takes --url only"},
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: vidorra-cli"), std::string::npos) << c.why;
  }
  const auto help = cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vidorra-cli", 0), 0u);
}

// --- list --all: every page of a category ------------------------------------

namespace {

using Site = demo::CatalogueSite;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

std::string walkPath(int page) { return "/List000/Catalog_93_T" + std::to_string(page) + ".html"; }

class CliWalkTest : public CliTest {
 protected:
  // Route one's rows of the walk catalogue's pages from..to, each address
  // once, from the demo's generator.
  std::vector<std::string> expectedAddresses(int from, int to) const {
    std::vector<std::string> out;
    for (int p = from; p <= to; ++p)
      for (const demo::ListRow& r : site->rows(Site::kWalkCatalogue, p)) {
        const std::string a = "/Soft/93/" + std::to_string(r.id) + ".html";
        if (!r.layoutB && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
      }
    return out;
  }
  static std::vector<std::string> addressesOf(const json& doc) {
    std::vector<std::string> out;
    for (const json& r : doc["rows"]) out.push_back(r["address"]);
    return out;
  }
  // A settings file whose catalogue site is `server`, with `more` lines,
  // the rest the demo's.
  std::string settingsFor(const RawHttpServer& server, const std::string& more = "") {
    const std::string path = sites->directory + "/walk-" + std::to_string(server.port()) + ".ini";
    std::ofstream(path) << "[Settings]\ncatalogueSiteBase=" << server.url("") << "\n" << more;
    return path;
  }
  // The walk catalogue's first pages on `server`, as the demo serves them.
  void serve(RawHttpServer& server, int pages) {
    for (int p = 1; p <= pages; ++p) server.on(walkPath(p), respond(*site->listPage(Site::kWalkCatalogue, p)));
  }
};

}  // namespace

TEST_F(CliWalkTest, AllPagesOfACircleEachOnceAsJsonAndText) {
  const auto r = cli({"list", "--url", walkPath(1), "--all", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress when stderr is no terminal
  const json doc = json::parse(r.out);
  // Page 20 leads back to page 7: twenty pages, and the entry on pages 1
  // and 2 listed once.
  EXPECT_EQ(doc["pages"], Site::kWalkPages);
  const std::vector<std::string> want = expectedAddresses(1, Site::kWalkPages);
  EXPECT_EQ(addressesOf(doc), want);
  EXPECT_EQ(std::set<std::string>(want.begin(), want.end()).size(), want.size());
  // Paging of the last page read.
  EXPECT_EQ(doc["prev"], walkPath(Site::kWalkPages - 1));
  EXPECT_EQ(doc["next"], walkPath(Site::kWalkLoopTarget));
  EXPECT_EQ(doc["counter"], "20/20");
  for (const demo::ListRow& first : site->rows(Site::kWalkCatalogue, 1))
    if (!first.layoutB) {
      EXPECT_EQ(doc["rows"][0]["title"], first.title);
      break;
    }

  const auto text = cli({"list", "--url", walkPath(1), "--all"});
  ASSERT_EQ(text.status, 0) << text.err;
  const auto l = lines(text.out);
  ASSERT_EQ(l.size(), want.size() + 4);
  EXPECT_EQ(l[l.size() - 4], "prev: " + walkPath(Site::kWalkPages - 1));
  EXPECT_EQ(l[l.size() - 3], "next: " + walkPath(Site::kWalkLoopTarget));
  EXPECT_EQ(l[l.size() - 2], "counter: 20/20");
  EXPECT_EQ(l[l.size() - 1], "pages: 20");
  EXPECT_EQ(l[0].substr(l[0].rfind('\t') + 1), want[0]);
}

TEST_F(CliWalkTest, MaxPagesStopsTheWalk) {
  const auto r = cli({"list", "--url", walkPath(1), "--all", "--max-pages", "3", "--json", "--route", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], 3);
  EXPECT_EQ(addressesOf(doc), expectedAddresses(1, 3));
  EXPECT_EQ(doc["next"], walkPath(4));
  EXPECT_EQ(doc["counter"], "3/20");
}

TEST_F(CliWalkTest, AFailingPagePrintsTheRowsSoFarAndNamesItsAddress) {
  RawHttpServer server;
  serve(server, 2);
  CannedResponse drop;
  drop.drop = true;
  server.on(walkPath(3), drop);
  const auto r = test::runProgram(VIDORRA_CLI, {"list", "--url", walkPath(1), "--all", "--json"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not fetch " + server.url(walkPath(3)) + " (服务器没有回应)"), std::string::npos) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], 2);
  EXPECT_EQ(addressesOf(doc), expectedAddresses(1, 2));
  EXPECT_EQ(doc["counter"], "2/20");

  // A page answered with an HTTP error ends the walk the same way, with
  // the status as its reason, rather than counting as a page without rows.
  server.on(walkPath(3), respond("<html>busy</html>", {}, "500 Internal Server Error"));
  const auto e = test::runProgram(VIDORRA_CLI, {"list", "--url", walkPath(1), "--all", "--json"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}});
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("could not fetch " + server.url(walkPath(3)) + " (HTTP 500)"), std::string::npos) << e.err;
  EXPECT_EQ(addressesOf(json::parse(e.out)), expectedAddresses(1, 2));
}

TEST_F(CliWalkTest, PagesOfOneHostShareOneConnection) {
  RawHttpServer server;
  serve(server, Site::kWalkPages);
  const auto r = test::runProgram(VIDORRA_CLI, {"list", "--url", walkPath(1), "--all", "--max-pages", "6", "--json"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["pages"], 6);
  EXPECT_EQ(server.requests().size(), 6u);
  EXPECT_EQ(server.acceptedConnections(), 1u);
}

TEST_F(CliWalkTest, CtrlCStopsTheWalkWithTheRowsSoFar) {
  RawHttpServer server;
  serve(server, 2);
  CannedResponse silent;
  silent.stall = true;
  server.on(walkPath(3), silent);
  std::thread interrupter;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point signalled;
  const auto r = test::runProgram(VIDORRA_CLI, {"list", "--url", walkPath(1), "--all", "--json"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}}, 60, [&](pid_t pid) {
                                    interrupter = std::thread([&, pid] {
                                      // While page 3 stalls.
                                      if (server.waitForRequests(3, std::chrono::seconds(20))) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                        signalled = std::chrono::steady_clock::now();
                                        ::kill(pid, SIGINT);
                                      }
                                    });
                                  });
  interrupter.join();
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_NE(signalled.time_since_epoch().count(), 0);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled).count(), 5000);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(ended - started).count(), 30);
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], 2);
  EXPECT_EQ(addressesOf(doc), expectedAddresses(1, 2));
  EXPECT_NE(r.err.find("stopped after 2 pages"), std::string::npos) << r.err;
  // The stalled transfer was ended, not left to the server.
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(5)));
}

// --- Hostile pages: control characters and walks without end -----------------

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Bytes that steer a terminal: a C0 control other than those `allowed`,
// DEL, or a C1 control as UTF-8.
std::string controlsIn(const std::string& text, const std::string& allowed) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (((c < 0x20 || c == 0x7F) && allowed.find(static_cast<char>(c)) == std::string::npos) || c1)
      found += "@" + std::to_string(i) + " ";
  }
  return found;
}

std::string chainPath(int n) { return "/chain/" + std::to_string(n) + ".html"; }

}  // namespace

TEST_F(CliWalkTest, ControlCharactersFromPagesArePrintedVisibly) {
  const struct {
    const char* text;            // put into a page
    const char* printed;         // as the text output shows it
    const char* read = nullptr;  // the text as the program reads it, when not `text`
  } cases[] = {
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // sets the terminal's title
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},        // clears the screen
      {"ok\rEVIL", "ok\\rEVIL"},                   // overwrites the line
      {"a\tb", "a\\tb"},                           // an extra column
      // C1 CSI as UTF-8: GBK, the program's text, has no C1 controls.
      {"\xC2\x9B\x33\x31m", "?31m", "?31m"},
      {"del\x7f", "del\\x7f"},
      {"C:\\x1b", "C:\\\\x1b"},  // a backslash of the page's own
  };
  // A list page whose first rows carry the texts as titles, its next link
  // the first of them.
  std::string list = *site->listPage(Site::kWalkCatalogue, 1);
  const auto rows = site->rows(Site::kWalkCatalogue, 1);
  std::vector<std::string> aTitles;
  for (const auto& r : rows)
    if (!r.layoutB) aTitles.push_back(r.title);
  ASSERT_GE(aTitles.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    replaceAll(list, "\">" + aTitles[i] + "</a>", std::string("\">") + cases[i].text + "</a>");
  replaceAll(list, "<a href=\"" + walkPath(2) + "\">", std::string("<a href=\"/next") + cases[0].text + "\">");
  RawHttpServer server;
  server.on("/hostile", respond(list));

  const auto text = cli({"list", "--url", server.url("/hostile")});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(controlsIn(text.out, "\t\n"), "");
  const auto l = lines(text.out);
  ASSERT_EQ(l.size(), aTitles.size() + 3);  // one line a row, then prev, next, counter
  for (std::size_t i = 0; i < aTitles.size(); ++i) EXPECT_EQ(std::count(l[i].begin(), l[i].end(), '\t'), 4) << l[i];
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(l[i].substr(0, l[i].find('\t')), cases[i].printed) << i;
  EXPECT_EQ(l[l.size() - 2], std::string("next: /next") + cases[0].printed);

  // JSON escapes as JSON does: the texts come back as they were.
  const json doc = json::parse(cli({"list", "--url", server.url("/hostile"), "--json"}).out);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(doc["rows"][i]["title"], cases[i].read ? cases[i].read : cases[i].text) << i;

  // An entry's content keeps its lines; its links' items are one line each.
  const demo::ListRow entry = rows[5];
  std::string detail = *site->detailPage(Site::kWalkCatalogue, entry.id);
  ASSERT_NE(detail.find(entry.title), std::string::npos);
  std::string hostile;
  for (const auto& c : cases) hostile += c.text;
  replaceAll(detail, entry.title, hostile);
  server.on("/entry", respond(detail));
  const auto shown = cli({"detail", "--url", server.url("/entry")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(controlsIn(shown.out, "\t\n"), "");
  EXPECT_NE(shown.out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << shown.out;
  const auto d = lines(shown.out);
  const auto at = std::find_if(d.begin(), d.end(), [](const std::string& x) { return x.rfind("links: ", 0) == 0; });
  ASSERT_NE(at, d.end());
  for (auto it = at + 1; it != d.end(); ++it) EXPECT_EQ(std::count(it->begin(), it->end(), '\t'), 1) << *it;
  // The links leave as real addresses, percent-encoded.
  for (const char* format : {"text", "aria2"}) {
    const auto links = cli({"links", "--url", server.url("/entry"), "--format", format});
    EXPECT_EQ(links.status, 0) << format;
    EXPECT_EQ(controlsIn(links.out, "\n"), "") << format;
  }
}

// An endless chain of distinct pages stops at the page limit: WalkMaxPages
// (500 unless set), which --max-pages overrides either way. The chain's
// pages 1 to 620 are served; page 620 leads nowhere.
TEST_F(CliWalkTest, AnEndlessChainStopsAtThePageLimit) {
  constexpr int kServed = 620;
  RawHttpServer server;
  const std::string first = *site->listPage(Site::kWalkCatalogue, 1);
  const std::size_t perPage = expectedAddresses(1, 1).size();
  for (int n = 1; n <= kServed; ++n) {
    std::string page = first;
    replaceAll(page, "/Soft/93/", "/Soft/93/c" + std::to_string(n) + "-");
    replaceAll(page, "<a href=\"" + walkPath(2) + "\">下一页</a>",
               n < kServed ? "<a href=\"" + chainPath(n + 1) + "\">下一页</a>" : std::string());
    server.on(chainPath(n), respond(page));
  }
  const struct {
    std::vector<std::string> args;
    std::string setting;  // a WalkMaxPages line
    int pages;
    bool stopped;  // at the limit, with pages left
  } cases[] = {
      {{}, "", 500, true},
      {{"--max-pages", "3"}, "", 3, true},
      {{"--max-pages", "600"}, "", 600, true},
      {{}, "WalkMaxPages=7\n", 7, true},
      {{"--max-pages", "9"}, "WalkMaxPages=7\n", 9, true},
      {{"--max-pages", "2"}, "WalkMaxPages=7\n", 2, true},
      {{"--max-pages", "9999"}, "", kServed, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"list", "--url", chainPath(1), "--all", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string name = c.setting + (c.args.empty() ? "" : c.args[1]);
    const auto r = test::runProgram(VIDORRA_CLI, args, {{"VIDORRA_SETTINGS", settingsFor(server, c.setting)}});
    EXPECT_EQ(r.status, 0) << name << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["pages"], c.pages) << name;
    EXPECT_EQ(doc["rows"].size(), perPage * static_cast<std::size_t>(c.pages)) << name;
    const std::string said = "stopped at the limit of " + std::to_string(c.pages) + " pages";
    EXPECT_EQ(r.err.find(said) != std::string::npos, c.stopped) << name << r.err;
    EXPECT_EQ(r.err.find("--max-pages N") != std::string::npos, c.stopped) << name << r.err;
  }

  // Text comes page by page: the first rows are out while a later page
  // is still awaited.
  CannedResponse silent;
  silent.stall = true;
  server.on(chainPath(3), silent);
  const std::size_t before = server.requests().size();
  test::ChildProcess walk(VIDORRA_CLI, {"list", "--url", chainPath(1), "--all"},
                          {{"VIDORRA_SETTINGS", settingsFor(server)}});
  std::string line;
  ASSERT_TRUE(walk.readLine(line, std::chrono::seconds(20)));
  EXPECT_NE(line.find("\t/Soft/93/c1-"), std::string::npos) << line;
  EXPECT_TRUE(walk.running());
  EXPECT_TRUE(server.waitForRequests(before + 3, std::chrono::seconds(20)));
  walk.signal(SIGINT);
  ASSERT_TRUE(walk.waitFor(std::chrono::seconds(20)));
  EXPECT_EQ(walk.exitStatus(), 130);
  EXPECT_EQ(lines(walk.out()).size(), 2 * perPage + 4) << walk.out();
}

// The rows a walk keeps are bounded too: 100000, however many pages the
// limit allows.
TEST_F(CliWalkTest, AWalkStopsAtTheRowLimit) {
  // One row of route one, as the demo writes it, repeated with addresses
  // of its own: 1001 rows a page.
  const std::string first = *site->listPage(Site::kWalkCatalogue, 1);
  const std::string rowStart = "        <TR bgcolor", rowEnd = "        </tr>\n";
  const auto rowAt = first.find(rowStart);
  std::string row;
  for (auto at = rowAt; at != std::string::npos && row.empty(); at = first.find(rowStart, at + 1)) {
    row = first.substr(at, first.find(rowEnd, at) + rowEnd.size() - at);
    if (row.find("\n\n</td>") != std::string::npos) row.clear();  // route two's layout
  }
  const auto idAt = row.find("/Soft/93/");
  ASSERT_NE(idAt, std::string::npos);
  const std::string head = first.substr(0, rowAt);
  const std::string tail = first.substr(first.rfind(rowEnd) + rowEnd.size());
  constexpr int kRows = 1001;
  RawHttpServer server;
  for (int n = 1; n <= 101; ++n) {
    std::string page = head;
    for (int i = 0; i < kRows; ++i)
      page +=
          row.substr(0, idAt) + "/Soft/93/r" + std::to_string(n) + "-" + std::to_string(i) + "-" + row.substr(idAt + 9);
    std::string paging = tail;
    replaceAll(paging, "<a href=\"" + walkPath(2) + "\">", "<a href=\"" + chainPath(n + 1) + "\">");
    server.on(chainPath(n), respond(page + paging));
  }
  const auto r = test::runProgram(VIDORRA_CLI, {"list", "--url", chainPath(1), "--all"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 100000u + 4);
  EXPECT_EQ(l[l.size() - 1], "pages: 100");  // page 100 holds row 100000; its next rows end the walk
  EXPECT_NE(r.err.find("stopped at the limit of 100000 rows"), std::string::npos) << r.err;
  EXPECT_EQ(server.requests().size(), 100u);
}

// aria2's error texts reach the output as visibly as page texts: a JSON
// escape may carry any control, C1 included.
TEST_F(CliTest, Aria2ErrorTextsArePrintedVisibly) {
  RawHttpServer aria2;
  // aria2 answers the version, then faults each of the entry's five links
  // with the text in its batch answer.
  aria2.next(respond(R"({"id":"vidorra-version","jsonrpc":"2.0","result":{"version":"1.37.0"}})"));
  const std::string fault = R"({"code":1,"message":"bad\u001b]0;owned\u0007\r\tlink\u009b2J\u0085\\x"})";
  aria2.next(respond(R"({"id":"vidorra-batch","jsonrpc":"2.0","result":[)" + fault + "," + fault + "," + fault + "," +
                         fault + "," + fault + "]}",
                     "Content-Type: application/json\r\n"));
  const std::string entry = linkDemoPath(Site::kQqdlEntry);
  const auto r = cli({"send", "--url", entry, "--aria2", aria2.url("/jsonrpc")});
  EXPECT_EQ(r.status, 1);
  const std::string shown = "bad\\x1b]0;owned\\x07\\r\\tlink\\u009b2J\\u0085\\\\x";
  EXPECT_NE(r.out.find("\tnot added: aria2 返回错误：" + shown + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("aria2 返回错误：" + shown + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(controlsIn(r.out, "\t\n"), "");
  EXPECT_EQ(controlsIn(r.err, "\n"), "");
  for (const std::string& l : lines(r.out)) EXPECT_LE(std::count(l.begin(), l.end(), '\t'), 2) << l;
}
