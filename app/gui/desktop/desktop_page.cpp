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
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/desktop/single_copy.h"
#include "app/gui/links/link_actions.h"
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
// How many refused addresses one message names; the rest are counted.
constexpr int kMaxNamed = 5;
// How much of an offered address the status bar shows: the offer's whole
// text, the key to press included, fits the bar's first part.
constexpr std::size_t kOfferBytes = 40;

bool watchSettingOn() {
  std::optional<std::string> value;
  for (const std::string& path : paths::settingsFiles())
    if (auto v = ini::readKey(path, kSection, kWatchKey)) value = std::move(v);
  return value && *value == "1";
}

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
  if (!request.addresses.isEmpty()) openAddresses(w, request.addresses);
}

void openAddresses(MainWindow& w, const QStringList& addresses) {
  if (w.closed() || addresses.isEmpty()) return;
  if (catalogueLoadRunning(w)) {
    // A running load ends within its time limit (or at Esc); the addresses
    // are opened after it, not mixed into it.
    QPointer<MainWindow> window(&w);
    QTimer::singleShot(200, &w, [window, addresses] {
      if (window) openAddresses(*window, addresses);
    });
    return;
  }
  std::vector<OutsideLink> links;
  std::vector<std::string> entries;  // site-relative
  std::vector<std::string> refused;  // as shown
  for (const QString& a : addresses) {
    const std::string utf8 = a.toStdString();
    desktop::OutsideAddress c = desktop::classifyAddress(utf8, settings().catalogueSiteBase);
    switch (c.kind) {
      case desktop::OutsideAddress::Kind::downloadLink: links.push_back({std::move(c.link), std::move(c.name)}); break;
      case desktop::OutsideAddress::Kind::entry: entries.push_back(std::move(c.link)); break;
      case desktop::OutsideAddress::Kind::refused: refused.push_back(desktop::shownAddress(utf8)); break;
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
  }
  if (!links.empty()) {
    const int added = addDownloadLinks(w, links);
    showLinkStatus(w, gbkFromUtf8("已添加 " + countText(static_cast<std::size_t>(added)) + "下载链接"));
  }
  std::string message;
  if (!refused.empty()) {
    message = "以下地址既不是下载链接，也不是目录网站的条目地址，未打开：\r\n"_gbk;
    for (std::size_t i = 0; i < refused.size() && i < kMaxNamed; ++i) message += refused[i] + "\r\n";
    if (refused.size() > kMaxNamed)
      message += gbkFromUtf8("……另有 " + countText(refused.size() - kMaxNamed) + "地址\r\n");
  }
  if (entries.size() > 1)
    message += gbkFromUtf8("一次只打开一个条目，其余 " + countText(entries.size() - 1) + "条目地址未打开。\r\n");
  if (!message.empty()) ui::messageBox(message, ui::kOk, ui::kNoIcon, "提示"_gbk);
}

}  // namespace vidorra
