#include "web/text/convert.h"
#include "web/text/iconv_converter.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

using uchar = unsigned char;
constexpr std::size_t npos = std::string_view::npos;

// The text ends at its first zero byte.
std::string_view untilZero(std::string_view s) {
  const void* z = std::memchr(s.data(), 0, s.size());
  return z ? s.substr(0, static_cast<const char*>(z) - s.data()) : s;
}

// Length of the GBK character at s[i]: 2 for a lead byte followed by a
// trail byte, else 1. A trail byte is never below 0x40, so the position
// after any byte below 0x40 is always a character boundary.
inline std::size_t charLen(const uchar* s, std::size_t n, std::size_t i) {
  const uchar c = s[i];
  if (c < 0x81 || c == 0xFF || i + 1 >= n) return 1;
  const uchar t = s[i + 1];
  return (t >= 0x40 && t != 0x7F && t != 0xFF) ? 2 : 1;
}

inline bool isAsciiLetter(uchar c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Finds a needle in GBK text. Candidates are found with memchr/memmem and
// then checked against the character boundaries, which are tracked with a
// cursor that only moves forward: a boundary is found again by stepping
// back to the nearest byte below 0x40 and walking forward from there.
class Searcher {
 public:
  Searcher(std::string_view needle, bool caseSensitive) : needle_(needle), caseSensitive_(caseSensitive) {
    const auto* p = reinterpret_cast<const uchar*>(needle.data());
    const std::size_t m = needle.size();
    if (!caseSensitive_) folded_.assign(needle);
    std::size_t i = 0;
    while (i < m) {
      const std::size_t l = charLen(p, m, i);
      if (l == 1) {
        if (!caseSensitive_ && isAsciiLetter(p[i])) {
          folded_[i] = static_cast<char>(p[i] | 0x20);
          foldable_ = true;
        } else if (anchor_ == npos) {
          anchor_ = i;
        }
        if (i + 1 == m && p[i] >= 0x81 && p[i] != 0xFF) endsWithLead_ = true;
      } else if (anchor_ == npos) {
        anchor_ = i;
      }
      i += l;
    }
    if (!caseSensitive_) {
      // Mark which bytes fold: a letter that is a character of its own.
      foldMask_.assign(m, '\0');
      i = 0;
      while (i < m) {
        const std::size_t l = charLen(p, m, i);
        if (l == 1 && isAsciiLetter(p[i])) foldMask_[i] = 1;
        i += l;
      }
    }
  }

  // First match at or after `from`, which must be a character boundary.
  std::size_t find(std::string_view text, std::size_t from) const {
    const auto* s = reinterpret_cast<const uchar*>(text.data());
    const std::size_t n = text.size();
    const std::size_t m = needle_.size();
    if (m == 0 || from > n || n - from < m) return npos;
    std::size_t cursor = from;
    std::size_t p = from;
    while (p + m <= n) {
      const std::size_t cand = candidate(s, n, p);
      if (cand == npos) return npos;
      if (atBoundary(s, n, cursor, cand) && endsOnBoundary(s, n, cand)) return cand;
      p = cand + 1;
    }
    return npos;
  }

 private:
  // Next position >= p whose bytes equal the needle (letters folded when
  // case is ignored), boundaries not yet considered.
  std::size_t candidate(const uchar* s, std::size_t n, std::size_t p) const {
    const std::size_t m = needle_.size();
    if (caseSensitive_ || !foldable_) {
      const void* hit = memmem(s + p, n - p, needle_.data(), m);
      return hit ? static_cast<const uchar*>(hit) - s : npos;
    }
    const auto* nd = reinterpret_cast<const uchar*>(folded_.data());
    if (anchor_ != npos) {
      const uchar a = nd[anchor_];
      std::size_t q = p + anchor_;
      const std::size_t last = n - m + anchor_;  // last position the anchor may take
      while (q <= last) {
        const void* hit = std::memchr(s + q, a, last + 1 - q);
        if (!hit) return npos;
        const std::size_t h = static_cast<const uchar*>(hit) - s;
        const std::size_t c = h - anchor_;
        if (equalsFolded(s + c)) return c;
        q = h + 1;
      }
      return npos;
    }
    // Every byte of the needle is a letter: scan for the first in both cases.
    const uchar first = nd[0];
    for (std::size_t c = p; c + m <= n; ++c) {
      if ((s[c] | 0x20) == first && equalsFolded(s + c)) return c;
    }
    return npos;
  }

  bool equalsFolded(const uchar* t) const {
    const auto* nd = reinterpret_cast<const uchar*>(folded_.data());
    const std::size_t m = folded_.size();
    for (std::size_t i = 0; i < m; ++i) {
      const uchar c = foldMask_[i] ? static_cast<uchar>(t[i] | 0x20) : t[i];
      if (c != nd[i]) return false;
    }
    return true;
  }

  static bool atBoundary(const uchar* s, std::size_t n, std::size_t& cursor, std::size_t p) {
    if (p == cursor) return true;
    std::size_t q = p;
    while (q > cursor && s[q - 1] >= 0x40) --q;
    while (q < p) q += charLen(s, n, q);
    cursor = q;
    return q == p;
  }

  // A needle that ends in a lone lead byte must not take the lead byte of
  // a double-byte character of the text.
  bool endsOnBoundary(const uchar* s, std::size_t n, std::size_t c) const {
    if (!endsWithLead_) return true;
    const std::size_t last = c + needle_.size() - 1;
    return charLen(s, n, last) == 1;
  }

  std::string_view needle_;
  bool caseSensitive_;
  bool foldable_ = false;
  bool endsWithLead_ = false;
  std::size_t anchor_ = npos;  // first byte that is compared exactly
  std::string folded_;
  std::string foldMask_;
};

// Replaces, from byte offset `from` on, at most `count` occurrences
// (negative = all) of `find` by `replacement`.
std::string replaceStep(std::string_view text, std::string_view find, std::string_view replacement, std::size_t from,
                        long count, bool caseSensitive) {
  const Searcher searcher(find, caseSensitive);
  std::size_t pos = searcher.find(text, from);
  if (pos == npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + (replacement.size() > find.size() ? 64 * replacement.size() : 0));
  std::size_t last = 0;
  while (pos != npos && count != 0) {
    out.append(text.data() + last, pos - last);
    out.append(replacement);
    last = pos + find.size();
    if (count > 0) --count;
    if (count == 0) break;
    pos = searcher.find(text, last);
  }
  out.append(text.data() + last, text.size() - last);
  return out;
}

// ---- code-page conversion ----

const char* iconvName(int codePage) {
  switch (codePage) {
    case 0:
    case 936: return "CP936";
    case 950: return "CP950";
    default: return nullptr;
  }
}

detail::Iconv& toUtf16Converter(int codePage) {
  if (codePage == 950) {
    thread_local detail::Iconv big5("UTF-16LE", "CP950");
    return big5;
  }
  thread_local detail::Iconv gbk("UTF-16LE", "CP936");
  return gbk;
}

detail::Iconv& fromUtf16Converter(int codePage) {
  if (codePage == 950) {
    thread_local detail::Iconv big5("CP950", "UTF-16LE");
    return big5;
  }
  thread_local detail::Iconv gbk("CP936", "UTF-16LE");
  return gbk;
}

void putUnit(std::string& out, char16_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

void putUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-16 units up to (not including) the first zero unit.
std::string_view unitsUntilZero(std::string_view utf16) {
  const std::size_t n = utf16.size() / 2 * 2;
  for (std::size_t i = 0; i < n; i += 2) {
    if (utf16[i] == 0 && utf16[i + 1] == 0) return utf16.substr(0, i);
  }
  return utf16.substr(0, n);
}

inline char16_t unitAt(std::string_view u, std::size_t i) {
  return static_cast<char16_t>(static_cast<uchar>(u[i]) | (static_cast<uchar>(u[i + 1]) << 8));
}

// Bytes to drop at an unconvertible UTF-16 position: a surrogate pair
// counts as one character.
std::size_t utf16Skip(const uchar* p, std::size_t left) {
  if (left >= 4) {
    const unsigned hi = p[0] | (p[1] << 8), lo = p[2] | (p[3] << 8);
    if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) return 4;
  }
  return 2;
}

// Bytes to drop at an unconvertible position of GBK or Big5 input.
std::size_t dbcsSkip(const uchar* p, std::size_t left) { return charLen(p, left, 0); }

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<uchar>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::size_t gbkFind(std::string_view text, std::string_view needle, std::size_t from, bool caseSensitive) {
  return Searcher(needle, caseSensitive).find(text, from);
}

std::string toUtf16(std::string_view text, int codePage) {
  text = untilZero(text);
  std::string out;
  if (codePage == 65001) {
    out.reserve(text.size() * 2 + 2);
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      if (p[i] < 0x80) {
        putUnit(out, p[i++]);
        continue;
      }
      char32_t cp;
      const std::size_t len = decodeUtf8(p + i, n - i, cp);
      if (len == 0) {
        putUnit(out, 0xFFFD);
        ++i;
      } else if (cp >= 0x10000) {
        cp -= 0x10000;
        putUnit(out, static_cast<char16_t>(0xD800 + (cp >> 10)));
        putUnit(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        i += len;
      } else {
        putUnit(out, static_cast<char16_t>(cp));
        i += len;
      }
    }
  } else if (iconvName(codePage)) {
    out = toUtf16Converter(codePage).run(text, std::string_view("?\0", 2), dbcsSkip);
  }
  out.append(2, '\0');
  return out;
}

std::string fromUtf16(std::string_view utf16, int codePage) {
  const std::string_view units = unitsUntilZero(utf16);
  if (codePage == 65001) {
    std::string out;
    out.reserve(units.size() * 3 / 2);
    const std::size_t n = units.size();
    std::size_t i = 0;
    while (i < n) {
      const char16_t u = unitAt(units, i);
      i += 2;
      if (u >= 0xD800 && u <= 0xDBFF && i < n) {
        const char16_t lo = unitAt(units, i);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          putUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (lo - 0xDC00));
          i += 2;
          continue;
        }
      }
      putUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
    }
    return out;
  }
  if (!iconvName(codePage)) return {};
  return fromUtf16Converter(codePage).run(units, "?", utf16Skip);
}

std::string utf8ToGbk(std::string_view text) {
  text = untilZero(text);
  if (isAscii(text)) return std::string(text);
  // Same result as toUtf16(text, 65001) then fromUtf16(..., 936): every
  // byte of a bad sequence and every character GBK lacks becomes "?".
  return gbkFromUtf8(text);
}

std::string textBetween(std::string_view text, std::string& left, std::string& right, int start, bool caseSensitive) {
  const std::string& quoteMarker = "#引号"_gbk;
  if (left.find(quoteMarker) != std::string::npos) {
    left = replaceStep(left, quoteMarker, "\"", 0, -1, true);
  }
  if (right.find(quoteMarker) != std::string::npos) {
    right = replaceStep(right, quoteMarker, "\"", 0, -1, true);
  }
  text = untilZero(text);
  const std::string_view l = untilZero(left), r = untilZero(right);
  if (l.empty() || r.empty()) return {};
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return {};
  const std::size_t at = Searcher(l, caseSensitive).find(text, from);
  if (at == npos) return {};
  const std::string_view rest = text.substr(at + l.size());
  const std::size_t end = Searcher(r, caseSensitive).find(rest, 0);
  if (end == npos) return {};
  return std::string(rest.substr(0, end));
}

std::string replaceMany(std::string_view text, std::initializer_list<ReplacePair> pairs,
                        const ReplaceOptions& options) {
  std::string current(untilZero(text));
  if (options.count == 0) return current;
  const std::size_t from = options.start <= 1 ? 0 : static_cast<std::size_t>(options.start) - 1;
  int step = 0;
  for (const ReplacePair& pair : pairs) {
    if (++step > 5) break;
    const std::string_view find = untilZero(pair.find);
    if (find.empty() || from >= current.size()) continue;
    current = replaceStep(current, find, untilZero(pair.replacement), from, options.count, options.caseSensitive);
  }
  return current;
}

}  // namespace vidorra
