// The link list's context menu in the real, dressed main window against the
// demo sites and a real aria2: ticking, copying real addresses, saving a
// list or an aria2 input file through the save dialog, sending to aria2 on
// a background task with the status bar's report, aria2's settings dialog,
// and the clear boxes of a refused secret or an engine that is not there.
// Pictures of the menu, the dialog and the status bar go to the build tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/links/aria2_settings_dialog.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "skin/setup.h"
#include "tests/support/aria2_process.h"
#include "tests/support/aria2_query.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scratch_folder.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::waitUntil;
using Site = demo::CatalogueSite;

namespace {

using vidorra::test::readAll;

std::string g(std::string_view utf8) { return gbkFromUtf8(utf8); }

// Runs `act` on the modal dialog of type T as soon as it is shown.
template <typename T>
void onModalDialog(std::function<void(T*)> act);

// Answers the save dialog's "replace the file?" question with Yes.
void confirmOverwrite() {
  onModalDialog<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
}

// Runs `act` on the modal dialog of type T as soon as it is shown.
template <typename T>
void onModalDialog(std::function<void(T*)> act) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->deleteLater();
      poll->stop();
      act(d);
    }
  });
  poll->start(10);
}

class LinkMenu : public test::DemoCatalogueSuite {
 protected:
  static void SetUpTestSuite() {
    DemoCatalogueSuite::SetUpTestSuite();
    // The window reads and writes aria2's settings in this file.
    ::setenv("VIDORRA_SETTINGS", sites->settingsPath.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("VIDORRA_SETTINGS");
    DemoCatalogueSuite::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(sites->running()) << sites->error;
    aria = std::make_unique<test::Aria2Process>();
    ASSERT_TRUE(aria->running()) << aria->error;
    secretFile = aria->home + "/aria2.secret";
    ASSERT_TRUE(aria2::writeSecretFile(secretFile, aria->secret));
    useAria2(aria->rpcAddress, secretFile);
    releaseProgramState();
    boxes = std::make_unique<test::MessageBoxRecorder>();
    w = test::makeDressedWindow();
    ui::setCurrentPage(w->高级选择夹, 1);
    ui::setCurrentPage(w->高级选择夹1, 1);
    menu = w->读_选择列表框_下载链接->findChild<QMenu*>(QStringLiteral("链接菜单"));
    ASSERT_NE(menu, nullptr);
  }
  void TearDown() override {
    if (menu) menu->hide();
    w.reset();
    skin::releaseSkin();
    boxes.reset();
    releaseProgramState();
    aria.reset();
  }

  void useAria2(const std::string& address, const std::string& secret, const std::string& dir = "") {
    ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, {address, secret, dir}));
  }
  // What a double click on the entry's row does.
  void open(Site::LinkDemoEntry e) {
    resetDetailPage(*w);
    loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(e));
  }
  void tick(std::initializer_list<int> items) {
    for (int i : items) ui::checklist::setTicked(w->读_选择列表框_下载链接, i, true);
  }
  // Opens the menu as a right click does; the actions by object name.
  std::map<std::string, QAction*> popUp() {
    emit w->读_选择列表框_下载链接->customContextMenuRequested(QPoint(20, 20));
    EXPECT_TRUE(waitUntil([this] { return menu->isVisible(); }, 5000));
    std::map<std::string, QAction*> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out[a->objectName().toStdString()] = a;
    return out;
  }
  void choose(const char* name) {
    QAction* a = popUp().at(name);
    menu->hide();
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  std::string status() { return utf8FromGbk(linkStatusText(*w)); }
  void sendAndWait(const char* item = "链接菜单_发送") {
    choose(item);
    ASSERT_TRUE(waitUntil([this] { return !aria2SendRunning(*w); }));
    ui::waitForTasks();
  }
  // The downloads aria2 holds, once none is active or waiting any more.
  std::size_t downloadsInAria2() {
    const auto count = [this](const std::string& method, nlohmann::json params) -> std::size_t {
      const nlohmann::json result = test::aria2Result(*aria, method, std::move(params));
      EXPECT_TRUE(result.is_array()) << method;
      return result.is_array() ? result.size() : 0;
    };
    const nlohmann::json keys = nlohmann::json::array({"gid"});
    // Waiting first: a download that starts between the two questions is
    // counted by the first (a send is one batch, so some wait at first).
    waitUntil([&] {
      return count("aria2.tellWaiting", nlohmann::json::array({0, 100, keys})) +
                 count("aria2.tellActive", nlohmann::json::array({keys})) ==
             0;
    });
    return count("aria2.tellStopped", nlohmann::json::array({0, 100, keys}));
  }
  void save(const QImage& image, const char* name) {
    EXPECT_TRUE(image.save(test::outputDir() + "/links_" + name + ".png")) << name;
  }
  QImage windowPicture() { return test::widgetPicture(w.get()); }

  std::unique_ptr<test::Aria2Process> aria;
  std::string secretFile;
  std::unique_ptr<test::MessageBoxRecorder> boxes;
  std::unique_ptr<MainWindow> w;
  QMenu* menu = nullptr;
};

const std::string kVersion = " 当前版本:V1.2.1";

}  // namespace

TEST_F(LinkMenu, LinkItemsNeedATickedLinkAndTickingWorksOnLinksOnly) {
  // Before any entry: the form's "下载列表" item is no link.
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 0, true);
  auto actions = popUp();
  EXPECT_EQ(actions.size(), 8u);
  for (const char* link : {"链接菜单_复制", "链接菜单_保存", "链接菜单_检查", "链接菜单_发送", "链接菜单_重新发送",
                           "链接菜单_全选", "链接菜单_反选"})
    EXPECT_FALSE(actions.at(link)->isEnabled()) << link;
  EXPECT_TRUE(actions.at("链接菜单_设置")->isEnabled());
  const QStringList texts = [&] {
    QStringList t;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) t << a->text();
    return t;
  }();
  EXPECT_EQ(texts, (QStringList{"全选", "反选", "复制所选链接", "保存所选链接...", "检查链接", "发送到 aria2",
                                "重新发送所选链接", "aria2 设置..."}));
  menu->hide();

  open(Site::kThunderEntry);
  QListWidget* cl = w->读_选择列表框_下载链接;
  ASSERT_EQ(ui::checklist::itemCount(cl), 7);
  actions = popUp();
  EXPECT_FALSE(actions.at("链接菜单_复制")->isEnabled());
  EXPECT_TRUE(actions.at("链接菜单_全选")->isEnabled());
  save(menu->grab().toImage(), "menu_nothing_ticked");
  menu->hide();

  choose("链接菜单_全选");
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(ui::checklist::isTicked(cl, i)) << i;
  ui::checklist::setTicked(cl, 1, false);
  choose("链接菜单_反选");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ui::checklist::isTicked(cl, i), i == 1) << i;

  actions = popUp();
  for (const char* link : {"链接菜单_复制", "链接菜单_保存", "链接菜单_发送"})
    EXPECT_TRUE(actions.at(link)->isEnabled());
  save(menu->grab().toImage(), "menu");
  // The detail page with the menu over it, as the screen shows them.
  QImage page = windowPicture();
  QPainter(&page).drawImage(menu->pos() - w->pos(), menu->grab().toImage());
  save(page, "menu_over_detail_page");
  menu->hide();
  EXPECT_TRUE(boxes->boxes().empty());
}

TEST_F(LinkMenu, CopyPutsRealAddressesOnTheClipboardAndLeavesThePageAlone) {
  open(Site::kThunderEntry);
  tick({0, 4, 5, 6});
  ui::setText(w->读_编辑框_下载地址输出, "before");
  choose("链接菜单_复制");
  const int id = Site::linkDemoId(Site::kThunderEntry);
  const std::string down = sites->catalogueBase + "/down/" + std::to_string(id) + "/";
  EXPECT_EQ(ui::clipboardText(),
            down + "1/%E7%AC%AC01%E9%9B%86.mp4\r\n" + down + "5/Lesson05_Review.mp4\r\n" +
                "ed2k://|file|%E7%AC%AC06%E9%9B%86.mp4|9227468|0123456789ABCDEF0123456789ABCDEF|/\r\n"
                "thunder://QUFodHRwOi8v%%%\r\n");
  // Part of the page that the copy leaves alone.
  EXPECT_EQ(ui::text(w->读_编辑框_下载地址输出), "before");
  EXPECT_EQ(ui::text(w->按钮_输出复制), g("生成链接"));
  EXPECT_EQ(status(), kVersion + "  已复制 4 个链接的真实地址");
  EXPECT_TRUE(boxes->boxes().empty());
}

TEST_F(LinkMenu, SaveWritesTheChosenFormatAndAria2cFetchesTheSavedInputFile) {
  open(Site::kQqdlEntry);
  choose("链接菜单_全选");
  const std::vector<links::ExportLink> ticked = tickedLinks(*w);
  ASSERT_EQ(ticked.size(), 7u);
  const std::string path = aria->home + "/links.txt";

  onModalDialog<QFileDialog>([&](QFileDialog* d) {
    save(d->grab().toImage(), "save_dialog");
    EXPECT_EQ(d->nameFilters().size(), 2);
    d->selectNameFilter(QStringLiteral("aria2 输入文件 (*.txt)"));
    d->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();  // what its Save button does
  });
  choose("链接菜单_保存");
  EXPECT_EQ(readAll(path), links::aria2InputText(ticked));
  EXPECT_NE(readAll(path).find("  out=第01集.mp4\n"), std::string::npos);
  EXPECT_EQ(status(), kVersion + "  已保存 7 个链接：links.txt");

  // aria2c fetches the same files from the saved input file.
  const std::string target = aria->home + "/from-input";
  std::vector<std::string> args = {"-i", path, "--dir=" + target, "--max-tries=1"};
  for (const char* const* o = test::aria2LocalOptions(); *o; ++o) args.emplace_back(*o);
  const auto run = test::runProgram("/usr/bin/aria2c", args, {}, 60);
  EXPECT_EQ(run.status, 0) << run.err;
  const int id = Site::linkDemoId(Site::kQqdlEntry);
  EXPECT_EQ(readAll(target + "/第03集.mp4"), site->downloadFile(id, 3));
  EXPECT_EQ(readAll(target + "/Lesson05_Review.mp4"), site->downloadFile(id, 5));

  // The plain list, over the same file (after the dialog's question).
  onModalDialog<QFileDialog>([&](QFileDialog* d) {
    d->selectNameFilter(QStringLiteral("链接列表 (*.txt)"));
    d->selectFile(QString::fromStdString(path));
    confirmOverwrite();
    static_cast<QDialog*>(d)->accept();  // what its Save button does
  });
  choose("链接菜单_保存");
  EXPECT_EQ(readAll(path), links::plainListText(ticked));
  EXPECT_TRUE(boxes->boxes().empty());

  // A write that fails half way (the file-size limit, as a full disk would)
  // keeps the old file and says so.
  struct rlimit before {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  onModalDialog<QFileDialog>([&](QFileDialog* d) {
    struct rlimit small = before;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    d->selectNameFilter(QStringLiteral("aria2 输入文件 (*.txt)"));
    d->selectFile(QString::fromStdString(path));
    confirmOverwrite();
    static_cast<QDialog*>(d)->accept();
  });
  choose("链接菜单_保存");
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(readAll(path), links::plainListText(ticked));
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_EQ(boxes->boxes()[0].title, g("错误"));
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find("保存失败，原有文件保持不变"), std::string::npos);
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find("File too large"), std::string::npos);

  // A named pipe chosen as the file is left a pipe, and the box says why.
  const std::string pipe = aria->home + "/pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  onModalDialog<QFileDialog>([&](QFileDialog* d) {
    // The dialog lists no pipes: the name is typed, as a person would, once
    // the dialog has listed its folder in the background (the list then
    // selects links.txt, which would replace a name typed before).
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 500 && !model->index(QString::fromStdString(path)).isValid(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(pipe));
    confirmOverwrite();
    static_cast<QDialog*>(d)->accept();
  });
  choose("链接菜单_保存");
  ASSERT_EQ(boxes->boxes().size(), 2u);
  EXPECT_NE(utf8FromGbk(boxes->boxes()[1].text).find(pipe + ": a named pipe (FIFO), not a regular file"),
            std::string::npos)
      << utf8FromGbk(boxes->boxes()[1].text);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LinkMenu, SendAddsTheTickedLinksOnABackgroundTaskAndReportsInTheStatusBar) {
  open(Site::kThunderEntry);
  EXPECT_EQ(status(), kVersion);
  choose("链接菜单_全选");
  // The window keeps handling events while the links go out.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  sendAndWait();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 5 个链接，2 个未发送（ed2k、thunder 链接 aria2 无法下载）");
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(downloadsInAria2(), 5u);
  // The files are in aria2's folder with the bytes the site serves.
  const int id = Site::linkDemoId(Site::kThunderEntry);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(readAll(aria->directory + "/第0" + std::to_string(i) + "集.mp4"), site->downloadFile(id, i)) << i;
  EXPECT_EQ(readAll(aria->directory + "/Lesson05_Review.mp4"), site->downloadFile(id, 5));
  save(windowPicture().copy(0, 380, 737, 64), "status_bar");

  // The next load brings back the version text alone.
  open(Site::kQqdlEntry);
  EXPECT_EQ(status(), kVersion);
}

TEST_F(LinkMenu, RefusedSecretMissingEngineAndUnusableSecretFileGetClearBoxes) {
  open(Site::kFlashgetEntry);
  tick({0, 1});

  const std::string wrong = aria->home + "/wrong.secret";
  ASSERT_TRUE(aria2::writeSecretFile(wrong, "wrong"));
  useAria2(aria->rpcAddress, wrong);
  sendAndWait();
  ASSERT_EQ(boxes->boxes().size(), 1u);
  std::string text = utf8FromGbk(boxes->boxes()[0].text);
  EXPECT_EQ(boxes->boxes()[0].title, g("错误"));
  EXPECT_NE(text.find("拒绝了密钥（Unauthorized）"), std::string::npos) << text;
  EXPECT_NE(text.find("已添加 0 个链接，2 个未添加"), std::string::npos) << text;
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 0 个链接，2 个未添加（密钥被拒绝）");
  EXPECT_EQ(downloadsInAria2(), 0u);

  boxes->clear();
  const std::string nobody = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/jsonrpc";
  useAria2(nobody, secretFile);
  sendAndWait();
  ASSERT_EQ(boxes->boxes().size(), 1u);
  text = utf8FromGbk(boxes->boxes()[0].text);
  EXPECT_NE(text.find("无法连接 aria2（" + nobody + "）"), std::string::npos) << text;
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 0 个链接，2 个未添加（aria2 没有应答）");

  // A secret file others may read: nothing is sent.
  boxes->clear();
  useAria2(aria->rpcAddress, secretFile);
  ASSERT_EQ(::chmod(secretFile.c_str(), 0644), 0);
  choose("链接菜单_发送");
  EXPECT_FALSE(aria2SendRunning(*w));
  ASSERT_EQ(boxes->boxes().size(), 1u);
  text = utf8FromGbk(boxes->boxes()[0].text);
  EXPECT_NE(text.find("其他用户可以读写它（权限 0644），请改为 0600"), std::string::npos) << text;
  EXPECT_EQ(text.find(aria->secret), std::string::npos);
  EXPECT_EQ(downloadsInAria2(), 0u);
}

TEST_F(LinkMenu, TheSecretGoesOverPlainHttpToAnotherMachineOnlyAfterAYes) {
  const auto answerYesNo = [this](ui::MessageBoxResult answer) {
    boxes.reset();  // the old recorder lets go of the hook as it goes
    boxes = std::make_unique<test::MessageBoxRecorder>(answer);
  };
  // 0.0.0.0 reaches this machine's aria2 (Linux connects it to loopback)
  // but is no loopback address: it stands for another machine here.
  const std::string remote = "http://0.0.0.0:" + std::to_string(aria->port) + "/jsonrpc";
  useAria2(remote, secretFile);
  open(Site::kFlashgetEntry);
  tick({0, 1});

  // No: nothing is sent and nothing is kept.
  answerYesNo(ui::kIdNo);
  choose("链接菜单_发送");
  EXPECT_FALSE(aria2SendRunning(*w));
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_EQ(boxes->boxes()[0].buttons, ui::kYesNo);
  const std::string question = utf8FromGbk(boxes->boxes()[0].text);
  EXPECT_NE(question.find(remote + " 在另一台机器上"), std::string::npos) << question;
  EXPECT_NE(question.find("密钥将以明文经过网络"), std::string::npos) << question;
  EXPECT_EQ(downloadsInAria2(), 0u);
  EXPECT_EQ(aria2::loadSettings(sites->settingsPath).plainHttpConfirmed, "");

  // Yes: sent, and kept for this address, so the next send asks nothing.
  answerYesNo(ui::kIdYes);
  sendAndWait();
  EXPECT_EQ(boxes->boxes().size(), 1u);
  EXPECT_EQ(aria2::loadSettings(sites->settingsPath).plainHttpConfirmed, remote);
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 2 个链接");
  boxes->clear();
  // (Sent anyway: the plain send leaves out what was sent already.)
  sendAndWait("链接菜单_重新发送");
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 2 个链接");

  // The settings dialog asks the same for a new such address with a
  // secret, and stays open on a No.
  useAria2(aria->rpcAddress, secretFile);
  const std::string other = "http://192.0.2.7:6800/jsonrpc";
  answerYesNo(ui::kIdNo);
  bool stayedOpen = false;
  onModalDialog<Aria2SettingsDialog>([&](Aria2SettingsDialog* d) {
    d->addressEdit->setText(QString::fromStdString(other));
    d->accept();
    stayedOpen = d->isVisible();
    EXPECT_EQ(aria2::loadSettings(sites->settingsPath).rpcAddress, aria->rpcAddress);
    answerYesNo(ui::kIdYes);
    d->accept();
  });
  choose("链接菜单_设置");
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find(other), std::string::npos);
  const aria2::Settings saved = aria2::loadSettings(sites->settingsPath);
  EXPECT_EQ(saved.rpcAddress, other);
  EXPECT_EQ(saved.plainHttpConfirmed, other);
}

TEST_F(LinkMenu, ASendWhoseTaskCannotStartSaysSoAndCanBeMadeAgain) {
  open(Site::kFlashgetEntry);
  tick({0, 1});
  ui::refuseTaskThreads(true);
  choose("链接菜单_发送");
  ui::refuseTaskThreads(false);
  EXPECT_FALSE(aria2SendRunning(*w));
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_EQ(boxes->boxes()[0].title, g("错误"));
  EXPECT_EQ(utf8FromGbk(boxes->boxes()[0].text), "未能发送到 aria2：程序无法启动发送任务。");
  EXPECT_EQ(status(), kVersion);

  boxes->clear();
  // (Sent anyway: the plain send leaves out what was sent already.)
  sendAndWait("链接菜单_重新发送");
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(status(), kVersion + "  aria2：已添加 2 个链接");
}

TEST_F(LinkMenu, ClosingTheWindowEndsASendAtOnce) {
  vidorra::test::RawHttpServer silent;
  vidorra::test::CannedResponse never;
  never.delayMs = 60000;
  silent.otherwise(never);
  useAria2(silent.url("/jsonrpc"), "");
  open(Site::kManyLinksEntry);
  choose("链接菜单_全选");
  choose("链接菜单_发送");
  ASSERT_TRUE(silent.waitForRequests(1, std::chrono::seconds(5)));
  EXPECT_TRUE(aria2SendRunning(*w));
  QElapsedTimer t;
  t.start();
  w->close();
  ui::waitForTasks();
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_FALSE(aria2SendRunning(*w));
  EXPECT_TRUE(boxes->boxes().empty());  // a stopped send is no error
  silent.stop();
}

TEST_F(LinkMenu, SettingsDialogKeepsTheSecretInItsOwnFileOnly) {
  const std::string newSecretFile = aria->home + "/config/vidorra/aria2.secret";
  bool checkedBadAddress = false;
  onModalDialog<Aria2SettingsDialog>([&](Aria2SettingsDialog* d) {
    EXPECT_EQ(d->addressEdit->text().toStdString(), aria->rpcAddress);
    EXPECT_EQ(d->secretFileEdit->text().toStdString(), secretFile);
    EXPECT_EQ(d->secretEdit->text(), QString());  // never filled from the file
    EXPECT_EQ(d->secretEdit->echoMode(), QLineEdit::Password);
    save(d->grab().toImage(), "settings_dialog");
    // A bad address: the dialog says so and stays open.
    d->addressEdit->setText(QStringLiteral("127.0.0.1:6800"));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    checkedBadAddress = true;
    d->addressEdit->setText(QStringLiteral("http://127.0.0.1:6801/jsonrpc"));
    d->secretFileEdit->setText(QString::fromStdString(newSecretFile));
    d->secretEdit->setText(QStringLiteral("new secret"));
    d->directoryEdit->setText(QStringLiteral("/srv/下载"));
    d->accept();
  });
  choose("链接菜单_设置");
  EXPECT_TRUE(checkedBadAddress);
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find("RPC 地址须以 http:// 或 https:// 开头"), std::string::npos);

  const aria2::Settings saved = aria2::loadSettings(sites->settingsPath);
  EXPECT_EQ(saved, (aria2::Settings{"http://127.0.0.1:6801/jsonrpc", newSecretFile, "/srv/下载"}));
  EXPECT_EQ(readAll(newSecretFile), "new secret\n");
  struct stat st {};
  ASSERT_EQ(::stat(newSecretFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readAll(sites->settingsPath).find("new secret"), std::string::npos);
  // The other settings are still there.
  EXPECT_EQ(loadSettingsFile(sites->settingsPath, nullptr).catalogueSiteBase, sites->catalogueBase);

  // Emptying the secret file's name means no secret; an unusable file is
  // refused with its reason.
  boxes->clear();
  ASSERT_EQ(::chmod(newSecretFile.c_str(), 0640), 0);
  onModalDialog<Aria2SettingsDialog>([&](Aria2SettingsDialog* d) {
    EXPECT_EQ(d->secretFileEdit->text().toStdString(), newSecretFile);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    d->secretFileEdit->clear();
    d->accept();
  });
  choose("链接菜单_设置");
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_NE(utf8FromGbk(boxes->boxes()[0].text).find("权限 0640"), std::string::npos);
  EXPECT_EQ(aria2::loadSettings(sites->settingsPath).secretFile, "");
}
