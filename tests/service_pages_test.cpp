// The plug-in list page and the suggestion page in the offscreen window:
// the list read from the demo service site and from small canned pages,
// the details panel and its buttons, the description balloon, opening a
// download address, the fixed message boxes, the suggestion form, and the
// decoration that draws only while its page is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocumentFragment>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/core/program_state.h"
#include "app/gui/service/plugin_list.h"
#include "app/gui/service/suggestion_page.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/service/plugin_parse.h"
#include "tests/support/demo_process.h"
#include "tests/support/fifo_probe.h"
#include "tests/support/gui_events.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

using namespace vidorra;
using vidorra::test::DemoSites;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

std::unique_ptr<DemoSites> demoSites;

// Clicks three pixels in from the control's top-left corner, so the press lands inside even small
// buttons and labels, whatever their size.
void release(QWidget* w) { test::click(w, {3, 3}); }
// Sends the double-click to the list's viewport, because item views take their mouse events
// through it; which row acts is set separately with choose.
void doubleClick(ui::ListView* list) { test::doubleClickEvent(list->viewport(), {3, 3}); }

// Spins the event loop for a fixed time, in slices of up to 20 ms, so timers, delayed replies and
// repaints get their turn; nothing ends the wait early.
void runEventsFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One row of a canned plug-in page; pluginPage converts the whole page to GBK at once, so the
// fields need no conversion of their own.
struct PluginRow {
  std::string name, type, size, description, address;  // UTF-8
};

// A plug-in list page in the service site's layout, as GBK bytes.
std::string pluginPage(const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::vector<PluginRow>& rows) {
  std::string h = "<html><body>\r\n<table>\r\n<tr>\r\n";
  for (const auto& [width, title] : headers)
    h += "      <td width=\"" + width + "\" align=\"center\" valign=\"middle\"><strong>" + title + "</strong></td>\r\n";
  h += "    </tr>\r\n";
  const std::string cell = "      <td width=\"90\" height=\"25\" align=\"center\" valign=\"middle\">";
  for (const PluginRow& r : rows) {
    h += "<tr>\r\n";
    h += cell + r.name + "</td>\r\n" + cell + r.type + "</td>\r\n" + cell + r.size + "</td>\r\n";
    // The description goes into the link's title attribute untouched, so entities such as &#10;
    // and any markup reach the parser exactly as written.
    h += cell + "&lt;<a href=\"#\" title=\"" + r.description + "\">鼠标移此查看</a>&gt;</td>\r\n";
    // The address is the link target, also untouched; blanks around it, as in " # ", are kept in
    // the page.
    h += cell + "<a href=\"" + r.address + "\">点击下载</a></td>\r\n";
    h += "    </tr>\r\n";
  }
  h += "</table></body></html>\r\n";
  // Converted last and as a whole, matching the GBK charset that readFrom declares in its reply
  // header.
  return gbkFromUtf8(h);
}

// Widths and titles in the page's column order; the tests compare column titles and widths against
// these, the widths read with std::stoi.
const std::vector<std::pair<std::string, std::string>> kHeaders = {
    {"150", "名称"}, {"90", "类型"}, {"80", "大小"}, {"180", "简介"}, {"160", "下载"}};

class ServicePagesTest : public ::testing::Test {
 protected:
  // An ASSERT here only ends SetUpTestSuite, so SetUp checks again that the sites run and fails
  // each test on its own.
  static void SetUpTestSuite() {
    demoSites = std::make_unique<DemoSites>(VIDORRA_DEMO_SITES);
    ASSERT_TRUE(demoSites->running()) << demoSites->error;
    ASSERT_TRUE(demoSites->settingsProblems.empty());
    setSettings(demoSites->settings);
  }
  static void TearDownTestSuite() {
    demoSites.reset();
    setSettings(defaultSettings());
  }

  void SetUp() override {
    ASSERT_TRUE(demoSites && demoSites->running());
    // Boxes are recorded, not shown, and answered with OK at once, so no test blocks and each can
    // check title, text and buttons.
    ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r);
      return ui::kIdOk;
    });
    // Opening an address is only recorded and reported as done; nothing is launched.
    ui::setBrowserOpener([this](const QString& address) {
      opened.push_back(address);
      return true;
    });
    w = makeMainWindow();
    w->show();
    // Page 3 holds the plug-in list; starting there also leaves the suggestion page's decoration
    // on page 2 stopped.
    ui::setCurrentPage(w->高级选择夹, 3);
    // The default list is the demo service's page; readFrom and SiteDown replace this address.
    programState().pluginListAddress = settings().ServiceSiteBase + "/qelmar/cj.html";
  }
  void TearDown() override {
    // The window goes before the hooks are cleared, so anything it shows while being destroyed
    // still reaches the recorders.
    w.reset();
    ui::setMessageBoxHook(nullptr);
    ui::setBrowserOpener(nullptr);
    // The program state outlives the test, so the address is cleared to keep it from the next one.
    programState().pluginListAddress.clear();
  }

  // Reads the list from a canned page served by a server of the test.
  void readFrom(const std::string& page) {
    // Each call makes a new server and drops the previous one, so the loop in CannedPages serves
    // every page from a fresh server.
    server = std::make_unique<RawHttpServer>();
    server->on("/qelmar/cj.html", respond(page, "Content-Type: text/html; charset=gbk\r\n"));
    programState().pluginListAddress = server->url("/qelmar/cj.html");
    // The click returns only once the read is over, running the event loop meanwhile;
    // ButtonSaysLoading relies on a timer firing inside it.
    w->按钮_读取列表->click();
  }

  // Shorthands for the plug-in list; cell returns the stored text as GBK bytes, which is why
  // expected values carry _gbk.
  std::string cell(int row, int column) { return ui::listview::cell(w->超级列表框_插件下载, row, column); }
  int rows() { return ui::listview::rowCount(w->超级列表框_插件下载); }
  int columns() { return ui::listview::columnCount(w->超级列表框_插件下载); }
  void choose(int row) { ui::listview::setCurrentRow(w->超级列表框_插件下载, row); }

  std::unique_ptr<MainWindow> w;
  std::unique_ptr<RawHttpServer> server;
  std::vector<ui::MessageBoxRequest> boxes;
  std::vector<QString> opened;
};

// Pins both pattern lengths, so any edit to either pattern shows up here first.
TEST(PluginListPatterns, HaveTheirExactLengths) {
  EXPECT_EQ(pluginHeaderPattern().size(), 76u);
  EXPECT_EQ(pluginRowPattern().size(), 473u);
}

// Traced cases: leading blanks are skipped and trailing text ignored (" 42px" gives 42), a plus
// sign is taken, a minus sign or no digits gives 0, and a too-long number is clamped to 32767.
TEST(PluginListPatterns, WidthIsReadAsAWholeNumber) {
  const std::pair<const char*, int> cases[] = {
      {"150", 150}, {" 42px", 42}, {"abc", 0}, {"", 0}, {"-5", 0}, {"+7", 7}, {"99999999999999999999", 32767}};
  for (const auto& [text, width] : cases) EXPECT_EQ(columnWidthFromText(text), width) << text;
}

TEST(PluginListPatterns, OnlyWebAddressesAreOpenable) {
  for (const char* yes : {"http://a.example/x.zip", "HTTPS://a.example/", "ftp://files.example/p.zip"})
    EXPECT_TRUE(isOpenableWebAddress(yes)) << yes;
  for (const char* no :
       {"#", "http://", "file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "mailto:a@b.example",
        "smb://host/share", "x-scheme://run", "www.example.com/p.zip", "httpx://a.example/"})
    EXPECT_FALSE(isOpenableWebAddress(no)) << no;
  // trimBlanks works on GBK bytes; here tab, CR, LF, an ASCII space and a full-width space
  // converted to GBK surround the kept text.
  EXPECT_EQ(trimBlanks(gbkFromUtf8(" \t#　\r\n")), "#");  // full-width space too
  EXPECT_EQ(trimBlanks("   "), "");
  // A trailing byte that only looks like half a full-width space stays.
  EXPECT_EQ(trimBlanks("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

// Reading twice checks that the list is rebuilt, not appended to: five columns and nine rows both
// times.
TEST_F(ServicePagesTest, ReadsColumnsAndRowsFromTheServiceSiteAndTwiceGivesThemOnce) {
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    w->按钮_读取列表->click();
    ASSERT_EQ(columns(), 5);
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(ui::listview::columnTitle(w->超级列表框_插件下载, c), gbkFromUtf8(kHeaders[c].second));
      EXPECT_EQ(ui::listview::columnWidth(w->超级列表框_插件下载, c), std::stoi(kHeaders[c].first));
    }
    ASSERT_EQ(rows(), 9);
    EXPECT_EQ(ui::text(w->按钮_读取列表), "刷新列表"_gbk);
    EXPECT_FALSE(ui::disabled(w->按钮_读取列表));
  }
  EXPECT_EQ(cell(0, 0), "电驴链接提取器"_gbk);
  EXPECT_EQ(cell(0, 1), "下载辅助"_gbk);
  EXPECT_NE(cell(0, 2).find(" KB"), std::string::npos);
  // Each "&#10;" entity in the title attribute has become CR LF in the cell.
  EXPECT_EQ(cell(0, 3), "批量提取页面中的ed2k链接\r\n支持一键复制到剪贴板\r\n适用于所有版本"_gbk);
  // The address cell holds the full address, starting with the service site base.
  EXPECT_EQ(cell(0, 4), settings().ServiceSiteBase + "/qelmar/plugins/ed2k-extractor-1.3.zip");
  // "&#10" without its semicolon is no line break.
  EXPECT_EQ(cell(4, 3), "保存常看的教程分类与地址&#10下次启动自动载入"_gbk);
  // Placeholder addresses are stored as written, blanks included; trimming happens only when a
  // link is opened.
  EXPECT_EQ(cell(6, 4), "#");
  EXPECT_EQ(cell(7, 4), " # ");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ServicePagesTest, ButtonSaysLoadingAndIsDisabledWhileTheListIsRead) {
  server = std::make_unique<RawHttpServer>();
  // A page with headers but no rows, answered 400 ms late, so the timer set for 100 ms samples the
  // button while the read still waits.
  auto slow = respond(pluginPage(kHeaders, {}));
  slow.delayMs = 400;
  server->on("/qelmar/cj.html", slow);
  programState().pluginListAddress = server->url("/qelmar/cj.html");
  std::string captionMeanwhile;
  bool disabledMeanwhile = false;
  QTimer::singleShot(100, [&] {
    captionMeanwhile = ui::text(w->按钮_读取列表);
    disabledMeanwhile = ui::disabled(w->按钮_读取列表);
  });
  w->按钮_读取列表->click();
  EXPECT_EQ(captionMeanwhile, "页面加载中..."_gbk);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_EQ(ui::text(w->按钮_读取列表), "刷新列表"_gbk);
  EXPECT_FALSE(ui::disabled(w->按钮_读取列表));
}

TEST_F(ServicePagesTest, CannedPages) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<PluginRow> rows;
    int columns;
    std::vector<int> widths;
    std::vector<std::string> descriptions;  // UTF-8, CR LF as written
  };
  // Line breaks: only "&#10;" with its semicolon becomes CR LF, so "&#10three" stays. Widths:
  // "wide" and "" give 0, "33px" gives 33. A row with no header row still counts as a row, and its
  // cell 3 reads empty.
  const Case cases[] = {
      {"headers and no rows", kHeaders, {}, 5, {150, 90, 80, 180, 160}, {}},
      {"line breaks",
       kHeaders,
       {{"a", "t", "1 KB", "one&#10;two&#10three", "http://x.example/a.zip"}, {"b", "t", "2 KB", "&#10;&#10;", "#"}},
       5,
       {150, 90, 80, 180, 160},
       {"one\r\ntwo&#10three", "\r\n\r\n"}},
      {"widths that are no numbers", {{"wide", "名称"}, {"", "类型"}, {"33px", "大小"}}, {}, 3, {0, 0, 33}, {}},
      {"rows without headers", {}, {{"a", "t", "1 KB", "d", "#"}}, 0, {}, {""}},
      {"no table at all", {}, {}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With neither headers nor rows the canned page has no table at all, which must give no
    // columns and no rows.
    readFrom(c.headers.empty() && c.rows.empty() ? gbkFromUtf8("<html>没有表格</html>")
                                                 : pluginPage(c.headers, c.rows));
    ASSERT_EQ(columns(), c.columns);
    // widths is indexed up to columns, so every case lists exactly that many widths.
    for (int i = 0; i < c.columns; ++i) EXPECT_EQ(ui::listview::columnWidth(w->超级列表框_插件下载, i), c.widths[i]);
    ASSERT_EQ(rows(), static_cast<int>(c.descriptions.size()));
    for (int r = 0; r < rows(); ++r) EXPECT_EQ(cell(r, 3), gbkFromUtf8(c.descriptions[r]));
    EXPECT_EQ(ui::text(w->按钮_读取列表), "刷新列表"_gbk);
    EXPECT_FALSE(ui::disabled(w->按钮_读取列表));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ServicePagesTest, SiteDownEmptiesTheListWithoutAMessage) {
  w->按钮_读取列表->click();
  ASSERT_EQ(rows(), 9);
  // A port nobody listens on: the server is started and stopped again.
  std::string address;
  {
    RawHttpServer gone;
    address = gone.url("/qelmar/cj.html");
  }
  programState().pluginListAddress = address;
  w->按钮_读取列表->click();
  // A failed read clears the columns and rows of the previous read, and says nothing.
  EXPECT_EQ(columns(), 0);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(ui::text(w->按钮_读取列表), "刷新列表"_gbk);
  EXPECT_FALSE(ui::disabled(w->按钮_读取列表));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ServicePagesTest, DetailsPanelShowsTheChosenRowAndItsButtonsMoveAndHideIt) {
  w->按钮_读取列表->click();
  ASSERT_EQ(rows(), 9);
  // With no current row the double-click leaves the panel hidden.
  doubleClick(w->超级列表框_插件下载);  // no row chosen yet
  EXPECT_TRUE(w->外形框1->isHidden());

  choose(1);
  doubleClick(w->超级列表框_插件下载);
  EXPECT_FALSE(w->外形框1->isHidden());
  // Name, type and size joined by CR LF, the size taken from the list cell as it stands.
  EXPECT_EQ(ui::text(w->透明标签5), "名称：迅雷批量导入插件\r\n类型：下载辅助\r\n大小："_gbk + cell(1, 2));

  release(w->超级按钮_左);
  // The two arrow buttons move the panel between two fixed spots on the same line, x 11 and x 456.
  EXPECT_EQ(w->外形框1->pos(), QPoint(11, 119));
  release(w->超级按钮_右);
  EXPECT_EQ(w->外形框1->pos(), QPoint(456, 119));
  release(w->超级按钮_左);
  release(w->超级按钮_关);
  EXPECT_TRUE(w->外形框1->isHidden());
  EXPECT_EQ(w->外形框1->pos(), QPoint(11, 119));  // stays where it was put
  release(w->超级按钮_本地下载);                  // does nothing
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(ServicePagesTest, DescriptionBalloonShowsColumnThreeWithItsLineBreaks) {
  w->按钮_读取列表->click();
  // The panel is shown directly; the balloon reads the current row of the list, not what the panel
  // shows.
  w->外形框1->show();
  release(w->透明标签6);
  EXPECT_EQ(w->气球提示框1->lastText(), QString());  // no row chosen
  choose(2);
  release(w->透明标签6);
  // The CR LF pairs of column 3 become single newlines in the balloon's text.
  EXPECT_EQ(w->气球提示框1->lastText(), QStringLiteral("调整外挂字幕的时间轴\n支持SRT与ASS格式"));
}

TEST_F(ServicePagesTest, PageTextIsShownAsTextEverywhere) {
  test::FifoProbe probe;
  // Markup in every cell of a row, the description among them: the list,
  // the details panel and the balloon show it as it stands, and nothing it
  // names is read.
  const std::string markup = probe.markup();
  readFrom(pluginPage(kHeaders, {{markup, markup, markup, markup, "#"}}));
  ASSERT_EQ(rows(), 1);
  choose(0);
  doubleClick(w->超级列表框_插件下载);
  release(w->透明标签6);
  // The tip's own label: what it was given reads as the literal text.
  const QString literal = QString::fromStdString(markup);
  // The balloon's text is looked up in Qt's tooltip label, a top-level widget with the object name
  // "qtooltip_label".
  QLabel* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("qtooltip_label")) tip = qobject_cast<QLabel*>(top);
  ASSERT_NE(tip, nullptr);
  // The label may hold rich text, so its text is turned back into plain text; getting the markup
  // back exactly shows it was escaped, not rendered.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(tip->text()).toPlainText(), literal);
  // Pictures of the tip and the page, for looking at.
  tip->grab().save(test::outputDir() + QStringLiteral("/plugin_markup_balloon.png"));
  w->grab().save(test::outputDir() + QStringLiteral("/plugin_markup_page.png"));
  // Lets pending paints run, so anything the markup names would have been read before the probe is
  // asked.
  runEventsFor(300);
  EXPECT_EQ(w->超级列表框_插件下载->topLevelItem(0)->text(0), literal);
  EXPECT_EQ(w->透明标签5->textFormat(), Qt::PlainText);
  EXPECT_TRUE(w->透明标签5->text().contains(literal));
  EXPECT_EQ(w->气球提示框1->lastText(), literal);
  // One more paint of the whole window before the probe is checked.
  w->grab();
  EXPECT_FALSE(probe.wasRead());
}

TEST_F(ServicePagesTest, OpenLinkOpensOnlyWebAddresses) {
  readFrom(pluginPage(kHeaders, {{"a", "t", "1", "d", "#"},
                                 {"b", "t", "1", "d", " # "},
                                 {"c", "t", "1", "d", "http://files.example/c.zip"},
                                 {"d", "t", "1", "d", " ftp://files.example/d.zip "},
                                 {"e", "t", "1", "d", "file:///etc/passwd"},
                                 {"f", "t", "1", "d", "x-run:calc"},
                                 {"g", "t", "1", "d", "   "}}));
  ASSERT_EQ(rows(), 7);
  // With no current row, neither a box nor an open.
  w->按钮_打开链接->click();  // no row chosen
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(opened.empty());

  struct Case {
    int row;
    const char* opens;  // nullptr: refused with the box
    bool box;
  };
  const Case cases[] = {{0, nullptr, true},
                        {1, nullptr, true},
                        {2, "http://files.example/c.zip", false},
                        {3, "ftp://files.example/d.zip", false},
                        {4, nullptr, true},
                        {5, nullptr, true},
                        {6, nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    boxes.clear();
    opened.clear();
    choose(c.row);
    w->按钮_打开链接->click();
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], QString::fromUtf8(c.opens));
    } else {
      EXPECT_TRUE(opened.empty());
    }
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "该项无法下载！"_gbk);
      EXPECT_EQ(boxes[0].title, "错误"_gbk);
      EXPECT_EQ(boxes[0].buttons, ui::kOk);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(ServicePagesTest, HelpAndNotOpenMessages) {
  w->按钮_插件升级帮助->click();
  w->按钮_软件升级->click();
  // The boxes come in the order of the clicks, help first.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "插件升级帮助"_gbk);
  EXPECT_EQ(boxes[0].text,
            "一、点击读取列表按钮\r\n二、选中列表框中的插件,双击即可下载该插件。\r\n"
            "三、若发现该插件无效或其他原因导致无法使用,为方便管理,请与建议提交板块提交相关信息!\r\n"
            "四、若需检查软件更新,请点击导航条“软件升级”按钮后于左下角点击“软件升级”按钮进行相关操作!"_gbk);
  EXPECT_EQ(boxes[1].title, "提示"_gbk);
  EXPECT_EQ(boxes[1].text, "对不起,该功能尚未开放!\r\n若有需要请于管理员联系或下载最新版!"_gbk);
}

TEST_F(ServicePagesTest, ResetEmptiesTheFiveFieldsInOrderAndKeepsTheCategory) {
  ui::setCurrentPage(w->高级选择夹, 2);
  w->意见提交_单选框_功能有问题啊->click();
  ui::setText(w->意见提交_昵称, "小明"_gbk);
  ui::setText(w->意见提交_意见描述, "第一行\r\n第二行"_gbk);
  ui::setText(w->意见提交_QQ号码, "12345");
  ui::setText(w->意见提交_邮箱地址, "a@b.example");
  ui::setText(w->意见提交_验证码, "abcd");

  std::vector<std::string> order;
  // Each field records its name when its text changes, so the order vector shows the order in
  // which reset empties them.
  const auto watch = [&](QLineEdit* e, const char* name) {
    QObject::connect(e, &QLineEdit::textChanged, [&order, name] { order.push_back(name); });
  };
  watch(w->意见提交_昵称, "nickname");
  watch(w->意见提交_QQ号码, "qq");
  watch(w->意见提交_邮箱地址, "mail");
  // The description is a QPlainTextEdit, whose textChanged signal takes no argument, so it is
  // connected apart from the line edits.
  QObject::connect(w->意见提交_意见描述, &QPlainTextEdit::textChanged, [&] { order.push_back("description"); });
  watch(w->意见提交_验证码, "code");

  w->意见提交_重置->click();
  EXPECT_EQ(order, (std::vector<std::string>{"nickname", "qq", "mail", "description", "code"}));
  for (QWidget* field : {static_cast<QWidget*>(w->意见提交_昵称), static_cast<QWidget*>(w->意见提交_意见描述),
                         static_cast<QWidget*>(w->意见提交_QQ号码), static_cast<QWidget*>(w->意见提交_邮箱地址),
                         static_cast<QWidget*>(w->意见提交_验证码)})
    EXPECT_EQ(ui::text(field), "");
  // The chosen category survives the reset.
  EXPECT_TRUE(ui::ticked(w->意见提交_单选框_功能有问题啊));
  EXPECT_FALSE(ui::ticked(w->意见提交_单选框_我来改进产品));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ServicePagesTest, SubmitOnlySaysNotOpenAndChangesNothing) {
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled);
    boxes.clear();
    // Tried empty and filled: the same box each time, and both fields keep what they held.
    ui::setText(w->意见提交_昵称, filled ? "小明"_gbk : "");
    ui::setText(w->意见提交_意见描述, filled ? "建议"_gbk : "");
    w->意见提交_提交->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "提示"_gbk);
    EXPECT_EQ(boxes[0].text, "对不起,该功能尚未开放!\r\n若有需要请于管理员联系或下载最新版!"_gbk);
    EXPECT_EQ(ui::text(w->意见提交_昵称), filled ? "小明"_gbk : "");
    EXPECT_EQ(ui::text(w->意见提交_意见描述), filled ? "建议"_gbk : "");
  }
}

TEST_F(ServicePagesTest, AnimationSetUpSizesTheObjectToItsBoxAndPlacesItAtTheOrigin) {
  // Before setup the object is a hidden 1×1 square at 13,13; the robust test checks the same 1×1
  // size to show setup never ran.
  EXPECT_EQ(w->意见提交_动画物体->geometry(), QRect(13, 13, 1, 1));
  EXPECT_TRUE(w->意见提交_动画物体->isHidden());
  startAnimationSetupTask(*w);
  ui::waitForTasks();
  EXPECT_EQ(w->意见提交_动画物体->parentWidget(), w->意见提交_动画框);
  // After the task the object fills its box from the origin, 455×288.
  EXPECT_EQ(w->意见提交_动画物体->geometry(), QRect(0, 0, 455, 288));
  EXPECT_FALSE(w->意见提交_动画物体->isHidden());
}

TEST_F(ServicePagesTest, DecorationDrawsOnlyWhileItsPageIsShown) {
  // The animation is a child of the animated object, found by its type.
  auto* animation = w->意见提交_动画物体->findChild<SuggestionAnimation*>();
  ASSERT_NE(animation, nullptr);
  startAnimationSetupTask(*w);
  ui::waitForTasks();

  EXPECT_FALSE(animation->running());  // page 3 is shown
  ui::setCurrentPage(w->高级选择夹, 2);
  EXPECT_TRUE(animation->running());
  const long long before = animation->framesDrawn();
  runEventsFor(1000);
  // More than two frames in one second while page 2 is shown.
  EXPECT_GT(animation->framesDrawn(), before + 2);

  ui::setCurrentPage(w->高级选择夹, 0);
  EXPECT_FALSE(animation->running());
  // Waits 100 ms so a frame already on its way is counted before the frame count is taken.
  runEventsFor(100);
  const long long stopped = animation->framesDrawn();
  runEventsFor(400);
  EXPECT_EQ(animation->framesDrawn(), stopped);

  ui::setCurrentPage(w->高级选择夹, 2);
  EXPECT_TRUE(animation->running());
  // Minimizing stops it and restoring restarts it; the 50 ms let the window-state change arrive.
  w->showMinimized();
  runEventsFor(50);
  EXPECT_FALSE(animation->running());
  w->showNormal();
  runEventsFor(50);
  EXPECT_TRUE(animation->running());
  // Hiding stops it at once, without a wait.
  w->hide();
  EXPECT_FALSE(animation->running());
}

}  // namespace
