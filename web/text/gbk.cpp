#include "text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace vidorra {
namespace {

// Length of the well-formed UTF-8 sequence at p, or 0 when the bytes there
// are not one.
std::size_t utf8SequenceLength(const unsigned char* p, std::size_t avail) {
  const unsigned char c = p[0];
  std::size_t len;
  unsigned min;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; }
  else return 0;
  if (avail < len) return 0;
  unsigned cp = c & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Length of the GBK character at p: 1 for ASCII, 2 for a lead byte with a
// valid trail byte, 0 when the bytes are not a GBK character.
std::size_t gbkSequenceLength(const unsigned char* p, std::size_t avail) {
  if (p[0] < 0x80) return 1;
  if (p[0] == 0x80 || p[0] == 0xFF || avail < 2) return 0;
  const unsigned char t = p[1];
  if (t < 0x40 || t == 0x7F || t == 0xFF) return 0;
  return 2;
}

// One iconv descriptor per thread and direction: opening one is costly and
// a descriptor keeps shift state, so it must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of in; at a position iconv rejects, `skip` tells how many
  // input bytes to drop and `replacement` is written in their place.
  template <typename SkipFn>
  std::string run(std::string_view in, std::string_view replacement, SkipFn skip) {
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: an input sequence that cannot be converted.
      std::size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
      if (n == 0 || n > srcLeft) n = 1;
      src += n;
      srcLeft -= n;
      if (out.size() - used < replacement.size() + 8) out.resize(out.size() * 2);
      out.replace(used, replacement.size(), replacement);
      used += replacement.size();
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string gbkFromUtf8(std::string_view utf8) {
  thread_local Converter conv("CP936", "UTF-8");
  return conv.run(utf8, "?", [](const unsigned char* p, std::size_t avail) {
    const std::size_t n = utf8SequenceLength(p, avail);
    return n == 0 ? std::size_t{1} : n;  // unrepresentable char or bad byte
  });
}

std::string utf8FromGbk(std::string_view gbk) {
  thread_local Converter conv("UTF-8", "CP936");
  return conv.run(gbk, "\xEF\xBF\xBD", [](const unsigned char* p, std::size_t avail) {
    const std::size_t n = gbkSequenceLength(p, avail);
    return n == 0 ? std::size_t{1} : n;
  });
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
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    i += la;
  }
  return true;
}

}  // namespace vidorra
