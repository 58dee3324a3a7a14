#include "app/desktop/addresses.h"

#include <array>
#include <optional>

#include "app/links/file_name.h"
#include "app/links/real_address.h"
#include "web/net/address.h"
#include "web/text/gbk.h"

namespace vidorra::desktop {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool endsWithIgnoringCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && lowered(s.substr(s.size() - tail.size())) == tail;
}

// Bytes below 0x21 (controls and the blank) and DEL never belong to an
// address handed over whole.
bool hasControlOrBlank(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool isValidUtf8(std::string_view s) { return utf8FromGbk(gbkFromUtf8(s)) == s; }

// Names of web pages rather than files to download.
bool isPageName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kPages = {".html", ".htm",  ".shtml", ".xhtml", ".php",
                                                             ".asp",  ".aspx", ".jsp",   ".cgi"};
  for (const std::string_view ext : kPages)
    if (endsWithIgnoringCase(name, ext)) return true;
  return false;
}

// A wrapped link as other programs hand it over: browsers may add a "/"
// after the Base64 text or write its "=" as "%3D".
links::DecodedLink decodeWrapped(const std::string& gbk) {
  links::DecodedLink d = links::decodeLink(gbk);
  if (d.wrapper == links::Wrapper::none || d.decoded) return d;
  const std::string unescaped = percentDecoded(gbk);
  for (std::string tried : {gbk, unescaped}) {
    if (!tried.empty() && tried.back() == '/') tried.pop_back();
    if (links::DecodedLink again = links::decodeLink(tried); again.decoded) return again;
  }
  return d;
}

}  // namespace

OutsideAddress classifyAddress(std::string_view utf8, std::string_view catalogueSiteBase) {
  OutsideAddress out;
  if (utf8.empty() || utf8.size() > kMaxOutsideAddressBytes || hasControlOrBlank(utf8) || !isValidUtf8(utf8))
    return out;
  const std::string gbk = gbkFromUtf8(utf8);
  const links::DecodedLink decoded = decodeWrapped(gbk);
  if (decoded.wrapper != links::Wrapper::none && !decoded.decoded) return out;
  const std::string& address = decoded.address;
  const std::string scheme = links::schemeOf(address);
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return out;
  const std::optional<net::Address> parts = net::parseAddress(address);
  if (!parts) return out;

  // An entry page of the catalogue site: the same site (scheme, host and
  // port), a page that is no list page. A wrapped link always means a
  // download.
  if (decoded.wrapper == links::Wrapper::none) {
    const std::optional<std::string> site = net::originOf(std::string(catalogueSiteBase));
    if (site && *site == parts->origin()) {
      const std::string path = lowered(parts->path);
      if (path == "/" || path.back() == '/' || isPageName(path)) {
        // The site's home, folders and list pages are not opened from outside.
        if (path.rfind("/list", 0) != 0 && isPageName(path)) {
          out.kind = OutsideAddress::Kind::entry;
          out.link = parts->pathAndQuery();
        }
        return out;
      }
    }
  }

  // A download link: its last path segment names a file.
  const std::string segment = parts->path.substr(parts->path.rfind('/') + 1);
  // The address is GBK text. Escaped bytes are UTF-8 where they form it
  // (as browsers escape), else the site's own GBK.
  std::string name = percentDecoded(segment);
  if (name != segment && isValidUtf8(name)) name = gbkFromUtf8(name);
  if (name.empty() || name.find('.') == std::string::npos || isPageName(name)) return out;
  const std::optional<std::string> safe = links::safeFileName(name);
  if (!safe) return out;
  out.kind = OutsideAddress::Kind::downloadLink;
  out.link = gbk;
  out.address = address;
  out.name = gbkFromUtf8(*safe);
  return out;
}

std::string shownAddress(std::string_view utf8, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      escaped += "\\x";
      escaped += kHex[u >> 4];
      escaped += kHex[u & 15];
    } else {
      escaped += c;
    }
  }
  // Cut in UTF-8, at the start of a character.
  if (escaped.size() > maxBytes) {
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80) --cut;
    escaped = escaped.substr(0, cut) + "...";
  }
  return gbkFromUtf8(escaped);
}

}  // namespace vidorra::desktop
