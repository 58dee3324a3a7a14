// One copy of the program per desktop session. The first copy owns the
// name io.github.vidorra.Vidorra on the session bus and serves the
// desktop's org.freedesktop.Application interface at /io/github/vidorra/Vidorra;
// a later launch hands its addresses to it (Open, or Activate without
// addresses) and ends. Without a session bus every launch runs alone.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <functional>
#include <optional>

class QTimer;

namespace vidorra::desktop {

inline constexpr char kBusName[] = "io.github.vidorra.Vidorra";
inline constexpr char kObjectPath[] = "/io/github/vidorra/Vidorra";
inline constexpr char kInterface[] = "org.freedesktop.Application";

// What a launch asks of the running window.
struct Request {
  QStringList addresses;       // to open; empty: only raise the window
  QString activationToken;     // Wayland's xdg-activation token the launch was started with, if any
  std::size_t turnedAway = 0;  // addresses turned away since the last request while the window was busy
};

// The platform data a launch passes along: the activation token it was
// started with (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID).
QVariantMap launchPlatformData();

// The service object of the first copy. Calls that come while the window
// cannot take them (before a handler is set, while the handler runs, while
// it is not ready) wait, merged into one request in their order, and go to
// the handler together: a burst of calls is handled once. At most
// kMaxWaitingAddresses addresses wait; a call that does not fit is answered
// with an error and counted, and the next request says how many were
// turned away.
class ApplicationService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  enum class Claim { owned, taken, noBus };

  explicit ApplicationService(QObject* parent = nullptr);
  ~ApplicationService() override;

  // Serves the interface on `bus` and asks for the name there without
  // queueing: owned, taken by another copy, or no bus to ask.
  Claim claim(QDBusConnection bus);

  // Where requests go from now on (on the event loop, one at a time, after
  // the call that brought them was answered). Requests kept so far follow.
  // While `ready` (when given) says no, requests with addresses wait and it
  // is asked again a moment later.
  void setHandler(std::function<void(const Request&)> handler, std::function<bool()> ready = {});

  // A request made inside the program (the first copy's own command line).
  // False when its addresses do not fit beside those waiting: nothing of
  // it is kept, and its addresses are counted as turned away.
  bool post(Request request);

  // How many addresses wait for the handler.
  std::size_t waitingAddresses() const { return waiting_ ? static_cast<std::size_t>(waiting_->addresses.size()) : 0; }

 public Q_SLOTS:
  Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
  Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
  Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                   const QVariantMap& platformData);

 private:
  void deliverLater();
  void deliver();

  std::function<void(const Request&)> handler_;
  std::function<bool()> ready_;
  std::optional<Request> waiting_;
  std::size_t turnedAway_ = 0;
  bool delivering_ = false;
  QTimer* retry_ = nullptr;
  QString busName_;
  bool registered_ = false;
  QDBusConnection bus_{QString()};
};

// Hands the addresses to the copy owning the name on `bus` (Open, in parts
// of at most kMaxAddressesPerCall in their order, or Activate when there
// are none), waiting at most `timeoutMs` for each answer. False when no copy
// answered or it refused a part: the parts after it are not sent, and
// stderr says how many addresses were handed over and why the rest were not.
bool handOver(QDBusConnection bus, const QStringList& addresses, int timeoutMs = 10000);

}  // namespace vidorra::desktop
