#include "app/gui/toolkit/ui.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/gui/toolkit/controls.h"
#include "web/text/gbk.h"

namespace vidorra::ui {
namespace {

constexpr int kExactRole = Qt::UserRole + 1;  // exact GBK bytes of an item text
constexpr const char* kExactProperty = "vidorraGbkText";
constexpr const char* kShownProperty = "vidorraShownText";

QByteArray bytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }

// How a GBK text is shown: CR LF pairs are one line break on screen.
QString toDisplay(std::string_view gbk) {
  QString q = toQ(gbk);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

QString shownText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* e = qobject_cast<QTextBrowser*>(w)) return e->toPlainText();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return w->windowTitle();
}

// A caption too wide for its small push button is shown on two lines.
QString fitCaption(QAbstractButton* b, const QString& q) {
  if (!qobject_cast<QPushButton*>(b) || q.contains(QLatin1Char('\n')) || q.size() < 4) return q;
  if (b->fontMetrics().horizontalAdvance(q) <= b->width() - 8) return q;
  const int half = static_cast<int>((q.size() + 1) / 2);
  return q.left(half) + QLatin1Char('\n') + q.mid(half);
}

void show(QWidget* w, const QString& q) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(fitCaption(b, q));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(q);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(q);
  else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(q);
  else if (auto* e = qobject_cast<QTextBrowser*>(w)) e->setPlainText(q);
  else w->setWindowTitle(q);
}

// Text of an item, exact when it was set through the adapter.
std::string exactOr(const QVariant& exact, const QString& shown) {
  if (exact.isValid()) {
    const QByteArray b = exact.toByteArray();
    if (toDisplay(str(b)) == shown) return str(b);
  }
  return fromQ(shown);
}

ListView* asListView(QWidget* w) { return qobject_cast<ListView*>(w); }
QListWidget* asCheckList(QWidget* w) { return qobject_cast<QListWidget*>(w); }
QComboBox* asCombo(QWidget* w) { return qobject_cast<QComboBox*>(w); }

// An event filter that calls a function; owned by the widget it watches.
class EventHook : public QObject {
 public:
  EventHook(QObject* target, std::function<void(QEvent*)> fn) : QObject(target), fn_(std::move(fn)) {
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    fn_(e);
    return false;
  }

 private:
  std::function<void(QEvent*)> fn_;
};

// Enter or Return without a modifier (the keypad's Enter has one).
bool isEnterKey(const QKeyEvent* k) {
  return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
         !(k->modifiers() & ~Qt::KeypadModifier & Qt::KeyboardModifierMask);
}

// The menu key, or Shift+F10.
bool isMenuKey(const QKeyEvent* k) {
  const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
  return (k->key() == Qt::Key_Menu && m == Qt::NoModifier) || (k->key() == Qt::Key_F10 && m == Qt::ShiftModifier);
}

constexpr char kReleaseHandler[] = "vidorraReleaseHandler";

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
MessageBoxHook& messageHook() {
  static MessageBoxHook h;
  return h;
}
BrowserOpener& browserOpener() {
  static BrowserOpener o;
  return o;
}

std::atomic<bool> programClosing{false};

// Task threads are joined, not detached: a thread whose task has ended
// still runs its thread-exit work (the toolkit's per-thread data, the
// task's captures), and whoever waits for the tasks returns only once that
// is done too, so nothing of a task is left when the program exits.
struct Tasks {
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  QEventLoop* waiter = nullptr;
  std::list<std::thread> live;   // tasks still running
  std::list<std::thread> ended;  // tasks ended, threads not yet joined
};
Tasks& tasks() {
  static Tasks* t = new Tasks;  // never destroyed: a task still running at exit may use it
  return *t;
}

}  // namespace

void setUpFonts() {
  const QString song = QStringLiteral("宋体");
  if (QFont::substitutes(song).isEmpty())
    QFont::insertSubstitutions(
        song, {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK")});
  QFont form(song);
  form.setPixelSize(12);
  if (QApplication::font() != form) QApplication::setFont(form);
}

QString toQ(std::string_view gbk) {
  const std::string u = utf8FromGbk(gbk);
  return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

std::string fromQ(const QString& text) {
  const QByteArray u = text.toUtf8();
  return gbkFromUtf8(std::string_view(u.constData(), static_cast<std::size_t>(u.size())));
}

bool isUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

std::string text(QWidget* w) {
  return onUiThread([w]() -> std::string {
    if (auto* c = asCombo(w)) {
      const int i = c->currentIndex();
      return i < 0 ? std::string() : exactOr(c->itemData(i, kExactRole), c->itemText(i));
    }
    const QString shown = shownText(w);
    const QVariant exact = w->property(kExactProperty);
    if (exact.isValid() && w->property(kShownProperty).toString() == shown) return str(exact.toByteArray());
    std::string t = fromQ(shown);
    if (qobject_cast<QPlainTextEdit*>(w)) {
      // A multi-line box edited by the user: its line breaks are CR LF.
      std::string out;
      out.reserve(t.size() + t.size() / 16);
      for (char ch : t) {
        if (ch == '\n') out += '\r';
        out += ch;
      }
      return out;
    }
    return t;
  });
}

void setText(QWidget* w, std::string_view gbk) {
  onUiThread([w, gbk] {
    const QString q = toDisplay(gbk);
    show(w, q);
    w->setProperty(kExactProperty, bytes(gbk));
    w->setProperty(kShownProperty, shownText(w));
  });
}

void appendText(QWidget* w, std::string_view gbk) {
  onUiThread([w, gbk] { setText(w, text(w) + std::string(gbk)); });
}

bool visible(QWidget* w) {
  return onUiThread([w] { return !w->isHidden(); });
}
void setVisible(QWidget* w, bool on) {
  onUiThread([w, on] { w->setVisible(on); });
}
bool disabled(QWidget* w) {
  return onUiThread([w] { return !w->isEnabled(); });
}
void setDisabled(QWidget* w, bool on) {
  onUiThread([w, on] { w->setEnabled(!on); });
}
int left(QWidget* w) {
  return onUiThread([w] { return w->x(); });
}
int top(QWidget* w) {
  return onUiThread([w] { return w->y(); });
}
int width(QWidget* w) {
  return onUiThread([w] { return w->width(); });
}
int height(QWidget* w) {
  return onUiThread([w] { return w->height(); });
}
void setLeft(QWidget* w, int x) {
  onUiThread([w, x] { w->move(x, w->y()); });
}
void setTop(QWidget* w, int y) {
  onUiThread([w, y] { w->move(w->x(), y); });
}
void setWidth(QWidget* w, int pixels) {
  onUiThread([w, pixels] { w->resize(pixels, w->height()); });
}
void setHeight(QWidget* w, int pixels) {
  onUiThread([w, pixels] { w->resize(w->width(), pixels); });
}
void setFocus(QWidget* w) {
  onUiThread([w] { w->setFocus(Qt::OtherFocusReason); });
}
bool hasFocus(QWidget* w) {
  return onUiThread([w] { return QApplication::focusWidget() == w; });
}

bool ticked(QWidget* w) {
  return onUiThread([w] {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && b->isChecked();
  });
}
void setTicked(QWidget* w, bool on) {
  onUiThread([w, on] {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(on);
  });
}

std::uint32_t textColour(QWidget* w) {
  return onUiThread([w]() -> std::uint32_t {
    auto* l = qobject_cast<Label*>(w);
    return l ? l->textColour() : 0u;
  });
}
void setTextColour(QWidget* w, std::uint32_t bgr) {
  onUiThread([w, bgr] {
    if (auto* l = qobject_cast<Label*>(w)) l->setTextColour(bgr);
  });
}
std::string linkAddress(QWidget* w) {
  return onUiThread([w]() -> std::string {
    auto* l = qobject_cast<LinkLabel*>(w);
    return l ? l->linkAddress() : std::string();
  });
}
void setLinkAddress(QWidget* w, std::string_view gbk) {
  onUiThread([w, gbk] {
    if (auto* l = qobject_cast<LinkLabel*>(w)) l->setLinkAddress(std::string(gbk));
  });
}

bool setPicture(QWidget* w, const std::string& data) {
  return onUiThread([w, &data] {
    auto* p = qobject_cast<PictureBox*>(w);
    return p && p->setPictureBytes(data);
  });
}

int currentPage(QTabWidget* t) {
  return onUiThread([t] { return t->currentIndex(); });
}
void setCurrentPage(QTabWidget* t, int index) {
  onUiThread([t, index] { t->setCurrentIndex(index); });
}

namespace listview {

int columnCount(QWidget* w) {
  return onUiThread([w] {
    auto* lv = asListView(w);
    return lv ? lv->columnCount() : 0;
  });
}
std::string columnTitle(QWidget* w, int index) {
  return onUiThread([w, index]() -> std::string {
    auto* lv = asListView(w);
    if (!lv || index < 0 || index >= lv->columnCount()) return {};
    QTreeWidgetItem* h = lv->headerItem();
    return exactOr(h->data(index, kExactRole), h->text(index));
  });
}
int columnWidth(QWidget* w, int index) {
  return onUiThread([w, index] {
    auto* lv = asListView(w);
    return (lv && index >= 0 && index < lv->columnCount()) ? lv->columnWidth(index) : 0;
  });
}
void appendColumn(QWidget* w, std::string_view title, int width) {
  onUiThread([w, title, width] {
    auto* lv = asListView(w);
    if (!lv) return;
    const int n = lv->columnCount();
    lv->setColumnCount(n + 1);
    lv->headerItem()->setText(n, toDisplay(title));
    lv->headerItem()->setData(n, kExactRole, bytes(title));
    lv->setColumnWidth(n, std::max(0, width));
  });
}
void deleteColumn(QWidget* w, int index) {
  onUiThread([w, index] {
    auto* lv = asListView(w);
    if (!lv || index < 0 || index >= lv->columnCount()) return;
    const int n = lv->columnCount();
    // Shift every later column one place to the left, then drop the last.
    const auto shift = [&](QTreeWidgetItem* item) {
      for (int c = index; c + 1 < n; ++c) {
        item->setText(c, item->text(c + 1));
        item->setData(c, kExactRole, item->data(c + 1, kExactRole));
      }
    };
    shift(lv->headerItem());
    for (int r = 0; r < lv->topLevelItemCount(); ++r) shift(lv->topLevelItem(r));
    for (int c = index; c + 1 < n; ++c) lv->setColumnWidth(c, lv->columnWidth(c + 1));
    lv->setColumnCount(n - 1);
  });
}
int appendRow(QWidget* w) {
  return onUiThread([w] {
    auto* lv = asListView(w);
    if (!lv) return -1;
    new QTreeWidgetItem(lv);
    return lv->topLevelItemCount() - 1;
  });
}
void setCell(QWidget* w, int row, int column, std::string_view gbk) {
  onUiThread([w, row, column, gbk] {
    auto* lv = asListView(w);
    if (!lv || row < 0 || row >= lv->topLevelItemCount() || column < 0 || column >= lv->columnCount()) return;
    QTreeWidgetItem* item = lv->topLevelItem(row);
    const QString shown = toDisplay(gbk);
    item->setText(column, shown);
    // The exact bytes are kept only for a text the shown one does not give
    // back (line breaks, bytes GBK has no character for): a list holds
    // thousands of cells.
    if (fromQ(shown) != gbk) item->setData(column, kExactRole, bytes(gbk));
    else if (item->data(column, kExactRole).isValid()) item->setData(column, kExactRole, QVariant());
  });
}
std::string cell(QWidget* w, int row, int column) {
  return onUiThread([w, row, column]() -> std::string {
    auto* lv = asListView(w);
    if (!lv || row < 0 || row >= lv->topLevelItemCount() || column < 0 || column >= lv->columnCount()) return {};
    QTreeWidgetItem* item = lv->topLevelItem(row);
    return exactOr(item->data(column, kExactRole), item->text(column));
  });
}
int rowCount(QWidget* w) {
  return onUiThread([w] {
    auto* lv = asListView(w);
    return lv ? lv->topLevelItemCount() : 0;
  });
}
void deleteRow(QWidget* w, int row) {
  onUiThread([w, row] {
    auto* lv = asListView(w);
    if (lv && row >= 0 && row < lv->topLevelItemCount()) delete lv->takeTopLevelItem(row);
  });
}
void deleteAllRows(QWidget* w) {
  onUiThread([w] {
    if (auto* lv = asListView(w)) lv->clear();
  });
}
int findRow(QWidget* w, int from, std::string_view gbk) {
  return onUiThread([w, from, gbk] {
    auto* lv = asListView(w);
    if (!lv || lv->columnCount() == 0) return -1;
    for (int r = std::max(0, from); r < lv->topLevelItemCount(); ++r) {
      if (gbkEqualsIgnoringCase(cell(w, r, 0), gbk)) return r;
    }
    return -1;
  });
}
int currentRow(QWidget* w) {
  return onUiThread([w] {
    auto* lv = asListView(w);
    if (!lv || !lv->currentItem()) return -1;
    return lv->indexOfTopLevelItem(lv->currentItem());
  });
}
void setCurrentRow(QWidget* w, int row) {
  onUiThread([w, row] {
    auto* lv = asListView(w);
    if (!lv) return;
    lv->setCurrentItem(row >= 0 && row < lv->topLevelItemCount() ? lv->topLevelItem(row) : nullptr);
  });
}

}  // namespace listview

namespace checklist {

void addItem(QWidget* w, std::string_view gbk) {
  onUiThread([w, gbk] {
    auto* cl = asCheckList(w);
    if (!cl) return;
    auto* item = new QListWidgetItem(toDisplay(gbk), cl);
    item->setData(kExactRole, bytes(gbk));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  });
}
void removeAll(QWidget* w) {
  onUiThread([w] {
    if (auto* cl = asCheckList(w)) cl->clear();
  });
}
int itemCount(QWidget* w) {
  return onUiThread([w] {
    auto* cl = asCheckList(w);
    return cl ? cl->count() : 0;
  });
}
std::string itemText(QWidget* w, int index) {
  return onUiThread([w, index]() -> std::string {
    auto* cl = asCheckList(w);
    if (!cl || index < 0 || index >= cl->count()) return {};
    return exactOr(cl->item(index)->data(kExactRole), cl->item(index)->text());
  });
}
bool isTicked(QWidget* w, int index) {
  return onUiThread([w, index] {
    auto* cl = asCheckList(w);
    return cl && index >= 0 && index < cl->count() && cl->item(index)->checkState() == Qt::Checked;
  });
}
void setTicked(QWidget* w, int index, bool on) {
  onUiThread([w, index, on] {
    auto* cl = asCheckList(w);
    if (cl && index >= 0 && index < cl->count()) cl->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  });
}
int currentItem(QWidget* w) {
  return onUiThread([w] {
    auto* cl = asCheckList(w);
    return cl ? cl->currentRow() : -1;
  });
}

}  // namespace checklist

namespace combo {

int currentIndex(QWidget* w) {
  return onUiThread([w] {
    auto* c = asCombo(w);
    return c ? c->currentIndex() : -1;
  });
}
void setCurrentIndex(QWidget* w, int index) {
  onUiThread([w, index] {
    if (auto* c = asCombo(w)) c->setCurrentIndex(index);
  });
}
void addItem(QWidget* w, std::string_view gbk) {
  onUiThread([w, gbk] {
    if (auto* c = asCombo(w)) c->addItem(toDisplay(gbk), bytes(gbk));
    if (auto* c = asCombo(w)) c->setItemData(c->count() - 1, bytes(gbk), kExactRole);
  });
}
void deleteItem(QWidget* w, int index) {
  onUiThread([w, index] {
    auto* c = asCombo(w);
    if (!c || index < 0 || index >= c->count()) return;
    // Deleting the chosen item leaves the box with no item chosen; Qt
    // would move the choice to a neighbour, and a route or category the
    // user never picked would then be used.
    const bool wasCurrent = c->currentIndex() == index;
    c->removeItem(index);
    if (wasCurrent) c->setCurrentIndex(-1);
  });
}
int itemCount(QWidget* w) {
  return onUiThread([w] {
    auto* c = asCombo(w);
    return c ? c->count() : 0;
  });
}
std::string itemText(QWidget* w, int index) {
  return onUiThread([w, index]() -> std::string {
    auto* c = asCombo(w);
    if (!c || index < 0 || index >= c->count()) return {};
    return exactOr(c->itemData(index, kExactRole), c->itemText(index));
  });
}

}  // namespace combo

void placeAnimationObject(QWidget* box, QWidget* object, int x, int y) {
  onUiThread([box, object, x, y] {
    if (object->parentWidget() != box) object->setParent(box);
    object->move(x, y);
    object->show();
  });
}

void setClosing(bool on) { programClosing = on; }
bool closing() { return programClosing.load(); }

MessageBoxResult messageBox(std::string_view text, MessageBoxButtons buttons, MessageBoxIcon icon,
                            std::string_view title) {
  MessageBoxRequest req{std::string(text), std::string(title), buttons, icon};
  const MessageBoxResult defaultAnswer = buttons == kYesNo ? kIdNo : kIdOk;
  if (closing()) return defaultAnswer;
  return onUiThread([&req, defaultAnswer]() -> MessageBoxResult {
    // Checked again on the window thread: the window may have closed while
    // the request waited for it.
    if (closing()) return defaultAnswer;
    MessageBoxHook hook;
    {
      std::lock_guard lock(hookMutex());
      hook = messageHook();
    }
    if (hook) return hook(req);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      // Nobody can answer a modal box on a platform without a screen: say
      // what it holds and take its default answer instead of waiting forever.
      std::fprintf(stderr, "vidorra: message box \"%s\": %s\n", utf8FromGbk(req.title).c_str(),
                   utf8FromGbk(req.text).c_str());
      return req.buttons == kYesNo ? kIdNo : kIdOk;
    }
    QMessageBox box(req.icon == kInformation ? QMessageBox::Information : QMessageBox::NoIcon, toDisplay(req.title),
                    toDisplay(req.text), req.buttons == kYesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Texts may quote what a server said: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    const int r = box.exec();
    if (req.buttons == kYesNo) return r == QMessageBox::Yes ? kIdYes : kIdNo;
    return kIdOk;
  });
}

void setMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(hookMutex());
  messageHook() = std::move(hook);
}

bool setClipboardText(std::string_view gbk) {
  return onUiThread([gbk] {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    const QString q = toQ(gbk);
    cb->setText(q);
    return cb->text() == q;
  });
}

std::string clipboardText() {
  return onUiThread([]() -> std::string {
    QClipboard* cb = QGuiApplication::clipboard();
    return cb ? fromQ(cb->text()) : std::string();
  });
}

void popupMenu(QMenu* menu, QPoint screenPos) {
  onUiThread([menu, screenPos] { menu->popup(screenPos); });
}

QMenu* makeListMenu(QAbstractScrollArea* list, const char* name) {
  auto* menu = new QMenu(list);
  menu->setObjectName(QString::fromUtf8(name));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, menu, [list, menu](const QPoint& at) {
    if (!menu->isVisible()) menu->popup(list->viewport()->mapToGlobal(at));
  });
  // From the keyboard (the menu key, Shift+F10) the menu opens at the
  // current row, or at the list's top left without one. The window system
  // may send the menu key as a context-menu request as well: a menu
  // already open is left as it is.
  auto popUpFromKeyboard = [list, menu] {
    if (menu->isVisible()) return;
    QPoint at(4, 4);
    if (auto* view = qobject_cast<QAbstractItemView*>(list); view && view->currentIndex().isValid()) {
      const QRect row = view->visualRect(view->currentIndex());
      if (row.intersects(view->viewport()->rect())) at = QPoint(std::max(row.left(), 0) + 4, row.bottom());
    }
    menu->popup(list->viewport()->mapToGlobal(at));
  };
  new EventHook(list, [list, popUpFromKeyboard](QEvent* e) {
    if (e->type() == QEvent::KeyPress && list->hasFocus() && isMenuKey(static_cast<QKeyEvent*>(e))) {
      popUpFromKeyboard();
    } else if (e->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard) {
      popUpFromKeyboard();
    }
  });
  return menu;
}

QAction* addMenuItem(QMenu* menu, const char* name, const char* text, QObject* context, std::function<void()> handler) {
  QAction* item = menu->addAction(QString::fromUtf8(text));
  item->setObjectName(QString::fromUtf8(name));
  QObject::connect(item, &QAction::triggered, context, std::move(handler));
  return item;
}

QPoint mousePosition() {
  return onUiThread([] { return QCursor::pos(); });
}

void popUpBalloon(QWidget* balloon, QPoint screenPos, std::string_view gbk) {
  onUiThread([balloon, screenPos, gbk] {
    if (auto* b = qobject_cast<BalloonTip*>(balloon)) b->popUp(screenPos, toDisplay(gbk));
  });
}

bool openInBrowser(std::string_view gbkAddress) {
  const QString address = toQ(gbkAddress);
  return onUiThread([&address] {
    BrowserOpener opener;
    {
      std::lock_guard lock(hookMutex());
      opener = browserOpener();
    }
    if (opener) return opener(address);
    return QDesktopServices::openUrl(QUrl(address));
  });
}

void setBrowserOpener(BrowserOpener opener) {
  std::lock_guard lock(hookMutex());
  browserOpener() = std::move(opener);
}

void processEvents() { QCoreApplication::processEvents(); }

void waitWhileHandlingEvents(int ms) {
  if (!isUiThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

namespace {

// Counts a task off; the last one to end wakes whoever waits for them all.
// `self` is the ended task's thread, handed over to be joined.
void taskEnded(std::list<std::thread>::iterator self) {
  Tasks& t = tasks();
  std::lock_guard lock(t.m);
  t.ended.splice(t.ended.end(), t.live, self);
  --t.running;
  if (t.running == 0 && t.waiter) QMetaObject::invokeMethod(t.waiter, &QEventLoop::quit, Qt::QueuedConnection);
  t.cv.notify_all();
}

// Joins the threads whose tasks have ended: each has at most its
// thread-exit work left, so this returns promptly.
void joinEndedTasks() {
  Tasks& t = tasks();
  std::list<std::thread> done;
  {
    std::lock_guard lock(t.m);
    done.splice(done.end(), t.ended);
  }
  for (std::thread& th : done) th.join();
}

std::atomic<bool> taskThreadsRefused{false};

}  // namespace

bool startTask(std::function<void()> task) {
  joinEndedTasks();
  Tasks& t = tasks();
  std::unique_lock lock(t.m);
  try {
    if (taskThreadsRefused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // The list node exists before the thread does, so nothing can fail
    // once the thread runs; the thread finds its node through `self` when
    // it ends (after this lock is released).
    const auto self = t.live.emplace(t.live.end());
    try {
      *self = std::thread([self, task = std::move(task)]() mutable {
        // Nothing a task throws leaves its thread: an exception there
        // would end the whole program.
        try {
          task();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "vidorra: a background task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "vidorra: a background task failed\n");
        }
        task = nullptr;  // its captures go before the task counts as ended
        taskEnded(self);
      });
    } catch (...) {
      t.live.erase(self);
      throw;
    }
    ++t.running;
  } catch (const std::exception& e) {  // no thread (std::system_error), or no memory for one
    lock.unlock();
    std::fprintf(stderr, "vidorra: a background task could not be started: %s\n", e.what());
    return false;
  }
  return true;
}

void waitForTasks() {
  Tasks& t = tasks();
  {
    std::unique_lock lock(t.m);
    while (t.running > 0) {
      if (isUiThread() && !t.waiter) {
        QEventLoop loop;
        t.waiter = &loop;
        lock.unlock();
        loop.exec();
        lock.lock();
        t.waiter = nullptr;
      } else {
        t.cv.wait(lock);
      }
    }
  }
  joinEndedTasks();
}

void refuseTaskThreads(bool refuse) { taskThreadsRefused = refuse; }

void onLeftRelease(QWidget* w, std::function<void()> handler) {
  // The control is one the user works: the keyboard reaches it with Tab,
  // and Space (when released, as a button) or Enter runs the handler.
  if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::TabFocus);
  w->setProperty(kReleaseHandler, true);
  new EventHook(w, [w, handler = std::move(handler)](QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (!w->hasFocus() || !w->isEnabled() || k->isAutoRepeat()) return;
      const bool space = k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier;
      if ((e->type() == QEvent::KeyRelease && space) || (e->type() == QEvent::KeyPress && isEnterKey(k))) handler();
      return;
    }
    if (e->type() != QEvent::MouseButtonRelease) return;
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) && w->isEnabled()) {
      handler();
    }
  });
}

void enterPressesButtons(QWidget* root) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    new EventHook(b, [b](QEvent* e) {
      if (e->type() != QEvent::KeyPress || !b->hasFocus() || !b->isEnabled()) return;
      auto* k = static_cast<QKeyEvent*>(e);
      // A control with a release handler runs it on Enter itself.
      if (isEnterKey(k) && !k->isAutoRepeat() && !b->property(kReleaseHandler).toBool()) b->click();
    });
  }
}

void setAccessibleName(QWidget* w, std::string_view gbk) {
  onUiThread([w, &gbk] { w->setAccessibleName(toQ(gbk)); });
}

void onKeyPress(QWidget* w, std::function<void(int)> handler) {
  new EventHook(w, [handler = std::move(handler)](QEvent* e) {
    if (e->type() != QEvent::KeyPress) return;
    auto* ke = static_cast<QKeyEvent*>(e);
    const int key = ke->key();
    handler((key == Qt::Key_Return || key == Qt::Key_Enter) ? 13 : key);
  });
}

void onClose(QWidget* w, std::function<void()> handler) {
  new EventHook(w, [handler = std::move(handler)](QEvent* e) {
    if (e->type() == QEvent::Close) handler();
  });
}

void onDoubleClick(QWidget* w, std::function<void()> handler) {
  QWidget* target = w;
  auto* view = qobject_cast<QAbstractItemView*>(w);
  if (view) target = view->viewport();
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  new EventHook(target, [shared](QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) (*shared)();
  });
  // Enter on a row opens it as a double click does.
  if (view)
    new EventHook(view, [view, shared](QEvent* e) {
      if (e->type() != QEvent::KeyPress || !view->hasFocus()) return;
      auto* k = static_cast<QKeyEvent*>(e);
      if (isEnterKey(k) && !k->isAutoRepeat() && view->currentIndex().isValid()) (*shared)();
    });
}

}  // namespace vidorra::ui
