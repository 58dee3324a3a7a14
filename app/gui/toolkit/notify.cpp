#include "app/gui/toolkit/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "app/gui/toolkit/ui.h"

namespace vidorra::desktop {
namespace {

// Servers show the body as simple markup: what the program sends is text,
// so the characters markup gives meaning to are written as entities.
QString plain(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

bool notify(const std::string& summaryUtf8, const std::string& bodyUtf8) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(VIDORRA_APP_ID));
  // The summary is plain text for every server; the body may be markup.
  call << QStringLiteral("Vidorra") << 0U << QStringLiteral(VIDORRA_APP_ID)
       << QString::fromUtf8(summaryUtf8.data(), static_cast<qsizetype>(summaryUtf8.size()))
       << plain(QString::fromUtf8(bodyUtf8.data(), static_cast<qsizetype>(bodyUtf8.size()))) << QStringList() << hints
       << -1;
  // No answer is awaited; a missing service only makes an error reply
  // nobody reads.
  return bus.send(call);
}

void workEnded(QWidget* window, const WorkClock& clock, const std::string& summaryGbk, const std::string& bodyGbk) {
  if (clock.elapsed() <= kNotifyAfter) return;
  ui::onUiThread([&] {
    if (window && window->isActiveWindow()) return;
    notify(ui::toQ(summaryGbk).toStdString(), ui::toQ(bodyGbk).toStdString());
  });
}

}  // namespace vidorra::desktop
