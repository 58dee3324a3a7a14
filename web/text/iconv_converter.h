// A per-thread iconv converter for one direction, shared by the text
// conversions. Internal to the text library.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vidorra::detail {

// An iconv descriptor for one direction, kept per thread: opening one is
// costly and a descriptor carries state, so threads must not share one.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts `in`. Where iconv rejects the input, onError(p, left) tells
  // how many input bytes to drop (0 = stop converting) and `replacement`
  // is written in their place.
  template <typename OnError>
  std::string run(std::string_view in, std::string_view replacement, OnError onError) {
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    std::size_t used = 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (left > 0) {
      char* dst = out.data() + used;
      std::size_t room = out.size() - used;
      const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      used = out.size() - room;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      std::size_t skip = onError(reinterpret_cast<const unsigned char*>(src), left);
      if (skip == 0) break;
      if (skip > left) skip = left;
      src += skip;
      left -= skip;
      if (out.size() - used < replacement.size() + 8) out.resize(out.size() * 2 + replacement.size());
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

}  // namespace vidorra::detail
