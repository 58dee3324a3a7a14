// The regular-expression object on a catalogue list page of about 1 MB,
// against std::regex on the same page.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "web/regex/regex_object.h"
#include "web/text/gbk.h"

namespace {

using vidorra::gbkFromUtf8;

// The catalogue's list row pattern.
const std::string& rowPattern() {
  static const std::string p = gbkFromUtf8(
      "<TR bgcolor=\".*?\"> \n          <td>(.*?)</td>\n          <td> <a href=\"(.*?)\">(.*?)</a>\n"
      "(.*?)</td>\n          <th>(.*?)</th>");
  return p;
}

// A GBK list page of about `bytes` bytes: rows in the catalogue's layout
// with page furniture between them.
std::string makeListPage(std::size_t bytes) {
  const std::string furniture = gbkFromUtf8(
      "<tr><td colspan=\"3\" class=\"line\"><img src=\"/images/line.gif\" width=\"1\" height=\"1\"></td></tr>\n"
      "<!-- 广告位 --><script type=\"text/javascript\">show_ad('list');</script>\n");
  const char* titles[] = {"Photoshop 平面设计入门视频教程", "AutoCAD 2008 机械制图全套教程",
                          "C++ 程序设计从入门到精通（第二版）", "数据库原理与应用 SQL Server",
                          "Flash 动画制作实例精讲"};
  std::string page = gbkFromUtf8("<html><head><title>视频教程列表</title></head><body>\n<table width=\"100%\">\n");
  int n = 0;
  while (page.size() < bytes) {
    ++n;
    page += gbkFromUtf8("<TR bgcolor=\"" + std::string(n % 2 ? "#FFFFFF" : "#F7F7F7") + "\"> \n          <td>" +
                        std::to_string(n % 900 + 10) + ".5MB</td>\n" + "          <td> <a href=\"/html/" +
                        std::to_string(100000 + n) + ".html\">" + titles[n % 5] + " 第" + std::to_string(n) +
                        "集</a>\n" + (n % 3 ? "推荐" : "") + "</td>\n          <th>2009-0" + std::to_string(n % 9 + 1) +
                        "-1" + std::to_string(n % 10) + "</th>\n        </TR>\n");
    page += furniture;
  }
  page += "</table></body></html>\n";
  return page;
}

const std::string& listPage() {
  static const std::string page = makeListPage(1 << 20);
  return page;
}

void BM_RegexObjectListPage(benchmark::State& state) {
  const std::string& page = listPage();
  std::size_t total = 0;
  for (auto _ : state) {
    vidorra::RegexObject re;
    re.execute(rowPattern(), page);
    const int count = re.matchCount();
    for (int m = 1; m <= count; ++m) {
      for (int g = 1; g <= 5; ++g) total += re.subMatchText(m, g).size();
    }
    if (count < 1000) state.SkipWithError("the row pattern did not match the page");
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_RegexObjectListPage)->Unit(benchmark::kMillisecond);

// std::regex on the same page with the same options (case ignored,
// multiline, every match), reading the groups the same way. It handles
// the whole 1 MB page because every capture here is short; it is run on
// the page as one piece.
void BM_StdRegexListPage(benchmark::State& state) {
  const std::string& page = listPage();
  const std::regex re(rowPattern(), std::regex::ECMAScript | std::regex::icase | std::regex::multiline);
  std::size_t total = 0;
  for (auto _ : state) {
    int count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it) {
      ++count;
      for (int g = 1; g <= 5; ++g) total += (*it)[g].str().size();
    }
    if (count < 1000) state.SkipWithError("the row pattern did not match the page");
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_StdRegexListPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
