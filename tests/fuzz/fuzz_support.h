// Helpers shared by the fuzz harnesses: splitting one input into parts
// and a slow, obviously correct GBK search to check the fast one against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Splits the input at each "\xFF\xFE" pair into at most `parts` texts.
inline std::vector<std::string> split(std::string_view in, std::size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const std::size_t at = in.find("\xFF\xFE");
    if (at == std::string_view::npos) break;
    out.emplace_back(in.substr(0, at));
    in.remove_prefix(at + 2);
  }
  out.emplace_back(in);
  out.resize(parts);
  return out;
}

inline std::string untilZero(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

inline std::size_t charLen(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x81 || c == 0xFF || i + 1 >= s.size()) return 1;
  const auto t = static_cast<unsigned char>(s[i + 1]);
  return (t >= 0x40 && t != 0x7F && t != 0xFF) ? 2 : 1;
}

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares character by character from a boundary of the text.
inline bool matchesAt(std::string_view text, std::size_t i, std::string_view needle, bool cs) {
  std::size_t j = 0;
  while (j < needle.size()) {
    if (i >= text.size()) return false;
    const std::size_t ln = charLen(needle, j), lt = charLen(text, i);
    if (ln != lt) return false;
    if (ln == 1) {
      if (cs ? text[i] != needle[j] : fold(text[i]) != fold(needle[j])) return false;
    } else if (text.substr(i, 2) != needle.substr(j, 2)) {
      return false;
    }
    i += lt;
    j += ln;
  }
  return true;
}

inline std::size_t slowFind(std::string_view text, std::string_view needle, std::size_t from, bool cs) {
  if (needle.empty()) return std::string_view::npos;
  for (std::size_t i = from; i < text.size(); i += charLen(text, i)) {
    if (matchesAt(text, i, needle, cs)) return i;
  }
  return std::string_view::npos;
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
