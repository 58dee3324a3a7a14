// The toolkit adapter: GBK texts at the widget boundary, the list-like
// controls, message boxes, background tasks and cross-thread access.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/gui/toolkit/controls.h"
#include "app/gui/toolkit/ui.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::ui;

TEST(Toolkit, TextsKeepTheirExactBytes) {
  TextEdit edit;
  Label label;
  Button button;
  const std::string multi = "第一行\r\n第二行\r\n"_gbk;
  setText(&edit, multi);
  setText(&label, multi);
  setText(&button, "加载中..."_gbk);
  EXPECT_EQ(text(&edit), multi);
  EXPECT_EQ(text(&label), multi);
  EXPECT_EQ(text(&button), "加载中..."_gbk);
  EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("第一行\n第二行\n"));
  appendText(&edit, "x\r\n");
  EXPECT_EQ(text(&edit), multi + "x\r\n");
  // A user edit of a multi-line box reads back with CR LF line breaks.
  edit.setPlainText(QString::fromUtf8("a\nb"));
  EXPECT_EQ(text(&edit), "a\r\nb");
}

TEST(Toolkit, ListViewRowsColumnsAndCaseInsensitiveFind) {
  ListView lv;
  listview::appendColumn(&lv, "标题"_gbk, 400);
  listview::appendColumn(&lv, "推荐"_gbk, 50);
  listview::appendColumn(&lv, "大小"_gbk, 90);
  EXPECT_EQ(listview::columnCount(&lv), 3);
  EXPECT_EQ(listview::columnTitle(&lv, 1), "推荐"_gbk);
  EXPECT_EQ(listview::columnWidth(&lv, 2), 90);

  const std::string titles[] = {"PHP入门"_gbk, "Java", "php入门"_gbk, "\xC4\x5A"};
  for (const std::string& t : titles) {
    const int row = listview::appendRow(&lv);
    listview::setCell(&lv, row, 0, t);
    listview::setCell(&lv, row, 2, std::to_string(row));
  }
  EXPECT_EQ(listview::rowCount(&lv), 4);
  EXPECT_EQ(listview::findRow(&lv, 0, "php入门"_gbk), 0);
  EXPECT_EQ(listview::findRow(&lv, 1, "PHP入门"_gbk), 2);
  EXPECT_EQ(listview::findRow(&lv, 3, "java"), -1);      // no wrap to the start
  EXPECT_EQ(listview::findRow(&lv, 0, "\xC4\x7A"), -1);  // trail bytes are not letters

  // Deleting a middle column shifts the later ones with their cells.
  listview::deleteColumn(&lv, 1);
  EXPECT_EQ(listview::columnCount(&lv), 2);
  EXPECT_EQ(listview::columnTitle(&lv, 1), "大小"_gbk);
  EXPECT_EQ(listview::cell(&lv, 3, 1), "3");
  EXPECT_EQ(listview::columnWidth(&lv, 1), 90);

  // Cells give back exactly the bytes they were given, also where the
  // shown text differs (a line break, bytes GBK has no character for),
  // and after being overwritten either way.
  const std::string odd[] = {"a\r\nb", "\x81\x30\xFF", "plain"};
  for (const std::string& t : odd) {
    listview::setCell(&lv, 1, 1, t);
    EXPECT_EQ(listview::cell(&lv, 1, 1), t);
  }
  listview::setCell(&lv, 1, 1, "a\r\nb");
  EXPECT_EQ(listview::cell(&lv, 1, 1), "a\r\nb");

  listview::deleteRow(&lv, 0);
  EXPECT_EQ(listview::cell(&lv, 0, 0), "Java");
  EXPECT_EQ(listview::currentRow(&lv), -1);
  EXPECT_EQ(listview::cell(&lv, 9, 0), "");
  listview::deleteAllRows(&lv);
  EXPECT_EQ(listview::rowCount(&lv), 0);
  EXPECT_EQ(listview::columnCount(&lv), 2);
}

// A cell too long for its column shows its start and its end around "…";
// its tooltip is its full text, shown as the text it is: a page's markup
// ("<b>推荐</b>") is never rendered.
TEST(Toolkit, ListCellsAreShortenedInTheMiddleAndTipTheirFullTextAsText) {
  ListView lv;
  lv.resize(300, 120);
  listview::appendColumn(&lv, "标题"_gbk, 120);
  listview::appendColumn(&lv, "推荐"_gbk, 60);
  const int row = listview::appendRow(&lv);
  const std::string title = "Mac.OS.X实战案例精讲.共20集.第01讲.第02讲.第03讲.pdf"_gbk;
  const std::string markup = "<b><font color=red>推荐推荐推荐</font></b>"_gbk;
  listview::setCell(&lv, row, 0, title);
  listview::setCell(&lv, row, 1, markup);
  lv.show();
  QApplication::processEvents();
  auto* items = qobject_cast<ReadableItems*>(lv.itemDelegate());
  ASSERT_NE(items, nullptr);
  for (int column : {0, 1}) {
    const QModelIndex index = lv.model()->index(row, column);
    const QString full = index.data().toString();
    const QString shown = items->shownText(&lv, index);
    EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.front() == full.front() && shown.back() == full.back())
        << shown.toStdString();
    QHelpEvent help(QEvent::ToolTip, lv.visualRect(index).center(),
                    lv.viewport()->mapToGlobal(lv.visualRect(index).center()));
    QApplication::sendEvent(lv.viewport(), &help);
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), full) << QToolTip::text().toStdString();
    QToolTip::hideText();
  }
  EXPECT_EQ(listview::cell(&lv, row, 1), markup);
}

TEST(Toolkit, CheckListAndDropDown) {
  CheckList cl;
  checklist::addItem(&cl, "下载列表"_gbk);
  checklist::addItem(&cl, "b");
  checklist::setTicked(&cl, 1, true);
  EXPECT_FALSE(checklist::isTicked(&cl, 0));
  EXPECT_TRUE(checklist::isTicked(&cl, 1));
  EXPECT_FALSE(checklist::isTicked(&cl, 7));
  EXPECT_EQ(checklist::itemText(&cl, 0), "下载列表"_gbk);
  checklist::removeAll(&cl);
  EXPECT_EQ(checklist::itemCount(&cl), 0);

  ComboBox cb;
  EXPECT_EQ(text(&cb), "");
  combo::addItem(&cb, "线路一"_gbk);
  combo::addItem(&cb, "智  能"_gbk);
  combo::setCurrentIndex(&cb, 1);
  EXPECT_EQ(text(&cb), "智  能"_gbk);
  // Deleting the chosen item leaves none chosen; deleting another one
  // keeps the choice.
  combo::deleteItem(&cb, 1);
  EXPECT_EQ(combo::itemCount(&cb), 1);
  EXPECT_EQ(combo::currentIndex(&cb), -1);
  EXPECT_EQ(text(&cb), "");
  combo::addItem(&cb, "线路二"_gbk);
  combo::addItem(&cb, "智  能"_gbk);
  combo::setCurrentIndex(&cb, 1);
  combo::deleteItem(&cb, 2);
  EXPECT_EQ(text(&cb), "线路二"_gbk);
  combo::deleteItem(&cb, 0);
  EXPECT_EQ(combo::currentIndex(&cb), 0);
  EXPECT_EQ(text(&cb), "线路二"_gbk);
}

TEST(Toolkit, MessageBoxHookRecordsAndAnswers) {
  std::vector<MessageBoxRequest> seen;
  setMessageBoxHook([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return r.buttons == kYesNo ? kIdNo : kIdOk;
  });
  EXPECT_EQ(messageBox("问"_gbk, kYesNo, kNoIcon, "清除记录"_gbk), kIdNo);
  EXPECT_EQ(messageBox("好"_gbk, kOk, kInformation, ""), kIdOk);
  setMessageBoxHook(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "清除记录"_gbk);
  EXPECT_EQ(seen[1].icon, kInformation);
}

TEST(Toolkit, BackgroundTasksReachControlsThroughTheWindowThread) {
  ListView lv;
  listview::appendColumn(&lv, "c", 10);
  Label label;
  std::vector<MessageBoxRequest> seen;
  setMessageBoxHook([&](const MessageBoxRequest& r) {
    EXPECT_TRUE(isUiThread());
    seen.push_back(r);
    return kIdYes;
  });
  std::atomic<int> answer{0};
  std::atomic<bool> offThread{false};
  // Several tasks write the same controls at once while the window thread
  // keeps handling events; every write must land and nothing may race.
  for (int t = 0; t < 4; ++t) {
    startTask([&, t] {
      offThread = offThread || !isUiThread();
      for (int i = 0; i < 50; ++i) {
        const int row = listview::appendRow(&lv);
        listview::setCell(&lv, row, 0, std::to_string(t));
        setText(&label, "任务"_gbk + std::to_string(t));
        setTextColour(&label, 0x0000FF);
      }
      if (t == 0) answer = messageBox("从任务"_gbk, kYesNo, kNoIcon, "提示"_gbk);
    });
  }
  waitForTasks();
  setMessageBoxHook(nullptr);
  EXPECT_TRUE(offThread);
  EXPECT_EQ(listview::rowCount(&lv), 200);
  EXPECT_EQ(answer, kIdYes);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "从任务"_gbk);
  EXPECT_EQ(textColour(&label), 0x0000FFu);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// True once every counted task has ended. Waited for off the window
// thread and within a generous bound, so a count that never comes down
// fails the test instead of hanging it.
bool everyTaskEnds() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([done] {
    waitForTasks();
    done->set_value();
  }).detach();
  return ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

int linesWith(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(Toolkit, ATaskWithoutAThreadDoesNotRunIsNotCountedAndTheCallerIsTold) {
  QWidget window;
  std::atomic<int> ran{0};
  testing::internal::CaptureStderr();
  refuseTaskThreads(true);
  const bool plain = startTask([&] { ++ran; });
  const bool forWindow = startTask(window, [&](QWidget&) { ++ran; });
  refuseTaskThreads(false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(plain);
  EXPECT_FALSE(forWindow);
  EXPECT_EQ(linesWith(err, "vidorra: a background task could not be started: "), 2) << err;
  // Nothing waits for the tasks that never started; threads start again.
  EXPECT_TRUE(everyTaskEnds());
  EXPECT_TRUE(startTask([&] { ++ran; }));
  EXPECT_TRUE(everyTaskEnds());
  EXPECT_EQ(ran, 1);
}

TEST(Toolkit, WhatATaskThrowsIsReportedOnceAndTheProgramGoesOn) {
  std::atomic<bool> later{false};
  testing::internal::CaptureStderr();
  EXPECT_TRUE(startTask([] { throw std::runtime_error("the page was not there"); }));
  EXPECT_TRUE(everyTaskEnds());
  EXPECT_TRUE(startTask([] { throw 7; }));
  EXPECT_TRUE(everyTaskEnds());
  EXPECT_TRUE(startTask([&] { later = true; }));
  EXPECT_TRUE(everyTaskEnds());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(linesWith(err, "vidorra: a background task failed: the page was not there\n"), 1) << err;
  EXPECT_EQ(linesWith(err, "vidorra: a background task failed"), 2) << err;
  EXPECT_TRUE(later);
}

// A task's captures and its thread's exit work (per-thread data such as
// the toolkit's own, destroyed as the thread ends) are gone once the wait
// for the tasks returns; a program that exits then leaves nothing behind.
// Both are made slow so that a wait returning early is caught every time.
std::atomic<bool> threadExitDone{false};
struct SlowThreadExit {
  ~SlowThreadExit() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    threadExitDone = true;
  }
};
std::atomic<int> liveCaptures{0};
std::atomic<bool> capturesGone{false};
struct SlowCapture {
  SlowCapture() { ++liveCaptures; }
  SlowCapture(const SlowCapture&) { ++liveCaptures; }
  ~SlowCapture() {
    if (--liveCaptures > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    capturesGone = true;
  }
};

TEST(Toolkit, WaitingForTasksAlsoWaitsForTheirCapturesAndThreadExit) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  {
    SlowCapture capture;
    ASSERT_TRUE(startTask([capture, opened] {
      opened.wait();  // until the caller's own copy has gone
      thread_local SlowThreadExit exitWork;
      (void)exitWork;
    }));
  }
  gate.set_value();
  waitForTasks();
  EXPECT_TRUE(capturesGone);
  EXPECT_TRUE(threadExitDone);
}

TEST(Toolkit, AWindowTaskIsHandedItsWindowOrSkippedOnceTheWindowHasGone) {
  auto* window = new QWidget;
  std::atomic<QWidget*> handed{nullptr};
  ASSERT_TRUE(startTask(*window, [&](QWidget& w) { handed = &w; }));
  waitForTasks();
  EXPECT_EQ(handed, window);

  bool ran = false;
  const std::function<void()> late = windowTask(*window, [&](QWidget&) { ran = true; });
  delete window;
  late();
  EXPECT_FALSE(ran);
}

TEST(Toolkit, WaitKeepsHandlingEvents) {
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  waitWhileHandlingEvents(60);
  EXPECT_TRUE(fired);
}

TEST(Toolkit, PictureFromBytesAndClipboard) {
  PictureBox box;
  EXPECT_FALSE(setPicture(&box, "not a picture"));
  EXPECT_FALSE(box.hasPicture());
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  EXPECT_TRUE(setPicture(&box, std::string(png.constData(), static_cast<size_t>(png.size()))));
  EXPECT_TRUE(box.hasPicture());

  EXPECT_TRUE(setClipboardText("ed2k://|file|教程.avi|1|\r\n"_gbk));
  EXPECT_EQ(clipboardText(), "ed2k://|file|教程.avi|1|\r\n"_gbk);
}

TEST(Toolkit, BrowserOpenerCanBeReplaced) {
  QString opened;
  setBrowserOpener([&](const QString& a) {
    opened = a;
    return true;
  });
  EXPECT_TRUE(openInBrowser("http://127.0.0.1/下载"_gbk));
  setBrowserOpener(nullptr);
  EXPECT_EQ(opened, QString::fromUtf8("http://127.0.0.1/下载"));
}
