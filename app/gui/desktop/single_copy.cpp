#include "app/gui/desktop/single_copy.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace vidorra::desktop {
namespace {

QString activationTokenOf(const QVariantMap& platformData) {
  const QVariant token = platformData.value(QStringLiteral("activation-token"));
  return token.metaType().id() == QMetaType::QString ? token.toString() : QString();
}

// No more addresses than this are taken from one call: each becomes a list
// item or a line of a message.
constexpr int kMaxAddressesPerCall = 1000;

}  // namespace

QVariantMap launchPlatformData() {
  QVariantMap data;
  const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  if (!token.isEmpty()) data.insert(QStringLiteral("activation-token"), token);
  const QString startup = qEnvironmentVariable("DESKTOP_STARTUP_ID");
  if (!startup.isEmpty()) data.insert(QStringLiteral("desktop-startup-id"), startup);
  return data;
}

ApplicationService::ApplicationService(QObject* parent) : QObject(parent) {}

ApplicationService::~ApplicationService() {
  if (!bus_.isConnected()) return;
  if (registered_) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  if (!busName_.isEmpty()) bus_.unregisterService(busName_);
}

ApplicationService::Claim ApplicationService::claim(QDBusConnection bus) {
  if (!bus.isConnected() || !bus.interface()) return Claim::noBus;
  bus_ = bus;
  // The object is there before the name: a call sent the moment the name
  // is ours finds it.
  registered_ = bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
  if (!registered_) return Claim::noBus;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus.interface()->registerService(QString::fromLatin1(kBusName), QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return Claim::noBus;
  if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return Claim::taken;
  busName_ = QString::fromLatin1(kBusName);
  return Claim::owned;
}

void ApplicationService::setHandler(std::function<void(const Request&)> handler) {
  handler_ = std::move(handler);
  deliverLater();
}

void ApplicationService::post(Request request) {
  waiting_.push_back(std::move(request));
  deliverLater();
}

void ApplicationService::deliverLater() {
  if (!handler_ || waiting_.empty()) return;
  // The call is answered first; a handler may wait for a page (and handle
  // events meanwhile), so requests are handed over one at a time.
  QTimer::singleShot(0, this, [this] {
    if (delivering_ || !handler_ || waiting_.empty()) return;
    delivering_ = true;
    const Request next = waiting_.front();
    waiting_.erase(waiting_.begin());
    handler_(next);
    delivering_ = false;
    deliverLater();
  });
}

void ApplicationService::Activate(const QVariantMap& platformData) { post({{}, activationTokenOf(platformData)}); }

void ApplicationService::Open(const QStringList& uris, const QVariantMap& platformData) {
  if (uris.size() > kMaxAddressesPerCall) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("at most %1 addresses are taken at once").arg(kMaxAddressesPerCall));
    return;
  }
  post({uris, activationTokenOf(platformData)});
}

void ApplicationService::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&) {
  // The program offers no actions of its own.
  sendErrorReply(QDBusError::NotSupported, QStringLiteral("no such action: %1").arg(actionName.left(100)));
}

bool handOver(QDBusConnection bus, const QStringList& addresses, int timeoutMs) {
  if (!bus.isConnected()) return false;
  QDBusMessage call =
      addresses.isEmpty()
          ? QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
                                           QString::fromLatin1(kInterface), QStringLiteral("Activate"))
          : QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
                                           QString::fromLatin1(kInterface), QStringLiteral("Open"));
  if (addresses.isEmpty()) call << launchPlatformData();
  else call << addresses << launchPlatformData();
  // The answer is awaited, but the call never starts the program: a copy
  // started by the bus would not end with this launch.
  call.setAutoStartService(false);
  const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
  if (answer.type() == QDBusMessage::ReplyMessage) return true;
  std::fprintf(stderr, "vidorra: the running copy did not take the request: %s\n",
               qPrintable(answer.errorMessage().left(300)));
  return false;
}

}  // namespace vidorra::desktop
