// Links of demo entries handed to a real aria2 (aria2c --enable-rpc on a
// free loopback port, a secret, a temporary folder, no peer-to-peer): by
// the RPC client and by `vidorra-cli send`, checked through aria2's own
// tellStopped / tellActive / tellWaiting and the files on disk; saved aria2
// input files fed to `aria2c -i`; and the RPC client against small canned
// servers that close the connection, answer garbage or never answer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/links/aria2_client.h"
#include "app/links/history.h"
#include "app/links/link_export.h"
#include "app/links/real_address.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "tests/support/aria2_process.h"
#include "tests/support/aria2_query.h"
#include "tests/support/database_places.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scratch_folder.h"
#include "web/config/ini.h"
#include "web/config/settings.h"
#include "web/http/visit_page.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"

using namespace vidorra;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

using vidorra::test::readAll;

using Site = demo::CatalogueSite;

constexpr const char* kVersionAnswer = R"({"jsonrpc":"2.0","id":"vidorra-version","result":{"version":"1.37.0"}})";

// Queues a canned aria2's answers to one send: its version, then the
// batch's result.
void answerSend(test::RawHttpServer& server, const std::string& batchResult, const std::string& headers = {}) {
  server.next(test::respond(kVersionAnswer, headers));
  server.next(test::respond(R"({"jsonrpc":"2.0","id":"vidorra-batch","result":)" + batchResult + "}", headers));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(sep, from)) != std::string::npos; from = at + 1)
    out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& dir : split(path ? path : "/usr/bin", ':'))
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "/usr/bin/" + name;
}

// Every file below a folder (relative name -> bytes), aria2's control files
// and the test's own files left out.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), folder).string()] = readAll(e.path().string());
  return out;
}

class Aria2Send : public test::DemoCatalogueSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sites->running()) << sites->error;
    aria = std::make_unique<test::Aria2Process>();
    ASSERT_TRUE(aria->running()) << aria->error;
    secretFile = aria->home + "/aria2.secret";
    std::string error;
    ASSERT_TRUE(aria2::writeSecretFile(secretFile, aria->secret, &error)) << error;
    // Each test's sends are remembered in a history of its own.
    historyFile = aria->home + "/history.sqlite";
    ASSERT_TRUE(ini::writeKey(sites->settingsPath, "Settings", "HistoryFile", historyFile, &error)) << error;
  }
  void TearDown() override { aria.reset(); }

  test::RunResult cli(const std::vector<std::string>& args) const {
    return test::runProgram(VIDORRA_CLI, args, {{"VIDORRA_SETTINGS", sites->settingsPath}}, 120);
  }

  // Every download aria2 knows, by GID: its URIs and status.
  struct Download {
    std::string status;
    std::set<std::string> uris;  // aria2 lists a URI once per connection it made
    std::string path;
  };
  std::map<std::string, Download> downloads() const {
    std::map<std::string, Download> out;
    const json keys = {"gid", "status", "files"};
    // One batch, which aria2 answers in one go: a download moving from
    // waiting to active between two separate questions would be in neither.
    net::Request request;
    request.url = aria->rpcAddress;
    request.post = true;
    request.headers = "Content-Type: application/json\r\n";
    request.body = aria2::multicallRequest("t", aria->secret,
                                           {{"aria2.tellActive", json::array({keys})},
                                            {"aria2.tellWaiting", json::array({0, 1000, keys})},
                                            {"aria2.tellStopped", json::array({0, 1000, keys})}});
    request.useCookieStore = false;
    request.totalTimeoutMs = 10000;
    const net::Response r = net::perform(std::move(request));
    const json doc = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(doc.is_object() && doc.contains("result") && doc["result"].size() == 3) << r.body;
    if (!doc.is_object() || !doc.contains("result")) return out;
    for (const json& each : doc["result"]) {
      EXPECT_TRUE(each.is_array() && each.size() == 1) << each;
      if (!each.is_array() || each.empty() || !each[0].is_array()) continue;
      for (const json& d : each[0]) {
        Download& o = out[d["gid"].get<std::string>()];
        o.status = d["status"];
        for (const json& f : d["files"]) {
          o.path = f["path"];
          for (const json& u : f["uris"]) o.uris.insert(u["uri"].get<std::string>());
        }
      }
    }
    return out;
  }
  // Waits (bounded) until aria2 has ended every download it holds.
  std::map<std::string, Download> finishedDownloads() const {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::map<std::string, Download> d;
    for (;;) {
      d = downloads();
      bool done = true;
      for (const auto& [gid, dl] : d) done = done && dl.status != "active" && dl.status != "waiting";
      if (done || Clock::now() > deadline) return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::unique_ptr<test::Aria2Process> aria;
  std::string secretFile;
  std::string historyFile;
};

}  // namespace

TEST_F(Aria2Send, EveryFetchableLinkArrivesOnceAndItsFileHasTheSiteBytes) {
  const std::vector<links::ExportLink> page = pageLinks(Site::kManyLinksEntry);
  ASSERT_EQ(page.size(), 26u);
  aria2::SendOptions options{aria->rpcAddress, aria->secret, ""};
  std::vector<std::string> heard;
  const aria2::SendReport report =
      aria2::sendLinks(page, options, nullptr, [&](const aria2::LinkOutcome& o) { heard.push_back(o.address); });
  EXPECT_EQ(report.added, 24);
  EXPECT_EQ(report.leftOut, 2);
  EXPECT_EQ(report.notAdded, 0);
  EXPECT_EQ(report.failure, aria2::Failure::none);
  EXPECT_TRUE(report.allAdded());
  ASSERT_EQ(heard.size(), page.size());

  const auto all = finishedDownloads();
  ASSERT_EQ(all.size(), 24u);
  std::multiset<std::string> sentUris;
  for (const aria2::LinkOutcome& o : report.links) {
    if (o.state == aria2::LinkOutcome::State::leftOut) {
      EXPECT_EQ(o.scheme, "ed2k");
      continue;
    }
    ASSERT_EQ(o.state, aria2::LinkOutcome::State::added);
    ASSERT_TRUE(all.count(o.gid)) << o.gid;
    EXPECT_EQ(all.at(o.gid).uris, std::set<std::string>{o.address});
    EXPECT_EQ(all.at(o.gid).status, "complete") << o.address;
    sentUris.insert(o.address);
  }
  EXPECT_EQ(sentUris.size(), std::set<std::string>(sentUris.begin(), sentUris.end()).size());  // each once

  // Wrapped or not, each file is there under the page's name with the
  // bytes the site serves.
  const auto files = filesIn(aria->directory);
  ASSERT_EQ(files.size(), 24u);
  const int id = Site::linkDemoId(Site::kManyLinksEntry);
  for (int i = 1; i <= 24; ++i) {
    const std::string name = "EDIUS教程第" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "集.mp4";
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(files.at(name), site->downloadFile(id, i)) << name;
  }
}

TEST_F(Aria2Send, HostileNamesStayInsideTheDownloadFolder) {
  const std::string sub = aria->directory + "/inside";
  std::filesystem::create_directories(sub);
  aria2::SendOptions options{aria->rpcAddress, aria->secret, sub};
  const aria2::SendReport report = aria2::sendLinks(pageLinks(Site::kHostileNamesEntry), options);
  // Nine files; the address aria2 refuses gets its error answer and spoils
  // only itself.
  EXPECT_EQ(report.added, 9);
  EXPECT_EQ(report.notAdded, 1);
  EXPECT_EQ(report.failure, aria2::Failure::errorAnswer);
  EXPECT_EQ(report.detail, "No URI to download.");
  finishedDownloads();
  const auto files = filesIn(aria->directory);
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  std::string longName;
  while (longName.size() < 200) longName += "超长文件名";
  longName.resize(198);  // the whole characters within 200 bytes
  const std::set<std::string> want = {"inside/_._escape.mp4",
                                      "inside/a_b_c.mp4",
                                      "inside/" + longName,
                                      "inside/tabandbell.mp4",
                                      "inside/n5",
                                      "inside/n6",
                                      "inside/n7",
                                      "inside/正常名称.mp4",
                                      "inside/半个字.mp4"};
  EXPECT_EQ(names, want);
  EXPECT_FALSE(std::filesystem::exists(aria->home + "/escape.mp4"));
}

TEST_F(Aria2Send, CliSendsAnEntryAndSaysWhatItLeftOut) {
  const auto r = cli({"send", "--url", linkDemoPath(Site::kThunderEntry), "--aria2", aria->rpcAddress, "--secret-file",
                      secretFile, "--dir", aria->directory + "/cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;
  const auto gidOf = [&](const std::string& line) { return split(line, '\t'); };
  std::map<std::string, std::string> sent;  // gid -> address
  for (int i = 0; i < 5; ++i) {
    const auto f = gidOf(out[static_cast<std::size_t>(i)]);
    ASSERT_EQ(f.size(), 2u) << out[static_cast<std::size_t>(i)];
    EXPECT_TRUE(aria2::isGid(f[0])) << f[0];
    sent[f[0]] = f[1];
  }
  const int id = Site::linkDemoId(Site::kThunderEntry);
  EXPECT_EQ(sent.begin()->second.find(sites->catalogueBase + "/down/" + std::to_string(id) + "/"), 0u);
  EXPECT_EQ(out[5],
            "-\ted2k://|file|%E7%AC%AC06%E9%9B%86.mp4|9227468|0123456789ABCDEF0123456789ABCDEF|/\t"
            "ed2k links are not fetched by aria2");
  EXPECT_EQ(out[6], "-\tthunder://QUFodHRwOi8v%%%\tthe thunder link does not decode to an address");
  EXPECT_EQ(r.err.find(aria->secret), std::string::npos);
  EXPECT_EQ(r.out.find(aria->secret), std::string::npos);

  const auto all = finishedDownloads();
  ASSERT_EQ(all.size(), 5u);
  for (const auto& [gid, address] : sent) EXPECT_EQ(all.at(gid).uris, std::set<std::string>{address});
  const auto files = filesIn(aria->directory + "/cli");
  EXPECT_EQ(files.at("第01集.mp4"), site->downloadFile(id, 1));
  EXPECT_EQ(files.at("Lesson05_Review.mp4"), site->downloadFile(id, 5));
}

// harvest --send: the entries of a list page, one of them twice over (the
// same page at another address) and one that cannot be fetched. Each real
// address goes to aria2 once, with send's lines; the failed entry makes
// the exit status 1 all the same. A secret file that cannot be used stops
// the harvest before any page is fetched.
TEST_F(Aria2Send, CliHarvestSendsEachAddressOnce) {
  test::RawHttpServer server;
  const int walk = Site::kWalkCatalogue;
  const std::string listPath = "/List000/Catalog_93_T1.html";
  server.on(listPath, test::respond(*site->listPage(walk, 1)));
  std::vector<int> ids;
  for (const demo::ListRow& r : site->rows(walk, 1))
    if (!r.layoutB) ids.push_back(r.id);
  ASSERT_GE(ids.size(), 4u);
  const std::string thunderPage = *site->detailPage(Site::kLinkDemoCatalogue, Site::linkDemoId(Site::kThunderEntry));
  test::CannedResponse drop;
  drop.drop = true;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string path = "/Soft/93/" + std::to_string(ids[i]) + ".html";
    if (i == 0 || i == 2) server.on(path, test::respond(thunderPage));
    else if (i == 1) server.on(path, drop);
    else server.on(path, test::respond("<html>no links</html>"));
  }
  // The entry pages' files are on the demo site, on this machine: a file
  // host there is reached only as one of the sites the settings name.
  const std::string settings = aria->home + "/harvest.ini";
  std::ofstream(settings) << "[Settings]\ncatalogueSiteBase=" << server.url("")
                          << "\nServiceSiteBase=" << sites->catalogueBase << "\nHistoryFile=" << historyFile << "\n";
  const auto harvest = [&](const std::string& secret, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "harvest",        "--url",         listPath, "--send", "--aria2",
        aria->rpcAddress, "--secret-file", secret,   "--dir",  aria->directory + "/harvest"};
    args.insert(args.end(), more.begin(), more.end());
    return test::runProgram(VIDORRA_CLI, args, {{"VIDORRA_SETTINGS", settings}}, 120);
  };

  const std::string open = aria->home + "/open.secret";
  std::ofstream(open) << aria->secret << "\n";
  ::chmod(open.c_str(), 0644);
  const auto refused = harvest(open);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("chmod 600"), std::string::npos) << refused.err;
  EXPECT_TRUE(server.requests().empty());

  const auto r = harvest(secretFile);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("could not fetch " + server.url("/Soft/93/" + std::to_string(ids[1]) + ".html")),
            std::string::npos)
      << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;  // as send prints the thunder entry: 5 added, 2 left out
  std::set<std::string> added;
  for (std::size_t i = 0; i < 5; ++i) {
    const auto f = split(out[i], '\t');
    ASSERT_EQ(f.size(), 2u) << out[i];
    EXPECT_TRUE(aria2::isGid(f[0])) << f[0];
    added.insert(f[1]);
  }
  EXPECT_EQ(added.size(), 5u);
  EXPECT_EQ(out[5].rfind("-\ted2k://", 0), 0u) << out[5];
  EXPECT_EQ(finishedDownloads().size(), 5u);

  // The history holds each address with the entry it first came from: the
  // list row's title and the entry page's full address.
  links::History history;
  ASSERT_TRUE(history.open(historyFile)) << history.error();
  const auto rows = history.rows();
  ASSERT_TRUE(rows && rows->size() == 5u);
  const demo::ListRow first = [&] {
    for (const demo::ListRow& row : site->rows(walk, 1))
      if (row.id == ids[0]) return row;
    return demo::ListRow{};
  }();
  for (const links::SentLink& l : *rows) {
    EXPECT_EQ(l.entryAddress, server.url("/Soft/93/" + std::to_string(ids[0]) + ".html"));
    EXPECT_EQ(l.entryTitle, first.title);
  }

  // A second harvest skips what was sent; --again sends it anyway.
  auto second = harvest(secretFile);
  EXPECT_EQ(second.status, 1) << second.err;  // the entry that cannot be fetched
  EXPECT_EQ(lines(second.out).size(), 7u) << second.out;
  for (const std::string& a : added) EXPECT_NE(second.out.find("-\t" + a + "\talready sent\n"), std::string::npos);
  second = harvest(secretFile, {"--again"});
  EXPECT_EQ(second.out.find("already sent"), std::string::npos) << second.out;
  EXPECT_EQ(finishedDownloads().size(), 10u);
}

// harvest --check: each real address of the harvested entries once, with
// its state (the thunder entry's links lead to the demo's files).
TEST_F(Aria2Send, CliHarvestChecksEachAddressOnce) {
  test::RawHttpServer server;
  const int walk = Site::kWalkCatalogue;
  const std::string listPath = "/List000/Catalog_93_T1.html";
  server.on(listPath, test::respond(*site->listPage(walk, 1)));
  const std::string thunderPage = *site->detailPage(Site::kLinkDemoCatalogue, Site::linkDemoId(Site::kThunderEntry));
  server.otherwise(test::respond(thunderPage));
  const std::string settings = aria->home + "/harvest.ini";
  std::ofstream(settings) << "[Settings]\ncatalogueSiteBase=" << server.url("")
                          << "\nServiceSiteBase=" << sites->catalogueBase << "\n";
  const auto check = [&](const std::string& format) {
    return test::runProgram(VIDORRA_CLI, {"harvest", "--url", listPath, "--check", "--format", format},
                            {{"VIDORRA_SETTINGS", settings}}, 120);
  };
  auto r = check("text");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;
  for (std::size_t i = 0; i < 5; ++i) {
    const auto f = split(out[i], '\t');
    ASSERT_EQ(f.size(), 3u) << out[i];
    EXPECT_EQ(f[0], "ok") << out[i];
    EXPECT_EQ(f[2].rfind(sites->catalogueBase + "/down/", 0), 0u) << out[i];
  }
  EXPECT_EQ(out[5].rfind("unchecked\t-\ted2k://", 0), 0u) << out[5];

  r = check("json");
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_GE(doc["entries"].size(), 2u);
  for (const json& e : doc["entries"])
    for (const json& l : e["links"]) {
      ASSERT_TRUE(l.contains("check")) << l;
      const std::string state = l["check"]["state"];
      EXPECT_TRUE(state == "ok" || state == "unchecked") << l;
    }
}

// vidorra-cli status: the history's downloads for one aria2 address with
// aria2's state of each, asked in one batch; a GID aria2 has forgotten is
// unknown; --watch ends by itself once nothing is under way.
TEST_F(Aria2Send, CliStatusShowsAria2sStateOfEachSentDownload) {
  const auto sent = cli({"send", "--url", linkDemoPath(Site::kThunderEntry), "--aria2", aria->rpcAddress,
                         "--secret-file", secretFile, "--dir", aria->directory + "/status"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  std::vector<std::string> gids;
  for (const std::string& l : lines(sent.out))
    if (aria2::isGid(split(l, '\t')[0])) gids.push_back(split(l, '\t')[0]);
  ASSERT_EQ(gids.size(), 5u);
  finishedDownloads();
  // aria2 forgets the first download.
  EXPECT_EQ(test::aria2Result(*aria, "aria2.removeDownloadResult", json::array({gids[0]})), "OK");

  auto r = cli({"status", "--aria2", aria->rpcAddress, "--secret-file", secretFile, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["downloads"].size(), 5u) << r.out;
  for (std::size_t i = 0; i < 5; ++i) {
    const json& d = doc["downloads"][i];
    EXPECT_EQ(d["gid"], gids[i]);
    EXPECT_EQ(d.size(), 5u) << d;
    if (i == 0) {
      EXPECT_EQ(d["state"], "unknown");
      EXPECT_TRUE(d["completed"].is_null());
    } else {
      EXPECT_EQ(d["state"], "complete") << d;
      EXPECT_GT(d["total"].get<std::int64_t>(), 0);
      EXPECT_EQ(d["completed"], d["total"]);
    }
  }

  r = cli({"status", "--aria2", aria->rpcAddress, "--secret-file", secretFile, "--watch"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 5u) << r.out;
  EXPECT_EQ(out[0].rfind("unknown\t-\t-\t-\t" + gids[0] + "\t", 0), 0u) << out[0];
  EXPECT_EQ(out[1].rfind("complete\t100%\t", 0), 0u) << out[1];

  // Another aria2 address has no downloads in the history: nothing is asked.
  r = cli({"status", "--aria2", "http://127.0.0.1:1/jsonrpc", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"downloads": []})"));
  // A wrong secret is said so.
  const std::string wrong = aria->home + "/wrong.secret";
  ASSERT_TRUE(aria2::writeSecretFile(wrong, "not-the-secret"));
  r = cli({"status", "--aria2", aria->rpcAddress, "--secret-file", wrong});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("密钥被拒绝"), std::string::npos) << r.err;
}

// The real aria2: its version, a wrong secret, the referer each download
// carries, and the states of a batch of GIDs.
TEST_F(Aria2Send, RealAria2AnswersTheVersionAndStatusesAndKeepsTheReferer) {
  const aria2::VersionReport v = aria2::askVersion(aria->rpcAddress, aria->secret);
  EXPECT_EQ(v.failure, aria2::Failure::none) << v.detail;
  EXPECT_FALSE(v.version.empty());
  EXPECT_EQ(aria2::askVersion(aria->rpcAddress, std::string("wrong")).failure, aria2::Failure::unauthorized);

  std::vector<links::ExportLink> page = pageLinks(Site::kFlashgetEntry);
  const std::string entry = sites->catalogueBase + linkDemoPath(Site::kFlashgetEntry);
  for (links::ExportLink& l : page) l.entry = entry;
  const aria2::SendReport report = aria2::sendLinks(page, {aria->rpcAddress, aria->secret, ""});
  ASSERT_GT(report.added, 0);
  std::vector<std::string> gids;
  for (const aria2::LinkOutcome& o : report.links)
    if (o.state == aria2::LinkOutcome::State::added) {
      gids.push_back(o.gid);
      EXPECT_EQ(test::aria2Result(*aria, "aria2.getOption", json::array({o.gid}))["referer"], entry);
    }
  finishedDownloads();
  gids.push_back("00000000000000ff");  // no download of aria2's
  const aria2::StatusReport s = aria2::tellStatuses(aria->rpcAddress, aria->secret, gids);
  ASSERT_EQ(s.failure, aria2::Failure::none) << s.detail;
  ASSERT_EQ(s.each.size(), gids.size());
  for (std::size_t i = 0; i + 1 < gids.size(); ++i) EXPECT_EQ(s.each[i].state, "complete");
  EXPECT_EQ(s.each.back().state, "unknown");
}

TEST_F(Aria2Send, CliFailuresHaveClearMessagesAndExitStatuses) {
  // A wrong secret: nothing is added, every fetchable link says so.
  const std::string wrong = aria->home + "/wrong.secret";
  ASSERT_TRUE(aria2::writeSecretFile(wrong, "not-the-secret"));
  auto r = cli({"send", "--url", linkDemoPath(Site::kQqdlEntry), "--aria2", aria->rpcAddress, "--secret-file", wrong});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("密钥被拒绝"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\tnot added: 密钥被拒绝\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not-the-secret"), std::string::npos);
  EXPECT_EQ(r.err.find("not-the-secret"), std::string::npos);

  // aria2 not running there.
  const std::string nobody = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/jsonrpc";
  r = cli({"send", "--url", linkDemoPath(Site::kQqdlEntry), "--aria2", nobody, "--secret-file", secretFile});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("aria2 at " + nobody + ": aria2 没有应答"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.out).size(), 7u);
  EXPECT_NE(r.out.find("\tnot added: aria2 没有应答\n"), std::string::npos) << r.out;

  // aria2 answering one link with an error: the others are added.
  r = cli({"send", "--url", linkDemoPath(Site::kHostileNamesEntry), "--aria2", aria->rpcAddress, "--secret-file",
           secretFile});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("aria2 返回错误：No URI to download."), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("-\thttp://[::1/broken\tnot added: aria2 返回错误：No URI to download.\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(finishedDownloads().size(), 9u);

  // A page that cannot be fetched.
  r = cli({"send", "--url", "/Soft/1/1.html", "--aria2", aria->rpcAddress, "--secret-file", secretFile});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not fetch"), std::string::npos);

  // Bad arguments, and a secret file others may read.
  ASSERT_EQ(::chmod(secretFile.c_str(), 0644), 0);
  const struct {
    std::vector<std::string> args;
    const char* why;
  } bad[] = {
      {{"send"}, "send needs --url URL"},
      {{"send", "--url", "/x", "--secret", "abc"}, "never from the command line"},
      {{"send", "--url", "/x", "--secret=abc"}, "never from the command line"},
      {{"send", "--url", "/x", "--aria2", "127.0.0.1:6800"}, "needs an http:// or https:// address"},
      {{"send", "--url", "/x", "--format", "json"},
       "send takes --url, --aria2, --secret-file, --dir, --insecure-rpc and --again only"},
      {{"send", "--url", "/x", "--secret-file", secretFile}, "mode 0644"},
      {{"send", "--url", "/x", "--secret-file", aria->home + "/missing"}, "cannot be read"},
      {{"links", "--url", "/x", "--format", "xml"}, "unknown format 'xml'"},
      {{"links", "--url", "/x", "--format", "text", "--json"}, "--json and --format text disagree"},
      {{"links", "--url", "/x", "--output"}, "--output needs a value"},
      {{"links", "--url", "/x", "--dir", "/tmp"}, "links takes --url, --format, --output and --check only"},
      {{"history", "--url", "/x"}, "history takes --clear only"},
      {{"history", "--clear", "--json"}, "history --clear prints nothing"},
  };
  for (const auto& c : bad) {
    r = cli(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("abc"), std::string::npos) << "a secret given on the command line is not repeated";
  }
}

// The history: a damaged file is moved aside (said once), a second send of
// the same entry to the same aria2 skips every address (exit 0), --again
// sends them anyway, and history lists and clears what was sent.
TEST_F(Aria2Send, CliSkipsWhatWasSentUnlessAgainAndKeepsTheHistory) {
  {
    std::ofstream damaged(historyFile, std::ios::binary);
    for (int i = 0; i < 300; ++i) damaged << "not a database ";
  }
  ::chmod(historyFile.c_str(), 0600);
  const std::vector<std::string> send = {
      "send", "--url", linkDemoPath(Site::kThunderEntry), "--aria2", aria->rpcAddress, "--secret-file", secretFile};
  auto r = cli(send);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("history file " + historyFile + " was damaged; it was moved to " + historyFile + ".damaged-"),
            std::string::npos)
      << r.err;
  std::vector<std::string> sent;  // the addresses aria2 added, in order
  std::vector<std::string> gids;
  for (const std::string& l : lines(r.out)) {
    const auto f = split(l, '\t');
    if (!aria2::isGid(f[0])) continue;
    gids.push_back(f[0]);
    sent.push_back(f[1]);
  }
  ASSERT_EQ(sent.size(), 5u) << r.out;

  r = cli(send);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(out[i], "-\t" + sent[i] + "\talready sent");
  EXPECT_EQ(out[5].find("\ted2k links are not fetched by aria2"), out[5].size() - 36);
  EXPECT_EQ(finishedDownloads().size(), 5u);

  r = cli({"history", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json rows = json::parse(r.out);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["address"], sent[i]);
    EXPECT_EQ(rows[i]["gid"], gids[i]);
    EXPECT_EQ(rows[i]["aria2"], aria->rpcAddress);
    EXPECT_EQ(rows[i]["entry"], sites->catalogueBase + linkDemoPath(Site::kThunderEntry));
    EXPECT_EQ(rows[i]["title"].get<std::string>().rfind("迅雷专用链接 thunder 示例", 0), 0u) << rows[i]["title"];
    EXPECT_EQ(rows[i]["time"].get<std::string>().size(), 20u) << rows[i]["time"];  // 2026-12-14T11:22:33Z
  }
  struct stat st {};
  ASSERT_EQ(::stat(historyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto again = send;
  again.push_back("--again");
  r = cli(again);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("already sent"), std::string::npos) << r.out;
  EXPECT_EQ(finishedDownloads().size(), 10u);
  r = cli({"history"});
  EXPECT_EQ(lines(r.out).size(), 10u) << r.out;
  EXPECT_EQ(split(lines(r.out)[0], '\t').size(), 6u);

  r = cli({"history", "--clear"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(cli({"history", "--json"}).out, "[]\n");
}

// A history in a folder anybody may write, where another user has planted
// its -shm as a link to a file of the user's: send sends without the
// history and says why once, history fails saying the same, and the linked
// file keeps its bytes (SQLite would write 32 KiB into it).
TEST_F(Aria2Send, CliSendsWithoutAHistoryInAFolderOthersMayWrite) {
  test::PlaceFolder dir;
  ASSERT_EQ(::chmod(dir.folder.c_str(), 0777), 0);
  historyFile = dir.folder + "/history.sqlite";
  ASSERT_EQ(::symlink(dir.victim.c_str(), (historyFile + "-shm").c_str()), 0);
  std::string error;
  ASSERT_TRUE(ini::writeKey(sites->settingsPath, "Settings", "HistoryFile", historyFile, &error)) << error;
  const std::string refused = "vidorra-cli: the history file " + historyFile + " is not used: its folder " +
                              dir.folder + " must be yours alone: others can write it (mode 0777)\n";

  auto r = cli(
      {"send", "--url", linkDemoPath(Site::kThunderEntry), "--aria2", aria->rpcAddress, "--secret-file", secretFile});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind(refused, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find(refused, 1), std::string::npos) << r.err;
  std::size_t sent = 0;
  for (const std::string& l : lines(r.out)) sent += aria2::isGid(split(l, '\t')[0]) ? 1 : 0;
  EXPECT_EQ(sent, 5u) << r.out;
  EXPECT_EQ(finishedDownloads().size(), 5u);

  r = cli({"history"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, refused);
  EXPECT_TRUE(dir.victimIntact());
  EXPECT_FALSE(std::filesystem::exists(historyFile));
}

TEST_F(Aria2Send, CliRefusesTheSecretOverPlainHttpToAnotherMachineUnlessTold) {
  // 0.0.0.0 reaches this machine's aria2 (Linux connects it to loopback)
  // but is no loopback address: it stands for another machine here.
  const std::string remote = "http://0.0.0.0:" + std::to_string(aria->port) + "/jsonrpc";
  const std::vector<std::string> send = {"send",          "--url",   linkDemoPath(Site::kQqdlEntry), "--aria2", remote,
                                         "--secret-file", secretFile};
  auto r = cli(send);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("aria2 at " + remote +
                       " is on another machine over plain http: the secret would cross the "
                       "network unencrypted; use an https:// address, or pass --insecure-rpc"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(downloads().empty());

  // Told so on the command line, or agreed to for this address in the
  // window (kept in the settings): sent as usual.
  const auto addedIn = [](const std::string& out) {
    std::size_t added = 0;
    for (const std::string& l : lines(out)) added += aria2::isGid(split(l, '\t')[0]);
    return added;
  };
  auto with = send;
  with.push_back("--insecure-rpc");
  r = cli(with);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t added = addedIn(r.out);
  EXPECT_GT(added, 0u) << r.out;
  EXPECT_EQ(finishedDownloads().size(), added);

  const aria2::Settings before = aria2::loadSettings(sites->settingsPath);
  aria2::Settings agreed = before;
  agreed.plainHttpConfirmed = remote;
  ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, agreed));
  auto again = send;  // the same links to the same address: sent before
  again.push_back("--again");
  r = cli(again);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(addedIn(r.out), added);
  ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, before));

  // Without a secret there is nothing to give away: the send goes ahead
  // (and this aria2 refuses it for want of its secret).
  r = cli({"send", "--url", linkDemoPath(Site::kQqdlEntry), "--aria2", remote, "--again"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("密钥被拒绝"), std::string::npos) << r.err;
}

TEST_F(Aria2Send, CliLinksInEachFormatAndAnInputFileForAria2c) {
  const std::string path = linkDemoPath(Site::kFlashgetEntry);
  const std::vector<links::ExportLink> page = pageLinks(Site::kFlashgetEntry);

  auto r = cli({"links", "--url", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, links::plainListText(page));
  const auto text = lines(r.out);
  ASSERT_EQ(text.size(), 7u);
  const int id = Site::linkDemoId(Site::kFlashgetEntry);
  EXPECT_EQ(text[0], sites->catalogueBase + "/down/" + std::to_string(id) + "/1/%E7%AC%AC01%E9%9B%86.mp4");

  r = cli({"links", "--url", path, "--json"});
  ASSERT_EQ(r.status, 0);
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc, json::parse(cli({"links", "--url", path, "--format", "json"}).out));
  ASSERT_EQ(doc.size(), 7u);
  EXPECT_EQ(doc[0]["name"], "第01集.mp4");
  EXPECT_EQ(doc[0]["item"], "第01集.mp4          | " + std::to_string(site->downloadFile(id, 1).size()) + " B");
  EXPECT_EQ(doc[0]["address"].get<std::string>().rfind("flashget://", 0), 0u);
  EXPECT_EQ(doc[0]["real"], text[0]);

  // An aria2 input file written atomically, then fetched by aria2c -i.
  const std::string input = aria->home + "/input.txt";
  { std::ofstream(input) << "old\n"; }
  r = cli({"links", "--url", path, "--format", "aria2", "--output", input});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readAll(input), links::aria2InputText(page));
  r = cli({"links", "--url", path, "--output", aria->home + "/no/such/folder/x.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not write"), std::string::npos) << r.err;

  const std::string target = aria->home + "/by-input-file";
  std::vector<std::string> args = {"-i", input, "--dir=" + target, "--max-tries=1"};
  for (const char* const* o = test::aria2LocalOptions(); *o; ++o) args.emplace_back(*o);
  r = test::runProgram(programOnPath("aria2c"), args, {}, 60);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> want;
  for (int i = 1; i <= 4; ++i) want["第0" + std::to_string(i) + "集.mp4"] = site->downloadFile(id, i);
  want["Lesson05_Review.mp4"] = site->downloadFile(id, 5);
  EXPECT_EQ(filesIn(target), want);
}

// --- The RPC client against canned servers --------------------------------

TEST(Aria2Rpc, ConnectionClosedGarbageAndSilenceAreFailures) {
  vidorra::test::RawHttpServer server;
  const std::string address = server.url("/jsonrpc");
  const std::vector<links::ExportLink> two = {{"a", "a.mp4", "http://h/a.mp4"}, {"b", "b.mp4", "http://h/b.mp4"}};
  const aria2::SendOptions options{address, "s", ""};

  // Each answers aria2.getVersion, the first request: an address that is
  // not aria2 (or refuses the secret) is told before any link goes out.
  struct Case {
    vidorra::test::CannedResponse answer;
    aria2::Failure failure;
    std::string detail;
  } cases[] = {
      {[] {
         vidorra::test::CannedResponse c;
         c.drop = true;
         return c;
       }(),
       aria2::Failure::unreachable, ""},
      {vidorra::test::respond("<html>proxy error</html>", "", "502 Bad Gateway"), aria2::Failure::badAnswer,
       "the answer is not JSON"},
      {vidorra::test::respond(R"({"jsonrpc":"2.0","id":"vidorra-version","result":"2089b05ecca3d829"})"),
       aria2::Failure::badAnswer, "the answer to aria2.getVersion names no version"},
      {vidorra::test::respond(R"({"jsonrpc":"2.0","id":"other","result":{"version":"1.37.0"}})"),
       aria2::Failure::badAnswer, "the answer is for another request"},
      {vidorra::test::respond(R"({"id":"vidorra-version","jsonrpc":"2.0","error":{"code":1,"message":"Unauthorized"}})",
                              "", "400 Bad Request"),
       aria2::Failure::unauthorized, "Unauthorized"},
  };
  for (const Case& c : cases) {
    server.otherwise(c.answer);
    const aria2::SendReport r = aria2::sendLinks(two, options);
    EXPECT_EQ(r.failure, c.failure) << c.answer.bytes;
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.notAdded, 2);
    for (const aria2::LinkOutcome& o : r.links) EXPECT_EQ(o.failure, c.failure);
  }
  // Only the version was asked each time: no link reached such an address.
  EXPECT_EQ(server.requests().size(), std::size(cases));

  // No answer in time, and a cancel from another thread, end the call at once.
  vidorra::test::CannedResponse silent;
  silent.delayMs = 60000;
  server.otherwise(silent);
  auto start = Clock::now();
  aria2::CallResult c = aria2::call(address, "{}", "x", nullptr, 300);
  EXPECT_EQ(c.status, aria2::CallResult::Status::timedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  aria2::Cancel cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.cancel();
  });
  start = Clock::now();
  const aria2::SendReport stopped = aria2::sendLinks(two, options, &cancel);
  stopper.join();
  EXPECT_EQ(stopped.failure, aria2::Failure::cancelled);
  EXPECT_EQ(stopped.notAdded, 2);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(aria2::call(address, "{}", "x", &cancel).status, aria2::CallResult::Status::cancelled);
  server.stop();
}

TEST(Aria2Rpc, HostileAnswersAreRefusedWithinBounds) {
  using vidorra::test::CannedResponse;
  vidorra::test::RawHttpServer server;
  const std::string address = server.url("/jsonrpc");
  const std::vector<links::ExportLink> one = {{"a", "a.mp4", "http://h/a.mp4"}};
  const std::string added = R"({"jsonrpc":"2.0","id":"vidorra-version","result":{"version":"1.37.0"}})";
  // 64 MiB of an answer that never ends, streamed by the server: the
  // client stops reading at its bound.
  const auto endless = [](std::string head) {
    CannedResponse c;
    c.bytes = std::move(head) + R"({"jsonrpc":"2.0","id":"vidorra-version","result":")";
    c.repeat = std::string(65536, ' ');
    c.repeatCount = 1024;
    c.closeAfter = true;
    return c;
  };
  CannedResponse cut = vidorra::test::respond(added + std::string(100, ' '));
  cut.bytes.resize(cut.bytes.size() - 100);  // a whole answer, but fewer bytes than announced
  cut.closeAfter = true;

  struct Case {
    const char* what;
    CannedResponse answer;
    std::string detail;
    aria2::Failure failure;
  } cases[] = {
      {"200,000 nested arrays",
       vidorra::test::respond(R"({"jsonrpc":"2.0","id":"vidorra-version","result":)" + std::string(200000, '[') +
                              std::string(200000, ']') + "}"),
       "the answer is nested more than 8 levels deep", aria2::Failure::badAnswer},
      {"a huge announced length", endless("HTTP/1.1 200 OK\r\nContent-Length: 536870912\r\n\r\n"),
       "the answer is longer than 1 MiB", aria2::Failure::tooLarge},
      {"a huge answer without a length", endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"),
       "the answer is longer than 1 MiB", aria2::Failure::tooLarge},
      {"a version with status 500", vidorra::test::respond(added, "", "500 Internal Server Error"),
       "a result with HTTP status 500", aria2::Failure::badAnswer},
      {"a body cut short", cut, "the answer was cut short", aria2::Failure::badAnswer},
  };
  for (const Case& c : cases) {
    server.otherwise(c.answer);
    const aria2::SendReport r = aria2::sendLinks(one, {address, "s", ""});
    EXPECT_EQ(r.failure, c.failure) << c.what;
    EXPECT_EQ(r.detail.rfind(c.detail, 0), 0u) << c.what << ": " << r.detail;
    EXPECT_EQ(r.added, 0) << c.what;
  }

  // An answer dripped a byte at a time ends with the call's time limit.
  CannedResponse drip = vidorra::test::respond(added);
  drip.dripBytes = 1;
  drip.dripIntervalMs = 100;
  server.otherwise(drip);
  const auto start = Clock::now();
  const aria2::CallResult c =
      aria2::call(address, aria2::addUriRequest("vidorra-1", "s", "http://h/a", {}, {}), "vidorra-1", nullptr, 500);
  EXPECT_EQ(c.status, aria2::CallResult::Status::timedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  server.stop();
}

TEST(Aria2Rpc, PlainHttpToAnotherMachineSendsNothingWithASecret) {
  vidorra::test::RawHttpServer server;
  const std::string remote = "http://0.0.0.0:" + std::to_string(server.port()) + "/jsonrpc";
  const std::vector<links::ExportLink> one = {{"a", "a.mp4", "http://h/a.mp4"}};

  aria2::SendReport r = aria2::sendLinks(one, {remote, "s", ""});
  EXPECT_EQ(r.failure, aria2::Failure::plainHttp);
  EXPECT_EQ(r.notAdded, 1);
  EXPECT_TRUE(server.requests().empty());

  aria2::SendOptions allowed{remote, "s", ""};
  allowed.plainHttpAllowed = true;
  answerSend(server, R"([["2089b05ecca3d829"]])");
  EXPECT_EQ(aria2::sendLinks(one, allowed).added, 1);
  answerSend(server, R"([["2089b05ecca3d829"]])");
  EXPECT_EQ(aria2::sendLinks(one, {remote, std::nullopt, ""}).added, 1);  // no secret to give away
  answerSend(server, R"([["2089b05ecca3d829"]])");
  EXPECT_EQ(aria2::sendLinks(one, {server.url("/jsonrpc"), "s", ""}).added, 1);  // loopback
  EXPECT_EQ(server.requests().size(), 6u);
  server.stop();
}

TEST(Aria2Rpc, PostsOneBatchWithRefererAndTheSitesCookiesOnlyForItsHost) {
  vidorra::test::RawHttpServer server;
  answerSend(server, R"([["0123456789abcdef"],["0123456789abcdee"]])", "Set-Cookie: engine=1; path=/\r\n");
  server.on("/page", vidorra::test::respond("page"));
  // The catalogue site, on this host (cookies ignore ports), set a cookie
  // earlier; another site one of its own.
  net::setCookie("127.0.0.1", "site", "secret-session; path=/");
  net::setCookie("h", "other", "elsewhere; path=/");

  // The entry page's address carries a session id and a fragment: the file
  // on the same site gets it without the fragment, another site only the
  // entry's site.
  const std::string entry = "http://127.0.0.1:9/Soft/1/2.html?sid=SESSION123#top";
  const std::string sameSite = "http://127.0.0.1:9/Soft/1/2.html?sid=SESSION123";
  aria2::SendOptions options{server.url("/jsonrpc"), "tok", "/dl"};
  options.catalogueSite = "http://127.0.0.1:9";
  const aria2::SendReport r = aria2::sendLinks({{"a", "a.mp4", "http://h/a.mp4", entry},
                                                {"b", "", "ed2k://|file|b|1|0|/"},
                                                {"c", "c.mp4", "http://127.0.0.1:9/down/c.mp4", entry}},
                                               options);
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.leftOut, 1);
  ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(5)));
  std::vector<json> bodies;
  for (const std::string& request : server.requests()) {
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
    EXPECT_EQ(head.rfind("POST /jsonrpc HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
    EXPECT_EQ(head.find("Cookie"), std::string::npos) << request;  // the engine gets none of its own
    bodies.push_back(json::parse(request.substr(request.find("\r\n\r\n") + 4)));
  }
  EXPECT_EQ(bodies[0]["method"], "aria2.getVersion");
  EXPECT_EQ(bodies[0]["params"], json::array({"token:tok"}));
  // One batch: the two links aria2 fetches, each call with the secret and
  // the page it came from as its referer; the site's cookie only with the
  // link on the site's host.
  EXPECT_EQ(bodies[1]["method"], "system.multicall");
  EXPECT_EQ(bodies[1]["params"],
            json::array({json::array({{{"methodName", "aria2.addUri"},
                                       {"params",
                                        {"token:tok",
                                         {"http://h/a.mp4"},
                                         {{"out", "a.mp4"}, {"dir", "/dl"}, {"referer", "http://127.0.0.1:9/"}}}}},
                                      {{"methodName", "aria2.addUri"},
                                       {"params",
                                        {"token:tok",
                                         {"http://127.0.0.1:9/down/c.mp4"},
                                         {{"out", "c.mp4"},
                                          {"dir", "/dl"},
                                          {"referer", sameSite},
                                          {"header", {"Cookie: site=secret-session"}}}}}}})}));

  // Over plain http to another machine the cookies stay home, as the
  // secret does (without a secret there is nothing to agree to).
  aria2::SendOptions remote{"http://0.0.0.0:" + std::to_string(server.port()) + "/jsonrpc", std::nullopt, ""};
  remote.catalogueSite = options.catalogueSite;
  answerSend(server, R"([["0123456789abcdef"]])");
  EXPECT_EQ(aria2::sendLinks({{"c", "c.mp4", "http://127.0.0.1:9/down/c.mp4"}}, remote).added, 1);
  ASSERT_TRUE(server.waitForRequests(4, std::chrono::seconds(5)));
  EXPECT_EQ(server.requests()[3].find("Cookie"), std::string::npos) << server.requests()[3];

  // The engine's cookie was not kept: a later page request of the same
  // host carries the site's cookie only.
  std::string page = server.url("/page");
  visitPage(page);
  ASSERT_TRUE(server.waitForRequests(5, std::chrono::seconds(5)));
  const std::string later = server.requests().at(4);
  EXPECT_NE(later.find("site=secret-session"), std::string::npos) << later;
  EXPECT_EQ(later.find("engine"), std::string::npos) << later;
  server.stop();
}

// A page that names an address of this machine or of the local network
// cannot make aria2 fetch it (aria2 without a secret takes JSON-RPC over
// GET): such links are left out with the reason, whatever their spelling
// or wrapper; a link on the configured site is sent as before.
TEST(Aria2Rpc, LinksToThisMachineOrTheLocalNetworkAreLeftOut) {
  vidorra::test::RawHttpServer server;
  answerSend(server, R"([["0123456789abcdef"]])");
  aria2::SendOptions options{server.url("/jsonrpc"), "tok", ""};
  options.catalogueSite = "http://127.0.0.1:9";
  const std::vector<std::string> refused = {
      "http://127.0.0.1:6800/jsonrpc?method=aria2.addUri&id=1",
      "http://localhost:9/x.mp4",
      "http://[::1]:9/x.mp4",
      "http://[::ffff:127.0.0.1]/x.mp4",
      "http://10.1.2.3/x.mp4",
      "http://192.168.0.1/x.mp4",
      "https://169.254.169.254/latest/meta-data",
      "ftp://0.0.0.0/x.mp4",
      "http://2130706433/x.mp4",
      "http://user@127.0.0.2:9/x.mp4",
      "http://a@b@127.0.0.1:9/x.mp4",  // aria2 takes the host after the last "@"
      "http://127.0.0.1:0/x.mp4",      // aria2 goes to port 80 for port 0
  };
  std::vector<links::ExportLink> page = {{"ok", "ok.mp4", "http://127.0.0.1:9/down/ok.mp4"}};
  for (const std::string& a : refused) page.push_back({"x", "x.mp4", a});
  page.push_back({"w", "w.mp4", "thunder://" + links::encodeBase64("AAhttp://127.0.0.1:6800/jsonrpcZZ")});
  const aria2::SendReport r = aria2::sendLinks(page, options);
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.leftOut, static_cast<int>(refused.size()) + 1);
  for (std::size_t i = 1; i < r.links.size(); ++i) {
    EXPECT_EQ(r.links[i].state, aria2::LinkOutcome::State::leftOut) << r.links[i].address;
    EXPECT_TRUE(r.links[i].refusedAddress) << r.links[i].address;
  }
  ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(5)));
  const std::string batch = server.requests()[1];
  EXPECT_EQ(json::parse(batch.substr(batch.find("\r\n\r\n") + 4))["params"][0].size(), 1u);
  server.stop();
}

TEST(Aria2Rpc, BatchAnswersAreMatchedToTheirLinksOneByOne) {
  using vidorra::test::respond;
  vidorra::test::RawHttpServer server;
  const std::string address = server.url("/jsonrpc");
  const std::vector<links::ExportLink> three = {
      {"a", "a.mp4", "http://h/a.mp4"}, {"b", "b.mp4", "http://h/b.mp4"}, {"c", "c.mp4", "http://h/c.mp4"}};
  const std::string gidA = "2089b05ecca3d829", gidC = "d270c8a2e3a1c0b0";
  const std::string fault = R"({"code":1,"message":"No URI to download.\u001b[2J"})";

  // A fault names its own link's error; the others are added.
  answerSend(server, "[[\"" + gidA + "\"]," + fault + ",[\"" + gidC + "\"]]");
  aria2::SendReport r = aria2::sendLinks(three, {address, "s", ""});
  ASSERT_EQ(r.links.size(), 3u);
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.notAdded, 1);
  EXPECT_EQ(r.links[0].gid, gidA);
  EXPECT_EQ(r.links[1].state, aria2::LinkOutcome::State::notAdded);
  EXPECT_EQ(r.links[1].failure, aria2::Failure::errorAnswer);
  EXPECT_EQ(r.links[1].detail, "No URI to download.\x1b[2J");
  EXPECT_EQ(r.links[2].gid, gidC);

  // An item that is neither a result nor a fault, or a result without a
  // download id, spoils its own link only.
  answerSend(server, "[[\"" + gidA + "\"],5,[\"not-a-gid\"]]");
  r = aria2::sendLinks(three, {address, "s", ""});
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.links[1].detail, "the answer to this call is neither a result nor a fault");
  EXPECT_EQ(r.links[2].detail, "the answer holds no download id");
  EXPECT_EQ(r.failure, aria2::Failure::badAnswer);

  // A batch answer of the wrong shape or count: no link counts as added.
  const struct {
    std::string result;
    std::string detail;
  } whole[] = {
      {"[[\"" + gidA + "\"],[\"" + gidC + "\"]]", "the answer holds 2 results for 3 calls"},
      {"[[\"" + gidA + "\"],[\"" + gidA + "\"],[\"" + gidA + "\"],[\"" + gidC + "\"]]",
       "the answer holds 4 results for 3 calls"},
      {"\"" + gidA + "\"", "the answer to the batch is not a list"},
      {R"({"0":["2089b05ecca3d829"]})", "the answer to the batch is not a list"},
  };
  for (const auto& c : whole) {
    answerSend(server, c.result);
    r = aria2::sendLinks(three, {address, "s", ""});
    EXPECT_EQ(r.added, 0) << c.result;
    EXPECT_EQ(r.notAdded, 3) << c.result;
    EXPECT_EQ(r.failure, aria2::Failure::badAnswer) << c.result;
    EXPECT_EQ(r.detail, c.detail) << c.result;
  }

  // A refused secret inside the batch, and an error for the whole batch.
  answerSend(server,
             "[" + std::string(R"({"code":1,"message":"Unauthorized"})") + ",[\"" + gidA + "\"],[\"" + gidC + "\"]]");
  r = aria2::sendLinks(three, {address, "s", ""});
  EXPECT_EQ(r.failure, aria2::Failure::unauthorized);
  EXPECT_EQ(r.added, 2);
  server.next(respond(kVersionAnswer));
  server.next(respond(R"({"jsonrpc":"2.0","id":"vidorra-batch","error":{"code":1,"message":"busy"}})"));
  r = aria2::sendLinks(three, {address, "s", ""});
  EXPECT_EQ(r.failure, aria2::Failure::errorAnswer);
  EXPECT_EQ(r.notAdded, 3);
  server.stop();
}

TEST(Aria2Rpc, StatusesComeInOneBatchAndAForgottenGidIsUnknown) {
  using vidorra::test::respond;
  vidorra::test::RawHttpServer server;
  const std::string address = server.url("/jsonrpc");
  const std::vector<std::string> gids = {"2089b05ecca3d829", "d270c8a2e3a1c0b0", "0000000000000001"};
  server.next(respond(
      R"({"jsonrpc":"2.0","id":"vidorra-status","result":[[{"status":"active","completedLength":"42","totalLength":"100"}],)"
      R"({"code":1,"message":"GID d270c8a2e3a1c0b0 is not found"},[{"status":"complete","completedLength":"x"}]]})"));
  aria2::StatusReport r = aria2::tellStatuses(address, "s", gids);
  ASSERT_EQ(r.failure, aria2::Failure::none) << r.detail;
  ASSERT_EQ(r.each.size(), 3u);
  EXPECT_EQ(r.each[0].state, "active");
  EXPECT_EQ(r.each[0].completed, 42);
  EXPECT_EQ(r.each[0].total, 100);
  EXPECT_EQ(r.each[1].state, "unknown");
  EXPECT_EQ(r.each[2].state, "complete");
  EXPECT_EQ(r.each[2].completed, -1);  // not a number
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0];
  const json body = json::parse(request.substr(request.find("\r\n\r\n") + 4));
  EXPECT_EQ(body["method"], "system.multicall");
  ASSERT_EQ(body["params"][0].size(), 3u);
  EXPECT_EQ(body["params"][0][1]["params"],
            (json{"token:s", "d270c8a2e3a1c0b0", {"status", "completedLength", "totalLength"}}));

  server.next(respond(R"({"jsonrpc":"2.0","id":"vidorra-status","result":[[{"status":"active"}]]})"));
  r = aria2::tellStatuses(address, "s", gids);
  EXPECT_EQ(r.failure, aria2::Failure::badAnswer);
  EXPECT_EQ(r.detail, "the answer holds 1 result for 3 calls");
  EXPECT_TRUE(r.each.empty());

  // A long history is asked in batches, each within aria2's request size
  // and the answer bound, and comes back whole and in order.
  const std::size_t many = 2 * aria2::kStatusBatch + 1;
  std::vector<std::string> manyGids;
  for (std::size_t i = 0; i < many; ++i) {
    char gid[17];
    std::snprintf(gid, sizeof gid, "%016zx", i);
    manyGids.push_back(gid);
  }
  const auto answerOf = [](std::size_t n, const char* state) {
    std::string result;
    for (std::size_t i = 0; i < n; ++i) result += std::string(i ? "," : "") + R"([{"status":")" + state + R"("}])";
    return respond(R"({"jsonrpc":"2.0","id":"vidorra-status","result":[)" + result + "]}");
  };
  const std::size_t before = server.requests().size();
  server.next(answerOf(aria2::kStatusBatch, "active"));
  server.next(answerOf(aria2::kStatusBatch, "waiting"));
  server.next(answerOf(1, "complete"));
  r = aria2::tellStatuses(address, "s", manyGids);
  ASSERT_EQ(r.failure, aria2::Failure::none) << r.detail;
  ASSERT_EQ(r.each.size(), many);
  EXPECT_EQ(r.each[aria2::kStatusBatch - 1].state, "active");
  EXPECT_EQ(r.each[aria2::kStatusBatch].state, "waiting");
  EXPECT_EQ(r.each.back().state, "complete");
  ASSERT_EQ(server.requests().size(), before + 3);
  const std::string last = server.requests().back();
  const json lastBody = json::parse(last.substr(last.find("\r\n\r\n") + 4));
  EXPECT_EQ(lastBody["params"][0][0]["params"][1], manyGids.back());
  server.stop();
}

// status --watch asks again every second while a download is under way,
// and Ctrl+C ends it at once with exit status 130.
TEST(Aria2Rpc, CliStatusWatchRefreshesUntilCtrlC) {
  vidorra::test::RawHttpServer server;
  server.otherwise(vidorra::test::respond(
      R"({"jsonrpc":"2.0","id":"vidorra-status","result":[[{"status":"active","completedLength":"42","totalLength":"100"}]]})"));
  const std::string folder = "/tmp/vidorra-status-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string historyFile = folder + "/history.sqlite";
  const std::string settings = folder + "/settings.ini";
  std::ofstream(settings) << "[Settings]\nHistoryFile=" << historyFile << "\n";
  ::chmod(settings.c_str(), 0600);
  {
    links::History history;
    ASSERT_TRUE(history.open(historyFile)) << history.error();
    ASSERT_TRUE(history.add({"http://h/a.mp4", "http://h/e.html", "e", 1, server.url("/jsonrpc"), "2089b05ecca3d829"}));
  }
  std::thread interrupter;
  auto signalled = Clock::time_point();
  const auto r = vidorra::test::runProgram(VIDORRA_CLI, {"status", "--aria2", server.url("/jsonrpc"), "--watch"},
                                           {{"VIDORRA_SETTINGS", settings}}, 60, [&](pid_t pid) {
                                             interrupter = std::thread([&, pid] {
                                               // Two refreshes printed: the third is asked.
                                               if (server.waitForRequests(3, std::chrono::seconds(20))) {
                                                 signalled = Clock::now();
                                                 ::kill(pid, SIGINT);
                                               }
                                             });
                                           });
  interrupter.join();
  ASSERT_NE(signalled, Clock::time_point());
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));
  EXPECT_EQ(r.status, 130) << r.err;
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0], "active\t42%\t42\t100\t2089b05ecca3d829\thttp://h/a.mp4");
  std::filesystem::remove_all(folder);
  server.stop();
}
