// A Qt "generic" plugin that drives an installed Vidorra the way a person
// would, for the package check of CI: Qt loads it into the real program
// when QT_PLUGIN_PATH holds its folder and QT_QPA_GENERIC_PLUGINS names
// "vidorra-window-driver". Nothing of it is part of the program.
//
// VIDORRA_DRIVE=signin: types VIDORRA_DRIVE_ACCOUNT and
//   VIDORRA_DRIVE_PASSWORD into the sign-in box, ticks "记住密码", clicks
//   the sign-in button and waits until the button says "注销".
// VIDORRA_DRIVE=look: only looks.
// VIDORRA_DRIVE=links: waits until the detail page's link list holds a
//   ticked item (a link handed to the program from outside) and adds each
//   item of the list, "item=text ticked" (1 or 0), to the report.
// Each way it then writes what the window shows (the account box, the
// state of "记住密码", the sign-in button's caption) to the file
// VIDORRA_DRIVE_REPORT, one "name=value" a line, and closes the window.
// Every wait is bounded; a step that does not come writes "error=...".
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "tests/support/gui_events.h"

namespace {

QString env(const char* name) { return QString::fromUtf8(std::getenv(name) ? std::getenv(name) : ""); }

template <typename T>
T* control(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* w = top->findChild<T*>(QString::fromUtf8(name)); w && top->isVisible()) return w;
  }
  return nullptr;
}

void click(QWidget* w) { vidorra::test::click(w, w->rect().center()); }

class Driver : public QObject {
 public:
  Driver() {
    QTimer::singleShot(0, this, [this] { step(); });
  }

 private:
  // Runs `check` every 100 ms until it holds (then `next`) or the limit
  // passes (then the report says what was awaited).
  void waitFor(const char* what, int limitMs, std::function<bool()> check, std::function<void()> next) {
    QElapsedTimer since;
    since.start();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [=, this] {
      if (check()) {
        timer->deleteLater();
        next();
      } else if (since.elapsed() > limitMs) {
        timer->deleteLater();
        finish(QStringLiteral("error=timed out waiting for %1\n").arg(QString::fromUtf8(what)));
      }
    });
    timer->start(100);
  }

  void step() {
    // The window, and the start-up restore's work on the sign-in box: it
    // runs once the configuration page has been asked for.
    waitFor(
        "the main window", 30000, [] { return control<QPushButton>("超级按钮_登录注销") != nullptr; },
        [this] {
          QTimer::singleShot(2000, this, [this] {
            if (env("VIDORRA_DRIVE") == QLatin1String("signin")) signIn();
            else if (env("VIDORRA_DRIVE") == QLatin1String("links")) awaitLinks();
            else finish({});
          });
        });
  }

  void signIn() {
    auto* account = control<QLineEdit>("编辑框_帐号");
    auto* password = control<QLineEdit>("编辑框_密码");
    auto* remember = control<QCheckBox>("选择框_记住密码");
    auto* button = control<QPushButton>("超级按钮_登录注销");
    if (!account || !password || !remember || !button) return finish(QStringLiteral("error=a control is missing\n"));
    account->setText(env("VIDORRA_DRIVE_ACCOUNT"));
    password->setText(env("VIDORRA_DRIVE_PASSWORD"));
    if (!remember->isChecked()) remember->click();
    click(button);
    waitFor(
        "the signed-in state", 30000, [button] { return button->text() == QStringLiteral("注销"); },
        [this] { finish({}); });
  }

  static bool anyTicked() {
    auto* list = control<QListWidget>("读_选择列表框_下载链接");
    for (int i = 0; list && i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) return true;
    return false;
  }

  void awaitLinks() {
    waitFor("a ticked link in the link list", 30000, anyTicked, [this] { finish({}); });
  }

  void finish(const QString& error) {
    QString report = error;
    if (auto* list = control<QListWidget>("读_选择列表框_下载链接"); list && env("VIDORRA_DRIVE") == "links") {
      for (int i = 0; i < list->count(); ++i)
        report += QStringLiteral("item=%1 %2\n")
                      .arg(list->item(i)->text())
                      .arg(list->item(i)->checkState() == Qt::Checked ? 1 : 0);
    }
    if (auto* account = control<QLineEdit>("编辑框_帐号"))
      report += QStringLiteral("account=%1\n").arg(account->text());
    if (auto* remember = control<QCheckBox>("选择框_记住密码"))
      report += QStringLiteral("remember=%1\n").arg(remember->isChecked() ? 1 : 0);
    if (auto* button = control<QPushButton>("超级按钮_登录注销"))
      report += QStringLiteral("button=%1\n").arg(button->text());
    QFile f(env("VIDORRA_DRIVE_REPORT"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(report.toUtf8());
    f.close();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) top->close();
  }
};

class DriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_driver.json")
 public:
  QObject* create(const QString& key, const QString&) override {
    if (key != QLatin1String("vidorra-window-driver")) return nullptr;
    return new Driver;
  }
};

}  // namespace

#include "window_driver.moc"
