#include "app/links/file_name.h"

#include <algorithm>

#include "web/text/gbk.h"

namespace vidorra::links {
namespace {

// Length of the UTF-8 sequence at s[i] (the input is well-formed, as made
// by the GBK conversion).
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

char32_t codePoint(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (s.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Drops `lead` characters at the start and blanks at the end.
void trim(std::string& s, const char* lead) {
  s.erase(0, std::min(s.find_first_not_of(lead), s.size()));
  const auto last = s.find_last_not_of(' ');
  s.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace

std::optional<std::string> safeFileName(std::string_view gbkName) {
  const std::string utf8 = utf8FromGbk(gbkName);
  std::string name;
  name.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t len = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    const std::string_view ch(utf8.data() + i, len);
    i += len;
    const char32_t c = codePoint(ch);
    if (isControl(c) || c == 0xFFFD) continue;  // U+FFFD: bytes that were no GBK character
    if (c == '/' || c == '\\') {
      name += '_';
    } else if (c == '.' && !name.empty() && name.back() == '.') {
      continue;  // no ".." anywhere
    } else {
      name.append(ch);
    }
  }
  trim(name, " .");  // a leading dot would hide the file
  if (!name.empty() && name.front() == '-') name.insert(0, 1, '_');
  if (name.size() > kMaxFileNameBytes) {
    std::size_t cut = kMaxFileNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    trim(name, " ");
  }
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace vidorra::links
