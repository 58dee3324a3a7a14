// Safe file names made from the names pages give their download links.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidorra::links {

// Longest safe file name, in bytes. File systems take 255, but aria2 adds
// ".aria2" for its control file and ".1", ".2" ... when the name is taken;
// a name near 255 bytes would make those fail.
inline constexpr std::size_t kMaxFileNameBytes = 200;

// A file name (UTF-8) made from a link's name (GBK): "/" and "\" become
// "_", control characters and bytes that are no GBK character are dropped,
// every run of dots becomes one dot, leading dots and blanks at either end
// go, a name beginning with "-" gets a "_" in front (it is never taken for
// an option), and a name longer than 200 bytes is cut after its last whole
// character within them. nullopt when nothing is left, so the name is left
// out.
std::optional<std::string> safeFileName(std::string_view gbkName);

}  // namespace vidorra::links
