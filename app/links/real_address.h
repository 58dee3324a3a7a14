// Real addresses of download links.
//
// Download pages often wrap a plain address for one download tool:
//   thunder://  + Base64 of "AA" + address + "ZZ"
//   flashget:// + Base64 of "[FLASHGET]" + address + "[FLASHGET]", an
//                 optional "&..." after the Base64 being ignored
//   qqdl://     + Base64 of the address
// The functions here turn such links back into the address behind them,
// and give every address the form it has when it leaves the program.
// Pure functions over GBK text: no page, no window, no network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidorra::links {

enum class Wrapper { none, thunder, flashget, qqdl };

struct DecodedLink {
  std::string address;              // the real address (GBK), or the link as it was
  Wrapper wrapper = Wrapper::none;  // the wrapper the link carries, decoded or not
  bool decoded = false;             // true when `address` came out of the wrapper
};

// Decodes a wrapped link. A link without a wrapper, and one whose wrapper
// does not decode (bad Base64, missing markers, decoded text that is not an
// http, https or ftp address, or that holds control characters), comes back
// unchanged. The decoded bytes are taken as GBK; bytes that are no GBK
// character become "?", as in every other conversion of page text.
DecodedLink decodeLink(std::string_view link);

// decodeLink(link).address.
std::string realAddress(std::string_view link);

// Standard Base64 (A-Z a-z 0-9 + /), "=" padding optional; nullopt for
// any other character, misplaced padding or an impossible length.
std::optional<std::string> decodeBase64(std::string_view text);
// Standard Base64 with padding.
std::string encodeBase64(std::string_view bytes);

// The address as it leaves the program (file, clipboard, aria2): UTF-8
// with every byte outside printable ASCII, and the space, written as %XX.
// A byte sequence that is no GBK character becomes U+FFFD first.
std::string exportedAddress(std::string_view gbkAddress);

// The scheme of an address in lower case ("http", "ed2k", "magnet"); empty
// when the address does not begin with one followed by ":".
std::string schemeOf(std::string_view address);

// True for the addresses aria2 fetches on its own: http, https, ftp, sftp.
bool aria2CanFetch(std::string_view address);

}  // namespace vidorra::links
