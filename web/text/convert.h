// Code-page conversions of page bodies.
#pragma once

#include <string>
#include <string_view>

namespace vidorra {

// UTF-8 text (ending at its first zero byte) as GBK; what GBK cannot hold
// becomes "?".
std::string utf8ToGbk(std::string_view utf8);

// Big5 text (ending at its first zero byte) as GBK in simplified characters.
std::string big5ToGbkSimplified(std::string_view big5);

}  // namespace vidorra
