// Handlers of the catalogue's list page (载入1) and detail page (载入2).
#include <QCheckBox>
#include <QPushButton>

#include "catalogue/catalogue_window.h"
#include "catalogue/link_actions.h"
#include "catalogue/parse.h"
#include "config/settings.h"
#include "core/categories.h"
#include "core/program_state.h"
#include "core/texts.h"
#include "http/visit_page.h"
#include "text/gbk.h"
#include "toolkit/ui.h"
#include "window/handlers.h"
#include "window/main_window.h"

namespace vidorra {
namespace {

constexpr const char* kLoadsRunning = "vidorraCatalogueLoads";

// Keeps the buttons that start a load disabled while any list or detail
// load of the window runs: the two paging buttons and the load button (which
// keeps its caption; the load button's own handler writes that). A load
// started during the wait of a first one would nest inside it, and the list
// would end up with the rows of two pages; the row double click checks
// loadRunning() for the same reason. Should loads ever nest all the same,
// the buttons come back when the outermost one ends.
class PagingButtonsOff {
 public:
  static bool loadRunning(MainWindow& w) { return w.property(kLoadsRunning).toInt() > 0; }
  explicit PagingButtonsOff(MainWindow& w) : w_(w) {
    const int running = w_.property(kLoadsRunning).toInt();
    w_.setProperty(kLoadsRunning, running + 1);
    if (running == 0) set(true);
  }
  ~PagingButtonsOff() {
    const int running = w_.property(kLoadsRunning).toInt() - 1;
    w_.setProperty(kLoadsRunning, running);
    if (running == 0) set(false);
  }
  PagingButtonsOff(const PagingButtonsOff&) = delete;
  PagingButtonsOff& operator=(const PagingButtonsOff&) = delete;

 private:
  void set(bool off) {
    ui::setDisabled(w_.按钮_上一页, off);
    ui::setDisabled(w_.按钮_下一页, off);
    ui::setDisabled(w_.按钮_加载, off);
  }
  MainWindow& w_;
};

void showRows(QWidget* lv, const std::vector<ListRow>& rows) {
  for (const ListRow& r : rows) {
    const int i = ui::listview::appendRow(lv);
    ui::listview::setCell(lv, i, 0, r.title);
    ui::listview::setCell(lv, i, 1, r.recommended);
    ui::listview::setCell(lv, i, 2, r.size);
    ui::listview::setCell(lv, i, 3, r.date);
    ui::listview::setCell(lv, i, 4, r.address);
  }
}

void loadButtonClicked(MainWindow& w) {
  if (PagingButtonsOff::loadRunning(w)) return;
  PagingButtonsOff pagingOff(w);
  ui::setDisabled(w.按钮1, true);
  ui::setDisabled(w.按钮_加载, true);
  ui::setText(w.按钮_加载, "加载中..."_gbk);
  // A category's first page starts without paging links: its page has no
  // "上一页" link, and a link kept from another category would lead there.
  programState().prevPageLink.clear();
  programState().nextPageLink.clear();
  loadListPage(w, categoryListAddress(ui::combo::currentIndex(w.组合框_类别)));
  ui::setText(w.按钮_加载, "加载"_gbk);
  ui::setDisabled(w.按钮1, false);
  ui::setDisabled(w.按钮_加载, false);
}

void pagingButtonClicked(MainWindow& w, const std::string& link) {
  if (link.empty() || PagingButtonsOff::loadRunning(w)) return;
  const std::string address = settings().catalogueSiteBase + link;
  PagingButtonsOff pagingOff(w);
  ui::listview::deleteAllRows(w.超级列表框_列表读取);
  loadListPage(w, address);
}

void pagingBarToggled(MainWindow& w) {
  const std::string caption = ui::text(w.按钮1);
  if (caption == "↓"_gbk) {
    ui::setVisible(w.外形框3, true);
    ui::setText(w.按钮1, "↑"_gbk);
  } else if (caption == "↑"_gbk) {
    ui::setVisible(w.外形框3, false);
    ui::setText(w.按钮1, "↓"_gbk);
  }
}

void rowDoubleClicked(MainWindow& w) {
  QWidget* lv = w.超级列表框_列表读取;
  if (ui::disabled(lv) || PagingButtonsOff::loadRunning(w) || ui::listview::currentRow(lv) == -1) return;
  PagingButtonsOff pagingOff(w);
  ui::setDisabled(w.按钮_加载, true);
  ui::setDisabled(lv, true);
  ui::setText(w.按钮_加载, "加载中..."_gbk);
  resetDetailPage(w);
  const int row = ui::listview::currentRow(lv);
  loadEntryDetail(w, settings().catalogueSiteBase + ui::listview::cell(lv, row, 4));
  ui::setText(w.按钮_加载, "加载完成"_gbk);
  ui::processEvents();
  ui::waitWhileHandlingEvents(1000);
  ui::setText(w.按钮_加载, "读取"_gbk);
  ui::setDisabled(w.按钮_加载, false);
  ui::setDisabled(lv, false);
  ui::setCurrentPage(w.高级选择夹1, 1);
}

void selectAllClicked(MainWindow& w) {
  QWidget* cl = w.读_选择列表框_下载链接;
  const bool on = ui::ticked(w.读_选择框_下载链接);
  const int n = ui::checklist::itemCount(cl);
  for (int i = 0; i < n; ++i) ui::checklist::setTicked(cl, i, on);
}

void generateOrCopyReleased(MainWindow& w) {
  const std::string mode = ui::text(w.按钮_输出复制);
  if (mode == "复制链接"_gbk) {
    const bool copied = ui::setClipboardText(ui::text(w.读_编辑框_下载地址输出));
    ui::messageBox(copied ? "复制成功,请点击下载工具中的新建按钮（如：迅雷\\QQ旋风）"_gbk
                          : "复制失败,请检查是否有工具拦截！"_gbk,
                   ui::kOk, ui::kNoIcon, "提示"_gbk);
  } else if (mode == "生成链接"_gbk) {
    QWidget* cl = w.读_选择列表框_下载链接;
    const std::vector<std::string>& links = programState().downloadLinks;
    std::string output;
    const int n = ui::checklist::itemCount(cl);
    for (int i = 1; i <= n; ++i) {
      // An item without a link (the form's "下载列表" before any detail
      // load) has nothing to write.
      if (!ui::checklist::isTicked(cl, i - 1) || static_cast<std::size_t>(i) > links.size()) continue;
      output += links[static_cast<std::size_t>(i) - 1];
      output += "\r\n";
    }
    ui::setText(w.读_编辑框_下载地址输出, output);
    ui::setText(w.按钮_输出复制, "复制链接"_gbk);
  } else {
    ui::messageBox("检测错误,本界面初始化,请重新加载！"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    resetDetailPage(w);
    ui::setCurrentPage(w.高级选择夹1, 0);
  }
}

}  // namespace

const std::string& routeHelpText() {
  static const std::string text =
      "= 线程说明 =\r\n1、线程一 ：\r\n  加载列表时,可能无法加载部分内容。\r\n\r\n"
      "2、线程二 ：\r\n  加载列表时,可能无法加载部分内容。\r\n\r\n"
      "3、智  能 ：\r\n  可完美加载任何内容！(需登录会员,且权限等级4以上)\r\n\r\n"_gbk +
      generalHelpText();
  return text;
}

void loadListPage(MainWindow& w, const std::string& address) {
  showLinkStatus(w, "");  // a load brings back the version text alone
  QWidget* lv = w.超级列表框_列表读取;
  ui::listview::deleteAllRows(lv);
  const std::string page = catalogueText(visitPage(address));
  // The route is read after the fetch: it may have changed meanwhile.
  const ListPage parsed = parseListPage(page, listRouteFromText(ui::text(w.组合框_线路)));
  showRows(lv, parsed.rows);
  ProgramState& state = programState();
  if (parsed.prevLink) state.prevPageLink = *parsed.prevLink;
  if (parsed.nextLink) state.nextPageLink = *parsed.nextLink;
  if (parsed.counter) {
    state.pageCounterText = *parsed.counter;
    ui::setText(w.标签_页数, state.pageCounterText);
  }
}

void removeDuplicateRows(MainWindow& w) {
  QWidget* lv = w.超级列表框_列表读取;
  const int n = ui::listview::rowCount(lv);
  for (int i = 1; i <= n; ++i) {
    const std::string title = ui::listview::cell(lv, i - 1, 0);  // "" once the row is gone
    const int copy = ui::listview::findRow(lv, i, title);
    if (copy >= 0) ui::listview::deleteRow(lv, copy);
  }
}

void resetDetailPage(MainWindow& w) {
  ui::setText(w.读_编辑框_下载地址输出, "");
  ui::setText(w.按钮_输出复制, "生成链接"_gbk);
  ui::setText(w.读_编辑框_内容, "");
  ui::checklist::removeAll(w.读_选择列表框_下载链接);
  ui::setTicked(w.读_选择框_下载链接, false);
  programState().downloadLinks.clear();
  programState().downloadLinkNames.clear();
}

void loadEntryDetail(MainWindow& w, const std::string& address) {
  showLinkStatus(w, "");  // a load brings back the version text alone
  ProgramState& state = programState();
  state.detailPageText = catalogueText(visitPage(address));
  ui::setText(w.按钮_加载, "代码处理,代码加载中..."_gbk);
  const Settings& s = settings();
  // The sections are added to what the box holds, then the nine passes
  // clean the whole box.
  const std::string content = ui::text(w.读_编辑框_内容) +
                              detailSections(state.detailPageText, s.detailAdScriptAddress, s.detailSelectScriptAddress);
  ui::setText(w.读_编辑框_内容, cleanDetailContent(content));
  for (DetailLink& link : parseDetailLinks(state.detailPageText)) {
    state.downloadLinks.push_back(std::move(link.address));
    state.downloadLinkNames.push_back(std::move(link.name));
    ui::checklist::addItem(w.读_选择列表框_下载链接, link.item);
  }
}

void installCatalogueHandlers(MainWindow& w) {
  MainWindow* window = &w;
  QObject::connect(w.按钮_载入_帮助, &QPushButton::clicked, window,
                   [] { ui::messageBox(routeHelpText(), ui::kOk, ui::kNoIcon, "帮助"_gbk); });
  QObject::connect(w.按钮_加载, &QPushButton::clicked, window, [window] { loadButtonClicked(*window); });
  QObject::connect(w.按钮_下一页, &QPushButton::clicked, window,
                   [window] { pagingButtonClicked(*window, programState().nextPageLink); });
  QObject::connect(w.按钮_上一页, &QPushButton::clicked, window,
                   [window] { pagingButtonClicked(*window, programState().prevPageLink); });
  QObject::connect(w.按钮1, &QPushButton::clicked, window, [window] { pagingBarToggled(*window); });
  ui::onDoubleClick(w.超级列表框_列表读取, [window] { rowDoubleClicked(*window); });

  QObject::connect(w.读_选择框_下载链接, &QCheckBox::clicked, window, [window] { selectAllClicked(*window); });
  ui::onLeftRelease(w.按钮_输出复制, [window] { generateOrCopyReleased(*window); });
  QObject::connect(w.按钮2, &QPushButton::clicked, window, [window] { ui::setCurrentPage(window->高级选择夹1, 0); });
  QObject::connect(w.按钮3, &QPushButton::clicked, window, [window] { ui::setCurrentPage(window->高级选择夹1, 0); });
  installLinkMenu(w);
}

}  // namespace vidorra
