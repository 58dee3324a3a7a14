#include "app/gui/desktop/desktop_page.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <optional>
#include <vector>

#include "app/desktop/addresses.h"
#include "app/desktop/hand_over.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/desktop/single_copy.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/navbar.h"
#include "skin/setup.h"
#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

constexpr char kSection[] = "Settings";
constexpr char kWatchKey[] = "WatchClipboard";
// How much of an offered address the status bar shows: the offer's whole
// text, the key to press included, fits the bar's first part.
constexpr std::size_t kOfferBytes = 40;

// Read from the files each time: the switch in the menu writes the file.
bool watchSettingOn() { return watchClipboardOf(loadSettingsFiles(paths::settingsFiles(), nullptr)); }

// Enter goes to an edit box or a drop-down that has the focus, never to
// the offer.
bool focusTakesEnter() {
  QWidget* f = QApplication::focusWidget();
  if (!f) return false;
  if (qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
      qobject_cast<QAbstractSpinBox*>(f))
    return true;
  auto* combo = qobject_cast<QComboBox*>(f);
  return combo && combo->isEditable();
}

// Window activation and the Enter key for the clipboard offer.
class DesktopEvents : public QObject {
 public:
  DesktopEvents(MainWindow& w, DesktopPage& page) : QObject(&w), w_(w), page_(page) {
    w.installEventFilter(this);
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &w_ && e->type() == QEvent::WindowActivate) {
      page_.windowActivated(w_);
    } else if (e->type() == QEvent::KeyPress && !page_.offered().isEmpty()) {
      const auto* key = static_cast<QKeyEvent*>(e);
      auto* target = qobject_cast<QWidget*>(watched);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
          target && target->window() == &w_ && !focusTakesEnter() && !w_.closed()) {
        page_.openOffered(w_);
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  MainWindow& w_;
  DesktopPage& page_;
};

std::string countText(std::size_t n) { return std::to_string(n) + " 个"; }

// Whether the window can take a hand-over now: a load would mix the
// addresses into itself, and a hand-over's message that is open takes the
// ones after it into its successor.
bool readyForAddresses(MainWindow& w) {
  if (w.closed()) return true;  // the request is dropped at once
  const DesktopPage* page = DesktopPage::of(w);
  return !catalogueLoadRunning(w) && !(page && page->showingMessage());
}

}  // namespace

DesktopPage* DesktopPage::of(MainWindow& w) { return w.page<DesktopPage>(); }

void DesktopPage::install(MainWindow& w) {
  watchClipboard_ = watchSettingOn();
  // In the main menu after the general items, before "关于".
  toggle_ = new QAction(ui::toQ("监视剪贴板"_gbk), w.菜单);
  toggle_->setObjectName(QStringLiteral("菜单_监视剪贴板"));
  toggle_->setCheckable(true);
  toggle_->setChecked(watchClipboard_);
  const QList<QAction*> items = w.菜单->actions();
  w.菜单->insertAction(items.contains(w.菜单_关于) && items.indexOf(w.菜单_关于) > 0
                           ? items.at(items.indexOf(w.菜单_关于) - 1)
                           : nullptr,
                       toggle_);
  MainWindow* window = &w;
  QObject::connect(toggle_, &QAction::triggered, window,
                   [this, window](bool on) { setWatchingClipboard(*window, on); });
  new DesktopEvents(w, *this);
}

void DesktopPage::setWatchingClipboard(MainWindow& w, bool on) {
  watchClipboard_ = on;
  if (toggle_) toggle_->setChecked(on);
  if (!on) dropOffer(w);
  const std::string file = paths::settingsFiles().back();
  std::string why;
  if (!paths::makeFolderOf(file, &why) || !ini::writeKey(file, kSection, kWatchKey, on ? "1" : "0", &why))
    ui::messageBox(gbkFromUtf8("无法保存设置（" + file + "）：" + why + "\r\n这次运行仍按此设置。"), ui::kOk,
                   ui::kNoIcon, "错误"_gbk);
}

void DesktopPage::windowActivated(MainWindow& w) {
  if (!watchClipboard_) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const QString text = clipboard->text().trimmed();
  if (text.isEmpty() || text.size() > static_cast<qsizetype>(desktop::kMaxOutsideAddressBytes)) return;
  if (offeredBefore_.count(text)) return;
  const std::string utf8 = text.toStdString();
  if (desktop::classifyAddress(utf8, settings().catalogueSiteBase).kind == desktop::OutsideAddress::Kind::refused)
    return;
  // Only addresses the program would open are remembered: the clipboard's
  // text is not kept otherwise.
  offeredBefore_.insert(text);
  offered_ = text;
  showLinkStatus(w, "剪贴板中有链接："_gbk + desktop::shownAddress(utf8, kOfferBytes) + "，按 Enter 打开"_gbk);
}

bool DesktopPage::openOffered(MainWindow& w) {
  if (offered_.isEmpty()) return false;
  const QString address = offered_;
  dropOffer(w);
  openAddresses(w, {address});
  return true;
}

void DesktopPage::dropOffer(MainWindow& w) {
  if (offered_.isEmpty()) return;
  offered_.clear();
  showLinkStatus(w, "");
}

void handleLaunchRequest(MainWindow& w, const desktop::Request& request) {
  if (w.closed()) return;
  // On Wayland a window comes to the front only with the token of the
  // launch that asked for it; Qt takes it from the environment.
  if (!request.activationToken.isEmpty() && QGuiApplication::platformName() == QStringLiteral("wayland"))
    qputenv("XDG_ACTIVATION_TOKEN", request.activationToken.toUtf8());
  if (w.isMinimized()) w.showNormal();
  w.show();
  w.raise();
  w.activateWindow();
  if (!request.addresses.isEmpty() || request.turnedAway > 0) openAddresses(w, request.addresses, request.turnedAway);
}

void serveLaunchRequests(desktop::ApplicationService& service, MainWindow& w) {
  service.setHandler(
      [window = QPointer<MainWindow>(&w)](const desktop::Request& r) {
        if (window) handleLaunchRequest(*window, r);
      },
      [window = QPointer<MainWindow>(&w)] { return !window || readyForAddresses(*window); });
}

void openAddresses(MainWindow& w, const QStringList& addresses, std::size_t turnedAway) {
  if (w.closed() || (addresses.isEmpty() && turnedAway == 0)) return;
  if (catalogueLoadRunning(w)) {
    // A running load ends within its time limit (or at Esc); the addresses
    // are opened after it, not mixed into it.
    QPointer<MainWindow> window(&w);
    QTimer::singleShot(200, &w, [window, addresses, turnedAway] {
      if (window) openAddresses(*window, addresses, turnedAway);
    });
    return;
  }
  std::vector<OutsideLink> links;
  std::vector<std::string> entries;  // site-relative
  desktop::NotOpened notOpened;
  notOpened.turnedAway = turnedAway;
  for (const QString& a : addresses) {
    const std::string utf8 = a.toStdString();
    desktop::OutsideAddress c = desktop::classifyAddress(utf8, settings().catalogueSiteBase);
    switch (c.kind) {
      case desktop::OutsideAddress::Kind::downloadLink: links.push_back({std::move(c.link), std::move(c.name)}); break;
      case desktop::OutsideAddress::Kind::entry: entries.push_back(std::move(c.link)); break;
      case desktop::OutsideAddress::Kind::refused:
        if (notOpened.named.size() < desktop::kMaxNamedRefused) notOpened.named.push_back(desktop::shownAddress(utf8));
        ++notOpened.refused;
        break;
    }
  }
  if (!links.empty() || !entries.empty()) {
    // Through the navigation bar when the window is dressed, so that the
    // bar shows the page too.
    skin::NavBar* bar = skin::navigationBar();
    if (!bar || !bar->selectItem(kLoadPage + 1, true)) ui::setCurrentPage(w.高级选择夹, kLoadPage);
  }
  // One entry fills the detail page; a second would replace it.
  if (!entries.empty()) {
    openEntry(w, entries.front());
    if (w.closed()) return;
    notOpened.extraEntries = entries.size() - 1;
  }
  DesktopPage* page = DesktopPage::of(w);
  if (!links.empty()) {
    const bool hadRoom =
        static_cast<std::size_t>(ui::checklist::itemCount(w.读_选择列表框_下载链接)) < desktop::kMaxLinkListRows;
    const AddedLinks added = addDownloadLinks(w, links, desktop::kMaxLinkListRows);
    std::string status = "已添加 " + countText(static_cast<std::size_t>(added.added)) + "下载链接";
    if (added.leftOut > 0) {
      status += "，列表已满，另有 " + countText(static_cast<std::size_t>(added.leftOut)) + "未添加";
      // The message says so once; while the list stays full, the status bar
      // alone does.
      if (!page || hadRoom || !page->listFullSaid_) notOpened.overListRows = static_cast<std::size_t>(added.leftOut);
      if (page) page->listFullSaid_ = true;
    }
    showLinkStatus(w, gbkFromUtf8(status));
  }
  const std::string message = desktop::notOpenedMessage(notOpened);
  if (message.empty()) return;
  if (page) page->showingMessage_ = true;
  ui::messageBox(message, ui::kOk, ui::kNoIcon, "提示"_gbk);
  if (page) page->showingMessage_ = false;
}

}  // namespace vidorra
