// The link list's context menu on the detail page.
#include "app/gui/links/link_actions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/catalogue/link_harvest.h"
#include "app/gui/links/aria2_settings_dialog.h"
#include "app/gui/links/download_progress.h"
#include "app/gui/toolkit/notify.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/aria2_client.h"
#include "app/links/history.h"
#include "app/links/real_address.h"
#include "skin/skin_window.h"
#include "web/config/atomic_file.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/net/address.h"
#include "web/net/address_rule.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

// The window's send under way (catalogue_page.h).
Aria2SendState& sendState(MainWindow& w) { return CataloguePage::of(w).aria2Send(); }

// Copies the send's Cancel out under the mutex and calls it after the lock is released, so the
// lock is held only for the copy. The copy keeps the object alive even if the send task resets the
// shared pointer at the same moment. A null pointer means no send is running, and then nothing
// happens.
void cancelSend(MainWindow& w) {
  std::shared_ptr<aria2::Cancel> cancel;
  {
    std::lock_guard lock(sendState(w).mutex);
    cancel = sendState(w).cancel;
  }
  if (cancel) cancel->cancel();
}

// Message boxes take GBK text, so the UTF-8 message is converted here. Every error in this file
// goes through this one captioned box.
void errorBox(const std::string& utf8Text) { ui::messageBox(gbkFromUtf8(utf8Text), ui::kOk, ui::kNoIcon, "错误"_gbk); }

// Text from aria2 in a message: no control characters, not too long.
std::string shown(std::string_view utf8, std::size_t max = 300) {
  // The cut is counted in bytes, not characters. For example, a 350-byte answer keeps its first
  // 300 bytes, with any tab, newline or DEL byte turned into a space, and then gets "..."
  // appended.
  std::string s(utf8.substr(0, max));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (utf8.size() > max) s += "...";
  return s;
}

// Callers append the noun with no space, so countText(18) + "链接" gives "18 个链接".
std::string countText(int n) { return std::to_string(n) + " 个"; }

// "aria2：已添加 18 个链接，2 个未发送（ed2k 链接 aria2 无法下载）".
std::string sendStatusText(const aria2::SendReport& r) {
  // The report's leftOut count includes links whose address was refused, so those are counted
  // separately and subtracted. Example: 18 added and 3 left out, 1 of them refused and 2 of them
  // ed2k, gives "…已添加 18 个链接，2 个未发送（ed2k 链接 aria2 无法下载），1 个未发送（…）".
  std::string text = "aria2：已添加 " + countText(r.added) + "链接";
  const auto refused = std::count_if(r.links.begin(), r.links.end(), [](const aria2::LinkOutcome& o) {
    return o.state == aria2::LinkOutcome::State::leftOut && o.refusedAddress;
  });
  // This clause appears only when some links were left out for their scheme rather than their
  // address. Each scheme is listed once, in first-seen order, joined by "、". An empty scheme is
  // shown as "非下载地址的".
  if (r.leftOut > refused) {
    std::vector<std::string> schemes;
    for (const aria2::LinkOutcome& o : r.links) {
      if (o.state != aria2::LinkOutcome::State::leftOut || o.refusedAddress) continue;
      const std::string kind = o.scheme.empty() ? std::string("非下载地址的") : o.scheme;
      if (std::find(schemes.begin(), schemes.end(), kind) == schemes.end()) schemes.push_back(kind);
    }
    std::string kinds;
    for (const std::string& k : schemes) kinds += (kinds.empty() ? "" : "、") + k;
    text += "，" + countText(r.leftOut - static_cast<int>(refused)) + "未发送（" + kinds + " 链接 aria2 无法下载）";
  }
  if (refused > 0)
    text += "，" + countText(static_cast<int>(refused)) + "未发送（" + net::kPrivateAddressRefused + "）";
  // Links that aria2 did not add share the report's single failure, so one reason covers all of
  // them.
  if (r.notAdded > 0) {
    const std::string why = aria2::failureText(r.failure);
    text += "，" + countText(r.notAdded) + "未添加（" + why + "）";
  }
  return text;
}

// The message box for a send that did not add every link; empty when it did
// or when it was stopped.
std::string sendFailureText(const aria2::SendReport& r, const std::string& address) {
  // Every box ends with the same counts, for example "已添加 3 个链接，15 个未添加。". A cancelled or fully
  // successful send falls through to an empty string, and the caller then shows no box.
  const std::string tail = "\r\n已添加 " + countText(r.added) + "链接，" + countText(r.notAdded) + "未添加。";
  switch (r.failure) {
    case aria2::Failure::unreachable:
      return "无法连接 aria2（" + address +
             "）：没有应答。\r\n请确认 aria2 已用 --enable-rpc 启动，"
             "并检查“aria2 设置...”中的 RPC 地址。" +
             tail;
    case aria2::Failure::timedOut:
      // Converts the millisecond time-out to whole seconds, rounded down.
      return "aria2（" + address + "）在 " + std::to_string(aria2::kCallTimeoutMs / 1000) + " 秒内没有应答。" + tail;
    case aria2::Failure::unauthorized:
      // The detail text comes from aria2, so it passes through shown() to strip control characters
      // and cap its length.
      return "aria2（" + address + "）拒绝了密钥（" + shown(r.detail) + "）。\r\n请在“aria2 设置...”中检查密钥文件。" +
             tail;
    case aria2::Failure::errorAnswer: return "aria2 返回错误：" + shown(r.detail) + tail;
    case aria2::Failure::badAnswer:
      return address + " 的应答不是 aria2 的 JSON-RPC 应答（HTTP " + std::to_string(r.httpStatus) + "：" +
             shown(r.detail) + "）。" + tail;
    case aria2::Failure::badAddress: return "aria2 的 RPC 地址无效：" + address + tail;
    case aria2::Failure::tooLarge:
      // Shifting right by 20 turns the byte limit into whole MiB.
      return address + " 的应答过长（超过 " + std::to_string(aria2::kMaxAnswerBytes >> 20) + " MiB），未读取。" + tail;
    case aria2::Failure::plainHttp:
      return "aria2（" + address +
             "）在另一台机器上，使用不加密的 http，密钥不会以明文发送。\r\n"
             "请在“aria2 设置...”中改用 https:// 地址。" +
             tail;
    case aria2::Failure::cancelled:
    case aria2::Failure::none: break;
  }
  return {};
}

// The enabled states are worked out afresh each time the menu opens, keyed on the actions'
// objectNames. The two send actions stay off while a send is running. "检查" stays off while the
// page's loads are running.
void updateMenu(MainWindow& w, QMenu* menu) {
  const bool anyItem = !programState().downloadLinks.empty() && ui::checklist::itemCount(w.读_选择列表框_下载链接) > 0;
  const bool anyTicked = !tickedLinks(w).empty();
  for (QAction* a : menu->actions()) {
    const QString name = a->objectName();
    if (name == QStringLiteral("链接菜单_全选") || name == QStringLiteral("链接菜单_反选")) a->setEnabled(anyItem);
    else if (name == QStringLiteral("链接菜单_发送") || name == QStringLiteral("链接菜单_重新发送"))
      a->setEnabled(anyTicked && !aria2SendRunning(w));
    else if (name == QStringLiteral("链接菜单_检查")) a->setEnabled(anyItem && !CataloguePage::of(w).loads().running());
    else if (name == QStringLiteral("链接菜单_复制") || name == QStringLiteral("链接菜单_保存"))
      a->setEnabled(anyTicked);
  }
}

// The bound is the smaller of the item count and the link count, so items with no link behind them
// are never ticked. With invert, each of those items flips; without it, all are ticked.
void tickAll(MainWindow& w, bool invert) {
  QWidget* cl = w.读_选择列表框_下载链接;
  const int n = std::min<int>(ui::checklist::itemCount(cl), static_cast<int>(programState().downloadLinks.size()));
  for (int i = 0; i < n; ++i) ui::checklist::setTicked(cl, i, invert ? !ui::checklist::isTicked(cl, i) : true);
}

// The full address of an entry page (GBK, as the list or the loaded
// address gives it) as aria2 gets it for a referer; empty for none.
std::string refererOf(const std::string& entryAddress) {
  // With no entry page, the download goes out with an empty referer. Otherwise the default scheme
  // is added before the address is exported.
  if (entryAddress.empty()) return {};
  return links::exportedAddress(net::withDefaultScheme(entryAddress));
}

}  // namespace

// A non-null Cancel is the sign of a running send. It is set before the task starts and reset when
// the task ends or fails to start.
bool aria2SendRunning(MainWindow& w) {
  std::lock_guard lock(sendState(w).mutex);
  return sendState(w).cancel != nullptr;
}

// Builds one ExportLink per ticked item that has a link, in the order (item text, name, address,
// referer). When the shown links are fewer than the program's links, the item text comes from the
// widget and the referer is left empty.
std::vector<links::ExportLink> tickedLinks(MainWindow& w) {
  QWidget* cl = w.读_选择列表框_下载链接;
  const ProgramState& state = programState();
  const std::vector<ShownLink>& shown = CataloguePage::of(w).shownLinks();
  std::vector<links::ExportLink> out;
  const int n = ui::checklist::itemCount(cl);
  // Items past the entry's links (the form's "下载列表" before any detail
  // load) have no link.
  for (int i = 0; i < n && static_cast<std::size_t>(i) < state.downloadLinks.size(); ++i) {
    if (!ui::checklist::isTicked(cl, i)) continue;
    const auto k = static_cast<std::size_t>(i);
    // The item's own text: a check's mark after it is no part of the link.
    // The entry page goes to aria2 as the download's referer.
    out.push_back({k < shown.size() ? shown[k].item : ui::checklist::itemText(cl, i),
                   k < state.downloadLinkNames.size() ? state.downloadLinkNames[k] : "", state.downloadLinks[k],
                   k < shown.size() ? refererOf(shown[k].entryAddress) : ""});
  }
  return out;
}

// Each real address ends with CRLF. Nothing is copied, and no status is shown, when no link is
// ticked.
void copyTickedLinks(MainWindow& w) {
  const std::vector<links::ExportLink> ticked = tickedLinks(w);
  if (ticked.empty()) return;
  std::string text;
  for (const links::ExportLink& l : ticked) text += links::prepare(l).real + "\r\n";
  // The exported addresses are plain ASCII, the same bytes in GBK.
  if (!ui::setClipboardText(text)) {
    ui::messageBox("复制失败,请检查是否有工具拦截！"_gbk, ui::kOk, ui::kNoIcon, "提示"_gbk);
    return;
  }
  showLinkStatus(w, gbkFromUtf8("已复制 " + countText(static_cast<int>(ticked.size())) + "链接的真实地址"));
}

// The folder last chosen is remembered on the page, even when the write then fails. Both filters
// match *.txt, so the format is chosen by comparing the filter text itself.
void saveTickedLinks(MainWindow& w) {
  const std::vector<links::ExportLink> ticked = tickedLinks(w);
  if (ticked.empty()) return;
  QString& lastFolder = CataloguePage::of(w).lastSaveFolder();
  const QString listFilter = QStringLiteral("链接列表 (*.txt)");
  const QString aria2Filter = QStringLiteral("aria2 输入文件 (*.txt)");
  QFileDialog dialog(&w, QStringLiteral("保存所选链接"), lastFolder);
  dialog.setObjectName(QStringLiteral("保存所选链接"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({listFilter, aria2Filter});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(QStringLiteral("links.txt"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  lastFolder = QFileInfo(path).absolutePath();
  const links::ExportFormat format =
      dialog.selectedNameFilter() == aria2Filter ? links::ExportFormat::aria2 : links::ExportFormat::text;
  std::string error;
  // The path goes to the file layer in the local 8-bit encoding. A failed atomic write leaves any
  // existing file as it was, which the message says.
  if (!files::writeFileAtomically(QFile::encodeName(path).toStdString(), links::exportText(format, ticked), &error)) {
    errorBox("保存失败，原有文件保持不变：\r\n" + error);
    return;
  }
  showLinkStatus(w, gbkFromUtf8("已保存 " + countText(static_cast<int>(ticked.size())) + "链接：" +
                                QFileInfo(path).fileName().toStdString()));
}

namespace {

// The indices of the ticked links, in item order.
std::vector<std::size_t> tickedIndices(MainWindow& w) {
  // Uses the same bound as tickAll and tickedLinks, so the k-th index here belongs to the k-th
  // link that tickedLinks returns.
  QWidget* cl = w.读_选择列表框_下载链接;
  std::vector<std::size_t> out;
  const int n = std::min<int>(ui::checklist::itemCount(cl), static_cast<int>(programState().downloadLinks.size()));
  for (int i = 0; i < n; ++i)
    if (ui::checklist::isTicked(cl, i)) out.push_back(static_cast<std::size_t>(i));
  return out;
}

std::string historyPath() { return links::History::file(paths::programDirectory(), settings().HistoryFile); }

// Opens the history; a damaged file moved aside is told in a box (once: the
// fresh file is not damaged). Null when it cannot be used.
std::unique_ptr<links::History> openHistory() {
  // A notice (for a damaged file moved aside) is shown even when opening worked. A null result
  // lets callers go on without a history.
  auto history = std::make_unique<links::History>();
  const bool opened = history->open(historyPath());
  if (!history->notice().empty()) errorBox(shown(history->notice(), 600));
  if (!opened) return nullptr;
  return history;
}

const char* const kSentMark = "已发送";

// Sends the ticked links; without `again` those the history says were sent
// to this aria2 already are left out and counted.
void sendToAria2(MainWindow& w, bool again) {
  // Only one send runs at a time. A second request while one is running does nothing.
  if (aria2SendRunning(w)) return;
  std::vector<links::ExportLink> ticked = tickedLinks(w);
  const std::vector<std::size_t> indices = tickedIndices(w);
  // Unequal sizes mean the links and the indices do not line up, so nothing is sent.
  if (ticked.empty() || ticked.size() != indices.size()) return;
  // Where each link came from, for the history.
  std::vector<ShownLink> origins;
  // A ticked item beyond the shown links gets an empty origin, so its history record has no entry
  // page or title.
  for (std::size_t i : indices)
    origins.push_back(i < CataloguePage::of(w).shownLinks().size() ? CataloguePage::of(w).shownLinks()[i]
                                                                   : ShownLink{});
  const aria2::Connection connection = aria2::connectionFromSettings(paths::settingsFiles());
  aria2::SendOptions options = connection.options;
  // A bad address or an unusable secret file stops the send with a box. A plain-http send to
  // another machine asks first, and only Yes goes on.
  switch (connection.problem) {
    case aria2::ConnectionProblem::badAddress:
      errorBox("aria2 的 RPC 地址无效：" + shown(options.rpcAddress) + "\r\n请在“aria2 设置...”中修改。");
      return;
    case aria2::ConnectionProblem::secretFile:
      errorBox(secretProblemText(connection.secretFile, connection.secretRead) + "\r\n请在“aria2 设置...”中修改。");
      return;
    case aria2::ConnectionProblem::plainHttp: {
      // The first send of the secret in clear to another machine asks
      // first; the answer Yes is kept for that address.
      if (!confirmPlainHttp(options.rpcAddress)) return;
      options.plainHttpAllowed = true;
      aria2::Settings keep = connection.settings;
      keep.plainHttpConfirmed = options.rpcAddress;
      // The confirmed address is saved into the last settings file. If saving fails, this send
      // still goes ahead, but the question will come back next time.
      if (std::string error; !aria2::saveSettings(paths::settingsFiles().back(), keep, &error))
        errorBox("无法保存设置：" + error + "\r\n这次仍会发送。");
      break;
    }
    case aria2::ConnectionProblem::none: break;
  }
  // The Cancel is installed before the task starts, so aria2SendRunning is already true while the
  // task is being set up.
  auto cancel = std::make_shared<aria2::Cancel>();
  {
    std::lock_guard lock(sendState(w).mutex);
    sendState(w).cancel = cancel;
  }
  showLinkStatus(w, gbkFromUtf8("aria2：正在发送 " + countText(static_cast<int>(ticked.size())) + "链接..."));
  // The list's generation is taken now, so that marks are not put onto items of a list that was
  // replaced during the send.
  const std::uint64_t generation = CataloguePage::of(w).shownGeneration();
  const bool started = ui::startTask(w, [ticked = std::move(ticked), indices, origins = std::move(origins), again,
                                         options = std::move(options), cancel, generation,
                                         clock = desktop::WorkClock()](MainWindow& win) {
    // The history's waits are short (its busy time-out) and off the
    // window thread.
    const std::unique_ptr<links::History> history = openHistory();
    std::vector<links::ExportLink> fresh;
    std::vector<std::size_t> freshIndex;  // into `ticked`
    std::size_t skipped = 0;
    for (std::size_t k = 0; k < ticked.size(); ++k) {
      // A link counts as already sent only for the same RPC address. With `again`, or with no
      // usable history, nothing is skipped.
      if (history && !again && history->wasSent(links::prepare(ticked[k]).real, options.rpcAddress)) {
        ++skipped;
        continue;
      }
      fresh.push_back(ticked[k]);
      freshIndex.push_back(k);
    }
    // When every link was skipped, nothing reaches aria2, and the empty report adds nothing.
    const aria2::SendReport report =
        fresh.empty() ? aria2::SendReport{} : aria2::sendLinks(fresh, options, cancel.get());
    std::vector<std::pair<std::size_t, std::string>> added;  // item index, aria2's download id
    std::size_t unrecorded = 0;
    // report.links runs parallel to `fresh`. freshIndex maps back into `ticked`, and indices maps
    // on to the item. Example: items 2, 5 and 7 are ticked and item 5 is skipped, so freshIndex is
    // [0, 2], and report.links[1] being added marks item indices[2], which is 7.
    for (std::size_t j = 0; j < report.links.size() && j < freshIndex.size(); ++j) {
      const aria2::LinkOutcome& o = report.links[j];
      if (o.state != aria2::LinkOutcome::State::added) continue;
      const std::size_t k = freshIndex[j];
      added.emplace_back(indices[k], o.gid);
      // Only added links are recorded. A failed record is counted for the status line, and the
      // link stays marked.
      if (history && !history->add({o.address, utf8FromGbk(origins[k].entryAddress), utf8FromGbk(origins[k].entryTitle),
                                    static_cast<std::int64_t>(std::time(nullptr)), options.rpcAddress, o.gid}))
        ++unrecorded;
    }
    std::string status = sendStatusText(report);
    if (skipped > 0) status += "，" + countText(static_cast<int>(skipped)) + "已发送过（未重复发送）";
    if (!history) status += "，发送记录无法使用";
    else if (unrecorded > 0) status += "，" + countText(static_cast<int>(unrecorded)) + "未能记入发送记录";
    showLinkStatus(win, gbkFromUtf8(status));
    desktop::workEnded(&win, clock, "发送到 aria2 已结束"_gbk, gbkFromUtf8(status));
    // The marks are set on the window thread and only while the same list is shown. An index past
    // the current list is skipped.
    ui::onUiThread([&] {
      CataloguePage& page = CataloguePage::of(win);
      if (page.shownGeneration() != generation) return;
      for (const auto& [i, gid] : added) {
        if (i >= page.shownLinks().size()) continue;
        ShownLink& link = page.shownLinks()[i];
        link.sentMark = kSentMark;
        link.gid = gid;
        link.sentTo = options.rpcAddress;
        showLinkMarks(win, static_cast<int>(i));
      }
      // The new downloads are followed from now on.
      followDownloads(win);
    });
    {
      // The running flag is cleared before the failure box, so the menu's send actions are enabled
      // again while the box is open.
      std::lock_guard lock(sendState(win).mutex);
      sendState(win).cancel.reset();
    }
    if (const std::string box = sendFailureText(report, options.rpcAddress); !box.empty()) errorBox(box);
  });
  // The task could not start, so the flag and the "正在发送" status set above are undone.
  if (!started) {
    {
      std::lock_guard lock(sendState(w).mutex);
      sendState(w).cancel.reset();
    }
    showLinkStatus(w, "");
    errorBox("未能发送到 aria2：程序无法启动发送任务。");
  }
}

}  // namespace

// Leaves out links the history already records for this aria2. The resend variant below sends all
// of them.
void sendTickedLinksToAria2(MainWindow& w) { sendToAria2(w, false); }
void resendTickedLinksToAria2(MainWindow& w) { sendToAria2(w, true); }

namespace {

// Brings each shown item's download id and sent mark into line with the history for the RPC
// address set now. Sends to another address leave the item unmarked.
void markSentLinksFromHistory(MainWindow& w) {
  std::vector<ShownLink>& shown = CataloguePage::of(w).shownLinks();
  const std::vector<std::string>& addresses = programState().downloadLinks;
  // Nothing was ever sent while there is no history file: none is made.
  if (shown.empty() || addresses.empty() || !paths::fileExists(historyPath())) return;
  const std::unique_ptr<links::History> history = openHistory();
  if (!history) return;
  const std::string rpcAddress = aria2::loadSettings(paths::settingsFiles()).rpcAddress;
  for (std::size_t i = 0; i < shown.size() && i < addresses.size(); ++i) {
    // The real address is derived the same way as when the link was sent. The name plays no part
    // in it, so it is left empty.
    const std::string real = links::prepare({shown[i].item, {}, addresses[i]}).real;
    // The latest send is the download followed.
    const std::optional<std::string> gid = history->lastGid(real, rpcAddress);
    shown[i].gid = gid.value_or("");
    shown[i].sentTo = gid ? rpcAddress : "";
    const bool sent = gid.has_value();
    // A mark of aria2's state stays until the next answer.
    if (sent == !shown[i].sentMark.empty()) continue;
    shown[i].sentMark = sent ? kSentMark : "";
    showLinkMarks(w, static_cast<int>(i));
  }
}

}  // namespace

// The history must be read first, because the follower only asks about items that have a mark and
// a download id.
void markSentLinks(MainWindow& w) {
  markSentLinksFromHistory(w);
  followDownloads(w);
}

// The dialog writes the settings itself when it is accepted, so its result is not needed here.
void editAria2Settings(MainWindow& w) {
  Aria2SettingsDialog dialog(paths::settingsFiles(), &w);
  dialog.exec();
}

// The objectNames given here are the ones updateMenu looks for. Renaming an action would leave its
// enabled state unmanaged.
void installLinkMenu(MainWindow& w) {
  QMenu* menu = ui::makeListMenu(w.读_选择列表框_下载链接, "链接菜单");
  MainWindow* window = &w;
  // Each action is stored as a plain function pointer. The lambdas passed below capture nothing,
  // so they convert to one.
  const auto add = [menu, window](const char* name, const char* text, void (*action)(MainWindow&)) {
    ui::addMenuItem(menu, name, text, window, [window, action] { action(*window); });
  };
  add("链接菜单_全选", "全选", [](MainWindow& win) { tickAll(win, false); });
  add("链接菜单_反选", "反选", [](MainWindow& win) { tickAll(win, true); });
  menu->addSeparator();
  add("链接菜单_复制", "复制所选链接", copyTickedLinks);
  add("链接菜单_保存", "保存所选链接...", saveTickedLinks);
  add("链接菜单_检查", "检查链接", [](MainWindow& win) { checkShownLinks(win); });
  menu->addSeparator();
  add("链接菜单_发送", "发送到 aria2", sendTickedLinksToAria2);
  add("链接菜单_重新发送", "重新发送所选链接", resendTickedLinksToAria2);
  add("链接菜单_设置", "aria2 设置...", editAria2Settings);
  QObject::connect(menu, &QMenu::aboutToShow, window, [window, menu] { updateMenu(*window, menu); });

  // A running send ends when its window closes, before the window waits
  // for its background tasks.
  ui::onClose(&w, [window] { cancelSend(*window); });
  // Quitting the application cancels the send too, as closing the window does.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { cancelSend(*window); });
}

}  // namespace vidorra
