// vidorra-cli harvest against the demo catalogue and a loopback server:
// a walk plus harvest in every output form, list order whatever order the
// entry pages arrive in, the cap on connections to one host, entries that
// cannot be fetched, Ctrl+C, and bad arguments.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "app/catalogue/parse.h"
#include "app/links/link_export.h"
#include "demo/catalogue.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/raw_http_server.h"
#include "web/text/gbk.h"

using namespace vidorra;
using json = nlohmann::json;
using Site = demo::CatalogueSite;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

std::string walkPath(int page) { return "/List000/Catalog_93_T" + std::to_string(page) + ".html"; }
std::string entryPath(int id) { return "/Soft/93/" + std::to_string(id) + ".html"; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class HarvestTest : public test::DemoCatalogueSuite {
 protected:
  static test::RunResult cli(const std::vector<std::string>& args, const std::string& settingsPath = {}) {
    return test::runProgram(VIDORRA_CLI, args,
                            {{"VIDORRA_SETTINGS", settingsPath.empty() ? sites->settingsPath : settingsPath}});
  }
  // Route one's rows of the walk catalogue's pages from..to, each entry
  // once, from the demo's generator.
  static std::vector<demo::ListRow> expectedRows(int from, int to) {
    std::vector<demo::ListRow> out;
    std::set<int> seen;
    for (int p = from; p <= to; ++p)
      for (const demo::ListRow& r : site->rows(Site::kWalkCatalogue, p))
        if (!r.layoutB && seen.insert(r.id).second) out.push_back(r);
    return out;
  }
  // An entry's links as its page gives them (GBK).
  static std::vector<links::ExportLink> linksOf(const std::string& page) {
    std::vector<links::ExportLink> out;
    for (DetailLink& l : parseDetailLinks(catalogueText(page)))
      out.push_back({std::move(l.item), std::move(l.name), std::move(l.address)});
    return out;
  }
  // Each real address once, where it first appears.
  static std::vector<links::ExportLink> eachOnce(const std::vector<links::ExportLink>& all) {
    std::vector<links::ExportLink> once;
    std::set<std::string> seen;
    for (const links::ExportLink& l : all)
      if (seen.insert(links::prepare(l).real).second) once.push_back(l);
    return once;
  }
  // A settings file whose catalogue site is `server`, with `more` lines.
  static std::string settingsFor(const RawHttpServer& server, const std::string& more = "") {
    const std::string path = sites->directory + "/harvest-" + std::to_string(server.port()) + ".ini";
    std::ofstream(path) << "[Settings]\ncatalogueSiteBase=" << server.url("") << "\n" << more;
    return path;
  }
  // The walk catalogue's first list page on `server`, and its entries'
  // pages, entry i answering after delayMs(i); returns the entries.
  static std::vector<demo::ListRow> serveFirstPage(RawHttpServer& server,
                                                   const std::function<int(std::size_t)>& delayMs) {
    std::string list = *site->listPage(Site::kWalkCatalogue, 1);
    // Without --all only this page is read.
    server.on(walkPath(1), respond(list));
    const std::vector<demo::ListRow> rows = expectedRows(1, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      CannedResponse r = respond(*site->detailPage(Site::kWalkCatalogue, rows[i].id));
      r.delayMs = delayMs(i);
      server.on(entryPath(rows[i].id), r);
    }
    return rows;
  }
};

}  // namespace

// Every page of the walk catalogue (twenty pages in a circle, one entry
// listed on two pages) and every entry's links: JSON with each entry's
// links as on its page, text with each real address once in the order it
// first appears, aria2 likewise as an input file.
TEST_F(HarvestTest, AWalkPlusHarvestInEveryForm) {
  const auto r = cli({"harvest", "--url", walkPath(1), "--all", "--format", "json", "--jobs", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress when stderr is no terminal
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], Site::kWalkPages);
  EXPECT_EQ(doc["failed"], json::array());
  const std::vector<demo::ListRow> rows = expectedRows(1, Site::kWalkPages);
  ASSERT_EQ(doc["entries"].size(), rows.size());
  std::vector<links::ExportLink> all;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& e = doc["entries"][i];
    EXPECT_EQ(e["address"], entryPath(rows[i].id));
    EXPECT_EQ(e["title"], rows[i].title);
    const std::vector<links::ExportLink> want = linksOf(*site->detailPage(Site::kWalkCatalogue, rows[i].id));
    EXPECT_EQ(e["links"], json::parse(links::linksJsonText(want))) << i;
    all.insert(all.end(), want.begin(), want.end());
  }
  ASSERT_GT(all.size(), rows.size());
  const std::vector<links::ExportLink> once = eachOnce(all);

  const auto text = cli({"harvest", "--url", walkPath(1), "--all"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, links::plainListText(once));

  const std::string file = sites->directory + "/harvest.aria2";
  const auto aria2 =
      cli({"harvest", "--url", walkPath(1), "--all", "--format", "aria2", "--output", file, "--jobs", "2"});
  ASSERT_EQ(aria2.status, 0) << aria2.err;
  EXPECT_EQ(aria2.out, "");
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), links::aria2InputText(once));
}

// Entry pages answering in reverse order (the first one last) are written
// in list order all the same, while never more than --jobs connections
// are open to the site at once, and those are reused from page to page.
// An entry whose page repeats an earlier one's links adds nothing to the
// text.
TEST_F(HarvestTest, ListOrderUnderConcurrencyWithTheConnectionCap) {
  RawHttpServer server;
  const auto delay = [](std::size_t i) { return static_cast<int>(30 * (20 - std::min<std::size_t>(i, 20))); };
  const auto rows = serveFirstPage(server, delay);
  ASSERT_GE(rows.size(), 8u);
  CannedResponse copy = respond(*site->detailPage(Site::kWalkCatalogue, rows[0].id));
  copy.delayMs = delay(4);
  server.on(entryPath(rows[4].id), copy);
  std::vector<links::ExportLink> all;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto l = linksOf(*site->detailPage(Site::kWalkCatalogue, rows[i == 4 ? 0 : i].id));
    all.insert(all.end(), l.begin(), l.end());
  }
  const auto r = cli({"harvest", "--url", walkPath(1), "--format", "json", "--jobs", "3"}, settingsFor(server));
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], 1);
  ASSERT_EQ(doc["entries"].size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(doc["entries"][i]["address"], entryPath(rows[i].id));
  EXPECT_EQ(server.requests().size(), rows.size() + 1);
  EXPECT_EQ(server.peakOpenConnections(), 3u);
  EXPECT_LE(server.acceptedConnections(), 3u);

  ASSERT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(10)));
  const auto text = cli({"harvest", "--url", walkPath(1), "--jobs", "3"}, settingsFor(server));
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, links::plainListText(eachOnce(all)));
}

// Entry pages that cannot be read, in the middle of the list: a dropped
// connection, a page past MaxResponseBytes, a page with no body and a
// page answered with 404 (its error page holds no links). Each is named on
// stderr with its Chinese reason and listed under "failed" with its code;
// the others are written in order; the exit status is 1.
TEST_F(HarvestTest, FailingEntriesAreReportedAndTheOthersWritten) {
  RawHttpServer server;
  const auto rows = serveFirstPage(server, [](std::size_t) { return 0; });
  ASSERT_GE(rows.size(), 8u);
  CannedResponse drop;
  drop.drop = true;
  CannedResponse huge = respond("<html>");
  huge.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n";
  huge.repeat = std::string(1000, 'x');
  huge.repeatCount = 3000;
  const struct {
    std::size_t index;
    CannedResponse answer;
    const char* code;
    const char* reason;
  } bad[] = {{2, drop, "no-answer", "服务器没有回应"},
             {3, huge, "too-large", "内容过大"},
             {5, respond(""), "no-answer", "服务器没有回应"},
             {6, respond("<html>gone</html>", {}, "404 Not Found"), "http-404", "HTTP 404"}};
  for (const auto& b : bad) server.on(entryPath(rows[b.index].id), b.answer);

  const auto r =
      cli({"harvest", "--url", walkPath(1), "--format", "json"}, settingsFor(server, "MaxResponseBytes=1000000\n"));
  EXPECT_EQ(r.status, 1) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["failed"].size(), std::size(bad));
  ASSERT_EQ(doc["entries"].size(), rows.size() - std::size(bad));
  std::size_t e = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 2 || i == 3 || i == 5 || i == 6) continue;
    EXPECT_EQ(doc["entries"][e++]["address"], entryPath(rows[i].id));
  }
  for (std::size_t k = 0; k < std::size(bad); ++k) {
    const json& f = doc["failed"][k];
    EXPECT_EQ(f["address"], entryPath(rows[bad[k].index].id));
    EXPECT_EQ(f["code"], bad[k].code) << k;
    EXPECT_EQ(f["reason"], bad[k].reason) << k;
    EXPECT_NE(
        r.err.find("could not fetch " + server.url(entryPath(rows[bad[k].index].id)) + " (" + bad[k].reason + ")"),
        std::string::npos)
        << r.err;
  }

  // Text still writes the links of the entries that were read.
  const auto text = cli({"harvest", "--url", walkPath(1)}, settingsFor(server, "MaxResponseBytes=1000000\n"));
  EXPECT_EQ(text.status, 1);
  const auto first = linksOf(*site->detailPage(Site::kWalkCatalogue, rows[0].id));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(lines(text.out).at(0), links::prepare(first[0]).real);
}

// A list page of --all answered with 500 ends the walk with that reason
// instead of being read as a page without rows: the entries of the pages
// before it are written, the failure is named on stderr, the exit status
// is 1.
TEST_F(HarvestTest, AListPageWithAnHttpErrorEndsTheWalk) {
  RawHttpServer server;
  const auto rows = serveFirstPage(server, [](std::size_t) { return 0; });
  server.on(walkPath(2), respond("<html>busy</html>", {}, "500 Internal Server Error"));
  const auto r = cli({"harvest", "--url", walkPath(1), "--all", "--format", "json"}, settingsFor(server));
  EXPECT_EQ(r.status, 1) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["pages"], 1);
  EXPECT_EQ(doc["entries"].size(), rows.size());
  EXPECT_EQ(doc["failed"], json::array());
  EXPECT_NE(r.err.find("could not fetch " + server.url(walkPath(2)) + " (HTTP 500)"), std::string::npos) << r.err;
}

// Ctrl+C while one entry page never answers: the harvest ends at once
// with exit status 130, writes the entries complete so far (those after
// the silent one too), and closes the silent connection.
TEST_F(HarvestTest, CtrlCWritesTheEntriesCompleteSoFar) {
  RawHttpServer server;
  const auto rows = serveFirstPage(server, [](std::size_t) { return 0; });
  ASSERT_GE(rows.size(), 6u);
  CannedResponse silent;
  silent.stall = true;
  server.on(entryPath(rows[1].id), silent);
  std::thread interrupter;
  std::chrono::steady_clock::time_point signalled;
  const auto r = test::runProgram(VIDORRA_CLI, {"harvest", "--url", walkPath(1), "--format", "json", "--jobs", "2"},
                                  {{"VIDORRA_SETTINGS", settingsFor(server)}}, 60, [&](pid_t pid) {
                                    interrupter = std::thread([&, pid] {
                                      // Every page has been asked for; a moment later all but the
                                      // silent one are in.
                                      if (server.waitForRequests(rows.size() + 1, std::chrono::seconds(20))) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                                        signalled = std::chrono::steady_clock::now();
                                        ::kill(pid, SIGINT);
                                      }
                                    });
                                  });
  interrupter.join();
  ASSERT_NE(signalled.time_since_epoch().count(), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count(),
            5000);
  EXPECT_EQ(r.status, 130) << r.err;
  const json doc = json::parse(r.out);
  std::vector<std::string> want;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i != 1) want.push_back(entryPath(rows[i].id));
  std::vector<std::string> got;
  for (const json& e : doc["entries"]) got.push_back(e["address"]);
  EXPECT_EQ(got, want);
  EXPECT_EQ(doc["failed"], json::array());
  EXPECT_NE(r.err.find("stopped after"), std::string::npos) << r.err;
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(5)));
}

TEST_F(HarvestTest, BadArgumentsExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"harvest"}, "needs --category N or --url URL"},
      {{"harvest", "--category", "1", "--url", "/x"}, "not both"},
      {{"harvest", "--category", "1", "--jobs", "0"}, "--jobs needs a whole number from 1 to 16"},
      {{"harvest", "--category", "1", "--jobs", "17"}, "--jobs needs a whole number from 1 to 16"},
      {{"harvest", "--category", "1", "--jobs"}, "--jobs needs a value"},
      {{"harvest", "--category", "1", "--max-pages", "3"}, "--max-pages goes with --all"},
      {{"harvest", "--category", "1", "--format", "csv"}, "unknown format"},
      {{"harvest", "--category", "1", "--dir", "/tmp"}, "go with --send"},
      {{"harvest", "--category", "1", "--send", "--format", "aria2"}, "takes no --format or --output"},
      {{"harvest", "--category", "1", "--json"}, "harvest takes"},
      {{"links", "--url", "/x", "--jobs", "2"}, "links takes"},
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.why;
  }
}
