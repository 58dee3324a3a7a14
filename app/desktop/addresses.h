// What an address handed to the program from outside (its command line, or
// another program through the desktop's Open call) is: a download link, an
// entry page of the catalogue site, or something the program does not open.
// Pure functions over text: no window, no network.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidorra::desktop {

// The longest address taken from outside, in bytes; a longer one is refused
// whole (no page or download tool takes one that long, and it would only
// flood the window).
inline constexpr std::size_t kMaxOutsideAddressBytes = 8192;

struct OutsideAddress {
  enum class Kind {
    downloadLink,  // an http, https or ftp file, plain or wrapped
    entry,         // an entry page of the catalogue site
    refused,       // anything else
  };
  Kind kind = Kind::refused;
  std::string link;     // GBK: downloadLink the link as given, entry the site-relative address
  std::string address;  // GBK: downloadLink the real address behind the link
  std::string name;     // GBK: downloadLink its file name
};

// Classifies one address (UTF-8, as desktops and command lines pass them).
// `catalogueSiteBase` is the catalogue site's base address (GBK, as in the
// settings). An address on the catalogue site's scheme, host and port whose
// path is a page other than a list page is an entry; a download link is an
// http, https or ftp address (after unwrapping a thunder://, flashget:// or
// qqdl:// link) with a host and a file name that is not a web page. Empty,
// overlong addresses, addresses holding control characters or blanks, file
// paths, other hosts' pages and wrapped links that do not decode are refused.
OutsideAddress classifyAddress(std::string_view utf8, std::string_view catalogueSiteBase);

// An address from outside as a message or the status bar shows it (GBK):
// control characters written as \xNN, and cut with "..." after `maxBytes`
// bytes (never inside a character).
std::string shownAddress(std::string_view utf8, std::size_t maxBytes = 120);

}  // namespace vidorra::desktop
