// Big5 to simplified GBK, the one text conversion that needs OpenCC. It
// lies in a file of its own so that a program that never converts Big5
// text (vidorra-cli) does not load OpenCC at start.
#include <opencc/opencc.h>

#include <mutex>
#include <string>
#include <string_view>

#include "web/text/convert.h"
#include "web/text/gbk.h"
#include "web/text/iconv_converter.h"

namespace vidorra {
namespace {

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The UTF-16 units up to (not including) the first zero unit.
std::string_view unitsUntilZero(std::string_view utf16) {
  const std::size_t n = utf16.size() / 2 * 2;
  for (std::size_t i = 0; i < n; i += 2) {
    if (utf16[i] == 0 && utf16[i + 1] == 0) return utf16.substr(0, i);
  }
  return utf16.substr(0, n);
}

// GBK (already free of characters it cannot hold) with traditional
// characters replaced by simplified ones, through OpenCC on UTF-8.
class Simplifier {
 public:
  Simplifier() : od_(opencc_open("t2s.json")) {}
  ~Simplifier() {
    if (ok()) opencc_close(od_);
  }
  Simplifier(const Simplifier&) = delete;
  Simplifier& operator=(const Simplifier&) = delete;

  std::string simplify(std::string_view gbk) {
    if (!ok() || isAscii(gbk)) return std::string(gbk);
    const std::string utf8 = utf8FromGbk(gbk);
    char* converted = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      converted = opencc_convert_utf8(od_, utf8.data(), utf8.size());
    }
    if (!converted) return std::string(gbk);
    std::string out = gbkFromUtf8(converted);
    opencc_convert_utf8_free(converted);
    return out;
  }

 private:
  bool ok() const { return od_ != reinterpret_cast<opencc_t>(-1) && od_ != nullptr; }
  opencc_t od_;
  std::mutex mutex_;
};

}  // namespace

std::string big5ToGbkSimplified(std::string_view text) {
  const std::string utf16 = toUtf16(text, 950);
  const std::string_view units = unitsUntilZero(utf16);
  // A character GBK cannot hold ends the text there.
  thread_local detail::Iconv toGbk("CP936", "UTF-16LE");
  const std::string gbk = toGbk.run(units, "", [](const unsigned char*, std::size_t) { return std::size_t{0}; });
  static Simplifier simplifier;
  return simplifier.simplify(gbk);
}

}  // namespace vidorra
