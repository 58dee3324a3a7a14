// GBK text inside the system.
//
// Every text the program handles internally is a std::string holding GBK
// (code page 936) bytes. Source files are UTF-8, so a literal of the
// system's own text is written as "..."_gbk: it is converted to GBK once,
// the first time that expression runs, and the same string is reused after.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vidorra {

// Converts UTF-8 bytes to GBK. Invalid UTF-8 bytes and characters GBK
// cannot hold become "?". The whole input is converted, zero bytes included.
std::string gbkFromUtf8(std::string_view utf8);

// Converts GBK bytes to UTF-8. A byte sequence that is not GBK becomes
// U+FFFD. The whole input is converted, zero bytes included.
std::string utf8FromGbk(std::string_view gbk);

namespace detail {
template <std::size_t N>
struct FixedUtf8 {
  char bytes[N]{};
  constexpr FixedUtf8(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};
}  // namespace detail

inline namespace literals {
// "加载"_gbk is the GBK form of the UTF-8 literal, converted once.
template <detail::FixedUtf8 S>
const std::string& operator""_gbk() {
  static const std::string converted = gbkFromUtf8(S.view());
  return converted;
}
}  // namespace literals

}  // namespace vidorra

namespace vidorra {

// Byte length of the character that starts at s[i]: 2 for a GBK lead byte
// followed by another byte, else 1.
inline std::size_t gbkCharLength(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
}

// Whole-text comparison of two GBK texts that folds only the Latin letters
// A to Z; the bytes of a double-byte character are compared exactly.
bool gbkEqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vidorra
