// Handlers of the catalogue's list page (载入1) and detail page (载入2).
#include "app/gui/catalogue/catalogue_handlers.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/core/texts.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/catalogue/link_harvest.h"
#include "app/gui/catalogue/list_filter.h"
#include "app/gui/links/download_progress.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/notify.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "web/config/settings.h"
#include "web/http/visit_page.h"
#include "web/net/outcome.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

// One list or detail load (or a whole walk) for as long as it lives.
class LoadScope {
 public:
  explicit LoadScope(MainWindow& w) : control_(CataloguePage::of(w).loads()), cancel_(std::make_shared<VisitCancel>()) {
    control_.enter(cancel_);
  }
  ~LoadScope() { control_.leave(cancel_.get()); }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

  bool cancelled() const { return cancel_->cancelled(); }

  // The page at `address` (GBK text), fetched under this load's cancel.
  // `failed` tells a page that did not come (no answer, a broken transfer,
  // the time limit) or came with an HTTP error status, and `why` says
  // which (UTF-8, net::outcomeText); a cancelled fetch gives the empty text.
  std::string fetch(const std::string& address, bool* failed = nullptr, std::string* why = nullptr) {
    std::string url = address;
    net::Outcome outcome;
    VisitOptions options;
    options.cancel = cancel_.get();
    options.outcomeOut = &outcome;
    const std::string body = visitPage(url, options);
    // A page that came empty is no answer either.
    if (outcome.ok() && body.empty()) outcome.kind = net::OutcomeKind::noAnswer;
    if (failed) *failed = !outcome.ok();
    if (why) *why = outcome.ok() ? std::string() : net::outcomeText(outcome);
    return cancelled() ? std::string() : catalogueText(body);
  }

 private:
  LoadControl& control_;
  std::shared_ptr<VisitCancel> cancel_;
};

bool loadRunning(MainWindow& w) { return CataloguePage::of(w).loads().running(); }

// The modifiers of the last press or release on a button: a click made
// with Shift held is told apart from a plain one. Cleared when read, so a
// click made by the program counts as plain.
class ClickModifiers : public QObject {
 public:
  explicit ClickModifiers(QWidget* button) : QObject(button) { button->installEventFilter(this); }
  Qt::KeyboardModifiers take() { return std::exchange(last_, Qt::NoModifier); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease: last_ = static_cast<QMouseEvent*>(e)->modifiers(); break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: last_ = static_cast<QKeyEvent*>(e)->modifiers(); break;
      default: break;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  Qt::KeyboardModifiers last_ = Qt::NoModifier;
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

// The load button's handler; `allPages` walks every page of the category
// instead of loading its first one.
void loadButtonClicked(MainWindow& w, bool allPages) {
  if (loadRunning(w)) return;
  LoadScope scope(w);
  ui::setDisabled(w.按钮1, true);
  ui::setDisabled(w.按钮_加载, true);
  ui::setText(w.按钮_加载, "加载中..."_gbk);
  // A category's first page starts without paging links: its page has no
  // "上一页" link, and a link kept from another category would lead there.
  programState().prevPageLink.clear();
  programState().nextPageLink.clear();
  const std::string address = categoryListAddress(ui::combo::currentIndex(w.组合框_类别));
  if (allPages) loadAllListPages(w, address);
  else loadListPage(w, address);
  ui::setText(w.按钮_加载, "加载"_gbk);
  ui::setDisabled(w.按钮1, false);
  ui::setDisabled(w.按钮_加载, false);
}

void pagingButtonClicked(MainWindow& w, const std::string& link) {
  if (link.empty() || loadRunning(w)) return;
  const std::string address = settings().catalogueSiteBase + link;
  LoadScope scope(w);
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
  w.namePagingToggle();
}

// Loads the entry at a site-relative address into the detail page, the
// load button showing its progress, and shows the detail page.
void loadEntry(MainWindow& w, const std::string& siteRelative) {
  QWidget* lv = w.超级列表框_列表读取;
  LoadScope scope(w);
  ui::setDisabled(w.按钮_加载, true);
  ui::setDisabled(lv, true);
  ui::setText(w.按钮_加载, "加载中..."_gbk);
  resetDetailPage(w);
  const bool loaded = loadEntryDetail(w, settings().catalogueSiteBase + siteRelative);
  if (loaded) {
    ui::setText(w.按钮_加载, "加载完成"_gbk);
    ui::processEvents();
    ui::waitWhileHandlingEvents(1000);
  }
  ui::setText(w.按钮_加载, "读取"_gbk);
  ui::setDisabled(w.按钮_加载, false);
  ui::setDisabled(lv, false);
  // A cancelled load stays on the list page.
  if (loaded) ui::setCurrentPage(w.高级选择夹1, kDetailPage);
}

void rowDoubleClicked(MainWindow& w) {
  QWidget* lv = w.超级列表框_列表读取;
  if (ui::disabled(lv) || loadRunning(w) || ui::listview::currentRow(lv) == -1) return;
  loadEntry(w, ui::listview::cell(lv, ui::listview::currentRow(lv), 4));
}

// Esc: cancels the running loads; with none, closes the list filter.
void escapePressed(MainWindow& w) {
  if (cancelLoads(w)) return;
  if (listFilterOpen(w)) closeListFilter(w);
}

// The list's context menu: cancel, every page of the category, the links
// of every row, filter.
void installListMenu(MainWindow& w) {
  QMenu* menu = ui::makeListMenu(w.超级列表框_列表读取, "列表菜单");
  MainWindow* window = &w;
  // The keys are only named in the menu (after the tab): the window's own
  // keys act, and Esc on the open menu closes the menu.
  QAction* cancel =
      ui::addMenuItem(menu, "列表菜单_取消加载", "取消加载\tEsc", window, [window] { cancelLoads(*window); });
  QAction* all = ui::addMenuItem(menu, "列表菜单_加载全部页", "加载全部页\tShift+单击“加载”", window,
                                 [window] { loadButtonClicked(*window, true); });
  QAction* harvest =
      ui::addMenuItem(menu, "列表菜单_收集全部链接", "收集全部链接", window, [window] { harvestListLinks(*window); });
  menu->addSeparator();
  ui::addMenuItem(menu, "列表菜单_筛选", "筛选...\tCtrl+F", window, [window] { openListFilter(*window); });
  QObject::connect(menu, &QMenu::aboutToShow, window, [window, cancel, all, harvest] {
    const bool running = loadRunning(*window);
    cancel->setEnabled(running);
    all->setEnabled(!running && ui::combo::currentIndex(window->组合框_类别) > 0);
    harvest->setEnabled(!running && ui::listview::rowCount(window->超级列表框_列表读取) > 0);
  });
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
    ui::messageBox(
        copied ? "复制成功,请点击下载工具中的新建按钮（如：迅雷\\QQ旋风）"_gbk : "复制失败,请检查是否有工具拦截！"_gbk,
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
    ui::setCurrentPage(w.高级选择夹1, kListPage);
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

namespace {

// Keeps the paging links and the counter of a page that carries them.
void keepPaging(MainWindow& w, const ListPage& page) {
  ProgramState& state = programState();
  if (page.prevLink) state.prevPageLink = *page.prevLink;
  if (page.nextLink) state.nextPageLink = *page.nextLink;
  if (page.counter) {
    state.pageCounterText = *page.counter;
    ui::setText(w.标签_页数, state.pageCounterText);
  }
}

ListRoute shownRoute(MainWindow& w) { return listRouteFromText(ui::text(w.组合框_线路)); }

}  // namespace

void loadListPage(MainWindow& w, const std::string& address) {
  LoadScope scope(w);
  showLinkStatus(w, "");  // a load brings back the version text alone
  QWidget* lv = w.超级列表框_列表读取;
  ui::listview::deleteAllRows(lv);
  // A cancelled fetch ends as an empty page: no rows, paging unchanged.
  const std::string page = scope.fetch(address);
  // The route is read after the fetch: it may have changed meanwhile.
  const ListPage parsed = parseListPage(page, shownRoute(w));
  showRows(lv, parsed.rows);
  keepPaging(w, parsed);
  if (scope.cancelled()) showLinkStatus(w, "已取消"_gbk);
}

void loadAllListPages(MainWindow& w, const std::string& firstAddress) {
  LoadScope scope(w);
  showLinkStatus(w, "");
  QWidget* lv = w.超级列表框_列表读取;
  ui::listview::deleteAllRows(lv);
  const desktop::WorkClock clock;
  ListWalk walk(firstAddress, settings().catalogueSiteBase, walkMaxPagesOf(settings()));
  bool failed = false;
  std::string why;
  while (!walk.done()) {
    const int page = walk.pagesRead() + 1;
    showLinkStatus(w, walk.progressText(page));
    const std::string text = scope.fetch(walk.next(), &failed, &why);
    if (scope.cancelled() || failed) break;
    ListPage parsed = parseListPage(text, shownRoute(w));
    // Each page's links and counter are kept as a single load keeps them:
    // after the walk they are those of the last page read.
    keepPaging(w, parsed);
    showRows(lv, walk.take(std::move(parsed)));
  }
  const std::string read =
      "已读取 "_gbk + std::to_string(walk.pagesRead()) + " 页，共 "_gbk + std::to_string(walk.rowsListed()) + " 条"_gbk;
  std::string outcome;
  if (scope.cancelled()) outcome = "已取消"_gbk;
  else if (failed)
    outcome = walk.progressText(walk.pagesRead() + 1) + "未能读取（"_gbk + gbkFromUtf8(why) + "），"_gbk + read;
  else if (walk.limitReached() == WalkLimit::pages)
    outcome = read + "；已达到页数上限 "_gbk + std::to_string(walk.maxPages()) + "，其余页未读取"_gbk;
  else if (walk.limitReached() == WalkLimit::rows)
    outcome = read + "；已达到条数上限 "_gbk + std::to_string(walk.maxRows()) + "，其余条目未读取"_gbk;
  else outcome = read;
  showLinkStatus(w, outcome);
  desktop::workEnded(&w, clock, "加载全部页已结束"_gbk, outcome);
}

bool cancelLoads(MainWindow& w) { return CataloguePage::of(w).loads().cancelAll(); }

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
  CataloguePage::of(w).shownLinks().clear();
  ++CataloguePage::of(w).shownGeneration();
  followDownloads(w);
}

bool loadEntryDetail(MainWindow& w, const std::string& address) {
  LoadScope scope(w);
  showLinkStatus(w, "");  // a load brings back the version text alone
  ProgramState& state = programState();
  // A cancelled fetch ends as an empty page.
  state.detailPageText = scope.fetch(address);
  ui::setText(w.按钮_加载, "代码处理,代码加载中..."_gbk);
  const Settings& s = settings();
  // The sections are added to what the box holds, then the nine passes
  // clean the whole box.
  const std::string content = ui::text(w.读_编辑框_内容) + detailSections(state.detailPageText, s.detailAdScriptAddress,
                                                                          s.detailSelectScriptAddress);
  ui::setText(w.读_编辑框_内容, cleanDetailContent(content));
  std::vector<ShownLink>& shown = CataloguePage::of(w).shownLinks();
  // Items the box held before (the form's "下载列表") carry no link.
  shown.resize(state.downloadLinks.size());
  for (DetailLink& link : parseDetailLinks(state.detailPageText)) {
    state.downloadLinks.push_back(std::move(link.address));
    state.downloadLinkNames.push_back(std::move(link.name));
    ui::checklist::addItem(w.读_选择列表框_下载链接, link.item);
    shown.push_back({std::move(link.item), address, {}});
  }
  markSentLinks(w);
  if (scope.cancelled()) showLinkStatus(w, "已取消"_gbk);
  return !scope.cancelled();
}

bool catalogueLoadRunning(MainWindow& w) { return loadRunning(w); }

bool openEntry(MainWindow& w, const std::string& siteRelative) {
  if (loadRunning(w) || ui::disabled(w.超级列表框_列表读取)) return false;
  loadEntry(w, siteRelative);
  return true;
}

AddedLinks addDownloadLinks(MainWindow& w, const std::vector<OutsideLink>& added, std::size_t maxRows) {
  ProgramState& state = programState();
  QWidget* cl = w.读_选择列表框_下载链接;
  // Items and links stay aligned: the form's "下载列表" item, which has no
  // link, goes first.
  CataloguePage& page = CataloguePage::of(w);
  if (ui::checklist::itemCount(cl) != static_cast<int>(state.downloadLinks.size())) {
    ui::checklist::removeAll(cl);
    state.downloadLinks.clear();
    state.downloadLinkNames.clear();
    page.shownLinks().clear();
    ++page.shownGeneration();
  }
  // Every link has its record beside it (an entry's links have theirs).
  page.shownLinks().resize(state.downloadLinks.size());
  AddedLinks result;
  for (const OutsideLink& l : added) {
    const auto known = std::find(state.downloadLinks.begin(), state.downloadLinks.end(), l.link);
    if (known != state.downloadLinks.end()) {
      ui::checklist::setTicked(cl, static_cast<int>(known - state.downloadLinks.begin()), true);
      continue;
    }
    if (state.downloadLinks.size() >= maxRows) {
      ++result.leftOut;
      continue;
    }
    state.downloadLinks.push_back(l.link);
    state.downloadLinkNames.push_back(l.name);
    page.shownLinks().push_back({l.name, {}, {}, {}, {}});
    ui::checklist::addItem(cl, l.name);
    ui::checklist::setTicked(cl, ui::checklist::itemCount(cl) - 1, true);
    ++result.added;
  }
  markSentLinks(w);
  ui::setCurrentPage(w.高级选择夹1, kDetailPage);
  return result;
}

void installCatalogueHandlers(MainWindow& w) {
  MainWindow* window = &w;
  QObject::connect(w.按钮_载入_帮助, &QPushButton::clicked, window,
                   [] { ui::messageBox(routeHelpText(), ui::kOk, ui::kNoIcon, "帮助"_gbk); });
  auto* modifiers = new ClickModifiers(w.按钮_加载);
  QObject::connect(w.按钮_加载, &QPushButton::clicked, window, [window, modifiers] {
    // Shift+click loads every page of the category.
    loadButtonClicked(*window, modifiers->take().testFlag(Qt::ShiftModifier));
  });
  QObject::connect(w.按钮_下一页, &QPushButton::clicked, window,
                   [window] { pagingButtonClicked(*window, programState().nextPageLink); });
  QObject::connect(w.按钮_上一页, &QPushButton::clicked, window,
                   [window] { pagingButtonClicked(*window, programState().prevPageLink); });
  QObject::connect(w.按钮1, &QPushButton::clicked, window, [window] { pagingBarToggled(*window); });
  ui::onDoubleClick(w.超级列表框_列表读取, [window] { rowDoubleClicked(*window); });

  QObject::connect(w.读_选择框_下载链接, &QCheckBox::clicked, window, [window] { selectAllClicked(*window); });
  ui::onLeftRelease(w.按钮_输出复制, [window] { generateOrCopyReleased(*window); });
  QObject::connect(w.按钮2, &QPushButton::clicked, window,
                   [window] { ui::setCurrentPage(window->高级选择夹1, kListPage); });
  QObject::connect(w.按钮3, &QPushButton::clicked, window,
                   [window] { ui::setCurrentPage(window->高级选择夹1, kListPage); });
  installLinkMenu(w);
  installListMenu(w);
  installListFilter(w);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, [window] { escapePressed(*window); });
}

}  // namespace vidorra
