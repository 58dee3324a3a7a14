// The content model of the running demo catalogue: what its pages hold, to
// check what a window or the command line shows against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/links/link_export.h"
#include "demo/catalogue.h"
#include "tests/support/demo_process.h"
#include "web/text/gbk.h"

namespace vidorra::test {

// The catalogue the sites serve (generated from `seed`, the sites' default
// unless they were started with --seed), with the script addresses their
// settings name.
inline demo::CatalogueSite catalogueOf(const DemoSites& sites, std::uint64_t seed = demo::CatalogueSite::kDefaultSeed) {
  return demo::CatalogueSite(seed, sites.catalogueBase, utf8FromGbk(sites.settings.detailAdScriptAddress),
                             utf8FromGbk(sites.settings.detailSelectScriptAddress));
}

// A test suite against the demo sites, started once for it (the program
// VIDORRA_DEMO_SITES names) with the program's settings pointing at them,
// and the content model of their catalogue. Each test fails at once when
// the sites did not start.
class DemoCatalogueSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sites = new DemoSites(VIDORRA_DEMO_SITES);
    if (!sites->running()) return;
    setSettings(sites->settings);
    site = new demo::CatalogueSite(catalogueOf(*sites));
  }
  static void TearDownTestSuite() {
    delete site;
    delete sites;
    site = nullptr;
    sites = nullptr;
    setSettings(defaultSettings());
  }
  void SetUp() override { ASSERT_TRUE(sites->running()) << sites->error; }

  // A link demo entry's page, as an address on the catalogue site.
  static std::string linkDemoPath(demo::CatalogueSite::LinkDemoEntry e) {
    using Site = demo::CatalogueSite;
    return "/Soft/" + std::to_string(Site::kLinkDemoCatalogue) + "/" + std::to_string(Site::linkDemoId(e)) + ".html";
  }
  // A link demo entry's links as its page gives them (GBK: name and
  // address), from the generator.
  static std::vector<links::ExportLink> pageLinks(demo::CatalogueSite::LinkDemoEntry e) {
    using Site = demo::CatalogueSite;
    const std::string page = gbkFromUtf8(*site->detailPage(Site::kLinkDemoCatalogue, Site::linkDemoId(e)));
    std::vector<links::ExportLink> out;
    const std::string marker = "name=\"down_url\" value=\"";
    for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
      const auto from = at + marker.size();
      const auto name = page.find("\">", page.find("<a href=", from)) + 2;
      out.push_back(
          {"", page.substr(name, page.find("</a>", name) - name), page.substr(from, page.find('"', from) - from)});
    }
    return out;
  }

  static inline DemoSites* sites = nullptr;
  static inline demo::CatalogueSite* site = nullptr;
};

}  // namespace vidorra::test
