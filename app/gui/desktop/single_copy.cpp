#include "app/gui/desktop/single_copy.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

#include <cstdio>
#include <utility>

#include "app/desktop/addresses.h"
#include "app/desktop/hand_over.h"

namespace vidorra::desktop {
namespace {

// Activation tokens are short; a longer text is no token and is ignored.
constexpr qsizetype kMaxTokenChars = 1024;

QString activationTokenOf(const QVariantMap& platformData) {
  const QVariant token = platformData.value(QStringLiteral("activation-token"));
  if (token.metaType().id() != QMetaType::QString) return {};
  const QString text = token.toString();
  return text.size() <= kMaxTokenChars ? text : QString();
}

// An address longer than the longest one taken is refused whole; it waits
// cut to one character more, which keeps it refused and shows its start,
// so that waiting addresses cost a bounded amount of memory.
constexpr qsizetype kMaxKeptChars = static_cast<qsizetype>(kMaxOutsideAddressBytes) + 1;
// How long a request waits before the window is asked again whether it
// can take it: a load ends within its time limit, a message when closed.
constexpr int kRetryMs = 200;

}  // namespace

QVariantMap launchPlatformData() {
  QVariantMap data;
  const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  if (!token.isEmpty()) data.insert(QStringLiteral("activation-token"), token);
  const QString startup = qEnvironmentVariable("DESKTOP_STARTUP_ID");
  if (!startup.isEmpty()) data.insert(QStringLiteral("desktop-startup-id"), startup);
  return data;
}

ApplicationService::ApplicationService(QObject* parent) : QObject(parent), retry_(new QTimer(this)) {
  retry_->setSingleShot(true);
  retry_->setInterval(kRetryMs);
  connect(retry_, &QTimer::timeout, this, [this] { deliver(); });
}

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

void ApplicationService::setHandler(std::function<void(const Request&)> handler, std::function<bool()> ready) {
  handler_ = std::move(handler);
  ready_ = std::move(ready);
  deliverLater();
}

bool ApplicationService::post(Request request) {
  if (waitingAddresses() + static_cast<std::size_t>(request.addresses.size()) > kMaxWaitingAddresses) {
    turnedAway_ += static_cast<std::size_t>(request.addresses.size()) + request.turnedAway;
    return false;
  }
  turnedAway_ += request.turnedAway;
  for (QString& a : request.addresses)
    if (a.size() > kMaxKeptChars) a.truncate(kMaxKeptChars);
  if (!waiting_) {
    waiting_ = std::move(request);
  } else {
    waiting_->addresses += request.addresses;
    if (!request.activationToken.isEmpty()) waiting_->activationToken = request.activationToken;
  }
  deliverLater();
  return true;
}

void ApplicationService::deliverLater() {
  // The call is answered first; a handler may wait for a page (and handle
  // events meanwhile), so requests are handed over one at a time.
  if (handler_ && waiting_) QTimer::singleShot(0, this, [this] { deliver(); });
}

void ApplicationService::deliver() {
  if (delivering_ || !handler_ || !waiting_) return;
  // A request that only raises the window goes at once.
  if (ready_ && !waiting_->addresses.isEmpty() && !ready_()) {
    if (!retry_->isActive()) retry_->start();
    return;
  }
  delivering_ = true;
  Request next = std::move(*waiting_);
  waiting_.reset();
  next.turnedAway = std::exchange(turnedAway_, 0);
  handler_(next);
  delivering_ = false;
  deliverLater();
}

void ApplicationService::Activate(const QVariantMap& platformData) { post({{}, activationTokenOf(platformData)}); }

void ApplicationService::Open(const QStringList& uris, const QVariantMap& platformData) {
  if (static_cast<std::size_t>(uris.size()) > kMaxAddressesPerCall) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("at most %1 addresses are taken at once").arg(kMaxAddressesPerCall));
    return;
  }
  if (!post({uris, activationTokenOf(platformData)}))
    sendErrorReply(QDBusError::LimitsExceeded,
                   QStringLiteral("the window is busy and %1 addresses wait already (at most %2); try again later")
                       .arg(waitingAddresses())
                       .arg(kMaxWaitingAddresses));
}

void ApplicationService::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&) {
  // The program offers no actions of its own.
  sendErrorReply(QDBusError::NotSupported, QStringLiteral("no such action: %1").arg(actionName.left(100)));
}

namespace {

// One Open (or Activate, without addresses) call to the running copy; the
// error it answered with, empty when it took the call.
QString callRunningCopy(QDBusConnection& bus, const QStringList& addresses, int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
      addresses.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
  if (addresses.isEmpty()) call << launchPlatformData();
  else call << addresses << launchPlatformData();
  // The answer is awaited, but the call never starts the program: a copy
  // started by the bus would not end with this launch.
  call.setAutoStartService(false);
  const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
  if (answer.type() == QDBusMessage::ReplyMessage) return {};
  // Another program may own the name: its text reaches a terminal, so
  // control characters do not.
  QString why = answer.errorMessage().left(300);
  for (QChar& c : why)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
  return why.isEmpty() ? QStringLiteral("no answer") : why;
}

}  // namespace

bool handOver(QDBusConnection bus, const QStringList& addresses, int timeoutMs) {
  QString why = bus.isConnected() ? QString() : QStringLiteral("no session bus");
  const auto part = static_cast<qsizetype>(kMaxAddressesPerCall);
  qsizetype handed = 0;
  if (why.isEmpty() && addresses.isEmpty()) why = callRunningCopy(bus, {}, timeoutMs);
  while (why.isEmpty() && handed < addresses.size()) {
    const QStringList next = addresses.mid(handed, part);
    why = callRunningCopy(bus, next, timeoutMs);
    if (why.isEmpty()) handed += next.size();
  }
  if (why.isEmpty()) return true;
  if (addresses.isEmpty())
    std::fprintf(stderr, "vidorra: the running copy did not take the request: %s\n", qPrintable(why));
  else
    std::fprintf(stderr,
                 "vidorra: the running copy took %lld of %lld addresses; the other %lld were not handed over: %s\n",
                 static_cast<long long>(handed), static_cast<long long>(addresses.size()),
                 static_cast<long long>(addresses.size() - handed), qPrintable(why));
  return false;
}

}  // namespace vidorra::desktop
