// The aria2 settings dialog's "测试连接": aria2's version from a real aria2
// (aria2c on a free loopback port), and the errors of an engine that
// refuses the secret, is not there, answers like something else (its text
// shown as plain text) or never answers. The test runs on a background
// task: the dialog keeps handling events meanwhile, and a dialog closed
// during a test ends it at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/gui/links/aria2_settings_dialog.h"
#include "app/gui/toolkit/ui.h"
#include "app/links/aria2_client.h"
#include "tests/support/aria2_process.h"
#include "tests/support/gui_events.h"
#include "tests/support/raw_http_server.h"

using namespace vidorra;

namespace {

bool aria2cInstalled() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (::access((std::string(dir) + "/aria2c").c_str(), X_OK) == 0) return true;
  return false;
}

// Handles events until `done` or the time limit; how long it took.
template <typename F>
qint64 waitFor(F done, int limitMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return t.elapsed();
}

class Aria2Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = "/tmp/vidorra-dialog-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    settingsFile = folder + "/settings.ini";
    std::ofstream(settingsFile) << "[Settings]\n";
    ::chmod(settingsFile.c_str(), 0600);
  }
  void TearDown() override {
    dialog.reset();
    ui::waitForTasks();
    std::filesystem::remove_all(folder);
  }

  // A dialog on `address` with the secret typed in (none when empty).
  Aria2SettingsDialog& open(const std::string& address, const std::string& secret = {}) {
    dialog = std::make_unique<Aria2SettingsDialog>(std::vector<std::string>{settingsFile});
    dialog->addressEdit->setText(QString::fromStdString(address));
    dialog->secretFileEdit->clear();
    dialog->secretEdit->setText(QString::fromStdString(secret));
    dialog->show();
    return *dialog;
  }
  // Clicks 测试连接 and waits for its result.
  std::string test() {
    dialog->testButton->click();
    EXPECT_FALSE(dialog->testButton->isEnabled());
    waitFor([&] { return dialog->testButton->isEnabled(); });
    return dialog->testResult->text().toStdString();
  }

  std::string folder;
  std::string settingsFile;
  std::unique_ptr<Aria2SettingsDialog> dialog;
};

}  // namespace

TEST_F(Aria2Dialog, ShowsTheVersionOfARealAria2OrWhyThereIsNone) {
  if (!aria2cInstalled()) GTEST_SKIP() << "aria2c is not installed (Debian package aria2)";
  test::Aria2Process aria;
  ASSERT_TRUE(aria.running()) << aria.error;

  open(aria.rpcAddress, aria.secret);
  const std::string shown = test();
  EXPECT_EQ(shown.rfind("已连接：aria2 1.", 0), 0u) << shown;
  EXPECT_TRUE(dialog->grab().save(test::outputDir() + "/aria2_dialog_test_connected.png"));

  // The secret from the secret file when none is typed; a wrong one.
  const std::string secretFile = folder + "/aria2.secret";
  ASSERT_TRUE(aria2::writeSecretFile(secretFile, "not-the-secret"));
  open(aria.rpcAddress);
  dialog->secretFileEdit->setText(QString::fromStdString(secretFile));
  EXPECT_EQ(test(), "aria2 拒绝了密钥（Unauthorized）。");

  // Nothing listens there.
  open("http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/jsonrpc");
  EXPECT_EQ(test(), "无法连接：没有应答。请确认 aria2 已用 --enable-rpc 启动。");
  open("127.0.0.1:6800");
  dialog->testButton->click();
  EXPECT_EQ(dialog->testResult->text().toStdString().rfind("RPC 地址须以 http:// 或 https:// 开头", 0), 0u);
}

TEST_F(Aria2Dialog, AServersTextIsShownAsPlainTextAndASilentOneEndsInTime) {
  test::RawHttpServer server;
  // Not aria2: a page whose text would be markup in a rich label.
  server.next(test::respond("<html><b>Welcome</b></html>"));
  open(server.url("/jsonrpc"));
  std::string shown = test();
  EXPECT_EQ(shown, "这个地址的应答不是 aria2 的 JSON-RPC 应答（HTTP 200：the answer is not JSON）。");

  server.next(test::respond(
      R"({"jsonrpc":"2.0","id":"vidorra-version","error":{"code":1,"message":"<b>no</b><img src=x>\u001b[31m"}})"));
  shown = test();
  EXPECT_EQ(shown, "aria2 返回错误：<b>no</b><img src=x> [31m");
  EXPECT_EQ(dialog->testResult->textFormat(), Qt::PlainText);
  EXPECT_TRUE(dialog->grab().save(test::outputDir() + "/aria2_dialog_test_error.png"));

  // An engine that never answers: the dialog keeps handling events, and the
  // test ends with its time limit.
  test::CannedResponse silent;
  silent.delayMs = 60000;
  server.otherwise(silent);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(100);
  dialog->testButton->click();
  EXPECT_EQ(dialog->testResult->text().toStdString(), "正在连接...");
  const qint64 took = waitFor([&] { return dialog->testButton->isEnabled(); });
  EXPECT_EQ(dialog->testResult->text().toStdString(), "无法连接：5 秒内没有应答。");
  EXPECT_LT(took, 14000);
  EXPECT_GT(ticks, 10);  // the event loop ran throughout

  // A dialog closed during a test ends it at once.
  dialog->testButton->click();
  QElapsedTimer t;
  t.start();
  dialog.reset();
  ui::waitForTasks();
  EXPECT_LT(t.elapsed(), 3000);
  server.stop();
}

// aria2 without a secret obeys any page that reaches its port: the dialog
// says so while neither a secret file nor a new secret is given.
TEST_F(Aria2Dialog, WarnsWhileNoSecretIsSet) {
  Aria2SettingsDialog& d = open("http://127.0.0.1:6800/jsonrpc");
  EXPECT_FALSE(d.noSecretWarning->isHidden());
  EXPECT_EQ(d.noSecretWarning->text(), QStringLiteral("没有密钥的 aria2 可被任何网页驱动"));
  EXPECT_TRUE(d.grab().save(test::outputDir() + "/aria2_dialog_test_no_secret.png"));
  d.secretEdit->setText(QStringLiteral("s3cret"));
  EXPECT_TRUE(d.noSecretWarning->isHidden());
  d.secretEdit->clear();
  d.secretFileEdit->setText(QStringLiteral("/home/someone/.config/vidorra/aria2.secret"));
  EXPECT_TRUE(d.noSecretWarning->isHidden());
}
