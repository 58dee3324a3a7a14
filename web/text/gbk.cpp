#include "web/text/gbk.h"
#include "web/text/iconv_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

// Length of the GBK character at p: 1 for ASCII, 2 for a lead byte with a
// valid trail byte, 0 when the bytes are not a GBK character.
std::size_t gbkSequenceLength(const unsigned char* p, std::size_t avail) {
  if (p[0] < 0x80) return 1;
  if (p[0] == 0x80 || p[0] == 0xFF || avail < 2) return 0;
  const unsigned char t = p[1];
  if (t < 0x40 || t == 0x7F || t == 0xFF) return 0;
  return 2;
}

std::string gbkFromUtf8Slow(std::string_view utf8) {
  thread_local detail::Iconv conv("CP936", "UTF-8");
  return conv.run(utf8, "?", [](const unsigned char* p, std::size_t avail) {
    char32_t ignored;
    const std::size_t n = decodeUtf8(p, avail, ignored);
    return n == 0 ? std::size_t{1} : n;  // unrepresentable char or bad byte
  });
}

std::string utf8FromGbkSlow(std::string_view gbk) {
  thread_local detail::Iconv conv("UTF-8", "CP936");
  return conv.run(gbk, "\xEF\xBF\xBD", [](const unsigned char* p, std::size_t avail) {
    const std::size_t n = gbkSequenceLength(p, avail);
    return n == 0 ? std::size_t{1} : n;
  });
}

#include "web/text/gbk_table.inc"

// Tables for the double-byte GBK characters, made once from the table
// generated from iconv (gbk_table.inc), so that the fast paths below give
// exactly iconv's answers: GBK code to UTF-16 unit, and UTF-16 unit to the
// GBK code iconv writes for it. A zero entry means "ask iconv", which then
// handles the character alone.
struct GbkTables {
  static constexpr int kTrails = 0xFF - 0x40;  // trail bytes 0x40..0xFE
  std::uint16_t toUnicode[126 * kTrails] = {};
  std::uint16_t fromUnicode[0x10000] = {};
  // The UTF-8 bytes of toUnicode's entries, low byte first, and their count
  // in the top byte.
  std::uint32_t toUtf8[126 * kTrails] = {};

  GbkTables() {
    static_assert(sizeof kGbkUnits / sizeof kGbkUnits[0] == 126 * kTrails);
    for (int index = 0; index < 126 * kTrails; ++index) {
      const std::uint16_t unit = kGbkUnits[index];
      if (unit == 0) continue;
      toUnicode[index] = unit;
      toUtf8[index] = unit < 0x800 ? (0xC0u | (unit >> 6)) | ((0x80u | (unit & 0x3F)) << 8) | (2u << 24)
                                   : (0xE0u | (unit >> 12)) | ((0x80u | ((unit >> 6) & 0x3F)) << 8) |
                                         ((0x80u | (unit & 0x3F)) << 16) | (3u << 24);
      // iconv writes the first code that reads as a unit, but for the few
      // listed after.
      if (fromUnicode[unit] == 0)
        fromUnicode[unit] = static_cast<std::uint16_t>(((index / kTrails + 0x81) << 8) | (index % kTrails + 0x40));
    }
    for (const auto& written : kGbkWrittenCodes)
      if (written[0] != 0) fromUnicode[written[0]] = written[1];
  }
};

const GbkTables& gbkTables() {
  static const GbkTables tables;  // read-only after this
  return tables;
}

// Copies the run of ASCII bytes from p[i] on to out, eight at a time;
// moves i past it and returns how many bytes it copied.
inline std::size_t copyAsciiRun(const unsigned char* p, std::size_t n, std::size_t& i, char* out) {
  const std::size_t start = i;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    std::memcpy(out + (i - start), p + i, 8);
    i += 8;
  }
  return i - start;
}

}  // namespace

std::string gbkFromUtf8(std::string_view utf8) {
  const GbkTables& t = gbkTables();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  out.resize(n + 8);
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < n) {
    used += copyAsciiRun(p, n, i, out.data() + used);
    while (i < n && p[i] < 0x80) out[used++] = static_cast<char>(p[i++]);
    if (i >= n) break;
    // Two- and three-byte sequences, the only ones GBK characters take.
    const unsigned char c = p[i];
    unsigned cp = 0;
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) len = 3;
    }
    if (len != 0) {
      if (const std::uint16_t code = t.fromUnicode[cp]) {
        out[used++] = static_cast<char>(code >> 8);
        out[used++] = static_cast<char>(code & 0xFF);
        i += len;
        continue;
      }
    }
    // Everything else (not UTF-8, or a character without a table entry)
    // goes through iconv on its own.
    char32_t ignored;
    len = decodeUtf8(p + i, n - i, ignored);
    if (len == 0) len = 1;
    const std::string part = gbkFromUtf8Slow(utf8.substr(i, len));
    if (out.size() < used + part.size() + 8) out.resize((out.size() + part.size()) * 2);
    out.replace(used, part.size(), part);
    used += part.size();
    i += len;
  }
  out.resize(used);
  return out;
}

std::string utf8FromGbk(std::string_view gbk) {
  const GbkTables& t = gbkTables();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t n = gbk.size();
  // Every byte at or above 0x80 grows into at most three output bytes.
  // They are counted eight at a time: the top bits, summed by a multiply.
  std::size_t high = 0, k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k, 8);
    high += (((w >> 7) & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56;
  }
  for (; k < n; ++k) high += p[k] >> 7;
  std::string out;
  out.resize(n + 2 * high + 4);
  char* o = out.data();
  std::size_t i = 0;
  while (i < n) {
    o += copyAsciiRun(p, n, i, o);
    while (i < n && p[i] < 0x80) *o++ = static_cast<char>(p[i++]);
    if (i >= n) break;
    const unsigned char c = p[i];
    std::size_t len = 1;
    if (c >= 0x81 && c <= 0xFE && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE && p[i + 1] != 0x7F) {
      len = 2;
      if (const std::uint32_t u = t.toUtf8[(c - 0x81) * GbkTables::kTrails + (p[i + 1] - 0x40)]) {
        // Writes four bytes (the buffer has room) and keeps two or three.
        const std::uint32_t bytes = u & 0xFFFFFF;
        std::memcpy(o, &bytes, 4);
        o += u >> 24;
        i += 2;
        continue;
      }
    }
    // Not in the table: iconv alone on this character (at most three bytes out).
    const std::string part = utf8FromGbkSlow(gbk.substr(i, len));
    const std::size_t room = out.size() - static_cast<std::size_t>(o - out.data());
    const std::size_t take = part.size() <= room ? part.size() : room;
    std::memcpy(o, part.data(), take);
    o += take;
    i += len;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace vidorra

namespace vidorra {

bool gbkEqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    const std::size_t la = gbkCharLength(a, i);
    if (la != gbkCharLength(b, i)) return false;
    if (la == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else {
      if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    i += la;
  }
  return true;
}

}  // namespace vidorra
