// Toolkit adapter: the operations the handlers use on the window's
// controls, over Qt widgets.
//
// Texts in and out are GBK (std::string); conversion to QString happens
// only here. Every operation may be called from any thread: off the window
// thread it runs on the window thread and returns its result there
// (blocking queued invocation), so a background task's write takes effect
// at once and no widget is touched from another thread.
#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QThread>

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class QAbstractScrollArea;
class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace vidorra::ui {

// The form's font: 宋体 at 12 pixels (9 points), for every control and box.
// 宋体 is a Song face; it is mapped to AR PL UMing, a Ming (Song) face
// with the same metrics (12-pixel lines, half-width Latin letters of 6
// pixels), so texts take the room the form gives them. Call it once the
// application object exists; calling it again changes nothing.
void setUpFonts();

QString toQ(std::string_view gbk);
std::string fromQ(const QString& text);

bool isUiThread();

// Runs f on the window thread and returns its result; runs it directly
// when already there. Without an application object nothing can run on
// the window thread, and a default value is returned.
template <typename F>
auto onUiThread(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (isUiThread()) return f();
  QCoreApplication* app = QCoreApplication::instance();
  if constexpr (std::is_void_v<R>) {
    if (app)
      QMetaObject::invokeMethod(
          app, [&f] { f(); }, Qt::BlockingQueuedConnection);
  } else {
    R result{};
    if (app)
      QMetaObject::invokeMethod(
          app, [&f, &result] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// --- Properties common to controls -------------------------------------
std::string text(QWidget* w);  // caption, text of an edit, displayed text of a drop-down
void setText(QWidget* w, std::string_view gbk);
void appendText(QWidget* w, std::string_view gbk);  // edit boxes
bool visible(QWidget* w);
void setVisible(QWidget* w, bool on);
bool disabled(QWidget* w);
void setDisabled(QWidget* w, bool on);
int left(QWidget* w);
int top(QWidget* w);
int width(QWidget* w);
int height(QWidget* w);
void setLeft(QWidget* w, int x);
void setTop(QWidget* w, int y);
void setWidth(QWidget* w, int pixels);
void setHeight(QWidget* w, int pixels);
void setFocus(QWidget* w);
bool hasFocus(QWidget* w);

// Check box, radio button.
bool ticked(QWidget* w);
void setTicked(QWidget* w, bool on);

// Label text colour (0x00BBGGRR); hyperlink box link address.
std::uint32_t textColour(QWidget* w);
void setTextColour(QWidget* w, std::uint32_t bgr);
std::string linkAddress(QWidget* w);
void setLinkAddress(QWidget* w, std::string_view gbk);

// Picture box: picture from image bytes (false when they are no picture).
bool setPicture(QWidget* w, const std::string& bytes);

// --- Tab control ----------------------------------------------------------
int currentPage(QTabWidget* t);
void setCurrentPage(QTabWidget* t, int index);

// --- List view (report style); rows and columns count from 0 ------------
namespace listview {
int columnCount(QWidget* lv);
std::string columnTitle(QWidget* lv, int index);
int columnWidth(QWidget* lv, int index);
void appendColumn(QWidget* lv, std::string_view title, int width);
void deleteColumn(QWidget* lv, int index);
int appendRow(QWidget* lv);  // returns the new row's index
void setCell(QWidget* lv, int row, int column, std::string_view gbk);
std::string cell(QWidget* lv, int row, int column);
int rowCount(QWidget* lv);
void deleteRow(QWidget* lv, int row);
void deleteAllRows(QWidget* lv);
// First row at index `from` or later whose column-0 text equals text,
// ignoring the case of A to Z, without wrapping; -1 when none.
int findRow(QWidget* lv, int from, std::string_view gbk);
int currentRow(QWidget* lv);  // -1 when none
void setCurrentRow(QWidget* lv, int row);
}  // namespace listview

// --- Check list box -------------------------------------------------------
namespace checklist {
void addItem(QWidget* cl, std::string_view gbk);
void removeAll(QWidget* cl);
int itemCount(QWidget* cl);
std::string itemText(QWidget* cl, int index);
bool isTicked(QWidget* cl, int index);
void setTicked(QWidget* cl, int index, bool on);
int currentItem(QWidget* cl);
}  // namespace checklist

// --- Drop-down list -------------------------------------------------------
namespace combo {
int currentIndex(QWidget* cb);
void setCurrentIndex(QWidget* cb, int index);
void addItem(QWidget* cb, std::string_view gbk);
void deleteItem(QWidget* cb, int index);
int itemCount(QWidget* cb);
std::string itemText(QWidget* cb, int index);
}  // namespace combo

// --- Animation box ----------------------------------------------------------
// Places the object into the box at x,y and shows it.
void placeAnimationObject(QWidget* box, QWidget* object, int x, int y);

// --- Other operations -------------------------------------------------------
// A message box's buttons, its icon and the button that closed it.
enum MessageBoxButtons { kOk, kYesNo };
enum MessageBoxIcon { kNoIcon, kInformation };
enum MessageBoxResult { kIdOk, kIdYes, kIdNo };

struct MessageBoxRequest {
  std::string text;   // GBK
  std::string title;  // GBK
  MessageBoxButtons buttons = kOk;
  MessageBoxIcon icon = kNoIcon;
};

// Modal message box; returns the button pressed (kIdOk, kIdYes, kIdNo).
// Asked for from a background task, it is shown by the window thread. Its
// text is shown as plain text, never as markup. Once the program is
// closing no box is shown: the call returns the default answer (OK, or No
// for a Yes/No box) at once.
MessageBoxResult messageBox(std::string_view text, MessageBoxButtons buttons, MessageBoxIcon icon,
                            std::string_view title);

// The program is closing (its main window has been closed): message boxes
// are no longer shown. A new main window clears it.
void setClosing(bool closing);
bool closing();

// Tests record and answer message boxes: while a hook is set, it is called
// (on the window thread) in place of showing the box and its answer is
// returned.
using MessageBoxHook = std::function<MessageBoxResult(const MessageBoxRequest&)>;
void setMessageBoxHook(MessageBoxHook hook);

// Clipboard: puts the text there; false when the clipboard refused it.
bool setClipboardText(std::string_view gbk);
std::string clipboardText();

// Pops up the menu at a screen position.
void popupMenu(QMenu* menu, QPoint screenPos);
// A context menu of a list control, named `name` (UTF-8), popped up where
// the list is clicked with the right button. The list owns it.
QMenu* makeListMenu(QAbstractScrollArea* list, const char* name);
// Adds an item named `name` that shows `text` (both UTF-8); `handler` runs
// on `context`'s thread while `context` lives.
QAction* addMenuItem(QMenu* menu, const char* name, const char* text, QObject* context, std::function<void()> handler);
QPoint mousePosition();

// Balloon tip: pops up at a screen position with a text.
void popUpBalloon(QWidget* balloon, QPoint screenPos, std::string_view gbk);

// Opens an address in the default web browser. Tests replace the opener.
bool openInBrowser(std::string_view gbkAddress);
using BrowserOpener = std::function<bool(const QString& address)>;
void setBrowserOpener(BrowserOpener opener);

// Handles pending events of the calling thread.
void processEvents();
// Waits ms milliseconds while the window keeps handling events.
void waitWhileHandlingEvents(int ms);

// --- Background tasks -------------------------------------------------------
// Every background task starts here, runs on a thread of its own and is
// counted until it ends, so a window can wait for its tasks before its
// controls go. A task that throws ends there: what it threw is written to
// stderr in one line and the program goes on. When no thread can be
// started the task does not run and is not counted: one line goes to
// stderr and the call returns false.
bool startTask(std::function<void()> task);

// A task that works on a window. This is the only way a task reaches a
// window: it never captures one, it is handed the window when it begins,
// and it runs only if the window still exists then. A window waits for
// every task before its controls go (the main window's destructor does),
// so the reference stays good for the whole task. False as for the plain
// form.
template <typename W>
bool startTask(W& window, std::type_identity_t<std::function<void(W&)>> task);

// A window task as the plain task startTask runs: `task` with the window,
// or nothing when the window has gone by the time it begins.
template <typename W>
std::function<void()> windowTask(W& window, std::type_identity_t<std::function<void(W&)>> task) {
  // The guard is read on the task's thread: it is cleared when the window
  // is destroyed, and the window waits for its tasks before that.
  return [guard = QPointer<W>(&window), task = std::move(task)] {
    if (W* w = guard.data()) task(*w);
  };
}

template <typename W>
bool startTask(W& window, std::type_identity_t<std::function<void(W&)>> task) {
  return startTask(windowTask(window, std::move(task)));
}

// Waits until every background task has ended; on the window thread it
// keeps handling events meanwhile, so a task waiting for the window ends.
void waitForTasks();

// Tests: while on, no task thread can be started, as when the system has
// none left (startTask then fails as it would there).
void refuseTaskThreads(bool refuse);

// --- Events ---------------------------------------------------------------
// Left mouse button released over the control; from the keyboard, Space
// released or Enter pressed while it has the focus (the control becomes a
// stop of the Tab key).
void onLeftRelease(QWidget* w, std::function<void()> handler);
// Enter pressed on a push button under root clicks it, as Space does.
void enterPressesButtons(QWidget* root);
// The name an assistive tool reads for a control whose text does not say
// what it is for.
void setAccessibleName(QWidget* w, std::string_view gbk);
// Key pressed; the handler receives the key code (13 for Enter).
void onKeyPress(QWidget* w, std::function<void(int keyCode)> handler);
// Double click on a list view, or Enter on its current row.
void onDoubleClick(QWidget* w, std::function<void()> handler);
// The window is asked to close (its close event, before the window waits
// for its background tasks).
void onClose(QWidget* w, std::function<void()> handler);

}  // namespace vidorra::ui
