#include "text/convert.h"

#include <iconv.h>

#include <cerrno>

#include "text/gbk.h"

namespace vidorra {
namespace {

std::string_view upToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// Big5 (code page 950) to UTF-8; an invalid byte becomes "?".
std::string utf8FromBig5(std::string_view big5) {
  iconv_t cd = iconv_open("UTF-8", "CP950");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(big5.size(), '?');
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(big5.data());
  size_t inLeft = big5.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) { return gbkFromUtf8(upToZero(utf8)); }

std::string big5ToGbkSimplified(std::string_view big5) { return gbkFromUtf8(utf8FromBig5(upToZero(big5))); }

}  // namespace vidorra
