// The demo service site: the plug-in list (a GBK page), the configuration
// page, the announcement page and the plug-in files the list points to.
#pragma once

#include <cstdint>
#include <string>

namespace httplib {
class Server;
}

namespace demo {

class ServiceSite {
 public:
  // selfBase: "http://host:port" of this site, used in download addresses.
  ServiceSite(std::uint64_t seed, std::string selfBase);
  void mount(httplib::Server& server);

  std::string pluginListPage() const;  // GBK bytes
  std::string configurationPage() const;
  std::string announcementPage() const;  // UTF-8

 private:
  std::uint64_t seed_;
  std::string selfBase_;
};

}  // namespace demo
