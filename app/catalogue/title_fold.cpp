#include "app/catalogue/title_fold.h"

#include <opencc/opencc.h>

#include <cstdlib>
#include <vector>

namespace vidorra {
namespace {

// The ideographs whose traditional forms OpenCC maps: the extension A
// block, the unified block and the compatibility block.
constexpr std::pair<char16_t, char16_t> kIdeographs[] = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}};

void appendUtf8(std::string& out, char16_t c) {
  // Ideographs of the basic plane: three bytes each.
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// The one character of the basic plane a UTF-8 text holds; 0 for anything
// else (more characters, a character beyond the plane, bad bytes).
char16_t singleCharacter(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
    return static_cast<char16_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
    return static_cast<char16_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
  return 0;
}

}  // namespace

const TitleFold& TitleFold::instance() {
  static const TitleFold* fold = new TitleFold;  // kept to the end: tables of 128 KB
  return *fold;
}

TitleFold::TitleFold() {
  for (std::size_t c = 0; c < 65536; ++c) table_[c] = static_cast<char16_t>(c);
  for (char16_t c = u'A'; c <= u'Z'; ++c) table_[c] = static_cast<char16_t>(c - u'A' + u'a');

  // Every ideograph on a line of its own, converted in one call: the
  // converter's phrases never reach over a line break, so each line gives
  // that character's simplified form.
  std::string text;
  std::vector<char16_t> sources;
  for (const auto& [from, to] : kIdeographs)
    for (char32_t c = from; c <= to; ++c) {
      sources.push_back(static_cast<char16_t>(c));
      appendUtf8(text, static_cast<char16_t>(c));
      text += '\n';
    }
  const opencc_t od = opencc_open("t2s.json");
  if (od == reinterpret_cast<opencc_t>(-1) || od == nullptr) return;
  char* converted = opencc_convert_utf8(od, text.data(), text.size());
  opencc_close(od);
  if (!converted) return;
  const std::string_view out(converted);
  std::size_t at = 0, line = 0;
  std::size_t changed = 0;
  for (; line < sources.size() && at <= out.size(); ++line) {
    const std::size_t end = out.find('\n', at);
    if (end == std::string_view::npos) break;
    const char16_t simplified = singleCharacter(out.substr(at, end - at));
    if (simplified != 0 && simplified != sources[line]) {
      table_[sources[line]] = simplified;
      ++changed;
    }
    at = end + 1;
  }
  opencc_convert_utf8_free(converted);
  // A result out of step with the lines is no table: keep the Latin one.
  if (line != sources.size()) {
    for (const char16_t c : sources) table_[c] = c;
    return;
  }
  chinese_ = changed > 0;
}

std::u16string TitleFold::fold(std::u16string_view text) const {
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = table_[text[i]];
  return out;
}

bool TitleFold::contains(std::u16string_view title, std::u16string_view needle) const {
  if (needle.empty()) return true;
  if (needle.size() > title.size()) return false;
  const char16_t first = needle[0];
  const std::size_t last = title.size() - needle.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (table_[title[i]] != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && table_[title[i + k]] == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace vidorra
