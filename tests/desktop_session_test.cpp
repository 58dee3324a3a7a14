// The program on a desktop session bus of its own (the test runs inside
// dbus-run-session): a second launch of the real program hands its
// addresses to the window that owns the name and ends, in parts when they
// are many, and never opens a window of its own; Open with wrapped links
// fills the link list (up to its most rows), with an entry address opens
// the entry; bad calls get a clear answer and change nothing; calls that
// come while a message is open wait, bounded, and lead to one message;
// notifications reach a notification service; the clipboard watch offers
// a link once and Enter opens it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/core/program_state.h"
#include "app/desktop/hand_over.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/desktop/desktop_page.h"
#include "app/gui/desktop/single_copy.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/notify.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/real_address.h"
#include "skin/setup.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/scratch_folder.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::waitUntil;
using Site = demo::CatalogueSite;

namespace {

using vidorra::test::readAll;

bool haveBus() { return QDBusConnection::sessionBus().isConnected(); }

// A notification service on a connection of its own: what it is sent.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Note {
    QString app, icon, summary, body;
    QVariantMap hints;
  };
  std::vector<Note> notes;

 public Q_SLOTS:
  Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                           const QStringList&, const QVariantMap& hints, int) {
    notes.push_back({app, icon, summary, body, hints});
    return static_cast<uint>(notes.size());
  }
};

class DesktopSession : public test::DemoCatalogueSuite {
 protected:
  static void SetUpTestSuite() {
    DemoCatalogueSuite::SetUpTestSuite();
    // The window and the program read (and write) their settings here.
    if (sites) ::setenv("VIDORRA_SETTINGS", sites->settingsPath.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("VIDORRA_SETTINGS");
    DemoCatalogueSuite::TearDownTestSuite();
  }

  void SetUp() override {
    DemoCatalogueSuite::SetUp();
    if (!haveBus()) GTEST_SKIP() << "no session bus (the test runs inside dbus-run-session)";
    releaseProgramState();
    boxes = std::make_unique<test::MessageBoxRecorder>();
    w = test::makeDressedWindow();
    service = std::make_unique<desktop::ApplicationService>();
    ASSERT_EQ(service->claim(QDBusConnection::sessionBus()), desktop::ApplicationService::Claim::owned);
    serveLaunchRequests(*service, *w);
    client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop-test-client")));
    ASSERT_TRUE(client->isConnected());
  }
  void TearDown() override {
    if (client) QDBusConnection::disconnectFromBus(QStringLiteral("desktop-test-client"));
    client.reset();
    service.reset();
    w.reset();
    skin::releaseSkin();
    boxes.reset();
    releaseProgramState();
  }

  // Calls the window's service from another connection, as another program
  // does; call() handles the window's events until the answer comes.
  QDBusPendingCall send(const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(desktop::kBusName),
                                                    QString::fromLatin1(desktop::kObjectPath),
                                                    QString::fromLatin1(desktop::kInterface), method);
    m.setArguments(args);
    return client->asyncCall(m, 20000);
  }
  QDBusMessage call(const QString& method, const QVariantList& args) {
    QDBusPendingCall pending = send(method, args);
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    return pending.reply();
  }
  QDBusMessage open(const QStringList& addresses) { return call(QStringLiteral("Open"), {addresses, QVariantMap()}); }

  // Runs the real program as a second launch; its exit status, or -1 when
  // it did not end in time (a launch that opened a window of its own runs
  // on). What it wrote on stderr goes to launchErrors.
  int launch(const QStringList& args) {
    QProcess p;
    p.setProgram(QStringLiteral(VIDORRA_PROGRAM));
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(10000)) return -1;
    const bool ended = waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
      p.kill();
      p.waitForFinished(5000);
    }
    launchErrors = p.readAllStandardError().toStdString();
    std::fputs(launchErrors.c_str(), stderr);
    return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  int items() { return ui::checklist::itemCount(w->读_选择列表框_下载链接); }
  std::string item(int i) { return utf8FromGbk(ui::checklist::itemText(w->读_选择列表框_下载链接, i)); }
  bool ticked(int i) { return ui::checklist::isTicked(w->读_选择列表框_下载链接, i); }
  std::string status() { return utf8FromGbk(linkStatusText(*w)); }
  void save(const char* name) {
    const QImage shot = test::widgetPicture(w.get(), true);
    EXPECT_TRUE(shot.save(test::outputDir() + "/desktop_" + name + ".png")) << name;
  }

  std::unique_ptr<test::MessageBoxRecorder> boxes;
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<desktop::ApplicationService> service;
  std::unique_ptr<QDBusConnection> client;
  std::string launchErrors;
};

// Distinct download links: prefix0.zip, prefix1.zip, ...
QStringList downloadLinks(int count, const QString& prefix) {
  QStringList links;
  for (int i = 0; i < count; ++i) links << QStringLiteral("http://f.example.org/%1%2.zip").arg(prefix).arg(i);
  return links;
}

std::string thunder(const std::string& a) { return "thunder://" + links::encodeBase64("AA" + a + "ZZ"); }

TEST_F(DesktopSession, ASecondLaunchHandsItsLinksToTheFirstAndEnds) {
  const std::string zip = "http://files.example.org/pub/Maya.part1.rar";
  const QStringList links = {
      QString::fromStdString(thunder("http://files.example.org/v/%E6%95%99%E7%A8%8B.mp4")),
      QString::fromStdString("flashget://" + links::encodeBase64("[FLASHGET]ftp://f.example.org/b.iso[FLASHGET]") +
                             "&abc"),
      QString::fromStdString("qqdl://" + links::encodeBase64("https://f.example.org/c.7z")),
      QString::fromStdString(zip),
  };
  ui::setCurrentPage(w->高级选择夹, kHomePage);
  ASSERT_EQ(launch(links), 0);
  ASSERT_TRUE(waitUntil([&] { return items() == 4; }));
  EXPECT_EQ(item(0), "教程.mp4");
  EXPECT_EQ(item(1), "b.iso");
  EXPECT_EQ(item(2), "c.7z");
  EXPECT_EQ(item(3), "Maya.part1.rar");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ticked(i)) << i;
  // The links stay as given (a wrapped link is decoded when it leaves the
  // program), their names go with them.
  ASSERT_EQ(programState().downloadLinks.size(), 4u);
  EXPECT_EQ(programState().downloadLinks[0], links[0].toStdString());
  EXPECT_EQ(programState().downloadLinks[3], zip);
  EXPECT_EQ(ui::currentPage(w->高级选择夹), kLoadPage);
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), kDetailPage);
  EXPECT_EQ(status().find("已添加 4 个下载链接") != std::string::npos, true) << status();
  EXPECT_TRUE(boxes->boxes().empty());
  // Ready for "复制所选链接": the real addresses leave the program.
  const std::vector<links::ExportLink> picked = tickedLinks(*w);
  ASSERT_EQ(picked.size(), 4u);
  save("links_opened");

  // The same links again are ticked, not listed twice; a launch without
  // addresses only brings the window to the front.
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 3, false);
  ASSERT_EQ(launch({QString::fromStdString(zip)}), 0);
  ASSERT_TRUE(waitUntil([&] { return ticked(3); }));
  EXPECT_EQ(items(), 4);
  ASSERT_EQ(launch({}), 0);
  EXPECT_EQ(items(), 4);
  EXPECT_TRUE(boxes->boxes().empty());
}

TEST_F(DesktopSession, OpenWithAnEntryAddressOpensTheEntryAsADoubleClickDoes) {
  const std::string entry = linkDemoPath(Site::kThunderEntry);
  const QDBusMessage answer =
      call(QStringLiteral("Open"), {QStringList{QString::fromStdString(sites->catalogueBase + entry)}, QVariantMap()});
  ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
  ASSERT_TRUE(waitUntil([&] { return ui::currentPage(w->高级选择夹1) == kDetailPage && items() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return utf8FromGbk(ui::text(w->按钮_加载)) == "读取"; }));
  EXPECT_FALSE(ui::text(w->读_编辑框_内容).empty());
  ASSERT_FALSE(programState().downloadLinks.empty());
  EXPECT_EQ(programState().downloadLinks[0].rfind("thunder://", 0), 0u);
  EXPECT_EQ(static_cast<std::size_t>(items()), programState().downloadLinks.size());
  EXPECT_TRUE(boxes->boxes().empty());
  save("entry_opened");

  // Links handed over next are added after the entry's own.
  const int before = items();
  call(QStringLiteral("Open"), {QStringList{QStringLiteral("https://f.example.org/extra.zip")}, QVariantMap()});
  ASSERT_TRUE(waitUntil([&] { return items() == before + 1; }));
  EXPECT_EQ(item(before), "extra.zip");
}

TEST_F(DesktopSession, BadCallsGetAClearAnswerAndLoadNothing) {
  const QStringList garbage = {
      QString(),
      QStringLiteral("not an address"),
      QStringLiteral("file:///etc/passwd"),
      QStringLiteral("thunder://!!!!"),
      QStringLiteral("https://other.example.org/page.html"),
      QStringLiteral("http://f.example.org/a.zip\n\x1b[31mred"),
      QString(100000, QLatin1Char('x')),
      QStringLiteral("javascript:alert(1)"),
  };
  const QDBusMessage answer = call(QStringLiteral("Open"), {garbage, QVariantMap()});
  ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().empty(); }));
  ASSERT_EQ(boxes->boxes().size(), 1u);
  const std::string text = utf8FromGbk(boxes->boxes()[0].text);
  EXPECT_NE(text.find("既不是下载链接，也不是目录网站的条目地址"), std::string::npos) << text;
  EXPECT_NE(text.find("另有 3 个地址"), std::string::npos) << text;
  EXPECT_LT(text.size(), 2000u);
  EXPECT_EQ(programState().downloadLinks.size(), 0u);
  EXPECT_EQ(ui::currentPage(w->高级选择夹), kHomePage);

  // Control characters are shown escaped, never acted on.
  boxes->clear();
  call(QStringLiteral("Open"), {QStringList{QStringLiteral("http://f.example.org/a.zip\n\x1b[31m")}, QVariantMap()});
  ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().empty(); }));
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find("a.zip\\x0A\\x1B[31m"), std::string::npos);

  // Wrong argument types, too many addresses, unknown actions: error
  // answers; the window goes on.
  EXPECT_EQ(call(QStringLiteral("Open"), {QVariant::fromValue(QList<int>{1, 2}), QVariantMap()}).type(),
            QDBusMessage::ErrorMessage);
  EXPECT_EQ(call(QStringLiteral("Open"), {QStringLiteral("http://f.example.org/a.zip")}).type(),
            QDBusMessage::ErrorMessage);
  QStringList many;
  for (int i = 0; i < 1001; ++i) many << QStringLiteral("http://f.example.org/%1.zip").arg(i);
  const QDBusMessage tooMany = call(QStringLiteral("Open"), {many, QVariantMap()});
  EXPECT_EQ(tooMany.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(tooMany.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
  const QDBusMessage action =
      call(QStringLiteral("ActivateAction"), {QStringLiteral("quit"), QVariantList(), QVariantMap()});
  EXPECT_EQ(action.type(), QDBusMessage::ErrorMessage);
  // A token that is not text is ignored.
  QVariantMap odd;
  odd.insert(QStringLiteral("activation-token"), 42);
  EXPECT_EQ(call(QStringLiteral("Activate"), {odd}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(programState().downloadLinks.size(), 0u);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(DesktopSession, CallsWhileAMessageIsOpenWaitBoundedAndLeadToOneMoreMessage) {
  // While the message about the first call is open, 100 calls of 200
  // refused addresses each come: the window takes as many as may wait, turns
  // the rest away with an error, and shows one message for all it took.
  constexpr int kCalls = 100;
  constexpr int kPerCall = 200;
  std::vector<QDBusPendingCall> answers;
  boxes->whileNextShown([&] {
    for (int c = 0; c < kCalls; ++c) {
      QStringList refused;
      for (int i = 0; i < kPerCall; ++i)
        refused << QStringLiteral("https://other.example.org/%1/%2.html").arg(c).arg(i);
      answers.push_back(send(QStringLiteral("Open"), {refused, QVariantMap()}));
    }
    ASSERT_TRUE(waitUntil([&] {
      return std::all_of(answers.begin(), answers.end(), [](const QDBusPendingCall& a) { return a.isFinished(); });
    }));
    EXPECT_EQ(service->waitingAddresses(), desktop::kMaxWaitingAddresses);
    EXPECT_EQ(boxes->boxes().size(), 1u);
  });
  ASSERT_EQ(open({QStringLiteral("https://other.example.org/first.html")}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return boxes->boxes().size() == 2 && service->waitingAddresses() == 0; }));
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kCalls));
  std::size_t taken = 0;
  for (const QDBusPendingCall& a : answers) {
    if (a.reply().type() == QDBusMessage::ReplyMessage) ++taken;
    else EXPECT_EQ(a.reply().errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
  }
  EXPECT_EQ(taken * kPerCall, desktop::kMaxWaitingAddresses);

  const std::vector<ui::MessageBoxRequest> shown = boxes->boxes();
  EXPECT_NE(utf8FromGbk(shown[0].text).find("https://other.example.org/first.html"), std::string::npos);
  const std::string summary = utf8FromGbk(shown[1].text);
  EXPECT_NE(summary.find("https://other.example.org/0/0.html"), std::string::npos) << summary;
  EXPECT_NE(
      summary.find("另有 " + std::to_string(desktop::kMaxWaitingAddresses - desktop::kMaxNamedRefused) + " 个地址"),
      std::string::npos)
      << summary;
  EXPECT_NE(summary.find("另有 " + std::to_string(kCalls * kPerCall - desktop::kMaxWaitingAddresses) + " 个地址未接收"),
            std::string::npos)
      << summary;
  EXPECT_LT(summary.size(), 2000u);
  EXPECT_TRUE(programState().downloadLinks.empty());

  // The window takes calls again once it has handled those.
  ASSERT_EQ(open(downloadLinks(1, QStringLiteral("after"))).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return items() == 1 && item(0) == "after0.zip"; }));
  EXPECT_EQ(boxes->boxes().size(), 2u);
}

TEST_F(DesktopSession, TheLinkListTakesHandedOverLinksUntilItIsFullAndSaysSoOnce) {
  const int full = static_cast<int>(desktop::kMaxLinkListRows);
  struct Step {
    int links;             // new links in the call
    int rows;              // the list's rows after it
    std::size_t messages;  // messages shown so far
    std::string status;    // the status bar after it
  };
  const Step steps[] = {
      {full / 2, full / 2, 0, "已添加 " + std::to_string(full / 2) + " 个下载链接"},
      {full / 2, full, 0, "已添加 " + std::to_string(full / 2) + " 个下载链接"},
      {300, full, 1, "已添加 0 个下载链接，列表已满，另有 300 个未添加"},
      // Still full: the status bar says so, no second message.
      {200, full, 1, "已添加 0 个下载链接，列表已满，另有 200 个未添加"},
  };
  int made = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(made);
    QStringList links;
    for (int i = 0; i < step.links; ++i, ++made) links << QStringLiteral("http://f.example.org/%1.zip").arg(made);
    ASSERT_EQ(open(links).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return items() == step.rows && status().find(step.status) != std::string::npos; }))
        << status();
    EXPECT_EQ(boxes->boxes().size(), step.messages);
    EXPECT_EQ(programState().downloadLinks.size(), static_cast<std::size_t>(step.rows));
  }
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text)
                .find("下载链接列表已满（至多 " + std::to_string(full) + " 行），另有 300 个下载链接未添加"),
            std::string::npos);
  EXPECT_EQ(item(full - 1), std::to_string(full - 1) + ".zip");
  // A link the full list holds already is still ticked.
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 7, false);
  ASSERT_EQ(open({QStringLiteral("http://f.example.org/7.zip")}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return ticked(7); }));
  EXPECT_EQ(items(), full);
}

TEST_F(DesktopSession, ASecondLaunchWithManyAddressesHandsThemOverInPartsAndNeverOpensAWindow) {
  // More than one call takes: the launch hands them over in parts. When the
  // window is busy (a message open) with addresses already waiting, it takes
  // what fits and the launch says what it did not hand over.
  const QStringList many = downloadLinks(1500, QStringLiteral("p"));
  struct Case {
    const char* what;
    int waitingBefore;  // links handed over while a message is open; 0: the window is idle
    int status;
    int rows;             // the list's rows in the end
    std::string printed;  // on the launch's stderr
    std::string message;  // in the window's last message
  };
  const Case cases[] = {
      {"idle", 0, 0, 1500, "", ""},
      {"busy", 900, 1, 1900,
       "the running copy took 1000 of 1500 addresses; the other 500 were not handed over: the window is busy",
       "另有 500 个地址未接收"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetDetailPage(*w);
    boxes->clear();
    int status = -2;
    const auto launchMany = [&] {
      if (c.waitingBefore > 0)
        ASSERT_EQ(open(downloadLinks(c.waitingBefore, QStringLiteral("q"))).type(), QDBusMessage::ReplyMessage);
      status = launch(many);
    };
    if (c.waitingBefore == 0) {
      launchMany();
    } else {
      boxes->whileNextShown(launchMany);
      ASSERT_EQ(open({QStringLiteral("https://other.example.org/busy.html")}).type(), QDBusMessage::ReplyMessage);
    }
    // The launch ended by itself: it opened no window of its own.
    ASSERT_TRUE(waitUntil([&] { return status != -2; }));
    EXPECT_EQ(status, c.status) << launchErrors;
    ASSERT_TRUE(waitUntil([&] { return items() == c.rows && service->waitingAddresses() == 0; })) << items();
    EXPECT_EQ(item(c.rows - 1), "p" + std::to_string(c.rows - c.waitingBefore - 1) + ".zip");
    if (c.printed.empty()) {
      EXPECT_EQ(launchErrors.find("vidorra:"), std::string::npos) << launchErrors;
      EXPECT_TRUE(boxes->boxes().empty());
    } else {
      EXPECT_NE(launchErrors.find(c.printed), std::string::npos) << launchErrors;
      ASSERT_FALSE(boxes->boxes().empty());
      EXPECT_NE(utf8FromGbk(boxes->boxes().back().text).find(c.message), std::string::npos);
    }
  }
}

TEST_F(DesktopSession, WithoutASessionBusEveryLaunchRunsAlone) {
  test::ChildProcess alone(VIDORRA_PROGRAM, {"http://f.example.org/a.zip"},
                           {{"QT_QPA_PLATFORM", "offscreen"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
  ASSERT_TRUE(alone.started());
  // It runs its own window (and would end only when closed).
  ASSERT_TRUE(waitUntil([&] { return alone.catches(SIGTERM) || !alone.running(); }, 30000));
  EXPECT_TRUE(alone.running());
  EXPECT_EQ(alone.stop(), 0);
  EXPECT_EQ(items(), 1);  // the form's "下载列表": nothing came here
}

TEST_F(DesktopSession, LongWorkEndingInTheBackgroundIsNotifiedOnce) {
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notes"));
  FakeNotifications fake;
  ASSERT_TRUE(other.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(other.registerService(QStringLiteral("org.freedesktop.Notifications")));
  const auto longAgo = std::chrono::steady_clock::now() - std::chrono::seconds(3);
  QWidget elsewhere;  // never shown: not the active window

  desktop::workEnded(&elsewhere, desktop::WorkClock(), "短"_gbk, "");  // short work: nothing
  desktop::workEnded(&elsewhere, desktop::WorkClock(longAgo), "加载全部页已结束"_gbk,
                     "已读取 20 页，共 400 条 <b>&</b>"_gbk);
  ASSERT_TRUE(waitUntil([&] { return !fake.notes.empty(); }, 10000));
  waitUntil([] { return false; }, 300);
  ASSERT_EQ(fake.notes.size(), 1u);
  const FakeNotifications::Note& n = fake.notes[0];
  EXPECT_EQ(n.app, QStringLiteral("Vidorra"));
  EXPECT_EQ(n.icon, QStringLiteral("io.github.vidorra.Vidorra"));
  EXPECT_EQ(n.summary, QStringLiteral("加载全部页已结束"));
  // Sent as text: markup of the body is written as entities.
  EXPECT_EQ(n.body, QStringLiteral("已读取 20 页，共 400 条 &lt;b&gt;&amp;&lt;/b&gt;"));
  EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("io.github.vidorra.Vidorra"));

  // The active window is looked at already: nothing.
  QApplication::setActiveWindow(w.get());
  if (w->isActiveWindow()) {
    desktop::workEnded(w.get(), desktop::WorkClock(longAgo), "x"_gbk, "y"_gbk);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.notes.size(), 1u);
  }

  // No service: nothing, and no error.
  other.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-notes"));
  desktop::workEnded(&elsewhere, desktop::WorkClock(longAgo), "x"_gbk, "y"_gbk);
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(fake.notes.size(), 1u);
  EXPECT_TRUE(boxes->boxes().empty());
}

TEST_F(DesktopSession, TheClipboardWatchOffersALinkOnceAndEnterOpensIt) {
  DesktopPage* page = DesktopPage::of(*w);
  ASSERT_NE(page, nullptr);
  QAction* toggle = w->菜单->findChild<QAction*>(QStringLiteral("菜单_监视剪贴板"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), QStringLiteral("监视剪贴板"));
  EXPECT_FALSE(toggle->isChecked());  // off unless asked for
  const auto activate = [this] {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &e);
  };
  const auto pressEnter = [this] {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->读_选择列表框_下载链接, &e);
  };
  const QString link = QString::fromStdString(thunder("http://files.example.org/v/clip.mp4"));
  QGuiApplication::clipboard()->setText(link);
  activate();
  EXPECT_TRUE(page->offered().isEmpty());  // not watching: never read

  toggle->trigger();
  EXPECT_TRUE(page->watchingClipboard());
  EXPECT_NE(readAll(sites->settingsPath).find("WatchClipboard=1"), std::string::npos);
  activate();
  ASSERT_EQ(page->offered(), link);
  EXPECT_NE(status().find("剪贴板中有链接：" + link.left(30).toStdString()), std::string::npos) << status();
  EXPECT_NE(status().find("，按 Enter 打开"), std::string::npos);
  save("clipboard_offer");
  pressEnter();
  ASSERT_TRUE(waitUntil([&] { return items() == 1; }));
  EXPECT_EQ(item(0), "clip.mp4");
  EXPECT_TRUE(page->offered().isEmpty());

  // Offered once only; text that is no link is never offered, and control
  // characters never reach the status bar.
  activate();
  EXPECT_TRUE(page->offered().isEmpty());
  QGuiApplication::clipboard()->setText(QStringLiteral("some words"));
  activate();
  EXPECT_TRUE(page->offered().isEmpty());
  const QString entry = QString::fromStdString(sites->catalogueBase + "/Soft/1/2.html");
  QGuiApplication::clipboard()->setText(entry);
  activate();
  EXPECT_EQ(page->offered(), entry);
  toggle->trigger();  // off again: the offer goes
  EXPECT_TRUE(page->offered().isEmpty());
  EXPECT_NE(readAll(sites->settingsPath).find("WatchClipboard=0"), std::string::npos);
  EXPECT_TRUE(boxes->boxes().empty());
}

}  // namespace

#include "desktop_session_test.moc"
