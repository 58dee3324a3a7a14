/*
 * Byte-level text helpers that fold only the letters A to Z and never consult a locale. The UTF-8
 * helpers share decodeUtf8: isValidUtf8 and escapeControls step through the text by the length it
 * returns, and a length of 0 marks one bad byte. trimBlanks steps by gbkCharLength, so a
 * double-byte character is kept or dropped whole.
 */
#include "web/text/text_helpers.h"

#include <climits>

#include "web/text/gbk.h"

namespace vidorra {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  return true;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The size check first turns the prefix test into a whole-text comparison; "AbC" and "abc" are
  // equal.
  return a.size() == b.size() && startsWithIgnoringAsciiCase(a, b);
}

int leadingWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Holding v at INT_MAX + 1 keeps a long digit run from overflowing, and still leaves room for
    // INT_MIN: "-2147483648" gives INT_MIN, "99999999999" gives INT_MAX.
    if (v > INT_MAX) v = INT_MAX + 1LL;  // stays small; held below
  }
  v = negative ? -v : v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

std::string trimSpaces(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  // Since a non-space exists, last is found too; "  ab " gives first 2, last 3, so substr(2, 2) is
  // "ab".
  return std::string(s.substr(first, last - first + 1));
}

namespace {

bool isBlankAt(std::string_view s, std::size_t i, std::size_t* length) {
  *length = gbkCharLength(s, i);
  // Only the double-byte pair A1 A1 counts as blank; a lead byte at the very end has length 1 and
  // is tested as a single byte.
  if (*length == 2) return s[i] == '\xA1' && s[i + 1] == '\xA1';  // full-width space
  const char c = s[i];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string trimBlanks(std::string_view s) {
  std::size_t begin = std::string_view::npos, end = 0;
  // Stepping by character length means a byte after a lead byte is never tested as a blank on its
  // own; end always marks the end of the last non-blank character.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    if (!isBlankAt(s, i, &n)) {
      if (begin == std::string_view::npos) begin = i;
      end = i + n;
    }
    i += n;
  }
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, end - begin));
}

bool hasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

bool isOpenableWebAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"})
    if (startsWithIgnoringAsciiCase(address, scheme)) return address.size() > scheme.size();
  return false;
}

bool startsWithHttpScheme(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

std::size_t decodeUtf8(const unsigned char* p, std::size_t avail, char32_t& cp) {
  if (avail == 0) return 0;
  const unsigned char c = p[0];
  std::size_t len;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (avail < len) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t v = c & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so this overlong form is rejected.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return len;
}

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t len = decodeUtf8(p + i, text.size() - i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string escapeControls(std::string_view utf8, bool keepLayout) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(p + i, utf8.size() - i, cp);
    // A bad byte has length 0 and can only take the "\x" form, so 0xFF becomes "\xff"; C0 controls
    // and DEL are one byte long, which makes ++i right here.
    if (len == 0 || cp < 0x20 || cp == 0x7F) {
      const unsigned char c = p[i];
      if (len != 0 && keepLayout && (c == '\n' || c == '\t')) out += static_cast<char>(c);
      else if (len != 0 && c == '\t') out += "\\t";
      else if (len != 0 && c == '\r') out += "\\r";
      else if (len != 0 && c == '\n') out += "\\n";
      else out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      ++i;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) out += {'\\', 'u', '0', '0', kHex[cp >> 4], kHex[cp & 15]};
    else if (cp == '\\') out += "\\\\";
    else out.append(utf8.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace vidorra
