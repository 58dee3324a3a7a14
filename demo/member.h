// The demo member site: sign-in by form POST, sessions by cookie, the home
// page with the member's avatar, the welcome page with the member table,
// sign-out, avatars, register and member-centre pages. Answers are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace demo {

struct MemberAccount {
  std::string name;      // UTF-8
  std::string password;  // UTF-8 (ASCII for all accounts)
  int number = 0;        // member number
  int level = 0;         // permission group 1 to 8
  bool avatar = true;
  int memberTables = 1;  // member tables on the welcome page: 0, 1 or 2
  bool locked = false;
};

// The fixed demo accounts (also listed in demo/README.md).
const std::vector<MemberAccount>& memberAccounts();

// Decodes one urlencoded form value: "+" is a space, "%XY" a byte; a "%"
// not followed by two hex digits stays as it is.
std::string formDecode(const std::string& s);
// Splits an urlencoded body into its fields, in order, names and values
// decoded. A field without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body);

class MemberSite {
 public:
  // host: the host name the site answers as (the value of the check code
  // and the text inside the home-page title).
  MemberSite(std::uint64_t seed, std::string host);
  void mount(httplib::Server& server);

  std::string successMarker() const;  // the home page's title element

 private:
  struct Answer {
    std::string body;
    std::string setCookie;
  };
  std::optional<std::size_t> sessionAccount(const std::string& cookieHeader);
  std::string newSession(std::size_t account);
  bool endSession(const std::string& cookieHeader);
  std::string lastAddress(std::size_t account) const;

  std::string page(const std::string& title, const std::string& body) const;
  std::string homePage(std::optional<std::size_t> account) const;
  std::string welcomePage(std::optional<std::size_t> account) const;
  std::string centrePage(std::optional<std::size_t> account) const;
  std::string registerPage() const;
  std::string messagePage(const std::string& text) const;
  Answer signIn(const std::string& body);

  std::uint64_t seed_;
  std::string host_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> sessions_;
  std::uint64_t sessionCounter_ = 0;
  std::map<std::string, std::string> avatars_;  // path -> JPEG bytes
};

}  // namespace demo
