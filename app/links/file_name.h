// Safe file names made from the names pages give their download links.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidorra::links {

// Longest file name most file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A file name (UTF-8) made from a link's name (GBK): "/" and "\" become
// "_", control characters and bytes that are no GBK character are dropped,
// every run of dots becomes one dot, leading dots and blanks at either end
// go, and a name longer than 255 bytes is cut on a character boundary.
// nullopt when nothing is left, so the name is left out.
std::optional<std::string> safeFileName(std::string_view gbkName);

}  // namespace vidorra::links
