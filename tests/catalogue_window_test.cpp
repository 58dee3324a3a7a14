// The catalogue in the real main window against the demo catalogue site on
// loopback: loading a category with each route, paging, entry details,
// picking and copying links, the back buttons, and the paging buttons'
// behaviour during loads. Expected rows come from the demo site's own
// content generator, not from the parsers under test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "tests/support/demo_catalogue.h"
#include "tests/support/gui_events.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

const std::string kOnlineTag = "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>";

std::string g(const std::string& utf8) { return gbkFromUtf8(utf8); }

struct Row {
  std::string title, recommended, size, date, address;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << utf8FromGbk(r.title) << " | " << utf8FromGbk(r.recommended) << " | " << utf8FromGbk(r.size) << " | "
      << r.date << " | " << r.address << "}";
}

std::string detailPath(int catalogue, int id) {
  return "/Soft/" + std::to_string(catalogue) + "/" + std::to_string(id) + ".html";
}

// The rows the window should show for a route, from the site's generator.
std::vector<Row> expectedRows(const demo::CatalogueSite& site, int catalogue, int page, int route) {
  const auto mapped = [&](const demo::ListRow& r, bool layoutB) {
    return Row{g(r.title), layoutB ? g("荐") : g(r.afterLink), r.size == kOnlineTag ? g("[在线]") : g(r.size),
               g(r.date), detailPath(catalogue, r.id)};
  };
  std::vector<Row> a, b;
  for (const demo::ListRow& r : site.rows(catalogue, page)) (r.layoutB ? b : a).push_back(mapped(r, r.layoutB));
  if (route == 1) return a;
  if (route == 2) return b;
  std::vector<Row> all = a;
  all.insert(all.end(), b.begin(), b.end());
  // Each row still present deletes the first later row with its title.
  const std::size_t n = all.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const std::string t = i - 1 < all.size() ? all[i - 1].title : std::string();
    for (std::size_t j = i; j < all.size(); ++j)
      if (gbkEqualsIgnoringCase(all[j].title, t)) {
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }
  }
  return all;
}

std::vector<Row> shownRows(MainWindow& w) {
  std::vector<Row> rows;
  QWidget* lv = w.超级列表框_列表读取;
  for (int i = 0; i < ui::listview::rowCount(lv); ++i)
    rows.push_back({ui::listview::cell(lv, i, 0), ui::listview::cell(lv, i, 1), ui::listview::cell(lv, i, 2),
                    ui::listview::cell(lv, i, 3), ui::listview::cell(lv, i, 4)});
  return rows;
}

// Download addresses written in the site's detail page (GBK), found by
// plain text search: the value of each "down_url" check box.
std::vector<std::string> pageLinkAddresses(const std::string& page) {
  std::vector<std::string> out;
  const std::string marker = "name=\"down_url\" value=\"";
  for (std::size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    const std::size_t from = at + marker.size();
    out.push_back(gbkFromUtf8(page.substr(from, page.find('"', from) - from)));
  }
  return out;
}

std::string withoutSpaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

void leftRelease(QWidget* w) { test::click(w, {5, 5}); }

void doubleClickRow(MainWindow& w, int row) {
  ui::listview::setCurrentRow(w.超级列表框_列表读取, row);
  test::doubleClickEvent(w.超级列表框_列表读取->viewport(), {5, 5});
}

// A real double click at a point of the list's viewport: press, release,
// double click, release, as the window system delivers it.
void doubleClickAt(MainWindow& w, QPoint at) { test::doubleClick(w.超级列表框_列表读取->viewport(), at); }

// Runs `probe` once, `ms` after now, while a handler waits.
void during(int ms, std::function<void()> probe) { QTimer::singleShot(ms, qApp, std::move(probe)); }

class CatalogueWindowTest : public test::DemoCatalogueSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sites->running()) << sites->error;
    releaseProgramState();
    ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r);
      return ui::kIdOk;
    });
    w = makeMainWindow();
  }
  void TearDown() override {
    w.reset();
    ui::setMessageBoxHook(nullptr);
    releaseProgramState();
  }

  void load(int category, int routeIndex = 0) {
    ui::combo::setCurrentIndex(w->组合框_线路, routeIndex);
    ui::combo::setCurrentIndex(w->组合框_类别, category);
    w->按钮_加载->click();
  }
  static int catalogueOf(int category) { return categoryTable()[static_cast<std::size_t>(category)].catalogueNumber; }
  std::string counter(int category, int page) {
    return std::to_string(page) + "/" + std::to_string(site->pageCount(catalogueOf(category)));
  }
  void addSmartRoute() { ui::combo::addItem(w->组合框_线路, routeSmart()); }

  // Index in route one's list of the first entry on page 1 whose detail
  // page has the information block, the description and download links.
  int fullEntryRow(int category) {
    int index = 0, position = 0;
    for (const demo::ListRow& r : site->rows(catalogueOf(category), 1)) {
      const bool own = r.id % 100 == position++;  // not a copy of an earlier entry
      if (r.layoutB) continue;
      if (own && r.id % 100000 > 103) return index;
      ++index;
    }
    return -1;
  }

  std::unique_ptr<MainWindow> w;
  std::vector<ui::MessageBoxRequest> boxes;
};

// Categories with many pages (1, 4), a few pages (2) and the slow one (48).
constexpr int kManyPages = 1, kManyPagesToo = 4, kSlowCategory = 48;

}  // namespace

TEST_F(CatalogueWindowTest, CategoryAndRouteBoxesAndTheHelpMessage) {
  const char* labels[50] = {
      "请选择类别...", "[电脑]",        "┌电脑入门",   "├操作系统",  "├数据库",      "├办公应用",    "├平面设计",
      "├─PhotoShop",   "├─Illustrator", "├─CorelDRAW", "├─广告设计", "├─图片素材库", "├─其它",       "├网页设计",
      "├─Dreamweaver", "├─网页素材",    "├─其它",      "├动画设计",  "├─Flash",      "├─其它",       "├CAD设计",
      "├3D设计",       "├─3D Max",      "├─maya",      "├─效果图",   "├─其它",       "├─3d模型材质", "├编程开发",
      "├─编程思想",    "├─Java语言",    "├─C/C++语言", "├─C#编程",   "├─ASP编程",    "├─PHP编程",    "├─网页编程",
      "├─其它编程",    "├游戏制作",     "├电脑硬件",   "├网络",      "├认证/考试",   "├影音处理",    "├─AfterEffects",
      "├─Premiere",    "├─音频处理",    "├─其它",      "├影音素材",  "├信息安全",    "├信息管理",    "├电脑杂志",
      "└综合资料"};
  const int numbers[50] = {0,  67, 68, 69, 70, 71, 72,  73,  228, 229, 209, 200, 74,  75,  76,  201, 77,
                           78, 79, 80, 81, 82, 83, 84,  230, 85,  203, 86,  87,  89,  90,  217, 215, 216,
                           88, 91, 92, 94, 95, 96, 188, 221, 222, 223, 224, 202, 206, 205, 189, 192};
  ASSERT_EQ(ui::combo::itemCount(w->组合框_类别), 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(ui::combo::itemText(w->组合框_类别, i), g(labels[i])) << i;
    const std::string want =
        i == 0 ? "" : settings().catalogueSiteBase + "/List000/Catalog_" + std::to_string(numbers[i]) + "_T1.html";
    EXPECT_EQ(categoryListAddress(i), want) << i;
  }
  ASSERT_EQ(ui::combo::itemCount(w->组合框_线路), 2);
  EXPECT_EQ(ui::combo::itemText(w->组合框_线路, 0), g("线路一"));
  EXPECT_EQ(ui::combo::itemText(w->组合框_线路, 1), g("线路二"));

  w->按钮_载入_帮助->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, g("帮助"));
  EXPECT_EQ(boxes[0].buttons, ui::kOk);
  EXPECT_EQ(boxes[0].icon, ui::kNoIcon);
  EXPECT_EQ(boxes[0].text,
            g("= 线程说明 =\r\n1、线程一 ：\r\n  加载列表时,可能无法加载部分内容。\r\n\r\n2、线程二 ：\r\n  "
              "加载列表时,可能无法加载部分内容。\r\n\r\n3、智  能 ：\r\n  可完美加载任何内容！(需登录会员,"
              "且权限等级4以上)\r\n\r\n= 操作说明 =\r\n1、点击导航条中的载入按钮\r\n2、选择线路(推荐线路为：智能)"
              "\r\n3、选择类别\r\n4、点击加载按钮\r\n5、在上方列表框中双击一列,等待加载完成！\r\n\r\n注:"
              "点击加载按钮旁的下拉按钮(↓)将弹出 上一页/下一页 按钮！"));
}

TEST_F(CatalogueWindowTest, LoadsACategoryWithEachRoute) {
  const int cat = catalogueOf(kManyPages);
  EXPECT_EQ(ui::text(w->标签_页数), "0/0");

  load(kManyPages, 0);
  EXPECT_EQ(shownRows(*w), expectedRows(*site, cat, 1, 1));
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPages, 1));
  EXPECT_EQ(programState().pageCounterText, counter(kManyPages, 1));
  EXPECT_EQ(programState().nextPageLink, "/List000/Catalog_" + std::to_string(cat) + "_T2.html");
  EXPECT_EQ(programState().prevPageLink, "");
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
  EXPECT_FALSE(ui::disabled(w->按钮1));

  load(kManyPages, 1);
  const auto two = shownRows(*w);
  EXPECT_EQ(two, expectedRows(*site, cat, 1, 2));
  for (const Row& r : two) EXPECT_EQ(r.recommended, g("荐"));

  addSmartRoute();
  load(kManyPages, 2);
  const auto smart = shownRows(*w);
  EXPECT_EQ(smart, expectedRows(*site, cat, 1, 3));
  // The generator repeats titles in the other layout, also in other letter
  // case; the smart route has both layouts with fewer rows than their sum.
  EXPECT_LT(smart.size(), expectedRows(*site, cat, 1, 1).size() + two.size());

  // Signing out deletes the chosen smart route, as the toggle's last step
  // does: the box then shows no route, and a load clears the list and adds
  // nothing, while paging is still taken from the page.
  ui::combo::deleteItem(w->组合框_线路, 2);
  EXPECT_EQ(ui::text(w->组合框_线路), "");
  ui::combo::setCurrentIndex(w->组合框_类别, kManyPagesToo);
  w->按钮_加载->click();
  EXPECT_TRUE(shownRows(*w).empty());
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPagesToo, 1));
}

TEST_F(CatalogueWindowTest, PagesForwardAndBack) {
  const int cat = catalogueOf(kManyPages);
  load(kManyPages);
  w->按钮1->click();
  EXPECT_TRUE(ui::visible(w->外形框3));
  EXPECT_EQ(ui::text(w->按钮1), g("↑"));

  w->按钮_下一页->click();
  EXPECT_EQ(shownRows(*w), expectedRows(*site, cat, 2, 1));
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPages, 2));
  w->按钮_下一页->click();
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPages, 3));
  w->按钮_上一页->click();
  w->按钮_上一页->click();
  EXPECT_EQ(shownRows(*w), expectedRows(*site, cat, 1, 1));
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPages, 1));
  // Page 1 has no "上一页" link: the link that led there stays.
  EXPECT_EQ(programState().prevPageLink, "/List000/Catalog_" + std::to_string(cat) + "_T1.html");

  w->按钮1->click();
  EXPECT_FALSE(ui::visible(w->外形框3));
  EXPECT_EQ(ui::text(w->按钮1), g("↓"));
}

TEST_F(CatalogueWindowTest, LoadButtonStartsEachCategoryWithoutPagingLinks) {
  load(kManyPages);
  w->按钮_下一页->click();
  ASSERT_EQ(ui::text(w->标签_页数), counter(kManyPages, 2));
  ASSERT_FALSE(programState().prevPageLink.empty());

  load(kManyPagesToo);
  EXPECT_EQ(programState().prevPageLink, "");
  const auto firstPage = shownRows(*w);
  // "上一页" on the new category's first page must not go back to the
  // category viewed before.
  w->按钮_上一页->click();
  EXPECT_EQ(shownRows(*w), firstPage);
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPagesToo, 1));

  // The prompt row loads nothing and clears the list.
  load(0);
  EXPECT_TRUE(shownRows(*w).empty());
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPagesToo, 1));
}

TEST_F(CatalogueWindowTest, PagingButtonsAreOffWhileAListLoads) {
  load(kManyPages);
  w->按钮1->click();
  bool probed = false;
  during(600, [&] {
    probed = true;
    EXPECT_TRUE(ui::disabled(w->按钮_上一页));
    EXPECT_TRUE(ui::disabled(w->按钮_下一页));
    EXPECT_TRUE(ui::disabled(w->按钮_加载));
    EXPECT_TRUE(ui::disabled(w->按钮1));
    EXPECT_EQ(ui::text(w->按钮_加载), g("加载中..."));
    w->按钮_下一页->click();  // ignored while disabled
  });
  load(kSlowCategory);  // the site answers this one after three seconds
  EXPECT_TRUE(probed);
  EXPECT_EQ(shownRows(*w), expectedRows(*site, catalogueOf(kSlowCategory), 1, 1));
  EXPECT_FALSE(ui::disabled(w->按钮_上一页));
  EXPECT_FALSE(ui::disabled(w->按钮_下一页));
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
}

TEST_F(CatalogueWindowTest, NothingElseLoadsWhileAPagingLoadRuns) {
  load(kManyPages);
  w->按钮1->click();
  const int slow = catalogueOf(kSlowCategory);
  programState().nextPageLink = "/List000/Catalog_" + std::to_string(slow) + "_T1.html";
  bool probed = false;
  during(600, [&] {
    probed = true;
    EXPECT_TRUE(ui::disabled(w->按钮_加载));
    EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));  // disabled, but keeps its text
    EXPECT_TRUE(ui::disabled(w->按钮_上一页));
    EXPECT_TRUE(ui::disabled(w->按钮_下一页));
    w->按钮_加载->click();  // each ignored while the page loads
    w->按钮_上一页->click();
    doubleClickRow(*w, 0);
  });
  w->按钮_下一页->click();  // the site answers this one after three seconds
  EXPECT_TRUE(probed);
  // One page's rows, not two loads' rows one after the other.
  EXPECT_EQ(shownRows(*w), expectedRows(*site, slow, 1, 1));
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
  EXPECT_FALSE(ui::disabled(w->按钮_下一页));
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
}

TEST_F(CatalogueWindowTest, DoubleClickLoadsTheEntryDetails) {
  const int cat = catalogueOf(kManyPages);
  load(kManyPages);
  w->按钮1->click();
  const int row = fullEntryRow(kManyPages);
  ASSERT_GE(row, 0);
  const std::string address = ui::listview::cell(w->超级列表框_列表读取, row, 4);
  const int id = std::stoi(address.substr(address.rfind('/') + 1));
  const std::string title = ui::listview::cell(w->超级列表框_列表读取, row, 0);

  bool probed = false;
  during(400, [&] {  // inside the one-second wait after the load
    probed = true;
    EXPECT_EQ(ui::text(w->按钮_加载), g("加载完成"));
    EXPECT_TRUE(ui::disabled(w->按钮_加载));
    EXPECT_TRUE(ui::disabled(w->超级列表框_列表读取));
    EXPECT_TRUE(ui::disabled(w->按钮_上一页));
    EXPECT_TRUE(ui::disabled(w->按钮_下一页));
    w->按钮_下一页->click();  // ignored: no list load inside the detail load
    doubleClickRow(*w, 0);    // ignored: the list view is disabled
  });
  doubleClickRow(*w, row);
  EXPECT_TRUE(probed);

  EXPECT_EQ(ui::text(w->按钮_加载), g("读取"));
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
  EXPECT_FALSE(ui::disabled(w->超级列表框_列表读取));
  EXPECT_FALSE(ui::disabled(w->按钮_下一页));
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 1);
  EXPECT_EQ(ui::text(w->标签_页数), counter(kManyPages, 1));  // the list stayed on page 1
  EXPECT_EQ(shownRows(*w), expectedRows(*site, cat, 1, 1));

  const std::string content = ui::text(w->读_编辑框_内容);
  const std::string plainTitle = withoutSpaces(title);
  EXPECT_EQ(content.rfind(plainTitle + "\r\n", 0), 0u) << utf8FromGbk(content);
  EXPECT_NE(content.find(g("资料类型：视频教程")), std::string::npos);
  EXPECT_NE(content.find(g("【图片:") + sites->catalogueBase + "/uploads/pic/" + std::to_string(id) + g(".jpg】[") +
                         plainTitle + g("截图]\r\n")),
            std::string::npos)
      << utf8FromGbk(content);
  EXPECT_NE(content.find(g("……")), std::string::npos);
  for (const char* gone : {"<div", "&nbsp;", "&hellip;", "<b>", "<p>", "<br"})
    EXPECT_EQ(content.find(gone), std::string::npos) << gone;

  const std::vector<std::string> addresses = pageLinkAddresses(*site->detailPage(cat, id));
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(programState().downloadLinks, addresses);
  ASSERT_EQ(ui::checklist::itemCount(w->读_选择列表框_下载链接), static_cast<int>(addresses.size()));
  for (int i = 0; i < static_cast<int>(addresses.size()); ++i) {
    const std::string item = ui::checklist::itemText(w->读_选择列表框_下载链接, i);
    EXPECT_TRUE(item.find("          | ") != std::string::npos || item.find("...      | ") == 23) << item;
    EXPECT_FALSE(ui::checklist::isTicked(w->读_选择列表框_下载链接, i));
  }
  EXPECT_EQ(programState().detailPageText, g(*site->detailPage(cat, id)));
}

TEST_F(CatalogueWindowTest, SelectGenerateCopyAndGoBack) {
  load(kManyPages);
  doubleClickRow(*w, fullEntryRow(kManyPages));
  QWidget* list = w->读_选择列表框_下载链接;
  const std::vector<std::string> links = programState().downloadLinks;
  const int n = static_cast<int>(links.size());
  ASSERT_GE(n, 1);

  // Generating with nothing ticked: empty output, copy mode all the same.
  leftRelease(w->按钮_输出复制);
  EXPECT_EQ(ui::text(w->读_编辑框_下载地址输出), "");
  EXPECT_EQ(ui::text(w->按钮_输出复制), g("复制链接"));
  leftRelease(w->按钮_输出复制);
  EXPECT_EQ(ui::clipboardText(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, g("复制成功,请点击下载工具中的新建按钮（如：迅雷\\QQ旋风）"));
  EXPECT_EQ(boxes[0].title, g("提示"));
  EXPECT_EQ(boxes[0].buttons, ui::kOk);
  EXPECT_EQ(boxes[0].icon, ui::kNoIcon);

  // A new generation needs a new detail load.
  doubleClickRow(*w, fullEntryRow(kManyPages));
  EXPECT_EQ(ui::text(w->按钮_输出复制), g("生成链接"));
  EXPECT_EQ(ui::text(w->读_编辑框_下载地址输出), "");

  w->读_选择框_下载链接->click();  // select all
  for (int i = 0; i < n; ++i) EXPECT_TRUE(ui::checklist::isTicked(list, i));
  w->读_选择框_下载链接->click();  // and none again, including hand-ticked items
  ui::checklist::setTicked(list, n - 1, true);
  w->读_选择框_下载链接->click();
  w->读_选择框_下载链接->click();
  for (int i = 0; i < n; ++i) EXPECT_FALSE(ui::checklist::isTicked(list, i));

  // Tick the last item, then the first: links come in item order.
  ui::checklist::setTicked(list, n - 1, true);
  ui::checklist::setTicked(list, 0, true);
  leftRelease(w->按钮_输出复制);
  const std::string want = n == 1 ? links[0] + "\r\n" : links[0] + "\r\n" + links[n - 1] + "\r\n";
  EXPECT_EQ(ui::text(w->读_编辑框_下载地址输出), want);
  EXPECT_EQ(ui::text(w->按钮_输出复制), g("复制链接"));
  // In copy mode ticking changes nothing in the output.
  ui::checklist::setTicked(list, 0, false);
  leftRelease(w->按钮_输出复制);
  EXPECT_EQ(ui::clipboardText(), want);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ui::text(w->读_编辑框_下载地址输出), want);

  const std::string content = ui::text(w->读_编辑框_内容);
  w->按钮3->click();
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);
  ui::setCurrentPage(w->高级选择夹1, 1);
  w->按钮2->click();
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);
  EXPECT_EQ(ui::text(w->读_编辑框_内容), content);  // the detail page keeps its content
  EXPECT_EQ(ui::checklist::itemCount(list), n);
}

TEST_F(CatalogueWindowTest, UnknownButtonModeResetsTheDetailPage) {
  load(kManyPages);
  doubleClickRow(*w, fullEntryRow(kManyPages));
  w->读_选择框_下载链接->click();
  ui::setText(w->按钮_输出复制, "???");
  leftRelease(w->按钮_输出复制);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, g("检测错误,本界面初始化,请重新加载！"));
  EXPECT_EQ(boxes[0].title, g("错误"));
  EXPECT_EQ(boxes[0].buttons, ui::kOk);
  EXPECT_EQ(boxes[0].icon, ui::kNoIcon);
  EXPECT_EQ(ui::text(w->读_编辑框_内容), "");
  EXPECT_EQ(ui::text(w->按钮_输出复制), g("生成链接"));
  EXPECT_EQ(ui::checklist::itemCount(w->读_选择列表框_下载链接), 0);
  EXPECT_FALSE(ui::ticked(w->读_选择框_下载链接));
  EXPECT_TRUE(programState().downloadLinks.empty());
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);
}

TEST_F(CatalogueWindowTest, EntriesWithoutLinksOrPages) {
  // The fourth entry of a first page has no download links.
  const int cat = catalogueOf(kManyPages);
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + detailPath(cat, cat * 100000 + 103));
  EXPECT_EQ(ui::checklist::itemCount(w->读_选择列表框_下载链接), 0);
  EXPECT_NE(ui::text(w->读_编辑框_内容), "\r\n\r\n\r\n");

  // No such page: three empty sections and no links, no message.
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + "/Soft/1/1.html");
  EXPECT_EQ(ui::text(w->读_编辑框_内容), "\r\n\r\n\r\n");
  EXPECT_EQ(ui::checklist::itemCount(w->读_选择列表框_下载链接), 0);
  EXPECT_TRUE(boxes.empty());

  // Nothing answers there: the same, and the list load leaves paging alone.
  programState().nextPageLink = "/n";
  ui::listview::appendRow(w->超级列表框_列表读取);
  loadListPage(*w, "http://127.0.0.1:1/List000/Catalog_67_T1.html");
  EXPECT_TRUE(shownRows(*w).empty());
  EXPECT_EQ(programState().nextPageLink, "/n");
  EXPECT_EQ(ui::text(w->标签_页数), "0/0");

  // Without a current row a double click does nothing.
  const std::string caption = ui::text(w->按钮_加载);
  doubleClickRow(*w, -1);
  EXPECT_EQ(ui::text(w->按钮_加载), caption);
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
}

TEST_F(CatalogueWindowTest, ADoubleClickOnTheBlankAreaLoadsNothing) {
  load(kManyPages);
  QWidget* lv = w->超级列表框_列表读取;
  while (ui::listview::rowCount(lv) > 3) ui::listview::deleteRow(lv, 3);
  w->show();
  QApplication::processEvents();
  auto* view = static_cast<QTreeWidget*>(lv);
  const QRect first = view->visualItemRect(view->topLevelItem(0));
  ui::listview::setCurrentRow(lv, 0);
  ASSERT_EQ(ui::listview::currentRow(lv), 0);

  // Below the last row: nothing is chosen any more, and nothing loads.
  doubleClickAt(*w, QPoint(first.center().x(), view->viewport()->height() - 10));
  EXPECT_EQ(ui::listview::currentRow(lv), -1);
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);

  // On a row it loads that row's entry.
  doubleClickAt(*w, first.center());
  EXPECT_EQ(ui::text(w->按钮_加载), g("读取"));
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 1);
}

TEST_F(CatalogueWindowTest, RemoveDuplicateRowsOnTheListView) {
  QWidget* lv = w->超级列表框_列表读取;
  for (const char* t : {"Maya 教程", "maya 教程", "MAYA 教程", "Flash", "flash", "x"}) {
    const int r = ui::listview::appendRow(lv);
    ui::listview::setCell(lv, r, 0, g(t));
  }
  removeDuplicateRows(*w);
  std::vector<std::string> titles;
  for (const Row& r : shownRows(*w)) titles.push_back(r.title);
  EXPECT_EQ(titles, (std::vector<std::string>{g("Maya 教程"), g("MAYA 教程"), g("Flash"), "x"}));
}
