/*
 * Turns links wrapped for a download tool back into their plain address, and gives every address
 * the form it has when it leaves the program. decodeLink picks the wrapper from a case-insensitive
 * prefix, Base64-decodes the payload with decodeBase64, strips the markers with unwrap, checks the
 * result with isWrappableAddress and reads the bytes back as GBK text. realAddress forwards to it.
 * exportedAddress converts GBK to percent-encoded UTF-8, and schemeOf and aria2CanFetch classify
 * that exported form. All functions are free of shared state.
 */
#include "app/links/real_address.h"

#include <cstdint>

#include "web/text/convert.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra::links {
namespace {

// An address the wrappers may hold: http, https or ftp with something after
// the scheme, and no control character anywhere.
bool isWrappableAddress(std::string_view s) { return !hasControlCharacter(s) && isOpenableWebAddress(s); }

// Maps one character of the standard alphabet to its 6-bit value; -1 rejects every other
// character, including "=".
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The decoded bytes as GBK text: through UTF-16 and back, so a byte that
// starts no GBK character (half a character, a stray trail byte) becomes "?".
std::string asGbkText(std::string_view bytes) { return fromUtf16(toUtf16(bytes, 936), 936); }

std::optional<std::string> unwrap(std::string_view decoded, std::string_view head, std::string_view tail) {
  // Without this check head and tail could overlap. "AAZ" with head "AA" and tail "ZZ" is rejected
  // here, while "AAZZ" passes and gives an empty inner text, which isWrappableAddress then
  // rejects.
  if (decoded.size() < head.size() + tail.size()) return std::nullopt;
  if (decoded.substr(0, head.size()) != head || decoded.substr(decoded.size() - tail.size()) != tail)
    return std::nullopt;
  return std::string(decoded.substr(head.size(), decoded.size() - head.size() - tail.size()));
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=' && text.size() - end < 2) --end;
  const std::string_view body = text.substr(0, end);
  const std::size_t padding = text.size() - end;
  // A length of 4k+1 leaves only 6 bits after the last full byte, which no encoder produces.
  if (body.size() % 4 == 1) return std::nullopt;
  // Padding is allowed only when it completes a 4-character group: "QQ==" gives body 2 plus
  // padding 2, which is 4 and passes, while "QQ=" gives 3 and fails.
  if (padding > 0 && (body.size() + padding) % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(body.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : body) {
    const int v = base64Value(c);
    if (v < 0) return std::nullopt;
    // bits is never masked. Only its low count+8 bits are read, and unsigned overflow wraps. For
    // "QQ": 16, then 16<<6|16 = 1040 with count 12, so count becomes 4 and one byte (1040>>4)&0xFF
    // = 65 is written.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  // One leftover byte gives two characters and "=="; two give three characters and "=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

DecodedLink decodeLink(std::string_view link) {
  // The wrapper field is set even when decoding later fails, so a caller can tell a broken wrapped
  // link from a plain one.
  DecodedLink out{std::string(link), Wrapper::none, false};
  std::string_view payload;
  std::optional<std::string> inner;
  if (startsWithIgnoringAsciiCase(link, "thunder://")) {
    out.wrapper = Wrapper::thunder;
    // 10, 11 and 7 are the lengths of the three prefixes, so only the Base64 payload is decoded.
    if (auto bytes = decodeBase64(link.substr(10))) inner = unwrap(*bytes, "AA", "ZZ");
  } else if (startsWithIgnoringAsciiCase(link, "flashget://")) {
    out.wrapper = Wrapper::flashget;
    payload = link.substr(11);
    // Everything from the first "&" on is dropped. With no "&", find gives npos and substr keeps
    // the whole payload.
    payload = payload.substr(0, payload.find('&'));
    if (auto bytes = decodeBase64(payload)) inner = unwrap(*bytes, "[FLASHGET]", "[FLASHGET]");
  } else if (startsWithIgnoringAsciiCase(link, "qqdl://")) {
    out.wrapper = Wrapper::qqdl;
    inner = decodeBase64(link.substr(7));
  }
  // The check runs on the raw decoded bytes, before the GBK round trip could turn bytes into "?".
  if (!inner || !isWrappableAddress(*inner)) return out;
  out.address = asGbkText(*inner);
  out.decoded = true;
  return out;
}

std::string realAddress(std::string_view link) { return decodeLink(link).address; }

std::string exportedAddress(std::string_view gbkAddress) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = utf8FromGbk(gbkAddress);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // Every byte at or below space, and every byte from DEL upward, is escaped, so each non-ASCII
    // UTF-8 byte such as 0xE4 becomes "%E4". A "%" already in the address passes through
    // unchanged.
    if (u <= 0x20 || u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string schemeOf(std::string_view address) {
  std::string scheme;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (c == ':') return i == 0 ? std::string() : scheme;
    // The first character must be a letter; digits, "+", "-" and "." are accepted only after it.
    if (!letter && !(other && i > 0)) return {};
    scheme += lowerAscii(c);
  }
  return {};
}

bool aria2CanFetch(std::string_view address) {
  const std::string scheme = schemeOf(address);
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "sftp") return false;
  // "http:" alone or "http:x" names nothing to fetch.
  return address.size() > scheme.size() + 3 && address.substr(scheme.size(), 3) == "://";
}

}  // namespace vidorra::links
