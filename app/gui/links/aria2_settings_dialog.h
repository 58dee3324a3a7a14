// The "aria2 设置" dialog: aria2's JSON-RPC address, the secret file (and a
// new secret to write into it) and the download folder.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "app/links/aria2_client.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vidorra {

// Why a secret file cannot be used, for a message box (UTF-8).
std::string secretProblemText(const std::string& path, const aria2::SecretRead& r);

// Asks (a Yes/No box) whether the secret may go unencrypted over plain http
// to aria2 at the address, on another machine; true for Yes.
bool confirmPlainHttp(const std::string& address);

class Aria2SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // settingsFiles: the settings files in reading order; the three settings
  // are read from them and written to the last one.
  Aria2SettingsDialog(std::vector<std::string> settingsFiles, QWidget* parent = nullptr);

  QLineEdit* addressEdit;     // objectName "aria2_地址"
  QLineEdit* secretFileEdit;  // "aria2_密钥文件"
  QLineEdit* secretEdit;      // "aria2_密钥" (shown as dots; never filled from the file)
  QLineEdit* directoryEdit;   // "aria2_目录"
  QPushButton* testButton;    // "aria2_测试连接"
  QLabel* noSecretWarning;    // "aria2_无密钥警告": shown while no secret is set
  QLabel* testResult;         // "aria2_测试结果": aria2's version or why there is none (plain text)

  // Checks and writes the settings (and the secret, when one was typed);
  // accepts the dialog when that worked, else shows why and stays open.
  void accept() override;

  // Asks aria2 at the address in the dialog for its version (with the
  // typed secret, else the secret file's), on a background task within
  // kTestTimeoutMs; the answer or the error shows in testResult.
  void testConnection();
  static constexpr int kTestTimeoutMs = 5000;

  ~Aria2SettingsDialog() override;

 private:
  void showTestResult(const std::string& utf8Text);

  std::vector<std::string> settingsFiles_;
  std::shared_ptr<aria2::Cancel> testCancel_;  // the test under way; null when none
};

}  // namespace vidorra
