/*
 * Edits the aria2 connection settings in a dialog whose fields start from the values loaded from
 * `settingsFiles_`, with a connection test and a checked save. A test runs as a background task
 * holding a shared cancel token in `testCancel_`, and its text comes back to the window thread
 * through a queued call that a QPointer guards. `testCancel_` is set while a test runs and blocks
 * a second one, `showTestResult` clears it, and the destructor cancels through it. `accept` checks
 * the address, asks about plain http, writes or checks the secret file and saves the settings to
 * the last settings file, staying open on any failure.
 */
#include "app/gui/links/aria2_settings_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "app/gui/toolkit/ui.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

// Builds one edit owned by `parent`, with its object name taken from UTF-8 text and a minimum
// width of 320 pixels.
QLineEdit* field(QWidget* parent, const char* name, const QString& placeholder) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  e->setPlaceholderText(placeholder);
  e->setMinimumWidth(320);
  return e;
}

// Trims blanks. The secret field is read directly instead, because blanks may belong to a secret.
std::string utf8Of(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

void showError(const std::string& utf8Text) { ui::messageBox(gbkFromUtf8(utf8Text), ui::kOk, ui::kNoIcon, "错误"_gbk); }

// Text from a server in the dialog: no control characters, not too long
// (cut at a character's start).
std::string shown(std::string_view utf8, std::size_t max = 200) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls on a character's start.
  // Example: max 200, a 250-byte text whose three-byte character starts at byte 199 gives cut 199,
  // so 199 bytes plus "..." are kept.
  std::size_t cut = std::min(max, utf8.size());
  while (cut > 0 && cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  std::string s(utf8.substr(0, cut));
  // Bytes below 0x20, newlines included, and 0x7F become spaces. Bytes of multi-byte characters
  // are 0x80 or more and stay as they are.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  // "..." is added only when something was cut off.
  return cut < utf8.size() ? s + "..." : s;
}

// What a connection test found, for testResult.
std::string testResultText(const aria2::VersionReport& r) {
  // Each failure has its own text. plainHttp leaves the switch and gets the text after it.
  switch (r.failure) {
    case aria2::Failure::none: return "已连接：aria2 " + shown(r.version);
    case aria2::Failure::unreachable: return "无法连接：没有应答。请确认 aria2 已用 --enable-rpc 启动。";
    case aria2::Failure::timedOut:
      // Whole seconds by integer division: a limit of 5000 ms would read 5.
      return "无法连接：" + std::to_string(Aria2SettingsDialog::kTestTimeoutMs / 1000) + " 秒内没有应答。";
    case aria2::Failure::cancelled: return "测试已停止。";
    case aria2::Failure::unauthorized: return "aria2 拒绝了密钥（" + shown(r.detail) + "）。";
    case aria2::Failure::errorAnswer: return "aria2 返回错误：" + shown(r.detail);
    case aria2::Failure::badAnswer:
      return "这个地址的应答不是 aria2 的 JSON-RPC 应答（HTTP " + std::to_string(r.httpStatus) + "：" +
             shown(r.detail) + "）。";
    case aria2::Failure::badAddress: return "RPC 地址须以 http:// 或 https:// 开头。";
    case aria2::Failure::tooLarge:
      // Shifting by 20 gives whole MiB, rounded down.
      return "应答过长（超过 " + std::to_string(aria2::kMaxAnswerBytes >> 20) + " MiB），未读取。";
    case aria2::Failure::plainHttp: break;
  }
  return "密钥不会以明文经过网络发送到另一台机器：请改用 https:// 地址。";
}

}  // namespace

// Empty only for SecretProblem::none. Otherwise it is one sentence naming the path and the reason,
// and accept adds a hint after it.
std::string secretProblemText(const std::string& path, const aria2::SecretRead& r) {
  std::string why;
  switch (r.problem) {
    case aria2::SecretProblem::cannotOpen: why = "无法读取（" + r.detail + "）"; break;
    case aria2::SecretProblem::notAFile: why = "它不是普通文件"; break;
    case aria2::SecretProblem::notOwned: why = "它不属于当前用户"; break;
    case aria2::SecretProblem::openToOthers: why = "其他用户可以读写它（权限 " + r.detail + "），请改为 0600"; break;
    case aria2::SecretProblem::empty: why = "文件是空的，第一行应为密钥"; break;
    case aria2::SecretProblem::tooLong: why = "密钥超过 4096 字节"; break;
    case aria2::SecretProblem::none: return {};
  }
  return "密钥文件 " + path + " 不可用：" + why + "。";
}

// True only when the person picks Yes. No answers false.
bool confirmPlainHttp(const std::string& address) {
  const std::string text = "aria2 的 RPC 地址 " + address +
                           " 在另一台机器上，使用的是不加密的 http：密钥将以明文经过网络，途中任何人都能读到。\r\n"
                           "改用 https:// 地址更安全。仍要向这个地址发送密钥吗？（只问这一次）";
  return ui::messageBox(gbkFromUtf8(text), ui::kYesNo, ui::kNoIcon, "aria2 设置"_gbk) == ui::kIdYes;
}

// The settings are loaded once here. The new-secret field always starts empty, so a stored secret
// is never shown.
Aria2SettingsDialog::Aria2SettingsDialog(std::vector<std::string> settingsFiles, QWidget* parent)
    : QDialog(parent), settingsFiles_(std::move(settingsFiles)) {
  setObjectName(QStringLiteral("aria2设置"));
  setWindowTitle(QStringLiteral("aria2 设置"));
  const aria2::Settings current = aria2::loadSettings(settingsFiles_);

  addressEdit = field(this, "aria2_地址", QStringLiteral("http://127.0.0.1:6800/jsonrpc"));
  addressEdit->setText(QString::fromStdString(current.rpcAddress));
  secretFileEdit = field(this, "aria2_密钥文件", QStringLiteral("不使用密钥"));
  secretFileEdit->setText(QString::fromStdString(current.secretFile));
  secretEdit = field(this, "aria2_密钥", QStringLiteral("留空则不改动密钥文件"));
  secretEdit->setEchoMode(QLineEdit::Password);
  directoryEdit = field(this, "aria2_目录", QStringLiteral("aria2 自己的下载目录"));
  directoryEdit->setText(QString::fromStdString(current.directory));

  auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
  browse->setObjectName(QStringLiteral("aria2_浏览"));
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("aria2 下载目录"), directoryEdit->text());
    if (!dir.isEmpty()) directoryEdit->setText(dir);
  });
  auto* directoryRow = new QHBoxLayout;
  directoryRow->addWidget(directoryEdit, 1);
  directoryRow->addWidget(browse);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("RPC 地址："), addressEdit);
  form->addRow(QStringLiteral("密钥文件："), secretFileEdit);
  form->addRow(QStringLiteral("新密钥："), secretEdit);
  form->addRow(QStringLiteral("下载目录："), directoryRow);

  auto* note =
      new QLabel(QStringLiteral("aria2 须以 --enable-rpc 启动。密钥只写入密钥文件（仅本用户可读写，权限 0600），"
                                "不写入设置文件；留空“密钥文件”则不使用密钥。"),
                 this);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);

  // aria2 without a secret takes orders from anyone who can reach its port,
  // a web page's redirect included: said for as long as no secret is set.
  noSecretWarning = new QLabel(QStringLiteral("没有密钥的 aria2 可被任何网页驱动"), this);
  noSecretWarning->setObjectName(QStringLiteral("aria2_无密钥警告"));
  noSecretWarning->setTextFormat(Qt::PlainText);
  noSecretWarning->setWordWrap(true);
  noSecretWarning->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
  // Visible only while both the secret-file field and the new-secret field are empty. It is
  // checked at each change of either field and once now.
  const auto showNoSecret = [this] {
    noSecretWarning->setVisible(secretFileEdit->text().isEmpty() && secretEdit->text().isEmpty());
  };
  connect(secretFileEdit, &QLineEdit::textChanged, this, showNoSecret);
  connect(secretEdit, &QLineEdit::textChanged, this, showNoSecret);
  showNoSecret();

  testButton = new QPushButton(QStringLiteral("测试连接"), this);
  testButton->setObjectName(QStringLiteral("aria2_测试连接"));
  connect(testButton, &QPushButton::clicked, this, &Aria2SettingsDialog::testConnection);
  testResult = new QLabel(this);
  testResult->setObjectName(QStringLiteral("aria2_测试结果"));
  // The server's words are shown as they are, never read as markup.
  testResult->setTextFormat(Qt::PlainText);
  testResult->setWordWrap(true);
  testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(testButton);
  testRow->addWidget(testResult, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &Aria2SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(noSecretWarning);
  layout->addLayout(testRow);
  layout->addWidget(buttons);
}

Aria2SettingsDialog::~Aria2SettingsDialog() {
  // A test under way ends at once; its task hears nothing more of the dialog.
  if (testCancel_) testCancel_->cancel();
}

// Ends a test, or reports a problem found before one started. It re-enables the button and clears
// `testCancel_` so that the next click can start a test.
void Aria2SettingsDialog::showTestResult(const std::string& utf8Text) {
  testResult->setText(QString::fromStdString(utf8Text));
  testButton->setEnabled(true);
  testCancel_.reset();
}

void Aria2SettingsDialog::testConnection() {
  // A test is running: its token stays set until its result arrives.
  if (testCancel_) return;
  // The dialog's address and secret file in place of the saved ones; the
  // typed secret first (as 确定 would write it), else the file's.
  aria2::ConnectionOverrides overrides;
  overrides.rpcAddress = utf8Of(addressEdit);
  overrides.secretFile = utf8Of(secretFileEdit);
  // Not trimmed, as in accept. An empty field leaves the secret to come from the file.
  if (const std::string typed = secretEdit->text().toStdString(); !typed.empty()) overrides.secret = typed;
  // Combines the dialog's overrides with the saved settings and reports the first problem it
  // finds. Each problem is shown without any network call.
  const aria2::Connection connection = aria2::connectionFromSettings(settingsFiles_, overrides);
  switch (connection.problem) {
    case aria2::ConnectionProblem::badAddress:
      showTestResult("RPC 地址须以 http:// 或 https:// 开头，例如 http://127.0.0.1:6800/jsonrpc。");
      return;
    case aria2::ConnectionProblem::secretFile:
      showTestResult(secretProblemText(connection.secretFile, connection.secretRead));
      return;
    case aria2::ConnectionProblem::plainHttp: {
      // A secret crosses the network in clear only where the person agreed to it.
      aria2::VersionReport refused;
      refused.failure = aria2::Failure::plainHttp;
      showTestResult(testResultText(refused));
      return;
    }
    case aria2::ConnectionProblem::none: break;
  }
  // Copies are captured by the task, so it never touches the dialog's widgets off the window
  // thread.
  const std::string address = connection.options.rpcAddress;
  const std::optional<std::string> secret = connection.options.secret;
  // Shared by the dialog and the task. The destructor cancels through it even after the dialog
  // itself is gone.
  auto cancel = std::make_shared<aria2::Cancel>();
  testCancel_ = cancel;
  testButton->setEnabled(false);
  testResult->setText(QStringLiteral("正在连接..."));
  QPointer<Aria2SettingsDialog> dialog(this);
  // The task waits at most kTestTimeoutMs for aria2's version answer and then turns the report
  // into text.
  const bool started = ui::startTask([dialog, cancel, address, secret] {
    const std::string text = testResultText(aria2::askVersion(address, secret, cancel.get(), kTestTimeoutMs));
    // Back on the window thread, and only while the dialog is still there.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [dialog, text] {
            if (dialog) dialog->showTestResult(text);
          },
          Qt::QueuedConnection);
  });
  // The task never started: this puts the button and `testCancel_` back at once.
  if (!started) showTestResult("无法测试：程序无法启动测试任务。");
}

// Every failed check shows an error, focuses the field at fault where there is one, and returns
// with the dialog still open.
void Aria2SettingsDialog::accept() {
  aria2::Settings s;
  s.rpcAddress = utf8Of(addressEdit);
  s.secretFile = utf8Of(secretFileEdit);
  s.directory = utf8Of(directoryEdit);
  // The secret is taken as typed: blanks may belong to it.
  const std::string secret = secretEdit->text().toStdString();

  if (!aria2::isRpcAddress(s.rpcAddress)) {
    showError("RPC 地址须以 http:// 或 https:// 开头，例如 http://127.0.0.1:6800/jsonrpc。");
    addressEdit->setFocus();
    return;
  }
  // A secret for aria2 on another machine over plain http would cross the
  // network in clear: asked once per address, and remembered.
  s.plainHttpConfirmed = aria2::loadSettings(settingsFiles_).plainHttpConfirmed;
  // Asked only when a secret is in play (typed or from a file), the address is plain http to
  // another host, and this exact address was not confirmed before.
  if ((!secret.empty() || !s.secretFile.empty()) && aria2::isPlainHttpToAnotherHost(s.rpcAddress) &&
      !s.plainHttpConfirmedFor(s.rpcAddress)) {
    if (!confirmPlainHttp(s.rpcAddress)) {
      addressEdit->setFocus();
      return;
    }
    // The confirmed address replaces the one loaded and is saved with the settings.
    s.plainHttpConfirmed = s.rpcAddress;
  }
  if (!s.secretFile.empty() && s.secretFile[0] != '/') {
    // The program may start from any folder: a relative name would point
    // somewhere else each time.
    showError("密钥文件须写完整路径（以 / 开头）。");
    secretFileEdit->setFocus();
    return;
  }
  if (!secret.empty()) {
    // With no secret file named, the secret goes to the default path, and the field shows that
    // path afterwards.
    if (s.secretFile.empty()) s.secretFile = aria2::defaultSecretFilePath();
    std::string error;
    if (!aria2::writeSecretFile(s.secretFile, secret, &error)) {
      showError("无法写入密钥文件：" + error);
      return;
    }
    secretFileEdit->setText(QString::fromStdString(s.secretFile));
    // Cleared once written, so the field no longer holds the secret, and the warning stays hidden
    // because the secret-file field is now filled.
    secretEdit->clear();
  } else if (!s.secretFile.empty()) {
    // No new secret but a file named: the file must be readable as a secret now, or nothing is
    // saved.
    const aria2::SecretRead r = aria2::readSecretFile(s.secretFile);
    if (r.problem != aria2::SecretProblem::none) {
      showError(secretProblemText(s.secretFile, r) + "可在“新密钥”中输入密钥重新写入。");
      secretFileEdit->setFocus();
      return;
    }
  }
  std::string error;
  // Written only to the last of the settings files. With no settings files at all, the error box
  // appears. A secret written above stays in its file even when this save fails.
  if (settingsFiles_.empty() || !aria2::saveSettings(settingsFiles_.back(), s, &error)) {
    showError("无法保存设置：" + error);
    return;
  }
  // Reached only when every check and every write above succeeded.
  QDialog::accept();
}

}  // namespace vidorra
