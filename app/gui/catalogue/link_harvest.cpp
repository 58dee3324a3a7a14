// "收集全部链接" and "检查链接": the harvest and the link check on a task.
#include "app/gui/catalogue/link_harvest.h"

#include <QListWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/catalogue/harvest.h"
#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/notify.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "web/config/settings.h"
#include "web/net/address_rule.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

// Each page's and each probe's time limit, the window's usual one.
constexpr std::chrono::seconds kPageLimit{60};

std::string progressText(std::size_t finished, std::size_t listed) {
  return gbkFromUtf8("第 " + std::to_string(finished) + "/" + std::to_string(listed) + " 条");
}

void errorBox(const std::string& utf8Text) { ui::messageBox(gbkFromUtf8(utf8Text), ui::kOk, ui::kNoIcon, "错误"_gbk); }

// The most characters of an entry's title before a link's text.
constexpr int kItemTitleLength = 12;

// The first `length` characters of a GBK text, "…" for the rest.
std::string shortened(const std::string& gbk, int length) {
  const QString text = ui::toQ(gbk);
  return text.size() <= length ? gbk : ui::fromQ(text.left(length - 1) + QChar(0x2026));
}

// Adds one link to the detail page's list (its item text in GBK).
void addShownLink(MainWindow& w, links::ExportLink link, ShownLink shown) {
  ProgramState& state = programState();
  state.downloadLinks.push_back(std::move(link.address));
  state.downloadLinkNames.push_back(std::move(link.name));
  ui::checklist::addItem(w.读_选择列表框_下载链接, shown.item);
  CataloguePage::of(w).shownLinks().push_back(std::move(shown));
}

// The end of a harvest, on the window thread: the entries read, in list
// order, go to the detail page.
void showHarvest(MainWindow& w, std::vector<HarvestEntry>& entries, std::size_t listed, bool cancelled) {
  resetDetailPage(w);
  const std::string& siteBase = settings().catalogueSiteBase;
  std::size_t linkCount = 0, failed = 0;
  std::string failedTitles;
  // The items of the form's "下载列表" (none after the reset) carry no link.
  CataloguePage::of(w).shownLinks().resize(programState().downloadLinks.size());
  for (HarvestEntry& e : entries) {
    if (!e.failure.empty()) {
      ++failed;
      failedTitles += e.title + "（"_gbk + gbkFromUtf8(e.failure) + "）\r\n"_gbk;
      continue;
    }
    const std::string entryAddress = siteBase + e.address;
    // The list is narrow: a long title would hide the link's own text.
    const std::string shortTitle = shortened(e.title, kItemTitleLength);
    for (links::ExportLink& l : e.found) {
      ++linkCount;
      std::string item = "【"_gbk + shortTitle + "】"_gbk + l.item;
      addShownLink(w, std::move(l), {std::move(item), entryAddress, e.title, {}, {}});
    }
  }
  std::string summary = gbkFromUtf8("共 " + std::to_string(entries.size()) + " 条，" + std::to_string(linkCount) +
                                    " 个链接，" + std::to_string(failed) + " 条未能读取");
  if (cancelled)
    summary += gbkFromUtf8("\r\n已取消：列表中的 " + std::to_string(listed) + " 条只读取了 " +
                           std::to_string(entries.size()) + " 条");
  if (failed > 0) summary += "\r\n\r\n未能读取的条目：\r\n"_gbk + failedTitles;
  ui::setText(w.读_编辑框_内容, summary);
  markSentLinks(w);
  const std::string read =
      gbkFromUtf8("已收集 " + std::to_string(entries.size()) + " 条的 " + std::to_string(linkCount) + " 个链接");
  showLinkStatus(w, cancelled ? "已取消，"_gbk + read : read);
  ui::setCurrentPage(w.高级选择夹1, kDetailPage);
}

// The counts of a finished check for the status bar (GBK).
std::string checkStatusText(const std::vector<links::LinkCheck>& checks, std::size_t done, bool cancelled) {
  std::size_t ok = 0, missing = 0, error = 0, unchecked = 0, refused = 0, outOfTime = 0;
  for (const links::LinkCheck& c : checks) {
    switch (c.state) {
      case links::LinkState::ok: ++ok; break;
      case links::LinkState::missing: ++missing; break;
      case links::LinkState::error: ++error; break;
      case links::LinkState::unchecked: ++unchecked; break;
    }
    if (c.reason == net::kPrivateAddressRefused) ++refused;
    if (c.code == links::kDeadlineCode) ++outOfTime;
  }
  if (cancelled) error -= std::min(error, checks.size() - done);
  std::string text = "已检查 " + std::to_string(done) + " 个链接：" + std::to_string(ok) + " 个可用，" +
                     std::to_string(missing) + " 个失效，" + std::to_string(error) + " 个出错";
  if (refused > 0) text += "（" + std::to_string(refused) + " 个已拒绝）";
  if (unchecked > 0) text += "，" + std::to_string(unchecked) + " 个未检查";
  if (outOfTime > 0) text += "（" + std::to_string(outOfTime) + " 个超过检查总时限）";
  if (cancelled) text += "（已取消，其余 " + std::to_string(checks.size() - done) + " 个未检查）";
  return gbkFromUtf8(text);
}

// A task started under a load's cancel (so Esc and "取消加载" end it); the
// load ends when the task has done its last step on the window thread.
// False, the load ended and the person told, when no task could start.
bool startLoadTask(MainWindow& w, const std::shared_ptr<FetchCancel>& cancel, std::function<void(MainWindow&)> work) {
  LoadControl& loads = CataloguePage::of(w).loads();
  // The harvests and checks of a window that closes end with it (their
  // fetches at once, their tasks with them): one hook a window, made when
  // it first runs such a task.
  constexpr const char* kCloserInstalled = "vidorraLoadTaskCloser";
  if (!w.property(kCloserInstalled).toBool()) {
    ui::onClose(&w, [&w] { cancelLoads(w); });
    w.setProperty(kCloserInstalled, true);
  }
  loads.enter(cancel);
  const bool started = ui::startTask(w, [cancel, work = std::move(work)](MainWindow& win) {
    work(win);
    ui::onUiThread([&win, &cancel] { CataloguePage::of(win).loads().leave(cancel.get()); });
  });
  if (!started) {
    loads.leave(cancel.get());
    showLinkStatus(w, "");
    errorBox("程序无法启动后台任务。");
  }
  return started;
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string checkMark(const links::LinkCheck& check) {
  switch (check.state) {
    case links::LinkState::ok: return check.size ? "✓ " + sizeText(*check.size) : "✓";
    case links::LinkState::missing: return "✗ 失效";
    // A link to this machine or the local network was never asked.
    case links::LinkState::error: return check.reason == net::kPrivateAddressRefused ? "✗ 已拒绝" : "? 出错";
    case links::LinkState::unchecked: break;
  }
  return "- 未检查";
}

void showLinkMarks(MainWindow& w, int index) {
  ui::onUiThread([&w, index] {
    auto* list = qobject_cast<QListWidget*>(w.读_选择列表框_下载链接);
    const std::vector<ShownLink>& shown = CataloguePage::of(w).shownLinks();
    if (!list || index < 0 || index >= list->count() || static_cast<std::size_t>(index) >= shown.size()) return;
    const ShownLink& s = shown[static_cast<std::size_t>(index)];
    // The program reads the item's own text from ShownLink, never from
    // the item.
    QString marks;
    for (const std::string* mark : {&s.checkMark, &s.sentMark})
      if (!mark->empty())
        marks += QStringLiteral("  ") + QString::fromUtf8(mark->data(), static_cast<qsizetype>(mark->size()));
    // The marks stay whole at the list's right edge however long the
    // item's text; the full text is the item's tooltip and its name for
    // assistive tools.
    const QString text = ui::toQ(s.item) + marks;
    QListWidgetItem* item = list->item(index);
    item->setText(text);
    item->setData(ui::kTrailingMarkRole, marks.trimmed());
    item->setToolTip(text);
  });
}

bool harvestListLinks(MainWindow& w) {
  CataloguePage& page = CataloguePage::of(w);
  if (page.loads().running()) return false;
  QWidget* lv = w.超级列表框_列表读取;
  std::vector<ListRow> rows;
  const int n = ui::listview::rowCount(lv);
  rows.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) rows.push_back({ui::listview::cell(lv, i, 0), {}, {}, {}, ui::listview::cell(lv, i, 4)});
  if (rows.empty()) return false;

  const Settings& s = settings();
  auto cancel = std::make_shared<FetchCancel>();
  HarvestOptions options;
  options.siteBase = s.catalogueSiteBase;
  options.jobs = harvestJobsOf(s);
  options.delay = std::chrono::milliseconds(harvestDelayMsOf(s));
  options.limit = kPageLimit;
  options.cancel = cancel.get();  // the task holds the cancel
  showLinkStatus(w, progressText(0, rows.size()));
  return startLoadTask(
      w, cancel, [rows = std::move(rows), options, cancel, clock = desktop::WorkClock()](MainWindow& win) mutable {
        std::vector<HarvestEntry> entries;
        Harvest harvest(std::move(options), std::move(rows));
        // The pages are dropped as they arrive: only the links stay.
        harvest.onEntry = [&entries](HarvestEntry& e) { entries.push_back(std::move(e)); };
        harvest.onProgress = [&win](std::size_t finished, std::size_t listed) {
          showLinkStatus(win, progressText(finished, listed));
        };
        harvest.run();
        ui::onUiThread([&] { showHarvest(win, entries, harvest.listed(), cancel->cancelled()); });
        const std::string summary = ui::text(win.读_编辑框_内容);
        desktop::workEnded(&win, clock, "收集全部链接已结束"_gbk, summary.substr(0, summary.find("\r\n")));
      });
}

bool checkShownLinks(MainWindow& w) {
  CataloguePage& page = CataloguePage::of(w);
  if (page.loads().running()) return false;
  QWidget* cl = w.读_选择列表框_下载链接;
  const ProgramState& state = programState();
  const std::vector<ShownLink>& shown = page.shownLinks();
  const int n = std::min<int>(ui::checklist::itemCount(cl), static_cast<int>(state.downloadLinks.size()));
  std::vector<int> indices;
  for (int i = 0; i < n; ++i)
    if (ui::checklist::isTicked(cl, i)) indices.push_back(i);
  if (indices.empty())
    for (int i = 0; i < n; ++i) indices.push_back(i);
  if (indices.empty()) return false;
  std::vector<links::ExportLink> toCheck;
  for (int i : indices) {
    const auto k = static_cast<std::size_t>(i);
    toCheck.push_back({k < shown.size() ? shown[k].item : ui::checklist::itemText(cl, i),
                       k < state.downloadLinkNames.size() ? state.downloadLinkNames[k] : "", state.downloadLinks[k]});
  }

  auto cancel = std::make_shared<FetchCancel>();
  links::CheckOptions options = links::checkOptionsFromSettings();
  options.cancel = cancel.get();
  const std::uint64_t generation = page.shownGeneration();
  showLinkStatus(w, gbkFromUtf8("正在检查 " + std::to_string(indices.size()) + " 个链接..."));
  return startLoadTask(w, cancel,
                       [toCheck = std::move(toCheck), indices, options, cancel, generation,
                        clock = desktop::WorkClock()](MainWindow& win) {
                         const std::vector<links::LinkCheck> checks = links::checkLinks(toCheck, options);
                         ui::onUiThread([&] {
                           CataloguePage& p = CataloguePage::of(win);
                           const bool cancelled = cancel->cancelled();
                           // The list was emptied meanwhile: its items are others now.
                           if (p.shownGeneration() != generation) return;
                           std::size_t done = 0;
                           for (std::size_t k = 0; k < indices.size() && k < checks.size(); ++k) {
                             const links::LinkCheck& c = checks[k];
                             // A probe the cancel ended found nothing: its item keeps its mark.
                             if (cancelled && c.state == links::LinkState::error && c.code == "cancelled") continue;
                             ++done;
                             const auto i = static_cast<std::size_t>(indices[k]);
                             if (i >= p.shownLinks().size()) continue;
                             p.shownLinks()[i].checkMark = checkMark(c);
                             showLinkMarks(win, indices[k]);
                           }
                           showLinkStatus(win, checkStatusText(checks, done, cancelled));
                           desktop::workEnded(&win, clock, "检查链接已结束"_gbk,
                                              checkStatusText(checks, done, cancelled));
                         });
                       });
}

}  // namespace vidorra
